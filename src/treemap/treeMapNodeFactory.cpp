// Treemap node creation for one view.
#include "treemap/treeMapNodeFactory.h"

#include "model/deletedSinceNode.h"
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/freeSpaceNode.h"
#include "model/unknownSpaceNode.h"
#include "treemap/deletedSinceTreeMapNode.h"
#include "treemap/driveTreeMapNode.h"
#include "treemap/fileTreeMapNode.h"
#include "treemap/folderTreeMapNode.h"
#include "treemap/freeSpaceTreeMapNode.h"
#include "treemap/unknownSpaceTreeMapNode.h"

namespace voluscope {

// Each method forwards to the static create of one treemap node class, adding the view and
// settings the factory was built with. The factory holds both by reference, so they must outlive
// it, and a setting changed between two calls is seen by the second. It keeps no record of the
// nodes it returns.
TTreeMapNode* TViewTreeMapNodeFactory::createDriveTreeMapNode(TTreeMapNode* parent, TDriveNode* element) {
    return TDriveTreeMapNode::create(&view_, parent, element, settings_);
}

TTreeMapNode* TViewTreeMapNodeFactory::createFolderTreeMapNode(TTreeMapNode* parent, TFolderNode* element) {
    return TFolderTreeMapNode::create(&view_, parent, element, settings_);
}

TTreeMapNode* TViewTreeMapNodeFactory::createFileTreeMapNode(TTreeMapNode* parent, TFileNode* element) {
    // Parent and element are passed on unchecked, so a null pointer would reach create as it is.
    return TFileTreeMapNode::create(&view_, parent, element, settings_);
}

TTreeMapNode* TViewTreeMapNodeFactory::createFreeSpaceTreeMapNode(TTreeMapNode* parent,
                                                                  TFreeSpaceNode* element) {
    return TFreeSpaceTreeMapNode::create(&view_, parent, element, settings_);
}

TTreeMapNode* TViewTreeMapNodeFactory::createUnknownSpaceTreeMapNode(TTreeMapNode* parent,
                                                                     TUnknownSpaceNode* element) {
    return TUnknownSpaceTreeMapNode::create(&view_, parent, element, settings_);
}

TTreeMapNode* TViewTreeMapNodeFactory::createDeletedSinceTreeMapNode(TTreeMapNode* parent,
                                                                     TDeletedSinceNode* element) {
    // Returning the result as a TTreeMapNode pointer needs the complete derived class, hence the
    // include of its header.
    return TDeletedSinceTreeMapNode::create(&view_, parent, element, settings_);
}

} // namespace voluscope

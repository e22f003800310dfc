// Drive roots and their two pseudo children.
#include "model/driveNode.h"

#include "model/freeSpaceNode.h"
#include "model/unknownSpaceNode.h"

#include <new>

namespace voluscope {

// Builds a drive root that creates its two pseudo children while being constructed and later
// reaches them by child index, which is also how their treemap nodes get made under the drive's
// own.
TDriveNode::TDriveNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name)
    : TFolderNode(proxy, parent, name) {
    // freeSpaceNode() and unknownSpaceNode() cast children 0 and 1 by position alone, so swapping
    // these two calls would give each the wrong type.
    TFreeSpaceNode::create(proxy, this, "Free Space");
    TUnknownSpaceNode::create(proxy, this, "Unknown (not yet scanned) Space");
}

TDriveNode* TDriveNode::create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name) {
    static_assert(sizeof(TDriveNode) == sizeof(TFileSystemNode), "the name is stored in the node's block");
    static_assert(sizeof(TDriveNode) == sizeof(TFileSystemNode), "node classes add no fields");
    return ::new (allocate(proxy, sizeof(TDriveNode), name.size(), TChildSlot::always))
        TDriveNode(proxy, parent, name);
}

TFreeSpaceNode* TDriveNode::freeSpaceNode() const {
    return static_cast<TFreeSpaceNode*>(getChild(0));
}

TUnknownSpaceNode* TDriveNode::unknownSpaceNode() const {
    return static_cast<TUnknownSpaceNode*>(getChild(1));
}

TTreeMapNode* TDriveNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    TTreeMapNode* drive = factory.createDriveTreeMapNode(parent, this);
    // The drive's treemap node must exist first, being the parent passed to both.
    freeSpaceNode()->createTreeMapNode(factory, drive);
    unknownSpaceNode()->createTreeMapNode(factory, drive);
    return drive;
}

} // namespace voluscope

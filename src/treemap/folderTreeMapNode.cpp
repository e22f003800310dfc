// Folder treemap nodes.
#include "treemap/folderTreeMapNode.h"

#include "config/config.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

TFolderTreeMapNode* TFolderTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                               TFileSystemNode* element, const TConfig& settings) {
    TFolderTreeMapNode* node = TTreeMapNodePool<TFolderTreeMapNode>::take();
    node->initialise(view, parent, element, settings);
    return node;
}

void TFolderTreeMapNode::release() {
    releaseSubtree();
    TTreeMapNodePool<TFolderTreeMapNode>::give(this);
}

const TColorRamp& TFolderTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.folderRamp;
}

} // namespace voluscope

// Folder treemap nodes.
#include "treemap/folderTreeMapNode.h"

#include "config/config.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

// Takes folder nodes from the view's pool for this node type and hands them back there. create()
// initialises a node before returning it; release() frees the subtree first, after which callers
// must no longer use the node.
TFolderTreeMapNode* TFolderTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                               TFileSystemNode* element, const TConfig& settings) {
    TFolderTreeMapNode* node = view->treeMapPools().of<TFolderTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

void TFolderTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TFolderTreeMapNode>().give(this);
}

const TColorRamp& TFolderTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.folderRamp;
}

} // namespace voluscope

// The deleted-since element.
#include "treemap/deletedSinceTreeMapNode.h"

#include "treemap/treeMapPaint.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

// Takes deleted-since nodes from the view's pool for their type, sets them up for a parent and
// element, and gives them back on release.
TDeletedSinceTreeMapNode* TDeletedSinceTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                                           TFileSystemNode* element,
                                                           const TConfig& settings) {
    TDeletedSinceTreeMapNode* node = view->treeMapPools().of<TDeletedSinceTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

// The subtree goes first; giving the node to the pool comes last, since it may be reused from then
// on.
void TDeletedSinceTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TDeletedSinceTreeMapNode>().give(this);
}

const TColorRamp& TDeletedSinceTreeMapNode::getColorRamp(const TConfig&) const {
    return deletedSinceRamp();
}

} // namespace voluscope

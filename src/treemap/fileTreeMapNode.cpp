// File treemap nodes.
#include "treemap/fileTreeMapNode.h"

#include "config/config.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

TFileTreeMapNode* TFileTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent, TFileSystemNode* element,
                                           const TConfig& settings) {
    TFileTreeMapNode* node = TTreeMapNodePool<TFileTreeMapNode>::take();
    node->initialise(view, parent, element, settings);
    return node;
}

void TFileTreeMapNode::release() {
    releaseSubtree();
    TTreeMapNodePool<TFileTreeMapNode>::give(this);
}

const TColorRamp& TFileTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.findFileRamp(getName(), getView()->usesFileClassesStyle());
}

} // namespace voluscope

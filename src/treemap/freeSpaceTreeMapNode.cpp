// The free-space element.
#include "treemap/freeSpaceTreeMapNode.h"

#include "config/config.h"
#include "treemap/driveTreeMapNode.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

// Pools free-space nodes per view and derives their size on demand. create() initialises a pooled
// node, release() gives it back after its subtree, and getSize() asks the parent drive anew on
// each call, so no size is stored here.
TFreeSpaceTreeMapNode* TFreeSpaceTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                                     TFileSystemNode* element, const TConfig& settings) {
    TFreeSpaceTreeMapNode* node = view->treeMapPools().of<TFreeSpaceTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

void TFreeSpaceTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TFreeSpaceTreeMapNode>().give(this);
}

// The cast gives null when there is no parent or it is not a drive, and the size is then 0.
int64_t TFreeSpaceTreeMapNode::getSize() const {
    const auto* drive = dynamic_cast<const TDriveTreeMapNode*>(getParent());
    return drive && getView()->showsFreeSpace() ? drive->freeBytes() : 0;
}

const TColorRamp& TFreeSpaceTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.freeRamp;
}

} // namespace voluscope

// Drive treemap nodes and the drive's free and unknown space as a view counts them.
#include "treemap/driveTreeMapNode.h"

#include "config/config.h"
#include "treemap/treeMapPools.h"

namespace voluscope {

// Takes drive nodes from the view's pool and returns them on release, and works out how much of
// the drive the view lays out. Without an element, capacity and free space count as 0.
TDriveTreeMapNode* TDriveTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                             TFileSystemNode* element, const TConfig& settings) {
    TDriveTreeMapNode* node = view->treeMapPools().of<TDriveTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

void TDriveTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TDriveTreeMapNode>().give(this);
}

const TColorRamp& TDriveTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.driveRamp;
}

int64_t TDriveTreeMapNode::capacity() const {
    return getNode() ? getNode()->getCapacity() : 0;
}

int64_t TDriveTreeMapNode::freeBytes() const {
    return getNode() ? getNode()->getFreeBytes() : 0;
}

int64_t TDriveTreeMapNode::unknownBytes() const {
    // What the drive holds beyond its free space and the sizes counted in the tree.
    return capacity() - freeBytes() - TTreeMapNode::getDiskSize();
}

// Starts from the capacity and subtracts each hidden part. With capacity 100, free 30 and 60
// counted, unknown is 10: both hidden gives 60, only free shown 90, both shown 100.
int64_t TDriveTreeMapNode::getDiskSize() const {
    const int64_t total = capacity();
    const int64_t free = freeBytes();
    // The qualified call reaches the base class's sum; an unqualified one would recurse.
    const int64_t unknown = total - free - TTreeMapNode::getDiskSize();
    return total - (getView()->showsFreeSpace() ? 0 : free) - (getView()->showsUnknownSpace() ? 0 : unknown);
}

} // namespace voluscope

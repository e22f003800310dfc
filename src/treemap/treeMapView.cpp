// The treemap side of a view: its pools, which live and die with it, and the sums it holds
// back while a size batch is open.
#include "treemap/treeMapView.h"

#include "treemap/treeMapNode.h"
#include "treemap/treeMapPools.h"

#include <utility>

namespace voluscope {

TTreeMapView::TTreeMapView() : pools_(std::make_unique<TTreeMapNodePools>(this)) {}

TTreeMapView::~TTreeMapView() = default;

void TTreeMapView::holdBackSizes(TTreeMapNode* node, int64_t size, int64_t diskSize, bool sortWanted) {
    if (heldBack_.node != node) {
        settleHeldBackSizes(); // another batch's node: the last one's sums go up first
        heldBack_.node = node;
    }
    heldBack_.size += size;
    heldBack_.diskSize += diskSize;
    heldBack_.sortWanted = sortWanted;
}

void TTreeMapView::settleHeldBackSizes() {
    const THeldBackSizes held = std::exchange(heldBack_, {});
    if (!held.node) {
        return;
    }
    if (TTreeMapNode* parent = held.node->getParent()) {
        parent->applySizeDelta(held.size, held.diskSize, held.node, held.sortWanted);
    }
}

} // namespace voluscope

// A view's pools live and die with the view.
#include "treemap/treeMapPools.h"

namespace voluscope {

TTreeMapView::TTreeMapView() : pools_(std::make_unique<TTreeMapNodePools>(this)) {}

TTreeMapView::~TTreeMapView() = default;

} // namespace voluscope

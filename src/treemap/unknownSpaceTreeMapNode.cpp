// The unknown-space element.
#include "treemap/unknownSpaceTreeMapNode.h"

#include "config/config.h"
#include "treemap/driveTreeMapNode.h"
#include "treemap/treeMapPools.h"

#include <atomic>
#include <cstdio>

namespace voluscope {

TUnknownSpaceTreeMapNode* TUnknownSpaceTreeMapNode::create(TTreeMapView* view, TTreeMapNode* parent,
                                                           TFileSystemNode* element,
                                                           const TConfig& settings) {
    TUnknownSpaceTreeMapNode* node = view->treeMapPools().of<TUnknownSpaceTreeMapNode>().take();
    node->initialise(parent, element, settings);
    return node;
}

void TUnknownSpaceTreeMapNode::release() {
    releaseSubtree();
    getView()->treeMapPools().of<TUnknownSpaceTreeMapNode>().give(this);
}

int64_t TUnknownSpaceTreeMapNode::getSize() const {
    const auto* drive = dynamic_cast<const TDriveTreeMapNode*>(getParent());
    if (!drive || !getView()->showsUnknownSpace()) {
        return 0;
    }
    const int64_t unknown = drive->unknownBytes();
    if (unknown < 0) {
        // More counted than the volume uses (hard links counted at every name, say): worth
        // a diagnostic line, once per value rather than at every paint.
        static std::atomic<int64_t> lastReported{0};
        if (lastReported.exchange(unknown) != unknown) {
            std::fprintf(stderr, "%lld\n", static_cast<long long>(unknown));
        }
    }
    return unknown;
}

const TColorRamp& TUnknownSpaceTreeMapNode::getColorRamp(const TConfig& settings) const {
    return settings.unknownRamp;
}

} // namespace voluscope

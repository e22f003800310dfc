// Stand-ins the benchmarks share: a proxy whose lock and notifications do nothing, and a
// view that shows no free or unknown space, has no filter and colours by file class.
#pragma once

#include "model/Filesystemnode.h"
#include "treemap/treeMapView.h"

namespace voluscope::bench {

class SilentProxy final : public TNodeProxy {
public:
    void beginRead() override {}
    void endRead() override {}
    void beginWrite() override {}
    void endWrite() override {}
    int64_t getClusterSize() const override { return 4096; }
    int64_t getCapacity() const override { return 0; }
    TSyncResult notifyAdded(TFileSystemNode*, uint8_t) override { return {}; }
    TSyncResult notifyModified(TFileSystemNode*, uint8_t, const TFileModifiedAttributes&) override {
        return {};
    }
    TSyncResult notifyRemoved(TFileSystemNode*) override { return {}; }
};

class BenchView final : public TTreeMapView {
public:
    bool showsFreeSpace() const override { return false; }
    bool showsUnknownSpace() const override { return false; }
    const TFilterEngine* viewFilter() const override { return nullptr; }
    bool usesFileClassesStyle() const override { return true; }
    void redirectReferences(TTreeMapNode*) override {}
    void requestRepaint(TRepaintMode, bool) override {}
    TTreeMapNode* focusNode() const override { return focus; }
    TTreeMapNode* selectionNode() const override { return selection; }
    TTreeMapNode* hoverNode() const override { return hover; }

    TTreeMapNode* focus = nullptr;
    TTreeMapNode* selection = nullptr;
    TTreeMapNode* hover = nullptr;
};

} // namespace voluscope::bench

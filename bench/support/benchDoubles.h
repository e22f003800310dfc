// Stand-ins the benchmarks share: a proxy whose lock and notifications do nothing, a view
// that shows no free or unknown space, has no filter and colours by file class, and a
// treemap over an in-memory element tree.
#pragma once

#include "config/config.h"
#include "model/folderNode.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapView.h"

#include <string_view>

namespace voluscope::bench {

class SilentProxy final : public TNodeProxy {
public:
    void beginRead() override {}
    void endRead() override {}
    void beginWrite() override {}
    void endWrite() override {}
    int64_t getClusterSize() const override { return 4096; }
    int64_t getCapacity() const override { return 0; }
    int64_t getFreeBytes() const override { return 0; }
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
    const TConfig& viewSettings() const override { return *settings; }
    void redirectReferences(TTreeMapNode*) override {}
    void requestRepaint(TRepaintMode, bool) override {}
    TTreeMapNode* focusNode() const override { return focus; }
    TTreeMapNode* selectionNode() const override { return selection; }
    TTreeMapNode* hoverNode() const override { return hover; }

    TTreeMapNode* focus = nullptr;
    TTreeMapNode* selection = nullptr;
    TTreeMapNode* hover = nullptr;
    const TConfig* settings = nullptr;
};

// A view's treemap over an element tree built in memory: the common part of the
// benchmarks' fixtures, which add the elements below `rootElement` and `root`.
struct BenchTreeMap {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory{view, settings};
    TRootNodePtr rootElement;
    TTreeMapNode* root = nullptr;

    explicit BenchTreeMap(std::string_view rootName) {
        view.settings = &settings;
        rootElement.reset(TFolderNode::create(&proxy, nullptr, rootName));
        root = rootElement->createTreeMapNode(factory, nullptr);
    }
    ~BenchTreeMap() { root->release(); }
    BenchTreeMap(const BenchTreeMap&) = delete;
    BenchTreeMap& operator=(const BenchTreeMap&) = delete;
};

} // namespace voluscope::bench

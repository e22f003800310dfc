// The generated treemap the treemap benchmarks share: 100 folders x 100 subfolders x 100
// files with random sizes (1,000,000 files), with one view's treemap over it. Made once.
#pragma once

#include "config/config.h"
#include "model/Filenode.h"
#include "model/Foldernode.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapView.h"

#include <random>
#include <string>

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

// 100 folders x 100 subfolders x 100 files, random sizes, with one view's treemap.
struct MillionTree {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory{view, settings};
    TRootNodePtr rootElement;
    TTreeMapNode* root = nullptr;

    MillionTree() {
        std::mt19937 random(1);
        rootElement.reset(TFolderNode::create(&proxy, nullptr, "/bench"));
        root = rootElement->createTreeMapNode(factory, nullptr);
        for (int a = 0; a < 100; ++a) {
            TFolderNode* top = TFolderNode::create(&proxy, rootElement.get(), "top-" + std::to_string(a));
            TTreeMapNode* topMap = top->createTreeMapNode(factory, root);
            for (int b = 0; b < 100; ++b) {
                TFolderNode* sub = TFolderNode::create(&proxy, top, "folder-" + std::to_string(b));
                TTreeMapNode* subMap = sub->createTreeMapNode(factory, topMap);
                for (int c = 0; c < 100; ++c) {
                    TFileNode::Info info;
                    info.size = static_cast<int64_t>(random() % 1000000);
                    info.diskSize = info.size;
                    TFileNode::create(&proxy, sub, "file-" + std::to_string(c) + ".dat", info)
                        ->createTreeMapNode(factory, subMap);
                }
            }
        }
    }
    ~MillionTree() { root->release(); }
};

inline MillionTree& millionTree() {
    static MillionTree tree;
    return tree;
}

} // namespace voluscope::bench

// Treemap benchmarks: layout of the focus of a generated 1,000,000-element tree into
// 1920 x 1080 at detail levels 3 and 15, and adding 100,000 children to one folder with
// sorting on.
#include "config/config.h"
#include "model/Filenode.h"
#include "model/Foldernode.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "treemap/treeMapPools.h"
#include "util/treeLock.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <random>

using namespace voluscope;

namespace {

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
    TTreeMapNode* focusNode() const override { return nullptr; }
    TTreeMapNode* selectionNode() const override { return nullptr; }
    TTreeMapNode* hoverNode() const override { return nullptr; }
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

MillionTree& millionTree() {
    static MillionTree tree;
    return tree;
}

void layoutAtDetail(benchmark::State& state) {
    MillionTree& tree = millionTree();
    TBitmap32 bitmap(1920, 1080);
    int32_t deepest = 0;
    for (auto _ : state) {
        deepest =
            layoutTreeMap(*tree.root, nullptr, bitmap, static_cast<int32_t>(state.range(0)), tree.settings);
        benchmark::DoNotOptimize(deepest);
    }
    state.counters["deepest"] = deepest;
}
BENCHMARK(layoutAtDetail)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);

void addChildrenToOneFolder(benchmark::State& state) {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory(view, settings);
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::mt19937 random(2);
        TRootNodePtr folder(TFolderNode::create(&proxy, nullptr, "/flat"));
        std::vector<TFileNode*> files;
        for (int i = 0; i < count; ++i) {
            TFileNode::Info info;
            info.size = info.diskSize = static_cast<int64_t>(random() % 100000);
            files.push_back(TFileNode::create(&proxy, folder.get(), "f" + std::to_string(i), info));
        }
        TTreeMapNode* root = folder->createTreeMapNode(factory, nullptr);
        state.ResumeTiming();
        for (TFileNode* file : files) {
            file->createTreeMapNode(factory, root); // as a scan's notifications would, one by one
        }
        state.PauseTiming();
        root->release();
        state.ResumeTiming();
    }
    state.counters["children"] = count;
}
BENCHMARK(addChildrenToOneFolder)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    emptyTreeMapNodePools();
    return 0;
}

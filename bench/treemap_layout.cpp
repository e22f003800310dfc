// Treemap benchmarks: layout of the focus of a generated 1,000,000-element tree into
// 1920 x 1080 at detail levels 3 and 15, and adding children one by one with sorting on, as
// a scan's notifications do: 100,000 and 1,000,000 to one folder, against the same numbers
// spread over 1,000 folders (the cost of a child must not grow with its siblings), and the
// layout of a folder of 100,000 children, as a window lays out the flat folder of a scan at
// every repaint.
#include "config/config.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"
#include "util/treeLock.h"

#include "support/millionTree.h"

#include "support/guiBenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace voluscope;
using voluscope::bench::BenchView;
using voluscope::bench::MillionTree;
using voluscope::bench::millionTree;
using voluscope::bench::SilentProxy;

namespace {

// Times layout alone: the shared tree is built by the first call of millionTree(), before the
// timed loop, and the bitmap is allocated once. Both detail levels run on that same tree, so their
// times and counters can be compared directly.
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
    // Read after the loop, so it shows the size of the view's layout table as the last iteration
    // left it.
    state.counters["laid_out"] = static_cast<double>(tree.view.layoutTable().size());
}
BENCHMARK(layoutAtDetail)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);

// Each iteration builds a fresh folder and its files with the clock paused, then times attaching a
// treemap node per file to the one parent. The element tree is complete before the clock starts,
// so creating the files is not part of the figure.
void addChildrenToOneFolder(benchmark::State& state) {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory(view, settings);
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Seeded anew in each iteration, so every iteration adds the same sizes (0 to 99,999) in
        // the same order.
        std::mt19937 random(2);
        TRootNodePtr folder(TFolderNode::create(&proxy, nullptr, "/flat"));
        std::vector<TFileNode*> files;
        for (int i = 0; i < count; ++i) {
            TFileNode::Info info;
            info.size = info.diskSize = static_cast<int64_t>(random() % 100000);
            const std::string name =
                std::string("f").append(std::to_string(i)); // (GCC 12 misreads "f" + ...)
            files.push_back(TFileNode::create(&proxy, folder.get(), name, info));
        }
        // The folder's treemap node has to exist first, because each file's node is created with
        // it as parent.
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
// The iteration count is fixed because the library otherwise repeats until enough measured time
// has passed, and the paused setup of up to a million files would be repeated along with it.
BENCHMARK(addChildrenToOneFolder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The folder is filled once before the loop, and each iteration lays out the same unchanged
// children at detail 15.
void layoutFlatFolder(benchmark::State& state) {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory(view, settings);
    std::mt19937 random(3);
    TRootNodePtr folder(TFolderNode::create(&proxy, nullptr, "/flat"));
    TTreeMapNode* root = folder->createTreeMapNode(factory, nullptr);
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        TFileNode::Info info;
        info.size = info.diskSize = static_cast<int64_t>(random() % 100000);
        TFileNode::create(&proxy, folder.get(), std::string("f").append(std::to_string(i)), info)
            ->createTreeMapNode(factory, root);
    }
    TBitmap32 bitmap(1920, 1080);
    for (auto _ : state) {
        benchmark::DoNotOptimize(layoutTreeMap(*root, nullptr, bitmap, 15, settings));
    }
    // Both counters are taken before the release below, while root is still valid.
    state.counters["children"] = static_cast<double>(root->childCount());
    state.counters["laid_out"] = static_cast<double>(view.layoutTable().size());
    root->release();
}
BENCHMARK(layoutFlatFolder)->Arg(100000)->Unit(benchmark::kMillisecond);

// The counterpart of addChildrenToOneFolder: the same seed and range give the same sequence of
// sizes, but each parent gets only a thousandth of the files.
void addChildrenToThousandFolders(benchmark::State& state) {
    SilentProxy proxy;
    TConfig settings;
    BenchView view;
    TViewTreeMapNodeFactory factory(view, settings);
    const auto count = static_cast<int>(state.range(0));
    constexpr int kFolders = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        std::mt19937 random(2);
        TRootNodePtr top(TFolderNode::create(&proxy, nullptr, "/spread"));
        std::vector<TFolderNode*> folders;
        for (int i = 0; i < kFolders; ++i) {
            folders.push_back(
                TFolderNode::create(&proxy, top.get(), std::string("d").append(std::to_string(i))));
        }
        std::vector<TFileNode*> files;
        for (int i = 0; i < count; ++i) {
            TFileNode::Info info;
            info.size = info.diskSize = static_cast<int64_t>(random() % 100000);
            const std::string name = std::string("f").append(std::to_string(i));
            // Files go to folders in consecutive blocks: with 100,000 files a block is 100, so
            // files 0 to 99 land in folder 0 and file 99,999 in folder 999. Keep count a multiple
            // of kFolders: below 1,000 the block size is 0 and the division fails, and 1,500 would
            // give blocks of 1 and an index past the last folder.
            files.push_back(
                TFileNode::create(&proxy, folders[static_cast<size_t>(i / (count / kFolders))], name, info));
        }
        TTreeMapNode* root = top->createTreeMapNode(factory, nullptr);
        // Made with the clock paused, so that the timed loop finds a treemap node for each file's
        // parent.
        for (TFolderNode* folder : folders) {
            folder->createTreeMapNode(factory, root);
        }
        state.ResumeTiming();
        for (TFileNode* file : files) {
            // This lookup of the parent's node in the view is inside the timed part;
            // addChildrenToOneFolder has no such step.
            TTreeMapNode* parent = TTreeMapNode::of(file->getParent(), &view);
            file->createTreeMapNode(factory, parent);
        }
        state.PauseTiming();
        root->release();
        state.ResumeTiming();
    }
    state.counters["children"] = count;
}
BENCHMARK(addChildrenToThousandFolders)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

// Stands outside the unnamed namespace because it defines main, which must be in the global
// namespace to be the program's entry point.
VOLUSCOPE_GUI_BENCHMARK_MAIN()

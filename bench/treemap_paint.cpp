// Treemap painting benchmarks: painting the laid-out focus of a generated 1,000,000-element
// tree into 1920 x 1080 (detail levels 3 and 15), with a selection and a hovered element,
// and the whole repaint with layout.
#include "config/config.h"
#include "platform/clock.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapPaint.h"

#include "support/millionTree.h"

#include "support/guiBenchMain.h"

#include <benchmark/benchmark.h>

using namespace voluscope;
using voluscope::bench::MillionTree;
using voluscope::bench::millionTree;

namespace {

// A selection and a hovered element deep in the tree, as while the user points at it.
void pointIntoTree(MillionTree& tree) {
    TTreeMapNode* folder = tree.root->childAt(0)->childAt(0);
    tree.view.focus = tree.root;
    tree.view.selection = folder;
    tree.view.hover = folder->childAt(0);
}

// Counts what the last paint drew.
struct PaintCounts {
    int visible = 0;
    int labelled = 0;
};

PaintCounts countPainted(const TTreeMapNode& node) {
    PaintCounts counts;
    if (!node.isVisible()) {
        return counts;
    }
    counts.visible = 1;
    counts.labelled = node.headerHeight() > 0 ? 1 : 0;
    node.forEachChild([&counts](const TTreeMapNode* child) {
        const PaintCounts below = countPainted(*child);
        counts.visible += below.visible;
        counts.labelled += below.labelled;
    });
    return counts;
}

void paintLaidOut(benchmark::State& state) {
    MillionTree& tree = millionTree();
    pointIntoTree(tree);
    TBitmap32 bitmap(1920, 1080);
    layoutTreeMap(*tree.root, tree.view.selection, bitmap, static_cast<int32_t>(state.range(0)),
                  tree.settings);
    const uint32_t now = platform::timeGetTime() + 10 * kGlowMs; // nothing glows
    for (auto _ : state) {
        benchmark::DoNotOptimize(paint(*tree.root, bitmap, 0, now, tree.settings));
    }
    const PaintCounts counts = countPainted(*tree.root);
    state.counters["visible"] = counts.visible;
    state.counters["labelled"] = counts.labelled;
}
BENCHMARK(paintLaidOut)->Arg(3)->Arg(15)->Unit(benchmark::kMillisecond);

void renderWithLayout(benchmark::State& state) {
    MillionTree& tree = millionTree();
    pointIntoTree(tree);
    TBitmap32 bitmap(1920, 1080);
    const uint32_t now = platform::timeGetTime() + 10 * kGlowMs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderTreeMap(tree.view, *tree.root, bitmap, 3, true, now, tree.settings));
    }
}
BENCHMARK(renderWithLayout)->Unit(benchmark::kMillisecond);

} // namespace

VOLUSCOPE_GUI_BENCHMARK_MAIN()

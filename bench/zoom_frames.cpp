// Zoom animation frames: a zoom from the root of the generated 1,000,000-element tree into one
// of its folders at 1920 x 1080, frame by frame, with the elements re-arranged at every frame
// (realZoom) and with one stretched picture. Reports milliseconds per frame and frames per
// second (target 30, aim 60). The frames are offscreen: laid out and painted into a bitmap,
// without a window, so the figures leave out putting the picture on the screen.
#include "config/config.h"
#include "platform/clock.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapPaint.h"
#include "view/zoomAnimation.h"

#include "support/millionTree.h"

#include "support/guiBenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace voluscope;
using voluscope::bench::MillionTree;
using voluscope::bench::millionTree;

namespace {

constexpr int kFrames = 30;
constexpr uint32_t kDurationMs = 500;

void zoomIntoFolder(benchmark::State& state) {
    MillionTree& tree = millionTree();
    TConfig settings = tree.settings;
    settings.useRealZoom = state.range(0) != 0;
    tree.view.settings = &settings;
    tree.view.focus = tree.root;
    tree.view.selection = nullptr;
    tree.view.hover = nullptr;
    TBitmap32 screen(1920, 1080);
    TTreeMapNode* folder = tree.root->childAt(0);
    int frames = 0;
    int ends = 0;
    double finalSeconds = 0;   // drawing the last frame
    double repaintSeconds = 0; // what a layout and paint after the animation would add
    for (auto _ : state) {
        state.PauseTiming();
        renderTreeMap(tree.view, *tree.root, screen, 3, true, 0, settings);
        TZoomAnimation zoom;
        zoom.begin(tree.view, *tree.root, *folder, screen, 3, settings, kDurationMs, 0);
        state.ResumeTiming();
        for (int frame = 1; frame <= kFrames; ++frame) {
            zoom.frame(tree.view, screen, 3, settings, kDurationMs * frame / (kFrames + 1));
            ++frames;
        }
        // The end: the last frame is the final picture, against a full repaint after it.
        zoom.frame(tree.view, screen, 3, settings, kDurationMs + 1);
        auto start = std::chrono::steady_clock::now();
        zoom.finalFrame(tree.view, screen, 3, settings, kDurationMs + 1);
        finalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        zoom.finish();
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        renderTreeMap(tree.view, *folder, screen, 3, true, 0, settings);
        repaintSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++ends;
        state.ResumeTiming();
    }
    tree.view.settings = &tree.settings;
    state.counters["ms_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["last_frame_ms"] = ends ? 1000.0 * finalSeconds / ends : 0.0;
    state.counters["repaint_after_ms"] = ends ? 1000.0 * repaintSeconds / ends : 0.0;
    state.SetLabel("offscreen frames");
}
BENCHMARK(zoomIntoFolder)->ArgName("realZoom")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a pointer move over the treemap costs: the hovered element changes and glows, and the
// picture is painted again without layout.
void hoverRepaint(benchmark::State& state) {
    MillionTree& tree = millionTree();
    tree.view.focus = tree.root;
    tree.view.selection = nullptr;
    TBitmap32 screen(1920, 1080);
    screen.setFontSize(tree.settings.fontSize);
    layoutTreeMap(*tree.root, nullptr, screen, 3, tree.settings);
    int step = 0;
    for (auto _ : state) {
        TTreeMapNode* folder = tree.root->childAt(step % 5)->childAt((step / 5) % 5);
        tree.view.hover = folder->childAt((step / 25) % 5);
        tree.view.hover->touch();
        benchmark::DoNotOptimize(paint(*tree.root, screen, 0, platform::timeGetTime(), tree.settings));
        ++step;
    }
    tree.view.hover = nullptr;
}
BENCHMARK(hoverRepaint)->Unit(benchmark::kMillisecond);

} // namespace

VOLUSCOPE_GUI_BENCHMARK_MAIN()

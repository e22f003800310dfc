// What the windows will feel while a scan runs: while a full scan of the benchmark tree (or
// the tree given, such as a generated 1,000,000-file tree) fills one view of 1920 x 1080,
// this thread does what the user-interface thread does: 60 times a second it takes the
// tree's read lock and then moves the pointer over the map (hit test and a repaint without
// layout, as a hover does), and at the view's refresh interval it runs the repaint timer's
// tick (layout and paint). Prints, for the lock waits, the hover repaints and the ticks,
// the median, 99th percentile and maximum against one display frame (16.7 ms). Scans run
// again until there are enough takes for the 99th percentile to rest on ten of them.
#include "cache/dataCache.h"
#include "config/config.h"
#include "support/benchTree.h"
#include "support/quietHost.h"
#include "support/timing.h"
#include "view/viewCore.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace voluscope;

using namespace voluscope::bench;

namespace {} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    setConfigFilePath("/nonexistent-voluscope-bench/VoluscopeConfig.xml"); // defaults
    const std::string root = argc > 1 ? argv[1] : bench::ensureBenchTree();
    bench::timeCommand("du -s '" + root + "'"); // warm the cache

    constexpr int kMinRuns = 3;
    constexpr int kMaxRuns = 40;
    constexpr size_t kMinSamples = 1000; // the slowest 1% is then ten takes
    constexpr auto kFrame = std::chrono::microseconds(16667);
    std::vector<double> waitsMs;
    std::vector<double> hoverMs;
    std::vector<double> tickMs;
    double scanSeconds = 0;
    int runs = 0;
    for (; runs < kMaxRuns && (runs < kMinRuns || waitsMs.size() < kMinSamples); ++runs) {
        TDataCache cache;
        bench::QuietHost host(true);
        TViewCore view(root, "", "", cache, host);
        view.resizeBuffer(1920, 1080);
        const auto start = std::chrono::steady_clock::now();
        view.startSurveying();
        auto next = std::chrono::steady_clock::now();
        auto nextTick = next;
        int step = 0;
        while (view.isMasterScanning()) {
            next += kFrame;
            std::this_thread::sleep_until(next);
            const auto before = std::chrono::steady_clock::now();
            cache.beginRead();
            const auto after = std::chrono::steady_clock::now();
            cache.endRead();
            waitsMs.push_back(std::chrono::duration<double, std::milli>(after - before).count());
            // The pointer sweeps the map, crossing elements as a hand does.
            ++step;
            view.updateHover((step * 37) % 1920, (step * 23) % 1080, true);
            hoverMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - after).count());
            if (std::chrono::steady_clock::now() >= nextTick) {
                const auto tickStart = std::chrono::steady_clock::now();
                const int32_t interval = view.repaintTick();
                const auto tickEnd = std::chrono::steady_clock::now();
                tickMs.push_back(std::chrono::duration<double, std::milli>(tickEnd - tickStart).count());
                nextTick = tickEnd + std::chrono::milliseconds(interval);
            }
        }
        scanSeconds += bench::secondsOf(std::chrono::steady_clock::now() - start);
    }
    std::printf("tree: %s; %d scans with one view of 1920 x 1080, %.2f s each on average\n", root.c_str(),
                runs, scanSeconds / runs);
    std::printf("read-lock takes at 60 per second: %zu%s\n", waitsMs.size(),
                waitsMs.size() < kMinSamples ? " (too few for a firm 99th percentile)" : "");
    std::printf("lock wait     p50 %.3f ms, p99 %.3f ms, max %.3f ms (one frame: 16.7 ms)\n",
                percentile(waitsMs, 0.5), percentile(waitsMs, 0.99), percentile(waitsMs, 1.0));
    std::printf("hover repaint p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu pointer moves)\n",
                percentile(hoverMs, 0.5), percentile(hoverMs, 0.99), percentile(hoverMs, 1.0),
                hoverMs.size());
    std::printf("repaint tick  p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu ticks: layout and paint)\n",
                percentile(tickMs, 0.5), percentile(tickMs, 0.99), percentile(tickMs, 1.0), tickMs.size());
    return 0;
}

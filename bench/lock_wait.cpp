// What the windows will feel while a scan runs: a reader that takes the tree's read lock 60
// times a second (as hover and repaint do on the user-interface thread) while a full scan
// of the benchmark tree fills one view. Prints how long each take of the lock waited:
// median, 99th percentile and maximum, against one display frame (16 ms). Scans run again
// until there are enough takes for the 99th percentile to rest on ten of them.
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
    double scanSeconds = 0;
    int runs = 0;
    for (; runs < kMaxRuns && (runs < kMinRuns || waitsMs.size() < kMinSamples); ++runs) {
        TDataCache cache;
        bench::QuietHost host;
        TViewCore view(root, "", "", cache, host);
        const auto start = std::chrono::steady_clock::now();
        view.startSurveying();
        auto next = std::chrono::steady_clock::now();
        while (view.isMasterScanning()) {
            next += kFrame;
            std::this_thread::sleep_until(next);
            const auto before = std::chrono::steady_clock::now();
            cache.beginRead();
            const auto after = std::chrono::steady_clock::now();
            cache.endRead();
            waitsMs.push_back(std::chrono::duration<double, std::milli>(after - before).count());
        }
        scanSeconds += bench::secondsOf(std::chrono::steady_clock::now() - start);
    }
    std::printf("tree: %s; %d scans with one view, %.2f s each on average\n", root.c_str(), runs,
                scanSeconds / runs);
    std::printf("read-lock takes at 60 per second: %zu%s\n", waitsMs.size(),
                waitsMs.size() < kMinSamples ? " (too few for a firm 99th percentile)" : "");
    std::printf("wait p50 %.3f ms, p99 %.3f ms, max %.3f ms (one frame: 16.7 ms)\n", percentile(waitsMs, 0.5),
                percentile(waitsMs, 0.99), percentile(waitsMs, 1.0));
    return 0;
}

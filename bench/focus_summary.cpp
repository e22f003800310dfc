// What the Types and Largest files panels cost. First, on the generated treemap of 1,000,000
// files (support/millionTree.h), on a worker thread as the panels run it: the types table
// alone, the 100 largest files alone, and both from one walk in the worker's slices (target
// each <= 200 ms). Then a real view scanning the sized tree of N files (100,000 unless a
// number is given; bench/make_bench_tree 1000000 makes the million-file one) with the
// panels' worker refreshed on every repaint tick: the user-interface thread's part of a tick
// (target below one tick, 50 ms), the refreshes while the scan runs (at most one a second)
// and the walk over the whole scanned tree.
#include "cache/dataCache.h"
#include "config/config.h"
#include "support/benchTree.h"
#include "support/millionTree.h"
#include "support/quietHost.h"
#include "support/timing.h"
#include "treemap/fileWalk.h"
#include "treemap/focusSummary.h"
#include "view/focusSummaryWorker.h"
#include "view/viewCore.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace voluscope;
using Clock = std::chrono::steady_clock;

using namespace voluscope::bench;

namespace {

struct TTiming {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs `work` on a thread of its own (as the panels' worker does), five times; the median.
TTiming onWorker(const std::function<void()>& work) {
    std::vector<double> wall, cpu;
    for (int run = 0; run < 5; ++run) {
        std::thread worker([&] {
            const auto start = Clock::now();
            const double cpuStart = threadMilliseconds();
            work();
            cpu.push_back(threadMilliseconds() - cpuStart);
            wall.push_back(millisecondsOf(Clock::now() - start));
        });
        worker.join();
    }
    return {percentile(wall, 0.5), percentile(cpu, 0.5)};
}

} // namespace

int main(int argc, char** argv) {
    setConfigFilePath("/nonexistent-voluscope-bench/VoluscopeConfig.xml");
    auto settings = std::make_shared<TConfig>(*getConfig());
    settings->fileGroups = defaultFileGroups();
    settings->rebuildColorRamps();
    publishConfig(settings);
    const std::vector<TFileGroup>& classes = settings->fileGroups;

    bench::MillionTree& tree = bench::millionTree();
    std::atomic<int64_t> sink{0};
    std::atomic<int64_t> files{0};
    const TTiming walkOnly = onWorker([&] {
        int64_t bytes = 0;
        TFileWalk walk(*tree.root);
        walk.step(SIZE_MAX, [&](const TTreeMapNode& file, const std::string&) { bytes += file.getSize(); });
        sink += bytes;
    });
    const TTiming types = onWorker([&] {
        TFileTypeCounter counter(classes);
        TFileWalk walk(*tree.root);
        walk.step(SIZE_MAX, [&](const TTreeMapNode& file, const std::string&) {
            counter.add(file.getName(), file.getSize(), file.getDiskSize());
        });
        files = counter.table(tree.root->getDiskSize()).total.files;
    });
    const TTiming largest = onWorker([&] {
        TLargestFilesCounter counter;
        TFileWalk walk(*tree.root);
        walk.step(SIZE_MAX,
                  [&](const TTreeMapNode& file, const std::string& folder) { counter.add(file, folder); });
        sink += static_cast<int64_t>(counter.list(TLargestOrder::size).size());
    });
    // The generated files all end in ".dat", so each folder needs one lookup; the worst case
    // is a new extension at every file: the counting alone over names that change it each time.
    std::vector<std::string> mixedNames;
    {
        const char* const extensions[] = {"jpg",  "PNG", "mp4", "mkv",  "tar.gz", "gz",  "txt",
                                          "cpp",  "h",   "o",   "so",   "log",    "pdf", "mp3",
                                          "flac", "zip", "iso", "json", "xml",    "py"};
        for (int file = 0; file < 1000000; ++file) {
            mixedNames.push_back("file-" + std::to_string(file) + "." + extensions[(file * 7) % 20]);
        }
    }
    const TTiming mixed = onWorker([&] {
        TFileTypeCounter counter(classes);
        for (const std::string& name : mixedNames) {
            counter.add(name, 1000, 4096);
        }
        sink += counter.table(0).total.files;
    });
    size_t slices = 0;
    const TTiming both = onWorker([&] {
        TFocusSummaryWalk walk(*tree.root, classes);
        slices = 1;
        while (!walk.step(TFocusSummaryWorker::kSliceNodes)) {
            walk.resume(true);
            ++slices;
        }
        sink += walk.result().types.total.files;
    });
    std::printf("treemap of %lld files (%zu nodes looked at per slice)\n",
                static_cast<long long>(files.load()), TFocusSummaryWorker::kSliceNodes);
    std::printf("the walk alone, reading each size:     %.1f ms wall, %.1f ms processor\n", walkOnly.wallMs,
                walkOnly.cpuMs);
    std::printf("types table on a worker:              %.1f ms wall, %.1f ms processor (target <= 200)\n",
                types.wallMs, types.cpuMs);
    std::printf("  counting alone, a new extension at every file: %.1f ms processor (to add to the walk's)\n",
                mixed.cpuMs);
    std::printf("100 largest files on a worker:        %.1f ms wall, %.1f ms processor (target <= 200)\n",
                largest.wallMs, largest.cpuMs);
    std::printf("both, one walk in %zu slices:          %.1f ms wall, %.1f ms processor\n", slices,
                both.wallMs, both.cpuMs);

    // A real view: the worker refreshed on every repaint tick while the tree is scanned.
    const std::string scanTree =
        bench::ensureSizedTree(argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000);
    bench::timeCommand("du -s '" + scanTree + "'"); // warm the cache
    TDataCache cache;
    bench::QuietHost host;
    TViewCore view(scanTree, "", "", cache, host);
    std::atomic<int> summaries{0};
    TFocusSummaryWorker worker(view, [&] { ++summaries; });
    std::vector<double> tickWallMs, tickCpuMs;
    std::vector<double> askedAtMs; // when a refresh was asked for, from the scan's start
    const auto start = Clock::now();
    view.startSurveying();
    while (view.isMasterScanning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto tickStart = Clock::now();
        const double cpuStart = threadMilliseconds();
        if (worker.refresh()) {
            askedAtMs.push_back(millisecondsOf(tickStart - start));
        }
        const TFocusSummaryWorker::TResult latest = worker.latest(); // what the panels take
        sink += latest.summary ? 1 : 0;
        tickCpuMs.push_back(threadMilliseconds() - cpuStart);
        tickWallMs.push_back(millisecondsOf(Clock::now() - tickStart));
    }
    const double scanSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto waitFor = [](const std::function<bool()>& done) {
        while (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    waitFor([&] { return !worker.busy(); });
    const auto walkStart = Clock::now();
    const int before = summaries.load();
    worker.refresh(true);
    waitFor([&] { return !worker.busy() && summaries.load() > before; });
    const double walkMs = millisecondsOf(Clock::now() - walkStart);
    const TFocusSummaryWorker::TResult last = worker.latest();
    std::string asked;
    for (const double at : askedAtMs) {
        asked += ' ';
        asked += std::to_string(static_cast<int>(at));
    }
    std::printf("scan of %s: %.2f s, %zu ticks; refreshes asked at (ms):%s\n", scanTree.c_str(), scanSeconds,
                tickWallMs.size(), asked.c_str());
    std::printf("user-interface thread per tick:       p99 %.3f ms, max %.3f ms wall; max %.3f ms processor "
                "(target < 50)\n",
                percentile(tickWallMs, 0.99), percentile(tickWallMs, 1.0), percentile(tickCpuMs, 1.0));
    std::printf("summary of the scanned tree (%lld files) on the worker: %.1f ms\n",
                static_cast<long long>(last.summary ? last.summary->types.total.files : 0), walkMs);
    return sink.load() < 0 ? 1 : 0; // the sink keeps the work from being optimised away
}

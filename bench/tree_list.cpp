// The tree list beside the map on a real scanned tree: expanding the folder of 100,000 files
// and sorting it (through the item model with a tree view attached), the list's work per
// repaint tick while a scan fills the tree, the scan's time with the list open against
// without it, and the bytes each shown row takes. The scan tree is the benchmark tree
// (200,000 files, one folder of 100,000) or, given a number N, the sized tree of N files
// (bench/make_bench_tree N makes it once; 1000000 for the million-file figures). Given
// "expand", only the expansion and the sorts are measured.
#include "cache/dataCache.h"
#include "config/config.h"
#include "support/benchTree.h"
#include "support/quietHost.h"
#include "support/timing.h"
#include "treemap/treeMapNode.h"
#include "view/treeList.h"
#include "view/viewCore.h"
#include "windows/treeListItemModel.h"

#include <QApplication>
#include <QTreeView>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace voluscope;
using Clock = std::chrono::steady_clock;

using namespace voluscope::bench;

namespace {

// The index of the top row named `name`, or an invalid one.
QModelIndex topRowNamed(TTreeListItemModel& model, const std::string& name) {
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (model.rowAt(index)->name == name) {
            return index;
        }
    }
    return {};
}

struct TScanRun {
    double seconds = 0;
    std::vector<double> tickMs;
    size_t rows = 0;
    // After the scan: the ticks until the list equals the treemap, and their processor time.
    int catchUpTicks = 0;
    double catchUpMs = 0;
    double catchUpLongestMs = 0;
};

// Scans `root` with one view; with the list open, does the list's tick every refresh
// interval (50 ms) on this thread as the window's timer would, expanding the top folders.
TScanRun scanWith(const std::string& root, bool listOpen) {
    TScanRun run;
    TDataCache cache;
    bench::QuietHost host;
    TViewCore view(root, "", "", cache, host);
    TTreeListItemModel model(view);
    const auto start = Clock::now();
    view.startSurveying();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!view.isMasterScanning()) {
            break; // a tick from here on is the list's catching up after the scan
        }
        if (!listOpen) {
            continue;
        }
        const double tickStart = threadMilliseconds();
        model.list().sync();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (model.canFetchMore(index)) {
                model.fetchMore(index);
            }
        }
        run.tickMs.push_back(threadMilliseconds() - tickStart);
    }
    run.seconds = bench::secondsOf(Clock::now() - start);
    if (listOpen) {
        do {
            const double tickStart = threadMilliseconds();
            model.list().sync();
            const double tickMs = threadMilliseconds() - tickStart;
            ++run.catchUpTicks;
            run.catchUpMs += tickMs;
            run.catchUpLongestMs = std::max(run.catchUpLongestMs, tickMs);
        } while (model.list().catchingUp());
    }
    run.rows = model.list().rowCount();
    return run;
}

// What one expansion of the folder of 100,000 files and its sorts took.
struct TExpandRun {
    size_t shown = 0; // rows the expansion added; 0 without the folder
    double expandMs = 0;
    double expandCpuMs = 0;
    double sortMs = 0; // the slowest of the sorts
    double sortCpuMs = 0;
    double idleTickMs = 0; // median of full looks at every fetched level
    double bytesPerRow = 0;
    // The rows alone, without a view to tell.
    double listOnlyExpandMs = 0;
    double listOnlySortMs = 0;
};

// The first run finds memory the process never touched, as a user's first expansion does;
// the later ones reuse what the earlier ones gave back.
constexpr int kExpandRuns = 5;

// Expands the folder "flat" and sorts it on a new list of `view` (a scanned tree) shown by a
// tree view, then does the same with the rows alone.
TExpandRun expandFlat(TViewCore& view) {
    TExpandRun run;
    {
        TTreeListItemModel model(view);
        QTreeView tree;
        tree.setUniformRowHeights(true);
        tree.setModel(&model);
        tree.resize(500, 700);
        tree.show();
        model.list().sync();
        QApplication::processEvents();
        const size_t rowsBefore = model.list().rowCount();
        const size_t bytesBefore = model.list().memoryBytes();
        const QModelIndex flat = topRowNamed(model, "flat");
        if (!flat.isValid()) {
            return run;
        }
        auto start = Clock::now();
        double cpuStart = threadMilliseconds();
        tree.expand(flat);
        if (model.canFetchMore(flat)) {
            model.fetchMore(flat);
        }
        QApplication::processEvents();
        run.expandMs = millisecondsOf(Clock::now() - start);
        run.expandCpuMs = threadMilliseconds() - cpuStart;
        run.shown = model.list().rowCount() - rowsBefore;
        run.bytesPerRow =
            static_cast<double>(model.list().memoryBytes() - bytesBefore) / static_cast<double>(run.shown);
        for (const auto& [column, order] : {std::pair{TTreeListColumn::size, Qt::DescendingOrder},
                                            {TTreeListColumn::name, Qt::AscendingOrder},
                                            {TTreeListColumn::size, Qt::AscendingOrder},
                                            {TTreeListColumn::diskSize, Qt::DescendingOrder}}) {
            start = Clock::now();
            cpuStart = threadMilliseconds();
            model.sort(static_cast<int>(column), order);
            QApplication::processEvents();
            run.sortMs = std::max(run.sortMs, millisecondsOf(Clock::now() - start));
            run.sortCpuMs = std::max(run.sortCpuMs, threadMilliseconds() - cpuStart);
        }
        std::vector<double> idleTickMs;
        for (int i = 0; i < 20; ++i) {
            cpuStart = threadMilliseconds();
            model.list().sync(true); // a full look at every fetched level, as when the tree changed
            idleTickMs.push_back(threadMilliseconds() - cpuStart);
        }
        run.idleTickMs = median(idleTickMs);
    }
    TTreeListItemModel alone(view);
    alone.list().sync();
    const QModelIndex flat = topRowNamed(alone, "flat");
    double start = threadMilliseconds();
    alone.fetchMore(flat);
    run.listOnlyExpandMs = threadMilliseconds() - start;
    start = threadMilliseconds();
    alone.sort(static_cast<int>(TTreeListColumn::name), Qt::AscendingOrder);
    run.listOnlySortMs = threadMilliseconds() - start;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    setConfigFilePath("/nonexistent-voluscope-bench/VoluscopeConfig.xml"); // defaults
    const bool expandOnly = argc > 1 && std::string(argv[1]) == "expand";
    const std::string flatTree = bench::ensureBenchTree();
    const std::string scanTree =
        argc > 1 && !expandOnly ? bench::ensureSizedTree(std::strtol(argv[1], nullptr, 10)) : flatTree;
    bench::timeCommand("du -s '" + flatTree + "' '" + scanTree + "'"); // warm the cache

    // Expanding and sorting the folder of 100,000 files, with a tree view showing the list.
    {
        TDataCache cache;
        bench::QuietHost host;
        TViewCore view(flatTree, "", "", cache, host);
        view.startSurveying();
        host.waitUntil([&] { return !view.isMasterScanning(); });
        std::vector<TExpandRun> runs;
        for (int run = 0; run < kExpandRuns; ++run) {
            runs.push_back(expandFlat(view));
            if (runs.back().shown == 0) {
                std::fprintf(stderr, "no folder \"flat\" in %s\n", flatTree.c_str());
                return 1;
            }
        }
        // The first run, then the median of the later ones.
        const auto figures = [&](double TExpandRun::*figure) {
            std::vector<double> later;
            for (size_t run = 1; run < runs.size(); ++run) {
                later.push_back(runs[run].*figure);
            }
            return std::pair{runs.front().*figure, median(later)};
        };
        const auto [expandMs, laterExpandMs] = figures(&TExpandRun::expandMs);
        const auto [expandCpuMs, laterExpandCpuMs] = figures(&TExpandRun::expandCpuMs);
        const auto [sortMs, laterSortMs] = figures(&TExpandRun::sortMs);
        const auto [sortCpuMs, laterSortCpuMs] = figures(&TExpandRun::sortCpuMs);
        const auto [listOnlyExpandMs, laterListOnlyExpandMs] = figures(&TExpandRun::listOnlyExpandMs);
        const auto [listOnlySortMs, laterListOnlySortMs] = figures(&TExpandRun::listOnlySortMs);
        std::printf("tree: %s (the first expansion; in brackets the median of %d more)\n", flatTree.c_str(),
                    kExpandRuns - 1);
        std::printf("expand the folder of %zu files:        %.1f ms wall, %.1f ms processor (target <= 100) "
                    "[%.1f, %.1f]\n",
                    runs.front().shown, expandMs, expandCpuMs, laterExpandMs, laterExpandCpuMs);
        std::printf(
            "sort it (size, name, size up, disk):   max %.1f ms wall, %.1f ms processor (target <= 100) "
            "[%.1f, %.1f]\n",
            sortMs, sortCpuMs, laterSortMs, laterSortCpuMs);
        std::printf(
            "  of which the rows alone (processor): expand %.1f ms, sort by name %.1f ms [%.1f, %.1f]\n",
            listOnlyExpandMs, listOnlySortMs, laterListOnlyExpandMs, laterListOnlySortMs);
        std::printf("tick with it expanded, nothing moved:  median %.2f ms\n",
                    figures(&TExpandRun::idleTickMs).first);
        std::printf("bytes per shown row:                   %.0f (names and bookkeeping included)\n",
                    runs.front().bytesPerRow);
    }
    if (expandOnly) {
        return 0;
    }

    // A scan with the list open against one without, alternating, median of three each.
    std::vector<double> withList, withoutList, ticks;
    size_t rows = 0;
    int catchUpTicks = 0;
    double catchUpMs = 0;
    double catchUpLongestMs = 0;
    for (int run = 0; run < 3; ++run) {
        withoutList.push_back(scanWith(scanTree, false).seconds);
        TScanRun open = scanWith(scanTree, true);
        withList.push_back(open.seconds);
        ticks.insert(ticks.end(), open.tickMs.begin(), open.tickMs.end());
        rows = open.rows;
        catchUpTicks = std::max(catchUpTicks, open.catchUpTicks);
        catchUpMs = std::max(catchUpMs, open.catchUpMs);
        catchUpLongestMs = std::max(catchUpLongestMs, open.catchUpLongestMs);
    }
    std::printf("scan tree: %s (%zu rows shown once in step)\n", scanTree.c_str(), rows);
    std::printf("list tick during the scan (processor): p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu ticks "
                "(target p99 <= 4)\n",
                percentile(ticks, 0.5), percentile(ticks, 0.99), percentile(ticks, 1.0), ticks.size());
    const auto over = std::count_if(ticks.begin(), ticks.end(), [](double ms) { return ms > 4.0; });
    std::printf(
        "ticks over 4 ms:                       %td of %zu (a long level is looked at a slice per tick)\n",
        over, ticks.size());
    std::printf("after the scan, until in step:         at most %d ticks, %.1f ms processor in all, the "
                "longest %.1f ms\n",
                catchUpTicks, catchUpMs, catchUpLongestMs);
    std::printf("scan without the list:                 median %.3f s\n", median(withoutList));
    std::printf("scan with the list open:               median %.3f s (%+.1f%%, target <= +5%%)\n",
                median(withList), 100.0 * (median(withList) / median(withoutList) - 1.0));
    return 0;
}

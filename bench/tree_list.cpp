// The tree list beside the map on a real scanned tree: expanding the folder of 100,000 files
// and sorting it (through the item model with a tree view attached), the list's work per
// repaint tick while a scan fills the tree, the scan's time with the list open against
// without it, and the bytes each shown row takes. The scan tree is the benchmark tree
// (200,000 files, one folder of 100,000) or, given a number N, the sized tree of N files
// (bench/make_bench_tree N makes it once; 1000000 for the million-file figures).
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
    while (view.isMasterScanning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
        const double catchUpStart = threadMilliseconds();
        do {
            model.list().sync();
            ++run.catchUpTicks;
        } while (model.list().catchingUp());
        run.catchUpMs = threadMilliseconds() - catchUpStart;
    }
    run.rows = model.list().rowCount();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    setConfigFilePath("/nonexistent-voluscope-bench/VoluscopeConfig.xml"); // defaults
    const std::string flatTree = bench::ensureBenchTree();
    const std::string scanTree =
        argc > 1 ? bench::ensureSizedTree(std::strtol(argv[1], nullptr, 10)) : flatTree;
    bench::timeCommand("du -s '" + flatTree + "' '" + scanTree + "'"); // warm the cache

    // Expanding and sorting the folder of 100,000 files, with a tree view showing the list.
    {
        TDataCache cache;
        bench::QuietHost host;
        TViewCore view(flatTree, "", "", cache, host);
        view.startSurveying();
        host.waitUntil([&] { return !view.isMasterScanning(); });
        // The rows alone, without a view to tell.
        double listOnlyExpandMs = 0;
        double listOnlySortMs = 0;
        {
            TTreeListItemModel alone(view);
            alone.list().sync();
            const QModelIndex flat = topRowNamed(alone, "flat");
            double start = threadMilliseconds();
            alone.fetchMore(flat);
            listOnlyExpandMs = threadMilliseconds() - start;
            start = threadMilliseconds();
            alone.sort(static_cast<int>(TTreeListColumn::name), Qt::AscendingOrder);
            listOnlySortMs = threadMilliseconds() - start;
        }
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
            std::fprintf(stderr, "no folder \"flat\" in %s\n", flatTree.c_str());
            return 1;
        }
        auto start = Clock::now();
        double cpuStart = threadMilliseconds();
        tree.expand(flat);
        if (model.canFetchMore(flat)) {
            model.fetchMore(flat);
        }
        QApplication::processEvents();
        const double expandMs = millisecondsOf(Clock::now() - start);
        const double expandCpuMs = threadMilliseconds() - cpuStart;
        const size_t shown = model.list().rowCount() - rowsBefore;
        const double bytesPerRow =
            static_cast<double>(model.list().memoryBytes() - bytesBefore) / static_cast<double>(shown);
        std::vector<double> sortMs, sortCpuMs;
        for (const auto& [column, order] : {std::pair{TTreeListColumn::size, Qt::DescendingOrder},
                                            {TTreeListColumn::name, Qt::AscendingOrder},
                                            {TTreeListColumn::size, Qt::AscendingOrder},
                                            {TTreeListColumn::diskSize, Qt::DescendingOrder}}) {
            start = Clock::now();
            cpuStart = threadMilliseconds();
            model.sort(static_cast<int>(column), order);
            QApplication::processEvents();
            sortMs.push_back(millisecondsOf(Clock::now() - start));
            sortCpuMs.push_back(threadMilliseconds() - cpuStart);
        }
        std::vector<double> idleTickMs;
        for (int i = 0; i < 20; ++i) {
            cpuStart = threadMilliseconds();
            model.list().sync(true); // a full look at every fetched level, as when the tree changed
            idleTickMs.push_back(threadMilliseconds() - cpuStart);
        }
        std::printf("tree: %s\n", flatTree.c_str());
        std::printf(
            "expand the folder of %zu files:        %.1f ms processor, %.1f ms wall (target <= 100)\n", shown,
            expandCpuMs, expandMs);
        std::printf(
            "sort it (size, name, size up, disk):   max %.1f ms processor, %.1f ms wall (target <= 100)\n",
            *std::max_element(sortCpuMs.begin(), sortCpuMs.end()),
            *std::max_element(sortMs.begin(), sortMs.end()));
        std::printf("  of which the rows alone (processor): expand %.1f ms, sort by name %.1f ms\n",
                    listOnlyExpandMs, listOnlySortMs);
        std::printf("tick with it expanded, nothing moved:  median %.2f ms\n", median(idleTickMs));
        std::printf("bytes per shown row:                   %.0f (names and bookkeeping included)\n",
                    bytesPerRow);
    }

    // A scan with the list open against one without, alternating, median of three each.
    std::vector<double> withList, withoutList, ticks;
    size_t rows = 0;
    int catchUpTicks = 0;
    double catchUpMs = 0;
    for (int run = 0; run < 3; ++run) {
        withoutList.push_back(scanWith(scanTree, false).seconds);
        TScanRun open = scanWith(scanTree, true);
        withList.push_back(open.seconds);
        ticks.insert(ticks.end(), open.tickMs.begin(), open.tickMs.end());
        rows = open.rows;
        catchUpTicks = std::max(catchUpTicks, open.catchUpTicks);
        catchUpMs = std::max(catchUpMs, open.catchUpMs);
    }
    std::printf("scan tree: %s (%zu rows shown once in step)\n", scanTree.c_str(), rows);
    std::printf("list tick during the scan (processor): p50 %.2f ms, p99 %.2f ms, max %.2f ms over %zu ticks "
                "(target p99 <= 4)\n",
                percentile(ticks, 0.5), percentile(ticks, 0.99), percentile(ticks, 1.0), ticks.size());
    const auto over = std::count_if(ticks.begin(), ticks.end(), [](double ms) { return ms > 4.0; });
    std::printf(
        "ticks over 4 ms:                       %td of %zu (a long level is looked at a slice per tick)\n",
        over, ticks.size());
    std::printf("after the scan, until in step:         at most %d ticks, %.1f ms processor in all\n",
                catchUpTicks, catchUpMs);
    std::printf("scan without the list:                 median %.3f s\n", median(withoutList));
    std::printf("scan with the list open:               median %.3f s (%+.1f%%, target <= +5%%)\n",
                median(withList), 100.0 * (median(withList) / median(withoutList) - 1.0));
    return 0;
}

// A full scan with one view attached, beside `ncdu -0 -o /dev/null` on the same tree in
// the same run (warm cache): wall times and their ratio, the heap each element costs (node
// tree plus the view's treemap, net of what was allocated before), and a filter pass with a
// name mask over the scanned tree.
#include "cache/dataCache.h"
#include "config/config.h"
#include "support/benchTree.h"
#include "support/quietHost.h"
#include "treemap/treeMapNode.h"
#include "view/viewCore.h"

#include <QGuiApplication>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace voluscope;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

size_t countElements(const TTreeMapNode* node) {
    size_t count = 1;
    node->forEachChild([&count](TTreeMapNode* child) { count += countElements(child); });
    return count;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    setConfigFilePath("/nonexistent-voluscope-bench/VoluscopeConfig.xml"); // defaults
    const std::string root = argc > 1 ? argv[1] : bench::ensureBenchTree();
    const bool haveNcdu = std::system("command -v ncdu > /dev/null") == 0;
    bench::timeCommand("du -s '" + root + "'"); // warm the cache

    constexpr int kRuns = 5;
    std::vector<double> scanSeconds, ncduSeconds, filterSeconds;
    double bytesPerElement = 0;
    size_t elements = 0;
    for (int run = 0; run < kRuns; ++run) {
        malloc_trim(0);
        const size_t heapBefore = mallinfo2().uordblks;
        {
            TDataCache cache;
            bench::QuietHost host;
            TViewCore view(root, "", "", cache, host);
            const auto start = std::chrono::steady_clock::now();
            view.startSurveying();
            host.waitUntil([&] { return !view.isMasterScanning(); });
            scanSeconds.push_back(bench::secondsOf(std::chrono::steady_clock::now() - start));
            {
                const TReadGuard read(cache);
                elements = countElements(view.root());
            }
            bytesPerElement =
                static_cast<double>(mallinfo2().uordblks - heapBefore) / static_cast<double>(elements);

            view.setFilterText("*5.dat");
            const auto filterStart = std::chrono::steady_clock::now();
            view.applyFilterBox();
            host.waitUntil([&] { return !view.isFiltering(); });
            filterSeconds.push_back(bench::secondsOf(std::chrono::steady_clock::now() - filterStart));
        }
        if (haveNcdu) {
            ncduSeconds.push_back(bench::timeCommand("ncdu -0 -o /dev/null '" + root + "'"));
        }
    }
    std::printf("tree: %s, %zu elements shown\n", root.c_str(), elements);
    std::printf("voluscope scan with one view: median %.3f s over %d runs\n", median(scanSeconds), kRuns);
    if (haveNcdu) {
        std::printf("ncdu -0 -o /dev/null:         median %.3f s\n", median(ncduSeconds));
        std::printf("ratio voluscope/ncdu:         %.2f (target <= 1.25)\n",
                    median(scanSeconds) / median(ncduSeconds));
    } else {
        std::printf("ncdu is not installed (bench/compare_tools.sh installs it)\n");
    }
    std::printf("heap per element:             %.1f bytes (node tree + treemap; target <= 300)\n",
                bytesPerElement);
    std::printf("filter pass \"*5.dat\":         median %.3f s (target < 0.5 s)\n", median(filterSeconds));
    return 0;
}

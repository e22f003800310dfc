// A full scan with one view attached, beside `ncdu -0 -o /dev/null` on the same tree in
// the same run (warm cache): wall times and their ratio, the memory each element costs (node
// tree plus the view's treemap: resident memory net of what the process held before; node
// and treemap slabs are mapped apart from the heap), and a filter pass with a name mask over
// the scanned tree.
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
#include <fstream>
#include <string>
#include <vector>

using namespace voluscope;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's resident memory, in bytes.
size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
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
        const size_t residentBefore = residentBytes();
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
                static_cast<double>(residentBytes() - residentBefore) / static_cast<double>(elements);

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
    std::printf("memory per element:           %.1f bytes (node tree + treemap; target <= 160)\n",
                bytesPerElement);
    std::printf("filter pass \"*5.dat\":         median %.3f s (target < 0.5 s)\n", median(filterSeconds));
    return 0;
}

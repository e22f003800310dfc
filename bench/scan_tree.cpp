// Scan benchmark: scans the generated 200,000-file tree into a node tree with a no-op
// notification sink and prints files per second and heap bytes per node, beside `du -s`
// on the same tree in the same run (warm cache).
#include "model/folderNode.h"
#include "support/benchTree.h"
#include "util/treeLock.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace voluscope;

namespace {

// The notifications return empty results, but the lock is a real TTreeLock, so the time measured
// for a scan includes what locking costs.
class SilentProxy final : public TNodeProxy {
public:
    void beginRead() override { lock_.beginRead(); }
    void endRead() override { lock_.endRead(); }
    void beginWrite() override { lock_.beginWrite(); }
    void endWrite() override { lock_.endWrite(); }
    int64_t getClusterSize() const override { return 0; }
    int64_t getCapacity() const override { return 0; }
    int64_t getFreeBytes() const override { return 0; }
    TSyncResult notifyAdded(TFileSystemNode*, uint8_t) override { return {}; }
    TSyncResult notifyModified(TFileSystemNode*, uint8_t, const TFileModifiedAttributes&) override {
        return {};
    }
    TSyncResult notifyRemoved(TFileSystemNode*) override { return {}; }

private:
    TTreeLock lock_;
};

class Control final : public TScanControl {
public:
    bool isTerminated() const override { return false; }
    int64_t addProgress(int64_t bytes) override { return bytes; }
    bool readScanADS() const override { return false; }
};

// Counts the node itself plus, by recursion, everything below it; a node without children gives 1.
// The recursion goes as deep as the tree does.
size_t countNodes(const TFileSystemNode* node) {
    size_t count = 1;
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        count += countNodes(node->getChild(i));
    }
    return count;
}

// Takes its own copy, so sorting leaves the caller's run order alone. Five values give index 2,
// the middle one; an even count gives the upper of the two middle values. The list must not be
// empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : bench::ensureBenchTree();
    bench::timeCommand("du -s '" + root + "'"); // warm the cache
    constexpr int kRuns = 5;
    std::vector<double> scanSeconds, duSeconds;
    size_t nodes = 0;
    double bytesPerNode = 0;
    for (int run = 0; run < kRuns; ++run) {
        SilentProxy proxy;
        Control control;
        const size_t heapBefore = mallinfo2().uordblks;
        const auto start = std::chrono::steady_clock::now();
        // Declared after the proxy, so it is destroyed first at the end of each run: the nodes
        // were created with a pointer to that proxy.
        TRootNodePtr tree(TFolderNode::create(&proxy, nullptr, root));
        {
            const TReadGuard read(proxy);
            static_cast<TFolderNode*>(tree.get())->scanFolder(control, 0);
        }
        scanSeconds.push_back(bench::secondsOf(std::chrono::steady_clock::now() - start));
        // Counted after the clock is read, so this walk adds nothing to the scan time. The count
        // and the bytes per node printed are those of the last run.
        nodes = countNodes(tree.get());
        bytesPerNode = static_cast<double>(mallinfo2().uordblks - heapBefore) / static_cast<double>(nodes);
        // Each scan is followed by its own du, so a change in machine load during the benchmark
        // tends to touch both medians.
        duSeconds.push_back(bench::timeCommand("du -s '" + root + "'"));
    }
    const double scan = median(scanSeconds);
    const double du = median(duSeconds);
    std::printf("tree: %s, %zu nodes\n", root.c_str(), nodes);
    std::printf("voluscope scan: median %.3f s over %d runs, %.0f nodes/s\n", scan, kRuns,
                static_cast<double>(nodes) / scan);
    std::printf("du -s:          median %.3f s\n", du);
    // Below 1 the scan is faster: 0.5 s against 1.0 s prints 0.50.
    std::printf("ratio scan/du:  %.2f\n", scan / du);
    std::printf("heap per node:  %.1f bytes (node, name and child-list share)\n", bytesPerNode);
    return 0;
}

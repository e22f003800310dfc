// Cost of judging one element: evaluate over every node of a generated tree of about
// 101,000 nodes (drive, three folder levels of ten, 100 files per leaf folder), for a name
// mask, a size term and a folder mask.
#include "filter/filterEngine.h"
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace voluscope;

namespace {

// Holds the tree together with a flat view of it, so that a benchmark can visit elements by index
// instead of walking. The pointers in the vector own nothing and are usable only while the tree
// exists.
struct TGeneratedTree {
    TRootNodePtr root;
    std::vector<const TFileSystemNode*> nodes; // every node below the root, parents first
    // Parallel to the node list: entry i belongs to node i, so both must keep the same length and
    // order.
    std::vector<uint8_t> inheritedTags;

    TGeneratedTree() {
        static const char* const kExtensions[] = {".txt", ".jpg", ".Log", ".tar.gz", ".cpp"};
        TFileSystemNode* drive = TDriveNode::create(nullptr, nullptr, "/media/disk");
        root.reset(drive);
        char name[64];
        int fileNumber = 0;
        for (int a = 0; a < 10; ++a) {
            std::snprintf(name, sizeof name, "Dir%d", a);
            TFileSystemNode* first = add(TFolderNode::create(nullptr, drive, name));
            for (int b = 0; b < 10; ++b) {
                // The name repeats the parent's digit: dir30 to dir39 all lie inside Dir3.
                std::snprintf(name, sizeof name, "dir%d%d", a, b);
                TFileSystemNode* second = add(TFolderNode::create(nullptr, first, name));
                for (int c = 0; c < 10; ++c) {
                    std::snprintf(name, sizeof name, "Project Folder %d%d%d", a, b, c);
                    TFileSystemNode* third = add(TFolderNode::create(nullptr, second, name));
                    // The file number runs on across folders, so no two files share a name, while
                    // the extension restarts with each folder: 20 files of each kind in every leaf
                    // folder.
                    for (int f = 0; f < 100; ++f, ++fileNumber) {
                        std::snprintf(name, sizeof name, "Some File Name %06d%s", fileNumber,
                                      kExtensions[f % 5]);
                        // Spreads sizes over 0 to 4 MiB - 1, repeatably: file 1 gets 7919 bytes,
                        // and file 530 gets 4197070 - 4194304 = 2766.
                        const int64_t size = (fileNumber * 7919LL) % (4 << 20);
                        add(TFileNode::create(nullptr, third, name,
                                              {.size = size, .diskSize = size, .lastWriteTime = 1ULL << 57}));
                    }
                }
            }
        }
        // Collected once here, so that the timed loop measures the evaluation and not this lookup.
        for (const TFileSystemNode* node : nodes) {
            inheritedTags.push_back(node->getInheritedTags());
        }
    }

    // Returns the node so that the caller can use it as the parent of the next level.
    TFileSystemNode* add(TFileSystemNode* node) {
        nodes.push_back(node);
        return node;
    }
};

// Built on the first call and then shared by the benchmarks, which therefore must not change it.
const TGeneratedTree& tree() {
    static const TGeneratedTree generated;
    return generated;
}

// The filter is constructed and the clock read before the loop, so neither is part of the measured
// time.
void evaluateTree(benchmark::State& state, const char* filterText) {
    const TGeneratedTree& nodes = tree();
    const TFilterEngine filter(filterText);
    const uint64_t now = platform::getSystemTimeAsFileTime();
    const TFileModifiedAttributes noChange;
    int64_t visible = 0;
    for (auto _ : state) {
        // Starts again in each pass, so the counter reported below covers one pass and not the sum
        // of them.
        visible = 0;
        for (size_t i = 0; i < nodes.nodes.size(); ++i) {
            visible += filter.evaluate(*nodes.nodes[i], now, nodes.inheritedTags[i], noChange).visible;
        }
        benchmark::DoNotOptimize(visible);
    }
    // Counts nodes, not passes, which makes the reported rate one per element judged.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.nodes.size()));
    state.counters["visible"] = static_cast<double>(visible);
}

} // namespace

BENCHMARK_CAPTURE(evaluateTree, no_terms, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluateTree, name_mask, "*.jpg")->Unit(benchmark::kMillisecond);
// Many stars give the matcher many places to try; "Some File Name 000051.jpg" is one name that
// fits.
BENCHMARK_CAPTURE(evaluateTree, name_mask_many_stars, "*e*i*e*a*e*0*5*.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluateTree, size_term, ">1mb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluateTree, folder_mask, "\\dir3*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluateTree, excluded_folder_mask, "|\\dir3*")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

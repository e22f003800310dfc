// Export benchmarks on a folder of 100,000 files (random sizes with many ties): the whole
// export to a file with the "Grouped by folder" configuration (files first, by size
// descending), the preview of the same, and the sibling order alone.
#include "config/config.h"
#include "export/exportConfigs.h"
#include "export/exportOrder.h"
#include "export/exportRun.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "support/benchDoubles.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapNodeFactory.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>

using namespace voluscope;

namespace {

// One folder of 100,000 files of 0..999 KB in whole kilobytes, so sizes repeat.
struct FlatFolder : voluscope::bench::BenchTreeMap {
    FlatFolder() : BenchTreeMap("/bench/flat") {
        std::mt19937 random(3);
        for (int i = 0; i < 100000; ++i) {
            TFileNode::Info info;
            info.size = info.diskSize = static_cast<int64_t>(random() % 1000) * 1024;
            TFileNode::create(&proxy, rootElement.get(), "entry-" + std::to_string(i) + ".bin", info)
                ->createTreeMapNode(factory, root);
        }
    }
};

FlatFolder& flatFolder() {
    static FlatFolder folder;
    return folder;
}

const TExportConfig& groupedByFolder() {
    return *builtinExportConfigs().front();
}

void exportToFileSorted(benchmark::State& state) {
    FlatFolder& folder = flatFolder();
    const std::string path = "/tmp/voluscope-bench-export-" + std::to_string(::getpid()) + ".txt";
    for (auto _ : state) {
        const TExportResult result = exportToFile(groupedByFolder(), *folder.root, folder.proxy, path);
        if (result.outcome != TExportOutcome::completed) {
            state.SkipWithError(result.message.c_str());
        }
    }
    ::unlink(path.c_str());
    state.counters["elements"] = 100001;
}
BENCHMARK(exportToFileSorted)->Unit(benchmark::kMillisecond)->Iterations(3);

void previewSorted(benchmark::State& state) {
    FlatFolder& folder = flatFolder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(previewExport(groupedByFolder(), *folder.root, folder.proxy));
    }
}
BENCHMARK(previewSorted)->Unit(benchmark::kMillisecond);

void siblingOrder(benchmark::State& state) {
    FlatFolder& folder = flatFolder();
    const TExportSorting sorting = TExportSorting::of(groupedByFolder());
    for (auto _ : state) {
        benchmark::DoNotOptimize(exportChildOrder(*folder.root, sorting));
    }
}
BENCHMARK(siblingOrder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

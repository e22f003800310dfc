// The file class lookup that painting runs for every file element: a name that matches a
// late class, one that matches none, and the Flat Colors style.
#include "config/config.h"

#include <benchmark/benchmark.h>

using namespace voluscope;

namespace {

TConfig configWithDefaultClasses() {
    TConfig config;
    config.fileGroups = defaultFileGroups();
    config.rebuildColorRamps();
    return config;
}

void findFileRampFor(benchmark::State& state, const char* name, bool fileClasses) {
    const TConfig config = configWithDefaultClasses();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&config.findFileRamp(name, fileClasses));
    }
}

} // namespace

BENCHMARK_CAPTURE(findFileRampFor, lateClass, "holiday-2019.FLAC", true);
BENCHMARK_CAPTURE(findFileRampFor, noClass, "component_registry.json", true);
BENCHMARK_CAPTURE(findFileRampFor, flatColors, "holiday-2019.FLAC", false);

BENCHMARK_MAIN();

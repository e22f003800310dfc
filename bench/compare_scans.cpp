// Holding a saved scan of 1,000,000 files (100 x 100 folders x 100 files) against an
// earlier one of the same tree with about 1% of the files grown, 1% shrunk, 0.5% deleted,
// 0.5% new and one folder in a hundred listed in another order: the matching alone (median
// wall time, and the heap it keeps beside the two trees, per element of the current tree),
// the change list, and the whole program (`voluscope open new compare old export Changes
// /dev/null`) beside ncdu importing the same two files (`ncdu -f file -o /dev/null`, each).
// The files are generated once under $VOLUSCOPE_BENCH_DIR (default /tmp).
#include "model/ncduReader.h"
#include "model/scanComparison.h"
#include "support/benchDoubles.h"
#include "support/benchTree.h"
#include "support/timing.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace voluscope::bench;

namespace {

using Clock = std::chrono::steady_clock;

// The tree as ncdu 1.x writes it; `later` applies the changes, drawn from a generator of
// its own so that both files list the same sizes where nothing changed.
void generate(const std::string& path, bool later) {
    std::ofstream out(path + ".part", std::ios::binary);
    std::mt19937 sizes(1);
    std::mt19937 changes(2);
    out << "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":"
        << (later ? 1702592000 : 1700000000)
        << "},\n[{\"name\":\"/bench\",\"asize\":4096,\"dsize\":4096,\"dev\":2049}";
    const auto file = [&out](const std::string& name, unsigned size) {
        out << ",\n{\"name\":\"" << name << "\",\"asize\":" << size
            << ",\"dsize\":" << (size + 4095) / 4096 * 4096 << "}";
    };
    for (int a = 0; a < 100; ++a) {
        out << ",\n[{\"name\":\"top-" << a << "\",\"asize\":4096,\"dsize\":4096}";
        for (int b = 0; b < 100; ++b) {
            out << ",\n[{\"name\":\"folder-" << b << "\",\"asize\":4096,\"dsize\":4096}";
            const bool reordered = later && (a * 100 + b) % 100 == 7;
            for (int step = 0; step < 100; ++step) {
                const int c = reordered ? 99 - step : step;
                const unsigned size = sizes() % 1000000;
                const unsigned change = changes() % 200;
                const std::string name = "file-" + std::to_string(c) + ".dat";
                if (!later || change >= 6) {
                    file(name, size);
                } else if (change < 2) {
                    file(name, size * 2 + 8192); // grown
                } else if (change < 4) {
                    file(name, size / 2); // shrunk
                } else if (change == 4) {
                    file("new-" + std::to_string(c) + ".dat", size); // deleted, and one new
                }                                                    // 5: deleted
            }
            out << "]";
        }
        out << "]";
    }
    out << "]]\n";
    out.close();
    std::rename((path + ".part").c_str(), path.c_str());
}

struct Loaded {
    voluscope::bench::SilentProxy proxy;
    voluscope::TRootNodePtr root;
    int64_t entries = 0;
};

std::shared_ptr<Loaded> load(const std::string& file) {
    auto loaded = std::make_shared<Loaded>();
    voluscope::TNcduLoad result = voluscope::loadNcduFile(file, loaded->proxy);
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), result.error.c_str());
        std::exit(1);
    }
    loaded->root = std::move(result.root);
    loaded->entries = result.entries;
    return loaded;
}

size_t heapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string earlierFile = benchDir() + "/voluscope-bench-compare-earlier.json";
    const std::string laterFile = benchDir() + "/voluscope-bench-compare-later.json";
    if (!exists(earlierFile)) {
        generate(earlierFile, false);
    }
    if (!exists(laterFile)) {
        generate(laterFile, true);
    }
    std::string program = argv[0];
    program = program.substr(0, program.rfind('/')) + "/../voluscope";
    const bool haveNcdu = std::system("command -v ncdu > /dev/null 2>&1") == 0;

    const auto earlier = load(earlierFile);
    const auto later = load(laterFile);
    size_t matched = 0;
    size_t deleted = 0;
    size_t keptBytes = 0;
    size_t ownBytes = 0;
    const double matching = medianSeconds(runs, [&] {
        const size_t before = heapInUse();
        const auto comparison = voluscope::TScanComparison::compare(*later->root, *earlier->root, earlier);
        keptBytes = heapInUse() - before;
        ownBytes = comparison->memoryBytes();
        matched = comparison->matchedCount();
        deleted = comparison->deletedCount();
    });
    const auto comparison = voluscope::TScanComparison::compare(*later->root, *earlier->root, earlier);
    size_t changes = 0;
    const double listing =
        medianSeconds(runs, [&] { changes = voluscope::listChanges(*comparison, *later->root).size(); });
    const double whole = medianSeconds(runs, [&] {
        runCommand("QT_QPA_PLATFORM=offscreen '" + program + "' open '" + laterFile + "' compare '" +
                   earlierFile + "' export Changes /dev/null");
    });
    const double loadBoth = medianSeconds(runs, [&] {
        runCommand("QT_QPA_PLATFORM=offscreen '" + program + "' open '" + laterFile + "' save /dev/null");
        runCommand("QT_QPA_PLATFORM=offscreen '" + program + "' open '" + earlierFile + "' save /dev/null");
    });
    const double ncdu =
        haveNcdu ? medianSeconds(runs,
                                 [&] {
                                     runCommand("ncdu -f '" + earlierFile + "' -o /dev/null 2> /dev/null");
                                     runCommand("ncdu -f '" + laterFile + "' -o /dev/null 2> /dev/null");
                                 })
                 : 0;

    const double perElement = static_cast<double>(keptBytes) / static_cast<double>(later->entries);
    std::printf("earlier scan %lld entries, later scan %lld entries (%s), median of %d runs\n",
                static_cast<long long>(earlier->entries), static_cast<long long>(later->entries),
                benchDir().c_str(), runs);
    std::printf("  matching (TScanComparison::compare)      %7.3f s   %zu matched, %zu deleted\n", matching,
                matched, deleted);
    std::printf(
        "  heap kept beside the trees               %7.1f MB  %.1f B per element (own count %.1f B)\n",
        static_cast<double>(keptBytes) / 1048576.0, perElement,
        static_cast<double>(ownBytes) / static_cast<double>(later->entries));
    std::printf("  change list (listChanges)                %7.3f s   %zu changes\n", listing, changes);
    std::printf("  voluscope open later compare earlier export Changes /dev/null  %7.3f s\n", whole);
    std::printf("  voluscope open ... save /dev/null, each file once              %7.3f s\n", loadBoth);
    if (haveNcdu) {
        std::printf("  ncdu -f file -o /dev/null, each file once                      %7.3f s\n", ncdu);
        std::printf("whole compare run against ncdu loading both files: %.2f\n", whole / ncdu);
    }
    return 0;
}

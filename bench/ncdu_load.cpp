// Loading a saved scan of 1,000,000 files (100 x 100 folders x 100 files, in ncdu's own
// export style) against ncdu's import of the same file (`ncdu -f file -o /dev/null`):
// the loader alone, the whole program (`voluscope open file save /dev/null`: load, treemap,
// write), and the same file gzip-compressed. Prints median wall times and the ratios.
// The file is generated once under $VOLUSCOPE_BENCH_DIR (default /tmp).
#include "model/ncduReader.h"
#include "support/benchDoubles.h"
#include "support/benchTree.h"
#include "support/timing.h"

#include <sys/resource.h>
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

// 10,101 folders and 1,000,000 files with random sizes, as ncdu 1.x writes them.
void generate(const std::string& path) {
    std::ofstream out(path + ".part", std::ios::binary);
    std::mt19937 random(1);
    out << "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
        << "[{\"name\":\"/bench\",\"asize\":4096,\"dsize\":4096,\"dev\":2049}";
    for (int a = 0; a < 100; ++a) {
        out << ",\n[{\"name\":\"top-" << a << "\",\"asize\":4096,\"dsize\":4096}";
        for (int b = 0; b < 100; ++b) {
            out << ",\n[{\"name\":\"folder-" << b << "\",\"asize\":4096,\"dsize\":4096}";
            for (int c = 0; c < 100; ++c) {
                const unsigned size = random() % 1000000;
                out << ",\n{\"name\":\"file-" << c << ".dat\",\"asize\":" << size
                    << ",\"dsize\":" << (size + 4095) / 4096 * 4096 << "}";
            }
            out << "]";
        }
        out << "]";
    }
    out << "]]\n";
    out.close();
    std::rename((path + ".part").c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string file = benchDir() + "/voluscope-bench-million.json";
    const std::string gzipFile = file + ".gz";
    if (!exists(file)) {
        generate(file);
    }
    if (!exists(gzipFile)) {
        runCommand("gzip -c '" + file + "' > '" + gzipFile + "'");
    }
    std::string program = argv[0];
    program = program.substr(0, program.rfind('/')) + "/../voluscope";
    const bool haveNcdu = std::system("command -v ncdu > /dev/null 2>&1") == 0;

    voluscope::bench::SilentProxy proxy;
    int64_t entries = 0;
    const double loader = medianSeconds(runs, [&] {
        voluscope::TNcduLoad load = voluscope::loadNcduFile(file, proxy);
        if (!load.error.empty()) {
            std::fprintf(stderr, "%s\n", load.error.c_str());
            std::exit(1);
        }
        entries = load.entries;
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double loaderGzip = medianSeconds(runs, [&] { voluscope::loadNcduFile(gzipFile, proxy); });
    const double whole = medianSeconds(runs, [&] {
        runCommand("QT_QPA_PLATFORM=offscreen '" + program + "' open '" + file + "' save /dev/null");
    });
    const double ncdu =
        haveNcdu
            ? medianSeconds(runs, [&] { runCommand("ncdu -f '" + file + "' -o /dev/null 2> /dev/null"); })
            : 0;
    const double ncduGzip =
        haveNcdu
            ? medianSeconds(
                  runs, [&] { runCommand("zcat '" + gzipFile + "' | ncdu -f - -o /dev/null 2> /dev/null"); })
            : 0;

    std::printf("saved scan of %lld entries (%s), median of %d runs\n", static_cast<long long>(entries),
                file.c_str(), runs);
    std::printf("  loader (loadNcduFile)                  %7.3f s   peak RSS %ld MB\n", loader,
                usage.ru_maxrss / 1024);
    std::printf("  loader, gzip file                      %7.3f s\n", loaderGzip);
    std::printf("  voluscope open file save /dev/null     %7.3f s\n", whole);
    if (haveNcdu) {
        std::printf("  ncdu -f file -o /dev/null              %7.3f s\n", ncdu);
        std::printf("  zcat file.gz | ncdu -f - -o /dev/null  %7.3f s\n", ncduGzip);
        // The headline compares the same work: each program reads the file and writes it out.
        std::printf("whole program against ncdu (read and write the scan): %.2f\n", whole / ncdu);
        std::printf("loader alone against ncdu's whole import: %.2f, gzip %.2f\n", loader / ncdu,
                    loaderGzip / ncduGzip);
    }
    return 0;
}

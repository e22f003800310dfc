// Makes (once) a generated tree the benchmarks share and prints its path, for the shell
// benchmarks that compare whole programs: without arguments the 200,000-file benchmark
// tree, with a number N the tree of N files in folders of 45, with "chain LEVELS ELEMENTS"
// about ELEMENTS elements in a chain of LEVELS folders, with "varied N" about N files of
// varied names and sizes in folders of varied width and depth, with "flat N" N such files
// in one folder.
#include "support/benchTree.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "chain") {
        const long levels = std::strtol(argv[2], nullptr, 10);
        const long elements = std::strtol(argv[3], nullptr, 10);
        if (levels <= 0 || elements <= 0) {
            std::fprintf(stderr, "usage: %s chain LEVELS ELEMENTS\n", argv[0]);
            return 2;
        }
        std::printf("%s\n", voluscope::bench::ensureChainTree(levels, elements).c_str());
        return 0;
    }
    if (argc == 3 && (std::string(argv[1]) == "varied" || std::string(argv[1]) == "flat")) {
        const long files = std::strtol(argv[2], nullptr, 10);
        if (files <= 0) {
            std::fprintf(stderr, "usage: %s varied|flat FILES\n", argv[0]);
            return 2;
        }
        const bool flat = std::string(argv[1]) == "flat";
        std::printf("%s\n", (flat ? voluscope::bench::ensureFlatTree(files)
                                  : voluscope::bench::ensureVariedTree(files))
                                .c_str());
        return 0;
    }
    if (argc > 1) {
        const long files = std::strtol(argv[1], nullptr, 10);
        if (files <= 0) {
            std::fprintf(stderr, "usage: %s [number of files]\n", argv[0]);
            return 2;
        }
        std::printf("%s\n", voluscope::bench::ensureSizedTree(files).c_str());
        return 0;
    }
    std::printf("%s\n", voluscope::bench::ensureBenchTree().c_str());
    return 0;
}

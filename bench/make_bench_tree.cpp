// Makes (once) the generated 200,000-file tree the scan benchmarks share, and prints its
// path: for the shell benchmarks that compare whole programs.
#include "support/benchTree.h"

#include <cstdio>

int main() {
    std::printf("%s\n", voluscope::bench::ensureBenchTree().c_str());
    return 0;
}

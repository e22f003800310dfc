// The end of a broken rule: one line on standard error, then abort.
#include "util/ruleCheck.h"

#include <cstdio>
#include <cstdlib>

namespace voluscope {

void ruleBroken(const char* rule, const char* condition, const char* file, int line) {
    std::fprintf(stderr, "Voluscope rule broken: %s (%s) at %s:%d\n", rule, condition, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace voluscope

// Process resource limits.
#include "platform/resourceLimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace voluscope::platform {

// Takes the lowest known memory figure, and lifts the soft descriptor limit without reporting a
// failure; each call asks the system afresh.
uint64_t usableMemoryBytes() {
    // Stays at this largest value when neither sysconf nor a finite limit gives a figure.
    uint64_t usable = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        usable = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    }
    // With 16 GB of memory and an address space limit of 4 GB, the result is 4 GB.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            usable = std::min<uint64_t>(usable, limit.rlim_cur);
        }
    }
    return usable;
}

void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace voluscope::platform

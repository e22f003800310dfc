// Process resource limits the scanner and the loaders depend on.
#pragma once

#include <cstdint>

namespace voluscope::platform {

// The memory this process can count on: the machine's physical memory, or the limit of
// its address space or data segment (setrlimit, ulimit -v) when that is lower.
uint64_t usableMemoryBytes();

// Raises the soft limit of open descriptors to the hard limit, so that deep trees
// (one open directory per level) can be scanned. Safe to call more than once.
void raiseDescriptorLimit();

} // namespace voluscope::platform

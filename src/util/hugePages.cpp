// Blocks of whole huge pages for large arrays, plain ones below.
#include "util/hugePages.h"

#include <sys/mman.h>

#include <new>

namespace voluscope {

namespace {

size_t wholePages(size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace

void* allocateLarge(size_t bytes) {
    if (bytes < kHugePageBytes) {
        return ::operator new(bytes);
    }
    const size_t size = wholePages(bytes);
    void* block = ::operator new(size, std::align_val_t(kHugePageBytes));
    // Advice only: without transparent huge pages the block is ordinary memory.
    static_cast<void>(madvise(block, size, MADV_HUGEPAGE));
    return block;
}

void freeLarge(void* block, size_t bytes) {
    if (bytes < kHugePageBytes) {
        ::operator delete(block);
        return;
    }
    ::operator delete(block, std::align_val_t(kHugePageBytes));
}

} // namespace voluscope

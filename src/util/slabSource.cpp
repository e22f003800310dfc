// Slabs one by one, then cut from huge-page regions.
#include "util/slabSource.h"

#include "util/sanitizerMemory.h"

#include <sys/mman.h>

#include <new>

namespace voluscope {

TSlabSource::TSlabSource(size_t slabBytes, size_t singleBytes)
    : slabBytes_(slabBytes), singleBytes_(singleBytes) {}

TSlabSource::~TSlabSource() {
    for (const Allocation& allocation : allocations_) {
        // Whatever the arena or pool poisoned is memory of the allocator again.
        unpoisonMemory(allocation.memory, allocation.alignment == slabBytes_ ? slabBytes_ : kRegionBytes);
        ::operator delete(allocation.memory, std::align_val_t(allocation.alignment));
    }
}

std::byte* TSlabSource::take() {
    std::byte* slab = nullptr;
    if (slabs_.size() * slabBytes_ < singleBytes_) {
        // A small tree: no region it would leave mostly untouched.
        slab = static_cast<std::byte*>(::operator new(slabBytes_, std::align_val_t(slabBytes_)));
        allocations_.push_back({slab, slabBytes_});
    } else {
        if (regionNext_ == regionEnd_) {
            regionNext_ =
                static_cast<std::byte*>(::operator new(kRegionBytes, std::align_val_t(kRegionBytes)));
            regionEnd_ = regionNext_ + kRegionBytes;
            allocations_.push_back({regionNext_, kRegionBytes});
            // Advice only: without transparent huge pages the region is ordinary memory.
            static_cast<void>(madvise(regionNext_, kRegionBytes, MADV_HUGEPAGE));
        }
        slab = regionNext_;
        regionNext_ += slabBytes_;
    }
    slabs_.push_back(slab);
    return slab;
}

void TSlabSource::abandon() {
    allocations_.clear();
    slabs_.clear();
    regionNext_ = regionEnd_ = nullptr;
}

} // namespace voluscope

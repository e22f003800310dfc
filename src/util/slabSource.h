// Memory for the node arena, the treemap pools and the tree list's long levels: slabs of one
// size, each aligned to it, held until the source goes. The first slabs are allocated one by
// one, so a small tree costs little; later ones are cut from regions of 2 MiB that the kernel
// may back with huge pages, so a tree of millions of nodes does not take a page fault every
// 4 KiB.
#pragma once

#include <cstddef>
#include <vector>

namespace voluscope {

class TSlabSource {
public:
    // `slabBytes`: a power of two of at most kRegionBytes. The slabs up to `singleBytes` in
    // all are allocated one by one; 0 for a user that knows it takes many.
    explicit TSlabSource(size_t slabBytes, size_t singleBytes = kRegionBytes);
    // Frees every slab (unless abandoned).
    ~TSlabSource();
    TSlabSource(const TSlabSource&) = delete;
    TSlabSource& operator=(const TSlabSource&) = delete;

    static constexpr size_t kRegionBytes = size_t{2} * 1024 * 1024;

    // A new slab of slabBytes, aligned to slabBytes, its content undefined. The caller
    // serialises the calls.
    std::byte* take();
    // Every slab taken, oldest first.
    const std::vector<std::byte*>& slabs() const { return slabs_; }
    size_t slabBytes() const { return slabBytes_; }
    // Keeps every slab allocated for good: for objects that may still be alive.
    void abandon();

private:
    struct Allocation {
        std::byte* memory;
        size_t alignment;
    };

    const size_t slabBytes_;
    const size_t singleBytes_;
    std::vector<Allocation> allocations_;
    std::vector<std::byte*> slabs_;
    std::byte* regionNext_ = nullptr; // the slabs of the newest region not taken yet
    std::byte* regionEnd_ = nullptr;
};

} // namespace voluscope

// The memory of one tree's nodes: blocks cut from large slabs, one free list per block size,
// so that a node costs no allocator header or rounding beyond 8 bytes, and a scan of millions
// of files makes a few hundred allocations instead of millions.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace voluscope {

class TNodeArena {
public:
    // Blocks are whole multiples of this; larger requests than kLargestBlock are not served.
    static constexpr size_t kGranule = 8;
    static constexpr size_t kLargestBlock = 512;

    TNodeArena() = default;
    // Frees every slab: every block must have been released (or be abandoned) by then.
    ~TNodeArena();
    TNodeArena(const TNodeArena&) = delete;
    TNodeArena& operator=(const TNodeArena&) = delete;

    static bool serves(size_t bytes) { return bytes > 0 && bytes <= kLargestBlock; }
    // The size a block of `bytes` really has.
    static size_t blockSize(size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

    // A block of at least `bytes` (served sizes only), aligned to 8. Any thread.
    void* allocate(size_t bytes);
    // Takes back a block, with the `bytes` it was allocated with. Any thread.
    void release(void* block, size_t bytes);

    // Bytes of slabs held (used or free).
    size_t reservedBytes() const;

private:
    static constexpr size_t kSlabBytes = 256 * 1024;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
    std::byte* next_ = nullptr; // the unused rest of the newest slab
    std::byte* end_ = nullptr;
    // Per block size, the released blocks, each holding the next one's address.
    std::array<void*, kLargestBlock / kGranule + 1> freeLists_{};
};

} // namespace voluscope

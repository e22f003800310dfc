// The memory of one tree's nodes: blocks cut from large slabs, one free list per block size,
// so that a node costs no allocator header or rounding beyond 8 bytes, and a scan of millions
// of files makes a few hundred allocations instead of millions. Slabs are aligned to their
// size and start with the arena's owner, so a block finds its owner without storing it.
// Under AddressSanitizer, blocks are checked like heap blocks: everything but live blocks is
// poisoned, blocks are cut with guard zones between them, and a released block waits in a
// quarantine before it is reused (util/sanitizerMemory.h).
#pragma once

#include "util/sanitizerMemory.h"
#include "util/slabSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace voluscope {

class TNodeArena {
public:
    // Blocks are whole multiples of this; larger requests than kLargestBlock are not served.
    static constexpr size_t kGranule = 8;
    static constexpr size_t kLargestBlock = 512;

    // `owner` is what ownerOf answers for this arena's blocks (the tree's proxy).
    explicit TNodeArena(void* owner) : owner_(owner) {}
    // Frees every slab: every block must have been released (or be abandoned) by then.
    ~TNodeArena();
    TNodeArena(const TNodeArena&) = delete;
    TNodeArena& operator=(const TNodeArena&) = delete;

    static constexpr bool serves(size_t bytes) { return bytes > 0 && bytes <= kLargestBlock; }
    // The size a block of `bytes` really has.
    static constexpr size_t blockSize(size_t bytes) { return (bytes + kGranule - 1) / kGranule * kGranule; }

    // A block of at least `bytes` (served sizes only), aligned to 8. Any thread.
    void* allocate(size_t bytes);
    // Takes back a block, with the `bytes` it was allocated with. Any thread.
    void release(void* block, size_t bytes);

    // The owner of the arena that allocated `block` (a live block of some arena). Any thread:
    // the slab header is written once, before any block of the slab is handed out.
    static void* ownerOf(const void* block) {
        const auto slab = reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kSlabBytes} - 1);
        void* owner = nullptr;
        std::memcpy(&owner, reinterpret_cast<const void*>(slab), sizeof owner);
        return owner;
    }

    // Bytes of slabs held (used or free).
    size_t reservedBytes() const;

private:
    static constexpr size_t kSlabBytes = 256 * 1024;
    static constexpr size_t kSlabHeaderBytes = kGranule; // the owner's address

    // The free lists hold each block's successor in its first bytes.
    static void* popFree(void*& freeList);
    static void pushFree(void*& freeList, void* block, size_t size);

    void* const owner_;
    mutable std::mutex mutex_;
    TSlabSource slabs_{kSlabBytes};
    std::byte* next_ = nullptr; // the unused rest of the newest slab
    std::byte* end_ = nullptr;
    // Per block size, the released blocks, each holding the next one's address.
    std::array<void*, kLargestBlock / kGranule + 1> freeLists_{};
    TReleaseQuarantine quarantine_{kQuarantineBlocks};
};

} // namespace voluscope

// Slabs and free lists of node memory.
#include "model/nodeArena.h"

#include <cstring>

namespace voluscope {

TNodeArena::~TNodeArena() = default;

void* TNodeArena::popFree(void*& freeList) {
    void* block = freeList;
    unpoisonMemory(block, sizeof freeList);
    std::memcpy(&freeList, block, sizeof freeList);
    return block;
}

void TNodeArena::pushFree(void*& freeList, void* block, size_t size) {
    unpoisonMemory(block, sizeof freeList);
    std::memcpy(block, &freeList, sizeof freeList);
    poisonMemory(block, size);
    freeList = block;
}

void* TNodeArena::allocate(size_t bytes) {
    const size_t size = blockSize(bytes);
    void*& freeList = freeLists_[size / kGranule];
    const std::lock_guard guard(mutex_);
    if (freeList) {
        void* block = popFree(freeList);
        unpoisonMemory(block, bytes); // the rounding beyond `bytes` stays out of bounds
        return block;
    }
    if (static_cast<size_t>(end_ - next_) < size + kGuardBytes) {
        // The tail of the old slab (less than one block) stays unused.
        std::byte* slab = slabs_.take();
        std::memcpy(slab, &owner_, sizeof owner_);
        // Only the header (the owner) and live blocks may be touched; a guard zone follows
        // the header and every block.
        poisonMemory(slab + kSlabHeaderBytes, kSlabBytes - kSlabHeaderBytes);
        next_ = slab + kSlabHeaderBytes + kGuardBytes;
        end_ = slab + kSlabBytes;
    }
    void* block = next_;
    next_ += size + kGuardBytes;
    unpoisonMemory(block, bytes);
    return block;
}

void TNodeArena::release(void* block, size_t bytes) {
    size_t size = blockSize(bytes);
    const std::lock_guard guard(mutex_);
    poisonMemory(block, size);
    if constexpr (kAddressSanitizer) {
        const TReleaseQuarantine::TBlock leaving = quarantine_.admit({block, size});
        if (!leaving.start) {
            return;
        }
        block = leaving.start;
        size = leaving.bytes;
    }
    pushFree(freeLists_[size / kGranule], block, size);
}

size_t TNodeArena::reservedBytes() const {
    const std::lock_guard guard(mutex_);
    return slabs_.slabs().size() * kSlabBytes;
}

} // namespace voluscope

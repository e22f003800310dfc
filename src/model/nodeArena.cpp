// Slabs and free lists of node memory.
#include "model/nodeArena.h"

#include <cstring>

namespace voluscope {

TNodeArena::~TNodeArena() = default;

void* TNodeArena::allocate(size_t bytes) {
    const size_t size = blockSize(bytes);
    void*& freeList = freeLists_[size / kGranule];
    const std::lock_guard guard(mutex_);
    if (freeList) {
        void* block = freeList;
        std::memcpy(&freeList, block, sizeof freeList);
        return block;
    }
    if (static_cast<size_t>(end_ - next_) < size) {
        // The tail of the old slab (less than one block) stays unused.
        std::unique_ptr<std::byte, SlabDeleter> slab(
            static_cast<std::byte*>(::operator new(kSlabBytes, std::align_val_t(kSlabBytes))));
        std::memcpy(slab.get(), &owner_, sizeof owner_);
        slabs_.push_back(std::move(slab));
        next_ = slabs_.back().get() + kSlabHeaderBytes;
        end_ = slabs_.back().get() + kSlabBytes;
    }
    void* block = next_;
    next_ += size;
    return block;
}

void TNodeArena::release(void* block, size_t bytes) {
    void*& freeList = freeLists_[blockSize(bytes) / kGranule];
    const std::lock_guard guard(mutex_);
    std::memcpy(block, &freeList, sizeof freeList);
    freeList = block;
}

size_t TNodeArena::reservedBytes() const {
    const std::lock_guard guard(mutex_);
    return slabs_.size() * kSlabBytes;
}

} // namespace voluscope

// What the program's own allocators (the node arena, the treemap pools) tell
// AddressSanitizer, so that their blocks are checked as heap blocks are: memory nobody may
// touch (released blocks, guard zones between blocks) is poisoned, and released blocks are
// held back from reuse for a while. Without AddressSanitizer all of it costs nothing: the
// functions are empty and the guard zones have no size.
#pragma once

#include <cstddef>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VOLUSCOPE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOLUSCOPE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VOLUSCOPE_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace voluscope {

#if defined(VOLUSCOPE_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Bytes of the guard zone after every block (and after a slab's header): poisoned, so a
// write past a block's end is reported rather than landing in its neighbour.
inline constexpr size_t kGuardBytes = kAddressSanitizer ? 32 : 0;

// How many released blocks a pool or an arena holds back before the oldest may be reused.
inline constexpr size_t kQuarantineBlocks = kAddressSanitizer ? 4096 : 0;

// Marks [start, start + bytes) as not to be touched / as usable again. Poisoning works in
// 8-byte steps: a block's start must be 8-aligned, its end need not be.
inline void poisonMemory([[maybe_unused]] const volatile void* start, [[maybe_unused]] size_t bytes) {
#if defined(VOLUSCOPE_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#endif
}

inline void unpoisonMemory([[maybe_unused]] const volatile void* start, [[maybe_unused]] size_t bytes) {
#if defined(VOLUSCOPE_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
}

// Whether the byte at `address` is poisoned (always false without AddressSanitizer).
inline bool isPoisonedMemory([[maybe_unused]] const volatile void* address) {
#if defined(VOLUSCOPE_ADDRESS_SANITIZER)
    return __asan_address_is_poisoned(address) != 0;
#else
    return false;
#endif
}

// Released blocks held back from reuse, oldest first, at most `capacity` of them: a use of
// a released block then meets poisoned memory rather than the block's next owner. The
// caller poisons what it admits and locks as its allocator does.
class TReleaseQuarantine {
public:
    struct TBlock {
        void* start = nullptr;
        size_t bytes = 0;
    };

    explicit TReleaseQuarantine(size_t capacity) : capacity_(capacity) {}

    // Holds `block` back; returns the oldest block, which leaves the quarantine, once more
    // than `capacity` are held, else an empty block (start null).
    TBlock admit(TBlock block) {
        if (held_.size() < capacity_) {
            held_.push_back(block);
            return {};
        }
        if (capacity_ == 0) {
            return block;
        }
        const TBlock oldest = held_[oldest_];
        held_[oldest_] = block;
        oldest_ = (oldest_ + 1) % capacity_;
        return oldest;
    }
    size_t size() const { return held_.size(); }

private:
    size_t capacity_;
    std::vector<TBlock> held_; // a ring once full; oldest_ is its oldest entry
    size_t oldest_ = 0;
};

} // namespace voluscope

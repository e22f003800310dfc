// Large arrays the kernel may back with huge pages: a block of 2 MiB or more takes one page
// fault per 2 MiB instead of one per 4 KiB, and on a virtual machine a fault costs more than
// filling its page. For temporary arrays of hundreds of thousands of entries (the sort keys
// of a long tree list level).
#pragma once

#include <cstddef>

namespace voluscope {

inline constexpr size_t kHugePageBytes = size_t{2} * 1024 * 1024;

// A block of at least `bytes`, aligned as operator new aligns; from kHugePageBytes on, of
// whole huge pages, aligned to one and advised for them. Freed by freeLarge with `bytes`.
void* allocateLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);

// allocateLarge as a standard allocator: std::vector<T, THugePageAllocator<T>>.
template <typename T>
struct THugePageAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;
    THugePageAllocator() = default;
    template <typename U>
    THugePageAllocator(const THugePageAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(allocateLarge(count * sizeof(T))); }
    void deallocate(T* block, size_t count) { freeLarge(block, count * sizeof(T)); }
    friend bool operator==(const THugePageAllocator&, const THugePageAllocator&) = default;
};

} // namespace voluscope

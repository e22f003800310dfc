// Large arrays for huge pages: blocks of every size are whole and usable to their last byte,
// large ones aligned to a huge page, and a vector on the allocator holds what it is given.
#include "util/hugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

using namespace voluscope;

TEST(HugePages, BlocksOfEverySizeAreWholeAndLargeOnesAlignedToAHugePage) {
    for (const size_t bytes :
         {size_t{1}, size_t{4096}, kHugePageBytes - 1, kHugePageBytes, kHugePageBytes * 2 + 3}) {
        auto* block = static_cast<unsigned char*>(allocateLarge(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << bytes;
        if (bytes >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
        }
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[0], 0xA5) << bytes;
        EXPECT_EQ(block[bytes - 1], 0xA5) << bytes;
        freeLarge(block, bytes);
    }
}

TEST(HugePages, AVectorOnTheAllocatorGrowsPastAHugePageAndKeepsItsValues) {
    std::vector<int64_t, THugePageAllocator<int64_t>> values;
    const size_t count = kHugePageBytes / sizeof(int64_t) * 3 / 2; // grows from small to large blocks
    for (size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<int64_t>(i) * 3);
    }
    ASSERT_EQ(values.size(), count);
    int64_t expected = 0;
    for (size_t i = 0; i < count; ++i) {
        expected += static_cast<int64_t>(i) * 3;
    }
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), int64_t{0}), expected);
    EXPECT_EQ(values[count - 1], static_cast<int64_t>(count - 1) * 3);
}

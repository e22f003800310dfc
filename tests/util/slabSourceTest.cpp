// The slabs of the node arena, the treemap pools and the tree list: aligned to their size,
// apart from each other, usable to their last byte, from the first slab of a small tree to
// the many of a large one (cut from shared regions, from the first slab on when asked).
#include "util/slabSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace voluscope;

TEST(SlabSource, SlabsAreAlignedDisjointAndWholeWellPastTheFirstRegion) {
    // With single slabs first (a small tree), and cut from regions from the first on.
    for (const size_t singleBytes : {TSlabSource::kRegionBytes, size_t{0}}) {
        for (const size_t slabBytes : {size_t{64} * 1024, size_t{256} * 1024, TSlabSource::kRegionBytes}) {
            TSlabSource source(slabBytes, singleBytes);
            // Enough slabs for the single ones of a small tree and three regions beyond them.
            const size_t count = 4 * TSlabSource::kRegionBytes / slabBytes + 1;
            std::vector<std::byte*> taken;
            for (size_t i = 0; i < count; ++i) {
                std::byte* slab = source.take();
                ASSERT_EQ(reinterpret_cast<uintptr_t>(slab) % slabBytes, 0u) << slabBytes << " slab " << i;
                // Every byte is the slab's own: a pattern written over it all survives the rest.
                std::memset(slab, static_cast<int>(i & 0xff), slabBytes);
                taken.push_back(slab);
            }
            EXPECT_EQ(source.slabs(), taken);
            if (singleBytes == 0) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[0]) % TSlabSource::kRegionBytes, 0u)
                    << slabBytes << ": the first slab begins a region";
            }
            for (size_t i = 0; i < count; ++i) {
                const auto expected = static_cast<std::byte>(i & 0xff);
                EXPECT_EQ(taken[i][0], expected) << slabBytes << " slab " << i;
                EXPECT_EQ(taken[i][slabBytes - 1], expected) << slabBytes << " slab " << i;
            }
            std::sort(taken.begin(), taken.end());
            for (size_t i = 1; i < count; ++i) {
                EXPECT_GE(taken[i] - taken[i - 1], static_cast<std::ptrdiff_t>(slabBytes)) << "overlap";
            }
        }
    }
}

TEST(SlabSource, AnAbandonedSourceLeavesItsSlabsToTheirObjects) {
    std::byte* kept = nullptr;
    {
        TSlabSource source(size_t{256} * 1024);
        kept = source.take();
        std::memset(kept, 7, 64);
        source.abandon();
        EXPECT_TRUE(source.slabs().empty());
    }
    EXPECT_EQ(kept[63], std::byte{7}) << "still readable after the source went";
    ::operator delete(kept, std::align_val_t(size_t{256} * 1024)); // the test's own cleanup
}

// Under AddressSanitizer the node arena's blocks are checked like heap blocks: a use of a
// released block and a write past a block's end are reported, and a released block is not
// handed out again at once.
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "model/nodeArena.h"
#include "support/recordingProxy.h"
#include "util/sanitizerMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace voluscope;
using voluscope::testing::RecordingProxy;

#if defined(VOLUSCOPE_ADDRESS_SANITIZER)

namespace {

// A file node with an 11-byte name: an 88-byte block.
constexpr size_t kNodeBytes = 88;

void writeByte(void* address) {
    *static_cast<volatile char*>(address) = 1;
}

char readByte(const void* address) {
    return *static_cast<const volatile char*>(address);
}

} // namespace

TEST(NodeArenaSanitizerDeathTest, AUseOfAReleasedBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int owner = 0;
    TNodeArena arena(&owner);
    void* block = arena.allocate(kNodeBytes);
    writeByte(block);
    arena.release(block, kNodeBytes);
    EXPECT_DEATH(writeByte(block), "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(readByte(static_cast<char*>(block) + 40), "AddressSanitizer: use-after-poison");
}

TEST(NodeArenaSanitizerDeathTest, AWritePastABlockIntoItsNeighbourIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int owner = 0;
    TNodeArena arena(&owner);
    auto* first = static_cast<char*>(arena.allocate(kNodeBytes));
    auto* second = static_cast<char*>(arena.allocate(kNodeBytes));
    ASSERT_GT(second, first);
    std::memset(first, 0, kNodeBytes); // the whole block is the caller's
    EXPECT_DEATH(writeByte(first + kNodeBytes), "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(writeByte(first + kNodeBytes + 8), "AddressSanitizer: use-after-poison");
    // A block asked for with fewer bytes than its rounded size ends where it was asked to.
    auto* odd = static_cast<char*>(arena.allocate(83));
    writeByte(odd + 82);
    EXPECT_DEATH(writeByte(odd + 83), "AddressSanitizer: use-after-poison");
}

TEST(NodeArenaSanitizerDeathTest, AFieldOfADestroyedNodeIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/data"));
    TFileNode::Info info;
    info.size = 100;
    TFileNode* file = TFileNode::create(&proxy, root.get(), "eleven.name", info);
    EXPECT_EQ(file->allocationSize(), kNodeBytes);
    TFileSystemNode::destroy(file);
    EXPECT_DEATH(readByte(&file->getName()[0]), "AddressSanitizer: use-after-poison");
}

TEST(NodeArenaSanitizer, AReleasedBlockWaitsBeforeItIsReused) {
    int owner = 0;
    TNodeArena arena(&owner);
    void* first = arena.allocate(kNodeBytes);
    arena.release(first, kNodeBytes);
    std::set<void*> handedOut;
    for (size_t i = 0; i < 100; ++i) {
        handedOut.insert(arena.allocate(kNodeBytes));
    }
    EXPECT_EQ(handedOut.count(first), 0u) << "a released block is held back for a while";
    EXPECT_EQ(TNodeArena::ownerOf(*handedOut.begin()), &owner) << "blocks still find their owner";
}

#endif

// The treemap's own rules checked at run time: changes of a view's treemap and its pools
// without the write lock stop the program (checked builds), and pooled objects are checked
// like heap blocks (AddressSanitizer builds).
#include "treeMapFixture.h"
#include "treemap/fileTreeMapNode.h"
#include "treemap/folderTreeMapNode.h"
#include "util/ruleCheck.h"
#include "util/sanitizerMemory.h"
#include "util/treeLock.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace voluscope;
using voluscope::testing::TreeMapFixture;

#if defined(VOLUSCOPE_CHECKS) && VOLUSCOPE_CHECKS

// Breaks the rules on purpose and expects the program to stop with the matching message.
// EXPECT_DEATH runs the forbidden call in a child process, so the parent's tree stays intact and
// the test can go on with it. The lock test covers no lock, a read lock and at last the write
// lock, under which the same kind of change must pass. The sanitizer tests touch released nodes
// and the gap behind a live one, then check that a released node is held back from reuse.
TEST(TreeMapLockRuleDeathTest, TreeMapChangesWithoutTheWriteLockAreStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TreeMapFixture fixture("/r");
    TTreeMapNode* folder = fixture.addFolder(fixture.root, "f");
    TTreeMapNode* file = fixture.addFile(folder, "a", 4096);
    TTreeMapNode* other = fixture.addFile(fixture.root, "b", 4096);
    // Set only after the tree is built, as the fixture adds its nodes without taking a lock.
    fixture.view.guardedBy = &fixture.proxy.lock; // from here on the view's treemap is shared
    constexpr const char* kRule = "rule broken: a treemap changes only under the tree's write lock";
    const struct {
        const char* change;
        std::function<void()> run;
        const char* rule;
    } changes[] = {
        {"removeChild", [&] { folder->removeChild(file); }, kRule},
        {"addChild", [&] { fixture.root->addChild(file, true); }, kRule},
        {"release", [&] { other->release(); }, kRule},
        {"create", [&] { TFolderTreeMapNode::create(&fixture.view, nullptr, nullptr, fixture.settings); },
         "rule broken: the treemap pools are used under the write lock"},
    };
    for (const auto& change : changes) {
        EXPECT_DEATH(change.run(), change.rule) << change.change << " without any lock";
        // Lives until the end of the loop body, so the next change starts with no lock again and
        // the write lock below can be taken.
        const TReadGuard read(fixture.proxy.lock);
        EXPECT_DEATH(change.run(), change.rule) << change.change << " under the read lock only";
    }

    const TWriteGuard write(fixture.proxy.lock);
    other->release();
    EXPECT_EQ(fixture.root->childCount(), 1);
    // The guard is declared after the fixture and unlocks before the fixture's destructor runs.
    // The root is therefore released here, under the lock, and set to null so that the destructor
    // leaves it alone.
    fixture.root->release();
    fixture.root = nullptr;
}

#endif

#if defined(VOLUSCOPE_ADDRESS_SANITIZER)

namespace {

// The write is volatile so that the compiler cannot drop it as a store nobody reads.
void writeByte(void* address) {
    *static_cast<volatile char*>(address) = 1;
}

} // namespace

TEST(TreeMapPoolSanitizerDeathTest, AUseOfAReleasedNodeIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TreeMapFixture fixture("/r");
    TTreeMapNode* file = fixture.addFile(fixture.root, "a", 4096);
    file->release();
    EXPECT_TRUE(file->isReleased()) << "the one question a released node may still be asked";
    // Pool memory is poisoned rather than freed to the heap, so the report is use-after-poison and
    // not heap-use-after-free.
    EXPECT_DEATH(static_cast<void>(file->getDiskSize()), "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(writeByte(file), "AddressSanitizer: use-after-poison");
}

TEST(TreeMapPoolSanitizerDeathTest, AWritePastANodeIntoItsNeighbourIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TreeMapFixture fixture("/r");
    TTreeMapNode* first = fixture.addFile(fixture.root, "a", 4096);
    fixture.addFile(fixture.root, "b", 4096);
    // The first byte behind the object. Both this byte and the one 8 further on must be poisoned,
    // so live nodes need a gap between them.
    auto* end = reinterpret_cast<char*>(first) + sizeof(TFileTreeMapNode);
    EXPECT_DEATH(writeByte(end), "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(writeByte(end + 8), "AddressSanitizer: use-after-poison");
}

TEST(TreeMapPoolSanitizer, AReleasedNodeWaitsBeforeItIsTakenAgain) {
    TreeMapFixture fixture("/r");
    TTreeMapNode* file = fixture.addFile(fixture.root, "a", 4096);
    file->release();
    std::set<TTreeMapNode*> taken;
    for (int i = 0; i < 100; ++i) {
        taken.insert(fixture.addFile(fixture.root, "n" + std::to_string(i), 10));
    }
    // Only the pointer's value is compared, so the released node's memory is not touched.
    EXPECT_EQ(taken.count(file), 0u);
    for (TTreeMapNode* node : taken) {
        ASSERT_EQ(node->getView(), &fixture.view) << "nodes still find their view from the slab";
    }
}

#endif

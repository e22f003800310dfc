// Change records applied straight to a scanned tree (no watch thread): missing folders on
// the way, additions of names already there, renames, moves and removals.
#include "cache/applyChange.h"
#include "cacheTestSupport.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "platform/changeWatcher.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace voluscope;
using namespace voluscope::platform;
using voluscope::testing::nodeAt;
using voluscope::testing::Notification;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;
using voluscope::testing::TestScanControl;

namespace {

// Every test starts from the same scanned tree: top.txt of 100 bytes, x/f.txt of 300 and an empty
// folder y. That makes three children of the root and 400 bytes in total, the figures from which
// the expected counts and sizes below are derived.
class ApplyChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.makeFile("top.txt", 100);
        tree.makeFile("x/f.txt", 300);
        tree.makeFolder("y");
        // The files must be on disk before the scan below. What a test makes after SetUp is
        // unknown to the tree until a record for it is applied.
        root.reset(TFolderNode::create(&proxy, nullptr, tree.root()));
        const TReadGuard read(proxy);
        static_cast<TFolderNode*>(root.get())->scanFolder(control, 0);
        // Drops what the scan itself announced, so that the notifications a test counts come from
        // its applied records alone.
        proxy.takeNotifications();
    }

    // Applies one record under a read lock that ends with the call, so tests take a lock of their
    // own before they look at nodes. `newPath` is given only for renames, where a single record
    // carries both names.
    bool apply(std::string_view path, platform::TChangeAction action, std::string_view newPath = {}) {
        const TReadGuard read(proxy);
        return applyChange(*root, control, path, newPath, action);
    }

    TempTree tree;
    RecordingProxy proxy;
    TestScanControl control;
    // Declared after the proxy because members are destroyed in reverse order: the nodes, created
    // with a pointer to the proxy, go before it does.
    TRootNodePtr root;
};

TEST_F(ApplyChangeTest, RecordBelowMissingFoldersCreatesThemThenTheEntry) {
    tree.makeFile("a/b/c.txt", 50);
    EXPECT_TRUE(apply("a/b/c.txt", CHANGE_ADDED));

    const TReadGuard read(proxy);
    TFileSystemNode* file = nodeAt(root.get(), "a/b/c.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isFile());
    EXPECT_EQ(file->getSize(), 50);
    EXPECT_EQ(nodeAt(root.get(), "a")->getSize(), 50);
    EXPECT_EQ(root->getSize(), 100 + 300 + 50);
    // Parents are announced before their content, and each new node once: the folders made on the
    // way must not announce c.txt a second time.
    const auto heard = proxy.notifications();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].path, tree.path("a"));
    EXPECT_EQ(heard[1].path, tree.path("a/b"));
    EXPECT_EQ(heard[2].path, tree.path("a/b/c.txt"));
    for (const Notification& notification : heard) {
        EXPECT_EQ(notification.kind, Notification::added);
    }
}

TEST_F(ApplyChangeTest, AdditionOfANameTheFolderHoldsChangesNothing) {
    tree.makeFile("top.txt", 999); // even when the file changed meanwhile
    EXPECT_TRUE(apply("top.txt", CHANGE_ADDED));
    EXPECT_TRUE(apply("x", CHANGE_ADDED));

    const TReadGuard read(proxy);
    EXPECT_TRUE(proxy.notifications().empty());
    EXPECT_EQ(root->getChildCount(), 3);
    // Still 100 and not 999: an addition of a known name does not refresh the node's size.
    EXPECT_EQ(nodeAt(root.get(), "top.txt")->getSize(), 100);
}

TEST_F(ApplyChangeTest, AddedFolderIsScannedWithItsContent) {
    tree.makeFile("new/deep/g.txt", 70);
    tree.makeFile("new/h.txt", 30);
    EXPECT_TRUE(apply("new", CHANGE_ADDED));

    const TReadGuard read(proxy);
    ASSERT_NE(nodeAt(root.get(), "new/deep/g.txt"), nullptr);
    EXPECT_EQ(nodeAt(root.get(), "new")->getSize(), 100);
    // One each for new, new/deep, g.txt and h.txt, though only the folder had a record; the scan
    // of the new folder finds the rest.
    EXPECT_EQ(proxy.notifications().size(), 4u);
}

TEST_F(ApplyChangeTest, RenameInOneFolderKeepsTheNodeAndReplacesATargetOfThatName) {
    // The disk changes first, as it has by the time a real record arrives. Applying a record looks
    // at the disk, so a rename whose new name is absent there would give no node of that name.
    ASSERT_EQ(std::rename(tree.path("x/f.txt").c_str(), tree.path("x/g.txt").c_str()), 0);
    TFileSystemNode* before = nullptr;
    {
        const TReadGuard read(proxy);
        before = nodeAt(root.get(), "x/f.txt");
    }
    EXPECT_TRUE(apply("x/f.txt", CHANGE_RENAMED_OLD_NAME, "x/g.txt"));
    {
        const TReadGuard read(proxy);
        // The address is only compared: the same node under its new name shows that the rename did
        // not remove one node and add another.
        EXPECT_EQ(nodeAt(root.get(), "x/g.txt"), before);
        EXPECT_EQ(nodeAt(root.get(), "x/f.txt"), nullptr);
        const auto heard = proxy.takeNotifications();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, Notification::modified);
        EXPECT_EQ(heard[0].change.oldName, "f.txt");
        EXPECT_EQ(heard[0].change.newName, "g.txt");
    }

    // A rename onto a name its folder already holds replaces that entry.
    tree.makeFile("other.txt", 5);
    EXPECT_TRUE(apply("other.txt", CHANGE_ADDED));
    ASSERT_EQ(std::rename(tree.path("other.txt").c_str(), tree.path("top.txt").c_str()), 0);
    EXPECT_TRUE(apply("other.txt", CHANGE_RENAMED_OLD_NAME, "top.txt"));
    const TReadGuard read(proxy);
    // Adding other.txt made four children; the rename onto top.txt brings them back to three.
    EXPECT_EQ(root->getChildCount(), 3);
    EXPECT_EQ(nodeAt(root.get(), "top.txt")->getSize(), 5);
    // The replaced entry's 100 bytes must leave the total: 5 + 300, not 405.
    EXPECT_EQ(root->getSize(), 5 + 300);
}

TEST_F(ApplyChangeTest, RenameIntoAnotherFolderMovesTheNode) {
    ASSERT_EQ(std::rename(tree.path("x/f.txt").c_str(), tree.path("y/f.txt").c_str()), 0);
    EXPECT_TRUE(apply("x/f.txt", CHANGE_RENAMED_OLD_NAME, "y/f.txt"));

    const TReadGuard read(proxy);
    EXPECT_EQ(nodeAt(root.get(), "x/f.txt"), nullptr);
    ASSERT_NE(nodeAt(root.get(), "y/f.txt"), nullptr);
    // The 300 bytes leave one branch and arrive in the other, so the root's total stays at 400.
    EXPECT_EQ(nodeAt(root.get(), "x")->getSize(), 0);
    EXPECT_EQ(nodeAt(root.get(), "y")->getSize(), 300);
    EXPECT_EQ(root->getSize(), 400);
}

TEST_F(ApplyChangeTest, RemovalsAndModificationsOfUnknownOrVanishedEntries) {
    // Removing what the tree does not hold counts as applied, hence true; false is left for the
    // failed refresh below.
    EXPECT_TRUE(apply("nothing.txt", CHANGE_REMOVED));
    EXPECT_TRUE(apply("nowhere/nothing.txt", CHANGE_REMOVED));
    {
        const TReadGuard read(proxy);
        EXPECT_EQ(nodeAt(root.get(), "nowhere"), nullptr); // no folder made for a removal
        EXPECT_TRUE(proxy.notifications().empty());
    }

    ASSERT_EQ(std::remove(tree.path("x/f.txt").c_str()), 0);
    // The file cannot be examined any more: the refresh fails quietly, the node keeps its
    // values and the views still hear of it.
    EXPECT_FALSE(apply("x/f.txt", CHANGE_MODIFIED));
    EXPECT_TRUE(apply("x/f.txt", CHANGE_REMOVED));
    const TReadGuard read(proxy);
    EXPECT_EQ(nodeAt(root.get(), "x/f.txt"), nullptr);
    EXPECT_EQ(root->getSize(), 100);
    const auto heard = proxy.notifications();
    // Only the two records for x/f.txt are heard; the removals of unknown names above added
    // nothing.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, Notification::modified);
    EXPECT_EQ(heard[1].kind, Notification::removed);
}

TEST_F(ApplyChangeTest, RecordsOfNamesGoneByTheTimeTheyAreAppliedMakeNoNode) {
    // A deleted folder named through its descriptor, a file renamed away, a folder that
    // is gone with everything below it.
    EXPECT_TRUE(apply("dyr42 (deleted)/f.txt", CHANGE_ADDED));
    EXPECT_TRUE(apply("x/dyr42 (deleted)/inner/g.txt", CHANGE_MODIFIED));
    EXPECT_TRUE(apply("written-then-renamed.txt", CHANGE_ADDED));
    EXPECT_TRUE(apply("written-then-renamed.txt", CHANGE_MODIFIED));
    EXPECT_TRUE(apply("gone", CHANGE_RENAMED_OLD_NAME, "gone-too"));
    const TReadGuard read(proxy);
    EXPECT_EQ(root->getChildCount(), 3);
    // Only f.txt: the missing folder on the way to inner/g.txt was not made either, since it is
    // not on disk.
    EXPECT_EQ(nodeAt(root.get(), "x")->getChildCount(), 1);
    EXPECT_TRUE(proxy.notifications().empty());
}

TEST_F(ApplyChangeTest, AFolderWhereTheTreeHoldsAFileReplacesItAndIsScanned) {
    ASSERT_EQ(std::remove(tree.path("top.txt").c_str()), 0);
    tree.makeFile("top.txt/inner.bin", 40);
    tree.makeFile("top.txt/more.bin", 2);
    // The only record names a file below the new folder. Nothing reports that top.txt stopped
    // being a file, so this must be noticed on the way down the path.
    EXPECT_TRUE(apply("top.txt/inner.bin", CHANGE_MODIFIED));
    const TReadGuard read(proxy);
    const TFileSystemNode* folder = nodeAt(root.get(), "top.txt");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder());
    // 40 + 2: more.bin had no record of its own, so its 2 bytes show that the replacing folder was
    // scanned whole.
    EXPECT_EQ(folder->getSize(), 42);
    EXPECT_EQ(root->getSize(), 300 + 42);
}

TEST_F(ApplyChangeTest, AFolderSwappedForALinkToAFolderOutsideTheRootIsNeverListed) {
    // A new folder appears in x; before its record is applied, x is swapped for a link to
    // a folder outside the root that holds a folder of the same name.
    const TempTree outside;
    outside.makeFile("new/secret.bin", 77);
    outside.makeFile("new/deeper/secret2.bin", 7);
    tree.makeFolder("x/new");
    ASSERT_EQ(std::rename(tree.path("x").c_str(), tree.path("x-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("x").c_str()), 0);
    EXPECT_TRUE(apply("x/new", CHANGE_ADDED));
    EXPECT_TRUE(apply("x/new/secret.bin", CHANGE_MODIFIED));
    {
        const TReadGuard read(proxy);
        EXPECT_EQ(nodeAt(root.get(), "x/new"), nullptr);
        // Following the link would have added the outside files' 77 and 7 bytes.
        EXPECT_EQ(root->getSize(), 100 + 300);
    }
    // A folder the tree holds, scanned on its own after the swap, lists nothing either.
    ASSERT_EQ(::unlink(tree.path("x").c_str()), 0);
    ASSERT_EQ(std::rename(tree.path("x-old").c_str(), tree.path("x").c_str()), 0);
    // With the real x back in place, the same record that made no node before now makes one.
    EXPECT_TRUE(apply("x/new", CHANGE_ADDED));
    TFileSystemNode* added = nullptr;
    {
        const TReadGuard read(proxy);
        added = nodeAt(root.get(), "x/new");
        ASSERT_NE(added, nullptr);
    }
    ASSERT_EQ(std::rename(tree.path("x").c_str(), tree.path("x-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("x").c_str()), 0);
    {
        const TReadGuard read(proxy);
        // The node stays in the tree while its path on disk now leads through the link, so a
        // listing by path alone would find secret.bin and deeper.
        static_cast<TFolderNode*>(added)->scanFolder(control, 0);
        EXPECT_EQ(added->getChildCount(), 0);
        EXPECT_EQ(root->getSize(), 100 + 300);
    }
    for (const Notification& notification : proxy.notifications()) {
        EXPECT_EQ(notification.path.find("secret"), std::string::npos) << notification.path;
    }
}

TEST_F(ApplyChangeTest, AFileWhoseFolderIsSwappedForALinkIsNotReadOutsideTheRoot) {
    // x/f.txt changes; before the record is applied, x becomes a link to a folder outside
    // the root holding a larger f.txt: the tree never takes the outside file's sizes.
    const TempTree outside;
    outside.makeFile("f.txt", 5000);
    ASSERT_EQ(std::rename(tree.path("x").c_str(), tree.path("x-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("x").c_str()), 0);
    // The results of both calls are left unchecked, because the test accepts either outcome: the
    // node dropped, or kept with its old size.
    apply("x/f.txt", CHANGE_MODIFIED);
    apply("x/f.txt", CHANGE_RENAMED_OLD_NAME, "x/f.txt");
    const TReadGuard read(proxy);
    const TFileSystemNode* file = nodeAt(root.get(), "x/f.txt");
    EXPECT_TRUE(file == nullptr || file->getSize() == 300);
    // 400 if the node stayed and 100 if it went; reading through the link would have brought in
    // 5000.
    EXPECT_LE(root->getSize(), 100 + 300);
}

TEST_F(ApplyChangeTest, AStoppedThreadAppliesNothing) {
    tree.makeFile("late.txt", 1);
    // The file is on disk and its record is valid, so only the stop request can make the call
    // return false and leave the tree as it was.
    control.terminated = true;
    EXPECT_FALSE(apply("late.txt", CHANGE_ADDED));
    const TReadGuard read(proxy);
    EXPECT_EQ(nodeAt(root.get(), "late.txt"), nullptr);
}

TEST_F(ApplyChangeTest, SymbolicLinksGetNoNode) {
    ASSERT_EQ(::symlink(tree.path("x").c_str(), tree.path("link").c_str()), 0);
    // Skipping a link counts as applied. Following this one would list x a second time and count
    // its 300 bytes twice.
    EXPECT_TRUE(apply("link", CHANGE_ADDED));
    const TReadGuard read(proxy);
    EXPECT_EQ(nodeAt(root.get(), "link"), nullptr);
}

} // namespace

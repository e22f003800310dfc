// The watch thread keeping a scanned tree current on a real temporary tree: creations,
// moves in, deletions, renames, moves between folders, growing files, renamed and new
// folders, and a rescan after the system lost changes.
#include "cache/watchThread.h"
#include "cache/dataCache.h"
#include "cacheTestSupport.h"
#include "model/fileNode.h"
#include "support/polling.h"
#include "support/processCounts.h"
#include "support/tempTree.h"
#include "util/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace voluscope;
using voluscope::testing::HeardChange;
using voluscope::testing::nodeAt;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingListener;
using voluscope::testing::removeTree;
using voluscope::testing::TempTree;

namespace {

class WatchThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.makeFile("top.txt", 1000);
        tree.makeFile("d/e/f.bin", 3000);
        tree.makeFile("d/g.bin", 500);
        tree.makeFolder("h");
        root = cache.openRoot(nullptr, &view, tree.root());
        // Scanned, and every folder (root, d, d/e, h) watched.
        ASSERT_TRUE(pollUntil([&] {
            const TReadGuard read(cache);
            return !root->isScanning() && root->getWatchThread()->watchCount() == 4;
        }));
    }

    void TearDown() override {
        const TWriteGuard write(cache);
        cache.releaseRoot(&view, root->getRootNode());
    }

    // Polls `condition` on the tree under the read lock.
    bool eventually(const std::function<bool(TFileSystemNode&)>& condition) {
        return pollUntil([&] {
            const TReadGuard read(cache);
            return condition(*root->getRootNode());
        });
    }

    int64_t sizeAt(std::string_view path) {
        const TReadGuard read(cache);
        const TFileSystemNode* node = nodeAt(root->getRootNode(), path);
        return node ? node->getSize() : -1;
    }

    RecordingListener view; // outlives the cache
    TempTree tree;
    TDataCache cache;
    TRootData* root = nullptr;
};

void appendBytes(const std::string& path, size_t count) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string bytes(count, 'z');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_F(WatchThreadTest, CreatingAFileAddsItWithItsSizeAndTimesAndRaisesEveryAncestor) {
    tree.makeFile("d/e/new.bin", 5000);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* node = nodeAt(&top, "d/e/new.bin");
        return node && node->getSize() == 5000;
    }));
    const TReadGuard read(cache);
    const TFileSystemNode* node = nodeAt(root->getRootNode(), "d/e/new.bin");
    EXPECT_TRUE(node->isFile());
    EXPECT_NE(node->getLastWriteTime(), 0u);
    EXPECT_NE(node->getLastAccessTime(), 0u);
    EXPECT_EQ(nodeAt(root->getRootNode(), "d/e")->getSize(), 8000);
    EXPECT_EQ(nodeAt(root->getRootNode(), "d")->getSize(), 8500);
    EXPECT_EQ(root->getRootNode()->getSize(), 9500);
    EXPECT_EQ(view.count(HeardChange::added, tree.path("d/e/new.bin")), 1u);
}

TEST_F(WatchThreadTest, MovingAPreparedFolderInAddsAndScansItAndWatchesIt) {
    TempTree outside;
    outside.makeFile("pack/x/one.bin", 100);
    outside.makeFile("pack/two.bin", 200);
    ASSERT_EQ(std::rename(outside.path("pack").c_str(), tree.path("pack").c_str()), 0);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* pack = nodeAt(&top, "pack");
        return pack && nodeAt(&top, "pack/x/one.bin") && pack->getSize() == 300;
    }));
    // Its folders are watched from now on.
    tree.makeFile("pack/x/three.bin", 50);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "pack/x/three.bin") != nullptr; }));
    EXPECT_TRUE(eventually([](TFileSystemNode& top) { return top.getSize() == 4500 + 350; }));
}

TEST_F(WatchThreadTest, DeletingAFolderRemovesItsSubtreeOnce) {
    removeTree(tree.path("d"));
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "d") == nullptr; }));
    EXPECT_EQ(sizeAt(""), 1000);
    EXPECT_EQ(view.count(HeardChange::removed, tree.path("d")), 1u);
    // Its watches go with it.
    EXPECT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return root->getWatchThread()->watchCount() == 2;
    }));
}

TEST_F(WatchThreadTest, ARenameChangesTheNameInPlaceAndTellsBothNames) {
    TFileSystemNode* before = nullptr;
    {
        const TReadGuard read(cache);
        before = nodeAt(root->getRootNode(), "d/g.bin");
    }
    ASSERT_EQ(std::rename(tree.path("d/g.bin").c_str(), tree.path("d/renamed.bin").c_str()), 0);
    ASSERT_TRUE(eventually([&](TFileSystemNode& top) { return nodeAt(&top, "d/renamed.bin") == before; }));
    {
        const TReadGuard read(cache);
        EXPECT_EQ(nodeAt(root->getRootNode(), "d/g.bin"), nullptr);
    }
    bool heardBothNames = false;
    for (const HeardChange& change : view.heard()) {
        heardBothNames |= change.kind == HeardChange::modified && change.oldName == "g.bin" &&
                          change.newName == "renamed.bin" && change.path == tree.path("d/renamed.bin");
    }
    EXPECT_TRUE(heardBothNames);
    EXPECT_EQ(sizeAt("d"), 3500);
}

TEST_F(WatchThreadTest, AMoveBetweenTwoFoldersTakesTheNodeOutOfTheOldOne) {
    ASSERT_EQ(std::rename(tree.path("d/e/f.bin").c_str(), tree.path("h/f.bin").c_str()), 0);
    ASSERT_TRUE(eventually(
        [](TFileSystemNode& top) { return nodeAt(&top, "h/f.bin") && !nodeAt(&top, "d/e/f.bin"); }));
    EXPECT_EQ(sizeAt("h/f.bin"), 3000);
    EXPECT_EQ(sizeAt("h"), 3000);
    EXPECT_EQ(sizeAt("d/e"), 0);
    EXPECT_EQ(sizeAt("d"), 500);
    EXPECT_EQ(sizeAt(""), 4500);
}

TEST_F(WatchThreadTest, ARenamedFolderKeepsBeingWatchedUnderItsNewName) {
    ASSERT_EQ(std::rename(tree.path("d").c_str(), tree.path("renamed").c_str()), 0);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "renamed/e/f.bin") != nullptr; }));
    tree.makeFile("renamed/e/later.bin", 70);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* node = nodeAt(&top, "renamed/e/later.bin");
        return node && node->getSize() == 70;
    }));
    EXPECT_EQ(sizeAt("d"), -1);
    EXPECT_EQ(sizeAt(""), 4570);
}

TEST_F(WatchThreadTest, GrowingAFileRefreshesItsSizesAndItsAncestors) {
    appendBytes(tree.path("d/e/f.bin"), 2000);
    ASSERT_TRUE(
        eventually([](TFileSystemNode& top) { return nodeAt(&top, "d/e/f.bin")->getSize() == 5000; }));
    EXPECT_EQ(sizeAt("d/e"), 5000);
    EXPECT_EQ(sizeAt("d"), 5500);
    EXPECT_EQ(sizeAt(""), 6500);
    EXPECT_GE(view.count(HeardChange::modified, tree.path("d/e/f.bin")), 1u);
}

TEST_F(WatchThreadTest, NewFoldersAreWatchedAndDeletedOnesDropped) {
    tree.makeFolder("fresh/inner");
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh/inner") != nullptr; }));
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return root->getWatchThread()->watchCount() == 6;
    }));
    tree.makeFile("fresh/inner/x.txt", 9);
    ASSERT_TRUE(
        eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh/inner/x.txt") != nullptr; }));
    removeTree(tree.path("fresh"));
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh") == nullptr; }));
    EXPECT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return root->getWatchThread()->watchCount() == 4;
    }));
}

TEST_F(WatchThreadTest, LostChangesAreRecoveredByARescan) {
    // While the test holds the write lock the watch thread cannot apply anything, so the
    // system's queue of changes overflows: each new empty file queues two events.
    const int queueLimit = voluscope::testing::inotifyQueueLimit();
    if (queueLimit > 60000) {
        GTEST_SKIP() << "the system's change queue is too long to fill quickly";
    }
    const int kFiles = queueLimit / 2 + 1000;
    tree.makeFolder("many");
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return root->getWatchThread()->watchCount() == 5;
    }));
    takePendingLines();
    {
        const TWriteGuard write(cache);
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "many/f";
            name += std::to_string(i);
            tree.makeFile(name, 0);
        }
    }
    ASSERT_TRUE(pollUntil(
        [&] {
            const TReadGuard read(cache);
            const TFileSystemNode* many = nodeAt(root->getRootNode(), "many");
            return many && many->getChildCount() == kFiles;
        },
        std::chrono::seconds(60)));
    size_t lossReports = 0;
    for (const std::string& line : takePendingLines()) {
        lossReports +=
            line.find("were lost") != std::string::npos && line.find(tree.root()) != std::string::npos;
    }
    EXPECT_GE(lossReports, 1u);
    EXPECT_EQ(sizeAt(""), 4500);
}

} // namespace

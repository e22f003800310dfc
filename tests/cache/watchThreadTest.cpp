// The watch thread keeping a scanned tree current on a real temporary tree, through inotify
// and through fanotify alike: creations, moves in, deletions, renames, moves between
// folders, growing files, renamed and new folders, a rescan after the system lost changes,
// and a storm of changes; fanotify's one mark without inotify watches; and folders that a
// full inotify table leaves unwatched.
#include "cache/watchThread.h"
#include "cache/dataCache.h"
#include "cacheTestSupport.h"
#include "model/fileNode.h"
#include "support/inotifyLimit.h"
#include "support/polling.h"
#include "support/processCounts.h"
#include "support/tempTree.h"
#include "support/watchGround.h"
#include "util/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

using namespace voluscope;
using platform::TWatchMethod;
using voluscope::testing::awaitFreshScan;
using voluscope::testing::HeardChange;
using voluscope::testing::nodeAt;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingListener;
using voluscope::testing::removeTree;
using voluscope::testing::TempTree;
using voluscope::testing::treeDifference;
using voluscope::testing::WatchGround;

namespace {

// Runs each test against a real temporary tree that a view watches, once per watch method. SetUp
// builds four folders (root, d, d/e, h) holding 4500 bytes, opens the root and returns only when
// the scan has ended, so whatever a test changes afterwards can reach the tree only through the
// watch thread. Tests then change the disk, wait with `eventually` until the tree shows it, and
// read exact sizes with `sizeAt` or the changes heard by `view`. Since the watch thread needs the
// write lock to apply a change, no test may keep a read hold while it waits.
class WatchThreadTest : public ::testing::TestWithParam<TWatchMethod> {
protected:
    void SetUp() override {
        // A skip here returns from SetUp before `tree` and `root` are set. Google Test then leaves
        // out the test body but still calls TearDown.
        if (!ground.whyNot().empty()) {
            GTEST_SKIP() << ground.whyNot();
        }
        tree.emplace(ground.path());
        tree->makeFile("top.txt", 1000);
        tree->makeFile("d/e/f.bin", 3000);
        tree->makeFile("d/g.bin", 500);
        tree->makeFolder("h");
        cache.setWatchMethod(GetParam());
        // The bytes add up to 1000 at the top, 3000 in d/e and 500 directly in d: d is 3500 and
        // the root 4500. The tests derive their expected sizes from these.
        root = cache.openRoot(nullptr, &view, tree->root());
        // Scanned, and every folder (root, d, d/e, h) watched.
        ASSERT_TRUE(pollUntil([&] {
            const TReadGuard read(cache);
            // Under inotify this waits for four watches, because a change in a folder without its
            // watch would go unnoticed. Under fanotify the expected count is 0, so the end of the
            // scan alone decides.
            return !root->isScanning() && root->getWatchThread()->watchCount() == watches(4);
        }));
        // Makes sure that the method asked for is the one in use; otherwise a test could pass
        // through the other one and prove nothing about its own.
        ASSERT_EQ(root->getWatchThread()->watchMethod(), GetParam());
    }

    // Also runs after a skip or a fatal failure in SetUp, when `root` may still be null.
    void TearDown() override {
        if (root) {
            const TWriteGuard write(cache);
            cache.releaseRoot(&view, root->getRootNode());
        }
    }

    // Per-folder watches expected with `folders` folders watched: none under fanotify.
    size_t watches(size_t folders) const { return GetParam() == TWatchMethod::inotify ? folders : 0; }

    // Polls `condition` on the tree under the read lock.
    bool eventually(const std::function<bool(TFileSystemNode&)>& condition) {
        // The lock is taken anew for each poll and given back in between, which lets the watch
        // thread write. The condition sees one consistent tree per poll, but the tree may change
        // again once this returns.
        return pollUntil([&] {
            const TReadGuard read(cache);
            return condition(*root->getRootNode());
        });
    }

    // Returns -1 for a path that is not in the tree, which tells a missing node from an empty
    // folder of size 0. The empty path stands for the root. Each call takes its own read hold, so
    // a row of calls compares well only once the tree has settled.
    int64_t sizeAt(std::string_view path) {
        const TReadGuard read(cache);
        const TFileSystemNode* node = nodeAt(root->getRootNode(), path);
        return node ? node->getSize() : -1;
    }

    RecordingListener view; // outlives the cache
    // Declared before `tree`, which is made at its path: members are destroyed in reverse order,
    // so the cache goes first, then the tree, then the ground.
    WatchGround ground{GetParam()};
    // Optional because it can be made only after SetUp has found that the ground is usable.
    std::optional<TempTree> tree;
    TDataCache cache;
    TRootData* root = nullptr;
};

// Opens without O_CREAT, so the file must exist already. A failed ASSERT leaves only this helper;
// the calling test goes on and fails at its own wait.
void appendBytes(const std::string& path, size_t count) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string bytes(count, 'z');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_P(WatchThreadTest, CreatingAFileAddsItWithItsSizeAndTimesAndRaisesEveryAncestor) {
    tree->makeFile("d/e/new.bin", 5000);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* node = nodeAt(&top, "d/e/new.bin");
        // Waiting for the node alone would not do: a file can be noticed between its creation and
        // the writing of its bytes, and would then show a smaller size.
        return node && node->getSize() == 5000;
    }));
    const TReadGuard read(cache);
    const TFileSystemNode* node = nodeAt(root->getRootNode(), "d/e/new.bin");
    EXPECT_TRUE(node->isFile());
    EXPECT_NE(node->getLastWriteTime(), 0u);
    EXPECT_NE(node->getLastAccessTime(), 0u);
    // 3000 + 5000 makes 8000 in d/e, 500 more makes 8500 in d, and 1000 more makes 9500 at the
    // root. These are not polled, so the ancestors must be raised in the same write hold that
    // gives the file its size.
    EXPECT_EQ(nodeAt(root->getRootNode(), "d/e")->getSize(), 8000);
    EXPECT_EQ(nodeAt(root->getRootNode(), "d")->getSize(), 8500);
    EXPECT_EQ(root->getRootNode()->getSize(), 9500);
    // Exactly one addition: a size that arrives later must be told as a change of the node, not as
    // a second addition.
    EXPECT_EQ(view.count(HeardChange::added, tree->path("d/e/new.bin")), 1u);
}

TEST_P(WatchThreadTest, MovingAPreparedFolderInAddsAndScansItAndWatchesIt) {
    // Made on the same ground as the tree, because rename works only within one file system.
    TempTree outside(ground.path());
    outside.makeFile("pack/x/one.bin", 100);
    outside.makeFile("pack/two.bin", 200);
    // The files inside were written before the move, so no event inside the root names them. Only
    // a scan of the arrived folder can find them and reach the 300 bytes.
    ASSERT_EQ(std::rename(outside.path("pack").c_str(), tree->path("pack").c_str()), 0);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* pack = nodeAt(&top, "pack");
        return pack && nodeAt(&top, "pack/x/one.bin") && pack->getSize() == 300;
    }));
    // Its folders are watched from now on.
    tree->makeFile("pack/x/three.bin", 50);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "pack/x/three.bin") != nullptr; }));
    // 300 bytes moved in and 50 were written later. The size is polled apart from the node because
    // the new file may appear before its bytes are counted.
    EXPECT_TRUE(eventually([](TFileSystemNode& top) { return top.getSize() == 4500 + 350; }));
}

TEST_P(WatchThreadTest, DeletingAFolderRemovesItsSubtreeOnce) {
    // A folder must be empty before it can be deleted, so the contents of d go first and their
    // events may be handled before the one for d itself.
    removeTree(tree->path("d"));
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "d") == nullptr; }));
    EXPECT_EQ(sizeAt(""), 1000);
    EXPECT_EQ(view.count(HeardChange::removed, tree->path("d")), 1u);
    // Its watches go with it.
    EXPECT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        // Only the root and h are left; the watches of both d and d/e must be gone.
        return root->getWatchThread()->watchCount() == watches(2);
    }));
}

TEST_P(WatchThreadTest, ARenameChangesTheNameInPlaceAndTellsBothNames) {
    TFileSystemNode* before = nullptr;
    {
        const TReadGuard read(cache);
        // The pointer is kept beyond the read hold only to be compared, never to be followed,
        // since the node might be gone by then.
        before = nodeAt(root->getRootNode(), "d/g.bin");
    }
    ASSERT_EQ(std::rename(tree->path("d/g.bin").c_str(), tree->path("d/renamed.bin").c_str()), 0);
    // Comparing pointers shows that the node itself was renamed. A removal followed by an addition
    // would bring the right name with a new node.
    ASSERT_TRUE(eventually([&](TFileSystemNode& top) { return nodeAt(&top, "d/renamed.bin") == before; }));
    {
        const TReadGuard read(cache);
        EXPECT_EQ(nodeAt(root->getRootNode(), "d/g.bin"), nullptr);
    }
    bool heardBothNames = false;
    for (const HeardChange& change : view.heard()) {
        // One change must carry both names, without their folder, while its path already ends in
        // the new name. Two separate changes with one name each do not count.
        heardBothNames |= change.kind == HeardChange::modified && change.oldName == "g.bin" &&
                          change.newName == "renamed.bin" && change.path == tree->path("d/renamed.bin");
    }
    EXPECT_TRUE(heardBothNames);
    EXPECT_EQ(sizeAt("d"), 3500);
}

TEST_P(WatchThreadTest, AMoveBetweenTwoFoldersTakesTheNodeOutOfTheOldOne) {
    ASSERT_EQ(std::rename(tree->path("d/e/f.bin").c_str(), tree->path("h/f.bin").c_str()), 0);
    // Both halves are tested in one read hold: the file has arrived in h and has left d/e. The
    // 3000 bytes then count in h only, and the root stays at 4500.
    ASSERT_TRUE(eventually(
        [](TFileSystemNode& top) { return nodeAt(&top, "h/f.bin") && !nodeAt(&top, "d/e/f.bin"); }));
    EXPECT_EQ(sizeAt("h/f.bin"), 3000);
    EXPECT_EQ(sizeAt("h"), 3000);
    EXPECT_EQ(sizeAt("d/e"), 0);
    EXPECT_EQ(sizeAt("d"), 500);
    EXPECT_EQ(sizeAt(""), 4500);
}

TEST_P(WatchThreadTest, ARenamedFolderKeepsBeingWatchedUnderItsNewName) {
    ASSERT_EQ(std::rename(tree->path("d").c_str(), tree->path("renamed").c_str()), 0);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "renamed/e/f.bin") != nullptr; }));
    // Written two levels down, in a folder that was not renamed itself. An inotify event names a
    // file only relative to its watched folder, so the full path has to follow from where that
    // folder is now, not from where it was when the watch was set.
    tree->makeFile("renamed/e/later.bin", 70);
    ASSERT_TRUE(eventually([](TFileSystemNode& top) {
        const TFileSystemNode* node = nodeAt(&top, "renamed/e/later.bin");
        return node && node->getSize() == 70;
    }));
    EXPECT_EQ(sizeAt("d"), -1);
    EXPECT_EQ(sizeAt(""), 4570);
}

TEST_P(WatchThreadTest, GrowingAFileRefreshesItsSizesAndItsAncestors) {
    appendBytes(tree->path("d/e/f.bin"), 2000);
    // The node is used without a null check because nothing in this test takes f.bin out of the
    // tree.
    ASSERT_TRUE(
        eventually([](TFileSystemNode& top) { return nodeAt(&top, "d/e/f.bin")->getSize() == 5000; }));
    EXPECT_EQ(sizeAt("d/e"), 5000);
    EXPECT_EQ(sizeAt("d"), 5500);
    EXPECT_EQ(sizeAt(""), 6500);
    // At least one, because the system may report a single append in several events.
    EXPECT_GE(view.count(HeardChange::modified, tree->path("d/e/f.bin")), 1u);
}

TEST_P(WatchThreadTest, NewFoldersAreWatchedAndDeletedOnesDropped) {
    // The inner folder can exist before `fresh` has a watch, and then no event tells of it. It is
    // found only if a new folder is also searched after it is added.
    tree->makeFolder("fresh/inner");
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh/inner") != nullptr; }));
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        // The four folders of SetUp plus the two new ones. Waiting for this under inotify makes
        // x.txt below arrive as an event in a watched folder rather than by the first look into
        // it.
        return root->getWatchThread()->watchCount() == watches(6);
    }));
    tree->makeFile("fresh/inner/x.txt", 9);
    ASSERT_TRUE(
        eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh/inner/x.txt") != nullptr; }));
    removeTree(tree->path("fresh"));
    ASSERT_TRUE(eventually([](TFileSystemNode& top) { return nodeAt(&top, "fresh") == nullptr; }));
    EXPECT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return root->getWatchThread()->watchCount() == watches(4);
    }));
}

TEST_P(WatchThreadTest, LostChangesAreRecoveredByARescan) {
    // While the test holds the write lock the watch thread cannot apply anything, so the
    // system's queue of changes overflows: each new empty file queues two events.
    if (voluscope::testing::changeQueueLimit(GetParam()) > 60000) {
        GTEST_SKIP() << "the system's change queue is too long to fill quickly";
    }
    // The 800 files beyond the computed number make sure that the queue overflows.
    const int kFiles = voluscope::testing::filesToOverflow(GetParam()) + 800;
    tree->makeFolder("many");
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return nodeAt(root->getRootNode(), "many") && root->getWatchThread()->watchCount() == watches(5);
    }));
    // Throws away what was logged so far, so the reports counted below belong to this overflow.
    takePendingLines();
    {
        const TWriteGuard write(cache);
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "many/f";
            name += std::to_string(i);
            // Empty files leave the sizes alone, which is why the root must still be 4500 at the
            // end.
            tree->makeFile(name, 0);
        }
    }
    ASSERT_TRUE(pollUntil(
        [&] {
            const TReadGuard read(cache);
            const TFileSystemNode* many = nodeAt(root->getRootNode(), "many");
            // The count reaches kFiles only if the files whose events were dropped are found too,
            // which takes a rescan.
            return many && many->getChildCount() == kFiles;
        },
        std::chrono::seconds(60)));
    size_t lossReports = 0;
    for (const std::string& line : takePendingLines()) {
        lossReports +=
            line.find("were lost") != std::string::npos && line.find(tree->root()) != std::string::npos;
    }
    EXPECT_GE(lossReports, 1u);
    EXPECT_EQ(sizeAt(""), 4500);
}

TEST_P(WatchThreadTest, FiftyThousandFilesInFiveThousandFoldersMadeAndRemovedEndAsAFreshScan) {
    constexpr int kGroups = 50;
    constexpr int kFoldersPerGroup = 100;
    constexpr int kFilesPerFolder = 10;
    if (GetParam() == TWatchMethod::inotify) {
        int limit = 0;
        if (std::FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "r")) {
            limit = std::fscanf(file, "%d", &limit) == 1 ? limit : 0;
            std::fclose(file);
        }
        // 50 groups of 100 folders need over 5,000 watches. The limit holds for all processes of
        // the user, so twice that number is asked for. An unreadable limit counts as 0 and skips
        // the test.
        if (limit < 2 * kGroups * kFoldersPerGroup) {
            GTEST_SKIP() << "the system allows " << limit << " inotify watches, too few for 5,000 folders";
        }
    }
    // Made while the view watches: 5,000 folders of 10 files each, sizes varying.
    const std::string base = tree->makeFolder("storm");
    for (int group = 0; group < kGroups; ++group) {
        const std::string groupPath = base + "/g" + std::to_string(group);
        ASSERT_EQ(::mkdir(groupPath.c_str(), 0755), 0);
        for (int folder = 0; folder < kFoldersPerGroup; ++folder) {
            const std::string folderPath = groupPath + "/f" + std::to_string(folder);
            ASSERT_EQ(::mkdir(folderPath.c_str(), 0755), 0);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::string filePath = folderPath + "/" + std::to_string(file) + ".bin";
                const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0);
                // Sizes without data: 50,000 pages would fill a test's file system.
                ASSERT_EQ(::ftruncate(fd, (group + folder + file) % 60 + 1), 0);
                ::close(fd);
            }
        }
    }
    // Removed: half the files of every folder, then every fifth folder with what is left.
    for (int group = 0; group < kGroups; ++group) {
        for (int folder = 0; folder < kFoldersPerGroup; ++folder) {
            const std::string folderPath =
                base + "/g" + std::to_string(group) + "/f" + std::to_string(folder);
            // Removes files 0, 2, 4, 6 and 8, so each folder keeps five of its ten. The watch may
            // still be working through the creations at this point, so events can name files that
            // no longer exist.
            for (int file = 0; file < kFilesPerFolder; file += 2) {
                ASSERT_EQ(::unlink((folderPath + "/" + std::to_string(file) + ".bin").c_str()), 0);
            }
            // Folders 0, 5, up to 95 go: 20 of the 100 in each group.
            if (folder % 5 == 0) {
                removeTree(folderPath);
            }
        }
    }
    EXPECT_EQ(awaitFreshScan(cache, root, tree->root(), GetParam()), "");
    // Every folder that remains is watched: root, d, d/e, h, storm, its groups and folders.
    EXPECT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        // 5 + 50 + 4000 = 4055 watches under inotify. The product is worked out from left to
        // right, 50 * 100 * 4 / 5; the integer division 4 / 5 on its own would give 0.
        return root->getWatchThread()->watchCount() ==
               watches(5 + kGroups + kGroups * kFoldersPerGroup * 4 / 5);
    }));
}

INSTANTIATE_TEST_SUITE_P(BothMethods, WatchThreadTest,
                         ::testing::Values(TWatchMethod::inotify, TWatchMethod::fanotify),
                         voluscope::testing::watchMethodTestName);

TEST(FanotifyWatch, AScannedRootFollowsChangesAnywhereBelowItWithoutInotifyWatchesAndIgnoresItsSiblings) {
    const WatchGround ground(TWatchMethod::fanotify);
    if (!ground.whyNot().empty()) {
        GTEST_SKIP() << ground.whyNot();
    }
    const TempTree tree(ground.path());
    const TempTree sibling(ground.path()); // the same file system, beside the root
    tree.makeFile("a/b/c/deep.bin", 100);
    tree.makeFile("a/x.bin", 10);
    tree.makeFile("gone/inner/y.bin", 5);
    sibling.makeFile("s/z.bin", 7);
    sibling.makeFile("s/stays.bin", 3);
    // Taken before the root is opened and compared both after the scan and after all changes, so a
    // watch added for a new folder would show as well.
    const size_t inotifyWatches = voluscope::testing::inotifyWatchCount();

    RecordingListener view;
    TDataCache cache;
    cache.setWatchMethod(TWatchMethod::fanotify);
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return !root->isScanning(); }));
    EXPECT_EQ(root->getWatchThread()->watchMethod(), TWatchMethod::fanotify);
    EXPECT_EQ(voluscope::testing::inotifyWatchCount(), inotifyWatches);

    tree.makeFile("a/b/c/d/e/new.bin", 321); // deep below folders the scan met
    // Renames a folder right after files were made deep below it. Events for these may be read
    // when the path they happened under no longer exists, and must still lead to the right node.
    ASSERT_EQ(std::rename(tree.path("a/b").c_str(), tree.path("a/renamed").c_str()), 0);
    ASSERT_EQ(
        std::rename(tree.path("a/renamed/c/deep.bin").c_str(), tree.path("a/renamed/c/moved.bin").c_str()),
        0);
    tree.makeFile("a/renamed/c/d/after.bin", 11);
    removeTree(tree.path("gone"));
    // One file leaves the root and another enters it. For each move only one end lies inside, so
    // the first must end as a removal and the second as an addition.
    ASSERT_EQ(std::rename(tree.path("a/x.bin").c_str(), sibling.path("out.bin").c_str()), 0);
    ASSERT_EQ(std::rename(sibling.path("s/z.bin").c_str(), tree.path("in.bin").c_str()), 0);
    sibling.makeFile("s/more.bin", 9);
    ASSERT_EQ(std::rename(sibling.path("s").c_str(), sibling.path("s2").c_str()), 0);
    removeTree(sibling.path("s2"));

    EXPECT_EQ(awaitFreshScan(cache, root, tree.root(), TWatchMethod::fanotify), "");
    {
        const TReadGuard read(cache);
        const TFileSystemNode* renamed = nodeAt(root->getRootNode(), "a/renamed/c");
        ASSERT_NE(renamed, nullptr);
        // deep.bin, now moved.bin, has 100 bytes, new.bin 321 and after.bin 11: 432 in all, each
        // reached through the renamed folder.
        EXPECT_EQ(renamed->getSize(), 100 + 321 + 11);
        EXPECT_EQ(nodeAt(root->getRootNode(), "gone"), nullptr);
        EXPECT_NE(nodeAt(root->getRootNode(), "in.bin"), nullptr);
    }
    for (const HeardChange& change : view.heard()) {
        EXPECT_EQ(change.path.find(sibling.root()), std::string::npos) << change.path;
    }
    EXPECT_EQ(voluscope::testing::inotifyWatchCount(), inotifyWatches);
    // Declared after the cache, so the lock is given back before the cache that owns it is
    // destroyed.
    const TWriteGuard write(cache);
    cache.releaseRoot(&view, root->getRootNode());
}

TEST(FanotifyWatch, AFolderKnownOutsideTheRootIsFollowedOnceItMovesIn) {
    const WatchGround ground(TWatchMethod::fanotify);
    if (!ground.whyNot().empty()) {
        GTEST_SKIP() << ground.whyNot();
    }
    const TempTree tree(ground.path());
    const TempTree sibling(ground.path());
    tree.makeFile("a.bin", 1);
    RecordingListener view;
    TDataCache cache;
    cache.setWatchMethod(TWatchMethod::fanotify);
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return !root->isScanning(); }));
    // Changes outside the root, until the watch has certainly met (and dropped) them.
    for (int round = 0; round < 50; ++round) {
        sibling.makeFile("s/inner/busy.bin", round);
    }
    // Made after all the outside changes. Events are read in order, so once the marker is in the
    // tree the earlier ones have been dealt with.
    tree.makeFile("marker.bin", 2);
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return nodeAt(root->getRootNode(), "marker.bin") != nullptr;
    }));
    for (const HeardChange& change : view.heard()) {
        EXPECT_EQ(change.path.find("busy"), std::string::npos) << change.path;
    }
    // The folder above the busy one moves in; then its folders change.
    ASSERT_EQ(std::rename(sibling.path("s").c_str(), tree.path("s").c_str()), 0);
    // The inner folder was already met while it lay outside the root. If the watch went on
    // treating it as outside, these two files would be missing from the comparison below.
    tree.makeFile("s/inner/after.bin", 30);
    tree.makeFile("s/inner/busy.bin", 40);
    EXPECT_EQ(awaitFreshScan(cache, root, tree.root(), TWatchMethod::fanotify), "");
    const TWriteGuard write(cache);
    cache.releaseRoot(&view, root->getRootNode());
}

// "f<folder>/<name>".
std::string fileIn(int folder, std::string_view name) {
    std::string path = "f";
    path += std::to_string(folder);
    path += '/';
    path += name;
    return path;
}

TEST(WatchTableFull, UnwatchedFoldersAreToldOnceAndARescanBringsThemUpToDate) {
    // 30 folders below the root, and room for 10 watches: 21 folders stay unwatched.
    const TempTree tree;
    for (int i = 0; i < 30; ++i) {
        tree.makeFile(fileIn(i, "a.bin"), 100);
    }
    // The body reports its failures as text instead of through EXPECT; the checks after the call
    // turn that text into the test's result.
    const auto outcome = voluscope::testing::runWithInotifyLimit(10, [&]() -> std::string {
        std::string failures;
        // Collects a failure and goes on, so one run reports every check that did not hold.
        auto check = [&](bool holds, const std::string& what) {
            if (!holds) {
                failures += what + "\n";
            }
        };
        RecordingListener view;
        TDataCache cache;
        cache.setWatchMethod(TWatchMethod::inotify);
        TRootData* root = cache.openRoot(nullptr, &view, tree.root());
        if (!pollUntil([&] { return !root->isScanning(); })) {
            return "the scan did not end";
        }
        takePendingLines();
        // The root takes one of the 10 watches and 9 folders below it take the rest, which leaves
        // 30 - 9 = 21.
        check(root->unwatchedFolders() == 21, "unwatched: " + std::to_string(root->unwatchedFolders()));
        const std::string notice = root->takeWatchNotice();
        check(notice == "Changes below 21 folders of " + tree.root() +
                            " are not followed: the system's table of watched folders is full; a rescan "
                            "brings them up to date",
              "notice: " + notice);
        // Taking the notice also clears it, so the same message is not shown twice.
        check(root->takeWatchNotice().empty(), "a second notice");
        size_t logged = 0;
        for (const std::string& line : takePendingLines()) {
            logged += line.find(notice) != std::string::npos;
        }
        check(logged == 1, "notice logged " + std::to_string(logged) + " times");

        // A new file in every folder: only the 9 watched folders below the root follow.
        for (int i = 0; i < 30; ++i) {
            tree.makeFile(fileIn(i, "b.bin"), 50);
        }
        check(pollUntil([&] {
                  const TReadGuard read(cache);
                  // 30 old files of 100 bytes and 9 new ones of 50 make 3450. The new files in the
                  // 21 unwatched folders are still unknown; with them it would be 4500.
                  return root->getRootNode()->getSize() == 30 * 100 + 9 * 50;
              }),
              "the watched folders did not follow");
        {
            // The hold ends with this block, before the wait below: the scan needs the lock to
            // make progress and could not end while this thread writes.
            const TWriteGuard write(cache);
            root->rescan(nullptr);
        }
        check(pollUntil([&] { return !root->isScanning(); }), "the rescan did not end");
        const std::string difference = awaitFreshScan(cache, root, tree.root(), TWatchMethod::inotify);
        check(difference.empty(), "after the rescan: " + difference);

        // The count follows the unwatched folders: moved, they are still unwatched; removed,
        // they no longer count.
        const size_t afterRescan = root->unwatchedFolders();
        check(afterRescan >= 20, "unwatched after the rescan: " + std::to_string(afterRescan));
        const auto movedName = [](int folder) {
            std::string name = "moved";
            name += std::to_string(folder);
            return name;
        };
        for (int i = 0; i < 30; ++i) {
            // An empty name gives "f3/" for folder 3; rename accepts the trailing slash because it
            // names a folder.
            std::rename(tree.path(fileIn(i, "")).c_str(), tree.path(movedName(i)).c_str());
        }
        check(awaitFreshScan(cache, root, tree.root(), TWatchMethod::inotify).empty(), "after the moves");
        check(root->unwatchedFolders() == afterRescan,
              "unwatched after the moves: " + std::to_string(root->unwatchedFolders()));
        for (int i = 0; i < 30; ++i) {
            std::filesystem::remove_all(tree.path(movedName(i)));
        }
        // An unwatched folder sends no events of its own. Its removal is seen through the watch on
        // the root above it, and that must lower the count.
        check(pollUntil([&] { return root->unwatchedFolders() == 0; }),
              "unwatched after the removals: " + std::to_string(root->unwatchedFolders()));
        const TWriteGuard write(cache);
        cache.releaseRoot(&view, root->getRootNode());
        return failures;
    });
    if (!outcome.skipped.empty()) {
        GTEST_SKIP() << outcome.skipped;
    }
    EXPECT_EQ(outcome.failures, "");
}

} // namespace

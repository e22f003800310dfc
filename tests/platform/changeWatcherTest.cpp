// The change watchers on their own, inotify and fanotify alike: the records they make of
// creations, writes, renames, moves between folders and in and out of the tree, and their
// cancellable wait; and how the method is chosen.
#include "platform/changeWatcher.h"
#include "support/polling.h"
#include "support/processCounts.h"
#include "support/tempTree.h"
#include "support/watchGround.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace voluscope::platform;
using voluscope::testing::TempTree;
using voluscope::testing::WatchGround;

namespace {

// Collects records until the batch so far satisfies `enough`, or fails after a while.
std::vector<TChangeRecord>
collectUntil(TChangeWatcher& watcher, const std::function<bool(const std::vector<TChangeRecord>&)>& enough) {
    // The condition is asked before the first wait, so one that accepts an empty list returns at
    // once. Whole batches are appended, so the result can hold records beyond the one waited for.
    // Overflow, a lost root or a cancel also end the loop, and the caller must therefore check
    // what it got.
    std::vector<TChangeRecord> all;
    std::atomic<bool> finished{false};
    std::thread guard([&] {
        // A cancel after a generous deadline keeps a missing record from hanging the test.
        if (!voluscope::testing::pollUntil([&] { return finished.load(); }, std::chrono::seconds(20))) {
            watcher.cancel();
        }
    });
    std::vector<TChangeRecord> batch;
    while (!enough(all) && watcher.waitForChanges(batch) == TWaitResult::changes) {
        all.insert(all.end(), batch.begin(), batch.end());
    }
    // Must be set before the join. Otherwise the guard would poll out its 20 seconds and then
    // cancel the watcher, which makes every later wait on it end as cancelled too.
    finished = true;
    guard.join();
    return all;
}

// Both action and path must match exactly; paths are relative to the watched root, as in
// "a/one.txt".
bool has(const std::vector<TChangeRecord>& records, uint32_t action, const std::string& path) {
    for (const TChangeRecord& record : records) {
        if (record.action == action && record.path == path) {
            return true;
        }
    }
    return false;
}

// Runs each test once per watch method on a small tree: the root, the folders a and b, and
// a/one.txt. The watcher is open and its folders are watched before the test body starts.
class ChangeWatcherTest : public ::testing::TestWithParam<TWatchMethod> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use tree and
        // watcher without checking them.
        if (!ground.whyNot().empty()) {
            GTEST_SKIP() << ground.whyNot();
        }
        // The tree is optional because it can only be made once the ground is known to be usable.
        tree.emplace(ground.path());
        tree->makeFile("a/one.txt", 10);
        tree->makeFolder("b");
        int error = 0;
        watcher = openChangeWatcher(tree->root(), GetParam(), error);
        ASSERT_NE(watcher, nullptr) << error;
        ASSERT_EQ(watcher->method(), GetParam());
        watcher->watchTree("");
        // Three folders are the root, a and b. The counts expected in the tests below start from
        // here.
        ASSERT_EQ(watcher->watchCount(), watches(3));
    }

    // Per-folder watches expected with `folders` folders watched: none under fanotify.
    size_t watches(size_t folders) const { return GetParam() == TWatchMethod::inotify ? folders : 0; }

    // Declared first so that it is destroyed last: the tree lies on this ground, and the watcher,
    // declared after both, is closed before either goes.
    WatchGround ground{GetParam()};
    std::optional<TempTree> tree;
    std::unique_ptr<TChangeWatcher> watcher;
};

TEST_P(ChangeWatcherTest, ARenameInOneFolderIsAnOldNameDirectlyFollowedByItsNewName) {
    ASSERT_EQ(std::rename(tree->path("a/one.txt").c_str(), tree->path("a/two.txt").c_str()), 0);
    // Stops at the first batch that holds anything, so the exact count below also demands that
    // both halves of the rename arrive in the same batch.
    const auto records = collectUntil(*watcher, [](const auto& all) { return !all.empty(); });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].action, CHANGE_RENAMED_OLD_NAME);
    EXPECT_EQ(records[0].path, "a/one.txt");
    EXPECT_EQ(records[1].action, CHANGE_RENAMED_NEW_NAME);
    EXPECT_EQ(records[1].path, "a/two.txt");
}

TEST_P(ChangeWatcherTest, MovesBetweenFoldersAndInAndOutAreRemovalsAndAdditions) {
    // Made on the same ground as the tree, as rename() cannot move an entry from one file system
    // to another.
    TempTree outside(ground.path());
    outside.makeFile("in.txt", 1);
    ASSERT_EQ(std::rename(tree->path("a/one.txt").c_str(), tree->path("b/one.txt").c_str()), 0);
    ASSERT_EQ(std::rename(outside.path("in.txt").c_str(), tree->path("in.txt").c_str()), 0);
    ASSERT_EQ(std::rename(tree->path("a").c_str(), outside.path("gone").c_str()), 0);
    // Moving the folder a out is the last of the three steps, so once its removal has come, the
    // records of the earlier moves are expected to be there too.
    const auto records =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_REMOVED, "a"); });
    EXPECT_TRUE(has(records, CHANGE_REMOVED, "a/one.txt"));
    EXPECT_TRUE(has(records, CHANGE_ADDED, "b/one.txt"));
    EXPECT_TRUE(has(records, CHANGE_ADDED, "in.txt"));
    EXPECT_TRUE(has(records, CHANGE_MODIFIED, "in.txt")); // refreshes a file it replaced
    for (const TChangeRecord& record : records) {
        EXPECT_NE(record.action, CHANGE_RENAMED_OLD_NAME);
    }
    // The folder moved out is no longer watched: changes there are not ours.
    EXPECT_EQ(watcher->watchCount(), watches(2));
    outside.makeFile("gone/foreign.txt", 1);
    tree->makeFile("b/mine.txt", 1);
    // The foreign file is created before b/mine.txt, so a record of it would have arrived by the
    // time this one does.
    const auto later =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "b/mine.txt"); });
    for (const TChangeRecord& record : later) {
        EXPECT_EQ(record.path.find("foreign"), std::string::npos) << record.path;
    }
}

TEST_P(ChangeWatcherTest, WritesToOneFileAreOneModificationPerBatch) {
    const int fd = ::open(tree->path("a/one.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(::write(fd, "xy", 2), 2);
        ::fsync(fd); // keeps the kernel from merging the events itself
    }
    ::close(fd);
    std::vector<TChangeRecord> batch;
    // All 200 writes are done before this first wait, so they are queued together and a single
    // call has to fold them into one record.
    ASSERT_EQ(watcher->waitForChanges(batch), TWaitResult::changes);
    size_t modifications = 0;
    for (const TChangeRecord& record : batch) {
        // The comparison adds 1 for a match and 0 otherwise.
        modifications += record.action == CHANGE_MODIFIED && record.path == "a/one.txt";
    }
    EXPECT_EQ(modifications, 1u);
}

TEST_P(ChangeWatcherTest, NewFoldersAreWatched) {
    ASSERT_EQ(::mkdir(tree->path("c").c_str(), 0755), 0);
    // Only the wait matters here, not the records: c has to be watched before c/d is made in it,
    // and the count below shows that it is. It rises to 4 with c and to 5 with c/d, or stays 0
    // under fanotify.
    collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "c"); });
    EXPECT_EQ(watcher->watchCount(), watches(4));
    ASSERT_EQ(::mkdir(tree->path("c/d").c_str(), 0755), 0);
    collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "c/d"); });
    EXPECT_EQ(watcher->watchCount(), watches(5));
    tree->makeFile("c/d/e.txt", 1);
    const auto records =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "c/d/e.txt"); });
    EXPECT_TRUE(has(records, CHANGE_ADDED, "c/d/e.txt"));
}

TEST(InotifyWatcher, AFolderSwappedForALinkIsNeitherWatchedNorListedThroughIt) {
    // The watch is asked for "a/inner" and "a/inner/deeper" after "a" became a link to a
    // folder outside the root holding the same names (as when the swap races the event of a
    // new folder): nothing outside the root gets a watch, and its changes never come.
    TempTree outside;
    outside.makeFile("inner/deeper/secret.txt", 1);
    TempTree tree;
    tree.makeFile("a/inner/deeper/real.txt", 1);
    int error = 0;
    auto watcher = openChangeWatcher(tree.root(), TWatchMethod::inotify, error);
    ASSERT_NE(watcher, nullptr) << error;
    watcher->watchFolder("");
    // The count before the swap is the reference; none of the three requests below may raise it.
    const size_t before = watcher->watchCount();
    std::filesystem::remove_all(tree.path("a"));
    // Now "a/inner" and "a/inner/deeper" resolve to real folders outside the root, so a watcher
    // that simply opened these paths would succeed.
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("a").c_str()), 0);
    EXPECT_FALSE(watcher->watchFolder("a/inner"));
    watcher->watchTree("a/inner");
    watcher->watchTree("a");
    EXPECT_EQ(watcher->watchCount(), before);
    outside.makeFile("inner/deeper/more.txt", 1);
    // Created after the outside file, as a marker: when its record arrives, one for more.txt would
    // have come already.
    tree.makeFile("here.txt", 1);
    const auto records =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "here.txt"); });
    for (const TChangeRecord& record : records) {
        EXPECT_EQ(record.path.find("more.txt"), std::string::npos) << record.path;
    }
}

TEST_P(ChangeWatcherTest, AFullQueueIsAnOverflowWithoutRecords) {
    if (voluscope::testing::changeQueueLimit(GetParam()) > 60000) {
        GTEST_SKIP() << "the system's change queue is too long to fill quickly";
    }
    // The number depends on the method, whose queue limits differ; the limit checked above keeps
    // the test from creating a huge number of files.
    const int files = voluscope::testing::filesToOverflow(GetParam());
    for (int i = 0; i < files; ++i) {
        std::string name = "b/f";
        name += std::to_string(i);
        tree->makeFile(name, 0); // two events each: created, closed after writing
    }
    std::vector<TChangeRecord> batch;
    TWaitResult result = TWaitResult::changes;
    // Batches read before the overflow shows up are allowed, but bounded, so that a watcher that
    // never reports it fails the test instead of looping.
    for (int i = 0; i < 100 && result == TWaitResult::changes; ++i) {
        result = watcher->waitForChanges(batch);
    }
    EXPECT_EQ(result, TWaitResult::overflow);
    // The same vector is passed to each wait, so records left by an earlier batch must be gone as
    // well when the overflow is reported.
    EXPECT_TRUE(batch.empty());
}

TEST_P(ChangeWatcherTest, CancelEndsAWaitPromptly) {
    std::vector<TChangeRecord> batch;
    std::thread canceller([&] {
        // The delay usually lets the main thread enter its wait first. The result is the same if
        // the cancel comes earlier, because a cancel stays in force.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        watcher->cancel();
    });
    EXPECT_EQ(watcher->waitForChanges(batch), TWaitResult::cancelled);
    canceller.join();
    EXPECT_EQ(watcher->waitForChanges(batch), TWaitResult::cancelled); // and every later one
}

TEST_P(ChangeWatcherTest, TheRootGoingAwayEndsTheWatch) {
    TempTree other(ground.path());
    const std::string moved = other.path("moved");
    ASSERT_EQ(std::rename(tree->root().c_str(), moved.c_str()), 0);
    std::vector<TChangeRecord> batch;
    TWaitResult result = TWaitResult::changes;
    // Other records may come before the end of the root is noticed, so some batches are read past;
    // any result other than changes ends the loop.
    for (int i = 0; i < 10 && result == TWaitResult::changes; ++i) {
        result = watcher->waitForChanges(batch);
    }
    EXPECT_EQ(result, TWaitResult::rootGone);
    ASSERT_EQ(std::rename(moved.c_str(), tree->root().c_str()), 0); // so the tree is cleaned up
}

TEST_P(ChangeWatcherTest, AFolderRenamedRightAfterAChangeBelowItIsReadAfresh) {
    // Both happen before the watcher reads. The records name the old place in order, and
    // the rename becomes removals and an addition, so that the new name is scanned.
    tree->makeFile("a/new.txt", 5);
    ASSERT_EQ(std::rename(tree->path("a").c_str(), tree->path("z").c_str()), 0);
    const auto records = collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "z"); });
    // The size of the list stands for "not found". If the removal is missing, the assertion on
    // removed + 2 fails; if only the addition is missing, the comparison of the two positions
    // does.
    size_t added = records.size();
    size_t removed = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "z/". No record may name the file at its new place.
        EXPECT_EQ(records[i].path.rfind("z/", 0), std::string::npos) << records[i].path;
        EXPECT_NE(records[i].action, CHANGE_RENAMED_OLD_NAME) << records[i].path;
        if (records[i].action == CHANGE_ADDED && records[i].path == "a/new.txt") {
            added = i;
        }
        if (records[i].action == CHANGE_REMOVED && records[i].path == "a") {
            removed = i;
        }
    }
    // Also guards the two accesses that follow: the removal of a must have two more records after
    // it, the removal of z and the addition of z, in that order.
    ASSERT_LT(removed + 2, records.size());
    EXPECT_LT(added, removed);
    EXPECT_EQ(records[removed + 1].action, CHANGE_REMOVED);
    EXPECT_EQ(records[removed + 1].path, "z");
    EXPECT_EQ(records[removed + 2].action, CHANGE_ADDED);
    EXPECT_EQ(records[removed + 2].path, "z");
}

TEST_P(ChangeWatcherTest, ChangesBesideTheRootAreIgnored) {
    TempTree sibling(ground.path());
    sibling.makeFile("beside/x.txt", 3);
    ASSERT_EQ(std::rename(sibling.path("beside").c_str(), sibling.path("moved").c_str()), 0);
    sibling.makeFile("moved/y.txt", 3);
    // One end of this move lies outside the tree, so it must appear as the removal of a/one.txt,
    // without any mention of out.txt.
    ASSERT_EQ(std::rename(tree->path("a/one.txt").c_str(), sibling.path("out.txt").c_str()), 0);
    // Comes last and serves as the marker that everything done beside the root has been read past.
    tree->makeFile("b/last.txt", 1);
    const auto records =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_ADDED, "b/last.txt"); });
    for (const TChangeRecord& record : records) {
        EXPECT_TRUE(record.path == "a/one.txt" || record.path == "b/last.txt") << record.path;
    }
    EXPECT_TRUE(has(records, CHANGE_REMOVED, "a/one.txt")); // moved out of the tree
}

// Creates the two runs of every TEST_P above, with names made from the method.
INSTANTIATE_TEST_SUITE_P(BothMethods, ChangeWatcherTest,
                         ::testing::Values(TWatchMethod::inotify, TWatchMethod::fanotify),
                         voluscope::testing::watchMethodTestName);

TEST(FanotifyWatcher, AnExt4FileSystemIsWatchedLikeATmpfs) {
    const WatchGround ground(TWatchMethod::fanotify, 32, true);
    if (!ground.whyNot().empty()) {
        GTEST_SKIP() << ground.whyNot();
    }
    const TempTree tree(ground.path());
    const TempTree sibling(ground.path());
    tree.makeFile("a/one.txt", 10);
    int error = 0;
    const auto watcher = openChangeWatcher(tree.root(), TWatchMethod::fanotify, error);
    ASSERT_NE(watcher, nullptr) << error;
    sibling.makeFile("beside.txt", 1);
    tree.makeFile("a/b/new.txt", 3);
    // Reported as a pair of old and new name, not as removals and an addition: the changes before
    // it touch a/b and what lies below, but not a/one.txt.
    ASSERT_EQ(std::rename(tree.path("a/one.txt").c_str(), tree.path("a/two.txt").c_str()), 0);
    // The last step, and so the record to wait for. The file was made after the watcher was
    // opened, in a folder that was new as well.
    ASSERT_EQ(::unlink(tree.path("a/b/new.txt").c_str()), 0);
    const auto records =
        collectUntil(*watcher, [](const auto& all) { return has(all, CHANGE_REMOVED, "a/b/new.txt"); });
    EXPECT_TRUE(has(records, CHANGE_ADDED, "a/b"));
    EXPECT_TRUE(has(records, CHANGE_RENAMED_OLD_NAME, "a/one.txt"));
    EXPECT_TRUE(has(records, CHANGE_RENAMED_NEW_NAME, "a/two.txt"));
    for (const TChangeRecord& record : records) {
        EXPECT_EQ(record.path.find("beside"), std::string::npos);
    }
}

TEST(FanotifyWatcher, AnUnmountedFileSystemEndsTheWatch) {
    const WatchGround ground(TWatchMethod::fanotify, 8);
    if (!ground.whyNot().empty()) {
        GTEST_SKIP() << ground.whyNot();
    }
    const TempTree tree(ground.path());
    int error = 0;
    const auto watcher = openChangeWatcher(tree.root(), TWatchMethod::fanotify, error);
    ASSERT_NE(watcher, nullptr) << error;
    // MNT_DETACH takes the mount out of the folder tree at once even while it is in use; a plain
    // unmount could fail as busy.
    ASSERT_EQ(::umount2(ground.path().c_str(), MNT_DETACH), 0);
    std::vector<TChangeRecord> batch;
    EXPECT_EQ(watcher->waitForChanges(batch), TWaitResult::rootGone);
}

// Calls the function directly, without a watcher. It edits the batch in place and uses the list of
// recent paths both as input and as output.
TEST(RefreshRenames, OnlyRenamesOverRecentChangesAreReadAfresh) {
    struct Case {
        std::vector<std::string> recent;
        std::vector<TChangeRecord> batch;
        std::vector<TChangeRecord> expected;
    };
    const TChangeRecord oldA{CHANGE_RENAMED_OLD_NAME, "p/a"};
    const TChangeRecord newB{CHANGE_RENAMED_NEW_NAME, "p/b"};
    // A rename read afresh grows from two records to three: the old name goes, the new name goes,
    // and the new name is added.
    const std::vector<TChangeRecord> readAfresh{
        {CHANGE_REMOVED, "p/a"}, {CHANGE_REMOVED, "p/b"}, {CHANGE_ADDED, "p/b"}};
    // A recent path counts if it equals the old name or lies below it. "p/ab" begins with "p/a"
    // but is a sibling, so the comparison has to respect the slash.
    const std::vector<Case> cases = {
        {{}, {oldA, newB}, {oldA, newB}},                     // nothing recent
        {{"p/a-x", "p/ab", "p"}, {oldA, newB}, {oldA, newB}}, // beside or above it
        {{"p/a"}, {oldA, newB}, readAfresh},                  // the entry itself
        {{"p/a/deep/f"}, {oldA, newB}, readAfresh},           // below it
        {{},
         {{CHANGE_ADDED, "p/a/f"}, oldA, newB}, // earlier in the batch
         {{CHANGE_ADDED, "p/a/f"}, readAfresh[0], readAfresh[1], readAfresh[2]}},
        {{}, {oldA, newB, {CHANGE_MODIFIED, "p/a"}}, {oldA, newB, {CHANGE_MODIFIED, "p/a"}}}, // later
        // A name read afresh and renamed again right after: the second rename is read
        // afresh too (its old name would find no entry, or an incomplete one).
        {{"p/a"},
         {oldA, newB, {CHANGE_RENAMED_OLD_NAME, "p/b"}, {CHANGE_RENAMED_NEW_NAME, "p/c"}},
         {readAfresh[0],
          readAfresh[1],
          readAfresh[2],
          {CHANGE_REMOVED, "p/b"},
          {CHANGE_REMOVED, "p/c"},
          {CHANGE_ADDED, "p/c"}}},
    };
    for (const Case& test : cases) {
        // Copied because the function changes both arguments, while the cases are const.
        std::vector<std::string> recent = test.recent;
        std::vector<TChangeRecord> batch = test.batch;
        refreshRenamesOverRecentChanges(batch, recent);
        // Fatal, since the loop indexes the expected records by the length of the batch.
        ASSERT_EQ(batch.size(), test.expected.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            EXPECT_EQ(batch[i].action, test.expected[i].action) << i;
            EXPECT_EQ(batch[i].path, test.expected[i].path) << i;
        }
    }
    // What a batch added or changed is what the next one looks back on.
    std::vector<std::string> recent;
    std::vector<TChangeRecord> first{{CHANGE_ADDED, "q/new"}, {CHANGE_REMOVED, "gone"}};
    refreshRenamesOverRecentChanges(first, recent);
    // The removed path is not remembered: nothing is left there that a later rename could carry
    // along.
    EXPECT_EQ(recent, std::vector<std::string>{"q/new"});
    std::vector<TChangeRecord> second{{CHANGE_RENAMED_OLD_NAME, "q"}, {CHANGE_RENAMED_NEW_NAME, "r"}};
    refreshRenamesOverRecentChanges(second, recent);
    // q/new from the first batch lies below q, so renaming q to r turns into removals of q and r
    // and the addition of r, which is the record at index 2.
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[2].action, CHANGE_ADDED);
    EXPECT_EQ(second[2].path, "r");
}

TEST(OpenChangeWatcher, ForcedFanotifyFailsWhereItCannotWatchAndAutomaticFallsBackToInotify) {
    // /proc reports no file handles, so no file system mark can be placed on it.
    int error = 0;
    EXPECT_EQ(openChangeWatcher("/proc", TWatchMethod::fanotify, error), nullptr);
    EXPECT_NE(error, 0);
    const auto automatic = openChangeWatcher("/proc", TWatchMethod::automatic, error);
    ASSERT_NE(automatic, nullptr) << error;
    // The same variable still held the failure of the forced attempt, so a successful open has to
    // reset it.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(automatic->method(), TWatchMethod::inotify);
    // Falling back does not hide a missing folder: the automatic choice also returns null and
    // passes on the system's error.
    EXPECT_EQ(openChangeWatcher("/no/such/folder", TWatchMethod::automatic, error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

} // namespace

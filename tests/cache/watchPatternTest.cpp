// Change patterns that race the watch: each is repeated a few hundred times in quick
// succession while a view watches the tree, through inotify and through fanotify, and the
// watched tree must end equal to a fresh scan once the changes stop, without anything
// outside the root ever entering it.
#include "cache/dataCache.h"
#include "cache/watchThread.h"
#include "cacheTestSupport.h"
#include "support/polling.h"
#include "support/tempTree.h"
#include "support/watchGround.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace voluscope;
using platform::TWatchMethod;
using voluscope::testing::awaitFreshScan;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingListener;
using voluscope::testing::TempTree;
using voluscope::testing::WatchGround;

namespace {

// Writes `size` bytes to a new file at `path`.
void writeFile(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string bytes(size, 'w');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void renameOrFail(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// One round of a pattern: the tree inside the root, a folder beside the root on the same
// file system, and the round's number (for fresh names).
struct PatternRound {
    const TempTree& tree;
    const TempTree& outside;
    int round;
    std::string n() const { return std::to_string(round); }
};

struct ChangePattern {
    const char* name;
    std::function<void(const PatternRound&)> run;
};

const ChangePattern kPatterns[] = {
    {"AFileWrittenThenRenamedTwiceInOneFolder",
     [](const PatternRound& r) {
         writeFile(r.tree.path("p/a" + r.n()), 100 + r.round);
         renameOrFail(r.tree.path("p/a" + r.n()), r.tree.path("p/b" + r.n()));
         renameOrFail(r.tree.path("p/b" + r.n()), r.tree.path("p/c" + r.n()));
     }},
    {"AFileWrittenThenRenamedTwiceOverFolders",
     [](const PatternRound& r) {
         writeFile(r.tree.path("p/a" + r.n()), 100 + r.round);
         renameOrFail(r.tree.path("p/a" + r.n()), r.tree.path("p/b" + r.n()));
         renameOrFail(r.tree.path("p/b" + r.n()), r.tree.path("q/c" + r.n()));
     }},
    {"AFileWrittenOverAnotherThenRenamedTwice",
     [](const PatternRound& r) {
         // The same names every round: each rename replaces the file of the round before.
         writeFile(r.tree.path("p/a"), 100 + r.round);
         renameOrFail(r.tree.path("p/a"), r.tree.path("p/b"));
         renameOrFail(r.tree.path("p/b"), r.tree.path("p/c"));
     }},
    {"AFileWrittenIntoAFolderRenamedAwayAndBack",
     [](const PatternRound& r) {
         const std::string folder = r.tree.path("d" + std::to_string(r.round % 7));
         writeFile(folder + "/f" + r.n(), 50 + r.round);
         renameOrFail(folder, r.tree.path("away"));
         renameOrFail(r.tree.path("away"), folder);
     }},
    {"AFileWrittenIntoAFolderMovedOutOfTheRootAndBack",
     [](const PatternRound& r) {
         const std::string folder = r.tree.path("d" + std::to_string(r.round % 7));
         writeFile(folder + "/g" + r.n(), 50 + r.round);
         renameOrFail(folder, r.outside.path("away"));
         renameOrFail(r.outside.path("away"), folder);
     }},
    {"AFileWrittenIntoANewFolderRenamedAwayAndBack",
     [](const PatternRound& r) {
         const std::string folder = r.tree.path("n" + r.n());
         r.tree.makeFolder("n" + r.n());
         writeFile(folder + "/f", 10 + r.round);
         renameOrFail(folder, r.tree.path("p/away"));
         renameOrFail(r.tree.path("p/away"), folder);
     }},
    {"AFolderMadeFilledAndRemoved",
     [](const PatternRound& r) {
         // Events of the file name a folder that is deleted by the time they are read.
         const std::string folder = r.tree.path("p/dyr" + r.n());
         ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
         writeFile(folder + "/f", 10);
         ASSERT_EQ(::unlink((folder + "/f").c_str()), 0);
         ASSERT_EQ(::rmdir(folder.c_str()), 0);
     }},
    {"AFolderSwappedForALinkOutOfTheRootRightAfterANewFolderAppearsInIt",
     [](const PatternRound& r) {
         // The link leads to a decoy beside the root holding a folder of the new one's name.
         const std::string folder = r.tree.makeFolder("sw" + r.n());
         ASSERT_EQ(::mkdir((folder + "/new").c_str(), 0755), 0);
         renameOrFail(folder, folder + "-old");
         ASSERT_EQ(::symlink(r.outside.path("decoy").c_str(), folder.c_str()), 0);
     }},
};

constexpr int kRounds = 300;

class WatchPatternTest : public ::testing::TestWithParam<std::tuple<TWatchMethod, size_t>> {
protected:
    TWatchMethod method() const { return std::get<0>(GetParam()); }
    const ChangePattern& pattern() const { return kPatterns[std::get<1>(GetParam())]; }
};

TEST_P(WatchPatternTest, RepeatedQuicklyEndsEqualToAFreshScan) {
    const WatchGround ground(method());
    if (!ground.whyNot().empty()) {
        GTEST_SKIP() << ground.whyNot();
    }
    const TempTree tree(ground.path());
    const TempTree outside(ground.path());
    tree.makeFolder("p");
    tree.makeFolder("q");
    for (int i = 0; i < 7; ++i) {
        tree.makeFile("d" + std::to_string(i) + "/base.bin", 10);
    }
    outside.makeFile("decoy/new/decoy-secret.bin", 5);
    RecordingListener view; // outlives the cache
    TDataCache cache;
    cache.setWatchMethod(method());
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return !root->isScanning(); }));
    ASSERT_EQ(root->getWatchThread()->watchMethod(), method());

    for (int round = 0; round < kRounds && !::testing::Test::HasFatalFailure(); ++round) {
        pattern().run({tree, outside, round});
    }
    EXPECT_EQ(awaitFreshScan(cache, root, tree.root(), method(), std::chrono::seconds(30)), "")
        << pattern().name;
    // Nothing outside the root ever entered the tree.
    for (const voluscope::testing::HeardChange& change : view.heard()) {
        EXPECT_EQ(change.path.find("decoy-secret"), std::string::npos) << change.path;
    }
    const TWriteGuard write(cache);
    cache.releaseRoot(&view, root->getRootNode());
}

std::string patternTestName(const ::testing::TestParamInfo<std::tuple<TWatchMethod, size_t>>& info) {
    return std::string(kPatterns[std::get<1>(info.param)].name) + "_" +
           std::string(platform::watchMethodName(std::get<0>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(EveryPatternBothMethods, WatchPatternTest,
                         ::testing::Combine(::testing::Values(TWatchMethod::inotify, TWatchMethod::fanotify),
                                            ::testing::Range<size_t>(0, std::size(kPatterns))),
                         patternTestName);

} // namespace

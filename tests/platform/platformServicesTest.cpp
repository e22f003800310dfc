// Clocks, paths, volumes, streams and error texts on the real system.
#include "platform/clock.h"
#include "platform/fileInfo.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "platform/systemError.h"
#include "platform/volume.h"
#include "support/tempMount.h"
#include "support/tempTree.h"
#include "util/scopeExit.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using namespace voluscope::platform;
using voluscope::testing::TempTree;

// Checks small platform services against the real system: time conversion, path folding, volume
// and file queries, extended attributes shown as streams, and error texts. The tests share no
// state and build what they need in a TempTree. Failures are expected as plain values: an errno
// code from queryFileInfo, zeros from the volume queries, a status with a code from listStreams.
// Where the surroundings matter, a test sets and restores them, as with the time zone, or skips
// itself, as with user attributes.
TEST(Clock, FileTimeOfAKnownDate) {
    // 2000-01-01 00:00:00 UTC, and a time with a fraction of a second.
    EXPECT_EQ(fileTimeFromUnix(946684800, 0), 125911584000000000ULL);
    // File times count steps of 100 ns from 1601, so 123456789 ns become 1234567 steps and the
    // last 89 ns are cut off, not rounded.
    EXPECT_EQ(fileTimeFromUnix(946684800, 123456789), 125911584001234567ULL);
    // Exactly the start of 1601, hence zero; the earlier time below must also give zero rather
    // than wrap round to a huge unsigned value.
    EXPECT_EQ(fileTimeFromUnix(-11644473600LL, 0), 0u);
    EXPECT_EQ(fileTimeFromUnix(-20000000000LL, 0), 0u) << "before 1601 means no date";
    EXPECT_EQ(unixSecondsFromFileTime(125911584001234567ULL), 946684800);
}

TEST(Clock, SystemTimeAndTickAdvance) {
    const uint64_t now = getSystemTimeAsFileTime();
    EXPECT_NEAR(static_cast<double>(unixSecondsFromFileTime(now)), static_cast<double>(time(nullptr)), 2.0);
    const uint32_t first = timeGetTime();
    usleep(20000);
    // The unsigned difference stays right if the tick wraps between the readings: from 4294967290
    // to 14 is 20. Asking for 15 after a 20 ms sleep leaves room for a coarse tick.
    EXPECT_GE(static_cast<uint32_t>(timeGetTime() - first), 15u);
}

TEST(Clock, ShortDateAndTimeTextsAreLocal) {
    // In UTC for the test only: the runner's own zone comes back afterwards.
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned. The optional keeps an
    // unset variable apart from an empty one, so it can be unset again.
    const std::optional<std::string> savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    const auto restore = [&savedZone] {
        savedZone ? setenv("TZ", savedZone->c_str(), 1) : unsetenv("TZ");
        tzset();
    };
    setenv("TZ", "UTC", 1);
    tzset();
    // The guard's function refers to savedZone, so it is declared later and therefore runs before
    // savedZone is destroyed.
    const voluscope::TScopeExit restoreZone(restore);
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds past midnight.
    EXPECT_EQ(formatShortDate(fileTimeFromUnix(946684800 + 3723, 0)), "01/01/00");
    EXPECT_EQ(formatShortTime(fileTimeFromUnix(946684800 + 3723, 0)), "01:02:03");
}

TEST(Paths, ExpandsToAbsoluteFoldedPaths) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"/", "/"},   {"/data", "/data"}, {"/data/", "/data/"}, {"/data//sub/./x/../y", "/data/sub/y"},
        {"/..", "/"}, {"/a/b/..", "/a"},  {"/a/b/../", "/a/"},  {"//", "/"},
    };
    for (const auto& c : cases) {
        // Folding works on the text, as these paths need not exist. A trailing slash survives, so
        // "/a/b/../" gives "/a/" but "/a/b/.." gives "/a", and ".." at the root stays there.
        EXPECT_EQ(expandPath(c.input), c.expected) << c.input;
    }
    char* cwd = getcwd(nullptr, 0);
    EXPECT_EQ(expandPath("rel/x"), joinPath(cwd, "rel/x"));
    // Given a null buffer, getcwd allocates one that the caller must free.
    free(cwd);
    EXPECT_EQ(joinPath("/", "a"), "/a");
    EXPECT_EQ(joinPath("/data", "a"), "/data/a");
}

TEST(Volume, MountPointsAndGeometry) {
    TempTree tree;
    EXPECT_TRUE(isMountPoint("/"));
    EXPECT_TRUE(isMountPoint("/proc"));
    EXPECT_TRUE(isMountPoint("/proc/"));
    EXPECT_FALSE(isMountPoint(tree.root()));
    EXPECT_FALSE(isMountPoint(tree.path("missing")));

    const TVolumeGeometry volume = queryVolume(tree.root());
    EXPECT_GT(volume.clusterSize, 0u);
    EXPECT_GT(volume.totalBytes, volume.freeBytes);
    EXPECT_GT(queryFreeBytes(tree.root()), 0);
    EXPECT_EQ(queryVolume(tree.path("missing")).totalBytes, 0u);
    EXPECT_EQ(queryFreeBytes(tree.path("missing")), 0);
}

TEST(FileInfo, ByPathAndWhenGone) {
    TempTree tree;
    const std::string file = tree.makeFile(".config", 4097);
    TFindData info;
    ASSERT_EQ(queryFileInfo(file, info), 0);
    EXPECT_EQ(info.size, 4097);
    EXPECT_EQ(info.attributes, 0x20u | 0x2u);
    EXPECT_EQ(queryFileInfo(tree.path("gone"), info), ENOENT);
    EXPECT_TRUE(isExistingDirectory(tree.root()));
    EXPECT_FALSE(isExistingDirectory(file));
}

TEST(Streams, UserAttributesAreStreams) {
    TempTree tree;
    if (!voluscope::testing::supportsUserAttributes(tree.root())) {
        GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
    }
    const std::string file = tree.makeFile("with-streams.txt", 1000);
    const std::string plain = tree.makeFile("plain.txt", 10);
    ASSERT_EQ(setxattr(file.c_str(), "user.Zone.Identifier", "12345678901234567890123456", 26, 0), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.thumb", "abc", 3, 0), 0);

    TStreamResult result = listStreams(file);
    ASSERT_EQ(result.status, TStreamQuery::ok);
    ASSERT_EQ(result.streams.size(), 2u);
    // Looked up by name because the order in which attributes are listed is not guaranteed.
    std::map<std::string, int64_t> byName;
    for (const auto& stream : result.streams) {
        byName[stream.name] = stream.size;
    }
    // The "user." prefix is dropped and the rest, inner dots included, is put between ":" and
    // ":$DATA". The file's own 1000 bytes are not listed as a stream.
    EXPECT_EQ(byName.at(":Zone.Identifier:$DATA"), 26);
    EXPECT_EQ(byName.at(":thumb:$DATA"), 3);

    EXPECT_TRUE(listStreams(plain).streams.empty());
    const TStreamResult gone = listStreams(tree.path("gone"));
    EXPECT_EQ(gone.status, TStreamQuery::cannotOpen);
    EXPECT_EQ(gone.code, static_cast<uint32_t>(ENOENT));
}

TEST(Streams, AListThatDoesNotFitIsAQueryFailure) {
    TempTree tree;
    if (!voluscope::testing::supportsUserAttributes(tree.root())) {
        GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
    }
    const std::string file = tree.makeFile("many.txt", 1);
    ASSERT_EQ(setxattr(file.c_str(), "user.first-attribute-name", "v", 1, 0), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.second-attribute-name", "v", 1, 0), 0);
    // ext4 keeps all attributes of a file in one block, far below the real list buffer, so
    // the overflow is shown with a buffer smaller than the list.
    const TStreamResult result = listStreams(file, 32);
    // The names take 26 and 27 bytes with their terminators, 53 together, so either would fit in
    // 32 bytes but both do not.
    EXPECT_EQ(result.status, TStreamQuery::queryFailed);
    EXPECT_EQ(result.code, static_cast<uint32_t>(ERANGE));
    EXPECT_TRUE(result.streams.empty());
}

TEST(SystemError, TextOfKnownAndUnknownCodes) {
    EXPECT_EQ(systemErrorText(EACCES).value_or(""), "Permission denied");
    // An unknown code gives no text at all, leaving the caller to choose a fallback.
    EXPECT_FALSE(systemErrorText(987654).has_value());
}

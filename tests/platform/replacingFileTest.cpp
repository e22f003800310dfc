// Outputs that replace their target only when complete: what an existing file, a link, a
// folder and a killed writer leave behind.
#include "platform/replacingFile.h"
#include "platform/safeFile.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using voluscope::platform::TReplacingFile;
using voluscope::platform::writeAll;
using voluscope::testing::TempTree;

namespace {

// Checks that output written through TReplacingFile reaches its target only at commit(). The order
// is open, writeAll on fd(), an optional flush, then commit; dropping the object earlier leaves
// the old file. After each step the helpers read back contents, folder listing and mode, and
// comparing the whole listing exposes any leftover working file. Links are followed to the file
// they name, and devices are written directly. The last test checks replaceFileContents for the
// same treatment of links.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Dot files are included and "." and ".." are not, so a hidden leftover also makes a comparison
// fail.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Gives 0 when stat fails, which no expected mode here equals. The mask keeps the set-id and
// sticky bits besides the nine permission bits.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(ReplacingFile, TheTargetChangesOnlyOnCommit) {
    const TempTree folder;
    const std::string target = folder.makeFile("report.txt");
    // The temporary stream is closed at the end of this statement, so "old" is on disk before the
    // writer opens the target.
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        TReplacingFile file;
        ASSERT_EQ(file.open(target), 0);
        ASSERT_EQ(writeAll(file.fd(), "half"), 0);
        EXPECT_EQ(contentOf(target), "old") << "written, not committed";
        // Dropped without commit.
    }
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(namesIn(folder.root()), std::set<std::string>{"report.txt"}) << "nothing left beside it";

    TReplacingFile file;
    ASSERT_EQ(file.open(target), 0);
    ASSERT_EQ(writeAll(file.fd(), "new"), 0);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(file.fd(), -1);
    EXPECT_EQ(contentOf(target), "new");
    // A file newly created in the target's place would not have 0640 by itself; the mode has to be
    // carried over.
    EXPECT_EQ(modeOf(target), 0640u) << "the replaced file's permissions are kept";
    EXPECT_EQ(namesIn(folder.root()), std::set<std::string>{"report.txt"});
}

TEST(ReplacingFile, LinksStayLinksAndTheirTargetIsReplaced) {
    const TempTree folder;
    const std::string real = folder.makeFile("dotfiles/settings.xml");
    std::ofstream(real) << "old";
    const std::string link = folder.path("settings.xml");
    ASSERT_EQ(::symlink("dotfiles/settings.xml", link.c_str()), 0);
    const std::string dangling = folder.path("new.xml");
    // This link's target does not exist yet, so the commit has to create dotfiles/created.xml and
    // not put a file where the link is.
    ASSERT_EQ(::symlink("dotfiles/created.xml", dangling.c_str()), 0);

    for (const std::string& path : {link, dangling}) {
        TReplacingFile file;
        ASSERT_EQ(file.open(path), 0) << path;
        ASSERT_EQ(writeAll(file.fd(), "new"), 0);
        ASSERT_EQ(file.commit(), 0) << path;
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << path;
        EXPECT_EQ(contentOf(path), "new") << path;
    }
    EXPECT_EQ(contentOf(real), "new");
    EXPECT_EQ(namesIn(folder.path("dotfiles")), (std::set<std::string>{"created.xml", "settings.xml"}));
}

TEST(ReplacingFile, WhatCannotBeReplacedIsRefusedAtOpen) {
    const TempTree folder;
    folder.makeFolder("sub");
    const std::string loop = folder.path("loop");
    // The link names itself, so resolving it never reaches a file and ends in ELOOP.
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {folder.path("sub"), EISDIR},
        {folder.path("missing/out.txt"), ENOENT},
        {loop, ELOOP},
    };
    for (const auto& c : cases) {
        TReplacingFile file;
        // The errno code comes from open itself, before a caller has produced any output. ENOENT
        // is due to the missing folder; a missing file in an existing folder is accepted, as the
        // dangling link shows.
        EXPECT_EQ(file.open(c.path), c.code) << c.path;
        EXPECT_EQ(file.fd(), -1);
    }
}

TEST(ReplacingFile, DevicesAreWrittenInPlace) {
    TReplacingFile null;
    ASSERT_EQ(null.open("/dev/null"), 0);
    // Renaming a finished file over /dev/null would put an ordinary file where the device was, so
    // the device itself is opened.
    EXPECT_TRUE(null.inPlace());
    ASSERT_EQ(writeAll(null.fd(), "gone"), 0);
    EXPECT_EQ(null.commit(), 0);

    TReplacingFile full;
    ASSERT_EQ(full.open("/dev/full"), 0);
    EXPECT_EQ(writeAll(full.fd(), "x"), ENOSPC) << "a device's failure shows at the write";
}

// A writer killed while it writes, before and after its flush, leaves the old file and
// nothing else.
TEST(ReplacingFile, AKilledWriterLeavesTheOldFile) {
    const TempTree folder;
    const std::string target = folder.makeFile("scan.json");
    std::ofstream(target) << "old";
    // Both rounds use the same target, so the second also starts from what the first killed writer
    // left.
    for (const bool flushed : {false, true}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into gtest, where it would run the parent's remaining tests
        // and cleanup a second time; it ends by _exit or by the signal.
        if (child == 0) {
            TReplacingFile file;
            // 1 << 20 is 1048576 bytes, enough for a real amount of unfinished output to exist at
            // the kill.
            if (file.open(target) != 0 || writeAll(file.fd(), std::string(1 << 20, 'n')) != 0) {
                ::_exit(1);
            }
            if (flushed) {
                file.flush();
            }
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that failed to open or write exits with 1 and is not signalled, so a failed
        // setup cannot pass as a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer got as far as its kill";
        EXPECT_EQ(contentOf(target), "old");
        // SIGKILL cannot be caught, so no destructor tidies up in the child; unfinished output
        // must not have a name in this folder at that moment.
        EXPECT_EQ(namesIn(folder.root()), std::set<std::string>{"scan.json"});
    }
}

TEST(SafeFile, ReplacedContentsThroughALinkKeepTheLink) {
    const TempTree folder;
    const std::string real = folder.makeFile("dotfiles/VoluscopeConfig.xml");
    const std::string link = folder.path("config/VoluscopeConfig.xml");
    folder.makeFolder("config");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // A false result means success here, as the new contents below confirm.
    EXPECT_FALSE(voluscope::platform::replaceFileContents(link, "<settings/>"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contentOf(real), "<settings/>");
    // The link's own folder gains no file either.
    EXPECT_EQ(namesIn(folder.path("config")), std::set<std::string>{"VoluscopeConfig.xml"});
}

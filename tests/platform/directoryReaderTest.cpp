// Directory enumeration on real fixtures: attribute synthesis, odd names, deep trees.
#include "platform/directoryReader.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "support/tempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

using namespace voluscope;
using namespace voluscope::platform;
using voluscope::testing::TempTree;

namespace {

// Lists real folders through DirectoryReader and compares what comes back with fixtures built by
// system calls. In the attribute tests readAll drains one reader into a map from name to Entry, so
// checks look entries up by name and do not depend on the order in which the kernel returns them.
// The error and deep-tree tests drive the reader directly, because they need its error code or its
// descriptor. The deep-tree test also checks queryFileInfo on a path too long for one system call.
struct Entry {
    uint32_t attributes;
    int64_t size;
    int64_t allocated;
    uint64_t lastWriteTime;
};

// The error is checked after the loop because a false from next() ends a finished listing and a
// failed one alike. The checks are EXPECT, not ASSERT, since gtest's ASSERT macros return without
// a value and do not compile in a function that returns a map.
std::map<std::string, Entry> readAll(const std::string& path) {
    DirectoryReader reader;
    EXPECT_TRUE(reader.open(path)) << path;
    std::map<std::string, Entry> entries;
    TFindData data;
    while (reader.next(data)) {
        // The name is copied into its own string because data is filled again on the next turn.
        entries[std::string(data.name)] = {data.attributes, data.size, data.allocatedSize,
                                           data.lastWriteTime};
    }
    EXPECT_EQ(reader.error(), 0);
    return entries;
}

} // namespace

TEST(DirectoryReader, SynthesisesAttributesForEveryKindOfEntry) {
    TempTree tree;
    tree.makeFile("plain.txt", 1000);
    tree.makeFile(".hidden", 10);
    const std::string readOnly = tree.makeFile("readonly.txt", 5);
    // Mode 0444 has no write bit for anyone, which is what READONLY is derived from below.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    tree.makeSparseFile("sparse.bin", 10 * 1024 * 1024);
    tree.makeFolder("folder");
    ASSERT_EQ(::symlink("plain.txt", tree.path("link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("folder").c_str(), tree.path("folderlink").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0644), 0);
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so the name survives only if it is
    // passed through as raw bytes.
    const std::string oddName = "bad\xff\xfe name\nwith newline";
    tree.makeFile(oddName, 3);

    const auto entries = readAll(tree.root());
    ASSERT_EQ(entries.size(), 11u); // nine entries plus "." and ".."

    // Only the directory bit is compared, because ".." lies outside the fixture and its other bits
    // are not under the test's control.
    EXPECT_EQ(entries.at(".").attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries.at("..").attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

    const Entry& plain = entries.at("plain.txt");
    EXPECT_EQ(plain.attributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(plain.size, 1000);
    EXPECT_GE(plain.allocated, 1000);
    EXPECT_GT(plain.lastWriteTime, 0u);

    EXPECT_EQ(entries.at(".hidden").attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(entries.at("readonly.txt").attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);

    const Entry& sparse = entries.at("sparse.bin");
    EXPECT_EQ(sparse.attributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE);
    EXPECT_EQ(sparse.size, 10 * 1024 * 1024);
    EXPECT_LT(sparse.allocated, sparse.size);

    EXPECT_EQ(entries.at("folder").attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries.at("folder").size, 0);

    // Links are reported as reparse points and never followed: no directory bit, and the
    // size is the link's own, not its target's.
    EXPECT_EQ(entries.at("link").attributes, FILE_ATTRIBUTE_REPARSE_POINT);
    // A symbolic link's size is the length of its target text: "plain.txt" gives 9, not the 1000
    // bytes of the file.
    EXPECT_NE(entries.at("link").size, 1000);
    EXPECT_EQ(entries.at("folderlink").attributes, FILE_ATTRIBUTE_REPARSE_POINT);

    EXPECT_EQ(entries.at("pipe").attributes, FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(entries.at(oddName).size, 3);
}

TEST(DirectoryReader, MountPointsBelowAFolderAreReparsePoints) {
    const auto entries = readAll("/");
    // Stops here if /proc is absent, since at() below would throw.
    ASSERT_TRUE(entries.count("proc"));
    EXPECT_EQ(entries.at("proc").attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(DirectoryReader, ReportsWhyAFolderCannotBeOpened) {
    TempTree tree;
    DirectoryReader reader;
    EXPECT_FALSE(reader.open(tree.path("missing")));
    EXPECT_EQ(reader.error(), ENOENT);
    tree.makeFile("file");
    EXPECT_FALSE(reader.open(tree.path("file")));
    EXPECT_EQ(reader.error(), ENOTDIR);
    // The link leads to an existing folder, so a refusal can only come from it being a link.
    ASSERT_EQ(::symlink(tree.root().c_str(), tree.path("link").c_str()), 0);
    EXPECT_FALSE(reader.open(tree.path("link"))) << "a link to a folder must not be followed";
}

TEST(DirectoryReader, WalksTreesDeeperThanPathMax) {
    TempTree tree;
    const std::string component(100, 'd');
    // With Linux's PATH_MAX of 4096 this is 40 + 10 = 50 levels. Each adds a slash and 100
    // characters, 5050 in all, which is past the limit.
    const int depth = PATH_MAX / 100 + 10;
    UniqueFd current(::open(tree.root().c_str(), O_PATH | O_DIRECTORY));
    std::string fullPath = tree.root();
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(current.get(), component.c_str(), 0755), 0);
        // The argument is evaluated before reset() runs, so the parent descriptor is still open
        // while the child is opened from it.
        current.reset(::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY));
        ASSERT_TRUE(current.valid());
        fullPath += "/" + component;
    }
    const int fileFd = ::openat(current.get(), "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fileFd, 0);
    ASSERT_EQ(::write(fileFd, "12345", 5), 5);
    ::close(fileFd);
    ASSERT_GT(fullPath.size(), static_cast<size_t>(PATH_MAX));

    // Down the chain by descriptors.
    auto reader = std::make_unique<DirectoryReader>();
    ASSERT_TRUE(reader->open(tree.root()));
    for (int level = 0; level < depth; ++level) {
        auto child = std::make_unique<DirectoryReader>();
        // The parent reader must stay alive until openAt has used its descriptor; the move below
        // then destroys it.
        ASSERT_TRUE(child->openAt(reader->fd(), component.c_str())) << level;
        reader = std::move(child);
    }
    TFindData data;
    bool found = false;
    while (reader->next(data)) {
        found = found || (data.name == "deep.txt" && data.size == 5);
    }
    EXPECT_TRUE(found);

    // And by the full path, which no single system call accepts.
    TFindData info;
    ASSERT_EQ(queryFileInfo(fullPath + "/deep.txt", info), 0);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.attributes, FILE_ATTRIBUTE_ARCHIVE);
}

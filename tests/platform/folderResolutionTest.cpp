// Resolving folders without being misled: an open folder's path as the kernel names it,
// with a deleted folder's "(deleted)" path told apart from a folder really named so; and
// folders opened below a root name by name, where a link on the way leads nowhere.
#include "platform/descriptorPath.h"
#include "platform/folderBeneath.h"
#include "platform/uniqueFd.h"
#include "support/tempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

using namespace voluscope::platform;
using voluscope::testing::TempTree;

namespace {

UniqueFd openFolderPath(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(FolderPathOfDescriptor, DeletedFoldersHaveNoPathAndFoldersNamedLikeThemKeepTheirs) {
    const TempTree tree;
    const std::string real = tree.makeFolder("dyr121588 (deleted)");
    const UniqueFd named = openFolderPath(real);
    ASSERT_TRUE(named.valid());
    EXPECT_EQ(folderPathOfDescriptor(named.get()), real);

    // A folder that was deleted while open: the kernel names it "<path> (deleted)", and
    // here a real folder of that name even exists beside it.
    const std::string doomed = tree.makeFolder("dyr121588");
    const UniqueFd open = openFolderPath(doomed);
    ASSERT_TRUE(open.valid());
    ASSERT_EQ(::rmdir(doomed.c_str()), 0);
    EXPECT_EQ(folderPathOfDescriptor(open.get()), "");

    // A renamed folder is named where it is now; a file is no folder.
    const std::string moved = tree.path("moved");
    ASSERT_EQ(std::rename(real.c_str(), moved.c_str()), 0);
    EXPECT_EQ(folderPathOfDescriptor(named.get()), moved);
    tree.makeFile("file.txt", 1);
    const UniqueFd file(::open(tree.path("file.txt").c_str(), O_PATH | O_CLOEXEC));
    EXPECT_EQ(folderPathOfDescriptor(file.get()), "");
}

} // namespace

namespace {

TEST(OpenFolderBeneath, OpensNameByNameAndRefusesLinksOnTheWay) {
    const TempTree tree;
    const TempTree outside;
    tree.makeFile("a/b/c/f.bin", 1);
    outside.makeFile("c/secret.bin", 1);
    const UniqueFd opened = openFolderBeneath(tree.root(), {"a", "b", "c"});
    ASSERT_TRUE(opened.valid()) << errno;
    TFindData info;
    EXPECT_EQ(queryFileInfoAt(opened.get(), "f.bin", info), 0);
    EXPECT_EQ(info.size, 1);
    EXPECT_EQ(queryFileInfoAt(opened.get(), "missing", info), ENOENT);

    // "b" swapped for a link to a folder outside the root.
    ASSERT_EQ(std::rename(tree.path("a/b").c_str(), tree.path("a/b-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("a/b").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(openFolderBeneath(tree.root(), {"a", "b", "c"}).valid());
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    EXPECT_FALSE(openFolderBeneath(tree.root(), {"a", "b"}).valid());
    // Names are single components: no way up or across.
    EXPECT_FALSE(openFolderBeneath(tree.root(), {"a", ".."}).valid());
    EXPECT_FALSE(openFolderBeneath(tree.root(), {"a/b-old"}).valid());
    EXPECT_TRUE(openFolderBeneath(tree.root(), {"a", "b-old", "c"}).valid());
}

} // namespace

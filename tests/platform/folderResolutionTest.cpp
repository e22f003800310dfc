// Resolving folders without being misled: an open folder's path as the kernel names it,
// with a deleted folder's "(deleted)" path told apart from a folder really named so.
#include "platform/descriptorPath.h"
#include "platform/uniqueFd.h"
#include "support/tempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

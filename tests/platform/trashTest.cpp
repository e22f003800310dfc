// The freedesktop trash on real files: the home trash made where it is missing, names that
// are taken, the trash of another file system, and failures that leave the item in place.
#include "platform/trash.h"
#include "support/tempMount.h"
#include "support/tempTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace voluscope::platform;
using voluscope::testing::TempMount;
using voluscope::testing::TempTree;

namespace {

// XDG_DATA_HOME set for one test, put back afterwards.
class DataHome {
public:
    explicit DataHome(const std::string& value) {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) {
            previous_ = previous;
        }
        setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
    ~DataHome() {
        if (previous_) {
            setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::optional<std::string> previous_;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Trash, AMissingDataFolderIsMadeAndTheItemGoesIntoIt) {
    TempTree tree;
    const std::string file = tree.makeFile("work/report one.txt", 100);
    const DataHome home(tree.path("not/yet/there"));

    const TTrashResult result = moveToTrash(file);
    ASSERT_TRUE(result.moved) << result.error;
    EXPECT_EQ(result.trashedPath, tree.path("not/yet/there/Trash/files/report one.txt"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(result.trashedPath));
    const std::string info = readFile(tree.path("not/yet/there/Trash/info/report one.txt.trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + trashInfoPath(file) + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_NE(info.find("%20one.txt"), std::string::npos) << "the path is written URL-escaped";
    const auto mode = std::filesystem::status(tree.path("not/yet/there/Trash")).permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_all) << "only the owner's";
}

TEST(Trash, ATakenNameGetsANumberAndFoldersGoWhole) {
    TempTree tree;
    const DataHome home(tree.path("data"));
    ASSERT_TRUE(moveToTrash(tree.makeFile("a/same.txt", 1)).moved);
    const std::string second = tree.makeFile("b/same.txt", 2);
    const TTrashResult again = moveToTrash(second);
    ASSERT_TRUE(again.moved) << again.error;
    EXPECT_EQ(again.trashedPath, tree.path("data/Trash/files/same.txt.2"));
    EXPECT_TRUE(std::filesystem::exists(tree.path("data/Trash/info/same.txt.2.trashinfo")));

    tree.makeFile("folder/inner/x.bin", 10);
    const TTrashResult folder = moveToTrash(tree.path("folder"));
    ASSERT_TRUE(folder.moved) << folder.error;
    EXPECT_TRUE(std::filesystem::exists(tree.path("data/Trash/files/folder/inner/x.bin")));
}

TEST(Trash, WithoutARealTrashTheItemStaysAndNothingLandsInTheCurrentFolder) {
    TempTree tree;
    const std::string file = tree.makeFile("keep.txt", 10);
    tree.makeFile("plain", 1);
    TempTree current;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(current.root());

    struct Case {
        const char* dataHome;
        const char* why;
    };
    for (const Case& c : {Case{"plain/data", "the data folder cannot be made below a file"},
                          Case{"relative/data", "a relative XDG_DATA_HOME and no HOME"}}) {
        const std::string value = c.dataHome[0] == 'r' ? c.dataHome : tree.path(c.dataHome);
        const DataHome home(value);
        const char* homeVariable = std::getenv("HOME");
        const std::string keptHome = homeVariable ? homeVariable : "";
        if (c.dataHome[0] == 'r') {
            unsetenv("HOME");
        }
        const TTrashResult result = moveToTrash(file);
        if (homeVariable) {
            setenv("HOME", keptHome.c_str(), 1);
        }
        EXPECT_FALSE(result.moved) << c.why;
        EXPECT_FALSE(result.error.empty()) << c.why;
        EXPECT_TRUE(std::filesystem::exists(file)) << c.why;
    }
    EXPECT_TRUE(std::filesystem::is_empty(current.root())) << "no files/ or info/ in the current folder";
    std::filesystem::current_path(before);
}

TEST(Trash, AnItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    TempMount mount;
    if (!mount.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    }
    TempTree tree;
    const DataHome home(tree.path("data"));
    TempTree onMount(mount.path());
    const std::string file = onMount.makeFile("big.iso", 100);
    const TTrashResult result = moveToTrash(file);
    ASSERT_TRUE(result.moved) << result.error;
    const std::string trash = mount.path() + "/.Trash-" + std::to_string(getuid());
    EXPECT_EQ(result.trashedPath, trash + "/files/big.iso");
    // Paths in a file system's own trash are relative to its top.
    const std::string relative = file.substr(mount.path().size() + 1);
    EXPECT_NE(readFile(trash + "/info/big.iso.trashinfo").find("\nPath=" + trashInfoPath(relative) + "\n"),
              std::string::npos);
}

TEST(Trash, InfoPathsEscapeEverythingButSafeCharacters) {
    EXPECT_EQ(trashInfoPath("/home/me/a b/c%d/é.txt"), "/home/me/a%20b/c%25d/%C3%A9.txt");
    EXPECT_EQ(trashInfoPath("/x/A-z_0.9~"), "/x/A-z_0.9~");
    EXPECT_EQ(trashInfoPath(std::string("/bad\xff", 5)), "/bad%FF");
}

TEST(Trash, GivenItsFolderTheEntryThereGoesWhateverThePathLeadsToNow) {
    TempTree tree;
    TempTree outside;
    const std::string file = tree.makeFile("work/item.txt", 10);
    outside.makeFile("item.txt", 20); // what the path would lead to through a link
    const DataHome home(tree.path("data"));
    const int folder = ::open(tree.path("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The item's folder is swapped for a link to a folder outside.
    ASSERT_EQ(std::rename(tree.path("work").c_str(), tree.path("work-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("work").c_str()), 0);

    const TTrashResult result = moveToTrash(file, folder);
    ::close(folder);
    ASSERT_TRUE(result.moved) << result.error;
    EXPECT_FALSE(std::filesystem::exists(tree.path("work-old/item.txt")));
    EXPECT_TRUE(std::filesystem::exists(outside.path("item.txt"))) << "nothing outside is touched";
    EXPECT_EQ(std::filesystem::file_size(result.trashedPath), 10u);
    EXPECT_NE(readFile(tree.path("data/Trash/info/item.txt.trashinfo")).find("Path=" + trashInfoPath(file)),
              std::string::npos);
}

// Holding a tree against an earlier one: matched by path below the two roots, new, grown,
// shrunk and deleted elements, renames, a folder that became a file, odd names, and the
// change list in its order.
#include "model/scanComparison.h"
#include "model/ncduReader.h"
#include "support/recordingProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace voluscope {
namespace {

using testing::RecordingProxy;

// A loaded tree and the proxy its nodes live with.
struct Loaded {
    RecordingProxy proxy;
    TRootNodePtr root;
};

std::shared_ptr<Loaded> load(const std::string& entries, const std::string& rootName) {
    auto loaded = std::make_shared<Loaded>();
    const std::string text =
        R"([1,2,{"progname":"voluscope","timestamp":1},[{"name":")" + rootName + "\"}," + entries + "]]";
    TNcduLoad result = loadNcduText(text, loaded->proxy);
    EXPECT_EQ(result.error, "") << text;
    loaded->root = std::move(result.root);
    return loaded;
}

std::string file(const std::string& name, int64_t diskSize) {
    return R"({"name":")" + name + R"(","asize":)" + std::to_string(diskSize) + R"(,"dsize":)" +
           std::to_string(diskSize) + "}";
}

std::string folder(const std::string& name, const std::string& entries) {
    std::string text = R"([{"name":")" + name + "\"}";
    if (!entries.empty()) {
        text += ',';
        text += entries;
    }
    text += ']';
    return text;
}

// The change list, one line each: kind, path, old and new disk size.
std::string changeLines(const TScanComparison& comparison, const TFileSystemNode& from) {
    std::string text;
    for (const TChangeEntry& entry : listChanges(comparison, from)) {
        text += std::string(changeKindWord(entry.change.kind)) + " " + entry.path + " " +
                std::to_string(entry.change.oldSize) + " " + std::to_string(entry.change.newSize) + "\n";
    }
    return text;
}

const TFileSystemNode& child(const TFileSystemNode& node, std::string_view name) {
    for (int32_t index = 0; index < node.getChildCount(); ++index) {
        if (node.getChild(index)->getName() == name) {
            return *node.getChild(index);
        }
    }
    ADD_FAILURE() << "no child " << name;
    return node;
}

TEST(ScanComparison, EveryKindOfChangeBelowRootsOfOtherNames) {
    // The earlier scan was of another path: elements match by their path below the roots.
    const auto earlier = load(file("same", 100) + "," + file("grows", 100) + "," + file("shrinks", 300) +
                                  "," + file("goes", 50) + "," + file("old name", 70) + "," +
                                  folder("gone", file("a", 10) + "," + file("b", 20)) + "," +
                                  folder("becomes file", file("x", 5)) + "," + file("becomes folder", 8) +
                                  "," + folder("kept", file("inner", 1000) + "," + file("lost", 1)),
                              "/mnt/old/data");
    // Another order of the same entries, as another directory listing gives them.
    const auto current = load(folder("kept", file("inner", 1500)) + "," + file("becomes file", 9) + "," +
                                  folder("becomes folder", file("y", 4)) + "," + file("new name", 70) + "," +
                                  file("shrinks", 100) + "," + file("grows", 250) + "," + file("same", 100) +
                                  "," + folder("fresh", file("z", 30)) + "," + file("added", 2000),
                              "/data");
    const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier);
    ASSERT_TRUE(comparison);

    const TFileSystemNode& root = *current->root;
    EXPECT_EQ(comparison->earlierOf(root), earlier->root.get());
    const TElementChange grows = comparison->changeOf(child(root, "grows"));
    EXPECT_EQ(grows.kind, TChangeKind::grown);
    EXPECT_EQ(grows.oldSize, 100);
    EXPECT_EQ(grows.newSize, 250);
    EXPECT_EQ(grows.difference(), 150);
    EXPECT_EQ(comparison->changeOf(child(root, "shrinks")).kind, TChangeKind::shrunk);
    EXPECT_EQ(comparison->changeOf(child(root, "shrinks")).difference(), -200);
    EXPECT_EQ(comparison->changeOf(child(root, "same")).kind, TChangeKind::unchanged);
    EXPECT_EQ(comparison->changeOf(child(root, "added")).kind, TChangeKind::added);
    EXPECT_EQ(comparison->changeOf(child(root, "added")).oldSize, 0);
    EXPECT_EQ(comparison->changeOf(child(root, "new name")).kind, TChangeKind::added);
    EXPECT_EQ(comparison->changeOf(child(root, "becomes file")).kind, TChangeKind::added);
    EXPECT_EQ(comparison->changeOf(child(root, "becomes folder")).kind, TChangeKind::added);
    // A folder below a new folder is new with it.
    EXPECT_EQ(comparison->changeOf(child(child(root, "fresh"), "z")).kind, TChangeKind::added);
    // A folder's change is that of its total.
    EXPECT_EQ(comparison->changeOf(child(root, "kept")).kind, TChangeKind::grown);
    EXPECT_EQ(comparison->changeOf(child(root, "kept")).difference(), 499);

    // What went: the renamed file's old name, the removed file and folder, and both
    // elements whose kind changed; below "kept" the file it lost.
    std::string goneHere;
    for (const TFileSystemNode* gone : comparison->deletedIn(root)) {
        goneHere += std::string(gone->getName()) + ";";
    }
    EXPECT_EQ(goneHere, "becomes file;becomes folder;goes;gone;old name;");
    EXPECT_EQ(comparison->deletedSizeIn(root), 5 + 8 + 30 + 50 + 70);
    ASSERT_EQ(comparison->deletedIn(child(root, "kept")).size(), 1u);
    EXPECT_EQ(comparison->deletedIn(child(root, "kept"))[0]->getName(), "lost");
    EXPECT_TRUE(comparison->deletedIn(child(root, "fresh")).empty());
    EXPECT_EQ(comparison->deletedCount(), 6u);

    // Largest difference first, ties by path; unchanged files and changed folders that
    // exist in both are left out.
    EXPECT_EQ(changeLines(*comparison, root), "new /data/added 0 2000\n"
                                              "grown /data/kept/inner 1000 1500\n"
                                              "shrunk /data/shrinks 300 100\n"
                                              "grown /data/grows 100 250\n"
                                              "new /data/new name 0 70\n"
                                              "deleted /data/old name 70 0\n"
                                              "deleted /data/goes 50 0\n"
                                              "new /data/fresh 0 30\n"
                                              "deleted /data/gone 30 0\n"
                                              "new /data/becomes file 0 9\n"
                                              "deleted /data/becomes folder 8 0\n"
                                              "deleted /data/becomes file 5 0\n"
                                              "new /data/becomes folder 0 4\n"
                                              "deleted /data/kept/lost 1 0\n");
    // From a folder down: only what lies below it.
    EXPECT_EQ(changeLines(*comparison, child(root, "kept")), "grown /data/kept/inner 1000 1500\n"
                                                             "deleted /data/kept/lost 1 0\n");
    EXPECT_EQ(changeLines(*comparison, child(root, "fresh")), "new /data/fresh 0 30\n");
}

TEST(ScanComparison, OddNamesMatchByteForByte) {
    // Names that differ only in case, in a trailing blank or in one byte that is no UTF-8;
    // quotes, backslashes and line breaks inside names.
    const std::string odd = "\\\"quoted\\\" back\\\\slash\\nline";
    const auto earlier = load(file("Case", 1) + "," + file("blank ", 2) + "," + file("\xff\xfe", 3) + "," +
                                  file(odd, 4) + "," + folder("d\xe9j\xe0", file("\xc3\xa9t\xc3\xa9", 5)),
                              "/r");
    const auto current = load(file("case", 1) + "," + file("blank", 2) + "," + file("\xff\xfe", 13) + "," +
                                  file(odd, 14) + "," + folder("d\xe9j\xe0", file("\xc3\xa9t\xc3\xa9", 15)),
                              "/r");
    const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier);
    ASSERT_TRUE(comparison);
    const TFileSystemNode& root = *current->root;
    EXPECT_EQ(comparison->changeOf(child(root, "\xff\xfe")).kind, TChangeKind::grown);
    EXPECT_EQ(comparison->changeOf(child(root, "\"quoted\" back\\slash\nline")).difference(), 10);
    EXPECT_EQ(comparison->changeOf(child(child(root, "d\xe9j\xe0"), "\xc3\xa9t\xc3\xa9")).difference(), 10);
    EXPECT_EQ(comparison->changeOf(child(root, "case")).kind, TChangeKind::added);
    EXPECT_EQ(comparison->changeOf(child(root, "blank")).kind, TChangeKind::added);
    EXPECT_EQ(comparison->deletedCount(), 2u);
}

TEST(ScanComparison, EmptyAndIdenticalTrees) {
    const auto empty = load(file("only", 0), "/e");
    const auto same = load(file("only", 0), "/e");
    const auto comparison = TScanComparison::compare(*same->root, *empty->root, empty);
    ASSERT_TRUE(comparison);
    EXPECT_EQ(changeLines(*comparison, *same->root), "");
    EXPECT_EQ(comparison->matchedCount(), 2u);

    // Everything new against an empty earlier root: the new elements are listed, their
    // contents go with them.
    const auto bare = load(folder("sub", ""), "/e");
    const auto grown = load(folder("sub", file("f", 10)) + "," + folder("more", file("g", 20)), "/e");
    const auto again = TScanComparison::compare(*grown->root, *bare->root, bare);
    ASSERT_TRUE(again);
    EXPECT_EQ(changeLines(*again, *grown->root), "new /e/more 0 20\n"
                                                 "new /e/sub/f 0 10\n");
}

TEST(ScanComparison, APseudoElementPerFolderHoldsWhatWentWithoutTouchingTheTree) {
    const auto earlier =
        load(folder("lost", file("a", 100) + "," + file("b", 50) + "," + file("c", 7)) + "," +
                 folder("emptied", file("nothing", 0)) + "," + folder("same", file("d", 9)),
             "/p");
    const auto current =
        load(folder("lost", file("c", 7)) + "," + folder("emptied", "") + "," + folder("same", file("d", 9)),
             "/p");
    const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier);
    ASSERT_TRUE(comparison);
    const TFileSystemNode& lost = child(*current->root, "lost");
    const TDeletedSinceNode* gone = comparison->deletedSinceNodeOf(lost);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->getName(), "Deleted since: 2 elements");
    EXPECT_EQ(gone->getDiskSize(), 150);
    EXPECT_EQ(gone->getParent(), &lost);
    EXPECT_EQ(gone->getFullPath(), "/p/lost/Deleted since: 2 elements");
    EXPECT_TRUE(gone->isPseudo());
    EXPECT_FALSE(gone->isElement());
    // Beside the folder's children, not one of them: the tree is as it was loaded.
    EXPECT_EQ(lost.getChildCount(), 1);
    EXPECT_EQ(lost.getDiskSize(), 7);
    EXPECT_EQ(current->root->getDiskSize(), 16);
    // Nothing for a folder that lost only empty files, nor for one that lost nothing.
    EXPECT_EQ(comparison->deletedSinceNodeOf(child(*current->root, "emptied")), nullptr);
    EXPECT_EQ(comparison->deletedIn(child(*current->root, "emptied")).size(), 1u);
    EXPECT_EQ(comparison->deletedSinceNodeOf(child(*current->root, "same")), nullptr);
    EXPECT_EQ(comparison->deletedSinceNodeOf(*current->root), nullptr);
}

TEST(ScanComparison, CancelledMatchGivesNothing) {
    std::string entries;
    for (int index = 0; index < 3000; ++index) {
        if (index > 0) {
            entries += ',';
        }
        std::string name = std::to_string(index);
        name.insert(0, 1, 'f');
        entries += folder(name, file("x", 1));
    }
    const auto earlier = load(entries, "/c");
    const auto current = load(entries, "/c");
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(TScanComparison::compare(*current->root, *earlier->root, earlier, &cancelled));
    const std::atomic<bool> running{false};
    const auto comparison = TScanComparison::compare(*current->root, *earlier->root, earlier, &running);
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->matchedCount(), 6001u);
    EXPECT_LT(comparison->memoryBytes(), 6001u * 40);
}

} // namespace
} // namespace voluscope

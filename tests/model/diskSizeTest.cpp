// Sizes as the file system counts them, on real temporary trees: a file's disk size is its
// allocated bytes on every kind of root, and the names of a hard-linked file share its
// sizes, re-divided when a rescan finds another link count, so that every sum counts the
// file once.
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

using namespace voluscope;
using voluscope::testing::allocatedBytes;
using voluscope::testing::makeHardLink;
using voluscope::testing::Notification;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;
using voluscope::testing::TestScanControl;

namespace {

void scan(RecordingProxy& proxy, TFileSystemNode* folder) {
    TestScanControl control;
    const TReadGuard read(proxy);
    static_cast<TFolderNode*>(folder)->scanFolder(control, 0);
}

const TFileSystemNode* nodeAt(const TFileSystemNode* node, std::string_view relative) {
    while (node && !relative.empty()) {
        const size_t separator = relative.find('/');
        node = node->findChild(relative.substr(0, separator), -1);
        relative = separator == std::string_view::npos ? std::string_view{} : relative.substr(separator + 1);
    }
    return node;
}

// The first container whose stored sizes are not the sums over its children, or "".
std::string firstUnevenSum(const TFileSystemNode* node) {
    if (node->getChildCount() == 0) {
        return "";
    }
    int64_t size = 0;
    int64_t disk = 0;
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        const TFileSystemNode* child = node->getChild(i);
        size += child->getStoredSize();
        disk += child->getStoredDiskSize();
        if (std::string uneven = firstUnevenSum(child); !uneven.empty()) {
            return uneven;
        }
    }
    return size == node->getStoredSize() && disk == node->getStoredDiskSize() ? "" : node->getFullPath();
}

// Allocated bytes of every regular file below `root`, each inode once, as du counts them
// (folders left out: they carry no size here).
int64_t allocatedOfUniqueFiles(const std::string& root) {
    std::set<std::pair<dev_t, ino_t>> seen;
    int64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            seen.insert({info.st_dev, info.st_ino}).second) {
            total += static_cast<int64_t>(info.st_blocks) * 512;
        }
    }
    return total;
}

} // namespace

TEST(DiskSize, IsTheAllocatedBytesOnFolderRootsAndDriveRootsAlike) {
    TempTree tree;
    const std::string tiny = tree.makeFile("tiny", 1);
    const std::string sparse = tree.makeSparseFile("sparse.img", 8 << 20);
    const std::string plain = tree.makeFile("plain.bin", 10000);
    struct stat tinyInfo {};
    ASSERT_EQ(::lstat(tiny.c_str(), &tinyInfo), 0);
    ASSERT_GT(allocatedBytes(tiny), 1) << "a 1-byte file occupies at least a block";
    if (tinyInfo.st_blksize == 4096) {
        EXPECT_EQ(allocatedBytes(tiny), 4096) << "ext4 and tmpfs give a 1-byte file one 4 KB block";
    }
    ASSERT_LT(allocatedBytes(sparse), 1 << 20) << "the file system keeps the sparse file's hole";

    // A folder root has no drive figures; a drive root's cluster size changes nothing now.
    for (const int64_t clusterSize : {int64_t{0}, int64_t{4096}, int64_t{65536}}) {
        SCOPED_TRACE("cluster size " + std::to_string(clusterSize));
        RecordingProxy proxy;
        proxy.clusterSize = clusterSize;
        TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
        scan(proxy, root.get());
        const struct {
            const char* name;
            int64_t size;
            int64_t diskSize;
        } expected[] = {
            {"tiny", 1, allocatedBytes(tiny)},
            // The size of a sparse file is what it occupies (as for compressed files).
            {"sparse.img", allocatedBytes(sparse), allocatedBytes(sparse)},
            {"plain.bin", 10000, allocatedBytes(plain)},
        };
        int64_t totalDisk = 0;
        for (const auto& file : expected) {
            const TFileSystemNode* node = nodeAt(root.get(), file.name);
            ASSERT_NE(node, nullptr) << file.name;
            EXPECT_EQ(node->getSize(), file.size) << file.name;
            EXPECT_EQ(node->getDiskSize(), file.diskSize) << file.name;
            EXPECT_EQ(node->getShareCount(), 1) << file.name;
            totalDisk += file.diskSize;
        }
        EXPECT_EQ(root->getDiskSize(), totalDisk);
    }
}

TEST(DiskSize, HardLinksShareTheFileAndEverySumCountsItOnce) {
    TempTree tree;
    const std::string first = tree.makeFile("a/first", 10000);
    makeHardLink(first, tree.path("a/second"));
    makeHardLink(first, tree.path("b/third"));
    tree.makeFile("b/own", 100);
    const int64_t allocated = allocatedBytes(first);

    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    scan(proxy, root.get());
    for (const char* name : {"a/first", "a/second", "b/third"}) {
        const TFileSystemNode* link = nodeAt(root.get(), name);
        ASSERT_NE(link, nullptr) << name;
        EXPECT_EQ(link->getShareCount(), 3) << name;
        EXPECT_EQ(link->getSize(), 10000 / 3) << name;
        EXPECT_EQ(link->getDiskSize(), allocated / 3) << name;
    }
    EXPECT_EQ(nodeAt(root.get(), "a")->getSize(), 2 * (10000 / 3));
    EXPECT_EQ(root->getSize(), 3 * (10000 / 3) + 100);
    EXPECT_EQ(root->getDiskSize(), 3 * (allocated / 3) + allocatedBytes(tree.path("b/own")));
    EXPECT_EQ(firstUnevenSum(root.get()), "");

    // One name goes; a rescan of its folder alone re-divides the names elsewhere too.
    std::filesystem::remove(tree.path("a/second"));
    proxy.takeNotifications();
    scan(proxy, const_cast<TFileSystemNode*>(nodeAt(root.get(), "a")));
    for (const char* name : {"a/first", "b/third"}) {
        const TFileSystemNode* link = nodeAt(root.get(), name);
        EXPECT_EQ(link->getShareCount(), 2) << name;
        EXPECT_EQ(link->getSize(), 5000) << name;
        EXPECT_EQ(link->getDiskSize(), allocated / 2) << name;
    }
    EXPECT_EQ(root->getSize(), 10000 + 100);
    EXPECT_EQ(root->getDiskSize(), allocated + allocatedBytes(tree.path("b/own")));
    EXPECT_EQ(firstUnevenSum(root.get()), "");
    bool toldAboutThird = false;
    for (const Notification& n : proxy.notifications()) {
        if (n.kind == Notification::modified && n.path == tree.path("b/third")) {
            toldAboutThird = true;
            EXPECT_TRUE(n.change.sizesChanged);
            EXPECT_EQ(n.change.oldSize, 10000 / 3) << "views learn the share the name had";
        }
    }
    EXPECT_TRUE(toldAboutThird) << "the views hear of the name outside the rescanned folder";

    // A new name: a rescan of the whole tree divides all three again.
    makeHardLink(first, tree.path("b/fourth"));
    scan(proxy, root.get());
    for (const char* name : {"a/first", "b/third", "b/fourth"}) {
        EXPECT_EQ(nodeAt(root.get(), name)->getSize(), 10000 / 3) << name;
    }
    EXPECT_EQ(firstUnevenSum(root.get()), "");

    // The last extra names go: the file counts whole at its one name.
    std::filesystem::remove(tree.path("b/third"));
    std::filesystem::remove(tree.path("b/fourth"));
    scan(proxy, const_cast<TFileSystemNode*>(nodeAt(root.get(), "b")));
    EXPECT_EQ(nodeAt(root.get(), "a/first")->getShareCount(), 1);
    EXPECT_EQ(nodeAt(root.get(), "a/first")->getSize(), 10000);
    EXPECT_EQ(nodeAt(root.get(), "a/first")->getDiskSize(), allocated);
    EXPECT_EQ(firstUnevenSum(root.get()), "");
}

TEST(DiskSize, ALinkCountAbove255DividesBy255) {
    TempTree tree;
    const std::string target = tree.makeFile("many/0", 2550);
    for (int i = 1; i < 300; ++i) {
        makeHardLink(target, tree.path("many/" + std::to_string(i)));
    }
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    scan(proxy, root.get());
    const TFileSystemNode* link = nodeAt(root.get(), "many/299");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getShareCount(), 255) << "the divisor is one byte";
    EXPECT_EQ(link->getSize(), 10);
    EXPECT_EQ(root->getSize(), 300 * 10);
}

TEST(DiskSize, TheRootsDiskSizeIsTheAllocatedBytesOfEachFileOnce) {
    // Files of many sizes, sparse files, and hard links in several folders with link
    // counts whose divisions truncate: the scan's total against an independent count.
    TempTree tree;
    int64_t truncationBound = 0;
    for (int i = 0; i < 40; ++i) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "d" + to_string.
        std::string folder = "d";
        folder.append(std::to_string(i % 7)).append("/e").append(std::to_string(i % 3)).append("/");
        const std::string file =
            tree.makeFile(std::string(folder).append("f").append(std::to_string(i)), int64_t{1} << (i % 21));
        if (i % 5 == 0) {
            tree.makeSparseFile(std::string(folder).append("s").append(std::to_string(i)), int64_t{3} << 20);
        }
        if (i % 4 == 1) {
            const int links = 2 + i % 6; // 2 to 7 names in all
            for (int n = 1; n < links; ++n) {
                std::string link = "links";
                link.append(std::to_string(n % 3)).append("/l").append(std::to_string(i)).append("-");
                makeHardLink(file, tree.path(link.append(std::to_string(n))));
            }
            truncationBound += links - 1; // each division drops less than one byte per name
        }
    }
    tree.makeFolder("empty");

    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    scan(proxy, root.get());
    const int64_t independent = allocatedOfUniqueFiles(tree.root());
    EXPECT_LE(root->getDiskSize(), independent);
    EXPECT_GE(root->getDiskSize(), independent - truncationBound);
    EXPECT_EQ(firstUnevenSum(root.get()), "");
}

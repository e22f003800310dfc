// Folder scanning on real temporary trees: first scans, rescans, failures, deep and
// hostile trees, stops, and nodes that end while a scan waits for them.
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "platform/fileAttributes.h"
#include "platform/resourceLimits.h"
#include "platform/uniqueFd.h"
#include "platform/workerThread.h"
#include "support/polling.h"
#include "support/processCounts.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"
#include "support/withoutAccessOverride.h"
#include "util/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>

using namespace voluscope;
using voluscope::testing::Notification;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;
using voluscope::testing::TestScanControl;

namespace {

// Scans real directory trees from temporary folders into node trees and compares names, sizes,
// notifications, flags and log lines with what was put on disk. A test usually fills a TempTree,
// makes a root node on a RecordingProxy and calls scan, which holds the proxy's read lock while
// scanFolder works. The helpers then walk the finished nodes: treeOf flattens them,
// expectConsistentSizes checks the sums and anyScanningFlag looks for flags left behind.
// Notifications and log lines pile up from scan to scan, so a test that counts them for a later
// scan empties them first.
void scan(RecordingProxy& proxy, TFolderNode* folder, TestScanControl& control) {
    const TReadGuard read(proxy);
    folder->scanFolder(control, 0);
}

// Every node below `node` by relative path, with its stored size.
void collect(const TFileSystemNode* node, const std::string& prefix, std::map<std::string, int64_t>& out) {
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        const TFileSystemNode* child = node->getChild(i);
        // The first call passes an empty prefix, so keys have no leading slash and the root itself
        // gets no entry: file c two folders down becomes "sub/deeper/c".
        const std::string path = prefix + std::string(child->getName());
        out[path] = child->getStoredSize();
        collect(child, path + "/", out);
    }
}

// The map sorts by path, so tests can compare whole name lists without depending on the order in
// which the directory was read.
std::map<std::string, int64_t> treeOf(const TFileSystemNode* root) {
    std::map<std::string, int64_t> out;
    collect(root, "", out);
    return out;
}

// Sizes of every folder equal the sums over its children, all the way up.
void expectConsistentSizes(const TFileSystemNode* node) {
    // Files and empty folders have nothing to sum; without this return a file of 1000 bytes would
    // be compared with 0.
    if (node->getChildCount() == 0) {
        return;
    }
    int64_t size = 0, disk = 0;
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        const TFileSystemNode* child = node->getChild(i);
        // Pseudo nodes, such as the two a drive root carries, are left out of their parent's sum,
        // but the walk still descends into them.
        if (!child->isPseudo()) {
            size += child->getStoredSize();
            disk += child->getStoredDiskSize();
        }
        expectConsistentSizes(child);
    }
    EXPECT_EQ(node->getStoredSize(), size) << node->getFullPath();
    EXPECT_EQ(node->getStoredDiskSize(), disk) << node->getFullPath();
}

// A node counts as scanning through its own flag or the one for its subtree; the walk ends at the
// first hit.
bool anyScanningFlag(const TFileSystemNode* node) {
    if (node->isScanning() || node->isSubtreeScanning()) {
        return true;
    }
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        if (anyScanningFlag(node->getChild(i))) {
            return true;
        }
    }
    return false;
}

} // namespace

// Two real folders, an empty one, a sparse file and two symbolic links cover the kinds of entry a
// first scan meets. The links must leave no node, and the linked folder must not be counted twice.
TEST(FolderScan, FirstScanBuildsTheTreeAndSkipsLinks) {
    TempTree tree;
    tree.makeFile("a.txt", 1000);
    tree.makeFile("sub/b.bin", 5000);
    tree.makeFile("sub/deeper/c", 1);
    tree.makeFolder("empty");
    // 50 MiB long with hardly a block allocated, so the length and the allocated bytes differ
    // widely.
    tree.makeSparseFile("sparse.img", 50 * 1024 * 1024);
    ASSERT_EQ(::symlink(tree.path("sub").c_str(), tree.path("link-to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", tree.path("link-to-a").c_str()), 0);

    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);

    const auto nodes = treeOf(root.get());
    std::vector<std::string> names;
    for (const auto& [path, size] : nodes) {
        names.push_back(path);
    }
    // The expected list is in the map's sorted order; both link names are absent from it.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "empty", "sparse.img", "sub", "sub/b.bin",
                                               "sub/deeper", "sub/deeper/c"}));
    EXPECT_EQ(nodes.at("a.txt"), 1000);
    EXPECT_LT(nodes.at("sparse.img"), 1024 * 1024) << "a sparse file counts its allocated bytes";
    // 1000 + 5000 + 1 = 6001 for the ordinary files; the sparse file's share depends on the file
    // system, so it is taken from the node.
    EXPECT_EQ(root->getSize(), 6001 + nodes.at("sparse.img"));
    // The expected disk size is asked from the file system file by file, as block sizes differ
    // between machines. Folders are not in the list because their own blocks do not count.
    int64_t allocated = 0;
    for (const char* name : {"a.txt", "sub/b.bin", "sub/deeper/c", "sparse.img"}) {
        allocated += voluscope::testing::allocatedBytes(tree.path(name));
    }
    EXPECT_EQ(root->getDiskSize(), allocated) << "every file counts its allocated bytes, on any root";
    expectConsistentSizes(root.get());
    // Progress advances by disk size, not by file length, so at the end it equals the root's disk
    // size.
    EXPECT_EQ(control.progress.load(), root->getDiskSize());
    EXPECT_FALSE(anyScanningFlag(root.get()));
    // The listing held the two links too; the lists end without spare room.
    EXPECT_EQ(root->getChildCapacity(), root->getChildCount());
    // "b.bin" and "deeper" are the two children, so the capacity is exactly 2.
    EXPECT_EQ(root->findChild("sub", -1)->getChildCapacity(), 2);

    const auto sent = proxy.notifications();
    // One notification for each of the seven names above; the root, made by the test itself,
    // announces nothing.
    EXPECT_EQ(sent.size(), 7u);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.end(),
                            [](const Notification& n) { return n.kind == Notification::added; }));
}

TEST(FolderScan, ClusterRoundingAndFileDetails) {
    TempTree tree;
    // The leading dot is what gives the hidden attribute, and the mode without write bits set
    // below gives the read-only one.
    const std::string file = tree.makeFile(".hidden", 1);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    RecordingProxy proxy;
    proxy.clusterSize = 4096;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    // Stops the test here when the child is missing, because getChild(0) is used right after.
    ASSERT_EQ(root->getChildCount(), 1);
    const TFileSystemNode* node = root->getChild(0);
    EXPECT_EQ(node->getSize(), 1);
    // One byte occupies a whole 4096-byte cluster on disk, while the size stays 1.
    EXPECT_EQ(node->getDiskSize(), 4096);
    EXPECT_EQ(node->getAttributes(),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_GT(node->getLastWriteTime(), 0u);
    EXPECT_GT(node->getLastAccessTime(), 0u);
    EXPECT_EQ(root->getAttributes(), 0u) << "folders keep no attributes";
}

// A first scan sets the baseline, then the disk changes in four ways: a file grows, a folder
// vanishes, and a new file appears both at the top and in a known subfolder. The second scan must
// bring the same node tree up to date without rebuilding it.
TEST(FolderScan, RescanAddsUpdatesAndRemoves) {
    TempTree tree;
    tree.makeFile("keep.txt", 100);
    tree.makeFile("grow.txt", 100);
    tree.makeFile("gone/inner.txt", 700);
    tree.makeFile("sub/old.txt", 10);

    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl first;
    scan(proxy, static_cast<TFolderNode*>(root.get()), first);
    // 100 + 100 + 700 + 10.
    EXPECT_EQ(root->getSize(), 910);
    // The address is kept to show after the rescan that an unchanged entry still has the same node
    // object.
    const TFileSystemNode* keep = root->findChild("keep.txt", -1);
    // Empties the record, so that the counts below belong to the second scan alone.
    proxy.takeNotifications();

    tree.makeFile("grow.txt", 350);
    std::filesystem::remove_all(tree.path("gone"));
    tree.makeFile("sub/new.txt", 1000);
    tree.makeFile("new-top.txt", 5);

    // A new control starts with its progress at zero; reusing the first would add the second
    // scan's bytes to the earlier total.
    TestScanControl second;
    scan(proxy, static_cast<TFolderNode*>(root.get()), second);
    const auto nodes = treeOf(root.get());
    EXPECT_EQ(nodes.count("gone"), 0u);
    EXPECT_EQ(nodes.at("grow.txt"), 350);
    EXPECT_EQ(nodes.at("sub/new.txt"), 1000);
    // The sum is 1465: the 700 bytes of the vanished folder are gone and grow.txt counts 350 in
    // place of 100.
    EXPECT_EQ(root->getSize(), 100 + 350 + 10 + 1000 + 5);
    EXPECT_EQ(root->findChild("keep.txt", -1), keep) << "known entries keep their nodes";
    expectConsistentSizes(root.get());
    EXPECT_EQ(second.progress.load(), root->getDiskSize());
    EXPECT_FALSE(anyScanningFlag(root.get()));

    std::map<std::string, int> kinds;
    for (const Notification& n : proxy.notifications()) {
        // Keys join the kind's number and the path below the root, as in "2 /gone". Here 0 stands
        // for added, 1 for updated and 2 for removed.
        kinds[std::to_string(n.kind) + " " + n.path.substr(tree.root().size())] += 1;
    }
    EXPECT_EQ(kinds["2 /gone"], 1) << "a vanished folder is removed once, with its subtree";
    EXPECT_EQ(kinds["0 /sub/new.txt"], 1);
    EXPECT_EQ(kinds["1 /grow.txt"], 1);
    // A known file is reported as updated even when nothing about it changed.
    EXPECT_EQ(kinds["1 /keep.txt"], 1);
    EXPECT_EQ(kinds.count("2 /gone/inner.txt"), 0u);
    for (const TFileSystemNode* node : {root->getChild(0), root->getChild(1)}) {
        EXPECT_FALSE(node->isSeen()) << "the removal pass clears what it marked";
    }
}

// A name alone does not identify an entry: when a file has become a folder, or a folder a file,
// the old node cannot be updated in place and another of the right kind must take over.
TEST(FolderScan, EntriesThatChangeKindAreReplaced) {
    TempTree tree;
    tree.makeFile("was-file", 10);
    tree.makeFile("was-folder/x", 20);
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);

    std::filesystem::remove(tree.path("was-file"));
    // The old file has to be gone first, because makeFile now needs a folder of the same name to
    // hold y.
    tree.makeFile("was-file/y", 30);
    std::filesystem::remove_all(tree.path("was-folder"));
    tree.makeFile("was-folder", 40);
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);

    EXPECT_TRUE(root->findChild("was-file", -1)->isFolder());
    EXPECT_TRUE(root->findChild("was-folder", -1)->isFile());
    // 30 + 40; the earlier 10 and 20 must leave the sums together with their nodes.
    EXPECT_EQ(root->getSize(), 70);
    expectConsistentSizes(root.get());
}

TEST(FolderScan, UnreadableFoldersAreLoggedAndKeepTheirChildren) {
    TempTree tree;
    tree.makeFile("locked/inside.txt", 123);
    tree.makeFile("open/x.txt", 1);
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    ASSERT_EQ(root->getSize(), 124);

    // Mode 0 takes away every permission after the first scan has recorded the children, so the
    // rescan meets a known folder it cannot list.
    ASSERT_EQ(::chmod(tree.path("locked").c_str(), 0), 0);
    // Drops earlier log lines, as exactly one is expected from the scan below.
    takePendingLines();
    {
        // A privileged user would read the folder in spite of mode 0, so the scan runs inside this
        // guard's scope.
        const voluscope::testing::WithoutAccessOverride asOrdinaryUser;
        scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    }
    EXPECT_EQ(treeOf(root.get()).count("locked/inside.txt"), 1u) << "a failed enumeration keeps the children";
    EXPECT_EQ(root->getSize(), 124);
    const auto lines = takePendingLines();
    // An assertion, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARN  "), std::string::npos);
    EXPECT_NE(lines[0].find("Unable to examine " + tree.path("locked") + " (Permission denied - code 13)"),
              std::string::npos)
        << lines[0];

    // A first scan of an unreadable folder simply gets no children, and the scan goes on.
    TRootNodePtr fresh(TFolderNode::create(&proxy, nullptr, tree.root()));
    {
        const voluscope::testing::WithoutAccessOverride asOrdinaryUser;
        scan(proxy, static_cast<TFolderNode*>(fresh.get()), control);
    }
    // The folder's own node exists because its parent could be listed; only its contents are
    // missing.
    EXPECT_EQ(treeOf(fresh.get()).count("locked"), 1u);
    EXPECT_EQ(treeOf(fresh.get()).count("open/x.txt"), 1u);
    // Discards the warning, or a later test in the same process that expects an empty log would
    // find it.
    takePendingLines();
}

// The pseudo nodes match no entry on disk, so a removal pass that went by the listing alone would
// drop them. Only a second scan has known children to check, hence two in a row.
TEST(FolderScan, DriveRootKeepsItsPseudoNodesThroughScans) {
    TempTree tree;
    tree.makeFile("f", 10);
    RecordingProxy proxy;
    TRootNodePtr drive(TDriveNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(drive.get()), control);
    scan(proxy, static_cast<TFolderNode*>(drive.get()), control);
    // Two pseudo nodes, which stay in front, and the file f.
    ASSERT_EQ(drive->getChildCount(), 3);
    EXPECT_EQ(drive->getChild(0)->getName(), "Free Space");
    EXPECT_EQ(drive->getChild(1)->getName(), "Unknown (not yet scanned) Space");
    // The pseudo nodes add nothing to the size of the drive.
    EXPECT_EQ(drive->getSize(), 10);
}

TEST(FolderScan, DeepChainsScanWithinStackAndDescriptorLimits) {
    platform::raiseDescriptorLimit(); // one descriptor per level, as the program does at start
    TempTree tree;
    constexpr int kDepth = 3000;
    {
        // The chain is built relative to the current directory's descriptor. A full path would be
        // 3000 times 16 characters, 48,000 in all, far above the 4096 Linux accepts in one call.
        platform::UniqueFd current(::open(tree.root().c_str(), O_PATH | O_DIRECTORY));
        for (int level = 0; level < kDepth; ++level) {
            ASSERT_EQ(::mkdirat(current.get(), "level-directory", 0755), 0);
            // The next level is opened before reset closes the current one, so the loop holds two
            // descriptors at most.
            current.reset(::openat(current.get(), "level-directory", O_PATH | O_DIRECTORY));
        }
        const int fd = ::openat(current.get(), "bottom.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
    }
    // Taken once the builder's descriptor is closed; the scan must return to this number.
    const int descriptorsBefore = voluscope::testing::descriptorCount();
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    // On a thread with the stack the program's scan threads get.
    platform::TWorkerThread worker;
    // The lambda refers to objects of this test, so the worker is joined before they are read.
    ASSERT_EQ(worker.start([&] { scan(proxy, static_cast<TFolderNode*>(root.get()), control); }), 0);
    worker.join();
    EXPECT_EQ(root->getSize(), 3);
    int depth = 0;
    // Each level has a single child, so following child 0 leads to the bottom file.
    for (const TFileSystemNode* node = root.get(); node->getChildCount() > 0; node = node->getChild(0)) {
        ++depth;
    }
    // 3000 directories and the file at the bottom; the root is where the walk starts and is not
    // counted.
    EXPECT_EQ(depth, kDepth + 1);
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptorsBefore);
    EXPECT_TRUE(takePendingLines().empty());
}

// Lowers the soft descriptor limit for a scope.
class DescriptorLimit {
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    // A copy would restore the limit when it ends, while the original's scope still counts on the
    // lowered one.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

// Puts a one-byte "file" and a folder "d" into each of `depth` levels, so the chain's total size
// equals `depth` and the last folder is empty. It returns void because the ASSERT macros need
// that.
void makeChain(const TempTree& tree, int depth) {
    platform::UniqueFd current(::open(tree.root().c_str(), O_PATH | O_DIRECTORY));
    for (int level = 0; level < depth; ++level) {
        const int fd = ::openat(current.get(), "file", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        ASSERT_EQ(::mkdirat(current.get(), "d", 0755), 0);
        current.reset(::openat(current.get(), "d", O_PATH | O_DIRECTORY));
    }
}

TEST(FolderScan, AChainDeeperThanTheStackFailsTheScanNotTheProcess) {
    // A thread with a small stack (as under an address-space limit) and a chain far deeper
    // than it holds: the scan stops with a message, every level it reached is counted, and
    // the directories it held are closed.
    TempTree tree;
    constexpr int kDepth = 2000;
    makeChain(tree, kDepth);
    const int descriptorsBefore = voluscope::testing::descriptorCount();
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    std::string failure;
    platform::TWorkerThread worker;
    // The last argument is the stack size: 3 shifted left by 19 is 1,572,864 bytes, or 1.5 MiB.
    ASSERT_EQ(worker.start(
                  [&] {
                      try {
                          scan(proxy, static_cast<TFolderNode*>(root.get()), control);
                      } catch (const std::exception& error) {
                          // The error is kept as text on the worker and read only after the join.
                          failure = error.what();
                      }
                  },
                  size_t{3} << 19),
              0);
    worker.join();
    EXPECT_NE(failure.find("folders nest deeper"), std::string::npos) << failure;
    // rfind with start position 0 matches only at the beginning, so the message must open with the
    // root's path, not that of some deep folder.
    EXPECT_EQ(failure.rfind("Unable to examine " + tree.root(), 0), 0u) << failure;
    int folders = 0;
    for (const TFileSystemNode* node = root.get(); node; ++folders) {
        const TFileSystemNode* next = nullptr;
        for (int32_t i = 0; i < node->getChildCount(); ++i) {
            // A level holds a file beside its folder, so child 0 may be either; the loop picks the
            // folder and ends where there is none.
            next = node->getChild(i)->isFolder() ? node->getChild(i) : next;
        }
        node = next;
    }
    // How deep the scan gets depends on the size of its stack frames, so the test asks only for
    // some progress and for less than the whole chain.
    EXPECT_GT(folders, 10);
    EXPECT_LT(folders, kDepth) << "levels scanned";
    expectConsistentSizes(root.get());
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptorsBefore);
    takePendingLines();
}

TEST(FolderScan, DeepChainsHoldABoundedNumberOfDescriptors) {
    // Far more levels than descriptors: the directories above the scan are closed and
    // reopened on the way back up, and every level is counted.
    TempTree tree;
    constexpr int kDepth = 1500;
    makeChain(tree, kDepth);
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    {
        // 200 descriptors above those already open, against 1500 levels. The limit starts after
        // the chain is built and ends with this scope, before the results are checked.
        const DescriptorLimit limit(static_cast<rlim_t>(voluscope::testing::descriptorCount() + 200));
        // On a thread with the stack the program's scan threads get.
        platform::TWorkerThread worker;
        ASSERT_EQ(worker.start([&] { scan(proxy, static_cast<TFolderNode*>(root.get()), control); }), 0);
        worker.join();
    }
    // One byte for each level; a level skipped on the way back up would be missing here.
    EXPECT_EQ(root->getSize(), kDepth);
    int folders = 0;
    for (const TFileSystemNode* node = root.get(); node; ++folders) {
        const TFileSystemNode* next = nullptr;
        for (int32_t i = 0; i < node->getChildCount(); ++i) {
            next = node->getChild(i)->isFolder() ? node->getChild(i) : next;
        }
        node = next;
    }
    // The loop counts the root as well, so 1501.
    EXPECT_EQ(folders, kDepth + 1);
    expectConsistentSizes(root.get());
    EXPECT_TRUE(takePendingLines().empty());
}

TEST(FolderScan, RunningOutOfDescriptorsFailsTheScanRatherThanSkippingFolders) {
    // Room for the start folder's directory only: its subfolders cannot be opened.
    TempTree tree;
    for (int folder = 0; folder < 20; ++folder) {
        tree.makeFile(std::string("f") + std::to_string(folder) + "/x", 1);
    }
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    // Descriptors take the lowest free number, and the limit bounds the numbers.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // If the lowest free number is 5, the limit is 6: the start folder takes 5, and the next open
    // fails.
    const DescriptorLimit limit(static_cast<rlim_t>(lowestFree + 1));
    // An unreadable folder is logged and passed over, but a lack of descriptors would hit one
    // folder after another and leave a tree that looks complete, so it must come out as an
    // exception.
    EXPECT_THROW(scan(proxy, static_cast<TFolderNode*>(root.get()), control), std::system_error);
    takePendingLines();
}

TEST(FolderScan, AStoppedScanLeavesNoScanningFlags) {
    TempTree tree;
    for (int folder = 0; folder < 5; ++folder) {
        for (int file = 0; file < 20; ++file) {
            tree.makeFile(std::string("f") + std::to_string(folder) + "/sub/" + std::to_string(file), 10);
        }
    }
    RecordingProxy proxy;
    TestScanControl control;
    int added = 0;
    proxy.onNotification = [&](const Notification&, TFileSystemNode*) {
        // The stop arrives from inside the 30th notification, in the middle of a tree of 110
        // nodes: 5 folders, 5 subfolders and 100 files.
        if (++added == 30) {
            control.terminated = true;
        }
    };
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    // Not one more node is announced once the flag is set.
    EXPECT_EQ(added, 30);
    EXPECT_FALSE(anyScanningFlag(root.get()));
    expectConsistentSizes(root.get());
}

TEST(FolderScan, AFolderThatEndsWhileAScanWaitsForItIsLeftAlone) {
    TempTree tree;
    tree.makeFile("busy/x", 5);
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TFolderNode* busy = TFolderNode::create(&proxy, root.get(), "busy");
    {
        const TReadGuard read(proxy);
        busy->setScanning(true); // as if another scan worked on it
    }
    TestScanControl control;
    std::atomic<bool> reading{false};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        const TReadGuard read(proxy);
        reading = true;
        busy->scanFolder(control, 0); // waits: the folder is being scanned
        returned = true;
    });
    // Without this wait the write lock below might be granted before the waiter had started, and
    // the test would prove nothing.
    ASSERT_TRUE(voluscope::testing::pollUntil([&] { return reading.load(); }));
    // The waiter gives up its read hold only inside the scan's wait, so this write lock is
    // granted exactly while it sleeps there; the folder ends meanwhile.
    {
        const TWriteGuard write(proxy);
        // Still false, so scanFolder is waiting for the folder and has not simply returned.
        EXPECT_FALSE(returned.load());
        // Ends the node under the write lock; the waiter wakes after the guard closes and must
        // notice without touching the freed folder.
        TFileSystemNode::destroy(busy);
    }
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_TRUE(proxy.notifications().empty()) << "nothing was scanned into the ended folder";
}

TEST(FolderScan, AFolderThatChangesBeforeItsNodeIsAddedIsListedAgain) {
    // Subfolder listings are read ahead, before the folder's node exists and so before the
    // watch that its node-added notification places. A change that lands in that gap must
    // still end up in the tree: here every folder gets a file just as its node is added.
    TempTree tree;
    constexpr int kFolders = 8;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int i = 0; i < 300; ++i) {
            tree.makeFile(std::string("d").append(std::to_string(folder)) + "/f" + std::to_string(i), 1);
        }
    }
    RecordingProxy proxy;
    // Runs inside the node-added notification, after the folder may have been listed ahead and
    // before its children become nodes, which is exactly the gap in question.
    proxy.onNotification = [&tree](const Notification& n, TFileSystemNode* node) {
        if (n.kind == Notification::added && node->isFolder() && node->getName() != "late") {
            tree.makeFile(std::string(node->getName()) + "/late", 7);
        }
    };
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    for (int folder = 0; folder < kFolders; ++folder) {
        const TFileSystemNode* node = root->findChild(std::string("d").append(std::to_string(folder)), -1);
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->findChild("late", -1), nullptr) << "d" << folder;
        // The 300 files made at the start and the late one, each exactly once although the folder
        // may be listed twice.
        EXPECT_EQ(node->getChildCount(), 301) << "d" << folder;
    }
    expectConsistentSizes(root.get());
}

TEST(FolderScan, LargeFoldersScanAndRescanAcrossChunks) {
    TempTree tree;
    constexpr int kFiles = 9000; // more than two listing chunks
    for (int i = 0; i < kFiles; ++i) {
        tree.makeFile("big/f" + std::to_string(i), 1);
    }
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    TestScanControl control;
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    // Stays valid across the rescan, because a known folder keeps its node.
    TFileSystemNode* big = root->findChild("big", -1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getChildCount(), kFiles);

    // Removes f0, f1000 and so on to f8000, nine files spread over the chunks.
    for (int i = 0; i < kFiles; i += 1000) {
        ASSERT_EQ(::unlink(tree.path("big/f" + std::to_string(i)).c_str()), 0);
    }
    tree.makeFile("big/new", 5);
    proxy.takeNotifications();
    scan(proxy, static_cast<TFolderNode*>(root.get()), control);
    EXPECT_EQ(big->getChildCount(), kFiles - 9 + 1);
    // 8991 remaining files of one byte and the new one of 5 give 8996.
    EXPECT_EQ(big->getSize(), kFiles - 9 + 5);
    EXPECT_EQ(big->findChild("f1000", -1), nullptr);
    // The neighbour of a removed file must survive.
    EXPECT_NE(big->findChild("f1001", -1), nullptr);
    size_t removed = 0;
    for (const Notification& n : proxy.notifications()) {
        removed += n.kind == Notification::removed;
    }
    EXPECT_EQ(removed, 9u);
    expectConsistentSizes(root.get());
}

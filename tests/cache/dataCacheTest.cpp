// The scan data cache with real threads on real temporary trees: sharing roots between
// views, releasing them, rescans and stops, drive and folder roots, and no leaks.
#include "cache/dataCache.h"
#include "cache/surveyThread.h"
#include "cache/watchThread.h"
#include "cacheTestSupport.h"
#include "model/driveNode.h"
#include "model/freeSpaceNode.h"
#include "model/unknownSpaceNode.h"
#include "platform/volume.h"
#include "support/polling.h"
#include "support/tempMount.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace voluscope;
using voluscope::testing::HeardChange;
using voluscope::testing::nodeAt;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingListener;
using voluscope::testing::TempTree;

namespace {

// A listener that makes every scan slow (1 ms per added node), so that tests can act
// while a scan runs.
class SlowListener : public RecordingListener {
public:
    TSyncResult nodeAdded(TFileSystemNode* node, uint8_t tags) override {
        ++added;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return RecordingListener::nodeAdded(node, tags);
    }
    std::atomic<int> added{0};
};

bool scanDone(TDataCache& cache, const TRootData* root) {
    const TReadGuard read(cache);
    return !root->isScanning();
}

void makeFiles(const TempTree& tree, int count) {
    for (int i = 0; i < count; ++i) {
        std::string path = "d";
        path += std::to_string(i % 7);
        path += "/f";
        path += std::to_string(i);
        path += ".bin"; // built piecewise: g++ 12 warns falsely about chained string sums
        tree.makeFile(path, 100 + i);
    }
}

TEST(DataCache, TwoViewsShareOneTreeAndOneScanUntilTheLastReleases) {
    TempTree tree;
    makeFiles(tree, 40);
    std::thread([] {}).join(); // a sanitizer's helper thread starts with the first thread
    const size_t threadsBefore = voluscope::testing::threadCount();
    RecordingListener first, second;
    TDataCache cache;
    TRootData* root = nullptr;
    {
        // Holding the lock keeps the scan from starting before both views are registered.
        const TWriteGuard write(cache);
        root = cache.openRoot(nullptr, &first, tree.root());
        const size_t threadsWithOneRoot = voluscope::testing::threadCount();
        EXPECT_EQ(threadsWithOneRoot, threadsBefore + 2); // its scan and its watch
        TRootData* again = cache.openRoot(nullptr, &second, tree.root());
        EXPECT_EQ(again, root);
        EXPECT_EQ(voluscope::testing::threadCount(), threadsWithOneRoot); // no thread more
        EXPECT_EQ(root->getRefCount(), 2);
        EXPECT_EQ(cache.getRootCount(), 1u);
    }
    ASSERT_TRUE(pollUntil([&] { return scanDone(cache, root); }));
    // Both views hear every change of the one scan.
    EXPECT_EQ(first.heard().size(), second.heard().size());
    EXPECT_EQ(first.count(HeardChange::added, tree.path("d3/f3.bin")), 1u);

    const TFileSystemNode* rootNode = root->getRootNode();
    {
        const TWriteGuard write(cache);
        cache.releaseRoot(&first, rootNode);
        EXPECT_EQ(cache.getRootCount(), 1u);
        EXPECT_EQ(root->getRefCount(), 1);
        EXPECT_EQ(root->getRootNode()->getChildCount(), 7);
    }
    // Changes now reach the second view only.
    const size_t firstHeard = first.heard().size();
    tree.makeFile("late.txt", 10);
    ASSERT_TRUE(pollUntil([&] { return second.count(HeardChange::added, tree.path("late.txt")) == 1; }));
    EXPECT_EQ(first.heard().size(), firstHeard);
    {
        const TWriteGuard write(cache);
        cache.releaseRoot(&second, rootNode);
        EXPECT_EQ(cache.getRootCount(), 0u);
    }
    EXPECT_EQ(voluscope::testing::threadCount(), threadsBefore);
}

TEST(DataCache, ProgressOfACompleteFirstScanEqualsTheRootsDiskSize) {
    TempTree tree;
    makeFiles(tree, 60);
    tree.makeSparseFile("sparse.bin", 1 << 20);
    RecordingListener view;
    TDataCache cache;
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return scanDone(cache, root); }));
    {
        const TReadGuard read(cache);
        EXPECT_TRUE(root->hasScanThread()); // a completed scan thread stays until the release
        EXPECT_GT(root->getScanProgress(), 0);
        EXPECT_EQ(root->getScanProgress(), root->getRootNode()->getDiskSize());
    }
    const TWriteGuard write(cache);
    cache.releaseRoot(&view, root->getRootNode());
}

TEST(DataCache, PathsAreComparedAsTextSoATrailingSlashMakesAnotherRoot) {
    TempTree tree;
    tree.makeFile("a.txt", 10);
    RecordingListener view;
    TDataCache cache;
    TRootData* plain = cache.openRoot(nullptr, &view, tree.root());
    TRootData* slashed = cache.openRoot(nullptr, &view, tree.root() + "/");
    EXPECT_NE(plain, slashed);
    ASSERT_TRUE(pollUntil([&] { return scanDone(cache, plain) && scanDone(cache, slashed); }));
    const TWriteGuard write(cache);
    EXPECT_EQ(cache.getRootCount(), 2u);
    EXPECT_EQ(plain->getRefCount(), 1);
    EXPECT_EQ(slashed->getRefCount(), 1);
    EXPECT_EQ(std::string(slashed->getRootNode()->getName()), tree.root() + "/");
    // Both are folder roots: no drive information; the file counts its allocated bytes.
    for (const TRootData* root : {plain, slashed}) {
        EXPECT_FALSE(root->getRootNode()->isDrive());
        EXPECT_EQ(root->getProxy()->getDriveInfo(), nullptr);
        EXPECT_EQ(root->getProxy()->getClusterSize(), 0);
        EXPECT_EQ(root->getRootNode()->getCapacity(), 0);
        EXPECT_EQ(root->getRootNode()->getSize(), 10);
        EXPECT_EQ(root->getRootNode()->getDiskSize(), voluscope::testing::allocatedBytes(tree.path("a.txt")));
        EXPECT_EQ(std::string(nodeAt(root->getRootNode(), "a.txt")->getFullPath()), tree.path("a.txt"));
    }
    cache.releaseRoot(&view, plain->getRootNode());
    cache.releaseRoot(&view, slashed->getRootNode());
    EXPECT_EQ(cache.getRootCount(), 0u);
}

TEST(DataCache, AMountPointOpensAsADriveRootWhoseFreeSpaceChangesOnlyWhenRefreshed) {
    const voluscope::testing::TempMount mount;
    if (!mount.mounted()) {
        GTEST_SKIP() << "no right to mount a file system of the test's own";
    }
    const std::string& mountPoint = mount.path();
    RecordingListener view;
    TDataCache cache;
    TRootData* root = cache.openRoot(nullptr, &view, mountPoint);
    ASSERT_TRUE(pollUntil([&] { return !root->isScanning(); }));
    TFileSystemNode* node = root->getRootNode();
    {
        const TReadGuard read(cache);
        ASSERT_TRUE(node->isDrive());
        auto* drive = static_cast<TDriveNode*>(node);
        ASSERT_GE(node->getChildCount(), 2);
        EXPECT_EQ(node->getChild(0), drive->freeSpaceNode());
        EXPECT_EQ(node->getChild(1), drive->unknownSpaceNode());
        const TDriveInfo* info = root->getProxy()->getDriveInfo();
        ASSERT_NE(info, nullptr);
        const platform::TVolumeGeometry volume = platform::queryVolume(mountPoint);
        EXPECT_GT(info->clusterSize, 0u);
        EXPECT_EQ(info->clusterSize, volume.clusterSize);
        EXPECT_EQ(info->totalBytes, volume.totalBytes);
        EXPECT_EQ(info->totalBytes, info->totalClusters * info->clusterSize);
        EXPECT_EQ(node->getCapacity(), static_cast<int64_t>(volume.totalBytes));
        EXPECT_EQ(node->getFreeBytes(), static_cast<int64_t>(volume.freeBytes));
        EXPECT_EQ(root->getProxy()->getClusterSize(), static_cast<int64_t>(volume.clusterSize));
    }

    // A layout or an export reads one figure however often it asks: the volume is read
    // again only when the owner refreshes (once per repaint tick).
    const int64_t before = node->getFreeBytes();
    std::ofstream(mountPoint + "/megabyte.bin", std::ios::binary) << std::string(1 << 20, 'x');
    EXPECT_EQ(node->getFreeBytes(), before);
    EXPECT_TRUE(root->refreshVolumeFigures());
    EXPECT_LE(node->getFreeBytes(), before - (1 << 20));
    EXPECT_EQ(node->getFreeBytes(), platform::queryVolume(mountPoint).freeBytes);
    EXPECT_FALSE(root->refreshVolumeFigures()) << "nothing changed since";

    const TWriteGuard write(cache);
    cache.releaseRoot(&view, node);
}

TEST(DataCache, ADriveWhoseGeometryCannotBeReadHasZeros) {
    const TDriveInfo info("/no/such/mount/point");
    EXPECT_EQ(info.clusterSize, 0u);
    EXPECT_EQ(info.totalBytes, 0u);
    EXPECT_EQ(info.totalClusters, 0u);
    EXPECT_EQ(info.freeClusters, 0u);
}

TEST(DataCache, ARescanDuringAScanStopsItFirstAndScansTheSameTree) {
    TempTree tree;
    makeFiles(tree, 300);
    SlowListener view;
    TDataCache cache;
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return view.added.load() > 20; }));
    {
        const TWriteGuard write(cache);
        ASSERT_TRUE(root->isScanning());
        root->rescan(nullptr); // returns with the old scan ended and a new one started
        EXPECT_TRUE(root->isScanning());
    }
    ASSERT_TRUE(pollUntil([&] { return scanDone(cache, root); }, std::chrono::seconds(60)));
    const TWriteGuard write(cache);
    // One node per entry: the rescan matched what the stopped scan had made.
    int files = 0;
    for (int32_t i = 0; i < root->getRootNode()->getChildCount(); ++i) {
        files += root->getRootNode()->getChild(i)->getChildCount();
    }
    EXPECT_EQ(files, 300);
    EXPECT_EQ(root->getScanProgress(), root->getRootNode()->getDiskSize());
    cache.releaseRoot(&view, root->getRootNode());
}

TEST(DataCache, ReleasingDuringAScanWaitsForItAndFreesEverything) {
    TempTree tree;
    makeFiles(tree, 300);
    std::thread([] {}).join(); // a sanitizer's helper thread starts with the first thread
    const size_t threadsBefore = voluscope::testing::threadCount();
    SlowListener view;
    TDataCache cache;
    TRootData* root = cache.openRoot(nullptr, &view, tree.root());
    ASSERT_TRUE(pollUntil([&] { return view.added.load() > 20; }));
    {
        // The stop also works when the caller holds the lock more than once.
        const TReadGuard read(cache);
        const TWriteGuard write(cache);
        ASSERT_TRUE(root->isScanning());
        cache.releaseRoot(&view, root->getRootNode());
        EXPECT_EQ(cache.getRootCount(), 0u);
    }
    EXPECT_EQ(voluscope::testing::threadCount(), threadsBefore);
    const int addedAtRelease = view.added.load();
    EXPECT_LT(addedAtRelease, 300 + 7);
}

TEST(DataCache, DestroyingTheCacheStopsEveryWorker) {
    TempTree tree;
    makeFiles(tree, 200);
    std::thread([] {}).join(); // a sanitizer's helper thread starts with the first thread
    const size_t threadsBefore = voluscope::testing::threadCount();
    {
        SlowListener view; // views outlive the cache, as the main window's children do
        TDataCache cache;
        cache.openRoot(nullptr, &view, tree.root());
        cache.openRoot(nullptr, &view, tree.root() + "/");
        ASSERT_TRUE(pollUntil([&] { return view.added.load() > 10; }));
    }
    EXPECT_EQ(voluscope::testing::threadCount(), threadsBefore);
}

TEST(DataCache, BroadcastsGoToEveryListenerInOrderAndAnswerWithTheFirst) {
    struct Answering : RecordingListener {
        explicit Answering(bool answer, std::vector<int>& order, int id)
            : answer(answer), order(order), id(id) {}
        TSyncResult nodeRemoved(TFileSystemNode* node) override {
            order.push_back(id);
            RecordingListener::nodeRemoved(node);
            return {answer, nullptr};
        }
        bool answer;
        std::vector<int>& order;
        int id;
    };
    TempTree tree;
    std::vector<int> order;
    Answering no(false, order, 1), yes(true, order, 2);
    TDataCache cache;
    TRootData* root = cache.openRoot(nullptr, &no, tree.root());
    cache.openRoot(nullptr, &yes, tree.root());
    ASSERT_TRUE(pollUntil([&] { return scanDone(cache, root); }));
    const TWriteGuard write(cache);
    EXPECT_FALSE(cache.broadcastRemoved(root->getRootNode()).done);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    cache.releaseRoot(&no, root->getRootNode());
    EXPECT_TRUE(cache.broadcastRemoved(root->getRootNode()).done);
    cache.releaseRoot(&yes, root->getRootNode());
    EXPECT_FALSE(cache.broadcastRemoved(nullptr).done); // no listener: an empty answer
}

TEST(DataCache, OpeningAndReleasingAHundredRootsLeavesNothingBehind) {
    TempTree tree;
    makeFiles(tree, 20);
    RecordingListener view;
    TDataCache cache;
    cache.setWatchMethod(platform::TWatchMethod::inotify); // the watches this test counts
    // Warm up once, so that lazily made process-wide objects are not counted as leaks.
    {
        TRootData* root = cache.openRoot(nullptr, &view, tree.root());
        const TWriteGuard write(cache);
        cache.releaseRoot(&view, root->getRootNode());
    }
    const size_t threads = voluscope::testing::threadCount();
    const size_t descriptors = voluscope::testing::descriptorCount();
    const size_t watches = voluscope::testing::inotifyWatchCount();
    for (int i = 0; i < 100; ++i) {
        TRootData* root = cache.openRoot(nullptr, &view, tree.root());
        if (i % 2 == 0) {
            ASSERT_TRUE(pollUntil([&] { return scanDone(cache, root); }));
            const TReadGuard read(cache);
            EXPECT_EQ(root->getWatchThread()->watchCount(), 8u); // the root and its 7 folders
        }
        const TWriteGuard write(cache);
        cache.releaseRoot(&view, root->getRootNode());
    }
    EXPECT_EQ(cache.getRootCount(), 0u);
    EXPECT_EQ(voluscope::testing::threadCount(), threads);
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptors);
    EXPECT_EQ(voluscope::testing::inotifyWatchCount(), watches);
}

} // namespace

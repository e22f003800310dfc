// Alternate data streams: files with "user." attributes become containers of their main
// data and their streams.
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "support/recordingProxy.h"
#include "support/tempMount.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include <map>

using namespace voluscope;
using voluscope::testing::Notification;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;
using voluscope::testing::TestScanControl;

namespace {

// Holds one temporary tree with everything a scan of it needs. Members are destroyed in reverse
// order of declaration, so root goes first, while the proxy its nodes were created with still
// exists.
struct StreamFixture {
    TempTree tree;
    RecordingProxy proxy;
    TestScanControl control;
    TRootNodePtr root;

    // Prepares the folder but does not scan it: doc.txt has 1000 bytes and an attribute of 26
    // bytes, plain.txt has 10 bytes and no attribute set here. Tests call scan() themselves, once
    // or more.
    explicit StreamFixture(bool scanADS) {
        const std::string file = tree.makeFile("doc.txt", 1000);
        const std::string value(26, 'z');
        EXPECT_EQ(setxattr(file.c_str(), "user.Zone.Identifier", value.data(), value.size(), 0), 0);
        tree.makeFile("plain.txt", 10);
        // The expected disk sizes rest on this value: the stream of 26 bytes counts as 4096, and
        // doc.txt with its main data and its stream as 8192.
        proxy.clusterSize = 4096;
        control.scanADS = scanADS;
        root.reset(TFolderNode::create(&proxy, nullptr, tree.root()));
    }

    // Can be called again on the same root, which then serves as a rescan. The read guard is held
    // until the scan has returned.
    void scan() {
        const TReadGuard read(proxy);
        static_cast<TFolderNode*>(root.get())->scanFolder(control, 0);
    }
};

} // namespace

TEST(StreamScan, AFileWithAStreamBecomesAContainer) {
    // The probing TempTree lives only for this condition. The check comes before the fixture,
    // whose constructor would otherwise record a failure when setxattr is refused.
    if (!voluscope::testing::supportsUserAttributes(TempTree().root())) {
        GTEST_SKIP() << "the temporary folders' file system takes no user attributes";
    }
    StreamFixture fixture(true);
    fixture.scan();
    const TFileSystemNode* doc = fixture.root->findChild("doc.txt", -1);
    ASSERT_NE(doc, nullptr);
    // One child for the main data and one for the single stream. The assertion is fatal because
    // the getChild calls below rely on both being there.
    ASSERT_EQ(doc->getChildCount(), 2);
    EXPECT_TRUE(doc->isContainer());
    // The container's size is the sum of its children, 1000 + 26, and its disk size is 4096 +
    // 4096.
    EXPECT_EQ(doc->getSize(), 1026);
    EXPECT_EQ(doc->getDiskSize(), 8192);
    // The container itself reports no attributes; its main data and its stream carry them instead.
    EXPECT_EQ(doc->getAttributes(), 0u);

    const TFileSystemNode* mainData = doc->getChild(0);
    EXPECT_EQ(mainData->getName(), "::$DATA");
    EXPECT_EQ(mainData->getSize(), 1000);
    EXPECT_FALSE(mainData->isStreamNode());
    EXPECT_EQ(mainData->getAttributes(), 0x20u);
    const TFileSystemNode* stream = doc->getChild(1);
    EXPECT_EQ(stream->getName(), ":Zone.Identifier:$DATA");
    EXPECT_EQ(stream->getSize(), 26);
    EXPECT_EQ(stream->getDiskSize(), 4096);
    EXPECT_TRUE(stream->isStreamNode());
    EXPECT_EQ(stream->getAttributes(), 0x20u);

    const TFileSystemNode* plain = fixture.root->findChild("plain.txt", -1);
    EXPECT_EQ(plain->getChildCount(), 0) << "a file without streams stays a plain file";
    // doc.txt is announced twice, first as a file and then as a container, yet its bytes may enter
    // the progress only once, or it would end above the total of the root.
    EXPECT_EQ(fixture.control.progress.load(), fixture.root->getDiskSize());

    // Collects the events of the host and its children, whose paths contain the host's name. The
    // root's path is cut off, as it differs from run to run.
    std::vector<std::pair<int, std::string>> docEvents;
    for (const Notification& n : fixture.proxy.notifications()) {
        if (n.path.find("doc.txt") != std::string::npos) {
            docEvents.emplace_back(n.kind, n.path.substr(fixture.tree.root().size()));
        }
    }
    // The order matters to whoever follows the notifications: the plain file is withdrawn before
    // the container of the same path is added, and the container comes before its children.
    EXPECT_EQ(docEvents, (std::vector<std::pair<int, std::string>>{
                             {Notification::added, "/doc.txt"},
                             {Notification::removed, "/doc.txt"},
                             {Notification::added, "/doc.txt"},
                             {Notification::added, "/doc.txt/::$DATA"},
                             {Notification::added, "/doc.txt/:Zone.Identifier:$DATA"},
                         }));
}

TEST(StreamScan, RescanRefreshesAStreamHostWithoutBreakingItsSums) {
    if (!voluscope::testing::supportsUserAttributes(TempTree().root())) {
        GTEST_SKIP() << "the temporary folders' file system takes no user attributes";
    }
    StreamFixture fixture(true);
    fixture.scan();
    fixture.tree.makeFile("doc.txt", 3000);
    const std::string value(100, 'y');
    // With flags of 0, setxattr creates the attribute or replaces its value, so this works whether
    // or not rewriting the file kept the old one.
    ASSERT_EQ(
        setxattr(fixture.tree.path("doc.txt").c_str(), "user.Zone.Identifier", value.data(), value.size(), 0),
        0);
    // Taken out so that the loop below meets only what the second scan sends.
    fixture.proxy.takeNotifications();
    fixture.scan();
    const TFileSystemNode* doc = fixture.root->findChild("doc.txt", -1);
    ASSERT_EQ(doc->getChildCount(), 2);
    // Views count a leaf's sizes from its element: each node whose entry was read again
    // sends its old sizes, the main data included (the host's entry changes it).
    std::map<std::string, std::pair<int64_t, int64_t>> oldSizes;
    for (const Notification& notification : fixture.proxy.notifications()) {
        if (notification.kind == Notification::modified && notification.change.sizesChanged) {
            oldSizes[notification.path] = {notification.change.oldSize, notification.change.oldDiskSize};
        }
    }
    const std::string host = fixture.tree.path("doc.txt");
    // plain.txt is listed although its size stayed at 10, since its entry was read again too. The
    // host is absent: it is no leaf, and its sizes are those of its children.
    EXPECT_EQ(oldSizes, (std::map<std::string, std::pair<int64_t, int64_t>>{
                            {host + "/::$DATA", {1000, 4096}},
                            {host + "/:Zone.Identifier:$DATA", {26, 4096}},
                            {fixture.tree.path("plain.txt"), {10, 4096}},
                        }));
    EXPECT_EQ(doc->getChild(0)->getSize(), 3000);
    EXPECT_EQ(doc->getChild(1)->getSize(), 100);
    // 3000 + 100 for the host, and 10 more for plain.txt in the root. A host that took its own
    // entry's size on top of its children's would break both sums.
    EXPECT_EQ(doc->getSize(), 3100);
    EXPECT_EQ(fixture.root->getSize(), 3110);
}

// The attribute exists on disk here as well, but without scanADS the file stays a leaf and the 26
// bytes of the stream are counted nowhere.
TEST(StreamScan, NoStreamIsReadWhenSwitchedOff) {
    if (!voluscope::testing::supportsUserAttributes(TempTree().root())) {
        GTEST_SKIP() << "the temporary folders' file system takes no user attributes";
    }
    StreamFixture fixture(false);
    fixture.scan();
    const TFileSystemNode* doc = fixture.root->findChild("doc.txt", -1);
    EXPECT_EQ(doc->getChildCount(), 0);
    EXPECT_EQ(doc->getSize(), 1000);
}

TEST(StreamScan, StreamsAreNeverReadThroughAFolderSwappedForALink) {
    // sub/doc.txt has a stream of 26 bytes; after the scan, sub becomes a link to a folder
    // outside the root whose doc.txt has a stream of the same name of 900 bytes. Reading the
    // streams again (the watch refreshing the stream, or listing the host's streams) must
    // not take the outside file's.
    if (!voluscope::testing::supportsUserAttributes(TempTree().root())) {
        GTEST_SKIP() << "the temporary folders' file system takes no user attributes";
    }
    TempTree tree;
    const std::string doc = tree.makeFile("sub/doc.txt", 1000);
    const std::string small(26, 'z');
    ASSERT_EQ(setxattr(doc.c_str(), "user.Zone.Identifier", small.data(), small.size(), 0), 0);
    TempTree outside;
    const std::string decoy = outside.makeFile("doc.txt", 1000);
    const std::string large(900, 'o');
    ASSERT_EQ(setxattr(decoy.c_str(), "user.Zone.Identifier", large.data(), large.size(), 0), 0);

    RecordingProxy proxy;
    TestScanControl control;
    control.scanADS = true;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, tree.root()));
    {
        // The inner scope releases the read guard once the scan is done, before this same thread
        // asks for the write guard below.
        const TReadGuard read(proxy);
        static_cast<TFolderNode*>(root.get())->scanFolder(control, 0);
    }
    TFileSystemNode* host = root->findChild("sub", -1)->findChild("doc.txt", -1);
    ASSERT_EQ(host->getChildCount(), 2);
    auto* stream = static_cast<TFileNode*>(host->getChild(1));
    ASSERT_EQ(stream->getSize(), 26);

    // The original folder stays in the tree under another name, so from here on the path
    // sub/doc.txt leads through the link to the outside file and its 900 bytes.
    ASSERT_EQ(std::rename(tree.path("sub").c_str(), tree.path("sub-old").c_str()), 0);
    ASSERT_EQ(::symlink(outside.root().c_str(), tree.path("sub").c_str()), 0);
    // Held to the end of the test, because both calls below may change nodes.
    const TWriteGuard write(proxy);
    // The refresh has to report failure and leave the node's 26 bytes alone; success would mean
    // that it had followed the link.
    EXPECT_FALSE(stream->refreshInfo(true));
    static_cast<TFileNode*>(host)->scanStreams(control, 0);
    // The child is fetched from the host again instead of through the earlier pointer, since
    // listing the streams may replace the children.
    ASSERT_EQ(host->getChildCount(), 2);
    EXPECT_EQ(host->getChild(1)->getSize(), 26);
    // Still 1000 + 26; with the outside stream taken in, it would be 1900.
    EXPECT_EQ(root->getSize(), 1026);
}

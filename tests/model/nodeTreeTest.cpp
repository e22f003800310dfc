// The node tree without a file system: sizes, names, child search, tags, drive roots.
#include "model/driveNode.h"
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "model/freeSpaceNode.h"
#include "model/sizeBatch.h"
#include "model/unknownSpaceNode.h"
#include "support/recordingProxy.h"
#include "util/sanitizerMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace voluscope;
using voluscope::testing::Notification;
using voluscope::testing::RecordingProxy;

namespace {

// Adds a file with the given sizes beneath parent and leaves the other Info fields at their
// defaults. The tree owns the node, so the returned pointer dangles once the file or a folder
// above it is destroyed.
TFileNode* addFile(RecordingProxy& proxy, TFileSystemNode* parent, std::string_view name, int64_t size,
                   int64_t diskSize) {
    TFileNode::Info info;
    info.size = size;
    info.diskSize = diskSize;
    return TFileNode::create(&proxy, parent, name, info);
}

} // namespace

// Sizes are followed through three folder levels as they are added, changed and removed, so a
// total counted twice or left behind shows at the root.
TEST(NodeTree, SizesAggregateUpTheChainAndLeaveOnceOnDestruction) {
    RecordingProxy proxy;
    // The proxy holds the arena the nodes live in. It is declared before the root so that it is
    // destroyed after it; the other tests keep this order too.
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/data"));
    TFolderNode* a = TFolderNode::create(&proxy, root.get(), "a");
    TFolderNode* b = TFolderNode::create(&proxy, a, "b");
    addFile(proxy, b, "one", 100, 4096);
    addFile(proxy, a, "two", 10, 4096);
    EXPECT_EQ(b->getSize(), 100);
    EXPECT_EQ(a->getSize(), 110);
    EXPECT_EQ(root->getSize(), 110);
    EXPECT_EQ(root->getDiskSize(), 8192);

    // setSizes replaces the file's sizes, and only the difference travels up: 300 - 100 adds 200
    // to the root's 110, and 8192 - 4096 adds 4096 to its 8192.
    b->getChild(0)->setSizes(300, 8192);
    EXPECT_EQ(root->getSize(), 310);
    EXPECT_EQ(root->getDiskSize(), 12288);

    // Destroying b takes its file along, yet their 300 bytes must leave the ancestors once: 310 -
    // 300 = 10, and 12288 - 8192 = 4096 on disk.
    TFileSystemNode::destroy(b);
    EXPECT_EQ(a->getChildCount(), 1);
    EXPECT_EQ(root->getSize(), 10);
    EXPECT_EQ(root->getDiskSize(), 4096);

    // A size driven below zero reads as zero.
    a->getChild(0)->addSizes(-50, -5000);
    // The file held 10 bytes, so adding -50 leaves -40. getSize cuts that to zero, while the
    // stored sum keeps the sign so that later additions still balance.
    EXPECT_EQ(a->getChild(0)->getSize(), 0);
    EXPECT_EQ(root->getStoredSize(), -40);
    EXPECT_EQ(root->getSize(), 0);
}

TEST(NodeTree, ASizeBatchHoldsSizesAtItsFolderUntilItCloses) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/data"));
    TFolderNode* a = TFolderNode::create(&proxy, root.get(), "a");
    TFolderNode* b = TFolderNode::create(&proxy, a, "b");
    TFolderNode* c = TFolderNode::create(&proxy, b, "c");
    TFolderNode* other = TFolderNode::create(&proxy, root.get(), "other");
    addFile(proxy, c, "old", 1, 512);
    {
        // The batch lasts until the closing brace, where its destructor hands the held sizes to
        // the ancestors. The checks after the block depend on that scope.
        const TSizeBatch batch(*b);
        addFile(proxy, b, "one", 10, 4096);
        addFile(proxy, c, "two", 100, 4096);        // below the folder: stops there too
        // Child 0 of c is "old", the first file created there. Going from 1 to 2 bytes and from
        // 512 to 1024 on disk contributes 1 and 512.
        c->getChild(0)->setSizes(2, 1024);          // a change, not only additions
        addFile(proxy, other, "three", 1000, 8192); // elsewhere: passes up at once
        // b already shows everything: 1 + 10 + 100 + 1 = 112 bytes, and 512 + 4096 + 4096 + 512 =
        // 9216 on disk.
        EXPECT_EQ(b->getSize(), 112);
        EXPECT_EQ(b->getDiskSize(), 9216);
        EXPECT_EQ(a->getSize(), 1) << "held back";
        // The root has the old byte plus the 1000 bytes from the folder outside the batch. The 111
        // bytes held at b are still absent.
        EXPECT_EQ(root->getSize(), 1001);
        EXPECT_TRUE(proxy.settledFolders.empty());
    }
    // On closing, the held 111 bytes move up in one step: a goes from 1 to 112 and the root from
    // 1001 to 1112.
    EXPECT_EQ(a->getSize(), 112);
    EXPECT_EQ(a->getDiskSize(), 9216);
    EXPECT_EQ(root->getSize(), 1112);
    EXPECT_EQ(root->getDiskSize(), 9216 + 8192);
    // The batch's folder is reported once, not once per file, and the proxy no longer points to a
    // batch folder.
    EXPECT_EQ(proxy.settledFolders, std::vector<TFileSystemNode*>{b});
    EXPECT_EQ(proxy.sizeBatch().folder, nullptr);
    addFile(proxy, c, "after", 5, 0); // no batch: straight up again
    EXPECT_EQ(root->getSize(), 1117);
}

// A root name may or may not end in a slash. The join must add a separator only when it is
// missing, or "/" would give "//etc".
TEST(NodeTree, FullPathsUseOneSeparator) {
    RecordingProxy proxy;
    TRootNodePtr slashRoot(TFolderNode::create(&proxy, nullptr, "/"));
    TFolderNode* etc = TFolderNode::create(&proxy, slashRoot.get(), "etc");
    EXPECT_EQ(etc->getFullPath(), "/etc");
    EXPECT_EQ(addFile(proxy, etc, "hosts", 1, 1)->getFullPath(), "/etc/hosts");
    TRootNodePtr folderRoot(TFolderNode::create(&proxy, nullptr, "/data/"));
    EXPECT_EQ(TFolderNode::create(&proxy, folderRoot.get(), "x")->getFullPath(), "/data/x");
    TRootNodePtr plainRoot(TFolderNode::create(&proxy, nullptr, "/data"));
    EXPECT_EQ(TFolderNode::create(&proxy, plainRoot.get(), "x")->getFullPath(), "/data/x");
}

TEST(NodeTree, NamesOfEveryLengthSurviveRenames) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    const std::string longName(300, 'n');
    // 70000 does not fit in 16 bits, so a name length cut to two bytes would show up here.
    const std::string hugeName(70000, 'h');
    TFileSystemNode* node = TFolderNode::create(&proxy, root.get(), "");
    EXPECT_EQ(node->getName(), "");
    // The order swings between short and long, so each rename has to replace storage of another
    // kind or size. The name with invalid UTF-8 and a newline shows that names are kept as plain
    // bytes.
    for (const std::string& name : {std::string("short"), longName, std::string("x"), hugeName,
                                    std::string("bad\xff\xfe\n name"), std::string("abcdefgh")}) {
        node->setName(name);
        EXPECT_EQ(node->getName(), name);
    }
    // A huge name given at creation takes another path than one that arrives by renaming, so it is
    // checked separately.
    TFileSystemNode* huge = TFolderNode::create(&proxy, root.get(), hugeName);
    EXPECT_EQ(huge->getName(), hugeName);
}

TEST(NodeTree, FindChildProbesAroundTheHintAndSkipsPseudoNodes) {
    RecordingProxy proxy;
    TRootNodePtr drive(TDriveNode::create(&proxy, nullptr, "/"));
    for (const char* name : {"a", "b", "c", "d", "e", "Free Space"}) {
        TFolderNode::create(&proxy, drive.get(), name);
    }
    // Children: Free Space, Unknown..., a, b, c, d, e, Free Space (a real folder).
    ASSERT_EQ(drive->getChildCount(), 8);
    // Valid indexes are 0 to 7, so -1, 8 and 100 lie outside the list. A hint may only affect
    // where the search starts, not what it finds.
    for (int hint : {-1, 0, 3, 7, 8, 100}) {
        EXPECT_EQ(drive->findChild("a", hint), drive->getChild(2)) << hint;
        EXPECT_EQ(drive->findChild("e", hint), drive->getChild(6)) << hint;
        // Two children bear this name. The search must pass over the pseudo node at index 0, even
        // when the hint points right at it, and return the real folder at 7.
        EXPECT_EQ(drive->findChild("Free Space", hint), drive->getChild(7)) << hint;
    }
    // The hint names the exact position of the pseudo node, and it still must not be found.
    EXPECT_EQ(drive->findChild("Unknown (not yet scanned) Space", 1), nullptr);
    EXPECT_EQ(drive->findChild("A", 2), nullptr) << "names differ in letter case";
    TRootNodePtr empty(TFolderNode::create(&proxy, nullptr, "/empty"));
    EXPECT_EQ(empty->findChild("a", 0), nullptr);
}

TEST(NodeTree, DriveRootStartsWithItsPseudoNodes) {
    RecordingProxy proxy;
    TRootNodePtr drive(TDriveNode::create(&proxy, nullptr, "/"));
    // The cast is valid because the root was made by TDriveNode::create; the accessors of the
    // pseudo nodes are reached through the drive type.
    auto* driveNode = static_cast<TDriveNode*>(drive.get());
    ASSERT_EQ(drive->getChildCount(), 2);
    EXPECT_EQ(drive->getChild(0), driveNode->freeSpaceNode());
    EXPECT_EQ(drive->getChild(0)->getName(), "Free Space");
    EXPECT_EQ(drive->getChild(1)->getName(), "Unknown (not yet scanned) Space");
    EXPECT_TRUE(drive->isDrive());
    EXPECT_FALSE(drive->isFolder());
    EXPECT_TRUE(drive->getChild(0)->isFolder());
    EXPECT_TRUE(drive->getChild(0)->isSeen());

    addFile(proxy, drive.get(), "f", 100, 4096);
    EXPECT_EQ(drive->getSize(), 100) << "free space never counts towards the drive";
    // The free space node gets its size from the proxy when asked, so changing the proxy's value
    // is enough and no node needs an update.
    proxy.freeBytes = 123456;
    EXPECT_EQ(driveNode->freeSpaceNode()->getSize(), 123456) << "the drive's free bytes as last read";
    EXPECT_EQ(driveNode->unknownSpaceNode()->getDiskSize(), 0);

    TRootNodePtr folder(TFolderNode::create(&proxy, nullptr, "/data"));
    EXPECT_EQ(folder->getChildCount(), 0);
}

// Of the four setTags calls only two notify: the one on the drive is ignored, and the repeated
// blue tag changes nothing.
TEST(NodeTree, TagsAreInheritedAndBroadcastOnlyWhenTheyChange) {
    RecordingProxy proxy;
    TRootNodePtr drive(TDriveNode::create(&proxy, nullptr, "/"));
    TFolderNode* folder = TFolderNode::create(&proxy, drive.get(), "f");
    TFileNode* file = addFile(proxy, folder, "x", 1, 1);

    drive->setTags(TAG_RED, true);
    EXPECT_EQ(drive->getTags(), 0) << "drives carry no tags";
    folder->setTags(TAG_BLUE, true);
    folder->setTags(TAG_BLUE, true);
    // With false the notification is still sent, but its changedTags stays 0.
    file->setTags(TAG_RED, false);
    // Inherited tags come from ancestors alone: the file sees the folder's blue but not its own
    // red, and the folder, directly below an untagged drive, inherits none.
    EXPECT_EQ(file->getInheritedTags(), TAG_BLUE);
    EXPECT_EQ(folder->getInheritedTags(), 0);

    const auto sent = proxy.takeNotifications();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/f");
    EXPECT_EQ(sent[0].change.changedTags, TAG_BLUE);
    EXPECT_EQ(sent[1].inheritedTags, TAG_BLUE);
    EXPECT_EQ(sent[1].change.changedTags, 0) << "no change reported when not asked";

    // Clearing the folder reaches down the tree, so the red tag set on the file itself goes too.
    folder->clearTags(true);
    EXPECT_EQ(folder->getTags(), 0);
    EXPECT_EQ(file->getTags(), 0);
}

TEST(NodeTree, AncestryQueries) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    TFolderNode* a = TFolderNode::create(&proxy, root.get(), "a");
    TFolderNode* b = TFolderNode::create(&proxy, a, "b");
    TFolderNode* other = TFolderNode::create(&proxy, root.get(), "other");
    // The receiver is the supposed ancestor and the argument the node below it: root to a to b is
    // two levels. A sibling branch or the reverse direction gives kNotAnAncestor, which is
    // distinct from the 0 for the node itself.
    EXPECT_EQ(root->getLevelsBelow(b), 2);
    EXPECT_EQ(b->getLevelsBelow(b), 0);
    EXPECT_EQ(other->getLevelsBelow(b), kNotAnAncestor);
    EXPECT_EQ(b->getLevelsBelow(root.get()), kNotAnAncestor);
    EXPECT_TRUE(a->isAncestorOrSelf(b));
    EXPECT_FALSE(b->isAncestorOrSelf(a));
}

TEST(NodeTree, ShareCountDividesAndClusterRoundingFollowsTheDrive) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    TFileNode::Info info;
    info.size = 1001;
    info.diskSize = 8192;
    info.shareCount = 2;
    // Integer division drops the remainder: 1001 / 2 gives 500.
    EXPECT_EQ(TFileNode::create(&proxy, root.get(), "shared", info)->getSize(), 500);
    EXPECT_EQ(root->roundToCluster(1), 1) << "no drive, no rounding";
    proxy.clusterSize = 4096;
    // The same root now rounds, so the cluster size is asked of the proxy on each call. Exact
    // multiples and zero stay as they are.
    EXPECT_EQ(root->roundToCluster(1), 4096);
    EXPECT_EQ(root->roundToCluster(4096), 4096);
    EXPECT_EQ(root->roundToCluster(0), 0);
}

TEST(NodeTree, ANodeIsOneArenaBlockOfItsFieldsAndItsNameRoundedToEightBytes) {
    struct Case {
        bool folder; // a container's block adds the slot of its children list
        size_t nameLength;
        size_t bytes; // what allocationSize reports
    };
    // For files the name starts at byte 76: 11 bytes end at 87 and round to 88, 12 end exactly at
    // 88, 13 end at 89 and need 96, and 255 end at 331 and need 336.
    const Case cases[] = {
        // A file's name begins 4 bytes before the end of its 80-byte object.
        {false, 1, 88},  // room for a pointer at least, so a longer name can move out
        {false, 11, 88}, // "file-12.dat"
        {false, 12, 88},
        {false, 13, 96},
        {false, 20, 96},
        {false, 255, 336},          // the longest inline name
        {false, 256, 88 + 4 + 256}, // on the heap: a pointer inline, the length and the bytes outside
        {true, 11, 104},
        {true, 255, 344},
    };
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    for (const Case& c : cases) {
        const std::string name(c.nameLength, 'n');
        // The two create calls return unrelated pointer types, so one branch is cast to the common
        // base for the conditional to compile.
        TFileSystemNode* node = c.folder
                                    ? TFolderNode::create(&proxy, root.get(), name)
                                    : static_cast<TFileSystemNode*>(addFile(proxy, root.get(), name, 1, 1));
        EXPECT_EQ(node->getName(), name);
        EXPECT_EQ(node->allocationSize(), c.bytes)
            << (c.folder ? "folder" : "file") << " name of " << c.nameLength << " bytes";
    }
}

TEST(NodeTree, FilesKeepTheirStreamsAsideInAnArenaAndInTheirBlockWithout) {
    // A file's block has no slot for children in an arena: the proxy keeps the list of a
    // file that gets streams. Both kinds must answer the same and end cleanly.
    RecordingProxy proxy;
    // The first pass places nodes in the proxy's arena, the second has no proxy at all. The casts
    // give both list entries the same type.
    for (TNodeProxy* owner : {static_cast<TNodeProxy*>(&proxy), static_cast<TNodeProxy*>(nullptr)}) {
        TRootNodePtr root(TFolderNode::create(owner, nullptr, "/r"));
        TFileNode::Info info;
        info.size = info.diskSize = 10;
        TFileNode* host = TFileNode::create(owner, root.get(), "host.txt", info);
        TFileNode* plain = TFileNode::create(owner, root.get(), "plain.txt", info);
        const size_t plainBlock = plain->allocationSize();
        // Set only after host and plain exist, so those two are ordinary files and just the next
        // two are streams.
        info.streamNode = true;
        TFileNode* first = TFileNode::create(owner, host, ":a:$DATA", info);
        TFileNode* second = TFileNode::create(owner, host, ":b:$DATA", info);
        EXPECT_EQ(host->getChildCount(), 2);
        EXPECT_TRUE(host->isContainer());
        EXPECT_EQ(host->getChild(1), second);
        EXPECT_EQ(host->findChild(":a:$DATA", 0), first);
        // The host's own 10 bytes and 10 for each of its two streams.
        EXPECT_EQ(host->getSize(), 30);
        EXPECT_EQ(plain->getChildCount(), 0);
        EXPECT_EQ(plain->allocationSize(), plainBlock) << "a plain file's block is not touched";

        TFileSystemNode::destroy(first);
        EXPECT_EQ(host->getChildCount(), 1);
        // The host is down to 20 after losing one stream, and plain adds 10.
        EXPECT_EQ(root->getSize(), 30);
        TFileSystemNode::destroy(host); // its remaining stream and its list go with it
        EXPECT_EQ(root->getChildCount(), 1);
        EXPECT_EQ(root->getSize(), 10);
    }
}

TEST(NodeTree, EveryNodeFindsItsOwnTreesProxyAcrossManySlabs) {
    // Two trees built side by side, each over several slabs of its arena; the nodes keep no
    // proxy field and must find theirs through the slab they live in.
    RecordingProxy first;
    RecordingProxy second;
    TRootNodePtr firstRoot(TFolderNode::create(&first, nullptr, "/first"));
    TRootNodePtr secondRoot(TFolderNode::create(&second, nullptr, "/second"));
    std::vector<TFileSystemNode*> firstFiles;
    std::vector<TFileSystemNode*> secondFiles;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".dat";
        firstFiles.push_back(addFile(first, firstRoot.get(), name, 1, 1));
        // The extra 0 to 199 characters give the second tree blocks of many sizes, while the
        // longest name, 213 bytes, still fits inline.
        secondFiles.push_back(addFile(second, secondRoot.get(), name + std::string(i % 200, 'x'), 1, 1));
    }
    // Even at the smallest block of 88 bytes, 20000 files need 1760000 bytes, well above the
    // 1048576 asked for. Without several slabs the ownership checks below would prove little.
    ASSERT_GT(first.nodeArena().reservedBytes(), 4u * 256 * 1024) << "the tree spans several slabs";
    EXPECT_EQ(firstRoot->getProxy(), &first);
    EXPECT_EQ(secondRoot->getProxy(), &second);
    EXPECT_TRUE(std::all_of(firstFiles.begin(), firstFiles.end(),
                            [&](const TFileSystemNode* file) { return file->getProxy() == &first; }));
    EXPECT_TRUE(std::all_of(secondFiles.begin(), secondFiles.end(),
                            [&](const TFileSystemNode* file) { return file->getProxy() == &second; }));

    // A tree without a proxy must answer with null and zero instead of following a missing owner.
    TRootNodePtr detached(TFolderNode::create(nullptr, nullptr, "/no-proxy"));
    EXPECT_EQ(detached->getProxy(), nullptr);
    EXPECT_EQ(detached->getCapacity(), 0);
}

TEST(NodeTree, RenamesAcrossTheInlineRoomKeepTheNameAndTheBlock) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    TFileSystemNode* file = addFile(proxy, root.get(), "short", 1, 1);
    // Taken while the name is inline and compared only after the last short name, since a name on
    // the heap adds its outside bytes to allocationSize.
    const size_t block = file->allocationSize();
    for (const std::string& name :
         {std::string(300, 'x'), std::string("tiny"), std::string(40, 'y'), std::string("shorter")}) {
        // This guard ends with each turn of the loop, so the one taken after the loop is not
        // nested inside it.
        const TWriteGuard write(proxy);
        file->setName(name);
        EXPECT_EQ(file->getName(), name);
    }
    EXPECT_EQ(file->allocationSize(), block) << "the inline room never changes";
    const TWriteGuard write(proxy);
    TFileSystemNode::destroy(file); // the arena takes back the same size it gave
}

TEST(NodeTree, BlocksOfEndedNodesAreReusedSoTheArenaStopsGrowing) {
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/r"));
    // Each round builds and destroys the same folder with the same 20000 names, so it asks for the
    // same block sizes and can be served by what the previous round released.
    auto round = [&] {
        const TWriteGuard write(proxy);
        TFileSystemNode* folder = TFolderNode::create(&proxy, root.get(), "batch");
        for (int i = 0; i < 20000; ++i) {
            addFile(proxy, folder, "file-" + std::to_string(i) + ".dat", 1, 1);
        }
        TFileSystemNode::destroy(folder);
    };
    round();
    if (kAddressSanitizer) {
        round(); // a bounded quarantine holds the latest released blocks back: fill it first
    }
    const size_t reserved = proxy.nodeArena().reservedBytes();
    // Guards against an empty comparison: if nothing were ever reserved, the equality at the end
    // would hold for no reason.
    EXPECT_GT(reserved, 0u);
    for (int i = 0; i < 5; ++i) {
        round();
    }
    EXPECT_EQ(proxy.nodeArena().reservedBytes(), reserved);
}

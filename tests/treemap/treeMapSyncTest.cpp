// Keeping a treemap in step with its node tree: notifications through syncElement and
// filter passes through filterWalk.
#include "treemap/treeMapSync.h"
#include "filter/filterEngine.h"
#include "model/freeSpaceNode.h"
#include "treeMapFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace voluscope;
using voluscope::testing::TestScanControl;
using voluscope::testing::TreeMapFixture;

namespace {

// Size and disk size get the same value, so a test can compare getDiskSize with the number it
// passed here. This adds the file to the node tree; its treemap node comes later, from syncElement
// or from a filter pass.
TFileNode* fileElement(TreeMapFixture& fixture, TFileSystemNode* parent, std::string_view name,
                       int64_t size) {
    TFileNode::Info info;
    info.size = info.diskSize = size;
    return TFileNode::create(&fixture.proxy, parent, name, info);
}

// Names of every treemap node below `node`, by path relative to it.
void collectShown(const TTreeMapNode* node, const std::string& prefix, std::set<std::string>& out) {
    // Goes down parent first and hands each child's path plus a slash on as the next prefix, so b
    // below a comes out as "a/b". The starting node itself is not in the result.
    node->forEachChild([&](TTreeMapNode* child) {
        const std::string path = prefix + std::string(child->getName());
        out.insert(path);
        collectShown(child, path + "/", out);
    });
}

// The set leaves sibling order out of the comparison; two siblings of the same name would show as
// one entry.
std::set<std::string> shownBelow(const TTreeMapNode* node) {
    std::set<std::string> out;
    collectShown(node, "", out);
    return out;
}

// Takes the read guard for the length of the pass; the tests that call it hold no guard of their
// own. The element's inherited tags are handed in because a pass may begin below the root, as the
// last test does with its focus folder.
void walk(TreeMapFixture& fixture, TTreeMapNode* node, TScanControl& control, const TFilterEngine* filter,
          const TTreeMapNode* stop = nullptr) {
    const TReadGuard read(fixture.proxy);
    filterWalk(node, control, filter, stop, node->getNode()->getInheritedTags());
}

} // namespace

// Only the file is handed to syncElement, though neither a nor b has a treemap node yet, so one
// call must make the nodes for the whole chain. The file's 100 bytes then have to show up in the
// root's total.
TEST(TreeMapSync, AddsMissingAncestorsTopDown) {
    TreeMapFixture fixture("/r");
    TFolderNode* a = TFolderNode::create(&fixture.proxy, fixture.rootElement.get(), "a");
    TFolderNode* b = TFolderNode::create(&fixture.proxy, a, "b");
    TFileNode* file = fileElement(fixture, b, "deep.txt", 100);

    // Held to the end of the test. otherRoot is declared later and so is destroyed first, while
    // the guard is still held.
    const TWriteGuard write(fixture.proxy);
    const TSyncResult result = syncElement(fixture.root, file, TSyncKind::add, fixture.settings);
    ASSERT_TRUE(result.done);
    ASSERT_NE(result.node, nullptr);
    EXPECT_EQ(result.node->getNode(), file);
    EXPECT_EQ(shownBelow(fixture.root), (std::set<std::string>{"a", "a/b", "a/b/deep.txt"}));
    EXPECT_EQ(fixture.root->getDiskSize(), 100);

    // An element of another tree is not below this view's root.
    TRootNodePtr otherRoot(TFolderNode::create(&fixture.proxy, nullptr, "/other"));
    TFileNode* stranger = fileElement(fixture, otherRoot.get(), "x", 5);
    // The parents of x end at /other, so climbing from it cannot meet this view's root. The done
    // flag tells this case from a removal, which also returns a null node but with done set.
    const TSyncResult foreign = syncElement(fixture.root, stranger, TSyncKind::add, fixture.settings);
    EXPECT_FALSE(foreign.done);
    EXPECT_EQ(foreign.node, nullptr);
}

TEST(TreeMapSync, LeavesFollowTheirElementsAndContainersTheirChildren) {
    TreeMapFixture fixture("/r");
    TFolderNode* folder = TFolderNode::create(&fixture.proxy, fixture.rootElement.get(), "f");
    TFileNode* file = fileElement(fixture, folder, "x", 100);
    const TWriteGuard write(fixture.proxy);
    // Adding x also creates the node of f, which the lookup of folderNode relies on.
    syncElement(fixture.root, file, TSyncKind::add, fixture.settings);
    TTreeMapNode* folderNode = TTreeMapNode::of(folder, &fixture.view);
    TTreeMapNode* fileNode = TTreeMapNode::of(file, &fixture.view);

    // The old sizes have to be recorded before setSizes overwrites them: followElementSizes is
    // given the old 100 while the element already says 300, and the root must move from 100 to
    // 300.
    const TFileModifiedAttributes before = file->recordSizes();
    file->setSizes(300, 300);
    fileNode->followElementSizes(before.oldSize, before.oldDiskSize, true);
    // The starting node may be the element's own node; the update returns that same node instead
    // of a new one.
    EXPECT_EQ(syncElement(fileNode, file, TSyncKind::update, fixture.settings).node, fileNode);
    EXPECT_EQ(fixture.root->getDiskSize(), 300);
    const TSyncResult folderUpdate = syncElement(folderNode, folder, TSyncKind::update, fixture.settings);
    EXPECT_TRUE(folderUpdate.done);
    EXPECT_EQ(folderNode->getDiskSize(), 300) << "a container's sizes follow its children only";

    // The focus is put on the very node about to be released and must end at its parent f. After
    // the removal fileNode is dangling, so nothing further down may use it.
    fixture.view.focus = fileNode;
    const TSyncResult removed = syncElement(folderNode, file, TSyncKind::remove, fixture.settings);
    EXPECT_TRUE(removed.done);
    EXPECT_EQ(removed.node, nullptr);
    EXPECT_EQ(fixture.view.focus, folderNode) << "references are redirected before the release";
    EXPECT_EQ(folderNode->childCount(), 0);
    // The element still exists but its node is gone, so a second removal finds nothing to take
    // away and reports done as false.
    EXPECT_FALSE(syncElement(folderNode, file, TSyncKind::remove, fixture.settings).done);
}

TEST(TreeMapSync, FilesGetRoomForChildrenOnlyAsStreamHostsEvenWhenAStreamComesInPlace) {
    TreeMapFixture fixture("/r");
    TFileNode* plain = fileElement(fixture, fixture.rootElement.get(), "plain", 10);
    TFileNode* host = fileElement(fixture, fixture.rootElement.get(), "host", 0);
    // The stream must exist before host is synced: host then has a child element when its node is
    // made and gets room for children, while plain has none and becomes a leaf.
    fileElement(fixture, host, ":a:$DATA", 20);
    const TWriteGuard write(fixture.proxy);
    syncElement(fixture.root, plain, TSyncKind::add, fixture.settings);
    syncElement(fixture.root, host, TSyncKind::add, fixture.settings);
    syncElement(fixture.root, host->getChild(0), TSyncKind::add, fixture.settings);
    TTreeMapNode* plainNode = TTreeMapNode::of(plain, &fixture.view);
    EXPECT_FALSE(plainNode->canHoldChildren()) << "a plain file is a leaf";
    EXPECT_TRUE(TTreeMapNode::of(host, &fixture.view)->canHoldChildren());
    EXPECT_EQ(TTreeMapNode::of(host, &fixture.view)->getDiskSize(), 20) << "a host sums its streams";

    // A stream that arrives below a file shown as a leaf: the leaf gives way to a host node,
    // the stream shows below it, the totals follow and the focus on the leaf stays nearby.
    fixture.view.focus = plainNode;
    TFileNode* stream = fileElement(fixture, plain, ":b:$DATA", 5);
    // plainNode is both the starting point and the leaf that is replaced, so the pointer must not
    // be used after this call; the new node is looked up through the element instead.
    const TSyncResult added = syncElement(plainNode, stream, TSyncKind::add, fixture.settings);
    ASSERT_TRUE(added.done);
    TTreeMapNode* promoted = TTreeMapNode::of(plain, &fixture.view);
    ASSERT_NE(promoted, nullptr);
    EXPECT_TRUE(promoted->canHoldChildren());
    EXPECT_EQ(promoted->getParent(), fixture.root);
    EXPECT_EQ(added.node->getParent(), promoted);
    // The new node counts its stream's 5 and no longer the file's own 10, so the root goes from 10
    // + 20 = 30 to 5 + 20 = 25.
    EXPECT_EQ(promoted->getDiskSize(), 5);
    EXPECT_EQ(fixture.root->getDiskSize(), 25);
    // The focus moves to the leaf's parent, not to the node that took the leaf's place.
    EXPECT_EQ(fixture.view.focus, fixture.root) << "references to the leaf were redirected first";
    EXPECT_EQ(shownBelow(fixture.root),
              (std::set<std::string>{"host", "host/:a:$DATA", "plain", "plain/:b:$DATA"}));
}

// The passes alone make the nodes here, with no syncElement call. The sizes are 100 + 200 in docs
// and 50 in bins, 350 in all.
TEST(TreeMapSync, AFilterPassKeepsWhatPassesAndDropsEmptyContainers) {
    TreeMapFixture fixture("/r");
    TFileSystemNode* root = fixture.rootElement.get();
    TFolderNode* docs = TFolderNode::create(&fixture.proxy, root, "docs");
    fileElement(fixture, docs, "a.txt", 100);
    fileElement(fixture, docs, "b.bin", 200);
    fileElement(fixture, docs, "empty.txt", 0);
    TFolderNode* bins = TFolderNode::create(&fixture.proxy, root, "bins");
    fileElement(fixture, bins, "c.bin", 50);
    TFolderNode::create(&fixture.proxy, root, "empty-folder");
    TestScanControl control;

    walk(fixture, fixture.root, control, nullptr);
    EXPECT_EQ(shownBelow(fixture.root),
              (std::set<std::string>{"docs", "docs/a.txt", "docs/b.bin", "bins", "bins/c.bin"}))
        << "without a filter everything passes, but empty elements are dropped";
    EXPECT_EQ(control.progress.load(), 350);

    const TFilterEngine textFiles("*.txt");
    // A fresh control for each pass keeps its progress apart from that of the pass before.
    TestScanControl second;
    walk(fixture, fixture.root, second, &textFiles);
    // bins goes because its one file is rejected. empty.txt matches the pattern but stays out for
    // its zero size.
    EXPECT_EQ(shownBelow(fixture.root), (std::set<std::string>{"docs", "docs/a.txt"}));
    EXPECT_EQ(fixture.root->getDiskSize(), 100);
    EXPECT_EQ(second.progress.load(), 350) << "every leaf counts, and so does every rejected container";

    // The filtered pass removed nodes, not elements, which is why a pass without a filter can show
    // b.bin and bins again.
    TestScanControl third;
    walk(fixture, fixture.root, third, nullptr);
    EXPECT_EQ(fixture.root->getDiskSize(), 350) << "removing the filter brings everything back";
}

// Set up by hand around a TDriveNode as root. Its 10-byte file fails the filter for more than 1
// kB, while the two space entries, which stand for no file, must still be there afterwards.
TEST(TreeMapSync, PseudoElementsSurviveAFilterPass) {
    voluscope::testing::RecordingProxy proxy;
    TConfig settings;
    voluscope::testing::FakeTreeMapView view;
    TViewTreeMapNodeFactory factory(view, settings);
    TRootNodePtr drive(TDriveNode::create(&proxy, nullptr, "/"));
    TFileNode::Info info;
    info.size = info.diskSize = 10;
    TFileNode::create(&proxy, drive.get(), "x.log", info);
    TTreeMapNode* root = drive->createTreeMapNode(factory, nullptr);
    const TFilterEngine bigOnly(">1kb");
    TestScanControl control;
    {
        // The inner block ends the read guard before the children are listed and the root is
        // released.
        const TReadGuard read(proxy);
        filterWalk(root, control, &bigOnly, nullptr, 0);
    }
    std::set<std::string> names;
    root->forEachChild([&names](TTreeMapNode* child) { names.insert(std::string(child->getName())); });
    EXPECT_EQ(names, (std::set<std::string>{"Free Space", "Unknown (not yet scanned) Space"}));
    // No fixture holds this treemap, so the test releases it itself, while drive, view and factory
    // still exist.
    root->release();
}

// In the focus folder the odd files, f1 and f3, end in .txt. The five other folders hold nothing
// but .bin files, so a complete pass with the filter would remove them all.
TEST(TreeMapSync, APassStoppedWhileWalkingTheRestLeavesTheFocusFiltered) {
    TreeMapFixture fixture("/r");
    TFileSystemNode* root = fixture.rootElement.get();
    TFolderNode* focusFolder = TFolderNode::create(&fixture.proxy, root, "focus");
    for (int i = 0; i < 5; ++i) {
        fileElement(fixture, focusFolder, std::string("f") + std::to_string(i) + (i % 2 ? ".txt" : ".bin"),
                    10);
    }
    for (int folder = 0; folder < 5; ++folder) {
        TFolderNode* other =
            TFolderNode::create(&fixture.proxy, root, std::string("other") + std::to_string(folder));
        for (int i = 0; i < 5; ++i) {
            fileElement(fixture, other, std::string("g") + std::to_string(i) + ".bin", 10);
        }
    }
    TestScanControl all;
    // An unfiltered pass comes first so that the folders have nodes; the lookup of the focus node
    // needs it.
    walk(fixture, fixture.root, all, nullptr);
    TTreeMapNode* focus = TTreeMapNode::of(focusFolder, &fixture.view);

    // The pass as the filter thread runs it: the focus first, then the rest, stopped
    // early in the rest.
    const TFilterEngine textFiles("*.txt");
    TestScanControl pass;
    walk(fixture, focus, pass, &textFiles);
    // Set between the two walks, so the first one runs to its end and the second meets the stop
    // request from the start.
    pass.terminated = true;
    walk(fixture, fixture.root, pass, &textFiles, focus);
    EXPECT_EQ(shownBelow(focus), (std::set<std::string>{"f1.txt", "f3.txt"}));
    // The focus and the five other folders make 6; had the second walk run to its end, the focus
    // alone would be left.
    EXPECT_EQ(fixture.root->childCount(), 6) << "the rest is left as it was";
}

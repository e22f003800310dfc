// A view held against a saved scan: the comparison made on a worker and taken on the
// repaint tick, change terms refused before and applied after, the change colours and the
// tooltip's then and now, and a file that cannot be read.
#include "cache/dataCache.h"
#include "export/exportConfigs.h"
#include "export/exportRun.h"
#include "filter/filterEngine.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"
#include "support/polling.h"
#include "support/recordingMessages.h"
#include "support/recordingViewHost.h"
#include "support/scannedView.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "view/tooltipText.h"
#include "view/treeList.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

using namespace voluscope;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// A scanned view that can also list the files its treemap shows. The names come without their
// folders and in a set, so files of the same name in two folders count once.
struct ComparedView : voluscope::testing::ScannedView {
    std::set<std::string> shownFiles() {
        // Held for the whole walk, since the watch thread may change the treemap while it is read.
        const TReadGuard read(cache);
        std::set<std::string> names;
        collect(view->root(), names);
        return names;
    }
    static void collect(const TTreeMapNode* node, std::set<std::string>& names) {
        node->forEachChild([&](TTreeMapNode* child) {
            // A treemap node may have no element behind it, hence the null check first. Such a
            // node and the folders are not listed, but the walk still goes on below them.
            if (child->getNode() && child->getNode()->isFile()) {
                names.insert(std::string(child->getName()));
            }
            collect(child, names);
        });
    }
};

TEST(ViewComparison, AViewHeldAgainstItsEarlierSaveOnAWorker) {
    RecordingMessages messages;
    ComparedView fixture;
    fixture.tree.makeFile("grows.bin", 4096);
    fixture.tree.makeFile("goes.bin", 4096);
    fixture.tree.makeFile("sub/same.bin", 4096);
    fixture.open("");
    // Kept in the scratch folder: inside the scanned tree the save would itself be a new element
    // and spoil the counts below.
    const std::string saved = fixture.scratch.path("before.json");
    fixture.save(saved);
    // The view is closed before the files change, so the next one meets the changes in its own
    // scan and not through the watch.
    fixture.view.reset();

    fixture.tree.makeFile("grows.bin", 65536);
    std::remove(fixture.tree.path("goes.bin").c_str());
    fixture.tree.makeFile("sub/fresh.bin", 8192);
    // Change terms wait for a comparison: refused until one is there.
    fixture.open(":new");
    EXPECT_EQ(fixture.view->viewFilter(), nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].text.find(std::string(kChangeTermsNeedComparison)), std::string::npos);

    ASSERT_TRUE(fixture.view->compareWithSavedScan(saved));
    // The worker only prepares the result. The view has no comparison until this call takes it on
    // the test's thread, as the repaint tick would, so it is repeated until it returns true.
    ASSERT_TRUE(pollUntil([&] { return fixture.view->adoptFinishedComparison(); }));
    ASSERT_NE(fixture.view->viewComparison(), nullptr);
    EXPECT_FALSE(fixture.view->isComparing());
    // The refused filter applies now.
    fixture.waitForFilter();
    ASSERT_NE(fixture.view->viewFilter(), nullptr);
    // grows.bin changed too, but it was there before, so ":new" leaves it out.
    EXPECT_EQ(fixture.shownFiles(), std::set<std::string>{"fresh.bin"});

    // Without clearing the filter the treemap would hold only fresh.bin, and the lookup of
    // grows.bin below would find nothing.
    fixture.view->setFilterText("");
    ASSERT_TRUE(fixture.view->applyFilterBox());
    fixture.waitForFilter();
    // The export dialog's preview reads the view's comparison: "Changes" lists, tags tell.
    const std::string preview =
        previewExport(*changesExportConfig(), *fixture.view->root(), *fixture.view->rootRecord()->getProxy());
    EXPECT_NE(preview.find("  " + fixture.tree.path("grows.bin") + "\r\n"), std::string::npos) << preview;
    EXPECT_NE(preview.find("deleted "), std::string::npos) << preview;
    // One each for the grown, the deleted and the new file.
    EXPECT_NE(preview.find("Changes: 3\r\n"), std::string::npos) << preview;
    const TScanComparison& comparison = *fixture.view->viewComparison();
    const TReadGuard read(fixture.cache);
    const TFileSystemNode& root = *fixture.view->root()->getNode();
    const TTreeMapNode* grows = voluscope::testing::nodeAtPath(fixture.view->root(), "grows.bin");
    const TTreeMapNode* fresh = voluscope::testing::nodeAtPath(fixture.view->root(), "sub/fresh.bin");
    ASSERT_TRUE(grows && fresh);
    EXPECT_EQ(comparison.changeOf(*grows->getNode()).kind, TChangeKind::grown);
    EXPECT_EQ(changeText(comparison, *fresh->getNode()), "new since the earlier scan");
    const std::string grown = changeText(comparison, *grows->getNode());
    EXPECT_EQ(grown.rfind("grown: then ", 0), 0u) << grown;
    // The tooltip's size line carries it; the root tells what went.
    const TTooltipLines lines = tooltipLinesFor(*grows, fixture.view->root(), fixture.view->viewSettings());
    EXPECT_NE(lines[1].find(" - grown: then "), std::string::npos) << lines[1];
    // A deleted file has no node left to carry its change, so the folder above tells it: goes.bin
    // is the one element.
    EXPECT_NE(changeText(comparison, root).find("; deleted since: "), std::string::npos);
    EXPECT_NE(changeText(comparison, root).find(" in 1 element"), std::string::npos);
}

// Hears nothing: the test reads the rows.
class QuietObserver final : public TTreeListObserver {
public:
    // The list needs an observer to announce its row changes to. This test keeps no copy of the
    // rows that would have to follow, so each call can stay empty.
    void beginInsertRows(const TTreeListLevel&, int32_t, int32_t) override {}
    void endInsertRows() override {}
    void beginRemoveRows(const TTreeListLevel&, int32_t, int32_t) override {}
    void endRemoveRows() override {}
    void beginReorder(const TTreeListLevel&) override {}
    void endReorder(const TTreeListLevel&, const std::vector<int32_t>&) override {}
    void rowsChanged(const TTreeListLevel&, int32_t, int32_t) override {}
};

// The four files cover each kind of difference: grows.bin gains 131072 - 4096 = 126976 bytes,
// fresh.bin counts with its whole 32768, same.bin stays at 0 and shrinks.bin loses 65536 - 4096 =
// 61440. Sorted with the largest gain first, that is the order expected below.
TEST(ViewComparison, TheTreeListSortsByGrowth) {
    ComparedView fixture;
    fixture.tree.makeFile("grows.bin", 4096);
    fixture.tree.makeFile("shrinks.bin", 65536);
    fixture.tree.makeFile("same.bin", 16384);
    fixture.open("");
    const std::string saved = fixture.scratch.path("before.json");
    fixture.save(saved);
    fixture.view.reset();
    fixture.tree.makeFile("grows.bin", 131072);
    fixture.tree.makeFile("shrinks.bin", 4096);
    fixture.tree.makeFile("fresh.bin", 32768);
    fixture.open("");
    QuietObserver observer;
    TTreeList list(*fixture.view, observer);
    list.sync(true);
    // An assertion that stops the test, because the rows are read by index from here on.
    ASSERT_EQ(list.top().rows.size(), 4u);
    EXPECT_EQ(list.top().rows[0].changeKind, 0); // no comparison yet
    ASSERT_TRUE(fixture.view->compareWithSavedScan(saved));
    ASSERT_TRUE(pollUntil([&] { return fixture.view->adoptFinishedComparison(); }));
    list.sort(TTreeListColumn::change, true);
    // Synced once more before the rows are read, now that there is a comparison and another sort
    // column.
    list.sync(true);
    std::string order;
    for (const TTreeListRow& row : list.top().rows) {
        order += row.name + " ";
    }
    EXPECT_EQ(order, "grows.bin fresh.bin same.bin shrinks.bin ");
    // A file compared and found unchanged reads "0b", whereas kind 0, a row without a comparison,
    // gives an empty text as the last check shows.
    EXPECT_EQ(treeListChangeText(list.top().rows[2].changeKind, list.top().rows[2].sizeChange), "0b");
    EXPECT_EQ(
        treeListChangeText(list.top().rows[1].changeKind, list.top().rows[1].sizeChange).rfind("new +", 0),
        0u);
    EXPECT_EQ(treeListChangeText(list.top().rows[3].changeKind, list.top().rows[3].sizeChange).front(), '-');
    EXPECT_EQ(treeListChangeText(0, 0), "");
}

TEST(ViewComparison, AFileThatCannotBeReadIsReported) {
    // Declared before the fixture and so destroyed after it: the recorder is still there while the
    // view closes.
    RecordingMessages messages;
    ComparedView fixture;
    fixture.tree.makeFile("a.bin", 10);
    fixture.open("");
    // Starting succeeds even though the file is missing, since it is read on the worker. The
    // failure comes out when the result is taken: that call returns true as well, but leaves the
    // view without a comparison and reports one message.
    ASSERT_TRUE(fixture.view->compareWithSavedScan(fixture.scratch.path("missing.json")));
    ASSERT_TRUE(pollUntil([&] { return fixture.view->adoptFinishedComparison(); }));
    EXPECT_EQ(fixture.view->viewComparison(), nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Compare with saved scan");
    // Only the start of the text is compared; the reason that follows the path is left open.
    EXPECT_EQ(
        messages.messages()[0].text.rfind("Cannot compare with " + fixture.scratch.path("missing.json"), 0),
        0u);
    // A view closed while its comparison runs cancels it.
    ASSERT_TRUE(fixture.view->compareWithSavedScan(fixture.scratch.path("missing.json")));
    // Nobody takes this second result. No expectation follows either: the case holds when closing
    // the view returns and the test comes to its end.
    fixture.view.reset();
}

} // namespace

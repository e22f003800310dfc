// What went from each folder in a view held against an earlier scan: one deleted-since
// element per folder that lost elements, sized by what went, shown only while the view is
// compared and while the filter shows pseudo elements; never an element of the tree, of
// the exports or of the file actions, and a marked pseudo row in the tree list.
#include "cache/dataCache.h"
#include "config/exportConfig.h"
#include "export/exportConfigs.h"
#include "export/exportRun.h"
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
#include <memory>
#include <string>
#include <vector>

using namespace voluscope;
using voluscope::testing::allocatedBytes;
using voluscope::testing::nodeAtPath;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// A tree scanned and saved, then changed: "shrinks" loses two of its three files, "keep"
// and the top stay as they were.
struct DeletedSinceView : voluscope::testing::ScannedView {
    std::string before;     // the save before the deletions
    std::string after;      // a save after them: nothing went since
    int64_t goneBytes = 0;  // disk bytes of the two deleted files
    int64_t shrinksNow = 0; // disk bytes of what stays in "shrinks"

    DeletedSinceView() {
        tree.makeFile("top.bin", 8192);
        tree.makeFile("keep/a.bin", 4096);
        tree.makeFile("keep/b.bin", 4096);
        tree.makeFile("shrinks/x.bin", 65536);
        tree.makeFile("shrinks/y.bin", 32768);
        tree.makeFile("shrinks/z.bin", 8192);
    }

    void open(const std::string& filter) { ScannedView::open(filter, 600, 400); }
    // Scans, saves, deletes x.bin and y.bin, scans again and saves that too.
    void prepare() {
        open("");
        before = scratch.path("before.json");
        save(before);
        view.reset();
        goneBytes = allocatedBytes(tree.path("shrinks/x.bin")) + allocatedBytes(tree.path("shrinks/y.bin"));
        shrinksNow = allocatedBytes(tree.path("shrinks/z.bin"));
        std::remove(tree.path("shrinks/x.bin").c_str());
        std::remove(tree.path("shrinks/y.bin").c_str());
        open("");
        after = scratch.path("after.json");
        save(after);
    }
    void compareWith(const std::string& file) {
        ASSERT_TRUE(view->compareWithSavedScan(file));
        ASSERT_TRUE(pollUntil([&] { return view->adoptFinishedComparison(); }));
        ASSERT_NE(view->viewComparison(), nullptr);
    }
    void applyFilter(const std::string& text) {
        view->setFilterText(text);
        ASSERT_TRUE(view->applyFilterBox());
        waitForFilter();
    }

    // The deleted-since elements of the view's treemap (read lock held).
    std::vector<TTreeMapNode*> deletedSinceNodes() const {
        std::vector<TTreeMapNode*> found;
        std::vector<TTreeMapNode*> pending{view->root()};
        while (!pending.empty()) {
            TTreeMapNode* node = pending.back();
            pending.pop_back();
            node->forEachChild(
                [&](TTreeMapNode* child) { (child->isDeletedSince() ? found : pending).push_back(child); });
        }
        return found;
    }
    size_t deletedSinceCount() {
        const TReadGuard read(cache);
        return deletedSinceNodes().size();
    }
};

TEST(ViewDeletedSince, AFolderThatLostFilesShowsWhatWentAndNoOtherDoes) {
    DeletedSinceView fixture;
    fixture.prepare();
    fixture.compareWith(fixture.before);
    fixture.view->repaint(true);

    const TReadGuard read(fixture.cache);
    const std::vector<TTreeMapNode*> gone = fixture.deletedSinceNodes();
    ASSERT_EQ(gone.size(), 1u);
    TTreeMapNode& pseudo = *gone[0];
    TTreeMapNode* shrinks = nodeAtPath(fixture.view->root(), "shrinks");
    ASSERT_NE(shrinks, nullptr);
    EXPECT_EQ(pseudo.getParent(), shrinks);
    EXPECT_EQ(pseudo.getName(), "Deleted since: 2 elements");
    EXPECT_EQ(pseudo.getDiskSize(), fixture.goneBytes);
    EXPECT_EQ(pseudo.getSize(), 65536 + 32768);

    // The tree holds what is there: the folder keeps one child and its real sizes, in the
    // model and in the view's sums; only its area grows by what went, and its ancestors'.
    const TFileSystemNode& element = *pseudo.getNode();
    EXPECT_TRUE(element.isPseudo());
    EXPECT_FALSE(element.isElement());
    EXPECT_EQ(element.getParent(), shrinks->getNode());
    EXPECT_EQ(shrinks->getNode()->getChildCount(), 1);
    EXPECT_EQ(shrinks->getNode()->getDiskSize(), fixture.shrinksNow);
    EXPECT_EQ(shrinks->getDiskSize(), fixture.shrinksNow);
    EXPECT_EQ(shrinks->layoutDiskSize(), fixture.shrinksNow + fixture.goneBytes);
    TTreeMapNode* root = fixture.view->root();
    EXPECT_EQ(root->getDiskSize(), root->getNode()->getDiskSize());
    EXPECT_EQ(root->goneDiskSize(), fixture.goneBytes);
    EXPECT_EQ(nodeAtPath(root, "keep")->goneDiskSize(), 0);

    // Laid out in its folder, in the colour of its own.
    EXPECT_TRUE(pseudo.isShownWithin(root));
    EXPECT_GT(pseudo.right() - pseudo.left(), 0);
    EXPECT_GE(pseudo.left(), shrinks->left());
    EXPECT_LE(pseudo.right(), shrinks->right());

    // The tooltip tells what went, in the words the folder's own tooltip uses.
    const TTooltipLines lines = tooltipLinesFor(pseudo, root, fixture.view->viewSettings());
    const std::string told = deletedSinceText(*fixture.view->viewComparison(), *shrinks->getNode());
    EXPECT_EQ(told, "deleted since: " + formatSizeText(fixture.goneBytes) + " in 2 elements");
    EXPECT_NE(lines[1].find(" - " + told), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], ""); // no path: it is no file
}

TEST(ViewDeletedSince, ExportsAndFileActionsLeaveItAlone) {
    RecordingMessages messages;
    DeletedSinceView fixture;
    fixture.prepare();
    fixture.compareWith(fixture.before);
    ASSERT_EQ(fixture.deletedSinceCount(), 1u);

    // Exports list the elements of the tree: every name, not what went.
    TExportConfig everything;
    everything.description = "Every element";
    everything.version = 2;
    everything.detailFormat = "<%filename%>{&br}";
    std::vector<const TExportConfig*> configs{&everything};
    for (const TExportConfigPtr& builtin : builtinExportConfigs()) {
        configs.push_back(builtin.get());
    }
    for (const TExportConfig* config : configs) {
        const std::string text =
            previewExport(*config, *fixture.view->root(), *fixture.view->rootRecord()->getProxy());
        EXPECT_EQ(text.find("Deleted since"), std::string::npos) << config->description << ":\n" << text;
    }
    const std::string listed =
        previewExport(everything, *fixture.view->root(), *fixture.view->rootRecord()->getProxy());
    EXPECT_NE(listed.find("\nz\r\n"), std::string::npos) << listed; // names without extension

    // Tag keys do not apply to it, and it offers the file actions nothing to act on.
    TTreeMapNode* pseudo = nullptr;
    {
        const TReadGuard read(fixture.cache);
        pseudo = fixture.deletedSinceNodes().front();
    }
    fixture.view->setSelection(pseudo);
    EXPECT_EQ(fixture.view->tagSelection(1, false), TViewCore::TTagOutcome::tagged);
    const TReadGuard read(fixture.cache);
    EXPECT_EQ(pseudo->getTag(), 0);
    EXPECT_EQ(nodeAtPath(fixture.view->root(), "shrinks")->getTag(), 0);
    EXPECT_FALSE(pseudo->getNode()->isElement()); // the menu and the cleanup actions ask this
    EXPECT_TRUE(messages.messages().empty());
}

TEST(ViewDeletedSince, ItGoesWithTheComparisonAndWithMaskFilters) {
    DeletedSinceView fixture;
    fixture.prepare();
    EXPECT_EQ(fixture.deletedSinceCount(), 0u); // not compared yet
    fixture.compareWith(fixture.before);
    EXPECT_EQ(fixture.deletedSinceCount(), 1u);

    // Replaced by a comparison with a scan from after the deletions: nothing went since.
    fixture.compareWith(fixture.after);
    EXPECT_EQ(fixture.deletedSinceCount(), 0u);
    {
        const TReadGuard read(fixture.cache);
        EXPECT_EQ(fixture.view->root()->goneDiskSize(), 0);
    }
    fixture.compareWith(fixture.before);
    EXPECT_EQ(fixture.deletedSinceCount(), 1u);

    // A filter with masks hides the pseudo elements, as it hides free space; other terms
    // leave them; a filter pass brings them back.
    fixture.applyFilter("*.bin");
    EXPECT_EQ(fixture.deletedSinceCount(), 0u);
    fixture.applyFilter(">1b");
    EXPECT_EQ(fixture.deletedSinceCount(), 1u);
    fixture.applyFilter("");
    ASSERT_EQ(fixture.deletedSinceCount(), 1u);

    // Selected, then dropped with the comparison: the selection does not keep it.
    {
        const TReadGuard read(fixture.cache);
        fixture.view->setSelection(fixture.deletedSinceNodes().front());
    }
    fixture.view->setComparison(nullptr);
    EXPECT_EQ(fixture.deletedSinceCount(), 0u);
    const TReadGuard read(fixture.cache);
    EXPECT_EQ(fixture.view->root()->goneDiskSize(), 0);
    const TTreeMapNode* selection = fixture.view->selection();
    EXPECT_TRUE(selection == nullptr || !selection->isDeletedSince());
    EXPECT_EQ(nodeAtPath(fixture.view->root(), "shrinks")->layoutDiskSize(), fixture.shrinksNow);
}

// Hears nothing: the test reads the rows.
class QuietObserver final : public TTreeListObserver {
public:
    void beginInsertRows(const TTreeListLevel&, int32_t, int32_t) override {}
    void endInsertRows() override {}
    void beginRemoveRows(const TTreeListLevel&, int32_t, int32_t) override {}
    void endRemoveRows() override {}
    void beginReorder(const TTreeListLevel&) override {}
    void endReorder(const TTreeListLevel&, const std::vector<int32_t>&) override {}
    void rowsChanged(const TTreeListLevel&, int32_t, int32_t) override {}
};

TEST(ViewDeletedSince, TheTreeListMarksItsRowAsPseudo) {
    DeletedSinceView fixture;
    fixture.prepare();
    fixture.compareWith(fixture.before);
    {
        const TReadGuard read(fixture.cache);
        fixture.view->setFocus(nodeAtPath(fixture.view->root(), "shrinks"), true);
    }
    QuietObserver observer;
    TTreeList list(*fixture.view, observer);
    list.sync(true);
    ASSERT_EQ(list.top().rows.size(), 2u);
    const TTreeListRow* pseudo = nullptr;
    for (const TTreeListRow& row : list.top().rows) {
        if (row.kind == TTreeListKind::deletedSince) {
            pseudo = &row;
        }
    }
    ASSERT_NE(pseudo, nullptr);
    EXPECT_TRUE(pseudo->isPseudo());
    EXPECT_FALSE(pseudo->isContainer());
    EXPECT_EQ(pseudo->name, "Deleted since: 2 elements");
    EXPECT_EQ(pseudo->diskSize, fixture.goneBytes);
    EXPECT_EQ(pseudo->modified, 0u);
    EXPECT_EQ(treeListChangeText(pseudo->changeKind, pseudo->sizeChange),
              "-" + formatSizeText(fixture.goneBytes));

    // Dropped with the comparison: the row goes.
    fixture.view->setComparison(nullptr);
    list.sync(true);
    ASSERT_EQ(list.top().rows.size(), 1u);
    EXPECT_EQ(list.top().rows[0].name, "z.bin");
}

} // namespace

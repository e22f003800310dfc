// Saved scans in the windows: "Save scan..." and "Open scan..." of the File menu, and what a
// view of a saved scan offers (its caption, no refresh, Copy path as its only command).
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "windowTestSupport.h"
#include "windows/frmView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace voluscope;
using voluscope::testing::processEventsUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

// Saves the scan of a temporary tree, opens the file in the same window and compares the two
// views, then checks what the saved one offers and how a broken file is reported. Hooks replace
// the file dialog and the element menus, and messages are recorded. Each step needs the one before
// it settled: the live scan has to finish before it is saved.
bool isEnabled(TfrmMain& window, const char* button) {
    const auto* widget = window.findChild<QToolButton*>(button);
    return widget && widget->isEnabled();
}

// The exact count matters: just after "Open scan" the live view alone would already pass the other
// conditions. A view counts once it has a root and neither scans nor filters.
bool settled(TfrmMain& window, size_t views) {
    const std::vector<TfrmView*> all = window.views();
    return all.size() == views && std::all_of(all.begin(), all.end(), [](TfrmView* view) {
               return view->core().root() && !view->core().isMasterScanning() && !view->core().isFiltering();
           });
}

} // namespace

TEST(SavedScanWindow, SavedAndOpenedThroughTheFileMenuItShowsTheSameTreeWithoutRefresh) {
    TempTree tree;
    // A second folder keeps the scan file out of the tree being scanned.
    TempTree scratch;
    for (int i = 0; i < 10; ++i) {
        tree.makeFile("docs/file" + std::to_string(i) + ".txt", 1000 * (i + 1));
        tree.makeFile("media/clip" + std::to_string(i) + ".mp4", 5000 * (i + 1));
    }
    RecordingMessages messages;
    auto window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{});
    window->resize(1000, 700);
    window->show();
    window->openView(tree.root(), tree.root(), "");
    ASSERT_TRUE(processEventsUntil([&] { return settled(*window, 1); }));

    std::string chosen = scratch.path("scan.json.gz");
    // Captures the path by reference, so assigning to chosen later changes what the next dialog
    // returns.
    window->chooseScanFile = [&](bool) { return chosen; };
    window->action(TMainAction::saveScan)->trigger();
    ASSERT_TRUE(std::filesystem::exists(chosen));
    window->action(TMainAction::openScan)->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return settled(*window, 2); }));
    TfrmView* live = window->views().front();
    TfrmView* saved = window->views().back();
    EXPECT_TRUE(saved->core().isSavedScan());
    // The caption is waited for separately, as settled() does not look at it.
    EXPECT_TRUE(processEventsUntil([&] {
        return saved->windowTitle().startsWith(QString::fromStdString(tree.root()) + " (saved scan of ");
    })) << saved->windowTitle().toStdString();
    EXPECT_TRUE(
        saved->actViewMenuItem()->text().startsWith(QString::fromStdString(tree.root()) + " (saved scan of "))
        << "the Windows menu names it as its caption does";
    {
        // One guard covers the reads from both trees. The two children are docs and media.
        const TReadGuard read(window->cache());
        EXPECT_EQ(saved->core().root()->getDiskSize(), live->core().root()->getDiskSize());
        EXPECT_EQ(saved->core().root()->getNode()->getChildCount(), 2);
    }

    // Nothing of a saved scan is on disk here: no master or zoomed scan, and Copy path only.
    window->updateToolbar(saved);
    EXPECT_FALSE(isEnabled(*window, "btnRefresh"));
    EXPECT_FALSE(isEnabled(*window, "btnFocusRefresh"));
    EXPECT_TRUE(window->action(TMainAction::saveScan)->isEnabled());
    std::string menuPath;
    // Reaching this hook fails the test; only runSavedMenu below may be called.
    saved->runMenu = [](QWidget*, const std::string&, bool, const QPoint&) {
        ADD_FAILURE() << "the file manager's menu was offered for a saved scan";
        return false;
    };
    saved->runSavedMenu = [&](QWidget*, const std::string& path, bool, const QPoint&) {
        menuPath = path;
        return false;
    };
    // The menu opens for the selection, so the root is selected first and its path is the one
    // expected.
    saved->core().setSelection(saved->core().root());
    saved->popupElementMenu(QPoint(10, 10));
    EXPECT_EQ(menuPath, tree.root());
    QMenu menu;
    TfrmView::fillSavedScanMenu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().front()->text(), "Copy path");

    // A file that is no saved scan says so, with the place where it broke, and opens nothing.
    chosen = scratch.path("garbage.json");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened. Counted from zero, byte 30 is the minus sign of -4.
    std::ofstream(chosen) << "[1,2,{},[{\"name\":\"/r\",\"asize\":-4}]]";
    window->action(TMainAction::openScan)->trigger();
    ASSERT_FALSE(messages.messages().empty());
    EXPECT_EQ(messages.messages().back().caption, "Open scan");
    EXPECT_NE(messages.messages().back().text.find("must not be negative at byte 30"), std::string::npos)
        << messages.messages().back().text;
    // Still the live view and the first saved one.
    EXPECT_EQ(window->views().size(), 2u);
}

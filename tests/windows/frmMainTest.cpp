// The main window with the real core on real temporary trees: views from the command line,
// the toolbar's rules, the status line, help windows, the log console, views that close when
// their folder goes, and a clean exit in the middle of a scan.
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "support/processCounts.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"
#include "util/treeLock.h"
#include "windowTestSupport.h"
#include "windows/frmConsole.h"
#include "windows/frmHelp.h"
#include "windows/frmStart.h"
#include "windows/frmView.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace voluscope;
using voluscope::testing::childNamed;
using voluscope::testing::processEventsUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

void makeTree(const TempTree& tree, const std::string& top = "") {
    for (int i = 0; i < 20; ++i) {
        tree.makeFile(top + "docs/file" + std::to_string(i) + ".txt", 1000 * (i + 1));
        tree.makeFile(top + "media/deep/clip" + std::to_string(i) + ".mp4", 5000 * (i + 1));
    }
}

// A main window opened like the program does, with `scans` requested.
std::unique_ptr<TfrmMain> openMainWindow(std::vector<TRequestedScan> scans) {
    auto window = std::make_unique<TfrmMain>(std::move(scans));
    window->resize(1000, 700);
    window->show();
    return window;
}

bool allScansDone(TfrmMain& window, size_t views) {
    const std::vector<TfrmView*> all = window.views();
    if (all.size() != views) {
        return false;
    }
    for (TfrmView* view : all) {
        if (view->core().isMasterScanning() || view->core().isFiltering() || !view->core().root()) {
            return false;
        }
    }
    return true;
}

bool isEnabled(TfrmMain& window, const char* button) {
    const auto* widget = window.findChild<QToolButton*>(button);
    return widget && widget->isEnabled();
}

} // namespace

TEST(MainWindow, TwoRequestedScansOpenTwoViewsSideBySideAndAFilterEntryOpensFiltered) {
    TempTree left;
    TempTree right;
    makeTree(left);
    makeTree(right);
    auto window = openMainWindow({{left.root(), {}}, {right.root(), {"*.mp4"}}});
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 2); }));
    EXPECT_FALSE(window->startWindow()->isVisible()) << "requested scans keep the start window hidden";

    const std::vector<TfrmView*> views = window->views();
    const QRect first = views[0]->subWindow()->geometry();
    const QRect second = views[1]->subWindow()->geometry();
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(first.height(), second.height());
    EXPECT_LE(first.right(), second.left()) << "tiled side by side";
    EXPECT_EQ(first.height(), window->mdiArea()->viewport()->height()) << "each full height";

    EXPECT_EQ(views[0]->edtFilter()->text(), "");
    EXPECT_EQ(views[1]->edtFilter()->text(), "*.mp4");
    {
        const TReadGuard read(window->cache());
        const TTreeMapNode* docs = childNamed(views[1]->core().root(), "docs");
        EXPECT_TRUE(!docs || docs->getDiskSize() == 0) << "the filter leaves the text files out";
        EXPECT_GT(childNamed(views[1]->core().root(), "media")->getDiskSize(), 0);
        EXPECT_NE(childNamed(views[0]->core().root(), "docs"), nullptr);
    }
    ASSERT_TRUE(processEventsUntil(
        [&] { return views[0]->windowTitle() == QString::fromStdString(left.root()) + " - Ready"; }));

    // The Windows menu lists both views and ticks the active one.
    views[0]->actViewMenuItem()->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return window->getActiveView() == views[0]; }));
    EXPECT_TRUE(views[0]->actViewMenuItem()->isChecked());
    EXPECT_FALSE(views[1]->actViewMenuItem()->isChecked());
}

TEST(MainWindow, ToolbarFollowsTheActiveView) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({});
    ASSERT_TRUE(processEventsUntil([&] { return window->statusText() == "Master status: Ready"; }));

    // No view: only New (and the donation button, hidden without a page) stay enabled.
    for (const char* button :
         {"btnGoBackward", "btnGoForward", "btnZoomOut", "btnGoHome", "btnRefresh", "btnFocusRefresh",
          "btnMoreDetail", "btnLessDetail", "btnShowFileGroups", "btnShowFreeSpace", "btnShowUnknownSpace"}) {
        EXPECT_FALSE(isEnabled(*window, button)) << button;
    }
    EXPECT_TRUE(isEnabled(*window, "btnNew"));
    EXPECT_TRUE(processEventsUntil([&] { return window->startWindow()->isVisible(); }))
        << "nothing was requested: the start window shows";
    EXPECT_FALSE(window->action("actExport")->isEnabled());
    EXPECT_FALSE(window->action("actDonate")->isVisible());

    window->openView(tree.root(), tree.root(), "");
    TfrmView* view = window->views().back();
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    window->updateToolbar(view);
    EXPECT_TRUE(isEnabled(*window, "btnRefresh"));
    EXPECT_FALSE(isEnabled(*window, "btnFocusRefresh"));
    EXPECT_EQ(window->action("actFocusRefresh")->toolTip(), "To scan entire view use master scan");
    EXPECT_TRUE(window->action("actExport")->isEnabled());

    TTreeMapNode* media = nullptr;
    {
        const TReadGuard read(window->cache());
        media = childNamed(view->core().root(), "media");
    }
    ASSERT_NE(media, nullptr);
    view->core().setFocus(media, true);
    ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
    window->updateToolbar(view);
    EXPECT_FALSE(isEnabled(*window, "btnRefresh")) << "below its root the master scan is off";
    EXPECT_TRUE(isEnabled(*window, "btnFocusRefresh"));
    EXPECT_EQ(window->action("actFocusRefresh")->toolTip(), "Perform a new scan of the zoomed view");
    EXPECT_TRUE(isEnabled(*window, "btnGoBackward"));

    window->action("actGoBack")->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
    EXPECT_TRUE(view->core().isFocusRoot());
    EXPECT_TRUE(isEnabled(*window, "btnGoForward"));
}

TEST(MainWindow, StatusLineSaysScanningWhileChangesArriveAndReadyAfterwards) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({{tree.root(), {}}});
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    ASSERT_TRUE(processEventsUntil([&] { return window->statusText() == "Master status: Ready"; }));

    bool sawScanning = false;
    int round = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        tree.makeFile("new/file" + std::to_string(round++) + ".bin", 4096);
        sawScanning = sawScanning || window->statusText() == "Master status: Scanning...";
        return sawScanning;
    }));
    EXPECT_TRUE(processEventsUntil([&] { return window->statusText() == "Master status: Ready"; }))
        << "half a second after the last change the status reads Ready again";
}

TEST(MainWindow, HelpWindowsOpenOncePerRequest) {
    auto window = openMainWindow({});
    window->action("actFilteringHelp")->trigger();
    window->action("actFilteringHelp")->trigger();
    window->action("actTaggingHelp")->trigger();
    const QList<TfrmHelp*> windows = window->findChildren<TfrmHelp*>();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->windowTitle(), "Filtering help");
    EXPECT_EQ(windows[1]->windowTitle(), "Filtering help");
    EXPECT_EQ(windows[2]->windowTitle(), "File/Folder tagging help");

    RecordingMessages messages;
    window->action("actCommandLineHelp")->trigger();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Voluscope - Command line help");
    EXPECT_EQ(messages.messages()[0].text.rfind("help\t\tshows this help message\n\n", 0), 0u);
}

TEST(MainWindow, ABurstOfLogEventsLeavesTheLast2000LinesInTheConsole) {
    auto window = openMainWindow({});
    TfrmConsole* console = window->console();
    takePendingLines();
    for (int i = 0; i < 5000; ++i) {
        logEvent(LOG_ERROR, "event " + std::to_string(i));
    }
    console->updateTimerTimer();
    const QPlainTextEdit* text = console->edtLog();
    ASSERT_EQ(text->document()->blockCount(), kConsoleMaxLines);
    EXPECT_TRUE(text->document()->firstBlock().text().endsWith(" - event 3000"));
    EXPECT_TRUE(text->document()->lastBlock().text().endsWith(" - event 4999"));
    EXPECT_TRUE(console->isVisible()) << "logPopup is on by default";

    // Cut log empties the text; lines still queued come at the next tick.
    logEvent(LOG_ERROR, "after the cut");
    console->actCut()->trigger();
    EXPECT_TRUE(text->toPlainText().isEmpty());
    console->updateTimerTimer();
    EXPECT_TRUE(text->toPlainText().endsWith(" - after the cut"));
}

TEST(MainWindow, DeletingTheScannedFolderClosesItsViewAndABadPathSaysSo) {
    TempTree tree;
    makeTree(tree, "root/");
    RecordingMessages messages;
    auto window = openMainWindow({{tree.path("root"), {}}, {tree.path("missing"), {}}});
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    EXPECT_EQ(messages.messages()[0].text, tree.path("missing") + " is not a valid path");

    std::filesystem::remove_all(tree.path("root"));
    EXPECT_TRUE(processEventsUntil([&] { return window->views().empty(); }));
    EXPECT_TRUE(processEventsUntil([&] { return window->mdiArea()->subWindowList().empty(); }));
}

TEST(MainWindow, DroppedFoldersOpenViewsAndAnythingElseSaysBadPath) {
    TempTree tree;
    makeTree(tree);
    const std::string file = tree.makeFile("plain.txt", 10);
    RecordingMessages messages;
    auto window = openMainWindow({});
    window->openDroppedPaths({file, tree.path("docs")});
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, file + " is not a valid path");
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
}

TEST(MainWindow, ClosingDuringAScanStopsItAndLeavesNothingBehind) {
    TempTree tree;
    for (int folder = 0; folder < 200; ++folder) {
        for (int file = 0; file < 20; ++file) {
            std::string name = "f"; // appended piece by piece: GCC 12 warns falsely on "f" + to_string
            name.append(std::to_string(folder)).append("/x").append(std::to_string(file));
            tree.makeFile(name, 10);
        }
    }
    // One window first, so that Qt's own threads and descriptors are counted in the baseline.
    // Qt's shared pool (image conversions while painting) keeps its threads, each with an event
    // descriptor, for a while after use: it is emptied before each count.
    openMainWindow({}).reset();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    const size_t threads = voluscope::testing::threadCount();
    const size_t descriptors = voluscope::testing::descriptorCount();
    const size_t watches = voluscope::testing::inotifyWatchCount();

    auto window = openMainWindow({{tree.root(), {}}});
    ASSERT_TRUE(processEventsUntil([&] {
        const std::vector<TfrmView*> all = window->views();
        return !all.empty() && all[0]->core().root() != nullptr;
    }));
    EXPECT_TRUE(window->close());
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(voluscope::testing::threadCount(), threads);
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptors);
    EXPECT_EQ(voluscope::testing::inotifyWatchCount(), watches);
}

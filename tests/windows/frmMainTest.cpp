// The main window with the real core on real temporary trees: views from the command line,
// the toolbar's rules, the status line, help windows, the log console, views that close when
// their folder goes, and a clean exit in the middle of a scan.
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "support/processCounts.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "support/temporarySettings.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"
#include "util/treeLock.h"
#include "view/helpTexts.h"
#include "windowTestSupport.h"
#include "windows/frmConsole.h"
#include "windows/frmHelp.h"
#include "windows/frmStart.h"
#include "windows/frmView.h"
#include "windows/paintBox32.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace voluscope;
using voluscope::testing::childNamed;
using voluscope::testing::processEventsUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

// Sizes grow with the number, so the docs files add up to 1000 * 210 = 210,000 bytes and the media
// files to 1,050,000. The prefix is joined as it stands and needs its own slash: "root/" gives
// root/docs/file0.txt.
void makeTree(const TempTree& tree, const std::string& top = "") {
    for (int i = 0; i < 20; ++i) {
        tree.makeFile(top + "docs/file" + std::to_string(i) + ".txt", 1000 * (i + 1));
        tree.makeFile(top + "media/deep/clip" + std::to_string(i) + ".mp4", 5000 * (i + 1));
    }
}

// A main window opened like the program does, with `scans` requested.
std::unique_ptr<TfrmMain> openMainWindow(std::vector<TRequestedScan> scans) {
    // The window comes back without a wait for its scans, so callers go through processEventsUntil
    // before they look at results.
    auto window = std::make_unique<TfrmMain>(std::move(scans));
    window->resize(1000, 700);
    window->show();
    return window;
}

// The count must match exactly, so the answer is false while requested views are still to open and
// also once one too many is there. Callers may dereference the roots after a true answer, provided
// the views stay open.
bool allScansDone(TfrmMain& window, size_t views) {
    const std::vector<TfrmView*> all = window.views();
    if (all.size() != views) {
        return false;
    }
    for (TfrmView* view : all) {
        // A view without a root counts as unfinished even when neither flag is set, which covers
        // the moment before its scan has produced anything.
        if (view->core().isMasterScanning() || view->core().isFiltering() || !view->core().root()) {
            return false;
        }
    }
    return true;
}

// A name that finds no button reads as disabled. A button inside a disabled parent does too, since
// Qt passes that state down.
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
    // The left request has an empty filter list and the right one a single entry, so one window
    // shows both cases next to each other.
    auto window = openMainWindow({{left.root(), {}}, {right.root(), {"*.mp4"}}});
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 2); }));
    EXPECT_FALSE(window->startWindow()->isVisible()) << "requested scans keep the start window hidden";

    const std::vector<TfrmView*> views = window->views();
    const QRect first = views[0]->subWindow()->geometry();
    const QRect second = views[1]->subWindow()->geometry();
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(first.height(), second.height());
    // QRect::right() is left + width - 1, so for two tiles that touch it is one less than the left
    // edge of the second.
    EXPECT_LE(first.right(), second.left()) << "tiled side by side";
    EXPECT_EQ(first.height(), window->mdiArea()->viewport()->height()) << "each full height";

    EXPECT_EQ(views[0]->edtFilter()->text(), "");
    EXPECT_EQ(views[1]->edtFilter()->text(), "*.mp4");
    {
        // The nodes are read under the tree lock. The block ends before the next wait, because
        // scan work that needs the lock could not go on while it is held.
        const TReadGuard read(window->cache());
        const TTreeMapNode* docs = childNamed(views[1]->core().root(), "docs");
        // The filtered tree may drop docs altogether or keep it with size 0, and both are
        // accepted. The null test comes first, so a missing node is not dereferenced.
        EXPECT_TRUE(!docs || docs->getDiskSize() == 0) << "the filter leaves the text files out";
        EXPECT_GT(childNamed(views[1]->core().root(), "media")->getDiskSize(), 0);
        EXPECT_NE(childNamed(views[0]->core().root(), "docs"), nullptr);
    }
    // The title may change later than the flags allScansDone looks at, so it gets a wait of its
    // own.
    ASSERT_TRUE(processEventsUntil(
        [&] { return views[0]->windowTitle() == QString::fromStdString(left.root()) + " - Ready"; }));

    // The Windows menu lists both views and ticks the active one.
    views[0]->actViewMenuItem()->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return window->getActiveView() == views[0]; }));
    EXPECT_TRUE(views[0]->actViewMenuItem()->isChecked());
    EXPECT_FALSE(views[1]->actViewMenuItem()->isChecked());
}

// Every title a window of the program takes, in order, while it is alive.
class TitleRecorder : public QObject {
public:
    // A filter on the application object sees the events of all objects in the GUI thread. That
    // includes views created after the recorder, which could not be given a filter of their own
    // before their first title.
    TitleRecorder() { QApplication::instance()->installEventFilter(this); }
    ~TitleRecorder() override { QApplication::instance()->removeEventFilter(this); }
    // The titles taken that hold `part`.
    std::vector<std::string> holding(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& title : titles_) {
            if (title.find(part) != std::string::npos) {
                found.push_back(title);
            }
        }
        return found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends this event after the new title is set, so windowTitle() already returns it. The
        // widget test is what makes the cast below valid.
        if (event->type() == QEvent::WindowTitleChange && watched->isWidgetType()) {
            titles_.push_back(static_cast<QWidget*>(watched)->windowTitle().toStdString());
        }
        // False lets the event go on to its receiver, so recording changes nothing in the program.
        return false;
    }

private:
    std::vector<std::string> titles_;
};

TEST(MainWindow, ANewViewsFirstTitleShowsItsScanNeverReady) {
    // A script or a person waiting for "Ready" must not see it on a view whose scan has not
    // started. The tree lock, held here, keeps the scan (or the saved scan's first pass)
    // from ending before the titles are read.
    TempTree scanned;
    TempTree savedTree;
    TempTree scratch;
    makeTree(scanned);
    makeTree(savedTree);
    auto window = openMainWindow({});
    const std::string saved = scratch.path("scan.json");
    // The saved scan has to come from a finished view, so one is opened and awaited before the
    // file is written.
    window->openView(savedTree.root(), savedTree.root(), "");
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    ASSERT_TRUE(window->saveActiveScan(saved));

    const struct {
        const TempTree& tree;
        bool savedScan;
        // The saved case lists just a part of its title. The path is covered all the same, as
        // holding() picks the titles by that path.
        std::string firstTitleHolds;
    } cases[] = {{scanned, false, scanned.root() + " - full scan..."}, {savedTree, true, " (saved scan of "}};
    // The view that was saved stays open, so the count starts at 1 and the two cases bring it to 2
    // and then 3.
    size_t views = 1;
    for (const auto& c : cases) {
        // The recorder must exist before the view is opened, or the first title would be missed. A
        // new one for each case starts with an empty list.
        TitleRecorder recorder;
        {
            // The lock lasts to the end of this block. The wait below has to come after its
            // release, because the scan cannot end while it is held.
            const TWriteGuard hold(window->cache());
            if (c.savedScan) {
                ASSERT_TRUE(window->openSavedScan(saved));
            } else {
                window->openView(c.tree.root(), c.tree.root(), "");
            }
            const std::vector<std::string> titles = recorder.holding(c.tree.root());
            ASSERT_FALSE(titles.empty()) << c.savedScan;
            EXPECT_NE(titles.front().find(c.firstTitleHolds), std::string::npos) << titles.front();
            for (const std::string& title : titles) {
                EXPECT_EQ(title.find("- Ready"), std::string::npos) << title;
            }
        }
        ++views;
        ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, views); }));
        EXPECT_TRUE(processEventsUntil([&] {
            const std::vector<std::string> titles = recorder.holding(c.tree.root());
            // back() is valid here: the list was found to be non-empty above and a recorder just
            // adds to it.
            return titles.back().find("- Ready") != std::string::npos;
        })) << "Ready once it is done";
    }
}

TEST(MainWindow, ToolbarFollowsTheActiveView) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({});
    // The status line may need some turns of the event loop to settle after the start, so the
    // empty state is checked after that.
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
    EXPECT_FALSE(window->action(TMainAction::exportView)->isEnabled());
    EXPECT_FALSE(window->action(TMainAction::donate)->isVisible());

    window->openView(tree.root(), tree.root(), "");
    TfrmView* view = window->views().back();
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    // The refresh is called directly, so the checks that follow do not depend on when the window
    // does it by itself.
    window->updateToolbar(view);
    EXPECT_TRUE(isEnabled(*window, "btnRefresh"));
    EXPECT_FALSE(isEnabled(*window, "btnFocusRefresh"));
    // The two scan buttons change places. At the root the master scan is on and the other one is
    // off, its hint telling why. Once media has the focus, it is the other way round.
    EXPECT_EQ(window->action(TMainAction::focusRefresh)->toolTip(), "To scan entire view use master scan");
    EXPECT_TRUE(window->action(TMainAction::exportView)->isEnabled());

    TTreeMapNode* media = nullptr;
    {
        const TReadGuard read(window->cache());
        media = childNamed(view->core().root(), "media");
    }
    ASSERT_NE(media, nullptr);
    view->core().setFocus(media, true);
    // A change of focus is animated. The toolbar is read after the animation has ended, not in
    // some state on the way.
    ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
    window->updateToolbar(view);
    EXPECT_FALSE(isEnabled(*window, "btnRefresh")) << "below its root the master scan is off";
    EXPECT_TRUE(isEnabled(*window, "btnFocusRefresh"));
    EXPECT_EQ(window->action(TMainAction::focusRefresh)->toolTip(), "Perform a new scan of the zoomed view");
    EXPECT_TRUE(isEnabled(*window, "btnGoBackward"));

    // Going back undoes the step into media, so the view stands at its root again and there is now
    // a step to go forward to.
    window->action(TMainAction::goBack)->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
    {
        const TReadGuard read(window->cache());
        EXPECT_TRUE(view->core().isFocusRoot());
    }
    // There is no updateToolbar call this time: the window has to have refreshed the button on its
    // own.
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
    // Each poll writes one more file of 4096 bytes, new/file0.bin, then new/file1.bin and so on.
    // Changes thus keep arriving until the status has been seen to react, however short a single
    // change would show.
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
    window->action(TMainAction::filteringHelp)->trigger();
    window->action(TMainAction::filteringHelp)->trigger();
    window->action(TMainAction::taggingHelp)->trigger();
    // Children are listed in the order they were created, so the list follows the three requests
    // and index 2 is the tagging help.
    const QList<TfrmHelp*> windows = window->findChildren<TfrmHelp*>();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->windowTitle(), "Filtering help");
    EXPECT_EQ(windows[1]->windowTitle(), "Filtering help");
    EXPECT_EQ(windows[2]->windowTitle(), "File/Folder tagging help");
}

TEST(MainWindow, CommandLineHelpIsAWindowAboveTheOthersWithEveryWordInColumns) {
    auto window = openMainWindow({});
    QApplication::setActiveWindow(window.get());
    // The recorder is in place before the actions run, so a message box raised by either of them
    // would show up in its list.
    RecordingMessages messages;
    window->action(TMainAction::taggingHelp)->trigger();
    window->action(TMainAction::commandLineHelp)->trigger();
    EXPECT_TRUE(messages.messages().empty()) << "no modal box that could hide behind the help windows";
    const QList<TfrmHelp*> windows = window->findChildren<TfrmHelp*>();
    ASSERT_EQ(windows.size(), 2);
    TfrmHelp* help = windows[1];
    EXPECT_EQ(help->windowTitle(), "Voluscope - Command line help");
    EXPECT_TRUE(help->windowFlags() & Qt::WindowStaysOnTopHint) << "as high as the other help windows";
    EXPECT_TRUE(help->isVisible()); // which window is in front shows under a window manager only
    // The very text `voluscope help` prints, its tabs as blanks for the fixed-pitch font.
    EXPECT_EQ(help->text().toStdString(), expandTabs(helpText()));
    EXPECT_TRUE(QFontInfo(help->findChild<QPlainTextEdit*>("memo")->font()).fixedPitch());
    // The descriptions line up 16 characters in: "scan <path>" has 11 characters and 5 blanks,
    // "filter <filter>" has 15 and 1. A wrong tab width would break these lines, even though the
    // comparison above expands its own side the same way.
    for (const char* line :
         {"scan <path>     opens a new scan view on <path>",
          "filter <filter> applies <filter> to the preceeding scan command",
          "size <W>x<H>    size of the rendered picture", "open <file>     loads a saved scan"}) {
        EXPECT_TRUE(help->text().contains(line)) << line;
    }
    EXPECT_TRUE(window->isEnabled()) << "the main window still takes input";
}

TEST(MainWindow, ABurstOfLogEventsLeavesTheLast2000LinesInTheConsole) {
    auto window = openMainWindow({});
    TfrmConsole* console = window->console();
    // Lines queued while the window started are thrown away, so that the 5000 below are all the
    // console gets.
    takePendingLines();
    for (int i = 0; i < 5000; ++i) {
        logEvent(LOG_ERROR, "event " + std::to_string(i));
    }
    // The timer's handler is called by hand, so the whole burst arrives in one tick and the limit
    // has to hold within it.
    console->updateTimerTimer();
    const QPlainTextEdit* text = console->edtLog();
    ASSERT_EQ(text->document()->blockCount(), kConsoleMaxLines);
    // Of events 0 to 4999 the last 2000 remain, so the first one kept is 5000 - 2000 = 3000. The
    // lines carry a prefix, hence the comparison of their ends.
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
    // The scanned folder lies one level below the temporary one, so it can be removed while the
    // TempTree keeps its own folder.
    makeTree(tree, "root/");
    RecordingMessages messages;
    auto window = openMainWindow({{tree.path("root"), {}}, {tree.path("missing"), {}}});
    // Two paths were requested but one view is expected: the missing folder gives a message and
    // must not be counted among the views.
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    EXPECT_EQ(messages.messages()[0].text, tree.path("missing") + " is not a valid path");

    std::filesystem::remove_all(tree.path("root"));
    // The list of views and the area's list of frames are waited for separately, since an empty
    // first list does not prove that the frame has gone as well.
    EXPECT_TRUE(processEventsUntil([&] { return window->views().empty(); }));
    EXPECT_TRUE(processEventsUntil([&] { return window->mdiArea()->subWindowList().empty(); }));
}

TEST(MainWindow, DroppedFoldersOpenViewsAndAnythingElseSaysBadPath) {
    TempTree tree;
    makeTree(tree);
    const std::string file = tree.makeFile("plain.txt", 10);
    RecordingMessages messages;
    auto window = openMainWindow({});
    // The bad path comes first on purpose: refusing it must not stop the folder after it from
    // being opened.
    window->openDroppedPaths({file, tree.path("docs")});
    // No events are processed since the call, so the message has to be given during
    // openDroppedPaths itself.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, file + " is not a valid path");
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }));
}

TEST(MainWindow, ADroppedItemThatIsNoLocalFileSaysBadPath) {
    TempTree tree;
    makeTree(tree);
    RecordingMessages messages;
    auto window = openMainWindow({});
    QMimeData data;
    // The web address stands before the local folder, so this also shows that one refused item
    // does not end the handling of the drop.
    data.setUrls({QUrl("https://example.org/shared/folder"),
                  QUrl::fromLocalFile(QString::fromStdString(tree.root()))});
    // A drop reaches the window that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the handler has run, which is why the message can be checked right
    // away while the scan still needs a wait.
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    // The message quotes the whole address, as there is no local path that could be shown for it.
    EXPECT_EQ(messages.messages()[0].text, "https://example.org/shared/folder is not a valid path");
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 1); }))
        << "the local folder still opens";
}

TEST(MainWindow, TheWindowsMenuNamesEveryView) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({});
    window->openView(tree.path("docs"), "Documents", "");
    window->openView(tree.path("media"), "", "");
    // The scans are not waited for: the menu entries must have their names as soon as the views
    // are open.
    const std::vector<TfrmView*> views = window->views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->actViewMenuItem()->text(), "Documents");
    EXPECT_EQ(views[1]->actViewMenuItem()->text(), QString::fromStdString(tree.path("media")))
        << "without a caption, the path";
    const QList<QAction*> items = window->findChild<QMenu*>("mnuWindows")->actions();
    EXPECT_TRUE(items.contains(views[0]->actViewMenuItem()));
    EXPECT_TRUE(items.contains(views[1]->actViewMenuItem()));
}

TEST(MainWindow, TheWindowsMenuTicksTheActiveViewWhateverTheOthersReport) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({{tree.path("docs"), {}}, {tree.path("media"), {}}});
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 2); }));
    const std::vector<TfrmView*> views = window->views();
    views[0]->actViewMenuItem()->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return window->getActiveView() == views[0]; }));
    // The other view's scan ends (or its focus changes) in the background.
    views[1]->workEnded();
    views[1]->core().goRoot();
    // One turn of the event loop lets queued updates arrive before the ticks are read. Without it
    // a late wrong tick could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(views[0]->actViewMenuItem()->isChecked());
    EXPECT_FALSE(views[1]->actViewMenuItem()->isChecked());
}

TEST(MainWindow, CtrlWClosesTheActiveViewTiledOrMaximised) {
    TempTree tree;
    makeTree(tree);
    auto window = openMainWindow({{tree.path("docs"), {}}, {tree.path("media"), {}}});
    // Qt matches shortcuts against the active window, so without this the key presses below might
    // not reach the command.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(processEventsUntil([&] { return allScansDone(*window, 2); }));
    for (TfrmView* view : window->views()) {
        // A QMdiSubWindow's own menu comes with a Close command on the platform's close keys. If
        // that shared Ctrl+W with the program's command, the key would be ambiguous and Qt would
        // run neither.
        for (QAction* command : view->subWindow()->systemMenu()->actions()) {
            EXPECT_TRUE(command->shortcut().isEmpty()) << "the frame's " << command->text().toStdString();
        }
    }
    // Tiled views, then the one left, maximised.
    window->views()[1]->pnlGraph()->setFocus();
    QTest::keyClick(window->views()[1]->pnlGraph(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return window->views().size() == 1; }));
    // The views are fetched anew, since pointers taken before the close may belong to the view
    // that has gone.
    TfrmView* last = window->views()[0];
    // A maximised frame puts its controls and title into the main window, so the shortcut is tried
    // in that state as well.
    last->subWindow()->showMaximized();
    window->mdiArea()->setActiveSubWindow(last->subWindow());
    last->pnlGraph()->setFocus();
    QTest::keyClick(last->pnlGraph(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] { return window->views().empty(); }));
}

TEST(MainWindow, ABadPathAsTheLastViewLeavesReadyAndTheStartWindow) {
    TempTree tree;
    RecordingMessages messages;
    auto window = openMainWindow({{tree.path("missing"), {}}});
    ASSERT_TRUE(processEventsUntil([&] { return !messages.messages().empty(); }));
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    // The refused view's frame must go too. Until it has, the status line and the start window
    // cannot be expected to show the empty state.
    ASSERT_TRUE(processEventsUntil([&] { return window->mdiArea()->subWindowList().empty(); }));
    EXPECT_TRUE(processEventsUntil([&] { return window->statusText() == "Master status: Ready"; }))
        << "not Closing...";
    EXPECT_TRUE(window->startWindow()->isVisible()) << "the start window shows what to do next";
}

TEST(MainWindow, TheStartWindowStaysCentredWhileTheMainWindowIsPlaced) {
    // The window is built without openMainWindow, because its place and size have to be set before
    // it is first shown.
    auto window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{});
    window->setGeometry(0, 0, 500, 400);
    window->show();
    TfrmStart* start = window->startWindow();
    ASSERT_TRUE(processEventsUntil([&] { return start->isVisible(); }));
    // A window manager places the main window after the start window showed.
    window->move(180, 120);
    EXPECT_TRUE(processEventsUntil([&] {
        // manhattanLength adds the distances across and down. The 2 leaves one pixel each way for
        // centres rounded to whole pixels with odd and even sizes.
        return (start->frameGeometry().center() - window->frameGeometry().center()).manhattanLength() <= 2;
    })) << "start window at "
        << start->frameGeometry().x() << "," << start->frameGeometry().y();
}

TEST(MainWindow, TheLogConsoleOpensBesideTheMainWindowShowingTheStartOfItsLines) {
    // Its first showing ever: no place kept from an earlier run.
    const voluscope::testing::TemporarySettings firstRun([](TConfig& settings) {
        settings.mainWindowGeometry.clear();
        settings.logConsoleGeometry.clear();
    });
    auto window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{});
    const QRect screen = window->screen()->availableGeometry();
    // A small window in the screen's corner leaves room for the console beside it, which the
    // checks on overlap and on the screen's bounds need.
    window->setGeometry(screen.x(), screen.y(), 200, 200);
    window->show();
    TfrmConsole* console = window->console();
    takePendingLines();
    // 600 characters are meant to be wider than the console, so a view that followed the end of
    // the text would be scrolled to the right.
    logEvent(LOG_ERROR, "a long line " + std::string(600, 'x'));
    console->updateTimerTimer(); // pops up (logPopup is on by default)
    ASSERT_TRUE(console->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(console->frameGeometry().intersects(window->frameGeometry()))
        << "console at " << console->frameGeometry().x() << "," << console->frameGeometry().y();
    EXPECT_TRUE(screen.contains(console->frameGeometry())) << "on the main window's screen";
    EXPECT_EQ(console->edtLog()->horizontalScrollBar()->value(), 0) << "the line's start is in sight";

    // A second long line shows that adding text to a console already open follows it downwards to
    // the newest line but not sideways.
    logEvent(LOG_ERROR, "the next one " + std::string(600, 'y'));
    console->updateTimerTimer();
    QCoreApplication::processEvents();
    EXPECT_EQ(console->edtLog()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(console->edtLog()->verticalScrollBar()->value(),
              console->edtLog()->verticalScrollBar()->maximum());
}

// The main window and the log console open where they stood when the program last ended:
// two starts with one settings file. The first start takes most of the screen.
TEST(MainWindow, PlacesAreKeptInTheSettingsFileAcrossStarts) {
    const TempTree folder;
    // The path and the settings are shared by the whole process. They are kept here and put back
    // at the end, so later tests find what they had before.
    const std::string previousPath = configFilePath();
    const TConfigPtr previousSettings = getConfig();
    setConfigFilePath(folder.path("VoluscopeConfig.xml"));
    ASSERT_TRUE(loadConfig()); // no file yet: a first start
    QRect mainPlace;
    QRect consolePlace;
    {
        TfrmMain window(std::vector<TRequestedScan>{});
        const QRect area = window.screen()->availableGeometry();
        // The product is taken before the division, all in whole numbers: 1366 * 4 / 5 is 5464 / 5
        // = 1092. The 1 allows for other rounding in the window.
        EXPECT_NEAR(window.width(), area.width() * 4 / 5, 1) << "the first start uses the screen";
        EXPECT_NEAR(window.geometry().center().x(), area.center().x(), 2) << "centred";
        window.show();
        // This place differs from the one of a first start, so a second start that merely used the
        // defaults could not pass.
        window.setGeometry(area.x() + 40, area.y() + 30, 720, 480);
        window.console()->show();
        window.console()->move(area.x() + 300, area.y() + 200);
        QCoreApplication::processEvents();
        // The places are read back after the events have run, so the second start is compared with
        // where the windows really stood and not with what was asked for.
        mainPlace = window.geometry();
        consolePlace = window.console()->geometry();
        window.close();
    }
    ASSERT_TRUE(std::filesystem::exists(folder.path("VoluscopeConfig.xml"))) << "the places are kept";
    // Default settings replace those in memory, so the places found below can have come from the
    // file alone.
    publishConfig(std::make_shared<TConfig>()); // nothing left over in memory
    ASSERT_TRUE(loadConfig());                  // the second start
    {
        // The first window went with its block, so this one is built from the loaded settings with
        // no other main window around.
        TfrmMain window(std::vector<TRequestedScan>{});
        window.show();
        window.console()->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.geometry(), mainPlace);
        EXPECT_EQ(window.console()->geometry(), consolePlace);
        window.close();
    }
    setConfigFilePath(previousPath);
    publishConfig(previousSettings);
}

TEST(MainWindow, ClosingDuringAScanStopsItAndLeavesNothingBehind) {
    TempTree tree;
    // 200 folders of 20 files make 4000 files, enough work that the scan is likely to be still
    // running when the window is closed.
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
    // The wait stops as soon as the view has a root and does not ask for the scan to end, so the
    // close comes as early as possible.
    ASSERT_TRUE(processEventsUntil([&] {
        const std::vector<TfrmView*> all = window->views();
        return !all.empty() && all[0]->core().root() != nullptr;
    }));
    EXPECT_TRUE(window->close());
    // The counts follow without another turn of the event loop, so threads, descriptors and
    // watches have to be given up by the time the destructor returns.
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    // Fewer is fine: a thread of Qt's or of the sanitizer's that the baseline counted may
    // have ended since; what counts is that the view left none behind.
    EXPECT_LE(voluscope::testing::threadCount(), threads);
    // Descriptors and watches must match the baseline exactly, unlike threads: one more would be a
    // leak of the closed view.
    EXPECT_EQ(voluscope::testing::descriptorCount(), descriptors);
    EXPECT_EQ(voluscope::testing::inotifyWatchCount(), watches);
}

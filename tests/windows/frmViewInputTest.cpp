// A view window under synthetic pointer and key events over a real scanned tree: tagging with
// the digit keys, the filter box's own keys, double-click zoom, held keys, the navigation
// keys, the tooltip, and the element menu's commands on real files.
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "model/fileSystemNode.h"
#include "support/recordingMessages.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "viewWindowFixture.h"
#include "windowTestSupport.h"
#include "windows/elementMenu.h"
#include "windows/frmView.h"
#include "windows/paintBox32.h"
#include "windows/tooltip.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace voluscope;
using voluscope::testing::processEventsUntil;
using voluscope::testing::RecordingMessages;
using voluscope::testing::TempTree;

namespace {

// Sends events straight to the treemap's paint box or to another widget, and turns paths relative
// to the test tree into points on the box. Such points hold only for the current layout, so take
// them again after each zoom.
class ViewInputTest : public voluscope::testing::ViewWindowTest {
protected:
    void SetUp() override {
        // Runs before every test, so the tags, zooms and trashed files of one test do not reach
        // the next.
        openOn({{"docs/a.txt", 400000},
                {"docs/b.txt", 100000},
                {"media/clip.mp4", 300000},
                {"deep/1/2/3/4/5/leaf.bin", 200000},
                {"pics/2024/beach.jpg", 150000},
                {"pics/2024/sea.jpg", 120000},
                {"pics/old.jpg", 60000}});
    }

    // The path has to be in the view, since node() can return null and the result is used
    // unchecked. The element's edges are read under the cache's read lock. For a folder, the
    // centre may well lie on one of its children; use headerOf to hit the folder itself.
    QPoint centreOf(const std::string& relativePath) {
        TTreeMapNode* element = node(relativePath);
        const TReadGuard read(window->cache());
        return {(element->left() + element->right()) / 2, (element->top() + element->bottom()) / 2};
    }

    // A move is sent with no buttons held, so the box sees a hover and not a drag. sendEvent
    // returns after the handlers have run, so results can be checked on the next line.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        TPaintBox32* box = view->pnlGraph();
        QMouseEvent event(type, QPointF(at), box->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }

    void hover(const QPoint& at) { mouse(QEvent::MouseMove, at); }

    // What Qt sends for a double click: press, release, double click, release.
    void doubleClick(const QPoint& at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    }

    // A point of the folder's header: where the folder itself, not a child, is hit.
    QPoint headerOf(const std::string& relativePath) {
        // Searches the 30 by 30 pixels at the folder's top left corner, row by row, for the first
        // point that hits the folder itself, and returns a point 2 pixels further in: a first hit
        // at (10, 20) gives (12, 22). The search starts from the current focus, so the folder has
        // to be shown there.
        TTreeMapNode* folder = node(relativePath);
        const TReadGuard read(window->cache());
        for (int y = folder->top(); y < folder->top() + 30; ++y) {
            for (int x = folder->left(); x < folder->left() + 30; ++x) {
                if (focus()->hitTest(x, y) == folder) {
                    return {x + 2, y + 2};
                }
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with the
        // point (0, 0).
        ADD_FAILURE() << relativePath << " shows no header";
        return {};
    }

    // A key as the keyboard sends it: to the widget with the keyboard focus, if any.
    void pressKey(Qt::Key key) {
        // Unlike a key sent directly to pnlGraph(), this one misses the treemap when the focus is
        // elsewhere, so it shows whether the focus was given back.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
    }

    void waitForTheZoom() {
        ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
    }
    // Lies 50 pixels beyond the bottom right corner, so no element can be hit, yet the box still
    // gets the event because it is sent to it directly.
    QPoint nowhere() { return {view->pnlGraph()->width() + 50, view->pnlGraph()->height() + 50}; }
};

} // namespace

// The keys 1, 2 and 3 set the tag values 1, 2 and 4. A file holds one colour at a time: 3 over a
// file tagged 2 gives 4, not 6, and the same key again gives 0.
TEST_F(ViewInputTest, DigitKeysTagTheHoveredElement) {
    hover(centreOf("docs/a.txt"));
    QTest::keyClick(view->pnlGraph(), Qt::Key_2);
    EXPECT_EQ(tagsOf("docs/a.txt"), 2) << "2 tags yellow";
    QTest::keyClick(view->pnlGraph(), Qt::Key_2);
    EXPECT_EQ(tagsOf("docs/a.txt"), 0) << "2 again untags";
    QTest::keyClick(view->pnlGraph(), Qt::Key_2);
    QTest::keyClick(view->pnlGraph(), Qt::Key_3);
    EXPECT_EQ(tagsOf("docs/a.txt"), 4) << "3 over a yellow file makes it green";

    // Over no element the colour keys do nothing, but 0 clears every tag below the focus.
    hover(nowhere());
    QTest::keyClick(view->pnlGraph(), Qt::Key_1);
    EXPECT_EQ(tagsOf("docs/a.txt"), 4);
    EXPECT_EQ(tagsOf("media/clip.mp4"), 0);
    QTest::keyClick(view->pnlGraph(), Qt::Key_0);
    EXPECT_EQ(tagsOf("docs/a.txt"), 0);

    // While a filter pass runs anywhere, tags wait.
    RecordingMessages messages;
    hover(centreOf("docs/b.txt"));
    // The second argument says that filtering is going on, so the refusal can be checked without
    // running a filter pass.
    EXPECT_EQ(view->core().tagHovered(1, true), TViewCore::TTagOutcome::filtering);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Tag Consistency Check");
    EXPECT_EQ(messages.messages()[0].text, "Please wait the end of filtering process");
    EXPECT_EQ(tagsOf("docs/b.txt"), 0);
}

TEST_F(ViewInputTest, TheFilterBoxKeepsItsOwnKeys) {
    // The hover gives the digit keys a target; without it, an untagged file would prove nothing
    // about the filter box.
    hover(centreOf("docs/a.txt"));
    view->edtFilter()->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return view->edtFilter()->hasFocus(); }));
    QTest::keyClick(view->edtFilter(), Qt::Key_1);
    EXPECT_EQ(view->edtFilter()->text(), "1") << "a bare digit types";
    EXPECT_EQ(tagsOf("docs/a.txt"), 0);
    QTest::keyClick(view->edtFilter(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(tagsOf("docs/a.txt"), 1) << "Ctrl+1 tags from the filter box too";
    EXPECT_EQ(view->edtFilter()->text(), "1");

    // Zooming first gives the view somewhere to go back to, so an unchanged focus after Backspace
    // means something.
    view->core().setFocus(node("docs"), true);
    settle();
    QTest::keyClick(view->edtFilter(), Qt::Key_Backspace);
    EXPECT_EQ(view->edtFilter()->text(), "") << "Backspace edits the text";
    EXPECT_EQ(focus(), node("docs")) << "and does not go back";
}

// Covers where a double click leads: a file to its folder, a folder to itself, and the focus's own
// header to its parent. It also covers that no state left from one double click changes the
// meaning of the next press.
TEST_F(ViewInputTest, DoubleClicksZoomAndTheNextClickIsTheUsersOwn) {
    doubleClick(centreOf("docs/a.txt"));
    settle();
    EXPECT_EQ(focus(), node("docs")) << "a file zooms into its folder";

    // Qt has no press of its own for the second click: the next press is a new click.
    const QPoint other = centreOf("docs/b.txt");
    mouse(QEvent::MouseButtonPress, other);
    EXPECT_EQ(selection(), node("docs/b.txt")) << "the press after a double click selects";
    mouse(QEvent::MouseButtonRelease, other);

    // The focus's own header: a double click there goes up.
    const QPoint header{3, 3};
    // Written out instead of calling doubleClick, so that the selection can be checked after the
    // first press; it proves that (3, 3) really lies on the header of docs.
    mouse(QEvent::MouseButtonPress, header);
    ASSERT_EQ(selection(), node("docs"));
    mouse(QEvent::MouseButtonRelease, header);
    mouse(QEvent::MouseButtonDblClick, header);
    mouse(QEvent::MouseButtonRelease, header);
    settle();
    EXPECT_TRUE(isFocusRoot());

    // A folder's header, then a file two levels below it: the second double click goes into
    // the file's folder, not back up from the first one.
    doubleClick(headerOf("pics"));
    settle();
    ASSERT_EQ(focus(), node("pics"));
    // If the second double click were still tied to the header of pics, the view would go up to
    // the root instead of down to pics/2024.
    doubleClick(centreOf("pics/2024/beach.jpg"));
    settle();
    EXPECT_EQ(focus(), node("pics/2024"));
}

TEST_F(ViewInputTest, AfterALayoutTheHoverTooltipAndTagKeysFollowThePointer) {
    view->core().setFocus(node("docs"), true);
    settle();
    const QPoint pointer = centreOf("docs/b.txt");
    hover(pointer);
    // Calls the timer's handler directly, which saves waiting for the delay.
    view->tipTimerTimer();
    ASSERT_TRUE(view->tooltip()->isVisible());
    ASSERT_EQ(view->tooltip()->lines()[0], "b.txt");

    // Up lays the parent out under a pointer that did not move; the zoom ends on its own.
    QTest::keyClick(view->pnlGraph(), Qt::Key_Up);
    waitForTheZoom();
    ASSERT_TRUE(isFocusRoot());
    TTreeMapNode* under = nullptr;
    {
        const TReadGuard read(window->cache());
        under = focus()->hitTest(pointer.x(), pointer.y());
    }
    ASSERT_NE(under, nullptr);
    // A precondition of the test: with the same file still under the pointer, an outdated hover
    // would look just like a correct one.
    ASSERT_NE(under, node("docs/b.txt")) << "the layout must move the file away for this test";
    EXPECT_EQ(hovered(), under);
    EXPECT_EQ(view->tooltip()->lines()[0], under->getName());

    QTest::keyClick(view->pnlGraph(), Qt::Key_3);
    EXPECT_EQ(tagsOf("docs/b.txt"), 0) << "not the file that was under the pointer before";
    {
        const TReadGuard read(window->cache());
        EXPECT_EQ(under->getNode()->getTags(), 4) << "the element under the pointer is tagged";
    }

    // A layout with the pointer away from the treemap leaves nothing hovered and no tooltip.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->pnlGraph(), &leave);
    view->core().repaint(true);
    EXPECT_EQ(hovered(), nullptr);
    EXPECT_FALSE(view->tooltip()->isVisible());
}

TEST_F(ViewInputTest, TagKeysWorkRightAfterTheElementMenuCloses) {
    // Replaces the real menu, which would wait for the user. Returning false means that no command
    // was carried out.
    view->runMenu = [](QWidget*, const std::string&, bool, const QPoint&) { return false; }; // Escape
    const QPoint file = centreOf("media/clip.mp4");
    hover(file);
    mouse(QEvent::MouseButtonPress, file, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, file, Qt::RightButton);
    EXPECT_TRUE(view->pnlGraph()->hasFocus()) << "the keyboard focus is back on the treemap";
    pressKey(Qt::Key_1);
    EXPECT_EQ(tagsOf("media/clip.mp4"), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(tagsOf("media/clip.mp4"), 0) << "Ctrl+1 untags it again";
}

TEST_F(ViewInputTest, HeldKeysActOnceAndNavigationKeysMove) {
    const int level = view->core().detailLevel();
    // Three presses without a release in between stand for one held key, so the level rises by 1
    // and not by 3.
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier, -1); // repeats while held
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyRelease(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->core().detailLevel(), level + 1);

    // The steps build on each other: this zoom gives Alt+Left something to return from, and
    // Alt+Right works only because of that step back. Up then leads from media to its parent,
    // which is the root.
    view->core().setFocus(node("media"), true);
    settle();
    QTest::keyClick(view->pnlGraph(), Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_TRUE(isFocusRoot()) << "Alt+Left goes back";
    QTest::keyClick(view->pnlGraph(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(focus(), node("media")) << "Alt+Right goes forward";
    QTest::keyClick(view->pnlGraph(), Qt::Key_Up);
    settle();
    EXPECT_TRUE(isFocusRoot()) << "Up goes to the parent";
}

// One timer does two jobs. A hover starts it at 750 ms; when it fires, the tooltip appears and the
// interval becomes 5000 ms; when it fires again, the tooltip hides.
TEST_F(ViewInputTest, TheTooltipDescribesTheHoveredElement) {
    hover(centreOf("docs/a.txt"));
    EXPECT_FALSE(view->tooltip()->isVisible()) << "shown only after the pointer rests";
    EXPECT_TRUE(view->tipTimer()->isActive());
    EXPECT_EQ(view->tipTimer()->interval(), 750);
    view->tipTimerTimer();
    EXPECT_TRUE(view->tooltip()->isVisible());
    EXPECT_EQ(view->tooltip()->lines()[0], "a.txt");
    EXPECT_EQ(view->tipTimer()->interval(), 5000);
    view->tipTimerTimer();
    EXPECT_FALSE(view->tooltip()->isVisible()) << "hidden again after 5 s";

    // Two hovers in a row before the timer fires: the tooltip has to describe the later one.
    hover(centreOf("docs"));
    hover(centreOf("media/clip.mp4"));
    view->tipTimerTimer();
    EXPECT_EQ(view->tooltip()->lines()[0], "clip.mp4");
}

TEST_F(ViewInputTest, RightClicksOpenTheElementMenuOnlyOverAnElement) {
    std::vector<std::pair<std::string, bool>> menus;
    // Records the path and whether the trash command is offered, then returns at once, so the
    // right click below does not block.
    view->runMenu = [&](QWidget*, const std::string& path, bool mayTrash, const QPoint&) {
        menus.emplace_back(path, mayTrash);
        return false;
    };
    mouse(QEvent::MouseButtonPress, nowhere(), Qt::RightButton);
    EXPECT_TRUE(menus.empty()) << "a right click on no element opens nothing";
    mouse(QEvent::MouseButtonPress, centreOf("media/clip.mp4"), Qt::RightButton);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].first, tree.path("media/clip.mp4"));
    EXPECT_TRUE(menus[0].second);
    EXPECT_EQ(selection(), node("media/clip.mp4"));
    EXPECT_TRUE(window->isEnabled()) << "the main window takes input again afterwards";
}

TEST_F(ViewInputTest, MoveToTrashAndCopyPathWorkOnRealFiles) {
    TempTree dataHome;
    // The trash lives under XDG_DATA_HOME, so pointing that at a temporary folder keeps the user's
    // own trash out of the test. The old value is copied because setenv may invalidate the pointer
    // that getenv returned.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", dataHome.root().c_str(), 1);
    RecordingMessages messages;

    const std::string clip = tree.path("media/clip.mp4");
    // The answer has to be queued before the command runs, because the question is asked and
    // answered inside that call.
    messages.answerNext(TMessageAnswer::no);
    EXPECT_FALSE(runElementCommand(TElementCommand::moveToTrash, clip));
    EXPECT_TRUE(std::filesystem::exists(clip)) << "No leaves the file";

    messages.answerNext(TMessageAnswer::yes);
    EXPECT_TRUE(runElementCommand(TElementCommand::moveToTrash, clip));
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_TRUE(std::filesystem::exists(dataHome.path("Trash/files/clip.mp4")));
    std::ifstream info(dataHome.path("Trash/info/clip.mp4.trashinfo"));
    std::string firstLine, pathLine;
    std::getline(info, firstLine);
    std::getline(info, pathLine);
    EXPECT_EQ(firstLine, "[Trash Info]");
    EXPECT_EQ(pathLine.rfind("Path=", 0), 0u);
    // The trash command does not wait for the view to change; the file disappears from it later,
    // while events are processed.
    EXPECT_TRUE(processEventsUntil([&] { return node("media/clip.mp4") == nullptr; }))
        << "the change watch takes the file out of the view";

    EXPECT_TRUE(runElementCommand(TElementCommand::copyPath, tree.path("docs/a.txt")));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), tree.path("docs/a.txt"));

    // A data folder that does not exist yet is made, with the trash's two folders in it;
    // nothing lands in the current folder.
    TempTree current;
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end. Meanwhile it is an empty temporary folder, where a trash made from a relative path
    // would show up.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(current.root());
    setenv("XDG_DATA_HOME", dataHome.path("missing/share").c_str(), 1);
    messages.answerNext(TMessageAnswer::yes);
    EXPECT_TRUE(runElementCommand(TElementCommand::moveToTrash, tree.path("docs/b.txt")));
    EXPECT_TRUE(std::filesystem::exists(dataHome.path("missing/share/Trash/files/b.txt")));
    EXPECT_TRUE(std::filesystem::exists(dataHome.path("missing/share/Trash/info/b.txt.trashinfo")));

    // Where no trash can be made, the file stays and the user is told.
    const std::string blocker = dataHome.makeFile("blocker", 1);
    setenv("XDG_DATA_HOME", (blocker + "/share").c_str(), 1);
    const size_t shown = messages.messages().size();
    messages.answerNext(TMessageAnswer::yes);
    EXPECT_FALSE(runElementCommand(TElementCommand::moveToTrash, tree.path("docs/a.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.path("docs/a.txt")));
    ASSERT_EQ(messages.messages().size(), shown + 2) << "the question, then the failure";
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves its ending open.
    EXPECT_EQ(messages.messages().back().text.rfind(
                  "Unable to move " + tree.path("docs/a.txt") + " to the trash", 0),
              0u);
    EXPECT_TRUE(std::filesystem::is_empty(current.root())) << "no files/ or info/ in the current folder";
    std::filesystem::current_path(before);

    // An unset variable is not the same as an empty one, so it is removed again if it was not
    // there before.
    if (previous) {
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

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

class ViewInputTest : public ::testing::Test {
protected:
    TempTree tree;
    std::unique_ptr<TfrmMain> window;
    TfrmView* view = nullptr;

    void SetUp() override {
        tree.makeFile("docs/a.txt", 400000);
        tree.makeFile("docs/b.txt", 100000);
        tree.makeFile("media/clip.mp4", 300000);
        tree.makeFile("deep/1/2/3/4/5/leaf.bin", 200000);
        window = std::make_unique<TfrmMain>(std::vector<TRequestedScan>{{tree.root(), {}}});
        window->resize(1000, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(processEventsUntil([&] {
            const std::vector<TfrmView*> views = window->views();
            return views.size() == 1 && views[0]->core().root() && !views[0]->core().isMasterScanning();
        }));
        view = window->views()[0];
        settle();
    }

    // Lays the picture out again and lets any zoom finish.
    void settle() {
        ASSERT_TRUE(processEventsUntil([&] { return !view->core().isAnimating(); }));
        view->core().repaint(true);
    }

    TTreeMapNode* node(const std::string& relativePath) {
        const TReadGuard read(window->cache());
        return voluscope::testing::nodeAtPath(view->core().root(), relativePath);
    }

    // The view's navigation state, read as the rules ask: under the tree lock.
    TTreeMapNode* focus() {
        const TReadGuard read(window->cache());
        return view->core().focus();
    }
    TTreeMapNode* selection() {
        const TReadGuard read(window->cache());
        return view->core().selection();
    }
    bool isFocusRoot() {
        const TReadGuard read(window->cache());
        return view->core().isFocusRoot();
    }

    QPoint centreOf(const std::string& relativePath) {
        TTreeMapNode* element = node(relativePath);
        const TReadGuard read(window->cache());
        return {(element->left() + element->right()) / 2, (element->top() + element->bottom()) / 2};
    }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        TPaintBox32* box = view->pnlGraph();
        QMouseEvent event(type, QPointF(at), box->mapToGlobal(QPointF(at)), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }

    void hover(const QPoint& at) { mouse(QEvent::MouseMove, at); }
    QPoint nowhere() { return {view->pnlGraph()->width() + 50, view->pnlGraph()->height() + 50}; }

    uint8_t tagsOf(const std::string& relativePath) {
        TTreeMapNode* element = node(relativePath);
        const TReadGuard read(window->cache());
        return element->getNode()->getTags();
    }
};

} // namespace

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
    EXPECT_EQ(view->core().tagHovered(1, true), TViewCore::TTagOutcome::filtering);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Tag Consistency Check");
    EXPECT_EQ(messages.messages()[0].text, "Please wait the end of filtering process");
    EXPECT_EQ(tagsOf("docs/b.txt"), 0);
}

TEST_F(ViewInputTest, TheFilterBoxKeepsItsOwnKeys) {
    hover(centreOf("docs/a.txt"));
    view->edtFilter()->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return view->edtFilter()->hasFocus(); }));
    QTest::keyClick(view->edtFilter(), Qt::Key_1);
    EXPECT_EQ(view->edtFilter()->text(), "1") << "a bare digit types";
    EXPECT_EQ(tagsOf("docs/a.txt"), 0);
    QTest::keyClick(view->edtFilter(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(tagsOf("docs/a.txt"), 1) << "Ctrl+1 tags from the filter box too";
    EXPECT_EQ(view->edtFilter()->text(), "1");

    view->core().setFocus(node("docs"), true);
    settle();
    QTest::keyClick(view->edtFilter(), Qt::Key_Backspace);
    EXPECT_EQ(view->edtFilter()->text(), "") << "Backspace edits the text";
    EXPECT_EQ(focus(), node("docs")) << "and does not go back";
}

TEST_F(ViewInputTest, DoubleClicksZoomAndTheFollowingPressIsSwallowed) {
    const QPoint file = centreOf("docs/a.txt");
    mouse(QEvent::MouseButtonPress, file);
    mouse(QEvent::MouseButtonRelease, file);
    mouse(QEvent::MouseButtonDblClick, file);
    settle();
    EXPECT_EQ(focus(), node("docs")) << "a file zooms into its folder";
    TTreeMapNode* selected = selection();

    const QPoint other = centreOf("docs/b.txt");
    mouse(QEvent::MouseButtonPress, other);
    EXPECT_EQ(selection(), selected) << "the press after a double click is ignored";
    mouse(QEvent::MouseButtonRelease, other);

    // The focus's own header: a double click there goes up.
    const QPoint header{3, 3};
    mouse(QEvent::MouseButtonPress, header);
    ASSERT_EQ(selection(), node("docs"));
    mouse(QEvent::MouseButtonRelease, header);
    mouse(QEvent::MouseButtonDblClick, header);
    settle();
    EXPECT_TRUE(isFocusRoot());
}

TEST_F(ViewInputTest, HeldKeysActOnceAndNavigationKeysMove) {
    const int level = view->core().detailLevel();
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier, -1); // repeats while held
    QTest::keyPress(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyRelease(view->pnlGraph(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->core().detailLevel(), level + 1);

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

    hover(centreOf("docs"));
    hover(centreOf("media/clip.mp4"));
    view->tipTimerTimer();
    EXPECT_EQ(view->tooltip()->lines()[0], "clip.mp4");
}

TEST_F(ViewInputTest, RightClicksOpenTheElementMenuOnlyOverAnElement) {
    std::vector<std::pair<std::string, bool>> menus;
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
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", dataHome.root().c_str(), 1);
    RecordingMessages messages;

    const std::string clip = tree.path("media/clip.mp4");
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
    EXPECT_TRUE(processEventsUntil([&] { return node("media/clip.mp4") == nullptr; }))
        << "the change watch takes the file out of the view";

    EXPECT_TRUE(runElementCommand(TElementCommand::copyPath, tree.path("docs/a.txt")));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), tree.path("docs/a.txt"));

    if (previous) {
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// A view driven from the keyboard alone over a real scanned tree: the keyboard selection
// (arrows among siblings, Enter, Backspace, the menu keys, tags on the selection), Tab between
// the filter box and the map, the main window's menu keys, and the path bar's way back out.
#include "windows/frmMain.h"

#include "cache/dataCache.h"
#include "model/fileSystemNode.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "viewWindowFixture.h"
#include "windowTestSupport.h"
#include "windows/frmView.h"
#include "windows/paintBox32.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace voluscope;
using voluscope::testing::processEventsUntil;
using voluscope::testing::TempTree;

namespace {

class ViewKeyboardTest : public voluscope::testing::ViewWindowTest {
protected:
    void SetUp() override {
        // By folder this gives docs 550,000 bytes, pics 330,000, media 300,000 and top.bin 90,000.
        // Changing a size can reorder the map and break the arrow tests.
        openOn({{"docs/a.txt", 400000},
                {"docs/b.txt", 100000},
                {"docs/c.txt", 50000},
                {"media/clip.mp4", 300000},
                {"pics/2024/beach.jpg", 150000},
                {"pics/2024/sea.jpg", 120000},
                {"pics/old.jpg", 60000},
                {"top.bin", 90000}});
    }

    TLayoutRect rectOf(const TTreeMapNode* element) {
        // The rectangle is returned by value, so it is taken while the guard is held and stays
        // comparable after a later key press.
        const TReadGuard read(window->cache());
        return element->rect();
    }

    TTreeMapNode* parentOf(const TTreeMapNode* element) {
        // The guard ends with the call, so callers only compare the returned pointer and do not
        // read through it.
        const TReadGuard read(window->cache());
        return element->getParent();
    }

    // A key as the keyboard sends it: to the widget with the keyboard focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looked up anew on each press, because a Tab changes which widget gets the next key.
        // Without a focus widget the main window takes it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        settle();
    }

    // Sends no key at all if the element is already selected. The limit of ten ends the loop when
    // the arrow has nowhere further to go.
    void pressUntilSelected(Qt::Key key, const std::string& relativePath) {
        for (int i = 0; i < 10 && selection() != node(relativePath); ++i) {
            press(key);
        }
        ASSERT_EQ(selection(), node(relativePath));
    }

    QToolButton* pathPart(int index) {
        // Part 0 is the root and each level below adds one. A part the bar does not show gives
        // null, which the tests use to check that a level is absent.
        return view->pathBar()->findChild<QToolButton*>(QString("pathPart%1").arg(index));
    }
};

} // namespace

// The map and the filter box form a ring of two: Tab goes round it and Shift+Tab goes the other
// way.
TEST_F(ViewKeyboardTest, TheMapHasTheKeysWhenTheViewOpensAndTabGoesToTheFilterBoxAndBack) {
    EXPECT_TRUE(view->pnlGraph()->hasFocus());
    EXPECT_TRUE(view->pnlGraph()->focusFrame().isEmpty()) << "the whole map is framed before any arrow";
    press(Qt::Key_Tab);
    EXPECT_TRUE(view->edtFilter()->hasFocus());
    press(Qt::Key_Tab);
    EXPECT_TRUE(view->pnlGraph()->hasFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->edtFilter()->hasFocus());
    // The filter box has the focus by now, so press() sends the arrow there and the map must stay
    // without a selection.
    press(Qt::Key_Right);
    EXPECT_EQ(selection(), nullptr) << "arrows in the filter box move its cursor";
}

// Judges each move by the rectangles before and after it, not by names, so the test does not fix
// which sibling comes next.
TEST_F(ViewKeyboardTest, ArrowsMoveAmongSiblingsInTheirDirectionAndTheFrameFollows) {
    press(Qt::Key_Right);
    TTreeMapNode* first = selection();
    ASSERT_NE(first, nullptr) << "the first arrow picks a child of the focus";
    EXPECT_EQ(parentOf(first), view->core().root());
    EXPECT_TRUE(view->isKeyboardSelecting());

    struct TStep {
        Qt::Key key;
        const char* what;
    };
    for (const TStep step : {TStep{Qt::Key_Right, "right"}, TStep{Qt::Key_Down, "down"},
                             TStep{Qt::Key_Left, "left"}, TStep{Qt::Key_Up, "up"}}) {
        // Each press lands on a sibling lying wholly that way, until none is left.
        for (int moves = 0; moves < 10; ++moves) {
            TTreeMapNode* before = selection();
            // Must be read before the key is sent, since it is the place the move is measured
            // from.
            const TLayoutRect from = rectOf(before);
            press(step.key);
            TTreeMapNode* after = selection();
            // An unchanged selection means that no sibling is left that way. The root has four
            // children, so ten moves are more than enough.
            if (after == before) {
                break;
            }
            EXPECT_EQ(parentOf(after), parentOf(before)) << step.what << ": siblings only";
            const TLayoutRect to = rectOf(after);
            // Wholly that way, but for the border line or two that neighbours share.
            switch (step.key) {
            case Qt::Key_Right:
                // With from.right at 300, a sibling starting at 298 passes and one starting at 297
                // fails.
                EXPECT_GE(to.left, from.right - 2) << step.what;
                break;
            case Qt::Key_Left:
                EXPECT_LE(to.right, from.left + 2) << step.what;
                break;
            case Qt::Key_Down:
                EXPECT_GE(to.top, from.bottom - 2) << step.what;
                break;
            // Up is the only key of the list that gets here.
            default:
                EXPECT_LE(to.bottom, from.top + 2) << step.what;
                break;
            }
            const QRect frame = view->pnlGraph()->focusFrame();
            // A QRect made from two points includes both corners, so the layout's four edges go in
            // as they are.
            EXPECT_EQ(frame, QRect(QPoint(to.left, to.top), QPoint(to.right, to.bottom))) << "framed";
        }
    }
    EXPECT_EQ(focus(), view->core().root()) << "Up among siblings does not leave the focus";

    // A click ends the keyboard's pick: Up is the parent again, as it always was.
    const TLayoutRect docs = rectOf(node("docs/a.txt"));
    const QPoint inside((docs.left + docs.right) / 2, (docs.top + docs.bottom) / 2);
    // Built by hand and sent straight to the map with its local and global position. sendEvent()
    // returns after the handler has run, so the checks need no settling.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(inside),
                      view->pnlGraph()->mapToGlobal(QPointF(inside)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->pnlGraph(), &click);
    EXPECT_FALSE(view->isKeyboardSelecting());
    EXPECT_TRUE(view->pnlGraph()->focusFrame().isEmpty());
}

// Walks the history both ways: the root is entry 0, docs becomes entry 1, Backspace returns to 0
// and Shift+Backspace to 1 again.
TEST_F(ViewKeyboardTest, EnterZoomsAsADoubleClickAndBackspaceGoesBack) {
    pressUntilSelected(Qt::Key_Right, "docs");
    // Steps off docs so that the next line has to find it again with Left.
    press(Qt::Key_Right);
    pressUntilSelected(Qt::Key_Left, "docs"); // docs is the biggest: the first, at the left
    press(Qt::Key_Return);
    EXPECT_EQ(focus(), node("docs")) << "Enter zooms into the selected folder";
    EXPECT_EQ(historyIndex(), 1);
    EXPECT_FALSE(view->isKeyboardSelecting());

    // Zooming ended the keyboard pick, so this arrow starts a new one among the children of docs.
    press(Qt::Key_Right);
    EXPECT_EQ(parentOf(selection()), node("docs")) << "the arrows now pick inside docs";
    TTreeMapNode* file = selection();
    press(Qt::Key_Enter); // the keypad's Enter, on a file: its folder, which is the focus already
    EXPECT_EQ(focus(), node("docs"));
    EXPECT_EQ(selection(), file);

    press(Qt::Key_Backspace);
    EXPECT_TRUE(isFocusRoot()) << "Backspace goes back";
    press(Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(focus(), node("docs")) << "Shift+Backspace goes forward";
    // Up has two meanings: with a keyboard pick it moves among siblings, without one it zooms to
    // the parent.
    press(Qt::Key_Up);
    EXPECT_TRUE(isFocusRoot()) << "Up without a keyboard pick is the parent";
}

TEST_F(ViewKeyboardTest, MenuKeysOpenTheSelectionsElementMenu) {
    std::vector<std::string> menus;
    // The hook takes the menu's place: it records the path and shows nothing, so no popup waits
    // for an answer.
    view->runMenu = [&](QWidget*, const std::string& path, bool, const QPoint& at) {
        menus.push_back(path);
        // The position arrives in screen coordinates and has to be mapped back before it is
        // compared with the map's own rectangle.
        EXPECT_TRUE(view->pnlGraph()->rect().contains(view->pnlGraph()->mapFromGlobal(at)))
            << "the menu opens over the map";
        return false;
    };
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menus.empty()) << "nothing selected, no menu";
    pressUntilSelected(Qt::Key_Right, "media");
    press(Qt::Key_F10, Qt::ShiftModifier);
    press(Qt::Key_Menu);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], tree.path("media"));
    EXPECT_EQ(menus[1], tree.path("media"));
    EXPECT_TRUE(view->pnlGraph()->hasFocus()) << "the keys come back to the map";
}

// Each key toggles one bit of the tags: 1 gives the value 1, 2 gives 2 and 3 gives 4.
TEST_F(ViewKeyboardTest, TagKeysTagTheSelectionUnlessThePointerIsOverTheMap) {
    view->core().setFocus(node("docs"), true);
    settle();
    // The first arrow only picks a child of docs; the second moves on to another file.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    TTreeMapNode* picked = selection();
    ASSERT_NE(picked, nullptr);

    ASSERT_NE(picked, node("docs/a.txt")) << "the biggest file comes first, the arrow left it";
    press(Qt::Key_2);
    EXPECT_EQ(tagsOf(picked), 2) << "2 tags the selection yellow";
    press(Qt::Key_2);
    EXPECT_EQ(tagsOf(picked), 0) << "and again untags it";

    // With the pointer over the map, the element under it is the one tagged.
    const TLayoutRect a = rectOf(node("docs/a.txt"));
    const QPoint over((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    // A move without buttons tells the map where the pointer is. The keyboard selection stays on
    // the other file, so the two targets can be told apart.
    QMouseEvent move(QEvent::MouseMove, QPointF(over), view->pnlGraph()->mapToGlobal(QPointF(over)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->pnlGraph(), &move);
    press(Qt::Key_3);
    EXPECT_EQ(tagsOf("docs/a.txt"), 4);
    EXPECT_EQ(tagsOf(picked), 0);
    // Without this event the map would still take the pointer to be over a.txt, and the next key
    // would tag that file.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->pnlGraph(), &leave);
    press(Qt::Key_1);
    EXPECT_EQ(tagsOf(picked), 1) << "once the pointer left, the selection again";
}

// A click on a part is a new step in the history, not a step back: the entries grow to root, 2024,
// pics and then root again.
TEST_F(ViewKeyboardTest, ThePathBarShowsTheFocusAndZoomsOutAsUpWould) {
    ASSERT_NE(pathPart(0), nullptr);
    EXPECT_EQ(pathPart(1), nullptr) << "at the root the path is the root alone";
    view->core().setFocus(node("pics/2024"), true);
    settle();
    ASSERT_NE(pathPart(2), nullptr);
    EXPECT_EQ(pathPart(0)->text().toStdString(), view->core().focusPathParts()[0]);
    EXPECT_EQ(pathPart(1)->text(), "pics");
    EXPECT_EQ(pathPart(2)->text(), "2024");

    // One level up: what Up gives, history included.
    QTest::mouseClick(pathPart(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(focus(), node("pics"));
    const std::vector<TTreeMapNode*> upHistory = {view->core().root(), node("pics/2024"), node("pics")};
    EXPECT_EQ(history(), upHistory);
    EXPECT_EQ(historyIndex(), 2);
    EXPECT_TRUE(window->action(TMainAction::goBack)->isEnabled());
    // The old parts may still be in the bar, so wait for the two new ones before clicking. The
    // part is tested for null before its text is read.
    ASSERT_TRUE(
        processEventsUntil([&] { return pathPart(1) && pathPart(1)->text() == "pics" && !pathPart(2); }));

    // The root: as Home gives, one step in the history.
    QTest::mouseClick(pathPart(0), Qt::LeftButton);
    settle();
    EXPECT_TRUE(isFocusRoot());
    EXPECT_EQ(historyIndex(), 3);
    EXPECT_TRUE(view->pnlGraph()->hasFocus()) << "the keys stay with the map";
    // Goes from entry 3 to entry 2, which is pics.
    window->action(TMainAction::goBack)->trigger();
    settle();
    EXPECT_EQ(focus(), node("pics")) << "Back returns where the click left";
}

TEST_F(ViewKeyboardTest, EveryMenuAndItemHasItsOwnMnemonicAndF10OpensTheFirstMenu) {
    // Takes the letter after the first ampersand in lower case, so "&Save" and "&sort" would
    // clash. Without an ampersand, or with one at the very end, the result is a null QChar.
    const auto mnemonicOf = [](const QString& text) {
        const int at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
    };
    std::set<QChar> menuKeys;
    for (QAction* menuAction : window->menuBar()->actions()) {
        const QChar key = mnemonicOf(menuAction->text());
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        // insert() reports false for a letter already in the set, which is how a duplicate shows.
        EXPECT_TRUE(menuKeys.insert(key).second) << menuAction->text().toStdString();
        // Made anew for each menu: two items may share a letter as long as they are in different
        // menus.
        std::set<QChar> itemKeys;
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator() || item->objectName() == "actViewMenuItem") {
                continue;
            }
            const QChar itemKey = mnemonicOf(item->text());
            EXPECT_FALSE(itemKey.isNull()) << item->text().toStdString();
            EXPECT_TRUE(itemKeys.insert(itemKey).second) << item->text().toStdString();
        }
    }

    QTest::keyClick(window.get(), Qt::Key_F10);
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(window->menuBar()->activeAction(), window->menuBar()->actions().first());
    // Closed here so that the open menu does not outlast the test.
    QApplication::activePopupWidget()->close();
}

TEST_F(ViewKeyboardTest, ALongPathKeepsTheFocusInSightAndOffersTheLevelsInBetween) {
    view->core().setFocus(node("pics/2024"), true);
    settle();
    // The view may get its width from its parent, so the parent is the one to resize if there is
    // one.
    QWidget* frame = view->parentWidget() ? view->parentWidget() : view;
    // Narrower than the three parts without their separators: they cannot all show.
    frame->resize(pathPart(0)->sizeHint().width() + pathPart(1)->sizeHint().width() +
                      pathPart(2)->sizeHint().width(),
                  frame->height());
    ASSERT_TRUE(processEventsUntil([&] { return view->pathBar()->findChild<QToolButton*>("pathEllipsis"); }));
    settle();
    // Looked up again after the resize, since the bar may have replaced its buttons.
    QToolButton* focusPart = pathPart(2);
    ASSERT_NE(focusPart, nullptr);
    EXPECT_FALSE(focusPart->isHidden());
    EXPECT_LE(focusPart->geometry().left(), view->pathBar()->width()) << "where the view stands shows";
    EXPECT_EQ(pathPart(1), nullptr) << "behind the ellipsis";
    auto* ellipsis = view->pathBar()->findChild<QToolButton*>("pathEllipsis");
    ASSERT_NE(ellipsis->menu(), nullptr);
    // Of root, pics and 2024 only pics lies in between, so the menu has one entry.
    ASSERT_EQ(ellipsis->menu()->actions().size(), 1);
    EXPECT_EQ(ellipsis->menu()->actions()[0]->text(), "pics");
    ellipsis->menu()->actions()[0]->trigger();
    settle();
    EXPECT_EQ(focus(), node("pics")) << "a level in between, as its part would";

    // Wide enough for the two parts left after zooming to pics, so the ellipsis has to go.
    frame->resize(1200, frame->height());
    ASSERT_TRUE(
        processEventsUntil([&] { return !view->pathBar()->findChild<QToolButton*>("pathEllipsis"); }));
}

// The tree list beside a view's map on a real scanned tree: choosing a row selects in the
// map and the map's selection chooses the row, the list's top follows zooms, hovering a row
// highlights its element, Enter zooms and Backspace goes up, the tag keys and the element
// menu act on the current row, and the main window's toggle hides and shows the list.
#include "windows/treeListPanel.h"
#include "cache/dataCache.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "viewWindowFixture.h"
#include "windowTestSupport.h"
#include "windows/frmMain.h"
#include "windows/frmView.h"
#include "windows/paintBox32.h"
#include "windows/treeListItemModel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace voluscope;

namespace {

class TreeListPanelTest : public voluscope::testing::ViewWindowTest {
protected:
    void SetUp() override {
        openOn({{"docs/a.txt", 400000},
                {"docs/b.txt", 100000},
                {"media/clip.mp4", 300000},
                {"pics/2024/beach.jpg", 150000},
                {"pics/2024/sea.jpg", 120000},
                {"pics/old.jpg", 60000}});
        list()->tick();
    }

    TTreeListPanel* list() { return view->treeList(); }
    QTreeView* treeView() { return list()->treeView(); }
    TTreeListItemModel& model() { return list()->model(); }

    // The row named `name` below `parent` in the list, fetching it first.
    QModelIndex rowNamed(const std::string& name, const QModelIndex& parent = {}) {
        if (model().canFetchMore(parent)) {
            model().fetchMore(parent);
        }
        for (int row = 0; row < model().rowCount(parent); ++row) {
            const QModelIndex index = model().index(row, 0, parent);
            if (model().rowAt(index)->name == name) {
                return index;
            }
        }
        return {};
    }

    std::string currentName() {
        const TTreeListRow* row = model().rowAt(treeView()->currentIndex());
        return row ? row->name : std::string();
    }

    // The names of the list's top rows, in order.
    std::vector<std::string> topNames() {
        std::vector<std::string> names;
        for (const TTreeListRow& row : model().list().top().rows) {
            names.push_back(row.name);
        }
        return names;
    }
};

TEST_F(TreeListPanelTest, ShownBesideTheMapSortedLikeIt) {
    EXPECT_FALSE(list()->isHidden());
    EXPECT_EQ(view->splitter()->indexOf(view->pnlGraph()), 0);
    EXPECT_EQ(view->splitter()->indexOf(list()), 1);
    EXPECT_GT(list()->width(), 100);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"docs", "pics", "media"})) << "largest first";
}

TEST_F(TreeListPanelTest, TheFirstWidthShowsTheFiguresAndLeavesTheMapMostOfTheView) {
    // Every figure column fits its widest usual value and caption; until the user drags the
    // splitter the list takes what they need, but never more than two fifths of the view.
    const QHeaderView* header = treeView()->header();
    const QFontMetrics metrics(treeView()->font());
    for (const QString& value : {QStringLiteral("999.9Mb"), QStringLiteral("Disk size")}) {
        EXPECT_GE(header->sectionSize(static_cast<int>(TTreeListColumn::diskSize)),
                  metrics.horizontalAdvance(value));
    }
    const auto widthFor = [&](int viewWidth) {
        window->resize(viewWidth, 700);
        QApplication::processEvents();
        return std::pair{list()->width(), view->splitter()->width()};
    };
    for (const int viewWidth : {700, 1600, 2400}) {
        const auto [listWidth, splitterWidth] = widthFor(viewWidth);
        EXPECT_LE(listWidth, splitterWidth * 2 / 5 + 1) << "window " << viewWidth;
        EXPECT_LE(listWidth, list()->naturalWidth()) << "window " << viewWidth;
    }
    const auto [wideList, wideSplitter] = widthFor(2400);
    EXPECT_EQ(wideList, list()->naturalWidth()) << "room enough: every column at its width";
    EXPECT_FALSE(treeView()->horizontalScrollBar()->isVisible());

    // With the summary panels beside the list, the map still keeps at least a third.
    view->setSummaryPanelsShown(true, true);
    widthFor(1600);
    const QList<int> sizes = view->splitter()->sizes();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_GT(sizes[2], 0) << "the summary panels are shown";
    EXPECT_LE(sizes[2], view->splitter()->width() / 4 + 1);
    EXPECT_GE(sizes[0], view->splitter()->width() / 3);
}

TEST_F(TreeListPanelTest, SelectionGoesBothWays) {
    // A row chosen in the list is the map's selection.
    const QModelIndex docs = rowNamed("docs");
    ASSERT_TRUE(docs.isValid());
    treeView()->setCurrentIndex(docs);
    EXPECT_EQ(selection(), node("docs"));
    const QModelIndex beach = rowNamed("beach.jpg", rowNamed("2024", rowNamed("pics")));
    ASSERT_TRUE(beach.isValid());
    treeView()->setCurrentIndex(beach);
    EXPECT_EQ(selection(), node("pics/2024/beach.jpg"));

    // A click in the map chooses the row, opening the folders above it.
    TTreeMapNode* clip = node("media/clip.mp4");
    QPoint centre;
    {
        const TReadGuard read(window->cache());
        centre = QPoint((clip->left() + clip->right()) / 2, (clip->top() + clip->bottom()) / 2);
    }
    ASSERT_EQ(view->core().selectAt(centre.x(), centre.y()), clip);
    view->repaintTimerTimer();
    EXPECT_EQ(currentName(), "clip.mp4");
    EXPECT_TRUE(treeView()->isExpanded(rowNamed("media")));
    EXPECT_EQ(selection(), clip) << "following the map does not select anew";
}

TEST_F(TreeListPanelTest, TheTopFollowsTheFocus) {
    view->core().setFocus(node("pics"), true);
    settle();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"2024", "old.jpg"}));
    view->core().goParent();
    settle();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"docs", "pics", "media"}));
    view->core().goBack();
    settle();
    list()->tick();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"2024", "old.jpg"}));
}

TEST_F(TreeListPanelTest, HoveringARowHighlightsItsElement) {
    treeView()->resize(400, 300);
    const QModelIndex media = rowNamed("media");
    const QPoint at = treeView()->visualRect(media).center();
    QTest::mouseMove(treeView()->viewport(), at);
    ASSERT_TRUE(voluscope::testing::processEventsUntil([&] { return hovered() == node("media"); }, 2000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(treeView()->viewport(), &leave);
    EXPECT_EQ(hovered(), nullptr);
}

TEST_F(TreeListPanelTest, EnterZoomsBackspaceGoesUp) {
    treeView()->setFocus();
    treeView()->setCurrentIndex(rowNamed("pics"));
    QTest::keyClick(treeView(), Qt::Key_Return);
    settle();
    EXPECT_EQ(focus(), node("pics"));
    EXPECT_EQ(topNames(), (std::vector<std::string>{"2024", "old.jpg"}));
    // Enter on a file zooms into its folder: here the focus already.
    QTest::keyClick(treeView(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(isFocusRoot());
    list()->tick();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"docs", "pics", "media"}));
}

TEST_F(TreeListPanelTest, TagKeysAndTheElementMenuActOnTheCurrentRow) {
    std::vector<std::string> menus;
    view->runMenu = [&](QWidget*, const std::string& path, bool, const QPoint&) {
        menus.push_back(path);
        return false;
    };
    treeView()->setFocus();
    const QModelIndex a = rowNamed("a.txt", rowNamed("docs"));
    treeView()->setCurrentIndex(a);
    QTest::keyClick(treeView(), Qt::Key_2);
    EXPECT_EQ(tagsOf("docs/a.txt"), 2);
    QTest::keyClick(treeView(), Qt::Key_2);
    EXPECT_EQ(tagsOf("docs/a.txt"), 0) << "the same key takes the tag off";
    QTest::keyClick(treeView(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(tagsOf("docs/a.txt"), 4);
    QTest::keyClick(treeView(), Qt::Key_0);
    EXPECT_EQ(tagsOf("docs/a.txt"), 0) << "0 clears the tags below the focus";

    QTest::keyClick(treeView(), Qt::Key_Menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], tree.path("docs/a.txt"));
    EXPECT_TRUE(treeView()->hasFocus()) << "the keys go back to the list after the menu";
    // A right click on a row chooses it and opens its menu.
    const QModelIndex media = rowNamed("media");
    treeView()->resize(400, 300);
    QTest::mouseClick(treeView()->viewport(), Qt::RightButton, {}, treeView()->visualRect(media).center());
    emit treeView()->customContextMenuRequested(treeView()->visualRect(media).center());
    ASSERT_GE(menus.size(), 2u);
    EXPECT_EQ(menus.back(), tree.path("media"));
    EXPECT_EQ(selection(), node("media"));
}

TEST_F(TreeListPanelTest, TheToggleHidesAndShowsTheListAndKeepsTheChoice) {
    QAction* toggle = window->action(TMainAction::showTreeList);
    ASSERT_TRUE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(list()->isHidden());
    EXPECT_FALSE(getConfig()->treeListShown);
    // Changes while hidden are caught up when the list comes back.
    view->core().setFocus(node("docs"), true);
    settle();
    toggle->trigger();
    EXPECT_FALSE(list()->isHidden());
    EXPECT_TRUE(getConfig()->treeListShown);
    EXPECT_EQ(topNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

} // namespace

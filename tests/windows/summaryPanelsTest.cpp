// The Types and Largest files panels beside a view's map on a real scanned tree: the main
// window's toggles show them and keep the choice, the Types rows carry the classes' swatches,
// choosing a row dims every other element of the map, "Filter to these" filters the view to
// the row's files, and a Largest files row selects its element and opens its menu.
#include "windows/summaryPanels.h"

#include "cache/dataCache.h"
#include "support/temporarySettings.h"
#include "support/treeMapPaths.h"
#include "treemap/bitmap32.h"
#include "treemap/treeMapNode.h"
#include "view/focusSummaryWorker.h"
#include "viewWindowFixture.h"
#include "windowTestSupport.h"
#include "windows/frmMain.h"
#include "windows/frmView.h"
#include "windows/paintBox32.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace voluscope;

namespace {

class SummaryPanelsTest : public voluscope::testing::ViewWindowTest {
protected:
    void SetUp() override {
        tree.makeFile("docs/a.txt", 400000);
        tree.makeFile("docs/b.txt", 100000);
        tree.makeFile("media/clip.mp4", 300000);
        // Modification times for the newest and the oldest.
        const struct {
            const char* path;
            int64_t size;
            time_t seconds;
        } pictures[] = {{"pics/2024/beach.jpg", 150000, 1500000000},
                        {"pics/2024/sea.JPG", 120000, 1700000000},
                        {"pics/old.jpg", 60000, 1000000000}};
        for (const auto& picture : pictures) {
            tree.makeFile(picture.path, picture.size);
            const timespec both[2] = {{picture.seconds, 0}, {picture.seconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, tree.path(picture.path).c_str(), both, 0), 0);
        }
        openOn({});
        showBoth();
    }
    void TearDown() override {
        // The next test starts with the panels hidden, as a fresh settings file has them.
        if (window) {
            if (window->action(TMainAction::showTypes)->isChecked()) {
                window->action(TMainAction::showTypes)->trigger();
            }
            if (window->action(TMainAction::showLargestFiles)->isChecked()) {
                window->action(TMainAction::showLargestFiles)->trigger();
            }
        }
    }

    TSummaryPanels* panels() { return view->summaryPanels(); }

    // The five classes a fresh settings file starts with.
    voluscope::testing::TemporarySettings settings{[](TConfig& config) {
        config.fileGroups = defaultFileGroups();
        config.rebuildColorRamps();
    }};

    void showBoth() {
        for (const TMainAction id : {TMainAction::showTypes, TMainAction::showLargestFiles}) {
            if (!window->action(id)->isChecked()) {
                window->action(id)->trigger();
            }
        }
    }

    // Waits until the panels show a summary made after everything the view knows now.
    void waitForSummary() {
        const uint64_t before = panels()->worker().latest().serial;
        panels()->worker().refresh(true);
        ASSERT_TRUE(voluscope::testing::processEventsUntil([&] {
            const auto latest = panels()->worker().latest();
            return !panels()->worker().busy() && latest.serial > before &&
                   panels()->shownSummary() == latest.summary.get();
        }));
    }

    // The Types row named `name` (a group, or an extension below `group`).
    QModelIndex typeRow(const QString& name, const QModelIndex& group = {}) {
        QStandardItemModel* model = panels()->typesModel();
        for (int row = 0; row < model->rowCount(group); ++row) {
            const QModelIndex index = model->index(row, 0, group);
            if (index.data().toString() == name) {
                return index;
            }
        }
        return {};
    }

    std::vector<std::string> largestPaths() {
        std::vector<std::string> paths;
        QStandardItemModel* model = panels()->largestModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            paths.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return paths;
    }

    static int distanceToBackground(uint32_t color) {
        int distance = 0;
        for (const int shift : {0, 8, 16}) {
            distance += std::abs(static_cast<int>((color >> shift) & 0xFF) - 0xF0);
        }
        return distance;
    }

    // The colour the map shows inside `relativePath`'s rectangle, near its bottom-left corner
    // (away from its caption).
    uint32_t mapColorIn(const std::string& relativePath) {
        TLayoutRect rect;
        {
            const TReadGuard read(window->cache());
            rect = voluscope::testing::nodeAtPath(view->core().root(), relativePath)->rect();
        }
        return view->core().buffer().pixel(rect.left + 4, rect.bottom - 4) & 0xFFFFFF;
    }
};

TEST_F(SummaryPanelsTest, TheTogglesShowThePanelsBesideTheMapAndKeepTheChoice) {
    EXPECT_EQ(view->splitter()->indexOf(panels()), 2);
    EXPECT_FALSE(panels()->isHidden());
    EXPECT_TRUE(getConfig()->typesShown);
    EXPECT_TRUE(getConfig()->largestFilesShown);
    window->action(TMainAction::showTypes)->trigger();
    EXPECT_TRUE(panels()->typesPanel()->isHidden());
    EXPECT_FALSE(panels()->isHidden()) << "the largest files still show";
    EXPECT_FALSE(getConfig()->typesShown);
    window->action(TMainAction::showLargestFiles)->trigger();
    EXPECT_TRUE(panels()->isHidden());
    EXPECT_FALSE(getConfig()->largestFilesShown);
    window->action(TMainAction::showTypes)->trigger();
    EXPECT_FALSE(panels()->isHidden());
    EXPECT_FALSE(panels()->typesPanel()->isHidden());
    EXPECT_TRUE(panels()->largestPanel()->isHidden());
    EXPECT_TRUE(getConfig()->typesShown);
}

TEST_F(SummaryPanelsTest, TypesRowsCarryTheClassesAndTheirSwatches) {
    waitForSummary();
    const QModelIndex pictures = typeRow("Pictures/Images");
    ASSERT_TRUE(pictures.isValid());
    // The largest first: the text files (500,000 bytes), the pictures, the video.
    EXPECT_EQ(typeRow("other").row(), 0);
    EXPECT_EQ(pictures.row(), 1);
    EXPECT_EQ(typeRow("Video/Movies").row(), 2);
    EXPECT_EQ(pictures.siblingAtColumn(1).data().toString(), "3");
    const QModelIndex jpg = typeRow("jpg", pictures);
    ASSERT_TRUE(jpg.isValid());
    EXPECT_EQ(jpg.siblingAtColumn(1).data().toString(), "3") << "letter case does not part extensions";
    const TConfigPtr settings = getConfig();
    for (size_t index = 0; index < settings->fileGroups.size(); ++index) {
        const QModelIndex row = typeRow(QString::fromStdString(settings->fileGroups[index].description));
        ASSERT_TRUE(row.isValid()) << "every class has its row";
        EXPECT_EQ(row.data(Qt::DecorationRole).value<QColor>().rgba(), settings->fileGroups[index].ramp[128]);
    }
    ASSERT_TRUE(typeRow("other").isValid());
    EXPECT_TRUE(typeRow("txt", typeRow("other")).isValid());
    EXPECT_TRUE(typeRow("no extension").isValid());
}

TEST_F(SummaryPanelsTest, ChoosingATypeDimsTheRestOfTheMapAndFilterToTheseFiltersToIt) {
    waitForSummary();
    view->core().repaint(true);
    const uint32_t clipBefore = mapColorIn("media/clip.mp4");
    const uint32_t beachBefore = mapColorIn("pics/2024/beach.jpg");
    EXPECT_FALSE(panels()->filterButton()->isEnabled());
    panels()->typesView()->setCurrentIndex(typeRow("Pictures/Images"));
    ASSERT_NE(view->core().fileTypeHighlight(), nullptr);
    EXPECT_TRUE(panels()->filterButton()->isEnabled());
    // Dimmed is three quarters of the way to the map's background (a change's glow aside).
    EXPECT_LT(distanceToBackground(mapColorIn("media/clip.mp4")), distanceToBackground(clipBefore) / 2)
        << "the other files are dimmed";
    EXPECT_GT(distanceToBackground(mapColorIn("pics/2024/beach.jpg")),
              distanceToBackground(beachBefore) * 3 / 4)
        << "the chosen type's files are not";

    QTest::mouseClick(panels()->filterButton(), Qt::LeftButton);
    const std::string filter = view->edtFilter()->text().toStdString();
    EXPECT_TRUE(filter.starts_with("*.jpg;*.jpeg;*.gif;*.png")) << filter;
    EXPECT_EQ(view->core().filterText(), filter) << "the filter was applied";
    ASSERT_TRUE(voluscope::testing::processEventsUntil([&] { return !view->core().isFiltering(); }));
    EXPECT_EQ(node("media"), nullptr);
    EXPECT_EQ(node("docs"), nullptr);
    EXPECT_NE(node("pics/old.jpg"), nullptr);
    waitForSummary();
    EXPECT_EQ(panels()->shownSummary()->types.total.files, 3);
    EXPECT_EQ(typeRow("Pictures/Images").siblingAtColumn(4).data().toString(), "100.0%");

    // Without a chosen row the map is whole again.
    panels()->typesView()->selectionModel()->clearCurrentIndex();
    EXPECT_EQ(view->core().fileTypeHighlight(), nullptr);
}

TEST_F(SummaryPanelsTest, LargestFilesFollowTheSwitchSelectInTheMapAndOfferTheMenu) {
    waitForSummary();
    EXPECT_EQ(largestPaths(), (std::vector<std::string>{"docs/a.txt", "media/clip.mp4", "pics/2024/beach.jpg",
                                                        "pics/2024/sea.JPG", "docs/b.txt", "pics/old.jpg"}));
    // Zoomed into a folder, the list covers it alone, with paths below it.
    view->core().setFocus(node("pics"), true);
    settle();
    waitForSummary();
    EXPECT_EQ(largestPaths(), (std::vector<std::string>{"2024/beach.jpg", "2024/sea.JPG", "old.jpg"}));

    // Newest and oldest by the modification time.
    const struct {
        const char* path;
        time_t seconds;
    } times[] = {
        {"pics/2024/beach.jpg", 1500000000}, {"pics/2024/sea.JPG", 1700000000}, {"pics/old.jpg", 1000000000}};
    for (const auto& entry : times) {
        const timespec both[2] = {{entry.seconds, 0}, {entry.seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tree.path(entry.path).c_str(), both, 0), 0);
    }
    ASSERT_TRUE(voluscope::testing::processEventsUntil([&] {
        waitForSummary();
        panels()->largestOrder()->setCurrentIndex(static_cast<int>(TLargestOrder::oldest));
        return largestPaths() == std::vector<std::string>{"old.jpg", "2024/beach.jpg", "2024/sea.JPG"};
    })) << "the watch brings the new times in";
    panels()->largestOrder()->setCurrentIndex(static_cast<int>(TLargestOrder::newest));
    EXPECT_EQ(largestPaths(), (std::vector<std::string>{"2024/sea.JPG", "2024/beach.jpg", "old.jpg"}));

    // A row selects its file in the map; the right button opens the file's menu.
    panels()->largestView()->setCurrentIndex(panels()->largestModel()->index(1, 0));
    EXPECT_EQ(selection(), node("pics/2024/beach.jpg"));
    std::vector<std::string> menus;
    view->runMenu = [&](QWidget*, const std::string& path, bool, const QPoint&) {
        menus.push_back(path);
        return false;
    };
    panels()->largestView()->resize(400, 300);
    const QPoint old = panels()->largestView()->visualRect(panels()->largestModel()->index(2, 0)).center();
    emit panels()->largestView()->customContextMenuRequested(old);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], tree.path("pics/old.jpg"));
    EXPECT_EQ(selection(), node("pics/old.jpg"));
}

} // namespace

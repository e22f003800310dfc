// Settings changed through the configuration dialog in a loop while views of a real data
// cache scan, watch and filter: every store publishes a new settings object and the views
// swap to it under the tree's write lock while the workers read the old one. Meant to run
// clean under ThreadSanitizer (scripts/sanitize thread test_windows).
#include "windows/frmConfig.h"

#include "support/polling.h"
#include "windows/colorPanel.h"
#include "windows/configDialogSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace voluscope;
using namespace voluscope::testing;

namespace {

std::string churnName(int i) {
    std::string name = "churn/c";
    name.append(std::to_string(i)).append(".txt");
    return name;
}

} // namespace

TEST_F(ConfigDialogTest, SettingsChangedInALoopWhileAScanAWatchAndAFilterPassRun) {
    ViewedTree viewed;
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 40; ++file) {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "f" + to_string.
            std::string name = "f";
            name.append(std::to_string(folder)).append("/n").append(std::to_string(file));
            name.append(file % 3 == 0 ? ".txt" : file % 3 == 1 ? ".mkv" : ".dat");
            viewed.tree.makeFile(name, 100 + file);
        }
    }
    // Two views on one root: the first scans (and watches), the second filters and paints
    // files by class. Neither waits for anything before the loop starts.
    auto scanning = std::make_unique<TViewCore>(viewed.tree.root(), "", "", viewed.cache, viewed.viewHost);
    auto filtering =
        std::make_unique<TViewCore>(viewed.tree.root(), "", "*.txt", viewed.cache, viewed.viewHost);
    for (TViewCore* view : {scanning.get(), filtering.get()}) {
        view->resizeBuffer(320, 240);
        ASSERT_TRUE(view->startSurveying());
    }
    filtering->setFileClassesStyle(true);
    host.views = {scanning.get(), filtering.get()};

    TfrmConfig dialog(nullptr, host);
    dialog.show();
    uint32_t nextColor = 0x00102030;
    dialog.chooseColor = [&](QWidget*, uint32_t) {
        nextColor = (nextColor * 1103515245u + 12345u) & 0x00FFFFFF;
        return std::optional<uint32_t>(nextColor);
    };
    auto* contrast = dialog.findChild<QSlider*>("trkLevelContrast");
    auto* minimumSize = dialog.findChild<QSlider*>("trkMinElementSize");
    auto* proportions = dialog.findChild<QSlider*>("trkProportions");
    auto* sorting = dialog.findChild<QCheckBox*>("chkSorting");
    auto* streams = dialog.findChild<QCheckBox*>("chkScanADS");
    auto* fileColor = dialog.findChild<TColorPanel*>("clrFile");
    auto* classes = dialog.findChild<QListWidget*>("lstFileClasses");
    auto* extensions = dialog.findChild<QLineEdit*>("edtExtensions");
    auto* add = dialog.findChild<QPushButton*>("btnAddClass");
    auto* remove = dialog.findChild<QPushButton*>("btnDeleteClass");
    ASSERT_TRUE(contrast && minimumSize && proportions && sorting && streams && fileColor && classes &&
                extensions && add && remove);

    int storesDuringScan = 0;
    int storesDuringFilter = 0;
    int churned = 0;
    int lastChurned = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < 240 && std::chrono::steady_clock::now() < deadline; ++i) {
        // Keep the workers busy: a new scan when the last one ended, a new filter pass now
        // and then, and changes in the tree for the watch.
        if (!scanning->isMasterScanning()) {
            scanning->startMasterScan();
        }
        if (i % 6 == 0) {
            filtering->setFilterText(i % 12 == 0 ? "*.txt" : "*.mkv;*.dat");
            filtering->applyFilterBox();
        }
        if (i % 4 == 0) {
            viewed.tree.makeFile(churnName(i), 10 + i);
            lastChurned = i;
            if (i >= 20) {
                std::filesystem::remove(viewed.tree.path(churnName(i - 20)));
            }
            ++churned;
        }
        storesDuringScan += scanning->isMasterScanning() ? 1 : 0;
        storesDuringFilter += filtering->isFiltering() ? 1 : 0;

        switch (i % 8) {
        case 0:
            contrast->setValue(i % 51);
            break;
        case 1:
            sorting->click();
            break;
        case 2:
            minimumSize->setValue(3 + i % 18);
            break;
        case 3:
            fileColor->click();
            break;
        case 4:
            classes->setCurrentRow(i % classes->count());
            extensions->selectAll();
            QTest::keyClicks(extensions, i % 16 == 4 ? "txt;mkv" : "dat");
            break;
        case 5:
            if (classes->count() < 8) {
                add->click();
            } else {
                classes->setCurrentRow(0);
                remove->click();
            }
            break;
        case 6:
            streams->click();
            break;
        case 7:
            proportions->setValue(i % 121 - 60);
            break;
        }
        // The windows' repaint timers. No event processing: painting the dialog would
        // convert its backing store on Qt's own thread pool, which synchronises through
        // futexes that ThreadSanitizer cannot see in the uninstrumented Qt libraries.
        scanning->repaintTick();
        filtering->repaintTick();
    }
    EXPECT_GT(storesDuringScan, 0);
    EXPECT_GT(storesDuringFilter, 0);
    EXPECT_GT(churned, 0);

    // Cancel puts the saved settings (the defaults here) back into both views.
    dialog.reject();
    ASSERT_TRUE(viewed.viewHost.waitUntil([&] { return !scanning->isMasterScanning(); }));
    ASSERT_TRUE(viewed.viewHost.waitUntil([&] {
        filtering->startPendingRefilters();
        return !filtering->isFiltering() && !filtering->hasPendingRefilters();
    }));
    const TConfigPtr inForce = getConfig();
    EXPECT_EQ(&scanning->viewSettings(), inForce.get());
    EXPECT_EQ(&filtering->viewSettings(), inForce.get());
    EXPECT_EQ(inForce->levelContrast, 10.0);
    EXPECT_EQ(inForce->fileGroups.size(), 5u);
    // The watch kept up: the last file made shows in the scanning view.
    EXPECT_TRUE(pollUntil([&] {
        scanning->repaintTick();
        return viewed.shownNode(*scanning, churnName(lastChurned)) != nullptr;
    }));
    scanning->repaintTick();
    filtering->repaintTick();
}

// The view core with a real data cache, scan and watch threads on real temporary trees:
// the treemap follows the node tree and the filter, focus and history survive deletions,
// tags re-filter, status texts and refresh pacing.
#include "view/viewCore.h"
#include "cache/dataCache.h"
#include "config/config.h"
#include "filter/filterEngine.h"
#include "model/fileSystemNode.h"
#include "platform/volume.h"
#include "support/inotifyLimit.h"
#include "support/polling.h"
#include "support/recordingMessages.h"
#include "support/recordingViewHost.h"
#include "support/tempMount.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

using namespace voluscope;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// Name -> disk size of every element below `node` (by relative path).
void collectElements(const TFileSystemNode* node, const std::string& prefix,
                     std::map<std::string, int64_t>& out) {
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        const TFileSystemNode* child = node->getChild(i);
        const std::string path = prefix + std::string(child->getName());
        out[path] = child->getDiskSize();
        collectElements(child, path + "/", out);
    }
}

void collectShown(const TTreeMapNode* node, const std::string& prefix, std::map<std::string, int64_t>& out) {
    node->forEachChild([&](TTreeMapNode* child) {
        const std::string path = prefix + std::string(child->getName());
        out[path] = child->getDiskSize();
        collectShown(child, path + "/", out);
    });
}

// The first treemap container below `node` whose sizes are not the sums of its children's,
// or "" when every one is.
std::string firstUnevenSum(const TTreeMapNode* node) {
    if (!node->canHoldChildren()) {
        return "";
    }
    int64_t size = 0;
    int64_t diskSize = 0;
    std::string uneven;
    node->forEachChild([&](TTreeMapNode* child) {
        size += child->getSize();
        diskSize += child->getDiskSize();
        if (uneven.empty()) {
            uneven = firstUnevenSum(child);
        }
    });
    if (uneven.empty() && (size != node->getSize() || diskSize != node->getDiskSize())) {
        uneven = node->getPath();
    }
    return uneven;
}

struct ViewFixture {
    TempTree tree;
    TDataCache cache;
    RecordingViewHost host;
    std::unique_ptr<TViewCore> view;

    void open(const std::string& filter = "", const std::string& path = "") {
        view = std::make_unique<TViewCore>(path.empty() ? tree.root() : path, "", filter, cache, host);
        view->resizeBuffer(400, 300);
        ASSERT_TRUE(view->startSurveying());
    }
    void waitForScan() {
        ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    }
    // Waits for the running pass and for the passes that changes asked for meanwhile, doing
    // the user-interface thread's part (the repaint tick starts them).
    void waitForFilter() {
        ASSERT_TRUE(host.waitUntil([&] {
            view->startPendingRefilters();
            return !view->isFiltering() && !view->hasPendingRefilters();
        }));
    }
    std::map<std::string, int64_t> elements() {
        const TReadGuard read(cache);
        std::map<std::string, int64_t> out;
        collectElements(view->root()->getNode(), "", out);
        return out;
    }
    std::map<std::string, int64_t> shown() {
        const TReadGuard read(cache);
        std::map<std::string, int64_t> out;
        collectShown(view->root(), "", out);
        return out;
    }
    std::set<std::string> shownNames() {
        std::set<std::string> names;
        for (const auto& [path, size] : shown()) {
            names.insert(path);
        }
        return names;
    }
    TTreeMapNode* shownNode(const std::string& relativePath) {
        const TReadGuard read(cache);
        return voluscope::testing::nodeAtPath(view->root(), relativePath);
    }
};

// The status as the windows would see it now (the window takes it when work ends).
TViewStatus statusNow(TViewCore& view) {
    view.refreshStatus();
    return view.status();
}

void makeSampleTree(const TempTree& tree) {
    tree.makeFile("docs/report.txt", 5000);
    tree.makeFile("docs/notes.txt", 300);
    tree.makeFile("docs/empty.txt", 0);
    tree.makeFile("media/song.mp3", 40000);
    tree.makeFile("media/deep/clip.mp4", 90000);
    tree.makeFolder("empty-folder");
    tree.makeFile("top.bin", 1234);
}

} // namespace

TEST(ViewCore, TheTreeMapMirrorsTheScannedTree) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    EXPECT_EQ(fixture.shown(), fixture.elements());
    EXPECT_EQ(fixture.view->root()->getDiskSize(), fixture.view->root()->getNode()->getDiskSize());
    EXPECT_EQ(statusNow(*fixture.view).progress.text, "Ready");
}

TEST(ViewCore, EverySumIsExactWheneverAReaderLooksDuringAScan) {
    // Files reach their folders' ancestors a group at a time, in both trees; a reader
    // between two groups must still find every folder equal to the sum of its children.
    // The tree has folders of more files than one group, files listed before and after a
    // subfolder, and a chain deep enough for the scan to close the directories above it.
    for (const std::string filter : {"", "*.dat"}) {
        ViewFixture fixture;
        std::string chain;
        for (int level = 0; level < 90; ++level) {
            chain += "level" + std::to_string(level) + "/";
            fixture.tree.makeFile(chain + "a" + std::to_string(level) + ".dat", 100 + level);
            fixture.tree.makeFile(chain + "z" + std::to_string(level) + ".txt", 7);
        }
        for (int file = 0; file < 300; ++file) {
            fixture.tree.makeFile("wide/" + std::to_string(file) + (file % 2 ? ".dat" : ".txt"), 4096 + file);
            fixture.tree.makeFile("wide/inner/" + std::to_string(file) + ".dat", file);
        }
        fixture.open(filter);
        int looks = 0;
        std::string uneven;
        while (uneven.empty() && fixture.view->isMasterScanning()) {
            const TReadGuard read(fixture.cache);
            uneven = firstUnevenSum(fixture.view->root());
            ++looks;
        }
        fixture.waitForScan();
        EXPECT_EQ(uneven, "") << "seen during the scan, filter \"" << filter << "\" (" << looks << " looks)";
        const TReadGuard read(fixture.cache);
        EXPECT_EQ(firstUnevenSum(fixture.view->root()), "") << filter;
        EXPECT_EQ(fixture.view->root()->getDiskSize() == fixture.view->root()->getNode()->getDiskSize(),
                  filter.empty());
    }
}

TEST(ViewCore, TheStatusShowsTheScanAsSoonAsItStarts) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    {
        // The scan thread cannot make progress while this thread holds the lock.
        const TWriteGuard hold(fixture.cache);
        fixture.open();
        EXPECT_EQ(fixture.view->status().progress.text, "full scan...") << "without waiting for a tick";
        EXPECT_NE(fixture.view->status().caption.find("full scan..."), std::string::npos);
    }
    fixture.waitForScan();
}

TEST(ViewCore, AFilterPassKeepsExactlyWhatPasses) {
    for (const bool beforeScan : {true, false}) {
        ViewFixture fixture;
        makeSampleTree(fixture.tree);
        fixture.open(beforeScan ? "*.TXT" : "");
        fixture.waitForScan();
        fixture.view->setFilterText("*.TXT");
        ASSERT_TRUE(fixture.view->applyFilterBox());
        fixture.waitForFilter();
        EXPECT_EQ(fixture.shownNames(), (std::set<std::string>{"docs", "docs/notes.txt", "docs/report.txt"}))
            << (beforeScan ? "filter given before the scan" : "filter applied after the scan");
        EXPECT_EQ(fixture.view->root()->getDiskSize(),
                  voluscope::testing::allocatedBytes(fixture.tree.path("docs/report.txt")) +
                      voluscope::testing::allocatedBytes(fixture.tree.path("docs/notes.txt")));
    }
}

TEST(ViewCore, AFilterThatLeavesNothingSaysSoInTheMap) {
    // The message in the window's colours: light text on a dark window here.
    struct DarkHost : RecordingViewHost {
        TViewColors viewColors() const override { return {0xFF101010, 0xFFEEEEEE}; }
    };
    const struct {
        std::string filter;
        bool nothing;
    } cases[] = {{"*.nomatch", true}, {">1gb", true}, {"*.txt", false}, {"", false}};
    for (const auto& c : cases) {
        for (const bool beforeScan : {true, false}) {
            // Given before the scan, the filter keeps the folders the scan adds, empty or not.
            SCOPED_TRACE("filter \"" + c.filter + "\"" +
                         (beforeScan ? " before the scan" : " after the scan"));
            TempTree tree;
            makeSampleTree(tree);
            TDataCache cache;
            DarkHost host;
            TViewCore view(tree.root(), "", beforeScan ? c.filter : "", cache, host);
            view.resizeBuffer(400, 300);
            ASSERT_TRUE(view.startSurveying());
            ASSERT_TRUE(host.waitUntil([&] { return !view.isMasterScanning(); }));
            if (!beforeScan) {
                view.setFilterText(c.filter);
                ASSERT_TRUE(view.applyFilterBox());
            }
            ASSERT_TRUE(host.waitUntil([&] { return !view.isFiltering(); }));
            view.repaint(true, true);
            EXPECT_EQ(view.nothingMatchesFilter(), c.nothing);
            const TBitmap32& picture = view.buffer();
            int textPixels = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    textPixels += picture.pixel(x, y) == 0xFFEEEEEEu;
                }
            }
            EXPECT_EQ(picture.pixel(0, 0) == 0xFF101010u, c.nothing) << "the window's colour, not a box";
            EXPECT_EQ(textPixels > 20, c.nothing);
        }
    }
}

TEST(ViewCore, FilesThatChangeSizeWhileWatchedKeepEverySumExact) {
    // A file's treemap node counts its element's sizes: growing, shrinking, passing the
    // filter only now and failing it only now must all leave the sums exact.
    for (const std::string filter : {"", ">10kb"}) {
        ViewFixture fixture;
        makeSampleTree(fixture.tree);
        fixture.open();
        fixture.waitForScan();
        if (!filter.empty()) { // given after the scan, so that the pass sees the whole tree
            fixture.view->setFilterText(filter);
            ASSERT_TRUE(fixture.view->applyFilterBox());
            fixture.waitForFilter();
        }
        const std::map<std::string, int64_t> newSizes = {
            {"docs/notes.txt", 30000},      // from 300: passes the filter now
            {"media/song.mp3", 10},         // from 40000: fails it now
            {"media/deep/clip.mp4", 200000} // from 90000: passes before and after
        };
        std::map<std::string, int64_t> newDiskSizes; // what the files occupy now
        for (const auto& [path, size] : newSizes) {
            newDiskSizes[path] = voluscope::testing::allocatedBytes(fixture.tree.makeFile(path, size));
        }
        ASSERT_TRUE(pollUntil([&] {
            const auto elements = fixture.elements();
            return std::all_of(newDiskSizes.begin(), newDiskSizes.end(),
                               [&](const auto& entry) { return elements.at(entry.first) == entry.second; });
        })) << filter;
        fixture.waitForFilter();
        {
            const TReadGuard read(fixture.cache);
            EXPECT_EQ(firstUnevenSum(fixture.view->root()), "") << filter;
        }
        if (filter.empty()) {
            EXPECT_EQ(fixture.shown(), fixture.elements());
        } else {
            EXPECT_EQ(fixture.shownNames(), (std::set<std::string>{"docs", "docs/notes.txt", "media",
                                                                   "media/deep", "media/deep/clip.mp4"}));
            EXPECT_EQ(fixture.view->root()->getSize(), 30000 + 200000);
            EXPECT_EQ(fixture.view->root()->getDiskSize(),
                      voluscope::testing::allocatedBytes(fixture.tree.path("docs/notes.txt")) +
                          voluscope::testing::allocatedBytes(fixture.tree.path("media/deep/clip.mp4")));
        }
    }
}

TEST(ViewCore, AHardLinkDeletedWhileWatchedGrowsTheOtherNamesShares) {
    // Three names of one file in two folders carry a third each; when one is deleted, the
    // other two carry half each, in the tree and in the treemap, and every sum follows.
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    const std::string first = fixture.tree.makeFile("docs/shared.bin", 30000);
    voluscope::testing::makeHardLink(first, fixture.tree.path("docs/shared-too.bin"));
    voluscope::testing::makeHardLink(first, fixture.tree.path("media/shared.bin"));
    const int64_t allocated = voluscope::testing::allocatedBytes(first);
    fixture.open();
    fixture.waitForScan();
    const int64_t rootBefore = fixture.view->root()->getDiskSize();
    {
        const auto elements = fixture.elements();
        for (const char* name : {"docs/shared.bin", "docs/shared-too.bin", "media/shared.bin"}) {
            EXPECT_EQ(elements.at(name), allocated / 3) << name;
        }
        EXPECT_EQ(fixture.shown(), elements);
    }

    ASSERT_EQ(::unlink(fixture.tree.path("docs/shared-too.bin").c_str()), 0);
    ASSERT_TRUE(pollUntil([&] {
        const auto elements = fixture.elements();
        return elements.count("docs/shared-too.bin") == 0 &&
               elements.at("docs/shared.bin") == allocated / 2 &&
               elements.at("media/shared.bin") == allocated / 2;
    }));
    {
        const TReadGuard read(fixture.cache);
        EXPECT_EQ(firstUnevenSum(fixture.view->root()), "");
        EXPECT_EQ(voluscope::testing::nodeAtPath(fixture.view->root(), "media/shared.bin")->getSize(), 15000);
    }
    EXPECT_EQ(fixture.shown(), fixture.elements());
    // The file still occupies its bytes once: the root lost only the truncation of thirds.
    EXPECT_EQ(fixture.view->root()->getDiskSize(), rootBefore - 3 * (allocated / 3) + 2 * (allocated / 2));
    EXPECT_EQ(fixture.view->root()->getDiskSize(), fixture.view->root()->getNode()->getDiskSize());
}

TEST(ViewCore, AFaultyFilterIsRefusedWithItsErrors) {
    voluscope::testing::RecordingMessages messages;
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    fixture.view->setFilterText(">5;:tag:purple");
    EXPECT_FALSE(fixture.view->applyFilterBox());
    EXPECT_EQ(fixture.view->viewFilter(), nullptr);
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Filter Consistency Check");
    EXPECT_EQ(shown[0].icon, voluscope::TMessageIcon::warning);
    EXPECT_EQ(shown[0].text, "Filter contains errors:\n  Bad tag specifier (red, blue, yellow...)\n"
                             "  Bad size or date specifier\nPlease check and resubmit.");
}

TEST(ViewCore, ABadPathIsReportedAndClosesTheView) {
    voluscope::testing::RecordingMessages messages;
    TempTree tree;
    TDataCache cache;
    RecordingViewHost host;
    TViewCore view(tree.path("missing"), "", "", cache, host);
    EXPECT_FALSE(view.startSurveying());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Bad Path");
    EXPECT_EQ(messages.messages()[0].text, tree.path("missing") + " is not a valid path");
    EXPECT_EQ(host.closeRequests.load(), 1);
}

TEST(ViewCore, DeletingTheFocusedFolderMovesTheFocusUpAndMergesHistory) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    TTreeMapNode* media = fixture.shownNode("media");
    TTreeMapNode* deep = fixture.shownNode("media/deep");
    ASSERT_NE(deep, nullptr);
    fixture.view->setFocus(media, true);
    fixture.view->setFocus(deep, true);
    {
        const TReadGuard read(fixture.cache); // the watch thread may redirect the history
        ASSERT_EQ(fixture.view->history().size(), 3u);
    }

    std::filesystem::remove_all(fixture.tree.path("media/deep"));
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(fixture.cache);
        return fixture.view->focus() == media;
    }));
    {
        const TReadGuard read(fixture.cache);
        EXPECT_EQ(fixture.view->history(), (std::vector<TTreeMapNode*>{fixture.view->root(), media}));
        EXPECT_EQ(fixture.view->historyIndex(), 1);
    }

    std::filesystem::remove_all(fixture.tree.root());
    EXPECT_TRUE(pollUntil([&] { return fixture.host.closeRequests.load() > 0; }))
        << "deleting the scanned root closes the view";
}

TEST(ViewCore, ASecondViewOnTheSameRootBuildsItsTreeMapFromTheScannedTree) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    RecordingViewHost secondHost;
    TViewCore second(fixture.tree.root(), "", "", fixture.cache, secondHost);
    second.resizeBuffer(200, 100);
    ASSERT_TRUE(second.startSurveying());
    EXPECT_EQ(second.rootRecord(), fixture.view->rootRecord());
    EXPECT_EQ(second.rootRecord()->getRefCount(), 2);
    ASSERT_TRUE(pollUntil([&] { return !second.isFiltering(); }));
    std::map<std::string, int64_t> secondShown;
    {
        const TReadGuard read(fixture.cache);
        collectShown(second.root(), "", secondShown);
    }
    auto expected = fixture.elements();
    std::erase_if(expected, [](const auto& entry) { return entry.second == 0; }); // a pass drops empty ones
    EXPECT_EQ(secondShown, expected);
}

TEST(ViewCore, TaggingReFiltersBelowTheTaggedElement) {
    voluscope::testing::RecordingMessages messages;
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open(":red");
    fixture.waitForScan();
    fixture.view->applyFilterBox();
    fixture.waitForFilter();
    EXPECT_TRUE(fixture.shownNames().empty()) << "nothing is tagged red yet";

    // Tagging the docs folder red: its files inherit the tag, the view re-filters below it.
    TFileSystemNode* docs = nullptr;
    {
        const TReadGuard read(fixture.cache);
        docs = fixture.view->root()->getNode()->findChild("docs", -1);
    }
    {
        const TWriteGuard write(fixture.cache);
        docs->setTags(TAG_RED, true);
    }
    fixture.waitForFilter();
    ASSERT_TRUE(pollUntil([&] { return fixture.shownNames().count("docs/report.txt") == 1; }));
    EXPECT_EQ(fixture.shownNames(), (std::set<std::string>{"docs", "docs/notes.txt", "docs/report.txt"}));
}

TEST(ViewCore, StatusTextsOfAFolderRoot) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    fixture.view->refreshStatus();
    EXPECT_EQ(fixture.view->status().caption, fixture.tree.root() + " - Ready");
    EXPECT_EQ(fixture.view->status().percentShown, 10000);
    EXPECT_EQ(fixture.view->status().focusPath, fixture.tree.root());
    TTreeMapNode* media = fixture.shownNode("media");
    fixture.view->setFocus(media, true);
    // A focus change takes the status at once: the share (of the disk sizes: what media's two
    // files occupy, of what all five do), the path and the toolbar.
    const auto onDisk = [&](const char* path) {
        return static_cast<double>(voluscope::testing::allocatedBytes(fixture.tree.path(path)));
    };
    const double mediaOnDisk = onDisk("media/song.mp3") + onDisk("media/deep/clip.mp4");
    const double allOnDisk = mediaOnDisk + onDisk("docs/report.txt") + onDisk("docs/notes.txt") +
                             onDisk("docs/empty.txt") + onDisk("top.bin");
    const TViewStatus status = fixture.view->status();
    EXPECT_EQ(status.percentShown, static_cast<int32_t>(mediaOnDisk / allOnDisk * 10000));
    EXPECT_EQ(status.focusPath, fixture.tree.path("media"));
    EXPECT_TRUE(status.toolbar.backEnabled);
    EXPECT_FALSE(status.toolbar.forwardEnabled);
}

TEST(ViewCore, FoldersAFullWatchTableLeavesOutAreToldInTheStatusForAsLongAsTheyAreAndOnceInTheLog) {
    // 12 folders and room for 5 inotify watches (the root's and 4 more): 8 unwatched.
    TempTree tree;
    for (int i = 0; i < 12; ++i) {
        std::string name = "folder";
        name += std::to_string(i);
        tree.makeFile(name + "/a.bin", 10);
    }
    const auto outcome = voluscope::testing::runWithInotifyLimit(5, [&]() -> std::string {
        TDataCache cache;
        cache.setWatchMethod(platform::TWatchMethod::inotify);
        RecordingViewHost host;
        host.hidden = true; // nothing to paint in the child
        TViewCore view(tree.root(), "", "", cache, host);
        if (!view.startSurveying()) {
            return "the view did not open";
        }
        const std::string notice = "Changes below 8 folders of " + tree.root() +
                                   " are not followed: the system's table of watched folders is full; a "
                                   "rescan brings them up to date";
        auto shown = [&] {
            size_t count = 0;
            for (const std::string& status : host.statuses()) {
                count += status == notice;
            }
            return count;
        };
        // "Ready" never follows the notice while the watch is incomplete.
        auto readyAfterNotice = [&] {
            bool noticed = false;
            for (const std::string& status : host.statuses()) {
                noticed |= status == notice;
                if (noticed && status == "Ready") {
                    return true;
                }
            }
            return false;
        };
        // The window's timers: the repaint tick and the end of "Scanning...".
        const bool told = pollUntil([&] {
            view.scanningMessageTick();
            view.repaintTick();
            return shown() > 0;
        });
        for (int tick = 0; tick < 20; ++tick) {
            view.scanningMessageTick();
            view.repaintTick();
        }
        size_t logged = 0;
        for (const std::string& line : takePendingLines()) {
            logged += line.find(notice) != std::string::npos;
        }
        std::string failures;
        if (!told || readyAfterNotice() || host.statuses().back() != notice) {
            failures += "not kept in the main window's status; ";
        }
        view.refreshStatus();
        if (view.status().progress.text != notice || view.status().caption != tree.root() + " - " + notice) {
            failures += "the view's status reads " + view.status().progress.text + "; ";
        }
        if (logged != 1) {
            failures += "logged " + std::to_string(logged) + " times";
        }
        return failures;
    });
    if (!outcome.skipped.empty()) {
        GTEST_SKIP() << outcome.skipped;
    }
    EXPECT_EQ(outcome.failures, "");
}

TEST(ViewCore, RefreshPacingSlowsDownWhenTheUserIsIdle) {
    ViewFixture fixture;
    fixture.open();
    const TConfig& settings = fixture.view->viewSettings();
    ASSERT_TRUE(settings.useDuzoDezavu);
    fixture.view->paceRefresh(true);
    EXPECT_EQ(fixture.view->repaintIntervalMs(), settings.refreshDelayMs);
    for (int repaint = 1; repaint <= 20; ++repaint) {
        fixture.view->paceRefresh(false);
        EXPECT_EQ(fixture.view->repaintIntervalMs(), settings.refreshDelayMs + repaint)
            << "one millisecond slower per background repaint within 5 s of the last interaction";
    }
    fixture.view->paceRefresh(true);
    EXPECT_EQ(fixture.view->repaintIntervalMs(), settings.refreshDelayMs)
        << "an interaction speeds up at once";
}

TEST(ViewCore, ATagChangeDuringAFilterPassAsksToWait) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open(":red");
    fixture.waitForScan();
    fixture.waitForFilter();
    // The first pass has finished its walk; the repaint tick joins its thread, outside the
    // lock (a pass may still be leaving after it said it was done).
    fixture.view->repaintTick();
    TFileSystemNode* docs = nullptr;
    {
        // Holding the write lock keeps the new pass from walking: it counts as running.
        const TWriteGuard write(fixture.cache);
        fixture.view->applyFilterBox();
        ASSERT_TRUE(fixture.view->isFiltering());
        docs = fixture.view->root()->getNode()->findChild("docs", -1);
        docs->setTags(TAG_RED, true);
        // The repaint tick's turn while the pass still runs (it cannot walk while this
        // thread writes): the tag change asks for a refilter the running pass cannot give.
        fixture.view->startPendingRefilters();
    }
    fixture.waitForFilter();
    ASSERT_EQ(fixture.host.messages().size(), 1u);
    EXPECT_EQ(fixture.host.messages()[0],
              "Tag Consistency Check: Please wait the end of filtering process, then "
              "re-apply the filter to ensure consistency.");
}

TEST(ViewCore, ProgressTextsWhileScanningZoomScanningAndFiltering) {
    const struct {
        bool driveRoot;
        const char* fullScan;
        const char* zoomScan;
    } cases[] = {{false, "full scan...", "zoom scan..."}, {true, "full scan 0%", "zoom scan 0%"}};
    for (const auto& c : cases) {
        const voluscope::testing::TempMount mount;
        if (c.driveRoot && !mount.mounted()) {
            continue; // no right to mount a file system of the test's own
        }
        ViewFixture fixture;
        makeSampleTree(fixture.tree);
        const std::string path = c.driveRoot ? mount.path() : fixture.tree.root();
        {
            // The scan thread waits for this lock, so the scan stays at its start.
            const TWriteGuard write(fixture.cache);
            fixture.view = std::make_unique<TViewCore>(path, "", "", fixture.cache, fixture.host);
            ASSERT_TRUE(fixture.view->startSurveying());
            // A drive's progress is measured against its used space; with nothing used the
            // scan reads 100% at once.
            const platform::TVolumeGeometry volume = platform::queryVolume(path);
            const std::string fullScan =
                c.driveRoot && volume.totalBytes == volume.freeBytes ? "full scan 100%" : c.fullScan;
            const TViewStatus status = statusNow(*fixture.view);
            EXPECT_EQ(status.progress.text, fullScan) << path;
            EXPECT_EQ(status.progress.visible, c.driveRoot) << "the bar shows for drive roots only";
            EXPECT_EQ(status.caption, path + " - " + fullScan);
        }
        fixture.waitForScan();
        EXPECT_EQ(statusNow(*fixture.view).progress.text, "Ready");
        {
            const TWriteGuard write(fixture.cache);
            fixture.view->startZoomScan();
            EXPECT_EQ(fixture.view->status().progress.text, c.zoomScan) << "the command takes the status";
        }
        ASSERT_TRUE(pollUntil([&] { return !fixture.view->isZoomScanning(); }));
        {
            const TWriteGuard write(fixture.cache);
            fixture.view->setFilterText("*");
            fixture.view->applyFilterBox();
            const TViewStatus status = statusNow(*fixture.view);
            EXPECT_EQ(status.progress.text, "filtering 0%");
            EXPECT_TRUE(status.progress.visible);
            EXPECT_TRUE(status.filtering);
        }
        fixture.waitForFilter();
        EXPECT_EQ(statusNow(*fixture.view).progress.text, "Ready");
    }
}

namespace {

// A host whose status line fails once a scan reports its first notification: the exception
// comes up through the scan's notification, as any failure inside a scan would.
class FailingHost : public RecordingViewHost {
public:
    void setMasterStatus(const std::string& text, bool adsScan) override {
        RecordingViewHost::setMasterStatus(text, adsScan);
        if (text == "Scanning...") {
            throw std::runtime_error("status line on fire");
        }
    }
};

} // namespace

TEST(ViewCore, AScanThatFailsEndsAsAFailedScanAndSaysWhy) {
    TempTree tree;
    makeSampleTree(tree);
    TDataCache cache;
    FailingHost host;
    TViewCore view(tree.root(), "", "", cache, host);
    ASSERT_TRUE(view.startSurveying());
    ASSERT_TRUE(host.waitUntil([&] { return !view.isMasterScanning(); })) << "a failed scan must end";
    EXPECT_EQ(view.failure(), "status line on fire");
    const TViewStatus status = statusNow(view);
    EXPECT_EQ(status.progress.text, "Failed: status line on fire");
    EXPECT_EQ(status.caption, tree.root() + " - Failed: status line on fire");
}

TEST(ViewCore, AReleasedHoveredElementIsNoLongerHovered) {
    // Treemap nodes go back to their pool when released and come out again for other
    // elements: the view must forget the hover, not keep a pointer that looks alive.
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    TTreeMapNode* song = fixture.shownNode("media/song.mp3");
    ASSERT_NE(song, nullptr);
    fixture.view->setHover(song);
    {
        const TReadGuard read(fixture.cache); // the watch thread forgets the hover under the write lock
        EXPECT_EQ(fixture.view->hoverNode(), song);
    }
    std::filesystem::remove(fixture.tree.path("media/song.mp3"));
    ASSERT_TRUE(pollUntil([&] { return fixture.shownNames().count("media/song.mp3") == 0; }));
    fixture.tree.makeFile("media/other.mp3", 100); // may take the released node from the pool
    ASSERT_TRUE(pollUntil([&] { return fixture.shownNames().count("media/other.mp3") == 1; }));
    const TReadGuard read(fixture.cache);
    EXPECT_EQ(fixture.view->hoverNode(), nullptr);
}

TEST(ViewCore, OnlyTheUserInterfaceThreadPaintsAtOnce) {
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    fixture.view->repaintTick(); // whatever was pending
    const int paints = fixture.host.paints.load();
    std::thread worker([&] { fixture.view->requestRepaint(repaintNow, true); });
    worker.join();
    EXPECT_EQ(fixture.host.paints.load(), paints) << "a worker's request waits for the tick";
    fixture.view->repaintTick();
    EXPECT_EQ(fixture.host.paints.load(), paints + 1);
    fixture.view->requestRepaint(repaintNow, false);
    EXPECT_EQ(fixture.host.paints.load(), paints + 2);
}

TEST(ViewCore, ARenameRefiltersOnlyWhereAFolderMaskCanChangeAVerdictBelow) {
    // A watched tree renames folders all the time: without folder masks no pass may start
    // (nor, during one, a message), with them the renamed folder's subtree is re-judged.
    const struct {
        const char* filter;
        const char* newName;
        bool refilters;
    } cases[] = {
        {"", "renamed", false},
        {"*.txt", "renamed", false},
        {"\\docs*", "docs-renamed", false}, // matched before and after: nothing below changes
        {"\\keep", "keep", true},           // matches now: its files pass
    };
    for (const auto& c : cases) {
        ViewFixture fixture;
        makeSampleTree(fixture.tree);
        fixture.open(c.filter);
        fixture.waitForScan();
        fixture.waitForFilter();
        std::filesystem::rename(fixture.tree.path("docs"), fixture.tree.path(c.newName));
        ASSERT_TRUE(pollUntil([&] {
            const TReadGuard read(fixture.cache);
            return fixture.view->root()->getNode()->findChild(c.newName, -1) != nullptr;
        }));
        EXPECT_EQ(fixture.view->hasPendingRefilters(), c.refilters) << c.filter;
        fixture.waitForFilter();
        EXPECT_TRUE(fixture.host.messages().empty()) << c.filter;
        EXPECT_EQ(fixture.shownNames().count(std::string(c.newName) + "/report.txt"), 1u) << c.filter;
    }
}

#if defined(VOLUSCOPE_CHECKS) && VOLUSCOPE_CHECKS

TEST(ViewCoreLockRuleDeathTest, NavigationReadsWithoutTheLockAndRedirectsWithoutTheWriteLockAreStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ViewFixture fixture;
    makeSampleTree(fixture.tree);
    fixture.open();
    fixture.waitForScan();
    constexpr const char* kReadRule = "rule broken: the view's navigation state is read under the tree lock";
    EXPECT_DEATH(fixture.view->focus(), kReadRule);
    EXPECT_DEATH(fixture.view->history(), kReadRule);
    EXPECT_DEATH(fixture.view->hoverNode(), kReadRule);
    const TReadGuard read(fixture.cache);
    EXPECT_EQ(fixture.view->focus(), fixture.view->root()) << "under the read lock the same reads go through";
    TTreeMapNode* media = voluscope::testing::nodeAtPath(fixture.view->root(), "media");
    ASSERT_NE(media, nullptr);
    EXPECT_DEATH(fixture.view->redirectReferences(media),
                 "rule broken: references are redirected under the write lock");
}

#endif

// The zoom animation: the ease and the frame rectangles, and a real view zooming into a
// folder frame by frame, including a zoom whose target is deleted on disk mid-way.
#include "view/zoomAnimation.h"

#include "cache/dataCache.h"
#include "config/config.h"
#include "platform/clock.h"
#include "support/polling.h"
#include "support/recordingViewHost.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapPaint.h"
#include "util/treeLock.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace voluscope;
using voluscope::testing::childNamed;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// Reports that it animates zooms, so that setFocus starts an animation which the tests then drive
// by hand through zoomFrame. Both view tests publish a short zoom time before building the view,
// wait for the scan, zoom, and put the previous settings back at the end. The settings are shared
// by the whole process, so the order of publishing, building and restoring matters.
class AnimatingHost final : public RecordingViewHost {
public:
    int starts = 0;
    bool animatesZoom() const override { return true; }
    void zoomStarted() override { ++starts; }
};

} // namespace

TEST(ZoomAnimation, EaseAndFrameRectangles) {
    struct Case {
        uint32_t elapsed;
        bool zoomIn;
        double travel;
    };
    // The eased value falls from 1 to 0 over the 500 ms. Zooming out uses it as the travel,
    // zooming in uses one minus it. At half time it is 0.25, so either direction has already
    // covered three quarters of its way.
    const Case cases[] = {
        {0, true, 0.0},  {500, true, 1.0},  {250, true, 0.75}, // ((cos(pi/2)+1)/2)^2 = 0.25
        {0, false, 1.0}, {500, false, 0.0}, {250, false, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(zoomTravel(c.elapsed, 500, c.zoomIn), c.travel, 1e-4)
            << c.elapsed << (c.zoomIn ? " in" : " out");
    }
    const TZoomRect start{100, 50, 200, 150};
    const TZoomRect full{0, 0, 400, 300};
    EXPECT_EQ(zoomFrameRect(start, full, 0.0), start);
    EXPECT_EQ(zoomFrameRect(start, full, 1.0), full);
    // Each of the four values lies midway: (100+0)/2 = 50, (50+0)/2 = 25, (200+400)/2 = 300 and
    // (150+300)/2 = 225.
    EXPECT_EQ(zoomFrameRect(start, full, 0.5), (TZoomRect{50, 25, 300, 225}));
}

TEST(ZoomAnimation, AViewZoomsFrameByFrameAndEndsOnTheNewFocus) {
    TempTree tree;
    tree.makeFile("big/a.bin", 400000);
    tree.makeFile("big/b.bin", 200000);
    tree.makeFile("small/c.bin", 100000);
    // The change goes into a copy, so `previous` still holds the old settings when they are
    // published again at the end.
    auto config = std::make_shared<TConfig>(*getConfig());
    config->zoomTimeMs = 2; // 200 ms
    const TConfigPtr previous = getConfig();
    publishConfig(config);

    TDataCache cache;
    AnimatingHost host;
    auto view = std::make_unique<TViewCore>(tree.root(), "", "", cache, host);
    view->resizeBuffer(400, 300);
    ASSERT_TRUE(view->startSurveying());
    // Scanning goes on after startSurveying returns, so the tree is not searched for "big" before
    // the scan is over.
    ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
    view->repaint(true);

    TTreeMapNode* big = nullptr;
    {
        // The tree is read under the cache's guard. The block ends it before setFocus, which is
        // called without a guard throughout.
        const TReadGuard read(cache);
        big = childNamed(view->root(), "big");
    }
    ASSERT_NE(big, nullptr);
    view->setFocus(big, true);
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(view->isAnimating());
    {
        const TReadGuard read(cache);
        EXPECT_EQ(view->focus(), big) << "navigation state changes at once; only the picture moves";
        EXPECT_EQ(view->selectionNode(), nullptr) << "no selection path or shadow while animating";
    }

    int frames = 0;
    // zoomFrame returns true while the animation goes on and false once it is over, so the poll
    // counts frames and stops at the first false.
    ASSERT_TRUE(pollUntil([&] {
        if (view->zoomFrame()) {
            ++frames;
            return false;
        }
        return true;
    }));
    EXPECT_GT(frames, 0);
    EXPECT_FALSE(view->isAnimating());
    {
        const TReadGuard read(cache);
        // 400 is the width given to resizeBuffer: the focused folder now spans the whole picture.
        EXPECT_EQ(big->right() - big->left(), 400) << "the final picture is the new focus laid out in full";
    }

    // Zooming back out to the root, then deleting the folder being zoomed from: the
    // animation ends at its next frame and the view shows the redirected focus.
    view->setFocus(view->root(), true);
    ASSERT_TRUE(view->isAnimating());
    // A new focus is accepted while the zoom out is still under way, and the view goes on
    // animating.
    view->setFocus(big, true);
    ASSERT_TRUE(view->isAnimating());
    std::filesystem::remove_all(tree.path("big"));
    // The deletion reaches the tree some time after the disk changes, so the move of the focus to
    // the root is polled for. The guard is taken anew for each check and released between them,
    // which leaves room for the change to be applied.
    ASSERT_TRUE(pollUntil([&] {
        const TReadGuard read(cache);
        return view->focus() == view->root();
    }));
    EXPECT_FALSE(view->zoomFrame());
    EXPECT_FALSE(view->isAnimating());
    view.reset();
    publishConfig(previous);
}

TEST(ZoomAnimation, TheLastFrameIsTheFinalPicture) {
    // However the zoom runs, the frame it ends on is what a full repaint of the new focus
    // draws: nothing is left to lay out or paint after it.
    TempTree tree;
    tree.makeFile("big/a.bin", 400000);
    tree.makeFile("big/b.bin", 200000);
    tree.makeFile("big/inner/c.bin", 150000);
    tree.makeFile("small/d.bin", 100000);
    const TConfigPtr previous = getConfig();
    // False is the stretching zoom and true the re-arranging one. Cache, host and view are built
    // anew in each pass, after its settings are published.
    for (const bool realZoom : {false, true}) {
        auto config = std::make_shared<TConfig>(*previous);
        config->zoomTimeMs = 1; // 100 ms
        config->useRealZoom = realZoom;
        publishConfig(config);
        TDataCache cache;
        AnimatingHost host;
        auto view = std::make_unique<TViewCore>(tree.root(), "", "", cache, host);
        view->resizeBuffer(400, 300);
        ASSERT_TRUE(view->startSurveying());
        ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
        // Past the glow of the scan's changes, so that every picture below is a settled one.
        const uint32_t scanned = platform::timeGetTime();
        ASSERT_TRUE(pollUntil([&] { return platform::timeGetTime() - scanned > kGlowMs + 50; }));
        view->repaint(true);
        TTreeMapNode* big = nullptr;
        {
            const TReadGuard read(cache);
            big = childNamed(view->root(), "big");
        }
        ASSERT_NE(big, nullptr);
        // The order counts: the second zoom can only lead back to the root because the first one
        // moved the focus away from it.
        for (TTreeMapNode* target : {big, view->root()}) { // in, then back out
            view->setFocus(target, true);
            ASSERT_TRUE(view->isAnimating());
            ASSERT_TRUE(pollUntil([&] { return !view->zoomFrame(); }));
            const auto pixels = [&view] {
                // The pixels are copied out because `picture` refers to the view's own buffer,
                // which the repaint below may draw over.
                std::vector<uint32_t> all;
                const TBitmap32& picture = view->buffer();
                for (int y = 0; y < picture.height(); ++y) {
                    for (int x = 0; x < picture.width(); ++x) {
                        all.push_back(picture.pixel(x, y));
                    }
                }
                return all;
            };
            const std::vector<uint32_t> last = pixels();
            view->repaint(true);
            const std::vector<uint32_t> repainted = pixels();
            // The loop below indexes both lists by the size of the first, so unequal sizes have to
            // stop the test here.
            ASSERT_EQ(last.size(), repainted.size());
            size_t differing = 0;
            for (size_t i = 0; i < last.size(); ++i) {
                // Each unequal pixel adds 1. One total is reported instead of up to 400 x 300 =
                // 120000 separate failures.
                differing += last[i] != repainted[i];
            }
            EXPECT_EQ(differing, 0u) << (realZoom ? "re-arranging" : "stretching") << " zoom "
                                     << (target == big ? "in" : "out");
        }
        view.reset();
    }
    publishConfig(previous);
}

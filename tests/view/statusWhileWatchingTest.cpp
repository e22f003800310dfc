// The status the windows show, read as the windows read it (the view window's status
// line and share bar, the main window's toolbar) while the watch thread changes the tree
// below: the figures follow the tree, and under ThreadSanitizer no read races a change.
#include "cache/dataCache.h"
#include "support/polling.h"
#include "support/recordingViewHost.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "view/toolbarState.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <string>

using namespace voluscope;
using voluscope::testing::pollUntil;
using voluscope::testing::RecordingViewHost;
using voluscope::testing::TempTree;

namespace {

// What the windows show of a view, read as they read it: the view window's repaint timer
// ticks the view, which takes the status, then its status line, title and share bar copy
// the status; the main window's toolbar copies its part.
struct WindowStatus {
    TViewStatus view;
    TToolbarState toolbar;
};

WindowStatus readAsTheWindowsDo(TViewCore& view) {
    view.repaintTick();
    return {view.status(), toolbarStateFor(&view)};
}

} // namespace

TEST(StatusWhileWatching, TheWindowsReadTheShareOfTheFocusWhileTheTreeBelowChanges) {
    TempTree tree;
    tree.makeFile("media/song.mp3", 40000);
    tree.makeFile("docs/report.txt", 5000);
    TDataCache cache;
    RecordingViewHost host;
    TViewCore view(tree.root(), "", "", cache, host);
    view.resizeBuffer(200, 150);
    ASSERT_TRUE(view.startSurveying());
    ASSERT_TRUE(host.waitUntil([&] { return !view.isMasterScanning(); }));
    TTreeMapNode* media = nullptr;
    {
        const TReadGuard read(cache);
        media = voluscope::testing::nodeAtPath(view.root(), "media");
    }
    ASSERT_NE(media, nullptr);
    view.setFocus(media, true);

    // Each growth of a file beside the focus shrinks the focus's share: the windows must see
    // every new, smaller share while the watch thread applies the growth to the treemap.
    int32_t lastShare = 0;
    ASSERT_TRUE(pollUntil([&] {
        lastShare = readAsTheWindowsDo(view).view.percentShown;
        return lastShare > 0;
    }));
    for (int step = 1; step <= 5; ++step) {
        tree.makeFile("docs/report.txt", 5000 + step * 200000);
        WindowStatus shown;
        const bool shrank = pollUntil([&] {
            shown = readAsTheWindowsDo(view);
            return shown.view.percentShown < lastShare;
        });
        ASSERT_TRUE(shrank) << "step " << step << ": the share stays at " << lastShare;
        lastShare = shown.view.percentShown;
        EXPECT_EQ(shown.view.caption, tree.root() + " - Ready");
        EXPECT_FALSE(shown.view.progress.visible);
        EXPECT_EQ(shown.view.focusPath, tree.path("media"));
        EXPECT_TRUE(shown.toolbar.hasView);
        EXPECT_TRUE(shown.toolbar.backEnabled) << "the root came before the focus";
        EXPECT_TRUE(shown.toolbar.focusRefreshEnabled) << "the focus is below the root";
    }
}

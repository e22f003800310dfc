// A view over a temporary tree, scanned without a watch, for the tests that save its scan
// and hold it against a later one: open, wait for the filter pass, save.
#pragma once

#include "cache/dataCache.h"
#include "support/recordingViewHost.h"
#include "support/tempTree.h"
#include "view/viewCore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace voluscope::testing {

struct ScannedView {
    TempTree tree;
    TempTree scratch; // for saved scans, outside the scanned tree
    TDataCache cache;
    RecordingViewHost host;
    std::unique_ptr<TViewCore> view;

    ScannedView() { cache.setWatching(false); }

    // A view of the tree with `filter`, its scan and filter pass ended.
    void open(const std::string& filter, int width = 400, int height = 300) {
        view = std::make_unique<TViewCore>(tree.root(), "", filter, cache, host);
        view->resizeBuffer(width, height);
        ASSERT_TRUE(view->startSurveying());
        ASSERT_TRUE(host.waitUntil([&] { return !view->isMasterScanning(); }));
        waitForFilter();
    }
    void waitForFilter() {
        ASSERT_TRUE(host.waitUntil([&] {
            view->startPendingRefilters();
            return !view->isFiltering() && !view->hasPendingRefilters();
        }));
    }
    // Saves the view's scan to `path`.
    void save(const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(view->saveScan(fd, false), "");
        ::close(fd);
    }
};

} // namespace voluscope::testing

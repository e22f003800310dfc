// A main window with one view on a temporary tree of the test's own, scanned to its end, and
// the view's state read as the rules ask: under the tree lock.
#pragma once

#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "util/treeLock.h"
#include "windowTestSupport.h"
#include "windows/frmMain.h"
#include "windows/frmView.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace voluscope::testing {

class ViewWindowTest : public ::testing::Test {
protected:
    TempTree tree;
    std::unique_ptr<TfrmMain> window;
    TfrmView* view = nullptr;

    // Makes the files (relative path and size), then opens the window on the tree and waits
    // until its scan has ended.
    void openOn(const std::vector<std::pair<std::string, int64_t>>& files) {
        for (const auto& [path, size] : files) {
            tree.makeFile(path, size);
        }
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
        return nodeAtPath(view->core().root(), relativePath);
    }

    TTreeMapNode* focus() {
        const TReadGuard read(window->cache());
        return view->core().focus();
    }
    TTreeMapNode* selection() {
        const TReadGuard read(window->cache());
        return view->core().selection();
    }
    TTreeMapNode* hovered() {
        const TReadGuard read(window->cache());
        return view->core().hovered();
    }
    bool isFocusRoot() {
        const TReadGuard read(window->cache());
        return view->core().isFocusRoot();
    }
    int32_t historyIndex() {
        const TReadGuard read(window->cache());
        return view->core().historyIndex();
    }
    std::vector<TTreeMapNode*> history() {
        const TReadGuard read(window->cache());
        return view->core().history();
    }

    uint8_t tagsOf(const TTreeMapNode* element) {
        const TReadGuard read(window->cache());
        return element->getNode()->getTags();
    }
    uint8_t tagsOf(const std::string& relativePath) { return tagsOf(node(relativePath)); }
};

} // namespace voluscope::testing

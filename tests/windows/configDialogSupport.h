// What the configuration dialog's tests share: a configuration file of the test's own, a
// dialog host over real view cores (standing in for the main window), and a scanned tree
// shown by such views.
#pragma once

#include "cache/dataCache.h"
#include "config/config.h"
#include "config/configTestFiles.h"
#include "support/recordingMessages.h"
#include "support/recordingViewHost.h"
#include "support/tempTree.h"
#include "support/treeMapPaths.h"
#include "treemap/treeMapNode.h"
#include "view/viewCore.h"
#include "windows/frmConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace voluscope::testing {

// The main window's part: every open view takes the published settings and paints at the
// next tick of its repaint timer, which this host runs at once.
class ViewsHost final : public TConfigDialogHost {
public:
    std::vector<TViewCore*> views;
    std::atomic<int> applied{0};

    void applySettingsToViews() override {
        ++applied;
        for (TViewCore* view : views) {
            view->applySettings();
            view->repaintTick();
        }
    }
};

// Points the configuration file at a folder of the test's own and puts the settings and
// the path in force before the test back afterwards.
class ConfigDialogTest : public ::testing::Test {
protected:
    TempTree configFolder;
    RecordingMessages messages;
    ViewsHost host;
    std::string path = configFolder.path("VoluscopeConfig.xml");

    void SetUp() override {
        previousPath_ = configFilePath();
        previousConfig_ = getConfig();
        setConfigFilePath(path);
        loadConfig(); // no file yet: the defaults with the five default classes
    }
    void TearDown() override {
        setConfigFilePath(previousPath_);
        publishConfig(previousConfig_);
    }

    // Writes a configuration file with `children` and loads it, as start-up does.
    void useConfigFile(const std::string& children) {
        writeTextFile(path, configDocument(children));
        ASSERT_TRUE(loadConfig());
    }

private:
    std::string previousPath_;
    TConfigPtr previousConfig_;
};

// A scanned temporary tree with views on it (made on the test's thread, the user-interface
// thread of the views).
struct ViewedTree {
    TempTree tree;
    TDataCache cache;
    RecordingViewHost viewHost;
    std::vector<std::unique_ptr<TViewCore>> views;

    // Opens a view of the tree's root and waits for its scan, or, for a second view of the
    // same root, for the filter pass that builds its treemap from the scanned tree.
    TViewCore& open(const std::string& filter = "") {
        views.push_back(std::make_unique<TViewCore>(tree.root(), "", filter, cache, viewHost));
        TViewCore& view = *views.back();
        view.resizeBuffer(400, 300);
        EXPECT_TRUE(view.startSurveying());
        EXPECT_TRUE(viewHost.waitUntil([&] { return !view.isMasterScanning() && !view.isFiltering(); }));
        view.repaintTick();
        return view;
    }

    // The treemap node of `relativePath` in `view`, or null.
    TTreeMapNode* shownNode(TViewCore& view, const std::string& relativePath) {
        const TReadGuard read(cache);
        return nodeAtPath(view.root(), relativePath);
    }
};

} // namespace voluscope::testing

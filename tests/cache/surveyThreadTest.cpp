// The scan thread on its own: completion marks it ended, the flash goes to a hidden view
// only when the setting is on, and a stopped scan neither completes nor flashes.
#include "cache/surveyThread.h"
#include "cache/watchThread.h"
#include "config/config.h"
#include "model/Foldernode.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace voluscope;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TempTree;

namespace {

class FakeView : public TSurveyView {
public:
    explicit FakeView(bool hidden) : hidden_(hidden) {}
    bool isDrawingAreaHidden() const override { return hidden_; }
    void flashMainWindow() override { ++flashes; }
    std::atomic<int> flashes{0};

private:
    bool hidden_;
};

class SurveyThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 50; ++i) {
            std::string name = "f";
            name += std::to_string(i);
            tree.makeFile(name, 10);
        }
        root.reset(TFolderNode::create(&proxy, nullptr, tree.root()));
        savedFlash = getConfig().flashWindow;
    }
    void TearDown() override { getConfig().flashWindow = savedFlash; }

    // Runs a whole scan for `view` and returns the number of flashes.
    int scanFor(TSurveyView* view) {
        TSurveyThread thread(view, &proxy, static_cast<TFolderNode*>(root.get()));
        thread.start();
        thread.waitForEnd();
        EXPECT_TRUE(thread.isTerminated()); // completed: it set the flag itself
        EXPECT_EQ(thread.getProgress(), 500);
        return view ? static_cast<FakeView*>(view)->flashes.load() : 0;
    }

    TempTree tree;
    RecordingProxy proxy;
    TRootNodePtr root;
    bool savedFlash = true;
};

TEST_F(SurveyThreadTest, ACompletedScanFlashesOnlyForAHiddenViewWhenTheSettingIsOn) {
    getConfig().flashWindow = true;
    FakeView hidden(true), visible(false);
    EXPECT_EQ(scanFor(&hidden), 1);
    EXPECT_EQ(scanFor(&visible), 0);
    EXPECT_EQ(scanFor(nullptr), 0); // headless
    getConfig().flashWindow = false;
    FakeView hiddenToo(true);
    EXPECT_EQ(scanFor(&hiddenToo), 0);
}

TEST_F(SurveyThreadTest, AStoppedScanDoesNotFlash) {
    getConfig().flashWindow = true;
    proxy.onNotification = [](const auto&, TFileSystemNode*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    FakeView hidden(true);
    TSurveyThread thread(&hidden, &proxy, static_cast<TFolderNode*>(root.get()));
    thread.start();
    thread.terminate();
    EXPECT_TRUE(thread.waitForEnd(std::chrono::seconds(20)));
    EXPECT_EQ(hidden.flashes.load(), 0);
    EXPECT_LT(thread.getProgress(), 500);
    const TReadGuard read(proxy);
    EXPECT_FALSE(root->isScanning());
    EXPECT_FALSE(root->isSubtreeScanning());
}

TEST_F(SurveyThreadTest, AWatchThreadCountsNoProgress) {
    TWatchThread watch(&proxy, static_cast<TFolderNode*>(root.get()));
    watch.addProgress(1000);
    EXPECT_EQ(watch.getProgress(), 0);
    EXPECT_TRUE(watch.waitForEnd(std::chrono::milliseconds(0))); // never started: nothing to wait for
}

} // namespace

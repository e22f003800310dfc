// The scan thread on its own: completion marks it ended, the flash goes to a hidden view
// only when the setting is on, and a stopped scan neither completes nor flashes.
#include "cache/surveyThread.h"
#include "cache/watchThread.h"
#include "config/config.h"
#include "model/folderNode.h"
#include "support/recordingProxy.h"
#include "support/tempTree.h"
#include "support/temporarySettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace voluscope;
using voluscope::testing::RecordingProxy;
using voluscope::testing::TemporarySettings;
using voluscope::testing::TempTree;

namespace {

class FakeView : public TSurveyView {
public:
    explicit FakeView(bool hidden) : hidden_(hidden) {}
    bool isDrawingAreaHidden() const override { return hidden_; }
    void flashMainWindow() override { ++flashes; }
    void scanEnded() override { ++ends; }
    std::atomic<int> flashes{0};
    std::atomic<int> ends{0};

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
    }

    // Runs a whole scan for `view` and returns the number of flashes.
    int scanFor(TSurveyView* view) {
        TSurveyThread thread(view, &proxy, static_cast<TFolderNode*>(root.get()));
        thread.start();
        thread.waitForEnd();
        EXPECT_TRUE(thread.isTerminated()); // completed: it set the flag itself
        EXPECT_EQ(thread.getProgress(), 50 * voluscope::testing::allocatedBytes(tree.path("f0")))
            << "the disk sizes of 50 files of 10 bytes";
        EXPECT_EQ(thread.failure(), "");
        if (view) {
            EXPECT_EQ(static_cast<FakeView*>(view)->ends.load(), 1) << "the end is reported once";
        }
        return view ? static_cast<FakeView*>(view)->flashes.load() : 0;
    }

    TempTree tree;
    RecordingProxy proxy;
    TRootNodePtr root;
    TemporarySettings settings{[](TConfig& config) { config.flashWindow = true; }};
};

TEST_F(SurveyThreadTest, ACompletedScanFlashesOnlyForAHiddenViewWhenTheSettingIsOn) {
    FakeView hidden(true), visible(false);
    EXPECT_EQ(scanFor(&hidden), 1);
    EXPECT_EQ(scanFor(&visible), 0);
    EXPECT_EQ(scanFor(nullptr), 0); // headless
    settings.set([](TConfig& config) { config.flashWindow = false; });
    FakeView hiddenToo(true);
    EXPECT_EQ(scanFor(&hiddenToo), 0);
}

TEST_F(SurveyThreadTest, AStoppedScanDoesNotFlash) {
    proxy.onNotification = [](const auto&, TFileSystemNode*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    FakeView hidden(true);
    TSurveyThread thread(&hidden, &proxy, static_cast<TFolderNode*>(root.get()));
    thread.start();
    thread.terminate();
    EXPECT_TRUE(thread.waitForEnd(std::chrono::seconds(20)));
    EXPECT_EQ(hidden.flashes.load(), 0);
    EXPECT_EQ(hidden.ends.load(), 1);
    EXPECT_LT(thread.getProgress(), 50 * voluscope::testing::allocatedBytes(tree.path("f0")))
        << "fewer than all 50 files counted";
    const TReadGuard read(proxy);
    EXPECT_FALSE(root->isScanning());
    EXPECT_FALSE(root->isSubtreeScanning());
}

TEST_F(SurveyThreadTest, AScanThatThrowsEndsAsAFailedScanWithItsLocksReleased) {
    int notifications = 0;
    proxy.onNotification = [&notifications](const auto&, TFileSystemNode*) {
        if (++notifications == 10) {
            throw std::runtime_error("disk on fire");
        }
    };
    FakeView view(true);
    TSurveyThread thread(&view, &proxy, static_cast<TFolderNode*>(root.get()));
    thread.start();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(20)));
    EXPECT_TRUE(thread.isTerminated()) << "a failed scan no longer counts as running";
    EXPECT_EQ(thread.failure(), "disk on fire");
    EXPECT_EQ(view.ends.load(), 1);
    EXPECT_EQ(view.flashes.load(), 0) << "only a completed scan flashes";
    const TWriteGuard write(proxy); // every hold of the scan was given back
    EXPECT_FALSE(root->isScanning());
    EXPECT_EQ(root->getChildCount(), 10) << "the tree keeps what was scanned";
}

TEST_F(SurveyThreadTest, WaitingForARunningWorkerWhileHoldingTheTreeLockIsRefused) {
    FakeView view(true);
    TSurveyThread thread(&view, &proxy, static_cast<TFolderNode*>(root.get()));
    proxy.checksLockRules = true; // the tree is shared: the proxy tells who holds its lock
    {
        // The scan needs the lock to get anywhere: it cannot end while the test writes.
        const TWriteGuard write(proxy);
        thread.start();
        EXPECT_THROW(thread.waitForEnd(), std::logic_error);
    }
    thread.waitForEnd();
    EXPECT_EQ(thread.failure(), "");
    proxy.checksLockRules = false; // the fixture ends the tree on this thread alone
}

TEST_F(SurveyThreadTest, AWatchThreadCountsNoProgress) {
    TWatchThread watch(&proxy, static_cast<TFolderNode*>(root.get()));
    watch.addProgress(1000);
    EXPECT_EQ(watch.getProgress(), 0);
    EXPECT_TRUE(watch.waitForEnd(std::chrono::milliseconds(0))); // never started: nothing to wait for
}

} // namespace

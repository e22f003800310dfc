// The lock rules of the node tree check themselves in checked builds: a change of a shared
// tree without its write lock stops the program at the change.
#include "model/fileNode.h"
#include "model/folderNode.h"
#include "support/recordingProxy.h"
#include "util/ruleCheck.h"
#include "util/treeLock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace voluscope;
using voluscope::testing::RecordingProxy;

#if defined(VOLUSCOPE_CHECKS) && VOLUSCOPE_CHECKS

namespace {

constexpr const char* kWriteRule = "rule broken: a node tree changes only under its write lock";

TFileNode* addFile(RecordingProxy& proxy, TFileSystemNode* parent, std::string_view name) {
    TFileNode::Info info;
    info.size = 100;
    info.diskSize = 4096;
    return TFileNode::create(&proxy, parent, name, info);
}

} // namespace

TEST(LockRuleDeathTest, ANodeChangeWithoutTheWriteLockIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingProxy proxy;
    proxy.checksLockRules = true;
    TRootNodePtr root;
    TFileNode* file = nullptr;
    {
        const TWriteGuard write(proxy);
        root.reset(TFolderNode::create(&proxy, nullptr, "/data"));
        file = addFile(proxy, root.get(), "one");
    }
    const struct {
        const char* change;
        std::function<void()> run;
    } changes[] = {
        {"setSizes", [&] { file->setSizes(1, 4096); }},
        {"addChild", [&] { addFile(proxy, root.get(), "two"); }},
        {"destroy", [&] { TFileSystemNode::destroy(file); }},
        {"setName", [&] { file->setName("renamed"); }},
    };
    for (const auto& change : changes) {
        EXPECT_DEATH(change.run(), kWriteRule) << change.change << " without any lock";
        const TReadGuard read(proxy);
        EXPECT_DEATH(change.run(), kWriteRule) << change.change << " under the read lock only";
    }

    // Under the write lock the same changes go through.
    const TWriteGuard write(proxy);
    file->setSizes(300, 8192);
    EXPECT_EQ(root->getSize(), 300);
    TFileSystemNode::destroy(file);
    EXPECT_EQ(root->getChildCount(), 0);
    root.reset();
}

TEST(LockRuleDeathTest, APrivateTreeNeedsNoLock) {
    // A tree that is not shared yet (a proxy without a guarding lock, as a loaded scan
    // before the cache adopts it) is built by one thread without the lock.
    RecordingProxy proxy;
    TRootNodePtr root(TFolderNode::create(&proxy, nullptr, "/data"));
    TFileNode* file = addFile(proxy, root.get(), "one");
    file->setSizes(5, 4096);
    EXPECT_EQ(root->getSize(), 5);
}

TEST(LockRuleDeathTest, EndingAHoldThatWasNeverTakenIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TTreeLock lock;
    EXPECT_DEATH(lock.endRead(), "rule broken: endRead ends a read hold of the calling thread");
    EXPECT_DEATH(lock.endWrite(), "rule broken: endWrite ends a write hold of the calling thread");
}

#endif

// Stand-ins for the scan data cache in tests of the node tree: a proxy with a real tree
// lock that records every notification, and a scan control with a stop flag.
#pragma once

#include "model/fileSystemNode.h"
#include "util/treeLock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace voluscope::testing {

struct Notification {
    enum Kind { added, modified, removed };
    Kind kind;
    std::string path; // full path of the node at the time of the notification
    uint8_t inheritedTags = 0;
    TFileModifiedAttributes change;
};

class RecordingProxy : public TNodeProxy {
public:
    TTreeLock lock;
    int64_t clusterSize = 0;
    int64_t capacity = 0;
    int64_t freeBytes = 0;
    // Called inside every notification (write lock held), after it was recorded.
    std::function<void(const Notification&, TFileSystemNode*)> onNotification;

    void beginRead() override { lock.beginRead(); }
    void endRead() override { lock.endRead(); }
    void beginWrite() override { lock.beginWrite(); }
    void endWrite() override { lock.endWrite(); }
    // Whether the proxy names `lock` as its guarding lock, as for a tree that threads share:
    // the lock rules are checked against it and isHeldByThisThread answers from it. Off by
    // default: a test builds and changes its tree on its own thread without holding the
    // lock, like a loader whose tree nobody else sees yet.
    bool checksLockRules = false;

    const TTreeLock* guardingLock() const override { return checksLockRules ? &lock : nullptr; }
    int64_t getClusterSize() const override { return clusterSize; }
    int64_t getCapacity() const override { return capacity; }
    int64_t getFreeBytes() const override { return freeBytes; }

    TSyncResult notifyAdded(TFileSystemNode* node, uint8_t inheritedTags) override {
        record({Notification::added, node->getFullPath(), inheritedTags, {}}, node);
        return {};
    }
    TSyncResult notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                               const TFileModifiedAttributes& change) override {
        record({Notification::modified, node->getFullPath(), inheritedTags, change}, node);
        return {};
    }
    TSyncResult notifyRemoved(TFileSystemNode* node) override {
        record({Notification::removed, node->getFullPath(), 0, {}}, node);
        return {};
    }

    // Folders whose size batches closed, in order.
    std::vector<TFileSystemNode*> settledFolders;
    void notifySizesSettled(TFileSystemNode* folder) override { settledFolders.push_back(folder); }

    std::vector<Notification> notifications() const {
        const std::lock_guard guard(mutex_);
        return notifications_;
    }
    std::vector<Notification> takeNotifications() {
        const std::lock_guard guard(mutex_);
        return std::exchange(notifications_, {});
    }

private:
    void record(Notification notification, TFileSystemNode* node) {
        {
            const std::lock_guard guard(mutex_);
            notifications_.push_back(notification);
        }
        if (onNotification) {
            onNotification(notification, node);
        }
    }

    mutable std::mutex mutex_;
    std::vector<Notification> notifications_;
};

class TestScanControl : public TScanControl {
public:
    std::atomic<bool> terminated{false};
    std::atomic<int64_t> progress{0};
    bool scanADS = false;

    bool isTerminated() const override { return terminated.load(); }
    int64_t addProgress(int64_t bytes) override {
        progress += bytes;
        return bytes;
    }
    bool readScanADS() const override { return scanADS; }
};

} // namespace voluscope::testing

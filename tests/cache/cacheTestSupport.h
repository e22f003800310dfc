// Helpers of the cache tests: a listener that records what it hears, tree look-ups by
// relative path, and counts of the process's threads, descriptors and inotify watches.
#pragma once

#include "support/processCounts.h"

#include "cache/dataCache.h"
#include "model/fileSystemNode.h"

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope::testing {

struct HeardChange {
    enum Kind { added, modified, removed };
    Kind kind;
    std::string path;
    std::string oldName;
    std::string newName;
};

class RecordingListener : public TFileSystemNodeListener {
public:
    void lockForWrite() override {}
    void unlockForWrite() override {}
    void closeView() override {}
    TSyncResult nodeAdded(TFileSystemNode* node, uint8_t) override {
        record({HeardChange::added, node->getFullPath(), {}, {}});
        return {true, nullptr};
    }
    TSyncResult nodeModified(TFileSystemNode* node, uint8_t, const TFileModifiedAttributes& change) override {
        record({HeardChange::modified, node->getFullPath(), change.oldName, change.newName});
        return {true, nullptr};
    }
    TSyncResult nodeRemoved(TFileSystemNode* node) override {
        record({HeardChange::removed, node->getFullPath(), {}, {}});
        return {true, nullptr};
    }
    bool isRootNode(const TFileSystemNode* node) const override { return node == root; }

    std::vector<HeardChange> heard() const {
        const std::lock_guard guard(mutex_);
        return heard_;
    }
    size_t count(HeardChange::Kind kind, std::string_view path) const {
        const std::lock_guard guard(mutex_);
        size_t n = 0;
        for (const HeardChange& change : heard_) {
            n += change.kind == kind && change.path == path;
        }
        return n;
    }

    const TFileSystemNode* root = nullptr;

private:
    void record(HeardChange change) {
        const std::lock_guard guard(mutex_);
        heard_.push_back(std::move(change));
    }
    mutable std::mutex mutex_;
    std::vector<HeardChange> heard_;
};

// The node at `relative` ("a/b/c") below `root`, or null. Read lock held.
inline TFileSystemNode* nodeAt(TFileSystemNode* root, std::string_view relative) {
    TFileSystemNode* node = root;
    while (node && !relative.empty()) {
        const size_t separator = relative.find('/');
        node = node->findChild(relative.substr(0, separator), -1);
        relative = separator == std::string_view::npos ? std::string_view{} : relative.substr(separator + 1);
    }
    return node;
}

} // namespace voluscope::testing

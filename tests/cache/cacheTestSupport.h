// Helpers of the cache tests: a listener that records what it hears, tree look-ups by
// relative path, tree comparison with a fresh scan, and counts of the process's threads,
// descriptors and inotify watches.
#pragma once

#include "support/polling.h"
#include "support/processCounts.h"

#include "cache/dataCache.h"
#include "model/fileSystemNode.h"
#include "platform/changeWatcher.h"

#include <dirent.h>

#include <fstream>
#include <map>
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

// The first difference between two trees (names, files or folders, sizes, structure), or
// empty when they hold the same. Pseudo nodes (free and unknown space) are left out. Read
// lock held on both.
inline std::string treeDifference(const TFileSystemNode& left, const TFileSystemNode& right,
                                  const std::string& path = {}) {
    const std::string where = path.empty() ? std::string("the root") : path;
    if (left.isFolder() != right.isFolder()) {
        return where + ": a folder on one side only";
    }
    auto namesOf = [](const TFileSystemNode& node) {
        std::map<std::string, const TFileSystemNode*> names;
        for (int32_t i = 0; i < node.getChildCount(); ++i) {
            const TFileSystemNode* child = node.getChild(i);
            if (!child->isPseudo()) {
                names.emplace(std::string(child->getName()), child);
            }
        }
        return names;
    };
    const auto leftNames = namesOf(left);
    const auto rightNames = namesOf(right);
    for (const auto& [name, child] : leftNames) {
        const auto other = rightNames.find(name);
        const std::string childPath = path.empty() ? name : path + "/" + name;
        if (other == rightNames.end()) {
            return childPath + ": only on the left";
        }
        if (std::string difference = treeDifference(*child, *other->second, childPath); !difference.empty()) {
            return difference;
        }
    }
    for (const auto& [name, child] : rightNames) {
        if (leftNames.count(name) == 0) {
            return (path.empty() ? name : path + "/" + name) + ": only on the right";
        }
    }
    // Sizes last, so that the deepest difference is named.
    if (left.getSize() != right.getSize()) {
        return where + ": size " + std::to_string(left.getSize()) + " against " +
               std::to_string(right.getSize());
    }
    return {};
}

// Scans `path` afresh in a cache of its own (watched with `method`) and waits until the
// tree of `root` in `cache` equals that scan. Returns the last difference; empty when equal.
inline std::string awaitFreshScan(TDataCache& cache, TRootData* root, const std::string& path,
                                  platform::TWatchMethod method,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    RecordingListener freshView; // outlives its cache
    TDataCache fresh;
    fresh.setWatchMethod(method);
    TRootData* freshRoot = fresh.openRoot(nullptr, &freshView, path);
    std::string difference = "the fresh scan did not end";
    if (pollUntil([&] { return !freshRoot->isScanning(); }, std::chrono::seconds(60))) {
        pollUntil(
            [&] {
                const TReadGuard freshRead(fresh);
                const TReadGuard read(cache);
                const TFileSystemNode& watched = *root->getRootNode();
                const TFileSystemNode& scanned = *freshRoot->getRootNode();
                // The whole comparison only once the totals agree: it holds the lock a while.
                difference = watched.getSize() == scanned.getSize() ? treeDifference(watched, scanned)
                                                                    : "the root's size differs";
                return difference.empty();
            },
            timeout);
        if (!difference.empty()) {
            const TReadGuard freshRead(fresh);
            const TReadGuard read(cache);
            difference = treeDifference(*root->getRootNode(), *freshRoot->getRootNode());
        }
    }
    const TWriteGuard write(fresh);
    fresh.releaseRoot(&freshView, freshRoot->getRootNode());
    return difference;
}

} // namespace voluscope::testing

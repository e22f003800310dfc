// Helpers of the cache tests: a listener that records what it hears, tree look-ups by
// relative path, and counts of the process's threads, descriptors and inotify watches.
#pragma once

#include "cache/Datacache.h"
#include "model/Filesystemnode.h"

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

inline size_t countEntries(const char* folder) {
    size_t count = 0;
    if (DIR* directory = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(directory)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(directory);
    }
    return count;
}

inline size_t threadCount() {
    return countEntries("/proc/self/task");
}

inline size_t descriptorCount() {
    return countEntries("/proc/self/fd");
}

// inotify watches of this process: the "inotify wd:" lines of every descriptor's fdinfo.
inline size_t inotifyWatchCount() {
    size_t count = 0;
    DIR* directory = ::opendir("/proc/self/fdinfo");
    if (!directory) {
        return 0;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string line;
        while (std::getline(info, line)) {
            count += line.rfind("inotify wd:", 0) == 0;
        }
    }
    ::closedir(directory);
    return count;
}

} // namespace voluscope::testing

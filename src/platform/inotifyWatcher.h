// The inotify back end of change watching: one watch per directory, turned into batches
// of change records with paths relative to the tree's root.
#pragma once

#include "platform/cancellableWait.h"
#include "platform/changeWatcher.h"
#include "platform/uniqueFd.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace voluscope::platform {

// Watches the root and every directory it is told about (watchFolder, watchTree) or that
// appears; a new folder is watched (with the folders it already holds) when its record is
// made. Each watch takes one entry of the user's inotify table; when that is full the
// folder stays unwatched and is counted (unwatchedFolders) until it goes or gets a watch.
class TInotifyWatcher final : public TChangeWatcher {
public:
    TInotifyWatcher() = default;

    // Starts watching `root` (its own directory only). Returns 0, or the errno code.
    int open(const std::string& root);

    TWatchMethod method() const override { return TWatchMethod::inotify; }
    bool watchFolder(std::string_view relativePath) override;
    void watchTree(std::string_view relativePath) override;
    TWaitResult waitForChanges(std::vector<TChangeRecord>& batch) override;
    void cancel() override;
    size_t watchCount() const override;
    bool takeWatchTableFull() override;
    size_t unwatchedFolders() const override { return unwatched_.load(std::memory_order_relaxed); }

private:
    struct RawEvent {
        int wd;
        uint32_t mask;
        uint32_t cookie;
        std::string name;
    };

    bool readEvents(std::vector<RawEvent>& events);
    bool hasUnmatchedMoveFrom(const std::vector<RawEvent>& events) const;
    void convert(std::vector<RawEvent>& events, std::vector<TChangeRecord>& batch, bool& overflow,
                 bool& rootGone);
    // Watches the folder; -1 with errno set when it cannot (ENOSPC: the table is full). With
    // `opened`, hands back the folder's descriptor, also when the table is full, for listing.
    int addWatchLocked(const std::string& relativePath, UniqueFd* opened = nullptr);
    void watchTreeLocked(const std::string& relativePath, int depthGuard);
    // The names of the subfolders on the root's file system in the open `folder`.
    std::vector<std::string> listSubfolders(UniqueFd folder) const;
    void renameWatchesLocked(const std::string& oldPath, const std::string& newPath);
    void dropWatchesLocked(const std::string& relativePath);
    // The unwatched folders at or below `relativePath` are gone (no `newPath`) or moved there.
    void forgetUnwatchedLocked(const std::string& relativePath, const std::string* newPath);
    // After lost events (and a walk of the whole tree): drops the watches whose folder is
    // no longer where the bookkeeping has it, as their removal events may have been lost.
    void dropStaleWatchesLocked();
    std::string absolutePath(std::string_view relativePath) const;

    UniqueFd inotify_;
    TCancellableWait wait_;
    std::string root_; // with a trailing "/"
    UniqueFd rootFd_;  // every folder is opened below it
    dev_t rootDevice_ = 0;
    int rootWatch_ = -1;
    // Paths the last batch added or changed (see refreshRenamesOverRecentChanges); the
    // waiting thread's own.
    std::vector<std::string> recentPaths_;
    std::atomic<bool> watchTableFull_{false};
    std::atomic<bool> watchTableFullReported_{false};
    std::atomic<size_t> unwatched_{0}; // unwatchedPaths_.size(), read without the mutex

    mutable std::mutex mutex_; // guards the two maps and the unwatched folders
    std::unordered_map<int, std::string> pathOfWatch_;
    std::unordered_map<std::string, int> watchOfPath_;
    // The folders left without a watch while the table was full, so that their count falls
    // when they go and follows them when they move.
    std::set<std::string> unwatchedPaths_;
};

} // namespace voluscope::platform

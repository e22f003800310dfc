// Change watching of one directory tree over inotify: one watch per directory, turned into
// batches of change records with paths relative to the tree's root.
#pragma once

#include "platform/uniqueFd.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace voluscope::platform {

// What happened to a name.
enum TChangeAction : uint32_t {
    CHANGE_ADDED = 1,
    CHANGE_REMOVED = 2,
    CHANGE_MODIFIED = 3,
    CHANGE_RENAMED_OLD_NAME = 4, // always directly followed by its CHANGE_RENAMED_NEW_NAME
    CHANGE_RENAMED_NEW_NAME = 5,
};

// One change: the action and the path relative to the root, components joined with "/".
struct TChangeRecord {
    TChangeAction action = CHANGE_ADDED;
    std::string path;
};

// How a wait ended.
enum class TWaitResult {
    changes,   // the batch holds at least one record
    overflow,  // the system dropped changes: the batch is empty and the tree may be stale
    cancelled, // cancel() was called
    rootGone,  // the root folder was deleted or moved away; the watch cannot go on
    failed,    // the watch cannot go on (read error); the batch is empty
};

// Watches a root directory and every directory below it that it is told about or that
// appears. Renames inside one folder come as an old-name record directly followed by the
// new-name record; a move between two watched folders comes as "removed" for the old path
// and "added" for the new one; moves into the tree are "added", moves out "removed". A file
// moved in is also reported "modified", so that a file that replaced another of the same
// name is refreshed. Writes are "modified", at most once per path in a batch. Symbolic
// links and other file systems are never entered. A new folder is watched (with the
// folders it already holds) when its record is made; what it held before that is not
// reported, so the caller scans a folder that appears.
//
// Threads: waitForChanges() is called by one thread; cancel(), watchFolder() and the
// queries may be called from any thread.
class TChangeWatcher {
public:
    TChangeWatcher() = default;
    TChangeWatcher(const TChangeWatcher&) = delete;
    TChangeWatcher& operator=(const TChangeWatcher&) = delete;

    // Starts watching `root` (its own directory only; folders below are added by
    // watchFolder or when they appear). Returns 0, or the errno code of the failure.
    int open(const std::string& root);

    // Adds a watch on the folder at `relativePath` below the root ("" is the root), unless
    // it has one. Safe to repeat. False when the watch could not be added.
    bool watchFolder(std::string_view relativePath);

    // Adds watches on `relativePath` and on every directory below it.
    void watchTree(std::string_view relativePath);

    // Blocks until changes arrive or cancel() is called; `batch` is replaced by the new
    // records. After overflow the watcher re-adds watches for the whole tree itself.
    TWaitResult waitForChanges(std::vector<TChangeRecord>& batch);

    // Ends the current and every later wait promptly (also a tree walk under way).
    void cancel();

    // Directories currently watched.
    size_t watchCount() const;

    // True once, the first time the system's watch table was full (ENOSPC).
    bool takeWatchTableFull();

private:
    struct RawEvent {
        int wd;
        uint32_t mask;
        uint32_t cookie;
        std::string name;
    };

    bool readEvents(std::vector<RawEvent>& events);
    bool hasUnmatchedMoveFrom(const std::vector<RawEvent>& events) const;
    bool waitReadable(int timeoutMs);
    void convert(std::vector<RawEvent>& events, std::vector<TChangeRecord>& batch, bool& overflow,
                 bool& rootGone);
    int addWatchLocked(const std::string& relativePath);
    void watchTreeLocked(const std::string& relativePath, int depthGuard);
    std::vector<std::string> listSubfolders(const std::string& relativePath) const;
    void renameWatchesLocked(const std::string& oldPath, const std::string& newPath);
    void dropWatchesLocked(const std::string& relativePath);
    std::string absolutePath(std::string_view relativePath) const;

    UniqueFd inotify_;
    UniqueFd cancelEvent_; // an eventfd: readable once cancel() was called
    std::string root_;     // with a trailing "/"
    dev_t rootDevice_ = 0;
    int rootWatch_ = -1;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> watchTableFull_{false};
    std::atomic<bool> watchTableFullReported_{false};

    mutable std::mutex mutex_; // guards the two maps
    std::unordered_map<int, std::string> pathOfWatch_;
    std::unordered_map<std::string, int> watchOfPath_;
};

} // namespace voluscope::platform

// Change watching of one directory tree: the records a watcher makes, the interface both
// back ends (inotify, fanotify) implement, and the factory that opens one for a root.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// How changes are watched. `automatic` uses fanotify where the process may (CAP_SYS_ADMIN)
// and the file system supports it, inotify otherwise.
enum class TWatchMethod { automatic, inotify, fanotify };

// "automatic", "inotify" or "fanotify".
std::string_view watchMethodName(TWatchMethod method);

// Watches a root directory and everything below it on the root's file system. Renames
// inside one folder come as an old-name record directly followed by the new-name record; a
// move between two folders of the tree comes as "removed" for the old path and "added" for
// the new one; moves into the tree are "added", moves out "removed". A file moved in is
// also reported "modified", so that a file that replaced another of the same name is
// refreshed. Writes are "modified", at most once per path in a batch. Symbolic links and
// other file systems are never entered. What a new folder held before its record was made
// is not reported, so the caller scans a folder that appears. Both back ends make the same
// records for the same operations.
//
// Threads: waitForChanges() is called by one thread; cancel(), watchFolder(), watchTree()
// and the queries may be called from any thread.
class TChangeWatcher {
public:
    TChangeWatcher() = default;
    TChangeWatcher(const TChangeWatcher&) = delete;
    TChangeWatcher& operator=(const TChangeWatcher&) = delete;
    virtual ~TChangeWatcher() = default;

    // The back end that runs: inotify or fanotify, never automatic.
    virtual TWatchMethod method() const = 0;

    // Makes sure the folder at `relativePath` below the root ("" is the root) is watched.
    // Safe to repeat. False when it could not be (the inotify table is full, for one).
    virtual bool watchFolder(std::string_view relativePath) = 0;

    // The same for `relativePath` and every directory below it.
    virtual void watchTree(std::string_view relativePath) = 0;

    // Blocks until changes arrive or cancel() is called; `batch` is replaced by the new
    // records. After an overflow the watcher has made sure the whole tree is watched again.
    virtual TWaitResult waitForChanges(std::vector<TChangeRecord>& batch) = 0;

    // Ends the current and every later wait promptly (also a tree walk under way).
    virtual void cancel() = 0;

    // Per-folder watches held now (0 for a back end that watches the file system at once).
    virtual size_t watchCount() const = 0;

    // True once, the first time the system's watch table was full (ENOSPC).
    virtual bool takeWatchTableFull() = 0;

    // Folders whose watch could not be added because the table was full (counted since
    // the last walk of the whole tree): changes below them are not followed.
    virtual size_t unwatchedFolders() const = 0;
};

// Opens a watcher of `root` (its own directory watched at once; folders below are added by
// watchFolder, or are covered from the start by fanotify). `automatic` tries fanotify and
// falls back to inotify when fanotify cannot be used here; a forced method fails where it
// cannot be used. Null with `error` set to the errno code on failure; `error` is 0 otherwise.
std::unique_ptr<TChangeWatcher> openChangeWatcher(const std::string& root, TWatchMethod method, int& error);

// Both back ends finish each batch with this. Records are applied after the fact, by path:
// an addition or a change below a name that is renamed right after may be applied when the
// entry already has its new name and find nothing, and the rename would then carry an
// incomplete node. So each in-place rename (old name, new name) whose old path lies at or
// above a path added or changed earlier in the batch or in the batch before (`recent`) is
// turned into "removed" for both names and "added" for the new one, which reads the entry
// afresh. `recent` is replaced by the paths this batch added or changed.
void refreshRenamesOverRecentChanges(std::vector<TChangeRecord>& batch, std::vector<std::string>& recent);

// What a back end's waitForChanges answers once a read of events has been converted into
// `batch`: rootGone or overflow with the batch emptied and `recent` forgotten (the caller
// rescans or stops), changes with the batch finished by refreshRenamesOverRecentChanges,
// or nothing when the read brought no record and the wait goes on.
std::optional<TWaitResult> finishBatch(std::vector<TChangeRecord>& batch, bool overflow, bool rootGone,
                                       std::vector<std::string>& recent);

// Appends change records to a batch, with at most one "modified" per path until another
// action names that path (writes come in bursts; one refresh covers them).
class TChangeBatchWriter {
public:
    explicit TChangeBatchWriter(std::vector<TChangeRecord>& batch) : batch_(batch) {}
    void append(TChangeAction action, std::string path);

private:
    std::vector<TChangeRecord>& batch_;
    std::unordered_set<std::string> modified_; // paths whose "modified" is already queued
};

// `folder` + "/" + `name`, or `name` alone below the root ("").
std::string joinChangePath(std::string_view folder, std::string_view name);

// Whether `path` is `prefix` or lies below it ("a/b" is below "a", "ab" is not).
bool isSameOrBelowPath(std::string_view path, std::string_view prefix);

} // namespace voluscope::platform

// The fanotify back end of change watching: one mark on the root's whole file system,
// events named by directory file handle and entry name, turned into the same change
// records as the inotify back end.
#pragma once

#include "platform/cancellableWait.h"
#include "platform/changeWatcher.h"
#include "platform/uniqueFd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace voluscope::platform {

// Needs CAP_SYS_ADMIN (for the file system mark) and CAP_DAC_READ_SEARCH (to open the
// directory handles), and a file system that reports file handles. No per-folder watches
// exist: watchFolder and watchTree succeed without doing anything and the table is never
// full. Directory handles are resolved to paths after a batch was read, so a batch's
// records name what the folders are called then; a folder rename in the batch is undone on
// the records before it, so that they apply in order. Events in folders that are gone by
// then are dropped (the removal of the topmost removed folder comes from its parent), and
// events outside the root are ignored. Other file systems mounted below the root are not
// seen, as inotify never enters them either. The root is gone when its path no longer names
// it, checked after a folder removal or rename, and after a quiet second (an unmount of its
// file system removes the mark without an event). Events outside the root cost one
// resolution per folder: folders found outside are remembered (see outsideFolders_).
class TFanotifyWatcher final : public TChangeWatcher {
public:
    TFanotifyWatcher() = default;

    // Marks the file system of `root`. Returns 0, or the errno code: EPERM without the
    // privilege; EINVAL, ENODEV, EOPNOTSUPP or EXDEV where the kernel or the file system
    // cannot report (or open) file handles.
    int open(const std::string& root);

    TWatchMethod method() const override { return TWatchMethod::fanotify; }
    bool watchFolder(std::string_view) override { return true; }
    void watchTree(std::string_view) override {}
    TWaitResult waitForChanges(std::vector<TChangeRecord>& batch) override;
    void cancel() override;
    size_t watchCount() const override { return 0; }
    bool takeWatchTableFull() override { return false; }
    size_t unwatchedFolders() const override { return 0; }

private:
    // One directory entry an event names: the folder's file handle and the entry's name.
    struct EntryRef {
        std::string handle; // a struct file_handle with its bytes; empty when absent
        std::string name;
    };
    struct RawEvent {
        uint64_t mask = 0;
        bool foreign = false; // on another file system than the root's
        EntryRef entry;       // the entry (for a rename: its old place)
        EntryRef target;      // a rename's new place
    };

    bool readEvents(std::vector<RawEvent>& events, bool& overflow);
    // Whether every folder the info records from `record` to `end` name is known to lie
    // outside the root (see outsideFolders_).
    bool isOutsideEvent(const char* record, const char* end) const;
    // The folder's absolute path now, or empty when it is gone (or cannot be opened).
    std::string resolveFolder(const std::string& handle);
    // The path relative to the root of an absolute path; false when it lies outside.
    bool relativeToRoot(const std::string& absolute, std::string& relative) const;
    bool rootStillThere() const;
    // Resolves and converts `events`, taking in what arrives meanwhile (see the .cpp).
    void convert(std::vector<RawEvent>& events, std::vector<TChangeRecord>& batch, bool& overflow,
                 bool& rootGone);

    UniqueFd fanotify_;
    TCancellableWait wait_;
    UniqueFd rootFd_;      // the root, opened: the mount that handles are opened on
    std::string root_;     // as given, without a trailing "/"
    std::string rootReal_; // its canonical absolute path, as /proc resolves descriptors
    dev_t rootDevice_ = 0;
    ino_t rootInode_ = 0;
    // Paths the last batch added or changed (see refreshRenamesOverRecentChanges); the
    // waiting thread's own.
    std::vector<std::string> recentPaths_;
    // The root's file system id, as events carry it.
    uint64_t rootFsid_ = 0;
    // Handles of folders that resolved to places outside the root: their events are
    // dropped as they are read, without a copy or opening the handle again. Forgotten
    // whenever a folder is renamed (one may have moved into the root) and when it grows too
    // large. The waiting thread's own.
    struct HandleHash {
        using is_transparent = void;
        size_t operator()(std::string_view handle) const { return std::hash<std::string_view>{}(handle); }
    };
    std::unordered_set<std::string, HandleHash, std::equal_to<>> outsideFolders_;
};

} // namespace voluscope::platform

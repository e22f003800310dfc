// inotify turned into change batches: watch bookkeeping (descriptor <-> relative path),
// pairing of move events by cookie, and a wait that cancel() cuts short.
#include "platform/inotifyWatcher.h"

#include "platform/folderBeneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_set>

namespace voluscope::platform {

namespace {

// Turns raw inotify events into change records whose paths are relative to the watched root. Each
// watched folder has its own descriptor; one map leads from descriptor to path, the other back,
// and both change under the mutex together with the set of folders a full table left unwatched.
// After a successful open, one thread sits in waitForChanges, which reads events, waits briefly
// for missing move halves and has convert write the records and update the bookkeeping, while
// other threads may add watches. When a batch ends in overflow, the tree is walked again and stale
// watches are dropped.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

// A move's second half normally sits right behind the first; when a read ends between
// them, wait this long (a few times) for the rest before calling it a move out.
constexpr int kMovePairWaitMs = 10;
// Four rounds of at most 10 ms keep the delay near 40 ms, even while unrelated events keep
// arriving.
constexpr int kMovePairRounds = 4;

} // namespace

// The order matters: addWatchLocked opens every folder below rootFd_ and needs a valid inotify_,
// so both exist before the first watch. When a later step fails, inotify_ is reset, after which
// addWatchLocked fails with EBADF and waitForChanges returns failed.
int TInotifyWatcher::open(const std::string& root) {
    root_ = root;
    if (root_.empty() || root_.back() != '/') {
        root_.push_back('/');
    }
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0) {
        return errno;
    }
    rootDevice_ = info.st_dev;
    rootFd_.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd_.valid()) {
        return errno;
    }
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_.valid()) {
        return errno;
    }
    if (const int error = wait_.open(); error != 0) {
        inotify_.reset();
        return error;
    }
    const std::lock_guard guard(mutex_);
    rootWatch_ = addWatchLocked("");
    if (rootWatch_ < 0) {
        // Saved first, because closing the descriptor in reset may change errno.
        const int error = errno;
        inotify_.reset();
        return error;
    }
    return 0;
}

std::string TInotifyWatcher::absolutePath(std::string_view relativePath) const {
    std::string path = root_;
    path.append(relativePath);
    return path;
}

// The caller holds mutex_. The path "" stands for the root itself. Adding a folder that is already
// watched is harmless: the kernel returns the same descriptor and the maps are written with the
// same values.
int TInotifyWatcher::addWatchLocked(const std::string& relativePath, UniqueFd* opened) {
    if (!inotify_.valid()) {
        errno = EBADF;
        return -1;
    }
    // The folder is reached below the root without following a link, and the watch goes on
    // what was opened, through its descriptor's name: a folder swapped for a link on the way
    // never puts a watch (or a listing) outside the root.
    UniqueFd folder = openFolderBelow(rootFd_.get(), relativePath);
    if (!folder.valid()) {
        return -1;
    }
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(folder.get());
    // The name under /proc/self/fd is itself a symbolic link, so IN_DONT_FOLLOW has to be left out
    // here or the watch would be tried on the link instead of the folder. The fallback by path
    // below keeps the flag.
    int wd = ::inotify_add_watch(inotify_.get(), byDescriptor.c_str(), kWatchMask & ~IN_DONT_FOLLOW);
    if (wd < 0 && errno == ENOENT) { // no /proc: the path, checked a moment ago
        wd = ::inotify_add_watch(inotify_.get(), absolutePath(relativePath).c_str(), kWatchMask);
    }
    // Kept across the hand-over of the descriptor, since callers tell a full table from other
    // failures by errno.
    const int error = errno;
    if (opened) {
        *opened = std::move(folder);
    }
    errno = error;
    if (wd < 0) {
        if (errno == ENOSPC) {
            watchTableFull_ = true;
            // Only a full table counts a folder as unwatched; one that is gone or cannot be opened
            // is not recorded. errno is set again afterwards because the insertion may have
            // changed it.
            unwatchedPaths_.insert(relativePath);
            unwatched_.store(unwatchedPaths_.size(), std::memory_order_relaxed);
            errno = ENOSPC;
        }
        return -1;
    }
    // A folder that failed earlier and now has its watch stops counting as unwatched.
    if (unwatchedPaths_.erase(relativePath) > 0) {
        unwatched_.store(unwatchedPaths_.size(), std::memory_order_relaxed);
    }
    // The same directory may have been known under another path (a move not yet seen).
    const auto known = pathOfWatch_.find(wd);
    // inotify gives one descriptor per directory, whatever path it was reached by. If descriptor 5
    // was known as "a" and is now reached as "b", the entry for "a" is removed, but only while it
    // still leads to 5; another folder may have taken that path since.
    if (known != pathOfWatch_.end() && known->second != relativePath) {
        const auto byPath = watchOfPath_.find(known->second);
        if (byPath != watchOfPath_.end() && byPath->second == wd) {
            watchOfPath_.erase(byPath);
        }
    }
    pathOfWatch_[wd] = relativePath;
    watchOfPath_[relativePath] = wd;
    return wd;
}

bool TInotifyWatcher::watchFolder(std::string_view relativePath) {
    const std::lock_guard guard(mutex_);
    return addWatchLocked(std::string(relativePath)) >= 0;
}

// Walks with an explicit stack and takes the mutex once per folder. It must be called without the
// mutex held, as std::mutex cannot be locked twice by one thread; convert, which holds it, uses
// watchTreeLocked instead.
void TInotifyWatcher::watchTree(std::string_view relativePath) {
    // Folder by folder, so that watchFolder calls of other threads are not held up for the
    // whole walk.
    if (relativePath.empty()) {
        // The walk counts every folder left without a watch again.
        const std::lock_guard guard(mutex_);
        unwatchedPaths_.clear();
        unwatched_.store(0, std::memory_order_relaxed);
    }
    std::vector<std::string> pending{std::string(relativePath)};
    while (!pending.empty() && !wait_.isCancelled()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        UniqueFd opened;
        {
            const std::lock_guard guard(mutex_);
            // With the table full the walk goes on, so that every unwatched folder counts.
            if (addWatchLocked(folder, &opened) < 0 && errno != ENOSPC) {
                // The folder is gone, is a link or cannot be watched for another reason, so
                // nothing below it is visited.
                continue;
            }
        }
        // Listing reads the descriptor that was just watched, outside the lock. The watch comes
        // before the listing, so a subfolder made in between shows up in an event, in the listing,
        // or in both.
        for (std::string& name : listSubfolders(std::move(opened))) {
            pending.push_back(joinChangePath(folder, name));
        }
    }
}

std::vector<std::string> TInotifyWatcher::listSubfolders(UniqueFd folder) const {
    std::vector<std::string> subfolders;
    if (!folder.valid()) {
        return subfolders;
    }
    // On success the stream owns the descriptor, hence the release below; on failure `folder`
    // still owns it and closes it on return.
    DIR* directory = ::fdopendir(folder.get());
    if (!directory) {
        return subfolders;
    }
    folder.release(); // closedir closes it
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Some file systems report DT_UNKNOWN for every entry, so those pass here and the fstatat
        // below decides.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
            continue; // links included: they are never entered
        }
        struct stat info {};
        // Looked up relative to the open directory, so a rename of a parent meanwhile cannot lead
        // the check elsewhere. A mount point is a folder too, but its st_dev differs from the
        // root's.
        if (::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_dev != rootDevice_) {
            continue; // not a folder, or the mount point of another file system
        }
        subfolders.emplace_back(name);
    }
    ::closedir(directory);
    return subfolders;
}

// The recursive form of watchTree for callers that already hold mutex_. As there, a full table
// does not end the descent, so the folders below are counted as well; the depth limit bounds the
// recursion.
void TInotifyWatcher::watchTreeLocked(const std::string& relativePath, int depth) {
    UniqueFd opened;
    if (wait_.isCancelled() || depth > 4096 ||
        (addWatchLocked(relativePath, &opened) < 0 && errno != ENOSPC)) {
        return;
    }
    for (const std::string& name : listSubfolders(std::move(opened))) {
        watchTreeLocked(joinChangePath(relativePath, name), depth + 1);
    }
}

// Moves every watch at or below the old path to the new one without touching the kernel's watches,
// which stay with the directory across a rename. For "a" renamed to "b", "a/x" becomes "b" plus
// "/x", the text left after the old prefix.
void TInotifyWatcher::renameWatchesLocked(const std::string& oldPath, const std::string& newPath) {
    forgetUnwatchedLocked(oldPath, &newPath);
    std::vector<std::pair<int, std::string>> moved;
    for (const auto& [wd, path] : pathOfWatch_) {
        if (isSameOrBelowPath(path, oldPath)) {
            moved.emplace_back(wd, newPath + path.substr(oldPath.size()));
        }
    }
    for (auto& [wd, path] : moved) {
        // pathOfWatch_ still holds the old path at this point and gives the key to erase; the new
        // path is moved into it last, after serving as a key itself.
        watchOfPath_.erase(pathOfWatch_[wd]);
        watchOfPath_[path] = wd;
        pathOfWatch_[wd] = std::move(path);
    }
}

void TInotifyWatcher::forgetUnwatchedLocked(const std::string& relativePath, const std::string* newPath) {
    // Paths below "a/b" sort after it among others that only start the same ("a/b c").
    std::vector<std::string> moved;
    for (auto it = unwatchedPaths_.lower_bound(relativePath);
         it != unwatchedPaths_.end() && it->compare(0, relativePath.size(), relativePath) == 0;) {
        if (!isSameOrBelowPath(*it, relativePath)) {
            ++it;
            // Skipped rather than ending the loop: "a/b c" sorts before "a/b/d", as a space comes
            // before "/".
            continue;
        }
        if (newPath) {
            moved.push_back(*newPath + it->substr(relativePath.size()));
        }
        it = unwatchedPaths_.erase(it);
    }
    // The new paths go in after the scan, so the loop does not meet them.
    unwatchedPaths_.insert(std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    unwatched_.store(unwatchedPaths_.size(), std::memory_order_relaxed);
}

// Removing a watch makes the kernel queue IN_IGNORED for it. By then its map entry is gone, so
// convert finds nothing to do for that event. The root's watch is kept whatever the path.
void TInotifyWatcher::dropWatchesLocked(const std::string& relativePath) {
    forgetUnwatchedLocked(relativePath, nullptr);
    for (auto it = pathOfWatch_.begin(); it != pathOfWatch_.end();) {
        if (it->first != rootWatch_ && isSameOrBelowPath(it->second, relativePath)) {
            ::inotify_rm_watch(inotify_.get(), it->first);
            watchOfPath_.erase(it->second);
            it = pathOfWatch_.erase(it);
        } else {
            ++it;
        }
    }
}

// Relies on the walk made just before, which has already entered the present folders under their
// current paths.
void TInotifyWatcher::dropStaleWatchesLocked() {
    for (auto it = unwatchedPaths_.begin(); it != unwatchedPaths_.end();) {
        struct stat info {};
        const bool present = ::lstat(absolutePath(*it).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        it = present ? std::next(it) : unwatchedPaths_.erase(it);
    }
    unwatched_.store(unwatchedPaths_.size(), std::memory_order_relaxed);
    for (auto it = pathOfWatch_.begin(); it != pathOfWatch_.end();) {
        const auto byPath = watchOfPath_.find(it->second);
        struct stat info {};
        // An existing path is not enough. If "a" was watched as 5, then deleted and made anew, the
        // walk gives it 9 and watchOfPath_ leads from "a" to 9; 5 is stale although "a" is there.
        const bool current = byPath != watchOfPath_.end() && byPath->second == it->first &&
                             ::lstat(absolutePath(it->second).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (current || it->first == rootWatch_) {
            ++it;
            continue;
        }
        // Its folder was deleted or moved out (or replaced) while the events were lost.
        ::inotify_rm_watch(inotify_.get(), it->first);
        // Leaves the entry alone when the path already belongs to a newer descriptor.
        if (byPath != watchOfPath_.end() && byPath->second == it->first) {
            watchOfPath_.erase(byPath);
        }
        it = pathOfWatch_.erase(it);
    }
}

void TInotifyWatcher::cancel() {
    wait_.cancel();
}

size_t TInotifyWatcher::watchCount() const {
    const std::lock_guard guard(mutex_);
    return pathOfWatch_.size();
}

// True at most once: exchange returns the previous value, so a later call, or a second thread at
// the same moment, gets false. The flag stays unset until the table has really been full.
bool TInotifyWatcher::takeWatchTableFull() {
    return watchTableFull_ && !watchTableFullReported_.exchange(true);
}

// Appends to `events` without clearing it, so repeated calls gather both halves of a move in one
// list. Returns false only on a real read error.
bool TInotifyWatcher::readEvents(std::vector<RawEvent>& events) {
    // Aligned for inotify_event because the events are used in place.
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
        const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN; // nothing (more) to read is no failure
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // The kernel pads names with null bytes, and the length counts them; building the
            // string from the pointer stops at the first. Events about the watched folder itself
            // carry no name.
            events.push_back({event->wd, event->mask, event->cookie,
                              event->len > 0 ? std::string(event->name) : std::string()});
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // A read that fills less than half of the 64 KiB buffer is taken to have emptied the
        // queue, which saves a further call; otherwise reading goes on until EAGAIN.
        if (length < static_cast<ssize_t>(sizeof buffer / 2)) {
            return true;
        }
    }
}

// A cookie joins the two halves of one move. Moved-from 7, moved-to 7, moved-from 8 leaves 8 open
// and gives true.
bool TInotifyWatcher::hasUnmatchedMoveFrom(const std::vector<RawEvent>& events) const {
    std::unordered_set<uint32_t> open;
    for (const RawEvent& event : events) {
        if (event.mask & IN_MOVED_FROM) {
            open.insert(event.cookie);
        } else if (event.mask & IN_MOVED_TO) {
            open.erase(event.cookie);
        }
    }
    return !open.empty();
}

// Blocks until a batch has a result. When finishBatch gives none, the loop waits for more events.
TWaitResult TInotifyWatcher::waitForChanges(std::vector<TChangeRecord>& batch) {
    batch.clear();
    if (!inotify_.valid()) {
        return TWaitResult::failed;
    }
    std::vector<RawEvent> events;
    while (true) {
        const TCancellableWait::TResult waited = wait_.wait(inotify_.get(), -1);
        if (waited == TCancellableWait::TResult::cancelled) {
            return TWaitResult::cancelled;
        }
        if (waited != TCancellableWait::TResult::readable || !readEvents(events)) {
            return TWaitResult::failed;
        }
        // A quiet wait ends the pairing at once; further rounds run only while events arrive and a
        // half is still missing. A move left unpaired is then reported as a removal.
        for (int round = 0; round < kMovePairRounds && hasUnmatchedMoveFrom(events); ++round) {
            if (wait_.wait(inotify_.get(), kMovePairWaitMs) != TCancellableWait::TResult::readable ||
                !readEvents(events)) {
                break;
            }
        }
        if (wait_.isCancelled()) {
            return TWaitResult::cancelled;
        }
        bool overflow = false;
        bool rootGone = false;
        convert(events, batch, overflow, rootGone);
        events.clear();
        if (const std::optional<TWaitResult> result = finishBatch(batch, overflow, rootGone, recentPaths_)) {
            if (*result == TWaitResult::overflow) {
                // watchTree locks the mutex itself, so it runs before the guard below is taken.
                watchTree(""); // folders made while events were lost need watches too
                const std::lock_guard guard(mutex_);
                dropStaleWatchesLocked();
            }
            return *result;
        }
    }
}

// Handles events in kernel order under one lock, updating the maps as it goes, so that each later
// event is resolved against the paths left by the earlier ones. A folder renamed early in the
// batch therefore gives its new path to what follows.
void TInotifyWatcher::convert(std::vector<RawEvent>& events, std::vector<TChangeRecord>& batch,
                              bool& overflow, bool& rootGone) {
    const std::lock_guard guard(mutex_);
    TChangeBatchWriter writer(batch);
    auto emit = [&writer](TChangeAction action, std::string path) { writer.append(action, std::move(path)); };
    auto pathOf = [this](int wd, const std::string& name, std::string& path) {
        const auto known = pathOfWatch_.find(wd);
        if (known == pathOfWatch_.end()) {
            return false; // a watch already dropped: its folder is gone
        }
        path = joinChangePath(known->second, name);
        return true;
    };

    std::unordered_map<uint32_t, size_t> moveTargets; // cookie -> index of its IN_MOVED_TO
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].mask & IN_MOVED_TO) {
            moveTargets.emplace(events[i].cookie, i);
        }
    }
    // Marks moved-to events already reported together with their moved-from half, so the loop does
    // not take them for arrivals from outside.
    std::vector<bool> consumed(events.size(), false);

    for (size_t i = 0; i < events.size(); ++i) {
        if (consumed[i]) {
            continue;
        }
        const RawEvent& event = events[i];
        // Tested before any lookup, as an overflow event belongs to no watch (its descriptor is
        // -1).
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            continue;
        }
        if (event.mask & IN_IGNORED) {
            // The watch is gone (folder deleted, moved away, or unmounted).
            if (event.wd == rootWatch_) {
                rootGone = true;
            }
            const auto known = pathOfWatch_.find(event.wd);
            if (known != pathOfWatch_.end()) {
                const auto byPath = watchOfPath_.find(known->second);
                if (byPath != watchOfPath_.end() && byPath->second == event.wd) {
                    watchOfPath_.erase(byPath);
                }
                pathOfWatch_.erase(known);
            }
            continue;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (event.wd == rootWatch_) {
                rootGone = true; // the root's path no longer names the watched folder
            }
            continue; // other folders are reported by their parent's watch
        }
        std::string path;
        if (!pathOf(event.wd, event.name, path)) {
            continue;
        }
        const bool isFolder = (event.mask & IN_ISDIR) != 0;
        if (event.mask & IN_CREATE) {
            if (isFolder) {
                // Watched before the record is written, because emit takes the path away. The
                // folders it already holds get watches too, as their own creation may have
                // preceded this one's watch.
                watchTreeLocked(path, 0);
            }
            emit(CHANGE_ADDED, std::move(path));
        } else if (event.mask & IN_DELETE) {
            if (isFolder) {
                dropWatchesLocked(path);
            }
            emit(CHANGE_REMOVED, std::move(path));
        } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
            if (!isFolder) {
                emit(CHANGE_MODIFIED, std::move(path));
            }
        } else if (event.mask & IN_MOVED_FROM) {
            const auto target = moveTargets.find(event.cookie);
            std::string newPath;
            // A pair counts only if the moved-to half comes later in the list and its folder is
            // still known; otherwise the move is treated as one out of the tree.
            const bool inTree = target != moveTargets.end() && target->second > i &&
                                pathOf(events[target->second].wd, events[target->second].name, newPath);
            if (!inTree) {
                if (isFolder) {
                    dropWatchesLocked(path); // moved out: its watches would report foreign changes
                }
                emit(CHANGE_REMOVED, std::move(path));
                continue;
            }
            consumed[target->second] = true;
            if (isFolder) {
                renameWatchesLocked(path, newPath);
            }
            // The same descriptor means a rename within one folder: "a/x" to "a/y" gives an
            // old-name and a new-name record. From "a/x" to "b/x" it gives a removal of "a/x" and
            // an addition of "b/x", plus a modification for a file.
            if (events[target->second].wd == event.wd) {
                emit(CHANGE_RENAMED_OLD_NAME, std::move(path));
                emit(CHANGE_RENAMED_NEW_NAME, std::move(newPath));
            } else {
                emit(CHANGE_REMOVED, std::move(path));
                emit(CHANGE_ADDED, newPath);
                if (!isFolder) {
                    emit(CHANGE_MODIFIED, std::move(newPath));
                }
            }
        } else if (event.mask & IN_MOVED_TO) {
            // Moved in from outside the tree.
            if (isFolder) {
                watchTreeLocked(path, 0);
            }
            // A file moved in arrives with its contents and no write event follows, so the
            // modification is recorded here.
            emit(CHANGE_ADDED, path);
            if (!isFolder) {
                emit(CHANGE_MODIFIED, std::move(path));
            }
        }
    }
}

} // namespace voluscope::platform

// fanotify turned into change batches: reading events with directory handles and names,
// resolving the handles to paths once per batch, undoing later folder renames on earlier
// records, and a wait that cancel() cuts short.
#include "platform/fanotifyWatcher.h"

#include "platform/descriptorPath.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace voluscope::platform {

namespace {

constexpr unsigned kInitFlags = FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK;
// FAN_RENAME names both places of a rename in one event, so no pairing by cookie is needed.
constexpr uint64_t kMarkMask = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_MODIFY | FAN_CLOSE_WRITE |
                               FAN_DELETE_SELF | FAN_MOVE_SELF | FAN_ONDIR;
// A batch stops growing at this many events, so that a storm is applied in parts. (Large
// enough to take in a full queue with its overflow notice: a storm that overflowed is then
// one rescan, not thousands of changes applied first.)
constexpr size_t kMaxBatchEvents = 65536;
// Room for events kept between batches; a burst's is given back.
constexpr size_t kKeptEvents = 1024;
// How long the wait stays quiet before it checks that the root is still there.
constexpr int kRootCheckMs = 1000;
// Rounds of reading what arrived while a batch was resolved.
constexpr int kResolveRounds = 4;
// Folders remembered as outside the root, at most (a few MB of handles).
constexpr size_t kMaxOutsideFolders = 65536;
// Which places of a rename hold an entry when its batch is converted.
constexpr uint8_t kSourceNow = 1;
constexpr uint8_t kTargetNow = 2;

// Opens the folder of a file handle (the bytes of a struct file_handle) on `mountFd`.
int openHandle(int mountFd, const std::string& handle, int flags) {
    // Copied to storage aligned for struct file_handle.
    const auto storage = std::make_unique<uint64_t[]>((handle.size() + 7) / 8);
    std::memcpy(storage.get(), handle.data(), handle.size());
    return ::open_by_handle_at(mountFd, reinterpret_cast<file_handle*>(storage.get()), flags);
}

// The handle of `path` as bytes, or empty with errno set.
std::string handleOf(const std::string& path) {
    const size_t size = sizeof(file_handle) + MAX_HANDLE_SZ;
    const auto storage = std::make_unique<uint64_t[]>((size + 7) / 8);
    auto* handle = reinterpret_cast<file_handle*>(storage.get());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), handle, &mountId, 0) != 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(handle), sizeof(file_handle) + handle->handle_bytes};
}

std::string joinAbsolute(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Replaces the leading `from` of `path` (which lies strictly below it) by `to`. Only the
// folder part of a place was resolved late; its last name is the event's own and was right
// when the event was made, so a place that is `from` itself keeps it.
bool rebase(std::string& path, const std::string& from, const std::string& to) {
    if (path.size() <= from.size() || !isSameOrBelowPath(path, from)) {
        return false;
    }
    path = to + path.substr(from.size());
    return true;
}

} // namespace

int TFanotifyWatcher::open(const std::string& root) {
    root_ = root;
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
    struct stat info {};
    if (::stat(root_.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    rootDevice_ = info.st_dev;
    rootInode_ = info.st_ino;
    char real[PATH_MAX];
    if (!::realpath(root_.c_str(), real)) {
        return errno;
    }
    rootReal_ = real;

    UniqueFd notify(::fanotify_init(kInitFlags, O_RDONLY | O_CLOEXEC | O_LARGEFILE));
    if (!notify.valid()) {
        return errno; // EPERM without CAP_SYS_ADMIN, EINVAL on kernels without these reports
    }
    if (::fanotify_mark(notify.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMarkMask, AT_FDCWD,
                        root_.c_str()) != 0) {
        return errno; // ENODEV, EOPNOTSUPP, EXDEV: the file system cannot report handles
    }
    UniqueFd rootFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) {
        return errno;
    }
    // Handles must also open again (CAP_DAC_READ_SEARCH, a file system that decodes them).
    const std::string rootHandle = handleOf(root_);
    if (rootHandle.empty()) {
        return errno;
    }
    const UniqueFd probe(openHandle(rootFd.get(), rootHandle, O_PATH | O_CLOEXEC));
    if (!probe.valid()) {
        return errno;
    }
    struct statfs fileSystem {};
    if (::fstatfs(rootFd.get(), &fileSystem) != 0) {
        return errno;
    }
    static_assert(sizeof fileSystem.f_fsid == sizeof rootFsid_);
    std::memcpy(&rootFsid_, &fileSystem.f_fsid, sizeof rootFsid_);
    if (const int error = wait_.open(); error != 0) {
        return error;
    }
    fanotify_ = std::move(notify);
    rootFd_ = std::move(rootFd);
    return 0;
}

void TFanotifyWatcher::cancel() {
    wait_.cancel();
}

bool TFanotifyWatcher::readEvents(std::vector<RawEvent>& events, bool& overflow) {
    alignas(fanotify_event_metadata) char buffer[64 * 1024];
    while (events.size() < kMaxBatchEvents) {
        const ssize_t length = ::read(fanotify_.get(), buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN; // nothing (more) to read is no failure
        }
        // Events follow one another at their own lengths, which need not keep the 8-byte
        // alignment of their structures: each header is copied out before it is read.
        const size_t total = static_cast<size_t>(length);
        for (size_t at = 0; at + sizeof(fanotify_event_metadata) <= total;) {
            fanotify_event_metadata meta{};
            std::memcpy(&meta, buffer + at, sizeof meta);
            if (meta.event_len < sizeof meta || at + meta.event_len > total) {
                break;
            }
            const char* const start = buffer + at;
            at += meta.event_len;
            if (meta.vers != FANOTIFY_METADATA_VERSION) {
                return false;
            }
            if (meta.mask & FAN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            if ((meta.mask & FAN_RENAME) && (meta.mask & FAN_ONDIR)) {
                // A folder known outside (or one above it) may be moving into the root: what
                // follows is resolved afresh.
                outsideFolders_.clear();
            } else if (isOutsideEvent(start + meta.metadata_len, start + meta.event_len)) {
                continue; // no copy, no open_by_handle_at, no readlink
            }
            RawEvent event;
            event.mask = meta.mask;
            const char* const end = start + meta.event_len;
            const char* record = start + meta.metadata_len;
            while (record + sizeof(fanotify_event_info_header) <= end) {
                fanotify_event_info_header header{};
                std::memcpy(&header, record, sizeof header);
                if (header.len < sizeof(fanotify_event_info_header) || record + header.len > end) {
                    break;
                }
                const uint8_t type = header.info_type;
                const size_t handleAt = offsetof(fanotify_event_info_fid, handle);
                if ((type == FAN_EVENT_INFO_TYPE_DFID_NAME || type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ||
                     type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME || type == FAN_EVENT_INFO_TYPE_DFID) &&
                    handleAt + sizeof(file_handle) <= header.len) {
                    const char* handle = record + handleAt;
                    unsigned int handleBytes = 0;
                    std::memcpy(&handleBytes, handle + offsetof(file_handle, handle_bytes),
                                sizeof handleBytes);
                    const size_t handleSize = sizeof(file_handle) + handleBytes;
                    if (handleAt + handleSize > header.len) {
                        break;
                    }
                    uint64_t fsid = 0;
                    std::memcpy(&fsid, record + offsetof(fanotify_event_info_fid, fsid), sizeof fsid);
                    event.foreign |= fsid != rootFsid_;
                    const char* name = handle + handleSize;
                    EntryRef& entry = type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME ? event.target : event.entry;
                    entry.handle.assign(handle, handleSize);
                    if (type != FAN_EVENT_INFO_TYPE_DFID && name < record + header.len) {
                        entry.name.assign(name,
                                          ::strnlen(name, static_cast<size_t>(record + header.len - name)));
                    }
                }
                record += header.len;
            }
            if (!event.foreign) {
                events.push_back(std::move(event));
            }
        }
    }
    return true;
}

bool TFanotifyWatcher::isOutsideEvent(const char* record, const char* end) const {
    if (outsideFolders_.empty()) {
        return false;
    }
    bool anyFolder = false;
    while (record + sizeof(fanotify_event_info_header) <= end) {
        fanotify_event_info_header header{};
        std::memcpy(&header, record, sizeof header);
        if (header.len < sizeof(fanotify_event_info_header) || record + header.len > end) {
            return false;
        }
        const uint8_t type = header.info_type;
        const size_t handleAt = offsetof(fanotify_event_info_fid, handle);
        if ((type == FAN_EVENT_INFO_TYPE_DFID_NAME || type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ||
             type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME || type == FAN_EVENT_INFO_TYPE_DFID) &&
            handleAt + sizeof(file_handle) <= header.len) {
            unsigned int handleBytes = 0;
            std::memcpy(&handleBytes, record + handleAt + offsetof(file_handle, handle_bytes),
                        sizeof handleBytes);
            const size_t handleSize = sizeof(file_handle) + handleBytes;
            if (handleAt + handleSize > header.len ||
                outsideFolders_.find(std::string_view(record + handleAt, handleSize)) ==
                    outsideFolders_.end()) {
                return false;
            }
            anyFolder = true;
        }
        record += header.len;
    }
    return anyFolder;
}

std::string TFanotifyWatcher::resolveFolder(const std::string& handle) {
    const UniqueFd folder(openHandle(rootFd_.get(), handle, O_PATH | O_CLOEXEC));
    if (!folder.valid()) {
        return {}; // ESTALE: the folder is gone
    }
    // Empty when removed since the event, though still open somewhere.
    return folderPathOfDescriptor(folder.get());
}

bool TFanotifyWatcher::relativeToRoot(const std::string& absolute, std::string& relative) const {
    if (absolute.empty()) {
        return false;
    }
    if (rootReal_ == "/") {
        relative = absolute.substr(1);
        return true;
    }
    if (absolute.size() <= rootReal_.size() || absolute.compare(0, rootReal_.size(), rootReal_) != 0 ||
        absolute[rootReal_.size()] != '/') {
        return false;
    }
    relative = absolute.substr(rootReal_.size() + 1);
    return true;
}

bool TFanotifyWatcher::rootStillThere() const {
    struct stat info {};
    return ::stat(root_.c_str(), &info) == 0 && info.st_dev == rootDevice_ && info.st_ino == rootInode_;
}

TWaitResult TFanotifyWatcher::waitForChanges(std::vector<TChangeRecord>& batch) {
    batch.clear();
    if (!fanotify_.valid()) {
        return TWaitResult::failed;
    }
    std::vector<RawEvent> events;
    while (true) {
        const TCancellableWait::TResult waited = wait_.wait(fanotify_.get(), kRootCheckMs);
        if (waited == TCancellableWait::TResult::cancelled) {
            return TWaitResult::cancelled;
        }
        if (waited == TCancellableWait::TResult::failed) {
            return TWaitResult::failed;
        }
        if (waited == TCancellableWait::TResult::timedOut) {
            // An unmounted file system takes its mark along without an event: a quiet
            // while, the root is looked up by its path again.
            if (!rootStillThere()) {
                return TWaitResult::rootGone;
            }
            continue;
        }
        bool overflow = false;
        if (!readEvents(events, overflow)) {
            return TWaitResult::failed;
        }
        if (wait_.isCancelled()) {
            return TWaitResult::cancelled;
        }
        bool rootGone = false;
        convert(events, batch, overflow, rootGone);
        events.clear();
        if (events.capacity() > kKeptEvents) {
            events = {}; // the room of a burst goes back while the watch waits for the next
        }
        // After an overflow the caller rescans; the mark covers new folders already.
        if (const std::optional<TWaitResult> result = finishBatch(batch, overflow, rootGone, recentPaths_)) {
            return *result;
        }
    }
}

void TFanotifyWatcher::convert(std::vector<RawEvent>& events, std::vector<TChangeRecord>& batch,
                               bool& overflow, bool& rootGone) {
    // Every folder once per resolution; later batches resolve again, as renames make old
    // answers wrong.
    std::unordered_map<std::string, std::string> folders;
    const std::string nowhere;
    auto renamesAFolder = [&](size_t first) {
        for (size_t i = first; i < events.size(); ++i) {
            if ((events[i].mask & FAN_RENAME) && (events[i].mask & FAN_ONDIR)) {
                return true;
            }
        }
        return false;
    };
    // A folder renamed in the batch may put folders outside that were inside when their
    // events were made (and the renames are undone on them below): nothing is remembered
    // as outside from such a batch.
    bool mayRemember = !renamesAFolder(0);
    auto folderPath = [&](const std::string& handle) -> const std::string& {
        if (outsideFolders_.count(handle) != 0) {
            return nowhere; // outside the root: no open_by_handle_at, no readlink
        }
        auto found = folders.find(handle);
        if (found == folders.end()) {
            found = folders.emplace(handle, resolveFolder(handle)).first;
            const std::string& path = found->second;
            if (mayRemember && !path.empty() && rootReal_ != "/" && !isSameOrBelowPath(path, rootReal_)) {
                if (outsideFolders_.size() >= kMaxOutsideFolders) {
                    outsideFolders_.clear();
                }
                outsideFolders_.insert(handle);
            }
        }
        return found->second;
    };

    // Absolute paths of each event's entry and target as the folders are named now
    // (empty: no such place, or its folder is gone).
    struct Places {
        std::string entry;
        std::string target;
    };
    std::vector<Places> places;
    bool checkRoot = false;
    auto resolveFrom = [&](size_t first) {
        places.resize(events.size());
        for (size_t i = first; i < events.size(); ++i) {
            const RawEvent& event = events[i];
            places[i] = {};
            if (event.mask & (FAN_DELETE_SELF | FAN_MOVE_SELF)) {
                checkRoot = true;
                continue;
            }
            if ((event.mask & FAN_ONDIR) && (event.mask & (FAN_DELETE | FAN_RENAME))) {
                checkRoot = true;
            }
            if (!event.entry.handle.empty() && !event.entry.name.empty() && event.entry.name != ".") {
                const std::string& folder = folderPath(event.entry.handle);
                if (!folder.empty()) {
                    places[i].entry = joinAbsolute(folder, event.entry.name);
                }
            }
            if (!event.target.handle.empty() && !event.target.name.empty()) {
                const std::string& folder = folderPath(event.target.handle);
                if (!folder.empty()) {
                    places[i].target = joinAbsolute(folder, event.target.name);
                }
            }
        }
    };
    resolveFrom(0);
    // A folder renamed while the batch was resolved gives its new name to events that were
    // read before its rename was: take what arrived meanwhile into the batch, and resolve
    // everything again when it holds a folder rename (a few rounds at most, as a busy file
    // system never falls silent).
    for (int round = 0; round < kResolveRounds && events.size() < kMaxBatchEvents; ++round) {
        const size_t before = events.size();
        if (!readEvents(events, overflow) || events.size() == before) {
            break;
        }
        if (renamesAFolder(before)) {
            mayRemember = false;
            folders.clear();
            resolveFrom(0);
        } else {
            resolveFrom(before);
        }
    }
    if (checkRoot && !rootStillThere()) {
        rootGone = true;
        return;
    }

    // The kernel merges a rename into an identical one still queued (the same folders and
    // names), which moves the later rename before what happened between the two. So what
    // holds the two places now decides, as for merged creations and removals: the source
    // still (or again) holding an entry, or the target holding none, tells that the rename
    // is not the last word on its names. Read before the places are renamed back below.
    std::vector<uint8_t> renamePlacesNow(events.size(), 0);
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].mask & FAN_RENAME) {
            struct stat info {};
            std::string unused;
            const bool sourceNow =
                relativeToRoot(places[i].entry, unused) && ::lstat(places[i].entry.c_str(), &info) == 0;
            const bool targetNow =
                relativeToRoot(places[i].target, unused) && ::lstat(places[i].target.c_str(), &info) == 0;
            renamePlacesNow[i] = (sourceNow ? kSourceNow : 0) | (targetNow ? kTargetNow : 0);
        }
    }

    // A folder renamed in this batch already carries its new name in the paths of the
    // events before the rename: walk backwards, undoing each rename on what came earlier.
    std::vector<std::pair<std::string, std::string>> laterRenames; // (new, old), latest first
    for (size_t i = events.size(); i-- > 0;) {
        for (const auto& [newPath, oldPath] : laterRenames) {
            rebase(places[i].entry, newPath, oldPath);
            rebase(places[i].target, newPath, oldPath);
        }
        if ((events[i].mask & FAN_RENAME) && (events[i].mask & FAN_ONDIR) && !places[i].entry.empty() &&
            !places[i].target.empty()) {
            laterRenames.emplace_back(places[i].target, places[i].entry);
        }
    }

    TChangeBatchWriter writer(batch);
    auto emit = [&writer](TChangeAction action, std::string path) { writer.append(action, std::move(path)); };
    for (size_t i = 0; i < events.size(); ++i) {
        const RawEvent& event = events[i];
        const bool isFolder = (event.mask & FAN_ONDIR) != 0;
        std::string path;
        const bool inTree = relativeToRoot(places[i].entry, path);
        if (event.mask & FAN_RENAME) {
            std::string newPath;
            const bool toTree = relativeToRoot(places[i].target, newPath);
            if (inTree && (renamePlacesNow[i] & kSourceNow)) {
                // Something holds the old name again: both names are read afresh.
                emit(CHANGE_REMOVED, path);
                emit(CHANGE_ADDED, std::move(path));
                if (toTree) {
                    emit(CHANGE_REMOVED, newPath);
                    if (renamePlacesNow[i] & kTargetNow) {
                        emit(CHANGE_ADDED, std::move(newPath));
                    }
                }
                continue;
            }
            if (inTree && toTree) {
                if (event.entry.handle == event.target.handle) {
                    emit(CHANGE_RENAMED_OLD_NAME, std::move(path));
                    emit(CHANGE_RENAMED_NEW_NAME, std::move(newPath));
                } else {
                    emit(CHANGE_REMOVED, std::move(path));
                    emit(CHANGE_ADDED, newPath);
                    if (!isFolder) {
                        emit(CHANGE_MODIFIED, std::move(newPath));
                    }
                }
            } else if (inTree) {
                emit(CHANGE_REMOVED, std::move(path)); // moved out
            } else if (toTree) {
                emit(CHANGE_ADDED, newPath); // moved in
                if (!isFolder) {
                    emit(CHANGE_MODIFIED, std::move(newPath));
                }
            }
            continue;
        }
        if (!inTree) {
            continue;
        }
        // The kernel merges events on one name into one mask (any queued one, not only the
        // last), so a creation and a removal together say nothing of their order: what is
        // there now decides.
        const bool created = (event.mask & FAN_CREATE) != 0;
        const bool deleted = (event.mask & FAN_DELETE) != 0;
        const bool written = !isFolder && (event.mask & (FAN_MODIFY | FAN_CLOSE_WRITE)) != 0;
        struct stat info {};
        const bool existsNow = created && deleted ? ::lstat(places[i].entry.c_str(), &info) == 0 : !deleted;
        if (deleted && !existsNow) {
            if (written) {
                emit(CHANGE_MODIFIED, path);
            }
            emit(CHANGE_REMOVED, std::move(path));
            continue;
        }
        if (deleted) {
            emit(CHANGE_REMOVED, path); // removed, then made again
        }
        if (created || deleted) {
            emit(CHANGE_ADDED, path);
        }
        if (written) {
            emit(CHANGE_MODIFIED, std::move(path));
        }
    }
}

} // namespace voluscope::platform

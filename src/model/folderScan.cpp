// Folder scanning: fills and refreshes a folder's subtree from the file system.
//
// Each folder is listed in one go with the tree lock released (the listing does every
// blocking call: open, read, statx per entry), then its entries are applied one by one,
// each under the write lock, letting waiting writers in between entries. The listings of
// the next few subfolders are read ahead on a second thread meanwhile, so that the system
// calls of listing and the tree work run side by side. A folder's directory stays open
// while its subfolders are scanned, so they are opened relative to it: names need no
// valid UTF-8 and trees may be deeper than PATH_MAX. Deep in a tree the directories of the
// folders above are parked (closed, and reopened as ".." of the folder below when the scan
// comes back up), so that the descriptors held stay bounded whatever the depth; paths are
// built only for messages. Consecutive files are applied a group
// at a time under one write hold, with their sizes passed up the ancestors once per group,
// so that the cost per element does not grow with the depth of the tree.
#include "model/fileNode.h"
#include "model/folderListing.h"
#include "model/folderNode.h"
#include "model/nodeLocation.h"
#include "model/sizeBatch.h"
#include "platform/directoryReader.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "platform/stackRoom.h"
#include "util/log.h"
#include "util/ruleCheck.h"
#include "util/scopeExit.h"
#include "util/treeLock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace voluscope {

namespace {

constexpr auto kScanWait = std::chrono::milliseconds(10);
// Subfolders of one folder whose listings are read ahead of the scan.
constexpr size_t kPrefetchWindow = 8;
// Listings read ahead and not yet used, over the whole scan: each holds a directory open.
constexpr size_t kMaxPrefetched = 64;
// Folders deeper than this read no listings ahead and park their directories while their
// subfolders are scanned: the directories held open stay below this plus kMaxPrefetched.
constexpr int kHeldLevels = 64;
// Deep in a tree, a subfolder's listing is read ahead only when at least this many entries
// come before it: with fewer, handing the read to another thread costs more than it saves.
constexpr size_t kOverlapEntries = 16;

// Stack kept free below a folder's scan for the calls one level makes (listing, logging).
constexpr size_t kStackReserve = size_t{1} << 20;

// Errors of the process rather than of a folder: a scan that meets one cannot go on exactly.
bool isResourceError(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool isDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

// Sleeps with the read lock released while `busy` holds; false when the scan must give up
// (its thread was asked to stop or `watched` ended meanwhile).
template <typename Busy>
bool waitWhile(TNodeProxy& lock, TScanControl& thread, const TFileSystemNode& watched, Busy busy) {
    while (busy()) {
        {
            const TReadReleaser released(lock);
            std::this_thread::sleep_for(kScanWait);
        }
        if (thread.isTerminated() || watched.isDestroyed()) {
            return false;
        }
    }
    return true;
}

// The listings one folder has asked for and not yet used, oldest first; dropped when the
// folder's scan ends early, before its directory closes. Held in place (a ring of a window's
// size): a folder costs no allocation for them, however deep the tree.
class TPendingListings {
public:
    explicit TPendingListings(TListingPrefetcher& prefetcher) : prefetcher_(prefetcher) {}
    ~TPendingListings() { cancelAll(); }
    // Drops every request, waiting for one being read.
    void cancelAll() {
        while (!empty()) {
            prefetcher_.cancel(front());
            popFront();
        }
    }
    TPendingListings(const TPendingListings&) = delete;
    TPendingListings& operator=(const TPendingListings&) = delete;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == kPrefetchWindow; }
    TListingPrefetcher::TTicket front() const { return tickets_[head_]; }
    void push(TListingPrefetcher::TTicket ticket) {
        VOLUSCOPE_CHECK(!full(), "a folder asks for at most a window of listings");
        tickets_[(head_ + count_) % kPrefetchWindow] = ticket;
        ++count_;
    }
    void popFront() {
        head_ = (head_ + 1) % kPrefetchWindow;
        --count_;
    }

private:
    TListingPrefetcher& prefetcher_;
    std::array<TListingPrefetcher::TTicket, kPrefetchWindow> tickets_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

// The write lock as a scan takes it: while another thread reads the tree (a repaint holds
// it for a layout and a paint), the scan inspects entries of the listings being read ahead,
// work that waits for it anyway, instead of waiting idle.
class TScanWrite {
public:
    TScanWrite(TNodeProxy& lock, TListingPrefetcher& prefetcher) : lock_(lock) {
        while (!lock_.tryBeginWrite()) {
            if (!prefetcher.helpWithReading()) {
                lock_.beginWrite();
                return;
            }
        }
    }
    ~TScanWrite() { lock_.endWrite(); }
    TScanWrite(const TScanWrite&) = delete;
    TScanWrite& operator=(const TScanWrite&) = delete;

private:
    TNodeProxy& lock_;
};

// Files applied under one write hold: short enough for a waiting repaint not to notice,
// long enough that the lock round and the walk up the ancestors are paid rarely.
constexpr int kFilesPerWrite = 64;

// A run of file entries of one folder applied under one write hold and one size batch.
class TFileGroup {
public:
    // `filesPerWrite` is 1 where a file's own work may wait (reading its streams).
    TFileGroup(TFolderNode& folder, int filesPerWrite, TListingPrefetcher& prefetcher)
        : folder_(folder), filesPerWrite_(filesPerWrite), prefetcher_(prefetcher) {}
    ~TFileGroup() { close(); }
    TFileGroup(const TFileGroup&) = delete;
    TFileGroup& operator=(const TFileGroup&) = delete;

    bool isOpen() const { return write_.has_value(); }
    // Takes the write lock and opens the batch; false (and closed) when the folder left the
    // tree while this thread waited for the lock.
    bool open() {
        write_.emplace(*folder_.getProxy(), prefetcher_);
        if (folder_.isDestroyed()) {
            write_.reset();
            return false;
        }
        batch_.emplace(folder_);
        return true;
    }
    // Counts an applied file; the group closes when full.
    void counted() {
        if (++count_ >= filesPerWrite_) {
            close();
        }
    }
    // Passes the sizes up, then lets other threads in.
    void close() {
        batch_.reset();
        write_.reset();
        count_ = 0;
    }

private:
    TFolderNode& folder_;
    const int filesPerWrite_;
    TListingPrefetcher& prefetcher_;
    std::optional<TScanWrite> write_;
    std::optional<TSizeBatch> batch_;
    int count_ = 0;
};

bool isSubfolderEntry(const platform::TFindData& entry) {
    return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !isDotOrDotDot(entry.name);
}

} // namespace

class TFolderScan {
public:
    explicit TFolderScan(TScanControl& thread) : thread_(thread), stackLowEnd_(platform::stackLowEnd()) {}

    // Scans `folder`, whose directory is `parentFd`'s entry of the folder's name (or found by
    // its path when `parentFd` is negative). `listing` is its listing when it was read ahead
    // (with `listingError` the code of that read), else null. `parkedParent` is the parent's
    // listing when the parent parked its directory for this scan, which reopens it on return.
    // Throws std::system_error when the process runs out of descriptors or memory.
    void scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd,
              std::unique_ptr<TFolderListing> listing, int listingError,
              TFolderListing* parkedParent = nullptr);

private:
    // `created` counts the children this scan created; on a first scan, entries are looked
    // up only once the folder holds others (added meanwhile by a watch thread).
    bool applyFolderEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count,
                          bool firstScan, int32_t& created, uint8_t childTags, TFolderNode*& child);
    bool applyFileEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count, bool firstScan,
                        int32_t& created, uint8_t childTags, bool scanADS, int folderFd);
    void removeVanished(TFolderNode& folder);

    TScanControl& thread_;
    TListingPrefetcher prefetcher_;
    size_t outstanding_ = 0;      // listings asked for and not yet taken or dropped
    int depth_ = 0;               // folders being scanned, the start folder included
    const uintptr_t stackLowEnd_; // of the thread that scans (see platform::stackRoomLeft)
};

void TFolderNode::scanFolder(TScanControl& thread, uint8_t inheritedTags) {
    TFolderScan(thread).scan(*this, inheritedTags, -1, nullptr, 0);
}

void TFolderScan::scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd,
                       std::unique_ptr<TFolderListing> listing, int listingError,
                       TFolderListing* parkedParent) {
    // On every way out, the parent's directory is reopened from this one (while it is open).
    const TScopeExit unparkParent([&] {
        if (parkedParent) {
            parkedParent->unparkFromChild(listing ? listing->fd() : -1);
        }
    });
    ++depth_;
    const TScopeExit leaveLevel([this] { --depth_; });
    if (platform::stackRoomLeft(stackLowEnd_) < kStackReserve) {
        // One level more could overflow the stack: the scan fails rather than the process.
        throw std::runtime_error("Unable to examine " + folder.getFullPath() + ": folders nest deeper (" +
                                 std::to_string(depth_) + " levels) than the scan's stack holds");
    }
    TNodeProxy& lock = *folder.getProxy();
    const bool scanADS = thread_.readScanADS();
    const bool firstScan = folder.getChildCount() == 0;
    const TNodeHold hold(&folder);
    if (!waitWhile(lock, thread_, folder, [&] { return folder.isScanning(); })) {
        return;
    }
    folder.setScanning(true);
    const TScopeExit scanEnds([&folder] { folder.setScanning(false); });
    if (thread_.isTerminated()) {
        return;
    }

    int error = listingError;
    if (!listing) {
        const std::string name(folder.getName());
        const std::string itself(".");
        // A folder scanned on its own (a new folder the watch met, say) is opened from the
        // root one name at a time: a folder on the way swapped for a link meanwhile must
        // not lead the scan outside the root.
        std::optional<TNodeLocation> location;
        if (parentFd < 0 && folder.getParent()) {
            location = locateNode(folder);
        }
        // Only a start folder without a parent is opened by its path; a walk up the
        // ancestors for every folder would cost per level.
        const std::string path = parentFd < 0 && !location ? folder.getFullPath() : std::string();
        listing = std::make_unique<TFolderListing>();
        const TReadReleaser released(lock);
        platform::UniqueFd opened;
        if (location) {
            opened = openLocatedFolder(*location);
            parentFd = opened.get();
        }
        error = location && !opened.valid() ? errno : listing->read(parentFd, location ? itself : name, path);
    }
    if (folder.isDestroyed()) {
        return;
    }
    if (error != 0) {
        if (isResourceError(error)) {
            throw std::system_error(error, std::generic_category(),
                                    "Unable to examine " + folder.getFullPath());
        }
        logEvent(LOG_WARN, "Unable to examine " + folder.getFullPath(), static_cast<uint32_t>(error));
        return; // the folder keeps the children it had
    }

    if (firstScan && listing->entries().size() > 1) {
        // One list of the right size instead of doubling, for this tree and the views' mirrors.
        const TWriteGuard write(lock);
        if (folder.isDestroyed()) {
            return;
        }
        folder.reserveChildren(listing->entries().size());
    }

    // Children are told the tags of every ancestor, this folder's included.
    const uint8_t childTags = inheritedTags | folder.getTags();
    const bool deep = depth_ > kHeldLevels;
    int32_t count = 0;
    int32_t created = 0;
    TPendingListings pending(prefetcher_);
    // A large folder's next chunk is listed on the prefetch thread while this one is applied.
    TPendingListings chunkAhead(prefetcher_);
    // Declared after the listings asked for, so that it closes (letting other threads in)
    // before they are dropped.
    TFileGroup files(folder, scanADS ? 1 : kFilesPerWrite, prefetcher_);
    // Chunk by chunk; the entry count (the lookup hint) runs on across chunks.
    do {
        const std::vector<platform::TFindData>& entries = listing->entries();
        if (listing->hasMore()) {
            chunkAhead.push(prefetcher_.requestChunk(*listing));
        }
        size_t nextToRequest = 0; // entry index from which to look for subfolders to read ahead
        // Asks for the listings of the subfolders from entry `from` on. High in the tree, a
        // window of them; deep in it, only the next one, and only when enough entries come
        // before it for its read to overlap their work: its request is taken before this
        // directory is parked, which no request may name.
        const auto requestAhead = [&](size_t from) {
            nextToRequest = std::max(nextToRequest, from);
            if (deep) {
                if (!pending.empty() || outstanding_ >= kMaxPrefetched) {
                    return;
                }
                size_t next = nextToRequest;
                while (next < entries.size() && !isSubfolderEntry(entries[next])) {
                    ++next;
                }
                if (next < entries.size() && next - from >= kOverlapEntries) {
                    pending.push(prefetcher_.request(listing->fd(), std::string(entries[next].name)));
                    ++outstanding_;
                    nextToRequest = next + 1;
                }
                return;
            }
            while (nextToRequest < entries.size() && !pending.full() && outstanding_ < kMaxPrefetched) {
                const platform::TFindData& ahead = entries[nextToRequest++];
                if (isSubfolderEntry(ahead)) {
                    pending.push(prefetcher_.request(listing->fd(), std::string(ahead.name)));
                    ++outstanding_;
                }
            }
        };
        // Read while the entries before the first subfolders are applied.
        requestAhead(0);
        // Deep in a tree, the chunk's last subfolder entry (see closeForGood).
        size_t lastSubfolder = entries.size();
        for (size_t i = entries.size(); deep && i-- > 0;) {
            if (isSubfolderEntry(entries[i])) {
                lastSubfolder = i;
                break;
            }
        }
        for (const platform::TFindData& entry : entries) {
            if (!files.isOpen()) {
                const TReadReleaser letWritersIn(lock);
            }
            if (folder.isDestroyed() || thread_.isTerminated()) {
                return; // no removal pass after an interruption
            }
            if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                continue; // links and mount points are neither entered nor counted
            }
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (isDotOrDotDot(entry.name)) {
                    ++count;
                    continue;
                }
                files.close();
                // Keep the listings of the next few subfolders coming.
                const size_t index = static_cast<size_t>(&entry - entries.data());
                requestAhead(index);
                TFolderNode* child = nullptr;
                if (!applyFolderEntry(folder, entry, count, firstScan, created, childTags, child)) {
                    return;
                }
                std::unique_ptr<TFolderListing> childListing;
                int childError = 0;
                if (nextToRequest > index && !pending.empty()) {
                    // Requests go in entry order, so this entry's is the oldest one pending.
                    const TReadReleaser released(lock);
                    childListing = prefetcher_.take(pending.front(), childError);
                    pending.popFront();
                    --outstanding_;
                    // The listing may predate the folder's watch, which its node-added
                    // notification has just placed: if the folder changed since this scan
                    // inspected it, what changed in between is only seen by listing it again.
                    if (childListing &&
                        platform::lastWriteTimeOf(childListing->fd()) != entry.lastWriteTime) {
                        childListing.reset();
                        childError = 0;
                    }
                }
                if (folder.isDestroyed()) {
                    return;
                }
                TFolderListing* parked = nullptr;
                bool closedForGood = false;
                if (deep && pending.empty() && chunkAhead.empty()) {
                    const TReadReleaser released(lock);
                    if (!childListing) {
                        // Opened from this directory before it closes for the subfolder's scan.
                        const std::string name(child->getName());
                        childListing = std::make_unique<TFolderListing>();
                        childError = childListing->read(listing->fd(), name, std::string());
                    }
                    if (childError == 0) {
                        // After the last subfolder nothing is opened from this directory
                        // (unless streams are read through it): it closes for good instead
                        // of being reopened (a chain of folders costs one open per level).
                        if (index == lastSubfolder && !listing->hasMore() && !scanADS) {
                            closedForGood = listing->closeForGood();
                        } else if (listing->park()) {
                            parked = listing.get();
                        }
                    }
                }
                if (folder.isDestroyed()) {
                    return;
                }
                scan(*child, childTags, listing->fd(), std::move(childListing), childError, parked);
                if (listing->fd() < 0 && !closedForGood) {
                    // Its directory could not be reopened: the tree changed above the subfolder.
                    logEvent(LOG_WARN, "Unable to examine " + folder.getFullPath(), ESTALE);
                    return;
                }
                if (!closedForGood) {
                    requestAhead(index + 1); // the next subfolders, read while the files between go in
                }
            } else {
                if (!files.isOpen() && !files.open()) {
                    return;
                }
                if (!applyFileEntry(folder, entry, count, firstScan, created, childTags, scanADS,
                                    listing->fd())) {
                    return;
                }
                files.counted();
            }
            ++count;
        }
        files.close(); // the next chunk may take a while to come
        if (!chunkAhead.empty()) {
            const TReadReleaser released(lock);
            listing->helpReadAhead();
            chunkAhead.cancelAll(); // waits for the chunk being read; one not started is read below
        }
    } while (listing->readMore());
    if (!firstScan) {
        removeVanished(folder);
    } else {
        const TWriteGuard write(lock);
        if (!folder.isDestroyed()) {
            folder.compactChildren();
        }
    }
}

bool TFolderScan::applyFolderEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count,
                                   bool firstScan, int32_t& created, uint8_t childTags, TFolderNode*& child) {
    TNodeProxy& lock = *folder.getProxy();
    const TScanWrite write(lock, prefetcher_);
    if (folder.isDestroyed()) {
        return false; // ended while this thread waited for the write lock
    }
    const bool lookUp = !firstScan || folder.getChildCount() != created;
    TFileSystemNode* existing = lookUp ? folder.findChild(entry.name, count) : nullptr;
    if (existing && existing->isFolder()) {
        if (!firstScan) {
            existing->markSeen(); // a first scan has no removal pass to clear it
        }
        child = static_cast<TFolderNode*>(existing);
        return true;
    }
    if (existing) {
        // A file replaced by a folder of the same name: the old node goes.
        lock.notifyRemoved(existing);
        TFileSystemNode::destroy(existing);
        settleHardLinks(lock);
    }
    child = TFolderNode::create(&lock, &folder, entry.name);
    ++created;
    if (!firstScan) {
        child->markSeen();
    }
    lock.notifyAdded(child, childTags);
    return true;
}

bool TFolderScan::applyFileEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count,
                                 bool firstScan, int32_t& created, uint8_t childTags, bool scanADS,
                                 int folderFd) {
    TNodeProxy& lock = *folder.getProxy();
    // The entry carries every size the file needs (computeFileSize only opens a path
    // without one), so no path is built per file.
    constexpr std::string_view kNoPath;
    const TWriteGuard write(lock);
    if (folder.isDestroyed()) {
        return false;
    }
    const bool lookUp = !firstScan || folder.getChildCount() != created;
    TFileSystemNode* existing = lookUp ? folder.findChild(entry.name, count) : nullptr;
    TFileSystemNode* node = nullptr;
    if (existing && existing->isFile()) {
        auto* file = static_cast<TFileNode*>(existing);
        TFileSystemNode* sized = file->entrySizedNode();
        const TFileModifiedAttributes before = sized->recordSizes();
        file->updateFromFindData(kNoPath, entry);
        if (firstScan) {
            file->clearSeen(); // a first scan has no removal pass to clear it
        }
        file->notifyEntryChanged(lock, childTags, sized, before);
        if (scanADS && file->getChildCount() > 0) {
            file->scanStreams(thread_, childTags, folderFd);
        }
        node = file;
    } else {
        if (existing) {
            // A folder replaced by a file of the same name: the old subtree goes. It may
            // still be scanned by another thread; that scan notices and stops.
            lock.notifyRemoved(existing);
            TFileSystemNode::destroy(existing);
        }
        TFileNode::Info info;
        info.size = computeFileSize(kNoPath, entry.attributes, &entry, entry.size, false);
        info.diskSize = entry.allocatedSize;
        info.shareCount = shareCountFor(entry.linkCount);
        info.attributes = entry.attributes;
        info.creationTime = entry.creationTime;
        info.lastAccessTime = entry.lastAccessTime;
        info.lastWriteTime = entry.lastWriteTime;
        TFileNode* file = TFileNode::create(&lock, &folder, entry.name, info);
        file->joinLinks(entry, info.size);
        ++created;
        if (!firstScan) {
            file->markSeen();
        }
        lock.notifyAdded(file, childTags);
        if (scanADS) {
            file->scanStreams(thread_, childTags, folderFd);
        }
        node = file;
    }
    thread_.addProgress(node->getDiskSize());
    settleHardLinks(lock); // a name replaced above may have left its inode's other names
    return true;
}

void TFolderScan::removeVanished(TFolderNode& folder) {
    TNodeProxy& lock = *folder.getProxy();
    for (int32_t index = folder.getChildCount() - 1; index >= 0; --index) {
        if (index >= folder.getChildCount()) {
            continue; // the list shrank while this thread waited
        }
        TFileSystemNode* child = folder.getChild(index);
        if (child->isSeen()) {
            child->clearSeen();
            continue;
        }
        const TNodeHold childHold(child);
        if (!waitWhile(lock, thread_, folder, [child] {
                return !child->isDestroyed() && (child->isScanning() || child->isSubtreeScanning());
            })) {
            return;
        }
        const TWriteGuard write(lock);
        if (folder.isDestroyed()) {
            return;
        }
        if (child->isDestroyed() || child->getParent() != &folder) {
            continue; // another thread removed it meanwhile
        }
        lock.notifyRemoved(child);
        TFileSystemNode::destroy(child); // its memory stays until childHold goes
        settleHardLinks(lock);           // the other names of a hard link it held count more now
    }
}

} // namespace voluscope

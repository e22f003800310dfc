// Folder scanning: fills and refreshes a folder's subtree from the file system.
//
// Each folder is listed in one go with the tree lock released (the listing does every
// blocking call: open, read, statx per entry), then its entries are applied one by one,
// each under the write lock, letting waiting writers in between entries. The listings of
// the next few subfolders are read ahead on a second thread meanwhile, so that the system
// calls of listing and the tree work run side by side. A folder's directory stays open
// while its subfolders are scanned, so they are opened relative to it: names need no
// valid UTF-8 and trees may be deeper than PATH_MAX.
#include "model/fileNode.h"
#include "model/folderListing.h"
#include "model/folderNode.h"
#include "model/nodeLocation.h"
#include "platform/directoryReader.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "util/log.h"
#include "util/scopeExit.h"
#include "util/treeLock.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace voluscope {

namespace {

constexpr auto kScanWait = std::chrono::milliseconds(10);
// Subfolders of one folder whose listings are read ahead of the scan.
constexpr size_t kPrefetchWindow = 8;
// Listings read ahead and not yet used, over the whole scan: each holds a directory open.
constexpr size_t kMaxPrefetched = 64;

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

// The listings one folder has asked for and not yet used; dropped when the folder's scan
// ends early, before its directory closes.
class TPendingListings {
public:
    explicit TPendingListings(TListingPrefetcher& prefetcher) : prefetcher_(prefetcher) {}
    ~TPendingListings() { cancelAll(); }
    // Drops every request, waiting for one being read.
    void cancelAll() {
        for (const TListingPrefetcher::TTicket ticket : tickets_) {
            prefetcher_.cancel(ticket);
        }
        tickets_.clear();
    }
    TPendingListings(const TPendingListings&) = delete;
    TPendingListings& operator=(const TPendingListings&) = delete;

    std::deque<TListingPrefetcher::TTicket>& tickets() { return tickets_; }

private:
    TListingPrefetcher& prefetcher_;
    std::deque<TListingPrefetcher::TTicket> tickets_;
};

bool isSubfolderEntry(const platform::TFindData& entry) {
    return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !isDotOrDotDot(entry.name);
}

} // namespace

class TFolderScan {
public:
    explicit TFolderScan(TScanControl& thread) : thread_(thread) {}

    // Scans `folder`, whose directory is `parentFd`'s entry of the folder's name (or found by
    // its path when `parentFd` is negative). `listing` is its listing when it was read ahead
    // (with `listingError` the code of that read), else null.
    void scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd,
              std::unique_ptr<TFolderListing> listing, int listingError);

private:
    // `created` counts the children this scan created; on a first scan, entries are looked
    // up only once the folder holds others (added meanwhile by a watch thread).
    bool applyFolderEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count,
                          bool firstScan, int32_t& created, uint8_t childTags, TFolderNode*& child);
    bool applyFileEntry(TFolderNode& folder, const platform::TFindData& entry, int32_t count, bool firstScan,
                        int32_t& created, uint8_t childTags, bool scanADS, std::string& childPath,
                        size_t folderPathLength);
    void removeVanished(TFolderNode& folder);

    TScanControl& thread_;
    TListingPrefetcher prefetcher_;
    size_t outstanding_ = 0; // listings asked for and not yet taken or dropped
};

void TFolderNode::scanFolder(TScanControl& thread, uint8_t inheritedTags) {
    TFolderScan(thread).scan(*this, inheritedTags, -1, nullptr, 0);
}

void TFolderScan::scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd,
                       std::unique_ptr<TFolderListing> listing, int listingError) {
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

    const std::string path = folder.getFullPath();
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
        logEvent(LOG_WARN, "Unable to examine " + path, static_cast<uint32_t>(error));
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
    std::string childPath = path;
    if (childPath.empty() || childPath.back() != '/') {
        childPath += '/';
    }
    const size_t folderPathLength = childPath.size();
    int32_t count = 0;
    int32_t created = 0;
    TPendingListings pending(prefetcher_);
    // A large folder's next chunk is listed on the prefetch thread while this one is applied.
    TPendingListings chunkAhead(prefetcher_);
    // Chunk by chunk; the entry count (the lookup hint) runs on across chunks.
    do {
        const std::vector<platform::TFindData>& entries = listing->entries();
        if (listing->hasMore()) {
            chunkAhead.tickets().push_back(prefetcher_.requestChunk(*listing));
        }
        size_t nextToRequest = 0; // entry index from which to look for subfolders to read ahead
        for (const platform::TFindData& entry : entries) {
            { const TReadReleaser letWritersIn(lock); }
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
                // Keep the listings of the next few subfolders coming.
                const size_t index = static_cast<size_t>(&entry - entries.data());
                nextToRequest = std::max(nextToRequest, index);
                while (nextToRequest < entries.size() && pending.tickets().size() < kPrefetchWindow &&
                       outstanding_ < kMaxPrefetched) {
                    const platform::TFindData& ahead = entries[nextToRequest++];
                    if (isSubfolderEntry(ahead)) {
                        pending.tickets().push_back(
                            prefetcher_.request(listing->fd(), std::string(ahead.name)));
                        ++outstanding_;
                    }
                }
                TFolderNode* child = nullptr;
                if (!applyFolderEntry(folder, entry, count, firstScan, created, childTags, child)) {
                    return;
                }
                std::unique_ptr<TFolderListing> childListing;
                int childError = 0;
                if (nextToRequest > index && !pending.tickets().empty()) {
                    // Requests go in entry order, so this entry's is the oldest one pending.
                    const TReadReleaser released(lock);
                    childListing = prefetcher_.take(pending.tickets().front(), childError);
                    pending.tickets().pop_front();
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
                scan(*child, childTags, listing->fd(), std::move(childListing), childError);
            } else if (!applyFileEntry(folder, entry, count, firstScan, created, childTags, scanADS,
                                       childPath, folderPathLength)) {
                return;
            }
            ++count;
        }
        if (!chunkAhead.tickets().empty()) {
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
    const TWriteGuard write(lock);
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
                                 std::string& childPath, size_t folderPathLength) {
    TNodeProxy& lock = *folder.getProxy();
    childPath.resize(folderPathLength);
    childPath += entry.name;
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
        file->updateFromFindData(childPath, entry);
        if (firstScan) {
            file->clearSeen(); // a first scan has no removal pass to clear it
        }
        file->notifyEntryChanged(lock, childTags, sized, before);
        if (scanADS && file->getChildCount() > 0) {
            file->scanStreams(thread_, childTags);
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
        info.size = computeFileSize(childPath, entry.attributes, &entry, entry.size, false);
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
            file->scanStreams(thread_, childTags);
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

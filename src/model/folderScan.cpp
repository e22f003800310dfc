// Folder scanning: fills and refreshes a folder's subtree from the file system.
//
// Each folder is listed in one go with the tree lock released (the listing does every
// blocking call: open, read, statx per entry), then its entries are applied one by one,
// each under the write lock, letting waiting writers in between entries. A folder's
// directory stays open while its subfolders are scanned, so they are opened relative to
// it: names need no valid UTF-8 and trees may be deeper than PATH_MAX.
#include "model/Filenode.h"
#include "model/Foldernode.h"
#include "platform/directoryReader.h"
#include "platform/fileAttributes.h"
#include "util/log.h"
#include "util/scopeExit.h"
#include "util/treeLock.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace voluscope {

namespace {

constexpr auto kScanWait = std::chrono::milliseconds(10);

bool isDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

// The entries of one directory, read before any of them is applied.
class Listing {
public:
    // Reads the directory `name` inside `parentFd`, or the one at `path` when there is no
    // parent descriptor. Returns 0 or the errno code of the failure.
    int read(int parentFd, const std::string& name, const std::string& path) {
        platform::DirectoryReader reader;
        const bool opened = parentFd >= 0 ? reader.openAt(parentFd, name.c_str()) : reader.open(path);
        if (!opened) {
            return reader.error();
        }
        platform::TFindData entry;
        std::vector<uint32_t> nameOffsets;
        while (reader.next(entry)) {
            nameOffsets.push_back(static_cast<uint32_t>(names_.size()));
            names_.append(entry.name);
            names_.push_back('\0'); // so that a name can be handed to openat as it stands
            entries_.push_back(entry);
        }
        // The name views pointed into the reader's buffer; point them into our copy.
        for (size_t i = 0; i < entries_.size(); ++i) {
            entries_[i].name = std::string_view(names_.data() + nameOffsets[i], entries_[i].name.size());
        }
        directory_ = reader.detachDescriptor();
        return 0;
    }

    const std::vector<platform::TFindData>& entries() const { return entries_; }
    int fd() const { return directory_.get(); }

private:
    std::string names_;
    std::vector<platform::TFindData> entries_;
    platform::UniqueFd directory_;
};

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

} // namespace

class TFolderScan {
public:
    explicit TFolderScan(TScanControl& thread) : thread_(thread) {}

    void scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd);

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
};

void TFolderNode::scanFolder(TScanControl& thread, uint8_t inheritedTags) {
    TFolderScan(thread).scan(*this, inheritedTags, -1);
}

void TFolderScan::scan(TFolderNode& folder, uint8_t inheritedTags, int parentFd) {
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
    const std::string name(folder.getName());
    Listing listing;
    int error = 0;
    {
        const TReadReleaser released(lock);
        error = listing.read(parentFd, name, path);
    }
    if (folder.isDestroyed()) {
        return;
    }
    if (error != 0) {
        logEvent(LOG_WARN, "Unable to examine " + path, static_cast<uint32_t>(error));
        return; // the folder keeps the children it had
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
    for (const platform::TFindData& entry : listing.entries()) {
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
            TFolderNode* child = nullptr;
            if (!applyFolderEntry(folder, entry, count, firstScan, created, childTags, child)) {
                return;
            }
            scan(*child, childTags, listing.fd());
        } else if (!applyFileEntry(folder, entry, count, firstScan, created, childTags, scanADS, childPath,
                                   folderPathLength)) {
            return;
        }
        ++count;
    }
    if (!firstScan) {
        removeVanished(folder);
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
        file->updateFromFindData(childPath, entry);
        if (firstScan) {
            file->clearSeen(); // a first scan has no removal pass to clear it
        }
        lock.notifyModified(file, childTags, TFileModifiedAttributes{});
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
        info.diskSize = folder.roundToCluster(info.size);
        info.attributes = entry.attributes;
        info.creationTime = entry.creationTime;
        info.lastAccessTime = entry.lastAccessTime;
        info.lastWriteTime = entry.lastWriteTime;
        TFileNode* file = TFileNode::create(&lock, &folder, entry.name, info);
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
    }
}

} // namespace voluscope

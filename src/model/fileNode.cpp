// File nodes: creation, refresh of one file's information, and the reading of a file's
// alternate data streams into child nodes.
#include "model/fileNode.h"

#include "model/nodeLocation.h"
#include "platform/folderBeneath.h"

#include "model/streamReader.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "util/log.h"
#include "util/scopeExit.h"
#include "util/treeLock.h"

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace voluscope {

namespace {

constexpr std::string_view kMainDataName = "::$DATA";
constexpr auto kScanWait = std::chrono::milliseconds(10);

} // namespace

TFileNode::TFileNode(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name, const Info& info)
    : TFileSystemNode(proxy, parent, name, info, TChildSlot::outsideArena) {}

TFileNode* TFileNode::create(TNodeProxy* proxy, TFileSystemNode* parent, std::string_view name,
                             const Info& info) {
    static_assert(sizeof(TFileNode) == sizeof(TFileSystemNode), "the name is stored in the node's block");
    static_assert(sizeof(TFileNode) == sizeof(TFileSystemNode), "node classes add no fields");
    return ::new (allocate(proxy, sizeof(TFileNode), name.size(), TChildSlot::outsideArena))
        TFileNode(proxy, parent, name, info);
}

TTreeMapNode* TFileNode::createTreeMapNode(TTreeMapNodeFactory& factory, TTreeMapNode* parent) {
    return factory.createFileTreeMapNode(parent, this);
}

int64_t computeFileSize(std::string_view path, uint32_t attributes, const platform::TFindData* info,
                        int64_t findSize, bool quiet) {
    if ((attributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_OFFLINE)) ==
        0) {
        return findSize;
    }
    if (info) {
        return info->allocatedSize;
    }
    platform::TFindData examined;
    if (const int code = platform::queryFileInfo(std::string(path), examined); code != 0) {
        if (!quiet) {
            logEvent(LOG_ERROR, "Unable to get compressed file size for " + std::string(path),
                     static_cast<uint32_t>(code));
        }
        return 0;
    }
    return examined.allocatedSize;
}

void TFileNode::applyShare(uint8_t share, int64_t size, int64_t allocated) {
    TFileSystemNode* sized = entrySizedNode();
    setShareCount(share);
    sized->setShareCount(share);
    sized->setSizes(size / share, allocated / share);
}

void TFileNode::applyEntry(const platform::TFindData& info, int64_t size) {
    applyShare(shareCountFor(info.linkCount), size, info.allocatedSize);
    // A stream host's sizes are the sums over its children: the entry describes the main
    // data, which its first child holds, with the file's attributes.
    entrySizedNode()->setAttributes(info.attributes);
    for (TFileSystemNode* node : {entrySizedNode(), static_cast<TFileSystemNode*>(this)}) {
        node->setCreationTime(info.creationTime);
        node->setLastAccessTime(info.lastAccessTime);
        node->setLastWriteTime(info.lastWriteTime);
    }
    joinLinks(info, size);
}

void TFileNode::updateFromFindData(std::string_view path, const platform::TFindData& entry) {
    const int64_t size = computeFileSize(path, entry.attributes, &entry, entry.size, false);
    markSeen();
    applyEntry(entry, size);
    touchChangeTickUpwards();
}

namespace {

// Gives every name of `group` but `except` the share `share` of the file's whole sizes,
// telling the views what changed.
void divideNames(TNodeProxy& proxy, THardLinks::TGroup& group, uint8_t share, int64_t size, int64_t allocated,
                 const TFileSystemNode* except) {
    group.share = share;
    group.size = size;
    group.allocated = allocated;
    const std::vector<TFileSystemNode*> names = group.names;
    for (TFileSystemNode* name : names) {
        if (name == except || !name->isFile()) {
            continue;
        }
        auto* file = static_cast<TFileNode*>(name);
        TFileSystemNode* sized = file->entrySizedNode();
        if (file->getShareCount() == share && sized->getStoredSize() == size / share &&
            sized->getStoredDiskSize() == allocated / share) {
            continue;
        }
        const TFileModifiedAttributes before = sized->recordSizes();
        file->applyShare(share, size, allocated);
        file->touchChangeTickUpwards();
        file->notifyEntryChanged(proxy, file->getInheritedTags(), sized, before);
    }
}

} // namespace

void TFileNode::joinLinks(const platform::TFindData& entry, int64_t size) {
    TNodeProxy* proxy = getProxy();
    if (!proxy || (entry.linkCount <= 1 && !isLinked())) {
        return; // a file with one name that never had more: nothing to share
    }
    THardLinks::TGroup& group = proxy->hardLinks().record(this, entry.inode);
    setLinked(true);
    const uint8_t share = shareCountFor(entry.linkCount);
    if (group.share != share) {
        divideNames(*proxy, group, share, size, entry.allocatedSize, this);
    }
    group.size = size;
    group.allocated = entry.allocatedSize;
}

void settleHardLinks(TNodeProxy& proxy) {
    THardLinks& links = proxy.hardLinks();
    if (!links.hasOrphans()) {
        return;
    }
    for (const uint64_t inode : links.takeOrphans()) {
        THardLinks::TGroup* group = links.find(inode);
        if (!group) {
            continue;
        }
        // Any remaining name tells the file's link count now; a name that is gone too or
        // holds another file by now has a change of its own coming.
        const std::vector<TFileSystemNode*> names = group->names;
        for (const TFileSystemNode* name : names) {
            const std::string path = name->getFullPath();
            platform::TFindData info;
            if (platform::queryFileInfo(path, info) != 0 || info.inode != inode) {
                continue;
            }
            const int64_t size = computeFileSize(path, info.attributes, &info, info.size, true);
            divideNames(proxy, *group, shareCountFor(info.linkCount), size, info.allocatedSize, nullptr);
            break;
        }
    }
}

void TFileNode::notifyEntryChanged(TNodeProxy& proxy, uint8_t inheritedTags, TFileSystemNode* sized,
                                   const TFileModifiedAttributes& before) {
    if (sized == this) {
        proxy.notifyModified(this, inheritedTags, before);
        return;
    }
    proxy.notifyModified(sized, static_cast<uint8_t>(inheritedTags | getTags()), before);
    proxy.notifyModified(this, inheritedTags, TFileModifiedAttributes{});
}

bool TFileNode::refreshInfo(bool quiet) {
    TFileSystemNode* parent = getParent();
    if (isStreamNode()) {
        // A stream lives in its file's attributes; its size comes from the stream list.
        const TFileSystemNode* folderOfHost = parent ? parent->getParent() : nullptr;
        if (!folderOfHost) {
            return false;
        }
        // Reached from the root without following a link, as the file's own sizes are below.
        const platform::UniqueFd folder = openLocatedFolder(locateNode(*folderOfHost));
        if (!folder.valid()) {
            return false;
        }
        const auto streams =
            streamReader().getStreams(folder.get(), parent->getName(), parent->getFullPath());
        if (!streams) {
            return false;
        }
        for (const TADS_Info& stream : *streams) {
            if (stream.streamName == getName()) {
                setSizes(stream.streamSize / getShareCount(),
                         roundToCluster(stream.streamSize) / getShareCount());
                touchChangeTickUpwards();
                return true;
            }
        }
        return false;
    }
    const bool mainData = getName() == kMainDataName && parent && parent->isFile();
    if (mainData) {
        // The main data of a stream host is refreshed with its file, whose name it is.
        return static_cast<TFileNode*>(parent)->refreshInfo(quiet);
    }
    if (!parent) {
        return false;
    }
    // The file's folder is reached from the root without following a link: a folder on the
    // way swapped for a link must not let the file's sizes be read from outside the root.
    const platform::UniqueFd folder = openLocatedFolder(locateNode(*parent));
    platform::TFindData info;
    if (!folder.valid() || platform::queryFileInfoAt(folder.get(), std::string(getName()), info) != 0) {
        return false;
    }
    const std::string path = getFullPath(); // for messages only: the entry carries every size
    const int64_t size = computeFileSize(path, info.attributes, &info, info.size, quiet);
    applyEntry(info, size);
    touchChangeTickUpwards();
    return true;
}

void TFileNode::scanStreams(TScanControl& thread, uint8_t inheritedTags, int folderFd) {
    TNodeProxy& lock = *getProxy();
    const TNodeHold hold(this);
    while (isScanning()) {
        {
            const TReadReleaser released(lock);
            std::this_thread::sleep_for(kScanWait);
        }
        if (thread.isTerminated() || isDestroyed()) {
            return;
        }
    }
    setScanning(true);
    const TScopeExit scanEnds([this] { setScanning(false); });
    const bool firstScan = getChildCount() == 0;
    platform::UniqueFd located;
    if (folderFd < 0) {
        const TFileSystemNode* parent = getParent();
        if (!parent) {
            return;
        }
        located = openLocatedFolder(locateNode(*parent));
        if (!located.valid()) {
            return;
        }
        folderFd = located.get();
    }
    const auto streams = streamReader().getStreams(folderFd, getName(), getFullPath());
    if (!streams) {
        return;
    }

    uint32_t savedAttributes = 0;
    if (firstScan) {
        // A plain file becomes a stream host: views drop the plain element and add the
        // container, then its main data.
        const TWriteGuard write(lock);
        lock.notifyRemoved(this);
        const int64_t savedSize = getSize();
        const int64_t savedDiskSize = getDiskSize();
        savedAttributes = getAttributes();
        setSizes(0, 0);
        setAttributes(0);
        setContainerOverride(true);
        lock.notifyAdded(this, inheritedTags);
        Info mainData;
        mainData.size = savedSize;
        mainData.diskSize = savedDiskSize;
        mainData.attributes = savedAttributes;
        // The saved sizes are the file's share already: stored as they are, with its divisor.
        TFileNode* main = create(getProxy(), this, kMainDataName, mainData);
        main->setShareCount(getShareCount());
        lock.notifyAdded(main, inheritedTags);
        setContainerOverride(false);
    }

    int32_t count = 0;
    for (const TADS_Info& stream : *streams) {
        const TWriteGuard write(lock);
        if (isDestroyed()) {
            return;
        }
        TFileSystemNode* existing = firstScan ? nullptr : findChild(stream.streamName, count);
        if (existing) {
            const TFileModifiedAttributes before = existing->recordSizes();
            existing->markSeen();
            // A stream belongs to the file's inode: its names share it like the main data.
            existing->setShareCount(getShareCount());
            existing->setSizes(stream.streamSize / getShareCount(),
                               roundToCluster(stream.streamSize) / getShareCount());
            existing->touchChangeTickUpwards();
            lock.notifyModified(existing, inheritedTags, before);
        } else {
            Info info;
            info.size = stream.streamSize;
            info.diskSize = roundToCluster(stream.streamSize);
            info.attributes = savedAttributes;
            info.streamNode = true;
            info.shareCount = getShareCount();
            TFileNode* node = create(getProxy(), this, stream.streamName, info);
            if (!firstScan) {
                node->markSeen();
            }
            lock.notifyAdded(node, inheritedTags);
        }
        ++count;
    }
}

} // namespace voluscope

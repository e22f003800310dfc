// File nodes: creation, refresh of one file's information, and the reading of a file's
// alternate data streams into child nodes.
#include "model/fileNode.h"

#include "model/streamReader.h"
#include "platform/fileAttributes.h"
#include "platform/fileInfo.h"
#include "util/log.h"
#include "util/scopeExit.h"
#include "util/treeLock.h"

#include <chrono>
#include <new>
#include <thread>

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

void TFileNode::applyInfo(const platform::TFindData& info, int64_t size) {
    setSizes(size, roundToCluster(size));
    setAttributes(info.attributes);
    setCreationTime(info.creationTime);
    setLastAccessTime(info.lastAccessTime);
    setLastWriteTime(info.lastWriteTime);
}

void TFileNode::updateFromFindData(std::string_view path, const platform::TFindData& entry) {
    const int64_t size = computeFileSize(path, entry.attributes, &entry, entry.size, false);
    markSeen();
    if (getChildCount() > 0) {
        // A stream host's sizes are the sums over its children: the entry describes the main
        // data, which its first child holds.
        static_cast<TFileNode*>(getChild(0))->applyInfo(entry, size);
        setCreationTime(entry.creationTime);
        setLastAccessTime(entry.lastAccessTime);
        setLastWriteTime(entry.lastWriteTime);
    } else {
        applyInfo(entry, size);
    }
    touchChangeTickUpwards();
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
        if (!parent) {
            return false;
        }
        const auto streams = streamReader().getStreams(parent->getFullPath());
        if (!streams) {
            return false;
        }
        for (const TADS_Info& stream : *streams) {
            if (stream.streamName == getName()) {
                setSizes(stream.streamSize, roundToCluster(stream.streamSize));
                touchChangeTickUpwards();
                return true;
            }
        }
        return false;
    }
    const bool mainData = getName() == kMainDataName && parent && parent->isFile();
    const std::string path = mainData ? parent->getFullPath() : getFullPath();
    platform::TFindData info;
    if (platform::queryFileInfo(path, info) != 0) {
        return false;
    }
    const int64_t size = computeFileSize(path, info.attributes, &info, info.size, quiet);
    if (getChildCount() > 0) {
        static_cast<TFileNode*>(getChild(0))->applyInfo(info, size);
        setCreationTime(info.creationTime);
        setLastAccessTime(info.lastAccessTime);
        setLastWriteTime(info.lastWriteTime);
    } else {
        applyInfo(info, size);
    }
    touchChangeTickUpwards();
    return true;
}

void TFileNode::scanStreams(TScanControl& thread, uint8_t inheritedTags) {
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
    const auto streams = streamReader().getStreams(getFullPath());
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
        mainData.shareCount = getShareCount();
        lock.notifyAdded(create(getProxy(), this, kMainDataName, mainData), inheritedTags);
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
            existing->setSizes(stream.streamSize, roundToCluster(stream.streamSize));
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

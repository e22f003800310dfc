// What a node reaches its root's services through (the tree lock, the drive figures and
// the change notifications), and what a scan needs of the thread it runs on. The scan data
// cache and its worker threads implement these; tests implement them with a real lock and
// a recording sink.
#pragma once

#include "model/hardLinks.h"
#include "model/nodeArena.h"
#include "model/sideChildLists.h"

#include <cstdint>

namespace voluscope {

class TFileSystemNode;
class TTreeMapNode;
struct TFileModifiedAttributes;

// What a listener did with a change: whether it changed its treemap, and the treemap node
// concerned (null when none).
struct TSyncResult {
    bool done = false;
    TTreeMapNode* node = nullptr;
};

class TNodeProxy {
public:
    virtual ~TNodeProxy() = default;

    // The tree lock (see util/treeLock.h for its rules).
    virtual void beginRead() = 0;
    virtual void endRead() = 0;
    virtual void beginWrite() = 0;
    virtual void endWrite() = 0;
    // Whether the calling thread holds the lock (reading or writing); false where the
    // implementation cannot tell.
    virtual bool isHeldByThisThread() const { return false; }

    // Cluster size and total bytes of the root's drive; 0 for a root that is not a drive.
    virtual int64_t getClusterSize() const = 0;
    virtual int64_t getCapacity() const = 0;
    // The drive's free bytes as last read; 0 for a root that is not a drive.
    virtual int64_t getFreeBytes() const = 0;

    // Broadcasts to every listener, on the calling thread, inside its write lock. A removed
    // node is still attached and intact during the call.
    virtual TSyncResult notifyAdded(TFileSystemNode* node, uint8_t inheritedTags) = 0;
    virtual TSyncResult notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                                       const TFileModifiedAttributes& change) = 0;
    virtual TSyncResult notifyRemoved(TFileSystemNode* node) = 0;

    // The memory of the tree's nodes; it goes with the proxy, so the tree must end first.
    TNodeArena& nodeArena() { return nodeArena_; }
    // The children lists of the tree's files that have streams (see sideChildLists.h).
    TSideChildLists& sideChildLists() { return sideChildLists_; }
    // The names of the tree's hard-linked files (see hardLinks.h).
    THardLinks& hardLinks() { return hardLinks_; }
    const THardLinks& hardLinks() const { return hardLinks_; }

private:
    TNodeArena nodeArena_{this};
    TSideChildLists sideChildLists_;
    THardLinks hardLinks_;
};

// The thread a scan runs on: its stop request, its byte counter and the one setting the
// scan reads.
class TScanControl {
public:
    virtual ~TScanControl() = default;
    virtual bool isTerminated() const = 0;
    // Adds `bytes` to the scanned total and returns `bytes`.
    virtual int64_t addProgress(int64_t bytes) = 0;
    // Whether scans read alternate data streams (read once at the start of each folder).
    virtual bool readScanADS() const = 0;
};

} // namespace voluscope

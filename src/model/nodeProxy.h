// What a node reaches its root's services through (the tree lock, the drive figures and
// the change notifications), and what a scan needs of the thread it runs on. The scan data
// cache and its worker threads implement these; tests implement them with a real lock and
// a recording sink.
#pragma once

#include "model/hardLinks.h"
#include "model/nodeArena.h"
#include "model/sideChildLists.h"
#include "util/treeLock.h"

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
    // Takes the write lock only when it is free at once; true when taken (endWrite ends
    // it). A proxy without a lock that others share takes it as beginWrite does.
    virtual bool tryBeginWrite() {
        beginWrite();
        return true;
    }
    virtual void endWrite() = 0;
    // The lock that guards the tree's nodes now, for the checks of the lock rules; null
    // while the tree is private to the one thread that builds it (a scan being loaded from a
    // file) and for proxies without a lock of their own.
    virtual const TTreeLock* guardingLock() const { return nullptr; }
    // Whether the calling thread holds the guarding lock (reading or writing); false
    // without one.
    bool isHeldByThisThread() const {
        const TTreeLock* lock = guardingLock();
        return lock && lock->isHeldByThisThread();
    }
    // Whether the calling thread may read the tree / change it: it holds the guarding lock
    // (for writing, to change), or there is none to hold.
    bool mayReadOnThisThread() const {
        const TTreeLock* lock = guardingLock();
        return !lock || lock->isHeldByThisThread();
    }
    bool mayWriteOnThisThread() const {
        const TTreeLock* lock = guardingLock();
        return !lock || lock->isWrittenByThisThread();
    }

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
    // Broadcasts that the sizes a size batch held back at `folder` have reached its
    // ancestors (see sizeBatch.h): listeners that keep sums of their own pass theirs up too.
    virtual void notifySizesSettled(TFileSystemNode* folder) { (void)folder; }

    // The size batch open on this tree (see sizeBatch.h): its folder (null when none) and
    // the sizes added below the folder that its ancestors have not been given yet.
    struct TSizeBatchState {
        TFileSystemNode* folder = nullptr;
        int64_t size = 0;
        int64_t diskSize = 0;
    };
    TSizeBatchState& sizeBatch() { return sizeBatch_; }
    const TSizeBatchState& sizeBatch() const { return sizeBatch_; }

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
    TSizeBatchState sizeBatch_;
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

// The scan data cache: every scanned root once, however many views show it, with its node
// tree, proxy, scan thread and watch thread; the one tree lock that guards every tree; and
// the broadcast of every tree change to every registered view.
#pragma once

#include "cache/driveInfo.h"
#include "cache/fileSystemNodeListener.h"
#include "model/fileSystemNode.h"
#include "platform/changeWatcher.h"
#include "util/treeLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

class TDataCache;
class TFolderNode;
class TRootData;
class TSurveyThread;
class TSurveyView;
class TWatchThread;

// What every node of one root reaches its services through: the cache's lock, the
// drive's figures and the broadcasts. Lives exactly as long as its root record.
class TDataCacheProxy : public TNodeProxy {
public:
    // `driveInfo` is null for a root that is not a drive root.
    TDataCacheProxy(TDataCache& cache, std::unique_ptr<TDriveInfo> driveInfo);

    void beginRead() override;
    void endRead() override;
    void beginWrite() override;
    bool tryBeginWrite() override;
    void endWrite() override;
    // The cache's tree lock once the root is in the cache; none while a loaded tree is
    // still private (see loadSavedScan).
    const TTreeLock* guardingLock() const override;

    int64_t getClusterSize() const override;
    int64_t getCapacity() const override;
    // The drive's free bytes as last read (see TRootData::refreshVolumeFigures): the same
    // for every read between two refreshes, so one layout or export sees one figure.
    int64_t getFreeBytes() const override { return freeBytes_.load(std::memory_order_relaxed); }

    // A folder added to the tree is also watched for changes (before a scan lists it).
    TSyncResult notifyAdded(TFileSystemNode* node, uint8_t inheritedTags) override;
    TSyncResult notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                               const TFileModifiedAttributes& change) override;
    TSyncResult notifyRemoved(TFileSystemNode* node) override;
    void notifySizesSettled(TFileSystemNode* folder) override;

    TRootData* getRootData() const { return rootData_; }
    void setRootData(TRootData* rootData) { rootData_ = rootData; }
    TDataCache& getCache() const { return cache_; }
    const TDriveInfo* getDriveInfo() const { return driveInfo_.get(); }

private:
    TRootData* rootData_ = nullptr;
    TDataCache& cache_;
    std::unique_ptr<TDriveInfo> driveInfo_;
    // Changed under the write lock only; atomic so that the status may read it anywhere.
    std::atomic<int64_t> freeBytes_;
    friend class TRootData;
};

// One scanned root: its tree and the threads that fill it and keep it current.
class TRootData {
public:
    // Takes ownership of everything; `refCount` starts at 1. The threads are not started.
    TRootData(std::unique_ptr<TDataCacheProxy> proxy, TRootNodePtr rootNode,
              std::unique_ptr<TSurveyThread> scanThread, std::unique_ptr<TWatchThread> watchThread);
    // Stops both threads, then frees the tree and the proxy. Write lock held.
    ~TRootData();
    TRootData(const TRootData&) = delete;
    TRootData& operator=(const TRootData&) = delete;

    TFileSystemNode* getRootNode() const { return rootNode_.get(); }
    TDataCacheProxy* getProxy() const { return proxy_.get(); }
    int32_t getRefCount() const { return refCount_; }
    // A scan thread exists and has neither completed, failed nor been stopped.
    bool isScanning() const;
    // Why the current (or last) scan failed; empty when it did not.
    std::string scanFailure() const;
    // Reads the drive's free space again (a drive root only) and, when it changed, stores it
    // under the write lock. The caller holds no tree lock. True when the figure changed.
    bool refreshVolumeFigures();
    // Disk bytes met by the current (or last) scan; 0 without one.
    int64_t getScanProgress() const;
    // The watch thread, while it exists (for tests and the status).
    const TWatchThread* getWatchThread() const { return watchThread_.get(); }
    bool hasScanThread() const { return scanThread_ != nullptr; }
    // A root loaded from a saved scan: nothing on disk is scanned or watched for it.
    bool isSaved() const { return saved_; }
    // Unix seconds at which a saved scan was written; 0 when unknown or not saved.
    int64_t savedTimestamp() const { return savedTimestamp_; }

    // The three stop and start operations are called with the write lock held; they give up
    // every hold of the calling thread while they wait for a thread, and hold the lock
    // again as before when they return (the tree may have changed meanwhile).
    // Stops and frees the scan thread, if any.
    void stopScan();
    // Stops the scan under way, then scans the whole existing tree again. Does nothing for
    // a saved root.
    void rescan(TSurveyView* view);
    // Stops the scan, then the watch thread (whose wait is cancelled, so it always ends
    // promptly), and frees both.
    void stopThreads();

    // Watches a folder of this root's tree (see TWatchThread::watchFolder).
    void watchFolder(const TFileSystemNode& folder);

    // Folders of this root whose changes are not followed because the system's table of
    // watched folders was full (inotify); 0 when every folder is watched.
    size_t unwatchedFolders() const;
    // The notice for the user that folders went unwatched, once per root: empty until a
    // watch addition failed and no scan of the root runs (so that the count covers the
    // whole scan), and after it was taken. Logs the notice (WARN) when it returns it. Any
    // thread; the caller holds no tree lock.
    std::string takeWatchNotice();

private:
    friend class TDataCache;
    TFolderNode* rootFolder() const;
    TTreeLock& treeLock() const;

    int32_t refCount_ = 1;
    std::unique_ptr<TDataCacheProxy> proxy_;
    TRootNodePtr rootNode_;
    std::unique_ptr<TSurveyThread> scanThread_;
    std::unique_ptr<TWatchThread> watchThread_;
    bool saved_ = false;
    int64_t savedTimestamp_ = 0;
};

// "Changes below <count> folders of <root> are not followed: the system's table of watched
// folders is full; a rescan brings them up to date", the count with thousands separators.
std::string watchTableFullNotice(std::string_view root, size_t unwatchedFolders);

// A scan loaded from a file and not yet shown: the proxy its nodes use and its detached
// tree (freed before the proxy), or why loading failed.
struct TSavedScan {
    std::unique_ptr<TDataCacheProxy> proxy;
    TRootNodePtr root;
    // Unix seconds at which the file was written (its "timestamp"); 0 when absent.
    int64_t timestamp = 0;
    // "... at byte N" when the file was refused; empty on success.
    std::string error;
};

// Loads an ncdu JSON export (plain or gzip; see model/ncduReader.h) for `cache`. Takes no
// lock: the tree stays private until adoptSavedRoot.
TSavedScan loadSavedScan(TDataCache& cache, const std::string& file);

class TDataCache {
public:
    TDataCache() = default;
    // Stops every worker and frees every tree.
    ~TDataCache();
    TDataCache(const TDataCache&) = delete;
    TDataCache& operator=(const TDataCache&) = delete;

    // The root record of `path` for a view: the existing one whose root node is named
    // exactly `path` (its refCount raised), otherwise a new one: a mount point becomes a
    // drive root (drive information, free-space and unknown-space nodes), anything else a
    // folder root; its scan thread (for `view`, which may be null) and watch thread are
    // started. `listener` is registered once. The record stays the cache's.
    TRootData* openRoot(TSurveyView* view, TFileSystemNodeListener* listener, std::string_view path);
    // Unregisters `listener` and drops one reference to the root of `rootNode`; the last
    // one stops its threads and frees its tree. Unknown listeners and roots are ignored.
    // The caller holds the write lock (it is taken again here in any case).
    void releaseRoot(TFileSystemNodeListener* listener, const TFileSystemNode* rootNode);
    // A new root record for a loaded scan (whose error is empty), never shared with
    // openRoot's paths nor with another saved root, and without scan or watch thread.
    // `listener` is registered once. Released with releaseRoot like any other.
    TRootData* adoptSavedRoot(TFileSystemNodeListener* listener, TSavedScan scan);

    void beginRead() { treeLock_.beginRead(); }
    void endRead() { treeLock_.endRead(); }
    void beginWrite() { treeLock_.beginWrite(); }
    bool tryBeginWrite() { return treeLock_.tryBeginWrite(); }
    void endWrite() { treeLock_.endWrite(); }
    TTreeLock& treeLock() { return treeLock_; }

    // Calls every registered listener, in registration order, and returns the first
    // listener's result (an empty one without listeners). Write lock held.
    TSyncResult broadcastAdded(TFileSystemNode* node, uint8_t inheritedTags);
    TSyncResult broadcastModified(TFileSystemNode* node, uint8_t inheritedTags,
                                  const TFileModifiedAttributes& change);
    TSyncResult broadcastRemoved(TFileSystemNode* node);
    void broadcastSizesSettled(TFileSystemNode* folder);

    // Open roots, in opening order (read lock held).
    size_t getRootCount() const { return roots_.size(); }

    // How the watch threads of roots opened from now on watch for changes (automatic by
    // default: fanotify where the process may use it, inotify otherwise). Called on the
    // thread that opens roots.
    void setWatchMethod(platform::TWatchMethod method) { watchMethod_ = method; }
    platform::TWatchMethod watchMethod() const { return watchMethod_; }
    // Whether roots opened from now on get a watch thread (true by default). A run that
    // ends when its scans end (a headless export) needs none. Called on the thread that
    // opens roots.
    void setWatching(bool watching) { watching_ = watching; }

private:
    template <typename Call>
    TSyncResult broadcast(Call call);
    std::vector<std::unique_ptr<TRootData>>::iterator findRoot(const TFileSystemNode* rootNode);

    TTreeLock treeLock_;
    std::vector<TFileSystemNodeListener*> listeners_;
    std::vector<std::unique_ptr<TRootData>> roots_;
    platform::TWatchMethod watchMethod_ = platform::TWatchMethod::automatic;
    bool watching_ = true;
};

} // namespace voluscope

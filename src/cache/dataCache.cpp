// The scan data cache: opening and releasing roots, stopping and restarting their
// threads, and the broadcasts.
#include "cache/dataCache.h"

#include "cache/surveyThread.h"
#include "cache/watchThread.h"
#include "model/driveNode.h"
#include "model/folderNode.h"
#include "model/ncduReader.h"
#include "platform/paths.h"
#include "platform/volume.h"
#include "util/log.h"
#include "util/ruleCheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace voluscope {

namespace {
// How long a stop waits for the watch thread before it notes the delay in the log.
constexpr auto kWatchStopWait = std::chrono::milliseconds(100);
} // namespace

// --- TDataCacheProxy

TDataCacheProxy::TDataCacheProxy(TDataCache& cache, std::unique_ptr<TDriveInfo> driveInfo)
    : cache_(cache), driveInfo_(std::move(driveInfo)),
      freeBytes_(driveInfo_ ? static_cast<int64_t>(driveInfo_->freeClusters * driveInfo_->clusterSize) : 0) {}

// The proxies of all roots forward to the cache's one tree lock, so holding it through one root's
// proxy covers the other roots as well.
void TDataCacheProxy::beginRead() {
    cache_.beginRead();
}
void TDataCacheProxy::endRead() {
    cache_.endRead();
}
void TDataCacheProxy::beginWrite() {
    cache_.beginWrite();
}
bool TDataCacheProxy::tryBeginWrite() {
    return cache_.tryBeginWrite();
}
void TDataCacheProxy::endWrite() {
    cache_.endWrite();
}
// Null until setRootData() ties the proxy to its record: while a saved scan is being loaded, its
// tree isn't yet in the cache and no lock guards it.
const TTreeLock* TDataCacheProxy::guardingLock() const {
    return rootData_ ? &cache_.treeLock() : nullptr;
}

int64_t TDataCacheProxy::getClusterSize() const {
    // Without drive info, as for a root that is no mount point or comes from a saved scan, this
    // and the capacity are 0.
    return driveInfo_ ? static_cast<int64_t>(driveInfo_->clusterSize) : 0;
}

int64_t TDataCacheProxy::getCapacity() const {
    return driveInfo_ ? static_cast<int64_t>(driveInfo_->totalBytes) : 0;
}

TSyncResult TDataCacheProxy::notifyAdded(TFileSystemNode* node, uint8_t inheritedTags) {
    // A new real folder is handed to the watch thread before the listeners hear of it. Files and
    // pseudo nodes aren't watched, nor is anything while the proxy has no record yet.
    if (rootData_ && node->isFolder() && !node->isPseudo()) {
        rootData_->watchFolder(*node);
    }
    return cache_.broadcastAdded(node, inheritedTags);
}

TSyncResult TDataCacheProxy::notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                                            const TFileModifiedAttributes& change) {
    return cache_.broadcastModified(node, inheritedTags, change);
}

TSyncResult TDataCacheProxy::notifyRemoved(TFileSystemNode* node) {
    return cache_.broadcastRemoved(node);
}

void TDataCacheProxy::notifySizesSettled(TFileSystemNode* folder) {
    cache_.broadcastSizesSettled(folder);
}

// --- TRootData

TRootData::TRootData(std::unique_ptr<TDataCacheProxy> proxy, TRootNodePtr rootNode,
                     std::unique_ptr<TSurveyThread> scanThread, std::unique_ptr<TWatchThread> watchThread)
    : proxy_(std::move(proxy)), rootNode_(std::move(rootNode)), scanThread_(std::move(scanThread)),
      watchThread_(std::move(watchThread)) {
    // The watch thread is built before the record that owns it, so the link back is made here,
    // before openRoot() starts the thread.
    if (watchThread_) {
        watchThread_->setRootData(this);
    }
}

TRootData::~TRootData() {
    // stopThreads() insists on the write lock, so a record that still has threads must be
    // destroyed under it. A record without threads skips that check.
    if (scanThread_ || watchThread_) {
        stopThreads();
    }
    // The nodes were created with a pointer to the proxy, so the tree goes first.
    rootNode_.reset(); // every node of the tree
    proxy_.reset();
}

TFolderNode* TRootData::rootFolder() const {
    return static_cast<TFolderNode*>(rootNode_.get()); // a drive node is a folder node too
}

TTreeLock& TRootData::treeLock() const {
    return proxy_->getCache().treeLock();
}

bool TRootData::isScanning() const {
    const TReadGuard read(treeLock()); // a watch thread may replace the scan thread
    // The terminated flag is also set by completed work, so a finished scan whose thread object
    // still exists counts as not scanning.
    return scanThread_ && !scanThread_->isTerminated();
}

std::string TRootData::scanFailure() const {
    const TReadGuard read(treeLock());
    return scanThread_ ? scanThread_->failure() : std::string();
}

// True only when the free space differs from the stored figure. The file system is asked before
// the write lock is taken, and an unchanged figure never takes it.
bool TRootData::refreshVolumeFigures() {
    if (!proxy_->getDriveInfo()) {
        return false;
    }
    const int64_t freeBytes = platform::queryFreeBytes(std::string(rootNode_->getName()));
    if (freeBytes == proxy_->getFreeBytes()) {
        return false;
    }
    const TWriteGuard write(treeLock());
    proxy_->freeBytes_.store(freeBytes, std::memory_order_relaxed);
    return true;
}

int64_t TRootData::getScanProgress() const {
    return scanThread_ ? scanThread_->getProgress() : 0;
}

void TRootData::watchFolder(const TFileSystemNode& folder) {
    if (watchThread_) {
        watchThread_->watchFolder(folder);
    }
}

size_t TRootData::unwatchedFolders() const {
    const TReadGuard read(treeLock()); // the watch thread is replaced under the write lock
    return watchThread_ ? watchThread_->unwatchedFolders() : 0;
}

std::string TRootData::takeWatchNotice() {
    const TReadGuard read(treeLock()); // the threads are replaced under the write lock
    // The watch thread's flag is asked for last, so it isn't touched while a scan still runs; the
    // notice then comes from a later call, once the count of folders no longer grows with the
    // scan.
    if (!watchThread_ || (scanThread_ && !scanThread_->isTerminated()) ||
        !watchThread_->takeWatchTableFull()) {
        return {};
    }
    const size_t unwatched = watchThread_->unwatchedFolders();
    if (unwatched == 0) {
        return {}; // every folder found room since (a walk after lost changes counts again)
    }
    std::string notice = watchTableFullNotice(rootNode_->getName(), unwatched);
    logEvent(LOG_WARN, notice, ENOSPC);
    return notice;
}

std::string watchTableFullNotice(std::string_view root, size_t unwatchedFolders) {
    const std::string digits = std::to_string(unwatchedFolders);
    std::string count;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left form whole groups of three: 1234567 gets one
        // before the 2 (six left) and one before the 5 (three left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            count.push_back(',');
        }
        count.push_back(digits[i]);
    }
    return "Changes below " + count + (unwatchedFolders == 1 ? " folder of " : " folders of ") +
           std::string(root) +
           " are not followed: the system's table of watched folders is full; a rescan brings them up to "
           "date";
}

// Gives up every hold on the tree lock while it waits, so other threads may change the tree and
// the list of roots meanwhile. Callers must look up again whatever they found before the call.
void TRootData::stopScan() {
    VOLUSCOPE_CHECK(treeLock().isWrittenByThisThread(), "a root's threads are stopped under the write lock");
    if (!scanThread_) {
        return;
    }
    scanThread_->terminate();
    {
        // The scan needs the lock to notice the request and to finish its step.
        const TAllHoldsReleaser released(treeLock());
        // Without the release above, this wait would throw for a scan still running, because the
        // calling thread would hold the tree lock.
        scanThread_->waitForEnd();
    }
    scanThread_.reset();
}

void TRootData::rescan(TSurveyView* view) {
    VOLUSCOPE_CHECK(treeLock().isWrittenByThisThread(), "a root's threads are started under the write lock");
    // A root from a saved scan keeps the figures it was loaded with; the request is ignored.
    if (saved_) {
        return;
    }
    // The previous scan has ended before the next one is created, so the two don't work on the
    // tree at once.
    stopScan();
    scanThread_ = std::make_unique<TSurveyThread>(view, proxy_.get(), rootFolder());
    scanThread_->start();
}

// Like stopScan(), this releases the lock during its waits. A root without a watch thread is done
// once its scan has stopped.
void TRootData::stopThreads() {
    VOLUSCOPE_CHECK(treeLock().isWrittenByThisThread(), "a root's threads are stopped under the write lock");
    stopScan();
    if (!watchThread_) {
        return;
    }
    watchThread_->terminate(); // also cancels its wait for changes
    {
        const TAllHoldsReleaser released(treeLock());
        // The first wait is short and only decides whether the delay is logged; the second has no
        // limit.
        if (!watchThread_->waitForEnd(kWatchStopWait)) {
            // It is finishing a change (or a rescan after lost changes); it stops at its
            // next check and is never killed.
            logEvent(LOG_DEBUG, "Waiting for the watch thread of " + std::string(rootNode_->getName()));
            watchThread_->waitForEnd();
        }
    }
    watchThread_.reset();
}

// --- TDataCache

TDataCache::~TDataCache() {
    const TWriteGuard write(treeLock_);
    // All threads are stopped while every record is still in the list. The loop below then
    // destroys records that have none left, so their destructors needn't wait.
    for (const auto& root : roots_) {
        root->stopThreads();
    }
    while (!roots_.empty()) {
        // The record is moved out and its slot erased before it is destroyed at the end of the
        // pass, so the list never holds a root whose nodes are being freed.
        const std::unique_ptr<TRootData> first = std::move(roots_.front());
        roots_.erase(roots_.begin());
    }
    listeners_.clear();
}

std::vector<std::unique_ptr<TRootData>>::iterator TDataCache::findRoot(const TFileSystemNode* rootNode) {
    return std::find_if(roots_.begin(), roots_.end(),
                        [rootNode](const auto& root) { return root->getRootNode() == rootNode; });
}

// A live root already open under this name is shared and its count raised; `view` is then unused,
// since it only goes to a newly made scan thread. Saved roots are passed over, so opening the same
// path scans the disk instead of showing old figures.
TRootData* TDataCache::openRoot(TSurveyView* view, TFileSystemNodeListener* listener, std::string_view path) {
    const TWriteGuard write(treeLock_);
    TRootData* record = nullptr;
    for (const auto& root : roots_) {
        if (!root->saved_ && root->getRootNode()->getName() == path) {
            record = root.get();
            ++record->refCount_;
            break;
        }
    }
    if (!record) {
        const std::string expanded = platform::expandPath(path);
        std::unique_ptr<TDataCacheProxy> proxy;
        TRootNodePtr rootNode;
        // A mount point gets drive info and a drive node; any other folder gets a plain folder
        // node and a proxy without volume figures.
        if (platform::isMountPoint(expanded)) {
            proxy = std::make_unique<TDataCacheProxy>(*this, std::make_unique<TDriveInfo>(expanded));
            rootNode.reset(TDriveNode::create(proxy.get(), nullptr, expanded));
        } else {
            proxy = std::make_unique<TDataCacheProxy>(*this, nullptr);
            rootNode.reset(TFolderNode::create(proxy.get(), nullptr, expanded));
        }
        auto* rootFolder = static_cast<TFolderNode*>(rootNode.get());
        auto scanThread = std::make_unique<TSurveyThread>(view, proxy.get(), rootFolder);
        auto watchThread =
            watching_ ? std::make_unique<TWatchThread>(proxy.get(), rootFolder, watchMethod_) : nullptr;
        // Kept because the next statement moves the proxy into the record.
        TDataCacheProxy* rootProxy = proxy.get();
        roots_.push_back(std::make_unique<TRootData>(std::move(proxy), std::move(rootNode),
                                                     std::move(scanThread), std::move(watchThread)));
        record = roots_.back().get();
        // Must come before the threads start: from here on the proxy names the guarding lock and
        // passes new folders on to be watched.
        rootProxy->setRootData(record);
        // Both wait for the lock this call holds until it returns.
        record->scanThread_->start();
        if (record->watchThread_) {
            record->watchThread_->start();
        }
    }
    // A listener that opens several roots is entered once, so it hears each change once.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
    return record;
}

TRootData* TDataCache::adoptSavedRoot(TFileSystemNodeListener* listener, TSavedScan scan) {
    const TWriteGuard write(treeLock_);
    // Taken before the move below empties `scan.proxy`.
    TDataCacheProxy* proxy = scan.proxy.get();
    roots_.push_back(
        std::make_unique<TRootData>(std::move(scan.proxy), std::move(scan.root), nullptr, nullptr));
    TRootData* record = roots_.back().get();
    // With this mark openRoot() doesn't share the record and rescan() leaves it alone. It has no
    // threads, so it can be destroyed without waiting.
    record->saved_ = true;
    record->savedTimestamp_ = scan.timestamp;
    proxy->setRootData(record);
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
    return record;
}

// The proxy is made first because the loader builds the nodes on it. It refers to `cache`, which
// must outlive the result. An error from the loader is handed on for the caller to check.
TSavedScan loadSavedScan(TDataCache& cache, const std::string& file) {
    TSavedScan scan;
    scan.proxy = std::make_unique<TDataCacheProxy>(cache, nullptr);
    TNcduLoad load = loadNcduFile(file, *scan.proxy);
    scan.root = std::move(load.root);
    scan.timestamp = load.timestamp;
    scan.error = std::move(load.error);
    return scan;
}

void TDataCache::releaseRoot(TFileSystemNodeListener* listener, const TFileSystemNode* rootNode) {
    const TWriteGuard write(treeLock_);
    // The listener is dropped first, even when the root isn't found or stays open for other
    // holders.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    auto found = findRoot(rootNode);
    if (found == roots_.end()) {
        return;
    }
    // Compares the count before lowering it: 2 becomes 1 and the root stays open, 1 becomes 0 and
    // the root is closed below.
    if ((*found)->refCount_-- > 1) {
        return;
    }
    (*found)->stopThreads(); // gives up the lock while it waits: look the record up again
    found = findRoot(rootNode);
    // While the lock was released, another thread may have opened the root again; its count is
    // then no longer 0 and the record stays.
    if (found != roots_.end() && (*found)->refCount_ == 0) {
        // Moved out so that the tree is destroyed after its slot is erased, still under the write
        // lock.
        const std::unique_ptr<TRootData> doomed = std::move(*found);
        roots_.erase(found);
    }
}

// Calls the listeners in the order they were registered and returns the first one's answer; the
// others' answers are dropped. With no listener the result is a default one.
template <typename Call>
TSyncResult TDataCache::broadcast(Call call) {
    VOLUSCOPE_CHECK(treeLock_.isWrittenByThisThread(), "tree changes are broadcast inside the write lock");
    TSyncResult first;
    for (size_t index = 0; index < listeners_.size(); ++index) {
        const TSyncResult result = call(*listeners_[index]);
        if (index == 0) {
            first = result;
        }
    }
    return first;
}

TSyncResult TDataCache::broadcastAdded(TFileSystemNode* node, uint8_t inheritedTags) {
    return broadcast(
        [&](TFileSystemNodeListener& listener) { return listener.nodeAdded(node, inheritedTags); });
}

TSyncResult TDataCache::broadcastModified(TFileSystemNode* node, uint8_t inheritedTags,
                                          const TFileModifiedAttributes& change) {
    return broadcast([&](TFileSystemNodeListener& listener) {
        return listener.nodeModified(node, inheritedTags, change);
    });
}

TSyncResult TDataCache::broadcastRemoved(TFileSystemNode* node) {
    return broadcast([&](TFileSystemNodeListener& listener) { return listener.nodeRemoved(node); });
}

void TDataCache::broadcastSizesSettled(TFileSystemNode* folder) {
    // sizesSettled() gives no answer, so the call supplies an empty result to fit broadcast().
    broadcast([&](TFileSystemNodeListener& listener) {
        listener.sizesSettled(folder);
        return TSyncResult{};
    });
}

} // namespace voluscope

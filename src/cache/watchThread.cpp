// The watch thread's loop: wait for a batch, apply its records under the read lock.
#include "cache/watchThread.h"

#include "cache/applyChange.h"
#include "model/folderNode.h"
#include "util/log.h"
#include "util/treeLock.h"

#include <algorithm>
#include <vector>

namespace voluscope {

TWatchThread::TWatchThread(TNodeProxy* proxy, TFolderNode* rootNode, platform::TWatchMethod method)
    : TBaseThread(proxy), rootNode_(rootNode), rootPath_(rootNode->getName()) {
    watcher_ = platform::openChangeWatcher(rootPath_, method, openError_);
    if (watcher_) {
        logEvent(LOG_DEBUG, "Watching " + rootPath_ + " for changes through " +
                                std::string(platform::watchMethodName(watcher_->method())));
    }
}

TWatchThread::~TWatchThread() {
    terminateAndJoin();
}

void TWatchThread::watchFolder(const TFileSystemNode& folder) {
    if (!watcher_ || watcher_->method() == platform::TWatchMethod::fanotify) {
        return; // the file system's mark covers every folder already
    }
    // The path relative to the root, from the names up the chain.
    std::vector<std::string_view> names;
    for (const TFileSystemNode* node = &folder; node && node != rootNode_; node = node->getParent()) {
        names.push_back(node->getName());
    }
    std::string relativePath;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!relativePath.empty()) {
            relativePath.push_back('/');
        }
        relativePath.append(*name);
    }
    watcher_->watchFolder(relativePath);
}

void TWatchThread::onTerminate() {
    if (watcher_) {
        watcher_->cancel();
    }
}

void TWatchThread::execute() {
    if (!watcher_) {
        logEvent(LOG_WARN, "Unable to watch " + rootPath_ + " for changes",
                 static_cast<uint32_t>(openError_));
        return;
    }
    std::vector<platform::TChangeRecord> batch;
    while (!isTerminated()) {
        const platform::TWaitResult result = watcher_->waitForChanges(batch);
        if (result == platform::TWaitResult::cancelled || result == platform::TWaitResult::failed ||
            isTerminated()) {
            return;
        }
        if (result == platform::TWaitResult::rootGone) {
            // The scanned folder itself is gone: its views close (which releases the tree).
            const TWriteGuard write(*getProxy());
            notifyRemoved(rootNode_);
            return;
        }
        const TReadGuard read(*getProxy());
        if (result == platform::TWaitResult::overflow) {
            logEvent(LOG_WARN, "Some changes below " + rootPath_ + " were lost; rescanning it");
            rootNode_->scanFolder(*this, 0);
            continue;
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            const platform::TChangeRecord& record = batch[i];
            std::string_view newPath;
            if (record.action == platform::CHANGE_RENAMED_OLD_NAME && i + 1 < batch.size() &&
                batch[i + 1].action == platform::CHANGE_RENAMED_NEW_NAME) {
                newPath = batch[++i].path;
            }
            applyChange(*rootNode_, *this, record.path, newPath, record.action);
            if (isTerminated()) {
                return;
            }
        }
        // A burst's records go with it: the watch of a quiet tree keeps no room for them.
        constexpr size_t kKeptBatchRecords = 1024;
        if (batch.capacity() > kKeptBatchRecords) {
            batch = {};
        }
    }
}

} // namespace voluscope

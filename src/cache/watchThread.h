// The watch thread of a root: waits for changes below the root folder and applies each
// batch to the tree, sending the same notifications as a scan.
#pragma once

#include "cache/baseThread.h"
#include "platform/changeWatcher.h"

#include <memory>
#include <string>

namespace voluscope {

class TFileSystemNode;
class TFolderNode;
class TRootData;

class TWatchThread : public TBaseThread {
public:
    // Starts watching the root folder at once (before any scan runs) with `method`, so that
    // every folder a scan reports through watchFolder is watched before it is listed. Which
    // method runs is logged.
    TWatchThread(TNodeProxy* proxy, TFolderNode* rootNode,
                 platform::TWatchMethod method = platform::TWatchMethod::automatic);
    ~TWatchThread() override;

    // Set by the root record that owns the thread, before it starts.
    void setRootData(TRootData* rootData) { rootData_ = rootData; }
    TRootData* getRootData() const { return rootData_; }

    int64_t getProgress() const override { return 0; }
    // Watching counts no bytes.
    int64_t addProgress(int64_t bytes) override { return bytes; }

    // Adds a watch on `folder`, a folder of this thread's tree; called on whatever thread
    // adds the folder to the tree. A folder the full watch table leaves out is counted.
    void watchFolder(const TFileSystemNode& folder);
    // Per-folder watches held now (for tests and the status); 0 under fanotify.
    size_t watchCount() const { return watcher_ ? watcher_->watchCount() : 0; }
    // The method that watches the root; automatic when no watch could be opened.
    platform::TWatchMethod watchMethod() const {
        return watcher_ ? watcher_->method() : platform::TWatchMethod::automatic;
    }
    // Folders left without a watch because the system's table was full.
    size_t unwatchedFolders() const { return watcher_ ? watcher_->unwatchedFolders() : 0; }
    // True once, the first time the table was full (see TRootData::takeWatchNotice).
    bool takeWatchTableFull() { return watcher_ && watcher_->takeWatchTableFull(); }

protected:
    // Waits for change batches and applies them under the read lock until terminated or
    // the root can no longer be watched. After the system dropped changes (its queue
    // overflowed) the root is rescanned on this thread, which corrects the tree.
    void execute() override;
    // Cuts the blocking wait short.
    void onTerminate() override;

private:
    TRootData* rootData_ = nullptr;
    TFolderNode* rootNode_;
    std::string rootPath_;
    std::unique_ptr<platform::TChangeWatcher> watcher_; // null when it could not be opened
    int openError_ = 0;
};

} // namespace voluscope

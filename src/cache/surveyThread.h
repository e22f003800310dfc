// The scan thread: one scan of a folder's or drive's subtree in the background (first scan,
// rescan or zoom scan), counting the disk bytes of the files it meets.
#pragma once

#include "cache/baseThread.h"

#include <atomic>

namespace voluscope {

class TFolderNode;

// What a completed scan asks of the view it ran for; the view window implements it.
// Both calls come on the scan thread, so the implementation must be safe there (for
// instance by reading a flag the user-interface thread keeps and posting the request).
class TSurveyView {
public:
    virtual ~TSurveyView() = default;
    // True when the view's drawing area cannot be seen at all at this moment.
    virtual bool isDrawingAreaHidden() const = 0;
    // Asks the desktop for attention to the main window, once.
    virtual void flashMainWindow() = 0;
    // The scan ended: completed, stopped or failed (see TBaseThread::failure). Comes last,
    // on the scan thread; the implementation only posts.
    virtual void scanEnded() = 0;
};

class TSurveyThread : public TBaseThread {
public:
    // `view` may be null (headless runs, tests); `startNode` must outlive the thread's run.
    TSurveyThread(TSurveyView* view, TNodeProxy* proxy, TFolderNode* startNode);
    ~TSurveyThread() override;

    // Disk bytes of the files met so far; read from any thread.
    int64_t getProgress() const override { return scannedBytes_.load(std::memory_order_relaxed); }
    int64_t addProgress(int64_t bytes) override;
    TFolderNode* getStartNode() const { return startNode_; }

protected:
    // Scans under the read lock; a scan that ran to its end sets the terminate flag itself
    // (completed) and may flash the main window; a stopped scan does neither.
    void execute() override;
    void ended() override;

private:
    TFolderNode* startNode_;
    std::atomic<int64_t> scannedBytes_{0};
    TSurveyView* view_;
};

} // namespace voluscope

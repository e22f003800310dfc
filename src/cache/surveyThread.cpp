// The scan thread's run: the scan under the read lock, then the completion mark and flash.
#include "cache/surveyThread.h"

#include "config/config.h"
#include "model/folderNode.h"
#include "util/treeLock.h"

namespace voluscope {

TSurveyThread::TSurveyThread(TSurveyView* view, TNodeProxy* proxy, TFolderNode* startNode)
    : TBaseThread(proxy), startNode_(startNode), view_(view) {}

TSurveyThread::~TSurveyThread() {
    terminateAndJoin();
}

int64_t TSurveyThread::addProgress(int64_t bytes) {
    // Written by this thread only; atomic so that the progress display may read it.
    scannedBytes_.store(scannedBytes_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    return bytes;
}

void TSurveyThread::execute() {
    {
        const TReadGuard read(*getProxy());
        startNode_->scanFolder(*this, 0);
    }
    if (isTerminated()) {
        return; // stopped by its owner
    }
    markCompleted();
    if (view_ && view_->isDrawingAreaHidden() && getConfig()->flashWindow) {
        view_->flashMainWindow();
    }
}

void TSurveyThread::ended() {
    if (view_) {
        view_->scanEnded();
    }
}

} // namespace voluscope

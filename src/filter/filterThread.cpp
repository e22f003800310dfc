// The filter pass thread.
#include "filter/filterThread.h"

#include "util/treeLock.h"

namespace voluscope {

TFilterThread::TFilterThread(TNodeProxy* proxy, TFilterPassView& view,
                             std::shared_ptr<const TFilterEngine> filter, TTreeMapNode* startNode,
                             TTreeMapNode* focusNode, bool inheritFromAncestors, bool dropEmpty)
    : TBaseThread(proxy), view_(view), filter_(std::move(filter)), startNode_(startNode),
      focusNode_(focusNode), inheritFromAncestors_(inheritFromAncestors), dropEmpty_(dropEmpty) {
    start();
}

TFilterThread::~TFilterThread() {
    terminateAndJoin();
}

int64_t TFilterThread::addProgress(int64_t bytes) {
    processedBytes_.fetch_add(bytes, std::memory_order_relaxed);
    return bytes;
}

void TFilterThread::execute() {
    view_.setStatus("Filtering...", false);
    {
        const TReadGuard read(*getProxy());
        const uint8_t startTags = inheritFromAncestors_ ? view_.inheritedTagsOf(startNode_) : 0;
        if (focusNode_ == startNode_) {
            view_.walkTreeMap(startNode_, *this, filter_.get(), nullptr, startTags, dropEmpty_);
        } else {
            // What the user looks at first, then the rest without it.
            view_.walkTreeMap(focusNode_, *this, filter_.get(), nullptr, view_.inheritedTagsOf(focusNode_),
                              dropEmpty_);
            view_.walkTreeMap(startNode_, *this, filter_.get(), focusNode_, startTags, dropEmpty_);
        }
    }
    // The lock is given up before the pass counts as finished, so that whoever waits for
    // a finished thread never waits for one that still needs the lock.
    markCompleted();
}

void TFilterThread::ended() {
    view_.filteringFinished();
}

} // namespace voluscope

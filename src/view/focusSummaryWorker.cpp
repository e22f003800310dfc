// The worker that summarises a view's focus.
#include "view/focusSummaryWorker.h"

#include "cache/dataCache.h"
#include "view/viewCore.h"

namespace voluscope {

// Summarises the focus of a view on a worker thread that sleeps until a request arrives. A refresh
// stores the request in a single slot and wakes the worker, which walks the tree in slices and
// publishes the outcome under the mutex. The thread starts during construction, and destruction
// asks it to stop before the thread member joins.
TFocusSummaryWorker::TFocusSummaryWorker(TViewCore& view, std::function<void()> ready)
    : view_(view), ready_(std::move(ready)), thread_([this](std::stop_token stop) { run(stop); }) {}

TFocusSummaryWorker::~TFocusSummaryWorker() {
    thread_.request_stop();
    wake_.notify_all();
}

bool TFocusSummaryWorker::refresh(bool force) {
    // Read before the focus, so a change that comes in between is seen as new by the next refresh.
    const uint64_t changes = view_.layoutRequestCount();
    if (!force && askedOnce_ && changes == askedChanges_) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool busyView = view_.isMasterScanning() || view_.isFiltering();
    // Returning here leaves the remembered count alone, so the held-back change still differs at a
    // later call.
    if (!force && askedOnce_ && busyView && now - lastAsked_ < kBusyRefreshInterval) {
        return false;
    }
    TRequest request;
    {
        const TReadGuard read(view_.dataCache());
        request.focus = view_.focus();
        request.element = request.focus ? request.focus->getNode() : nullptr;
    }
    askedChanges_ = changes;
    askedOnce_ = true;
    lastAsked_ = now;
    {
        const std::lock_guard hold(mutex_);
        // Overwrites a request not yet picked up; only the newest matters.
        pending_ = request;
        hasPending_ = true;
    }
    wake_.notify_all();
    return true;
}

TFocusSummaryWorker::TResult TFocusSummaryWorker::latest() const {
    const std::lock_guard hold(mutex_);
    return result_;
}

bool TFocusSummaryWorker::busy() const {
    const std::lock_guard hold(mutex_);
    return hasPending_ || walking_;
}

bool TFocusSummaryWorker::superseded(const TRequest& request) const {
    const std::lock_guard hold(mutex_);
    return supersededLocked(request);
}

bool TFocusSummaryWorker::supersededLocked(const TRequest& request) const {
    // A request for the same focus waits for this walk: restarting on every change would
    // never finish a walk longer than the refresh interval while a scan runs.
    return hasPending_ && (pending_.focus != request.focus || pending_.element != request.element);
}

void TFocusSummaryWorker::run(std::stop_token stop) {
    for (;;) {
        TRequest request;
        {
            std::unique_lock hold(mutex_);
            if (!wake_.wait(hold, stop, [this] { return hasPending_; })) {
                return; // stopped
            }
            request = pending_;
            // Both flags change under one lock, so busy() never sees a gap between waiting and
            // walking.
            hasPending_ = false;
            walking_ = true;
        }
        const bool made = walk(request, stop);
        {
            const std::lock_guard hold(mutex_);
            walking_ = false;
        }
        if (made && ready_) {
            // Called without the mutex held, so the callback may ask for the latest result without
            // a deadlock.
            ready_();
        }
    }
}

bool TFocusSummaryWorker::walk(const TRequest& request, const std::stop_token& stop) {
    std::shared_ptr<const TFocusSummary> summary;
    if (request.focus) {
        TDataCache& cache = view_.dataCache();
        const TConfigPtr settings = getConfig();
        const TReadGuard read(cache);
        // Pooled nodes are never freed: a focus released meanwhile can still be asked.
        const auto focusStands = [&] {
            // Checks the element too, since a pooled node can be used again for another one.
            return !request.focus->isReleased() && request.focus->getNode() == request.element;
        };
        if (!focusStands()) {
            return false;
        }
        TFocusSummaryWalk summaryWalk(*request.focus, settings->fileGroups);
        for (;;) {
            if (summaryWalk.step(kSliceNodes)) {
                break;
            }
            { const TReadReleaser letWritersIn(cache); }
            // Checked after the read lock is back, because a writer may have released the focus in
            // the pause.
            if (stop.stop_requested() || superseded(request) || !focusStands()) {
                return false;
            }
            // Any writer may have run meanwhile: from now on every node is checked before use.
            summaryWalk.resume(true);
        }
        summary = std::make_shared<const TFocusSummary>(summaryWalk.result());
    }
    const std::lock_guard hold(mutex_);
    // Tested again under the lock that guards publishing, so a request for another focus cannot
    // slip in between the test and the store.
    if (supersededLocked(request)) {
        return false;
    }
    // Without a focus an empty summary is published, so null still means that none was made yet.
    result_.summary = summary ? std::move(summary) : std::make_shared<const TFocusSummary>();
    result_.focus = request.focus;
    ++result_.serial;
    return true;
}

} // namespace voluscope

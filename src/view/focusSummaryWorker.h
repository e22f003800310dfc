// Keeps the summary of a view's focus (file types and the first files, see
// treemap/focusSummary.h) current on a worker thread of its own, so that the
// user-interface thread never walks the tree for it. The worker reads the treemap under
// the tree's read lock in slices and lets writers in between them, so a scan or a watch
// goes on while it counts.
//
// Threads. The user-interface thread alone calls refresh() and latest(); `ready` is called
// on the worker (it should only post). The view must outlive the worker: its owner
// destroys the worker (which stops and joins it) before the view.
#pragma once

#include "treemap/focusSummary.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace voluscope {

class TViewCore;

class TFocusSummaryWorker {
public:
    // Nodes looked at per slice of the walk (a few milliseconds of reading).
    static constexpr size_t kSliceNodes = 16384;
    // While the view scans or filters, the summary is refreshed at most this often.
    static constexpr std::chrono::milliseconds kBusyRefreshInterval{1000};

    TFocusSummaryWorker(TViewCore& view, std::function<void()> ready);
    ~TFocusSummaryWorker();
    TFocusSummaryWorker(const TFocusSummaryWorker&) = delete;
    TFocusSummaryWorker& operator=(const TFocusSummaryWorker&) = delete;

    // Asks for a new summary of the focus when the view changed (focus, filter, tree, all
    // counted by its layout requests) since the last one asked for, or with `force`; while
    // the view scans or filters, at most once per kBusyRefreshInterval (a later call asks
    // for what was held back). A walk under way for another focus is given up; one for the
    // same focus ends first, and the new walk follows it. The caller holds no tree lock.
    // True when a walk was asked for.
    bool refresh(bool force = false);

    // The last summary made, and the focus it is of (an identity: compare it, never read
    // it without the read lock); null summary before the first.
    struct TResult {
        std::shared_ptr<const TFocusSummary> summary;
        const void* focus = nullptr;
        uint64_t serial = 0; // grows with every summary
    };
    TResult latest() const;
    // Whether a walk is asked for or under way.
    bool busy() const;

private:
    struct TRequest {
        const TTreeMapNode* focus = nullptr;
        const TFileSystemNode* element = nullptr;
    };
    void run(std::stop_token stop);
    // One walk; false when it was given up (a newer request, a stop, or the focus went).
    bool walk(const TRequest& request, const std::stop_token& stop);
    // Whether a request for another focus waits (then this walk is given up).
    bool superseded(const TRequest& request) const;
    bool supersededLocked(const TRequest& request) const; // mutex_ held

    TViewCore& view_;
    const std::function<void()> ready_;
    // The user-interface thread's own bookkeeping.
    uint64_t askedChanges_ = 0;
    bool askedOnce_ = false;
    std::chrono::steady_clock::time_point lastAsked_{};

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    TRequest pending_; // guarded by mutex_
    bool hasPending_ = false;
    bool walking_ = false;
    TResult result_;
    std::jthread thread_; // last: starts after every other member is ready, joins first
};

} // namespace voluscope

// Worker thread frame: start, terminate request, timed wait for the end.
#include "cache/baseThread.h"

#include "config/config.h"
#include "util/log.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

namespace voluscope {

TBaseThread::TBaseThread(TNodeProxy* proxy) : proxy_(proxy) {}

TBaseThread::~TBaseThread() {
    terminateAndJoin();
}

// `started_` is set before the thread exists, so that a wait right after this call doesn't take
// the thread for one never started. A refused start takes it back, and waiters then return at
// once.
void TBaseThread::start() {
    {
        const std::lock_guard guard(endMutex_);
        started_ = true;
    }
    if (const int error = thread_.start([this] { run(); }); error != 0) {
        {
            const std::lock_guard guard(endMutex_);
            started_ = false;
        }
        throw std::system_error(error, std::generic_category(), "cannot start a worker thread");
    }
}

void TBaseThread::run() {
    std::string failure;
    try {
        execute();
    } catch (const std::exception& error) {
        // An empty text means "no failure" below, so an exception without a message gets a
        // substitute.
        failure = *error.what() != '\0' ? error.what() : "exception without a message";
    } catch (...) {
        failure = "unknown exception";
    }
    if (!failure.empty()) {
        // Locks were released by the guards on the way out; the tree keeps what was done.
        logEvent(LOG_ERROR, "Worker thread ended by an exception: " + failure);
        {
            const std::lock_guard guard(endMutex_);
            failure_ = std::move(failure);
        }
        // Set after the failure text is stored: whoever sees the thread as terminated because of
        // this call can already read the reason.
        markCompleted();
    }
    // Runs before `ended_` is set, so a waiter returns only after this hook is done.
    ended();
    const std::lock_guard guard(endMutex_);
    ended_ = true;
    endChanged_.notify_all();
}

std::string TBaseThread::failure() const {
    const std::lock_guard guard(endMutex_);
    return failure_;
}

void TBaseThread::terminate() {
    // The flag comes first, so that a wait cut short by onTerminate() finds the request already
    // there.
    terminated_.store(true, std::memory_order_release);
    onTerminate();
}

bool TBaseThread::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(endMutex_);
    // The predicate also covers an end that was signalled before this wait began, and a thread not
    // started.
    return endChanged_.wait_for(lock, timeout, [this] { return ended_ || !started_; });
}

void TBaseThread::waitForEnd() {
    std::unique_lock lock(endMutex_);
    // Thrown only when the wait would really block: for an ended or unstarted worker a holder of
    // the lock passes.
    if (!ended_ && started_ && proxy_ && proxy_->isHeldByThisThread()) {
        // The thread may need the lock to get to its end: waiting here could never end.
        throw std::logic_error("a thread holding the tree lock waited for a worker");
    }
    endChanged_.wait(lock, [this] { return ended_ || !started_; });
}

void TBaseThread::terminateAndJoin() {
    // A thread that was never started or is already joined is left alone, which makes repeated
    // calls harmless.
    if (thread_.joinable()) {
        terminate();
        thread_.join();
    }
}

bool TBaseThread::readScanADS() const {
    return getConfig()->scanADS;
}

TSyncResult TBaseThread::notifyAdded(TFileSystemNode* node, uint8_t inheritedTags) {
    // A worker without a root has nobody to tell and gets an empty result.
    return proxy_ ? proxy_->notifyAdded(node, inheritedTags) : TSyncResult{};
}

TSyncResult TBaseThread::notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                                        const TFileModifiedAttributes& change) {
    return proxy_ ? proxy_->notifyModified(node, inheritedTags, change) : TSyncResult{};
}

TSyncResult TBaseThread::notifyRemoved(TFileSystemNode* node) {
    return proxy_ ? proxy_->notifyRemoved(node) : TSyncResult{};
}

} // namespace voluscope

// The frame of every worker thread: a std::thread started by its owner once the object is
// set up, a terminate request, the root's proxy for the tree lock and the notifications,
// and a progress counter.
#pragma once

#include "platform/workerThread.h"

#include "model/nodeProxy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace voluscope {

class TBaseThread : public TScanControl {
public:
    // `proxy` (not owned) is the root the thread works on; null for threads without one.
    explicit TBaseThread(TNodeProxy* proxy);
    // Owners terminate and wait first; a derived class calls terminateAndJoin() in its own
    // destructor, so that execute() never runs on a half-destroyed object.
    ~TBaseThread() override;
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    // Starts execute() on a new thread. Call once.
    void start();
    // Asks the thread to stop at its next checkpoint (and cuts short a blocking wait when
    // the derived class can).
    void terminate();
    // The terminate request; also set by a thread that completed its work or failed.
    bool isTerminated() const override { return terminated_.load(std::memory_order_acquire); }
    // Why the work ended by an exception (its message); empty while it runs, when it
    // completed and when it was stopped. Read from any thread.
    std::string failure() const;
    // Waits at most `timeout` for the end of execute(); true when it has ended (or the
    // thread was never started).
    bool waitForEnd(std::chrono::milliseconds timeout);
    // Waits without limit. A thread that holds the tree lock must not wait for a worker
    // that is still running (it may need the lock to end): that throws std::logic_error.
    void waitForEnd();

    virtual int64_t getProgress() const = 0;
    bool readScanADS() const override;
    TNodeProxy* getProxy() const { return proxy_; }

    // Notifications of tree code running on this thread, through its proxy.
    TSyncResult notifyAdded(TFileSystemNode* node, uint8_t inheritedTags);
    TSyncResult notifyModified(TFileSystemNode* node, uint8_t inheritedTags,
                               const TFileModifiedAttributes& change);
    TSyncResult notifyRemoved(TFileSystemNode* node);

protected:
    // The work. An exception that escapes it is logged, ends the work as failed (see
    // failure()) and counts as completed, so that nobody waits for the thread for ever.
    virtual void execute() = 0;
    // Called on the thread once execute() has returned or thrown, before the end is
    // signalled to waiters: the place to tell the owner (by posting, never by waiting).
    virtual void ended() {}
    // Called by terminate() after the flag is set, on the caller's thread.
    virtual void onTerminate() {}
    // Marks the work as done: a completed thread counts as not running.
    void markCompleted() { terminated_.store(true, std::memory_order_release); }
    // Asks for the end, waits for it and joins; safe to call more than once.
    void terminateAndJoin();

private:
    void run();

    TNodeProxy* proxy_;
    std::atomic<bool> terminated_{false};
    platform::TWorkerThread thread_;
    mutable std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool started_ = false;
    bool ended_ = false;
    std::string failure_;
};

} // namespace voluscope

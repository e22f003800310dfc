// A wait for one descriptor to become readable that another thread can cut short: the
// change watchers' blocking reads, ended promptly when their thread is asked to stop.
#pragma once

#include "platform/uniqueFd.h"

#include <atomic>

namespace voluscope::platform {

class TCancellableWait {
public:
    enum class TResult {
        readable,  // `fd` has data
        cancelled, // cancel() was called (before or during the wait)
        timedOut,
        failed, // poll failed, or `fd` reports an error
    };

    // Makes the event that cancel() signals. Returns 0 or the errno code.
    int open();

    // Ends the current and every later wait. Any thread.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Waits until `fd` is readable, cancel() is called, or `timeoutMs` passed (-1: no limit).
    TResult wait(int fd, int timeoutMs) const;

private:
    UniqueFd event_; // an eventfd: readable once cancel() was called
    std::atomic<bool> cancelled_{false};
};

} // namespace voluscope::platform

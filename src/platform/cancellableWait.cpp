// poll() on the watched descriptor and an eventfd.
#include "platform/cancellableWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace voluscope::platform {

// Pairs an atomic flag with an eventfd, so that cancel reaches a thread already blocked in poll as
// well as one about to wait.
int TCancellableWait::open() {
    event_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    return event_.valid() ? 0 : errno;
}

void TCancellableWait::cancel() {
    // Set before the write, so a waiter woken by the event already finds the flag true.
    cancelled_ = true;
    if (event_.valid()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(event_.get(), &one, sizeof one);
    }
}

TCancellableWait::TResult TCancellableWait::wait(int fd, int timeoutMs) const {
    while (true) {
        if (cancelled_) {
            return TResult::cancelled;
        }
        // The event is never read back, so once signalled it ends later polls too.
        pollfd fds[2] = {{fd, POLLIN, 0}, {event_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TResult::failed;
        }
        // Checked before the other results: cancellation wins even when data arrived.
        if (cancelled_ || (fds[1].revents & POLLIN)) {
            return TResult::cancelled;
        }
        if (ready == 0) {
            return TResult::timedOut;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            return TResult::failed;
        }
        return TResult::readable;
    }
}

} // namespace voluscope::platform

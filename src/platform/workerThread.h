// A joinable thread with a stack of a chosen size: folder scans recurse once per folder
// level, so workers get room for trees tens of thousands of levels deep (the memory is
// only reserved; pages are used as the stack grows).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace voluscope::platform {

inline constexpr size_t kWorkerStackBytes = size_t{256} << 20;
// The smallest stack a worker falls back to when a larger one cannot be reserved.
inline constexpr size_t kSmallestStackBytes = size_t{4} << 20;

class TWorkerThread {
public:
    TWorkerThread() = default;
    ~TWorkerThread(); // joins a thread still running
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs `body` on a new thread with `stackBytes` of stack, or a quarter of it (down to
    // kSmallestStackBytes) while the system cannot reserve that much. Returns 0, or the
    // error code when the system refused the thread. Call once.
    int start(std::function<void()> body, size_t stackBytes = kWorkerStackBytes);
    bool joinable() const { return started_; }
    void join();

private:
    static void* run(void* self);

    std::function<void()> body_;
    pthread_t thread_{};
    bool started_ = false;
};

} // namespace voluscope::platform

// Threads with a stack of a chosen size.
#include "platform/workerThread.h"

#include <cerrno>
#include <utility>

namespace voluscope::platform {

TWorkerThread::~TWorkerThread() {
    join();
}

void* TWorkerThread::run(void* self) {
    static_cast<TWorkerThread*>(self)->body_();
    return nullptr;
}

int TWorkerThread::start(std::function<void()> body, size_t stackBytes) {
    body_ = std::move(body);
    int error = 0;
    // Under an address-space limit (ulimit -v) the stack asked for may not be reservable; a
    // smaller one still runs the work, and a scan that would outgrow it stops and says so.
    for (size_t bytes = stackBytes;; bytes /= 4) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, bytes);
        error = pthread_create(&thread_, &attributes, &TWorkerThread::run, this);
        pthread_attr_destroy(&attributes);
        if ((error != EAGAIN && error != ENOMEM) || bytes / 4 < kSmallestStackBytes) {
            break;
        }
    }
    started_ = error == 0;
    return error;
}

void TWorkerThread::join() {
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
}

} // namespace voluscope::platform

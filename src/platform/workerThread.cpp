// Threads with a stack of a chosen size.
#include "platform/workerThread.h"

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
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    const int error = pthread_create(&thread_, &attributes, &TWorkerThread::run, this);
    pthread_attr_destroy(&attributes);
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

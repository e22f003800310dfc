// The calling thread's stack bounds, as the thread library knows them.
#include "platform/stackRoom.h"

#include <pthread.h>

namespace voluscope::platform {

uintptr_t stackLowEnd() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void* low = nullptr;
    size_t size = 0;
    const int error = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return error == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
}

} // namespace voluscope::platform

// Waiting for background threads in tests: poll a condition until a generous deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace voluscope::testing {

// True as soon as `condition` holds; false when it still does not after `timeout`.
inline bool pollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace voluscope::testing

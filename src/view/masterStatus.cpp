// The main window's status text, shared between the threads under a mutex.
#include "view/masterStatus.h"

#include "config/config.h"

namespace voluscope {

bool TMasterStatus::set(const std::string& text, bool adsScan) {
    // The line is built before locking, so the settings are read without holding the mutex.
    std::string line = "Master status: " + text;
    if (adsScan && getConfig()->scanADS) {
        line += " (ADS scan active)";
    }
    const std::lock_guard lock(mutex_);
    if (line == text_ && !taken_) {
        return false;
    }
    // True only if the previous text was already taken. While one still waits, the take already
    // asked for will fetch this newer text, so no second request is needed.
    const bool wasTaken = taken_;
    text_ = std::move(line);
    taken_ = false;
    return wasTaken;
}

std::optional<std::string> TMasterStatus::take() {
    const std::lock_guard lock(mutex_);
    if (taken_) {
        return std::nullopt;
    }
    taken_ = true;
    return text_;
}

std::string TMasterStatus::text() const {
    const std::lock_guard lock(mutex_);
    return text_;
}

} // namespace voluscope

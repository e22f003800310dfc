// The log queue and its line format.
#include "util/log.h"

#include "platform/systemError.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace voluscope {

namespace {

// Null until setLogSwitchesReader runs; until then isSwitchedOn goes by a default TLogSwitches.
std::atomic<TLogSwitchesReader> switchesReader{nullptr};

// The pending lines of the log console, shared by every thread that logs.
struct PendingLines {
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A function-local static is built on first use, even when threads race, so logging works during
// static initialisation too.
PendingLines& pendingLines() {
    static PendingLines queue;
    return queue;
}

const char* prefixOf(int level) {
    switch (level) {
    case LOG_WARN:
        return "WARN  ";
    case LOG_ERROR:
        return "ERROR ";
    case LOG_DEBUG:
        return "DEBUG ";
    case LOG_FINE:
        return "FINE  ";
    default:
        return "";
    }
}

bool isSwitchedOn(int level) {
    // Pairs with the release store in setLogSwitchesReader: whatever was written before the reader
    // was set is visible when it is called.
    const TLogSwitchesReader reader = switchesReader.load(std::memory_order_acquire);
    const TLogSwitches switches = reader ? reader() : TLogSwitches{};
    switch (level) {
    case LOG_WARN:
        return switches.logWarning;
    case LOG_DEBUG:
        return switches.logDebug;
    case LOG_FINE:
        return switches.logDebugFine;
    // Errors and unknown levels have no switch and always pass.
    default:
        return true;
    }
}

} // namespace

void setLogSwitchesReader(TLogSwitchesReader reader) {
    switchesReader.store(reader, std::memory_order_release);
}

// A warning "x" at 09:05:03 with code 5 gives "WARN  09:05:03 - x (code 5)" when the system has no
// text for the code; code 0 adds nothing.
std::string formatLogLine(int level, std::string_view text, uint32_t code, const std::tm& localTime) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    std::string line = prefixOf(level);
    line += time;
    line += " - ";
    line += text;
    if (code != 0) {
        if (auto systemText = platform::systemErrorText(code)) {
            // Line feeds inside the system text would split the entry over several lines.
            std::erase(*systemText, '\n');
            line += " (" + *systemText + " - code " + std::to_string(code) + ")";
        } else {
            line += " (code " + std::to_string(code) + ")";
        }
    }
    return line;
}

void logEvent(int level, std::string_view text, uint32_t code) {
    if (!isSwitchedOn(level)) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, where localtime would share one between threads.
    localtime_r(&now, &local);
    // Formatted before locking, so other threads wait only for the push.
    std::string line = formatLogLine(level, text, code, local);
    PendingLines& queue = pendingLines();
    const std::lock_guard lock(queue.mutex);
    queue.lines.push_back(std::move(line));
}

std::vector<std::string> takePendingLines() {
    PendingLines& queue = pendingLines();
    const std::lock_guard lock(queue.mutex);
    // Leaves the queue empty under the lock, so each line is handed out once, in the order queued.
    return std::exchange(queue.lines, {});
}

} // namespace voluscope

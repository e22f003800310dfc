// The log: one formatted line per event, queued from any thread until the log console
// (or a headless run) moves the lines out. Lines are never written to a file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

enum TLogLevel : int { LOG_WARN = 1, LOG_ERROR = 2, LOG_DEBUG = 3, LOG_FINE = 4 };

// Which optional levels are written; ERROR (and unknown levels) always are.
struct TLogSwitches {
    bool logWarning = true;
    bool logDebug = false;
    bool logDebugFine = false;
};

// Where logEvent reads the switches at every call. The settings install theirs; until
// then the defaults above apply. Passing null restores the defaults.
using TLogSwitchesReader = TLogSwitches (*)();
void setLogSwitchesReader(TLogSwitchesReader reader);

// Formats and queues one line, or does nothing when `level` is switched off. `code` is a
// system error code, 0 for none. Callable from any thread.
void logEvent(int level, std::string_view text, uint32_t code = 0);

// The line logEvent queues, at the given local time: level prefix, hh:nn:ss, " - ", the
// text and, for a non-zero code, " (" system text " - code " n ")" or " (code " n ")".
std::string formatLogLine(int level, std::string_view text, uint32_t code, const std::tm& localTime);

// Moves every queued line out, oldest first, leaving the queue empty.
std::vector<std::string> takePendingLines();

} // namespace voluscope

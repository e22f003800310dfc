// The main window's status line, set from any thread: views report "Scanning...",
// "Filtering..." and "Ready" from their workers; the user-interface thread takes the text
// and shows it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace voluscope {

class TMasterStatus {
public:
    // "Master status: " + text, and " (ADS scan active)" when `adsScan` and the settings'
    // scanADS are both on. Any thread. True when the text changed since the last take: the
    // caller then asks the user-interface thread to take it.
    bool set(const std::string& text, bool adsScan);
    // The text set since the last take, or nothing when it was taken already.
    std::optional<std::string> take();
    // The last text set.
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
    bool taken_ = true;
};

} // namespace voluscope

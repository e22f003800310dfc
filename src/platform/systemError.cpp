// The system's text for an errno code.
#include "platform/systemError.h"

#include <cstring>

namespace voluscope::platform {

std::optional<std::string> systemErrorText(uint32_t code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace voluscope::platform

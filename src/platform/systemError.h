// The system's text for an errno code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace voluscope::platform {

// The message text of `code`, or nothing when the system has no text for it.
std::optional<std::string> systemErrorText(uint32_t code);

} // namespace voluscope::platform

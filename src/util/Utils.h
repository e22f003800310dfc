// Text utilities shared by every subsystem.
#pragma once

#include <string>
#include <string_view>

namespace voluscope {

// Removes leading and trailing characters with codes up to 0x20 (blanks, tabs, line
// breaks and other control characters), the way every trimmed text of the program is cut.
std::string_view trimmed(std::string_view text);
std::string_view trimmedLeft(std::string_view text);
std::string_view trimmedRight(std::string_view text);

} // namespace voluscope

// Text utilities shared by every subsystem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voluscope {

// Removes leading and trailing characters with codes up to 0x20 (blanks, tabs, line
// breaks and other control characters), the way every trimmed text of the program is cut.
std::string_view trimmed(std::string_view text);
std::string_view trimmedLeft(std::string_view text);
std::string_view trimmedRight(std::string_view text);

// Base64 (RFC 4648 alphabet, "=" filling the last group) of `bytes`, in one line.
std::string encodeBase64(std::string_view bytes);

// The bytes that `text` encodes in Base64. CR and LF are skipped wherever they stand; what
// remains must be whole groups of four characters of the alphabet, "=" allowed only in
// the third and fourth position of the last group (and a fourth after a third). Anything
// else is malformed and gives nothing. An empty text gives the empty byte string.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace voluscope

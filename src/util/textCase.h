// Lowercasing of names and filter texts held as the file system's bytes: Unicode-aware for
// valid UTF-8, ASCII-only for bytes that are not valid UTF-8, so any name lowercases.
#pragma once

#include <string>
#include <string_view>

namespace voluscope {

// Appends the lowercase form of `text` to `out` (which is not cleared). Every valid UTF-8
// character is replaced by its simple lowercase mapping (one code point to one code point,
// e.g. "É" to "é"), every ASCII letter by its lowercase letter; bytes that are not valid
// UTF-8 are copied unchanged. The result is UTF-8 wherever the input was, and every
// character stays one character: a valid one becomes one valid character (its byte length
// may change), an invalid byte stays a byte on its own. Thread-safe.
void appendLowercase(std::string_view text, std::string& out);

// The lowercase form of `text`, as appendLowercase writes it.
std::string toLowercase(std::string_view text);

} // namespace voluscope

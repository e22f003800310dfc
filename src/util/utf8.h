// UTF-8 decoding of names held as the file system's bytes: which bytes form one valid
// character and which stand alone because they are not valid UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace voluscope {

// Decodes the character that starts at `pos` (pos < text.size()). Answers the length of
// the valid UTF-8 sequence there (1 to 4) and stores its code point, or answers 0 when the
// bytes at `pos` are no valid sequence (stray continuation byte, truncated or overlong
// sequence, surrogate, code point above U+10FFFF).
size_t decodeUtf8(std::string_view text, size_t pos, char32_t& codePoint);

// The number of bytes of the character at `pos` (pos < text.size()): the length of a
// valid UTF-8 sequence, or 1 for a byte that is not part of one. Walking a text by these
// lengths visits every valid character once and every invalid byte on its own.
inline size_t characterLength(std::string_view text, size_t pos) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
        return 1;
    }
    char32_t ignored;
    const size_t length = decodeUtf8(text, pos, ignored);
    return length == 0 ? 1 : length;
}

// Appends the UTF-8 encoding of `codePoint` (a valid scalar value) to `out`.
template <typename String>
void appendUtf8(String& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace voluscope

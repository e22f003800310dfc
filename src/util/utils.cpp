// Text utilities.
#include "util/utils.h"

#include <cstdint>

namespace voluscope {

namespace {
// Cuts blank edges off text and converts bytes to and from Base64. The trimming functions return
// views into the caller's text, so nothing is copied and that text must outlive the result.
// Encoding and decoding both work on 24-bit groups, three bytes against four six-bit characters,
// and keep no state between calls. Codes are compared as unsigned because a plain char may be
// signed, and the bytes of non-ASCII UTF-8 would then be negative and count as blank.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
} // namespace

std::string_view trimmedLeft(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) {
        ++begin;
    }
    return text.substr(begin);
}

std::string_view trimmedRight(std::string_view text) {
    size_t end = text.size();
    // The bound is tested first, so a text of nothing but blanks ends as an empty view instead of
    // being read before its start.
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string_view trimmed(std::string_view text) {
    return trimmedRight(trimmedLeft(text));
}

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of a Base64 character, -1 for "=" and -2 for anything else.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case '=':
        return -1;
    default:
        return -2;
    }
}

} // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 |
                               static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
        text += base64Alphabet[group >> 18];
        text += base64Alphabet[(group >> 12) & 63];
        text += base64Alphabet[(group >> 6) & 63];
        text += base64Alphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, and the absent low bits stay zero. The single byte 0x4D gives
        // the group 0x4D0000, whose first two values are 19 and 16, so the text is "TQ==".
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) {
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        }
        text += base64Alphabet[group >> 18];
        text += base64Alphabet[(group >> 12) & 63];
        text += rest == 2 ? base64Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    int values[4];
    int count = 0;
    bool ended = false; // a group with "=" was met: nothing may follow it
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        // Tested after the line breaks are skipped, so a CR or LF behind the padding still passes
        // while another character fails.
        if (ended) {
            return std::nullopt;
        }
        const int value = base64Value(c);
        if (value == -2) {
            return std::nullopt;
        }
        values[count++] = value;
        if (count < 4) {
            continue;
        }
        count = 0;
        // "TQ=A" fails here because a character follows the padding. "TQ==" has the values 19, 16,
        // -1, -1, which give 0x4D0000, and only the top byte 0x4D is written.
        if (values[0] < 0 || values[1] < 0 || (values[2] < 0 && values[3] >= 0)) {
            return std::nullopt;
        }
        const uint32_t group = values[0] << 18 | values[1] << 12 | (values[2] < 0 ? 0 : values[2]) << 6 |
                               (values[3] < 0 ? 0 : values[3]);
        bytes += static_cast<char>(group >> 16);
        if (values[2] >= 0) {
            bytes += static_cast<char>((group >> 8) & 0xFF);
        }
        if (values[3] >= 0) {
            bytes += static_cast<char>(group & 0xFF);
        }
        ended = values[3] < 0;
    }
    // A cut last group, such as five characters in all, leaves the count above zero.
    if (count != 0) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace voluscope

// UTF-8 decoding after RFC 3629: shortest form only, no surrogates, nothing above U+10FFFF.
#include "util/utf8.h"

namespace voluscope {

namespace {
// Decodes one character: the lead byte fixes the length and the second byte's range, then each
// further byte adds six bits. The code point is stored only on success, so after a 0 the caller's
// variable is unchanged.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}
} // namespace

size_t decodeUtf8(std::string_view text, size_t pos, char32_t& codePoint) {
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t value;
    // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0 like stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            secondMin = 0xA0;
        } else if (lead == 0xED) {
            secondMax = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            secondMin = 0x90;
        } else if (lead == 0xF4) {
            secondMax = 0x8F;
        }
    } else {
        return 0;
    }
    // Must precede the reads below; as pos < size, the subtraction cannot wrap, whereas pos +
    // length might.
    if (text.size() - pos < length) {
        return 0;
    }
    const unsigned char second = byteAt(pos + 1);
    if (second < secondMin || second > secondMax) {
        return 0;
    }
    // For C3 89, 0x03 shifted by six is 0xC0, and 0x09 makes it U+00C9.
    value = (value << 6) | (second & 0x3F);
    for (size_t i = 2; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if (!isContinuation(next)) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    codePoint = value;
    return length;
}

} // namespace voluscope

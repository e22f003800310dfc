// Lowercasing through the C library's case tables of the "C.UTF-8" locale, created once and
// used with the *_l functions, so no thread's locale setting is touched or consulted.
#include "util/textCase.h"

#include "util/utf8.h"

#include <locale.h>
#include <wctype.h>

namespace voluscope {

namespace {

// The locale object whose LC_CTYPE tables give Unicode case mappings; null when the system
// has no UTF-8 C locale, in which case only ASCII letters are lowercased.
class TCaseLocale {
public:
    TCaseLocale() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_ = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (locale_ != static_cast<locale_t>(nullptr)) {
                break;
            }
        }
    }
    ~TCaseLocale() {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            freelocale(locale_);
        }
    }
    TCaseLocale(const TCaseLocale&) = delete;
    TCaseLocale& operator=(const TCaseLocale&) = delete;

    char32_t lower(char32_t codePoint) const {
        if (locale_ == static_cast<locale_t>(nullptr)) {
            return codePoint;
        }
        const wint_t mapped = towlower_l(static_cast<wint_t>(codePoint), locale_);
        // Keep the character when the table answers something that is no scalar value.
        if (mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) {
            return codePoint;
        }
        return static_cast<char32_t>(mapped);
    }

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
};

const TCaseLocale& caseLocale() {
    static const TCaseLocale locale; // created once; thread-safe initialisation
    return locale;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

void appendLowercase(std::string_view text, std::string& out) {
    size_t pos = 0;
    while (pos < text.size()) {
        // A run of ASCII bytes, the common case, is written through a pointer in one go.
        size_t runEnd = pos;
        while (runEnd < text.size() && static_cast<unsigned char>(text[runEnd]) < 0x80) {
            ++runEnd;
        }
        if (runEnd > pos) {
            const size_t start = out.size();
            out.resize(start + (runEnd - pos));
            char* target = out.data() + start;
            for (size_t i = pos; i < runEnd; ++i) {
                *target++ = lowerAscii(text[i]);
            }
            pos = runEnd;
            continue;
        }
        char32_t codePoint;
        const size_t length = decodeUtf8(text, pos, codePoint);
        if (length == 0) {
            out.push_back(text[pos]); // not valid UTF-8: copied as it is
            ++pos;
            continue;
        }
        appendUtf8(out, caseLocale().lower(codePoint));
        pos += length;
    }
}

std::string toLowercase(std::string_view text) {
    std::string result;
    appendLowercase(text, result);
    return result;
}

} // namespace voluscope

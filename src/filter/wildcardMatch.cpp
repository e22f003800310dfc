// Wildcard matching by star backtracking: on a mismatch only the most recent "*" is given
// one more character, which finds a match whenever one exists (an earlier "*" never needs
// to grow once a later one has been reached), so the work stays near |text| x |pattern|.
// ASCII bytes are always whole characters in UTF-8, so ASCII mask characters compare and
// search byte by byte; only other mask characters need the text's character boundaries.
#include "filter/wildcardMatch.h"

#include "util/utf8.h"

#include <cstring>

namespace voluscope {

namespace {

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Whether the mask character at `p` (neither "*" nor "?") equals the text character at
// `t`; stores the two lengths.
bool sameCharacter(std::string_view text, size_t t, std::string_view pattern, size_t p, size_t& textLength,
                   size_t& patternLength) {
    if (isAscii(pattern[p])) {
        textLength = 1;
        patternLength = 1;
        return text[t] == pattern[p];
    }
    textLength = characterLength(text, t);
    patternLength = characterLength(pattern, p);
    return textLength == patternLength && std::memcmp(text.data() + t, pattern.data() + p, textLength) == 0;
}

} // namespace

bool wildcardMatch(std::string_view text, std::string_view pattern) {
    constexpr size_t none = std::string_view::npos;
    size_t t = 0;
    size_t p = 0;
    size_t afterStar = none; // pattern position just after the most recent "*"
    size_t starEnd = 0;      // text position where that "*"'s run currently ends
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char patternChar = pattern[p];
            if (patternChar == '*') {
                afterStar = ++p;
                if (afterStar == pattern.size()) {
                    return true; // a final "*" takes the rest of the text
                }
                starEnd = t;
                continue;
            }
            if (patternChar == '?') {
                ++p;
                t += characterLength(text, t);
                continue;
            }
            size_t textLength;
            size_t patternLength;
            if (sameCharacter(text, t, pattern, p, textLength, patternLength)) {
                p += patternLength;
                t += textLength;
                continue;
            }
        }
        if (afterStar == none) {
            return false;
        }
        // Give the "*" one more character; when the mask goes on with an ASCII character,
        // let it run straight to that character's next occurrence.
        starEnd += characterLength(text, starEnd);
        const char next = pattern[afterStar];
        if (next != '*' && next != '?' && isAscii(next)) {
            const void* found = starEnd < text.size()
                                    ? std::memchr(text.data() + starEnd, next, text.size() - starEnd)
                                    : nullptr;
            if (found == nullptr) {
                return false; // no later place for the rest of the mask to start
            }
            starEnd = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        }
        t = starEnd;
        p = afterStar;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace voluscope

// Wildcard matching by star backtracking: on a mismatch only the most recent "*" is given
// one more character, which finds a match whenever one exists (an earlier "*" never needs
// to grow once a later one has been reached), so the work stays near |text| x |pattern|.
#include "filter/wildcardMatch.h"

#include "util/utf8.h"

namespace voluscope {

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
                starEnd = t;
                continue;
            }
            const size_t textLength = characterLength(text, t);
            if (patternChar == '?') {
                ++p;
                t += textLength;
                continue;
            }
            const size_t patternLength = characterLength(pattern, p);
            if (patternLength == textLength &&
                text.substr(t, textLength) == pattern.substr(p, patternLength)) {
                p += patternLength;
                t += textLength;
                continue;
            }
        }
        if (afterStar == none) {
            return false;
        }
        starEnd += characterLength(text, starEnd);
        t = starEnd;
        p = afterStar;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace voluscope

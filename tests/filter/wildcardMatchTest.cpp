// Wildcard matching: a table of cases, agreement with the plain recursive definition on
// random masks and names, and masks that would take exponential time with that definition.
#include "filter/wildcardMatch.h"
#include "filter/filterEngine.h"
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace voluscope;

namespace {

// The recursive definition, character by character (a character being one valid UTF-8
// sequence or one stray byte): "*" either takes one more character of the text or ends;
// "?" takes exactly one; any other character must equal the text's; both ends must meet.
bool recursiveMatch(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern.front() == '*') {
        return (!text.empty() && recursiveMatch(text.substr(characterLength(text, 0)), pattern)) ||
               recursiveMatch(text, pattern.substr(1));
    }
    if (text.empty()) {
        return false;
    }
    const size_t textLength = characterLength(text, 0);
    if (pattern.front() == '?') {
        return recursiveMatch(text.substr(textLength), pattern.substr(1));
    }
    const size_t patternLength = characterLength(pattern, 0);
    return patternLength == textLength && text.substr(0, textLength) == pattern.substr(0, patternLength) &&
           recursiveMatch(text.substr(textLength), pattern.substr(patternLength));
}

} // namespace

TEST(WildcardMatchTest, Table) {
    struct Case {
        std::string text;
        std::string pattern;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"", "?", false},
        {"", "**", true},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b", false},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbbc", "a*b*c", true},
        {"abcbd", "a*b?", true},
        {"abcbde", "a*b?", false},
        {"photo.jpg", "*.jpg", true},
        {"photo.jpeg", "*.jpg", false},
        {"x.jpg.bak", "*.jpg", false},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*x", false},
        {"aaa", "*a*a*a*", true},
        {"aa", "*a*a*a*", false},
        {"a*b", "a*b", true}, // "*" in the text is an ordinary character
        {"a?b", "a?b", true},
        {"\xC3\xA9.txt", "?.txt", true}, // é is one character
        {"\xC3\xA9.txt", "??.txt", false},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9*", true},
        {"\xC3\xA9t\xC3\xA9", "*t?", true},
        {"\xF0\x9F\x98\x80", "?", true}, // four-byte character
        {"\xC3.txt", "?.txt", true},     // a stray byte is one character too
        {"\xC3\xA9", "\xC3?", false},    // a stray byte in the mask never matches half of é
        {"\xC3\xA9", "\xC3*", false},
        {"\xC3\xC3", "\xC3?", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.text, c.pattern), c.matches)
            << testing::PrintToString(c.text) << " against " << testing::PrintToString(c.pattern);
        EXPECT_EQ(recursiveMatch(c.text, c.pattern), c.matches) << "reference disagrees with the table";
    }
}

TEST(WildcardMatchTest, AgreesWithRecursiveDefinitionOnRandomMasks) {
    // Pieces that combine into valid characters, stray bytes and wildcards ("\xC3" then
    // "\xA9" makes an é; either alone is a stray byte).
    const std::vector<std::string> maskPieces = {"a", "b", "*", "*", "?", "\xC3\xA9", "\xC3", "\xA9"};
    const std::vector<std::string> textPieces = {"a", "b", "a", "\xC3\xA9", "\xC3", "\xA9", "*", "?"};
    std::mt19937 random(20261215);
    int matches = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string mask;
        std::string text;
        const int maskLength = static_cast<int>(random() % 9);
        const int textLength = static_cast<int>(random() % 11);
        for (int i = 0; i < maskLength; ++i) {
            mask += maskPieces[random() % maskPieces.size()];
        }
        for (int i = 0; i < textLength; ++i) {
            text += textPieces[random() % textPieces.size()];
        }
        const bool expected = recursiveMatch(text, mask);
        matches += expected;
        ASSERT_EQ(wildcardMatch(text, mask), expected)
            << testing::PrintToString(text) << " against " << testing::PrintToString(mask);
    }
    // Both outcomes occur often enough for the comparison to mean something.
    EXPECT_GT(matches, 1000);
    EXPECT_LT(matches, 29000);
}

TEST(WildcardMatchTest, ManyStarsAgainstLongNamesFinish) {
    // Exponential for the plain recursion; star backtracking answers at once.
    const std::string longName(200, 'a');
    EXPECT_FALSE(wildcardMatch(longName, "*a*a*a*a*a*a*b"));
    EXPECT_TRUE(wildcardMatch(longName + "b", "*a*a*a*a*a*a*b"));
    // The same typed into a filter, judged through the engine.
    const TFilterEngine filter("*A*A*A*A*A*A*B");
    EXPECT_FALSE(filter.matchesNameMasks(longName));
    EXPECT_TRUE(filter.matchesNameMasks(longName + "B"));
    const std::string longerName(5000, 'a');
    EXPECT_FALSE(wildcardMatch(longerName, "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*?*b"));
    EXPECT_FALSE(wildcardMatch(longerName, "*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*c"));
}

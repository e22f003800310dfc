// Lowercasing of names: Unicode letters in valid UTF-8, ASCII letters everywhere, invalid
// bytes kept as they are.
#include "util/textCase.h"
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace voluscope;

namespace {

size_t characterCount(std::string_view text) {
    size_t count = 0;
    // characterLength gives 1 for an invalid byte, so the position moves on at each step and the
    // loop ends for malformed text too.
    for (size_t pos = 0; pos < text.size(); pos += characterLength(text, pos)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(TextCaseTest, LowercasesValidUtf8AndLeavesInvalidBytes) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The signs in the third case include the direct neighbours of A to Z and a to z in ASCII, so
    // they catch a letter range that is one too wide.
    const std::vector<Case> cases = {
        {"", ""},
        {"README.TXT", "readme.txt"},
        {"Mixed_Case-123 !@[`{", "mixed_case-123 !@[`{"},
        {"\xC3\x89T\xC3\x89.TXT", "\xC3\xA9t\xC3\xA9.txt"}, // ÉTÉ.TXT -> été.txt
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // ПРИВЕТ
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"}, // ΣΟΦΙΑ
        {"\xE2\x84\xAA", "k"},                      // KELVIN SIGN: 3 bytes become 1
        {"\xF0\x9F\x98\x80X", "\xF0\x9F\x98\x80x"}, // emoji has no case
        {"A\xC3(B)\xFF\xFEZ", "a\xC3(b)\xFF\xFEz"}, // invalid bytes, ASCII around
        {"\xC3\x89\xC3", "\xC3\xA9\xC3"},           // truncated sequence at the end
        {"\xC0\x81Q", "\xC0\x81q"},                 // overlong form stays bytes
        {"\xED\xA0\x80Q", "\xED\xA0\x80q"},         // encoded surrogate stays bytes
        {"\x80\xC3\x89", "\x80\xC3\xA9"},           // stray continuation, then É
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toLowercase(c.input), c.expected) << c.input;
        // The byte count may change but the character count may not: the Kelvin sign goes from
        // three bytes to one and is still one character. An invalid byte counts as one as well.
        EXPECT_EQ(characterCount(toLowercase(c.input)), characterCount(c.input)) << c.input;
    }
}

TEST(TextCaseTest, AppendsWithoutClearing) {
    std::string out = "prefix:";
    // Text already in the output has to stay in front of the result.
    appendLowercase("ABC", out);
    EXPECT_EQ(out, "prefix:abc");
}

TEST(TextCaseTest, SameResultsFromSeveralThreads) {
    // The literal is split after \x9C because the B and E that follow are hex digits and would be
    // read as part of the escape. The expected text is split for the same reason.
    const std::string input = "\xC3\x84RGER \xC3\x9C"
                              "BER \xC3\x96L";
    const std::string expected = "\xC3\xA4rger \xC3\xBC"
                                 "ber \xC3\xB6l";
    std::vector<std::thread> threads;
    // One counter per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                mismatches[t] += toLowercase(input) != expected;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(count, 0);
    }
}

TEST(Utf8Test, DecodesOnlyShortestFormScalarValues) {
    struct Case {
        std::string bytes;
        size_t length; // 0: invalid at the first byte
        char32_t codePoint;
    };
    // The valid multi-byte cases sit at the limits of each length, such as 0x80 and 0x7FF for two
    // bytes. The overlong ones spell the value just below a limit: C1 BF would be 0x7F, E0 9F BF
    // 0x7FF and F0 8F BF BF 0xFFFF. F4 90 80 80 would be 0x110000.
    const std::vector<Case> cases = {
        {"A", 1, 0x41},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC1\xBF", 0, 0},         // overlong
        {"\xE0\x9F\xBF", 0, 0},     // overlong
        {"\xF0\x8F\xBF\xBF", 0, 0}, // overlong
        {"\xED\xA0\x80", 0, 0},     // surrogate
        {"\xF4\x90\x80\x80", 0, 0}, // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},
        {"\xC3", 0, 0}, // truncated
        {"\xE2\x82", 0, 0},
        {"\xC3\x41", 0, 0}, // second byte no continuation
    };
    for (const Case& c : cases) {
        char32_t codePoint = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, codePoint), c.length) << testing::PrintToString(c.bytes);
        // A rejected sequence has no code point to compare, so the value and the way back to bytes
        // are checked after a successful decode only.
        if (c.length != 0) {
            EXPECT_EQ(codePoint, c.codePoint);
            std::string encoded;
            appendUtf8(encoded, codePoint);
            EXPECT_EQ(encoded, c.bytes);
        }
        // Where decodeUtf8 reports 0, characterLength reports 1, so that a scan can step over the
        // bad byte.
        EXPECT_EQ(characterLength(c.bytes, 0), c.length == 0 ? 1 : c.length);
    }
}

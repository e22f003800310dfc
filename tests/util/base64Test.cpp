// Base64 coding: the RFC 4648 vectors, line breaks while decoding and malformed input.
#include "util/utils.h"

#include <gtest/gtest.h>

using namespace voluscope;

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
    // One byte left over gives two characters and "==", two give three and "=". The last case
    // states its length of 4, because the zero byte would otherwise end the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x7F", 4), "//4Afw=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encodeBase64(bytes), text);
        EXPECT_EQ(decodeBase64(text), bytes) << text;
    }
    // Covers each byte value once; 256 is 85 groups of three and one byte over, so padding is
    // included.
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    EXPECT_EQ(decodeBase64(encodeBase64(all)), all);
}

TEST(Base64Test, DecodingSkipsLineBreaksAndRejectsMalformedText) {
    EXPECT_EQ(decodeBase64("Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(decodeBase64("Zm\n9vY\rmFy"), "foobar");
    EXPECT_EQ(decodeBase64("\r\n"), "");
    // Space and tab are not skipped as line breaks are, and nothing may follow padding, not even
    // another complete group.
    for (const char* malformed : {"Zm9", "Zm9vY", "Zm 9v", "Zm9v!A==", "=Zm9", "Z===", "Zm=v",
                                  "Zg==Zg==", "Zm9v\tYmFy", "Zg==\r\nZg"}) {
        EXPECT_EQ(decodeBase64(malformed), std::nullopt) << malformed;
    }
}

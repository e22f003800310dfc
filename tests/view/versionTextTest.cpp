// The version text: always four numbers, 0.0.0.0 for a version that cannot be read.
#include "view/versionText.h"

#include <gtest/gtest.h>

using namespace voluscope;

TEST(VersionText, AlwaysFourDecimalNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.1.3.0", "1.1.3.0"},   {"1.2", "1.2.0.0"},     {"7", "7.0.0.0"},
        {"1.2.3.4.5", "1.2.3.4"}, {"", "0.0.0.0"},        {"1..2", "0.0.0.0"},
        {"1.2-beta", "0.0.0.0"},  {"65536.0", "0.0.0.0"}, {"65535.0.0.1", "65535.0.0.1"},
        {"1.2.", "0.0.0.0"},
    };
    for (const auto& [given, shown] : cases) {
        EXPECT_EQ(versionText(given), shown) << '"' << given << '"';
    }
}

// The main window's action table: every action has its own, non-empty object name.
#include "view/mainActions.h"

#include <gtest/gtest.h>

#include <set>

namespace voluscope {
namespace {

TEST(MainActions, EachActionHasItsOwnName) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < kMainActionCount; ++i) {
        const std::string_view name = mainActionName(static_cast<TMainAction>(i));
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(seen.insert(name).second) << name;
    }
    EXPECT_EQ(mainActionName(TMainAction::goBack), "actGoBack");
    EXPECT_EQ(mainActionName(TMainAction::closeView), "Close1");
}

} // namespace
} // namespace voluscope

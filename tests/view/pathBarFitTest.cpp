// The path bar's fit: which levels of a long path give way to the ellipsis.
#include "view/pathBarFit.h"

#include <gtest/gtest.h>

using namespace voluscope;

TEST(PathBarFit, KeepsTheRootAndTheNearestLevelsThatFit) {
    // Parts of 50, separators of 10, an ellipsis of 20.
    const struct {
        size_t parts;
        int available;
        size_t hiddenFrom, hiddenTo;
    } cases[] = {
        {5, 1000, 0, 0}, // everything fits
        {5, 290, 0, 0},  // exactly: 5 * 50 + 4 * 10
        {5, 289, 1, 2},  // root, ellipsis, the last three
        {5, 200, 1, 3},  // root, ellipsis, the last two
        {5, 140, 1, 4},  // root, ellipsis, the focus only
        {5, 60, 1, 4},   // not even that: the focus still shows, cut
        {2, 10, 0, 0},   // root and focus are never hidden
        {0, 10, 0, 0},
    };
    for (const auto& c : cases) {
        const TPathBarFit fit = fitPathBar(std::vector<int>(c.parts, 50), 10, 20, c.available);
        EXPECT_EQ(fit.hiddenFrom, c.hiddenFrom) << c.parts << " parts in " << c.available;
        EXPECT_EQ(fit.hiddenTo, c.hiddenTo) << c.parts << " parts in " << c.available;
    }
}

// The arrow keys' geometry: the nearest sibling in a direction from the layout rectangles.
#include "view/keyboardSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace voluscope {
namespace {

using D = TArrowDirection;

// A typical treemap row and column: A is big on the left; B above C on the right; D below
// them, spanning only the right half. Edges touch (right + 1 == neighbour's left).
//   A: 0..99 x 0..99    B: 100..199 x 0..49    C: 100..199 x 50..79    E: 100..199 x 80..99
const std::vector<TSelectionRect> kSiblings = {
    {0, 0, 99, 99},     // 0 A
    {100, 0, 199, 49},  // 1 B
    {100, 50, 199, 79}, // 2 C
    {100, 80, 199, 99}, // 3 E
};

struct TCase {
    const char* what;
    int from;
    D direction;
    int expected;
};

TEST(KeyboardSelection, NearestSiblingInEachDirection) {
    const TCase cases[] = {
        {"right of A: B, C and E all touch A; C's centre is nearest A's centre line", 0, D::right, 2},
        {"left of B is A", 1, D::left, 0},
        {"left of E is A too", 3, D::left, 0},
        {"down from B is C, the adjacent one, not E", 1, D::down, 2},
        {"down from C is E", 2, D::down, 3},
        {"up from E is C", 3, D::up, 2},
        {"up from B: nothing above", 1, D::up, -1},
        {"right of B: nothing", 1, D::right, -1},
        {"left of A: nothing", 0, D::left, -1},
        {"down from A: nothing below it", 0, D::down, -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(nearestInDirection(kSiblings[c.from], kSiblings, c.direction), c.expected) << c.what;
    }
}

TEST(KeyboardSelection, PrefersWhatLiesAheadToWhatLiesAside) {
    // From S, F is farther right but level with S; N is nearer but entirely below S's span.
    const std::vector<TSelectionRect> rects = {
        {0, 0, 9, 9},     // 0 S
        {40, 0, 49, 9},   // 1 F: 30 ahead, level
        {12, 40, 21, 49}, // 2 N: 2 ahead, 30 aside
    };
    EXPECT_EQ(nearestInDirection(rects[0], rects, D::right), 1);
}

TEST(KeyboardSelection, NeighboursMayOverlapTheirBorderLines) {
    // As the layout gives them: a's right border line is also b's left one (and b's bottom c's
    // top), by two pixels.
    const std::vector<TSelectionRect> rects = {
        {2, 12, 713, 564},   // 0 a
        {712, 12, 988, 376}, // 1 b
        {712, 375, 988, 564} // 2 c
    };
    EXPECT_EQ(nearestInDirection(rects[0], rects, D::right), 1) << "b, level with a's top, before c";
    EXPECT_EQ(nearestInDirection(rects[1], rects, D::down), 2);
    EXPECT_EQ(nearestInDirection(rects[2], rects, D::up), 1);
    EXPECT_EQ(nearestInDirection(rects[2], rects, D::left), 0);
    EXPECT_EQ(nearestInDirection(rects[0], rects, D::down), -1) << "c lies right, not below";
}

TEST(KeyboardSelection, SkipsRectanglesWithoutAreaAndItself) {
    const std::vector<TSelectionRect> rects = {
        {0, 0, 9, 9},   // 0 the start
        {0, 0, 0, 0},   // 1 not laid out
        {10, 0, 10, 9}, // 2 no width
        {0, 0, 9, 9},   // 3 the start again (itself)
        {20, 0, 29, 9}, // 4 the one to go to
    };
    EXPECT_EQ(nearestInDirection(rects[0], rects, D::right), 4);
    EXPECT_EQ(nearestInDirection(rects[0], std::span<const TSelectionRect>{}, D::right), -1);
}

} // namespace
} // namespace voluscope

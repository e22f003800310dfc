// Placing a secondary window beside the main window, and help texts whose tabs become blanks.
#include "view/windowPlacement.h"
#include "view/helpTexts.h"

#include <gtest/gtest.h>

using namespace voluscope;

TEST(WindowPlacement, BesideOrBelowTheOwnerOnItsScreenElseInTheCorner) {
    const TPlacementRect screen{0, 0, 1280, 800};
    struct Case {
        TPlacementRect owner;
        TPlacementRect expected;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 700, 500}, {700, 0, 540, 380}, "room to the right: beside, tops aligned"},
        {{0, 400, 1000, 400}, {0, 20, 540, 380}, "no room right, below or left: above"},
        {{0, 0, 1000, 400}, {0, 400, 540, 380}, "no room to the right: below, lefts aligned"},
        {{600, 100, 680, 600}, {60, 100, 540, 380}, "room only to the left"},
        {{900, 600, 300, 150}, {360, 420, 540, 380}, "to the left, kept on the screen"},
        {{0, 0, 1280, 800}, {740, 420, 540, 380}, "a full-screen owner: the bottom-right corner"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeBeside(c.owner, 540, 380, screen), c.expected) << c.why;
    }
    // A second screen to the right of the first: the place stays on the owner's screen.
    const TPlacementRect second{1280, 0, 1920, 1080};
    EXPECT_EQ(placeBeside({1300, 50, 800, 600}, 540, 380, second), (TPlacementRect{2100, 50, 540, 380}));
}

TEST(WindowPlacement, TheFirstStartUsesFourFifthsOfTheScreenCentred) {
    const struct {
        TPlacementRect screen;
        TPlacementRect expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {192, 108, 1536, 864}},
        {{0, 27, 1280, 773}, {128, 104, 1024, 618}},      // below a top panel
        {{1920, 0, 2560, 1440}, {2176, 144, 2048, 1152}}, // a second screen
        {{0, 0, 640, 480}, {17, 0, 606, 480}},            // small: at least the design size, on screen
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstStartPlacement(c.screen, 606, 571), c.expected)
            << c.screen.width << "x" << c.screen.height;
    }
    // With a frame (a title bar of 30, borders of 4): a screen smaller than the design size
    // keeps the whole window on it, title bar included; a large one is as before.
    EXPECT_EQ(firstStartPlacement({0, 0, 960, 540}, 606, 571, 30, 4), (TPlacementRect{96, 30, 768, 506}));
    EXPECT_EQ(firstStartPlacement({0, 0, 1920, 1080}, 606, 571, 30, 4),
              (TPlacementRect{192, 108, 1536, 864}));
}

TEST(HelpTexts, TabsBecomeBlanksToTheNextEighthColumn) {
    EXPECT_EQ(expandTabs("help\t\tshows"), "help            shows");
    EXPECT_EQ(expandTabs("scan <path>\topens\n\t\tmore"), "scan <path>     opens\n                more");
    EXPECT_EQ(expandTabs("\xc3\xa9\tx"), "\xc3\xa9       x") << "a code point is one column";
    EXPECT_EQ(expandTabs("a\r\n\tb", 4), "a\r\n    b");
    EXPECT_EQ(expandTabs("no tabs"), "no tabs");
}

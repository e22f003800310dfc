// High-DPI drawing: one tree rendered at pixel ratios 1, 1.5 and 2 keeps its layout in
// proportion, and its caption glyphs, outlines, borders, tag marks and shadow grow with the
// ratio; the message a view shows when nothing is left to draw.
#include "platform/clock.h"
#include "treeMapFixture.h"
#include "treemap/bitmap32.h"
#include "treemap/layout.h"
#include "treemap/shadowBitmap.h"
#include "treemap/tagBitmap.h"
#include "treemap/treeMapPaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

using namespace voluscope;
using voluscope::testing::TreeMapFixture;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// The same named tree (a root folder with two folders of files) at one pixel ratio.
struct RatioFixture : TreeMapFixture {
    TBitmap32 bitmap;
    TTreeMapNode* music = nullptr;
    TTreeMapNode* photos = nullptr;
    TTreeMapNode* song = nullptr;
    TTreeMapNode* movie = nullptr;

    explicit RatioFixture(double ratio) : TreeMapFixture("Home") {
        bitmap.setPixelRatio(ratio);
        bitmap.setSize(static_cast<int>(std::lround(kWidth * ratio)),
                       static_cast<int>(std::lround(kHeight * ratio)));
        view.focus = root;
        music = addFolder(root, "Music");
        song = addFile(music, "song.mp3", 600'000);
        addFile(music, "live.flac", 300'000);
        photos = addFolder(root, "Photos");
        addFile(photos, "beach.jpg", 200'000);
        addFile(photos, "party.jpg", 150'000);
        movie = addFile(root, "movie.mkv", 500'000);
        movie->getNode()->setTags(2, false);
    }

    void render() {
        const uint32_t now = platform::timeGetTime() + 10 * kGlowMs; // nothing glows
        renderTreeMap(view, *root, bitmap, 3, true, now, settings);
    }
};

// Rows of `box` holding a pixel other than `fill`, as [first, last]; {-1, -1} when none.
std::pair<int, int> inkRows(const TBitmap32& bitmap, int left, int top, int right, int bottom,
                            uint32_t fill) {
    std::pair<int, int> rows{-1, -1};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (bitmap.pixel(x, y) != fill) {
                rows.first = rows.first < 0 ? y : rows.first;
                rows.second = y;
                break;
            }
        }
    }
    return rows;
}

// How many pixels from (x, y) rightwards have the colour of (x, y).
int runLength(const TBitmap32& bitmap, int x, int y) {
    int length = 0;
    while (x + length < bitmap.width() && bitmap.pixel(x + length, y) == bitmap.pixel(x, y)) {
        ++length;
    }
    return length;
}

} // namespace

TEST(PixelRatio, LengthsScaleRoundedToWholePixels) {
    TBitmap32 bitmap;
    const struct {
        double ratio;
        int one, two, six, thirtyTwo;
    } cases[] = {{1, 1, 2, 6, 32}, {1.25, 1, 3, 8, 40}, {1.5, 2, 3, 9, 48}, {2, 2, 4, 12, 64}};
    for (const auto& c : cases) {
        bitmap.setPixelRatio(c.ratio);
        EXPECT_EQ(bitmap.scaled(1), c.one) << c.ratio;
        EXPECT_EQ(bitmap.scaled(2), c.two) << c.ratio;
        EXPECT_EQ(bitmap.scaled(6), c.six) << c.ratio;
        EXPECT_EQ(bitmap.scaled(32), c.thirtyTwo) << c.ratio;
        EXPECT_EQ(bitmap.scaled(0), 0);
    }
}

TEST(PixelRatio, TheMapAtHigherRatiosIsTheMapAtOneMadeSharper) {
    RatioFixture base(1);
    base.render();
    const int baseHeader = base.root->headerHeight();
    const uint32_t baseFill = base.bitmap.pixel(1, base.bitmap.height() / 2);
    const std::pair<int, int> baseInk = inkRows(base.bitmap, 2, 2, 200, 2 + baseHeader, baseFill);
    ASSERT_GE(baseInk.first, 0) << "the root's caption is drawn";
    const int baseGlyphs = baseInk.second - baseInk.first + 1;

    for (const double ratio : {1.5, 2.0}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        RatioFixture scaled(ratio);
        scaled.render();
        const TBitmap32& picture = scaled.bitmap;
        const int frame = static_cast<int>(std::lround(ratio));
        const int inset = static_cast<int>(std::lround(2 * ratio));

        // The same elements in the same places, in proportion (a pixel or two of rounding
        // per level of nesting).
        const TTreeMapNode* pairs[][2] = {{base.music, scaled.music},
                                          {base.photos, scaled.photos},
                                          {base.song, scaled.song},
                                          {base.movie, scaled.movie}};
        for (const auto& pair : pairs) {
            ASSERT_TRUE(pair[0]->isVisible());
            ASSERT_TRUE(pair[1]->isVisible()) << pair[1]->getName();
            const int tolerance = 2 + 2 * static_cast<int>(ratio) * pair[1]->depth();
            EXPECT_NEAR(pair[1]->left(), pair[0]->left() * ratio, tolerance) << pair[1]->getName();
            EXPECT_NEAR(pair[1]->top(), pair[0]->top() * ratio, tolerance) << pair[1]->getName();
            EXPECT_NEAR(pair[1]->right(), pair[0]->right() * ratio, tolerance) << pair[1]->getName();
            EXPECT_NEAR(pair[1]->bottom(), pair[0]->bottom() * ratio, tolerance) << pair[1]->getName();
        }

        // The outline is `frame` pixels wide; the parent's border around its children is
        // `inset` wide.
        const int y = picture.height() / 2;
        const uint32_t outline = picture.pixel(0, y);
        EXPECT_EQ(runLength(picture, 0, y), frame);
        EXPECT_NE(picture.pixel(frame, y), outline);
        EXPECT_EQ(scaled.root->childAt(0)->left(), inset);

        // The caption's glyphs and its header line grow with the ratio.
        const int header = scaled.root->headerHeight();
        EXPECT_NEAR(header, baseHeader * ratio, 2);
        const uint32_t fill = picture.pixel(frame, y);
        const std::pair<int, int> ink =
            inkRows(picture, inset, inset, picture.width() / 2, inset + header, fill);
        ASSERT_GE(ink.first, 0);
        EXPECT_NEAR(ink.second - ink.first + 1, baseGlyphs * ratio, 2);

        // The tag mark reaches ratio x 32 pixels along the tagged file's top edge.
        const int markEnd = scaled.bitmap.scaled(kTagMarkSize);
        const int top = scaled.movie->top();
        const uint32_t movieOutline = picture.pixel(scaled.movie->right() - 3 * frame, top);
        EXPECT_NE(picture.pixel(scaled.movie->left() + markEnd - inset * 2, top), movieOutline);
        EXPECT_EQ(picture.pixel(scaled.movie->left() + markEnd + 1, top), movieOutline);
    }
}

TEST(PixelRatio, TheMinimumElementSizeIsInLogicalPixels) {
    // One file in an unnamed root: it gets the root's content area, the bitmap less the
    // border on each side, and is shown when that is at least the minimum size (10) scaled.
    const struct {
        double ratio;
        int bitmapHeight;
        int fileHeight;
        bool visible;
    } cases[] = {{1, 20, 16, true}, {1, 13, 9, false},   {2, 24, 16, false},
                 {2, 28, 20, true}, {1.5, 21, 15, true}, {1.5, 20, 14, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", height " + std::to_string(c.bitmapHeight));
        TreeMapFixture fixture("");
        TTreeMapNode* file = fixture.addFile(fixture.root, "", 100);
        TBitmap32 bitmap;
        bitmap.setPixelRatio(c.ratio);
        bitmap.setSize(200, c.bitmapHeight);
        layoutTreeMap(*fixture.root, nullptr, bitmap, 3, fixture.settings);
        EXPECT_EQ(file->bottom() - file->top(), c.fileHeight);
        EXPECT_EQ(file->isVisible(), c.visible);
    }
}

TEST(PixelRatio, TheSelectionShadowWidensWithTheRatio) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        RatioFixture fixture(ratio);
        fixture.render();
        TBitmap32 before(fixture.bitmap.width(), fixture.bitmap.height());
        before.drawStretched(fixture.bitmap, {0, 0, before.width(), before.height()},
                             {0, 0, before.width(), before.height()});
        fixture.view.selection = fixture.movie;
        paintSelectionShadow(fixture.view, fixture.bitmap, fixture.settings);
        const int y = (fixture.movie->top() + fixture.movie->bottom()) / 2;
        const int near = fixture.bitmap.scaled(kShadowNear);
        // The left edge's outermost source column has alpha 0, the next one is drawn.
        const int drawn = fixture.movie->left() - near + fixture.bitmap.scaled(1);
        EXPECT_NE(fixture.bitmap.pixel(drawn, y), before.pixel(drawn, y));
        EXPECT_EQ(fixture.bitmap.pixel(fixture.movie->left() - near - 1, y),
                  before.pixel(fixture.movie->left() - near - 1, y));
    }
}

TEST(PixelRatio, TagMarksKeepAContrastingEdgeOnEveryColour) {
    // Each tag on an element of its own colour, and of the other tags' colours: along the
    // mark's cut-off line the picture differs clearly from the element's fill.
    const uint32_t colors[] = {0x000000FF, 0x0000FFFF, 0x00FF0000, 0x0000FF00,
                               0x00C080FF, 0x00FFFFFF, 0x00000000};
    TBitmap32 overview(4 * 100, static_cast<int>(std::size(colors)) * 100); // one row per colour
    for (size_t row = 0; row < std::size(colors); ++row) {
        const uint32_t color = colors[row];
        for (const uint8_t tag : {1, 2, 4, 8}) {
            TreeMapFixture fixture("");
            TBitmap32 bitmap(100, 100);
            fixture.settings.folderColor = color;
            fixture.settings.rebuildColorRamps();
            fixture.view.focus = fixture.root;
            fixture.root->getNode()->setTags(tag, false);
            renderTreeMap(fixture.view, *fixture.root, bitmap, 3, true,
                          platform::timeGetTime() + 10 * kGlowMs, fixture.settings);
            const uint32_t fill = bitmap.pixel(60, 60);
            const int diagonal = tagEdgeDiagonal(kTagMarkSize);
            const uint32_t edge = bitmap.pixel(diagonal / 2, diagonal - diagonal / 2);
            const auto luminance = [](uint32_t pixel) {
                return static_cast<int>(((pixel >> 16) & 0xFF) + 2 * ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) /
                       4;
            };
            EXPECT_GE(std::abs(luminance(edge) - luminance(fill)), 60)
                << std::hex << "colour " << color << " tag " << int(tag);
            const int column = tag == 1 ? 0 : tag == 2 ? 1 : tag == 4 ? 2 : 3;
            const int top = static_cast<int>(row) * 100;
            overview.drawStretched(bitmap, {0, 0, 100, 100},
                                   {column * 100, top, column * 100 + 100, top + 100});
        }
    }
    // For a look at every mark on every colour.
    if (const char* wanted = std::getenv("VOLUSCOPE_TAG_SAMPLE_PNG"); wanted && *wanted) {
        ASSERT_TRUE(overview.savePng(wanted));
    }
}

TEST(PixelRatio, AMessageIsCentredInTheGivenColours) {
    for (const double ratio : {1.0, 2.0}) {
        TBitmap32 bitmap;
        bitmap.setPixelRatio(ratio);
        bitmap.setSize(static_cast<int>(400 * ratio), static_cast<int>(200 * ratio));
        paintCentredMessage(bitmap, "Nothing matches the filter", 12, 0xFF202020, 0xFFE0E0E0);
        int left = bitmap.width(), right = -1, top = bitmap.height(), bottom = -1;
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x) {
                if (bitmap.pixel(x, y) != 0xFF202020u) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, 0) << "the text is drawn";
        EXPECT_NEAR(left + right, bitmap.width(), 4 * ratio) << "centred across";
        EXPECT_NEAR(top + bottom, bitmap.height(), 6 * ratio) << "centred down";
        EXPECT_GE(bottom - top + 1, static_cast<int>(8 * ratio)) << "readable, and scaled";
        bool textColour = false;
        for (int x = left; x <= right && !textColour; ++x) {
            for (int y = top; y <= bottom && !textColour; ++y) {
                textColour = bitmap.pixel(x, y) == 0xFFE0E0E0u;
            }
        }
        EXPECT_TRUE(textColour);
    }
}

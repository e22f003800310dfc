// Tag marks and shadow pieces: alpha and colour at sample pixels from their formulas, the
// shadow's places around an element, and stretched blending.
#include "treemap/shadowBitmap.h"
#include "treemap/tagBitmap.h"

#include <gtest/gtest.h>

using namespace voluscope;

TEST(TagBitmap, EdgeBandAndInnerTriangleFadeAlongTheDiagonals) {
    const TTagBitmap mark = makeTagBitmap(0xFF4444, 0x880000);
    ASSERT_EQ(mark.width(), 32);
    ASSERT_EQ(mark.height(), 32);
    const struct {
        int x, y;
        uint32_t pixel;
    } cases[] = {
        {0, 0, 0xFFFF4444},   // edge, e = 0: alpha 255
        {1, 0, 0xF7FF4444},   // e = 1: trunc(255 x 31/32) = 247
        {1, 1, 0xEFFF4444},   // e = 2: 239, the band is two pixels deep
        {31, 0, 0x07FF4444},  // e = 31: 7
        {0, 31, 0x07FF4444},  //
        {1, 30, 0x07FF4444},  //
        {2, 2, 0xFF880000},   // inner, f = 0: 255
        {3, 2, 0xEE880000},   // f = 1: trunc(255 x (29/30)^2) = 238
        {10, 10, 0x37880000}, // f = 16: trunc(255 x (14/30)^2) = 55
        {16, 16, 0x01880000}, // f = 28: trunc(255 x (2/30)^2) = 1
        {17, 16, 0x00880000}, // f = 29: alpha 0, still the inner colour
        {2, 31, 0x00880000},  // x + y = 33, the inner triangle's last diagonal
        {3, 31, 0x00000000},  // beyond both: untouched
        {31, 31, 0x00000000}, //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mark.pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
    }
}

TEST(TagBitmap, OneMarkPerSingleTagBit) {
    const struct {
        uint8_t tags;
        uint32_t corner; // the edge colour at (0, 0), fully opaque
    } cases[] = {{1, 0xFFFF4444}, {2, 0xFFFFFF00}, {4, 0xFF00FF00}, {8, 0xFF4444FF}};
    for (const auto& c : cases) {
        const TTagBitmap* mark = tagBitmapFor(c.tags);
        ASSERT_NE(mark, nullptr) << int(c.tags);
        EXPECT_EQ(mark->pixel(0, 0), c.corner) << int(c.tags);
        EXPECT_EQ(mark, tagBitmapFor(c.tags)) << "made once";
    }
    EXPECT_EQ(tagBitmapFor(2)->pixel(2, 2), 0xFF888800u);
    EXPECT_EQ(tagBitmapFor(4)->pixel(2, 2), 0xFF008800u);
    EXPECT_EQ(tagBitmapFor(8)->pixel(2, 2), 0xFF000088u);
    for (const uint8_t tags : {0, 3, 5, 12, 15, 16}) {
        EXPECT_EQ(tagBitmapFor(tags), nullptr) << int(tags);
    }
}

TEST(ShadowBitmap, PiecesFollowTheirAlphaFormulas) {
    const struct {
        TShadowPiece piece;
        int width, height;
        int x, y;
        uint32_t alpha;
    } cases[] = {
        {TShadowPiece::top, 1, 6, 0, 0, 0},           {TShadowPiece::top, 1, 6, 0, 3, 63}, // 3/6 x 127 = 63.5
        {TShadowPiece::top, 1, 6, 0, 5, 105}, // next to the element
        {TShadowPiece::left, 6, 1, 1, 0, 21},         {TShadowPiece::left, 6, 1, 5, 0, 105},
        {TShadowPiece::right, 8, 1, 0, 0, 111}, // 7/8 x 127 = 111.125
        {TShadowPiece::right, 8, 1, 4, 0, 47},        {TShadowPiece::right, 8, 1, 7, 0, 0},
        {TShadowPiece::bottom, 1, 8, 0, 0, 111},      {TShadowPiece::bottom, 1, 8, 0, 6, 15},
        {TShadowPiece::topLeft, 6, 6, 5, 5, 97},      // d = sqrt(2)/6
        {TShadowPiece::topLeft, 6, 6, 0, 5, 0},       // d = sqrt(1 + 1/36) > 1
        {TShadowPiece::topLeft, 6, 6, 3, 5, 60},      // d = sqrt(1/4 + 1/36)
        {TShadowPiece::topRight, 8, 6, 0, 5, 100},    // d = sqrt(1/64 + 1/36)
        {TShadowPiece::topRight, 8, 6, 7, 5, 0},      // d > 1
        {TShadowPiece::bottomLeft, 6, 8, 5, 0, 100},  // the same distance
        {TShadowPiece::bottomLeft, 6, 8, 5, 3, 60},   // d = sqrt(1/36 + 1/4)
        {TShadowPiece::bottomRight, 8, 8, 0, 0, 104}, // d = sqrt(2)/8: the darkest corner pixel
        {TShadowPiece::bottomRight, 8, 8, 3, 3, 37},  // d = sqrt(2)/2
        {TShadowPiece::bottomRight, 8, 8, 7, 7, 0},
    };
    for (const auto& c : cases) {
        const TShadowBitmap& piece = shadowBitmap(c.piece);
        const int index = static_cast<int>(c.piece);
        ASSERT_EQ(piece.width(), c.width) << index;
        ASSERT_EQ(piece.height(), c.height) << index;
        EXPECT_EQ(piece.pixel(c.x, c.y), c.alpha << 24) << "piece " << index << " at " << c.x << "," << c.y;
    }
}

TEST(ShadowBitmap, PiecesSurroundTheElement) {
    // An element (left 20, top 30, right 70, bottom 50): 6 pixels above and left, 8 right and
    // below.
    const struct {
        TShadowPiece piece;
        TRect32 destination;
    } cases[] = {
        {TShadowPiece::top, {20, 24, 70, 30}},        {TShadowPiece::left, {14, 30, 20, 50}},
        {TShadowPiece::right, {70, 30, 78, 50}},      {TShadowPiece::bottom, {20, 50, 70, 58}},
        {TShadowPiece::topLeft, {14, 24, 20, 30}},    {TShadowPiece::topRight, {70, 24, 78, 30}},
        {TShadowPiece::bottomLeft, {14, 50, 20, 58}}, {TShadowPiece::bottomRight, {70, 50, 78, 58}},
    };
    for (const auto& c : cases) {
        const TRect32 r = shadowDestination(c.piece, 20, 30, 70, 50);
        EXPECT_EQ(r.left, c.destination.left) << static_cast<int>(c.piece);
        EXPECT_EQ(r.top, c.destination.top) << static_cast<int>(c.piece);
        EXPECT_EQ(r.right, c.destination.right) << static_cast<int>(c.piece);
        EXPECT_EQ(r.bottom, c.destination.bottom) << static_cast<int>(c.piece);
    }
}

TEST(Bitmap32, BlendStretchedRepeatsAnEdgeAlongItsLengthAndClips) {
    TBitmap32 bitmap(20, 20);
    bitmap.fill(0xFFFFFFFF);
    // The top edge, stretched over 30 columns starting left of the bitmap.
    const TShadowBitmap& top = shadowBitmap(TShadowPiece::top);
    bitmap.blendStretched(top, {0, 0, 1, 6}, {-10, 4, 20, 10});
    const uint32_t expected = blendPixel(0xFFFFFFFF, 105u << 24);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(bitmap.pixel(x, 9), expected) << x;
        EXPECT_EQ(bitmap.pixel(x, 4), 0xFFFFFFFFu) << "alpha 0 leaves the pixel";
    }
    EXPECT_EQ(bitmap.pixel(5, 3), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.pixel(5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(expected, 0xFF969696u) << "white under black at alpha 105";
}

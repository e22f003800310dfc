// Shadow pieces: built once from their alpha formulas.
#include "treemap/shadowBitmap.h"

#include <array>
#include <cmath>

namespace voluscope {

namespace {

// Computes the shadow's pixels from formulas and places the pieces around an element. For each
// piece shapeOf() gives the size and piecePixel() the alpha, from which makeShadowBitmap() fills a
// bitmap. shadowBitmap() builds the full set once and then hands out references, while
// shadowDestination() works on coordinates alone and needs no bitmap.
uint32_t blackWithAlpha(double alpha) {
    // The cast drops the fraction, so 105.83 becomes 105; the colour bits stay 0, which is black.
    return static_cast<uint32_t>(alpha) << 24;
}

// A corner fades with the distance from its inner corner, reaching nothing at distance 1.
uint32_t cornerPixel(double dx, double dy) {
    const double distance = std::sqrt(dx * dx + dy * dy);
    return distance < 1.0 ? blackWithAlpha((1.0 - distance) * 127.0) : 0u;
}

struct TPieceShape {
    int width;
    int height;
};

// Edges are one pixel long because their alpha varies only across the shadow, never along it.
TPieceShape shapeOf(TShadowPiece piece) {
    switch (piece) {
    case TShadowPiece::top:
        return {1, kShadowNear};
    case TShadowPiece::left:
        return {kShadowNear, 1};
    case TShadowPiece::right:
        return {kShadowFar, 1};
    case TShadowPiece::bottom:
        return {1, kShadowFar};
    case TShadowPiece::topLeft:
        return {kShadowNear, kShadowNear};
    case TShadowPiece::topRight:
        return {kShadowFar, kShadowNear};
    case TShadowPiece::bottomLeft:
        return {kShadowNear, kShadowFar};
    case TShadowPiece::bottomRight:
        return {kShadowFar, kShadowFar};
    }
    return {0, 0};
}

// The divisors 6 and 8 and the 7 repeat kShadowNear, kShadowFar and kShadowFar - 1, so they must
// change together with those constants.
uint32_t piecePixel(TShadowPiece piece, int x, int y) {
    // Distances from the element, as fractions of the shadow's width on that side.
    const double fromLeft = 1.0 - x / 6.0;  // left of the element: x = 5 is next to it
    const double fromTop = 1.0 - y / 6.0;   // above it: y = 5 is next to it
    const double fromRight = (x + 1) / 8.0; // right of it: x = 0 is next to it
    const double fromBottom = (y + 1) / 8.0;
    switch (piece) {
    case TShadowPiece::top:
        // Rises towards the element: row 0 gives 0 and row 5 gives 5 / 6 * 127, cut to 105.
        return blackWithAlpha(y / 6.0 * 127.0);
    case TShadowPiece::left:
        return blackWithAlpha(x / 6.0 * 127.0);
    case TShadowPiece::right:
        // Falls away from the element: column 0 gives 7 / 8 * 127, cut to 111, and column 7 gives
        // 0.
        return blackWithAlpha((7 - x) / 8.0 * 127.0);
    case TShadowPiece::bottom:
        return blackWithAlpha((7 - y) / 8.0 * 127.0);
    case TShadowPiece::topLeft:
        // At x = 5, y = 5 both distances are 1/6, together about 0.236, giving alpha 97. At x = 0
        // the distance is at least 1, so the outer column is clear.
        return cornerPixel(fromLeft, fromTop);
    case TShadowPiece::topRight:
        return cornerPixel(fromRight, fromTop);
    case TShadowPiece::bottomLeft:
        return cornerPixel(fromLeft, fromBottom);
    case TShadowPiece::bottomRight:
        return cornerPixel(fromRight, fromBottom);
    }
    return 0;
}

} // namespace

TShadowBitmap makeShadowBitmap(TShadowPiece piece) {
    const TPieceShape shape = shapeOf(piece);
    TShadowBitmap bitmap(shape.width, shape.height);
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            bitmap.setPixel(x, y, piecePixel(piece, x, y));
        }
    }
    return bitmap;
}

const TShadowBitmap& shadowBitmap(TShadowPiece piece) {
    // Indexed by the enum's value, so the entries must stand in the order of TShadowPiece.
    static const std::array<TShadowBitmap, kShadowPieceCount> pieces = {
        makeShadowBitmap(TShadowPiece::top),        makeShadowBitmap(TShadowPiece::left),
        makeShadowBitmap(TShadowPiece::right),      makeShadowBitmap(TShadowPiece::bottom),
        makeShadowBitmap(TShadowPiece::topLeft),    makeShadowBitmap(TShadowPiece::topRight),
        makeShadowBitmap(TShadowPiece::bottomLeft), makeShadowBitmap(TShadowPiece::bottomRight),
    };
    return pieces[static_cast<size_t>(piece)];
}

// Edges span the element's side exactly and corners fill the squares between them, so no two
// pieces overlap. For the element [10, 50) x [20, 40) with the default widths, topLeft is {4, 14,
// 10, 20} and bottomRight is {50, 40, 58, 48}.
TRect32 shadowDestination(TShadowPiece piece, int left, int top, int right, int bottom, int nearWidth,
                          int farWidth) {
    switch (piece) {
    case TShadowPiece::top:
        return {left, top - nearWidth, right, top};
    case TShadowPiece::left:
        return {left - nearWidth, top, left, bottom};
    case TShadowPiece::right:
        return {right, top, right + farWidth, bottom};
    case TShadowPiece::bottom:
        return {left, bottom, right, bottom + farWidth};
    case TShadowPiece::topLeft:
        return {left - nearWidth, top - nearWidth, left, top};
    case TShadowPiece::topRight:
        return {right, top - nearWidth, right + farWidth, top};
    case TShadowPiece::bottomLeft:
        return {left - nearWidth, bottom, left, bottom + farWidth};
    case TShadowPiece::bottomRight:
        return {right, bottom, right + farWidth, bottom + farWidth};
    }
    return {};
}

} // namespace voluscope

// The drop shadow around the selected element: eight pieces of black with varying alpha,
// 6 pixels wide above and left of the element and 8 pixels wide right of and below it.
#pragma once

#include "treemap/bitmap32.h"

namespace voluscope {

enum class TShadowPiece : int { top, left, right, bottom, topLeft, topRight, bottomLeft, bottomRight };
inline constexpr int kShadowPieceCount = 8;

// The shadow's width above and left of the element, and right of and below it.
inline constexpr int kShadowNear = 6;
inline constexpr int kShadowFar = 8;

// One piece with straight alpha: edges are one pixel long and stretched along the element.
class TShadowBitmap : public TBitmap32 {
public:
    TShadowBitmap(int width, int height) : TBitmap32(width, height, true) {}
};

// Builds `piece`: darkest next to the element (alpha at most 111 on the edges and 104 in the
// corners), fading to nothing outwards.
TShadowBitmap makeShadowBitmap(TShadowPiece piece);

// The eight pieces, made together on first use (thread-safe) and kept unchanged until the
// program ends.
const TShadowBitmap& shadowBitmap(TShadowPiece piece);

// Where `piece` goes around the rectangle [left, right) x [top, bottom), the shadow being
// `nearWidth` pixels wide above and left of it and `farWidth` right of and below it (the
// widths above at a pixel ratio; the pieces are stretched to fit).
TRect32 shadowDestination(TShadowPiece piece, int left, int top, int right, int bottom,
                          int nearWidth = kShadowNear, int farWidth = kShadowFar);

} // namespace voluscope

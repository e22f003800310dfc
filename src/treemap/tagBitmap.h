// Tag marks: the small triangle drawn into the top-left corner of an element that carries
// exactly one tag, one mark per tag colour.
#pragma once

#include "treemap/bitmap32.h"

#include <cstdint>

namespace voluscope {

// The mark's side in device-independent pixels.
inline constexpr int kTagMarkSize = 32;

// A square mark with straight alpha, transparent where nothing is drawn.
class TTagBitmap : public TBitmap32 {
public:
    explicit TTagBitmap(int size = kTagMarkSize) : TBitmap32(size, size, true) {}
};

// Builds a mark `size` pixels square from two colours given as 0x00RRGGBB: a band in
// `edgeColor` along the top and left sides (2 pixels of 32, in proportion at other sizes),
// fading linearly over all `size` diagonals, around a triangle in `innerColor` that fades
// quadratically over the diagonals left inside the band (30 of 32). The size is the mark's
// 32 device-independent pixels at a bitmap's pixel ratio.
TTagBitmap makeTagBitmap(uint32_t edgeColor, uint32_t innerColor, int size = kTagMarkSize);

// The mark for `tags` when they are exactly one tag bit (1 red, 2 yellow, 4 green, 8 blue),
// else null, `size` pixels square. The four marks of a size are made together on first use
// (thread-safe) and live until the program ends; they are never changed after that.
const TTagBitmap* tagBitmapFor(uint8_t tags, int size = kTagMarkSize);

// Where the contrasting edge of a mark runs: the diagonal x + y = tagEdgeDiagonal(size)
// from the corner, inside the part of the mark that is still clearly coloured.
inline int tagEdgeDiagonal(int size) {
    return size * 5 / 8;
}

} // namespace voluscope

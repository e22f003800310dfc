// Tag marks: the small triangle drawn into the top-left corner of an element that carries
// exactly one tag, one mark per tag colour.
#pragma once

#include "treemap/bitmap32.h"

#include <cstdint>

namespace voluscope {

inline constexpr int kTagMarkSize = 32;

// A 32 x 32 mark with straight alpha, transparent where nothing is drawn.
class TTagBitmap : public TBitmap32 {
public:
    TTagBitmap() : TBitmap32(kTagMarkSize, kTagMarkSize, true) {}
};

// Builds a mark from two colours given as 0x00RRGGBB: a 2-pixel band in `edgeColor` along
// the top and left sides, fading linearly over 32 diagonals, around a triangle in
// `innerColor` that fades quadratically over 30 diagonals.
TTagBitmap makeTagBitmap(uint32_t edgeColor, uint32_t innerColor);

// The mark for `tags` when they are exactly one tag bit (1 red, 2 yellow, 4 green, 8 blue),
// else null. The four marks are made together on first use (thread-safe) and live until
// the program ends; they are never changed after that.
const TTagBitmap* tagBitmapFor(uint8_t tags);

} // namespace voluscope

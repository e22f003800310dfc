// Tag marks: built once from their edge and inner colours.
#include "treemap/tagBitmap.h"

#include <array>

namespace voluscope {

namespace {

uint32_t withAlpha(uint32_t rgb, double alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | (rgb & 0x00FFFFFFu);
}

} // namespace

TTagBitmap makeTagBitmap(uint32_t edgeColor, uint32_t innerColor) {
    TTagBitmap mark;
    // Every diagonal x + y = e in the edge colour, fading out towards e = 32 ...
    for (int e = 0; e < kTagMarkSize; ++e) {
        const uint32_t color = withAlpha(edgeColor, 255.0 * (1.0 - e / 32.0));
        for (int x = 0; x <= e; ++x) {
            mark.setPixel(x, e - x, color);
        }
    }
    // ... then the inner triangle over it, two pixels in from the top and left sides.
    for (int f = 0; f < 30; ++f) {
        const double fade = 1.0 - f / 30.0;
        const uint32_t color = withAlpha(innerColor, 255.0 * (fade * fade));
        const int diagonal = f + 4;
        for (int x = 2; x <= diagonal - 2; ++x) {
            const int y = diagonal - x;
            if (x < kTagMarkSize && y < kTagMarkSize) {
                mark.setPixel(x, y, color);
            }
        }
    }
    return mark;
}

const TTagBitmap* tagBitmapFor(uint8_t tags) {
    static const std::array<TTagBitmap, 4> marks = {
        makeTagBitmap(0xFF4444, 0x880000), // 1 red
        makeTagBitmap(0xFFFF00, 0x888800), // 2 yellow
        makeTagBitmap(0x00FF00, 0x008800), // 4 green
        makeTagBitmap(0x4444FF, 0x000088), // 8 blue
    };
    switch (tags) {
    case 1:
        return &marks[0];
    case 2:
        return &marks[1];
    case 4:
        return &marks[2];
    case 8:
        return &marks[3];
    default:
        return nullptr;
    }
}

} // namespace voluscope

// Tag marks: built once per size from their edge and inner colours.
#include "treemap/tagBitmap.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace voluscope {

namespace {

uint32_t withAlpha(uint32_t rgb, double alpha) {
    return (static_cast<uint32_t>(alpha) << 24) | (rgb & 0x00FFFFFFu);
}

using TMarkSet = std::array<TTagBitmap, 4>;

TMarkSet makeMarkSet(int size) {
    return {
        makeTagBitmap(0xFF4444, 0x880000, size), // 1 red
        makeTagBitmap(0xFFFF00, 0x888800, size), // 2 yellow
        makeTagBitmap(0x00FF00, 0x008800, size), // 4 green
        makeTagBitmap(0x4444FF, 0x000088, size), // 8 blue
    };
}

} // namespace

TTagBitmap makeTagBitmap(uint32_t edgeColor, uint32_t innerColor, int size) {
    TTagBitmap mark(size);
    const int band = std::max(1, static_cast<int>(std::lround(2.0 * size / kTagMarkSize)));
    // Every diagonal x + y = e in the edge colour, fading out towards e = size ...
    for (int e = 0; e < size; ++e) {
        const uint32_t color = withAlpha(edgeColor, 255.0 * (1.0 - static_cast<double>(e) / size));
        for (int x = 0; x <= e; ++x) {
            mark.setPixel(x, e - x, color);
        }
    }
    // ... then the inner triangle over it, one band in from the top and left sides.
    const int innerDiagonals = size - band;
    for (int f = 0; f < innerDiagonals; ++f) {
        const double fade = 1.0 - static_cast<double>(f) / innerDiagonals;
        const uint32_t color = withAlpha(innerColor, 255.0 * (fade * fade));
        const int diagonal = f + 2 * band;
        for (int x = band; x <= diagonal - band; ++x) {
            const int y = diagonal - x;
            if (x < size && y < size) {
                mark.setPixel(x, y, color);
            }
        }
    }
    return mark;
}

const TTagBitmap* tagBitmapFor(uint8_t tags, int size) {
    int index = 0;
    switch (tags) {
    case 1:
        index = 0;
        break;
    case 2:
        index = 1;
        break;
    case 4:
        index = 2;
        break;
    case 8:
        index = 3;
        break;
    default:
        return nullptr;
    }
    if (size <= 0) {
        return nullptr;
    }
    // One set per size; a screen has one or two ratios, so the map stays tiny. Map nodes
    // never move, so the returned marks stay valid.
    static std::mutex mutex;
    static std::map<int, TMarkSet> sets;
    const std::lock_guard guard(mutex);
    auto found = sets.find(size);
    if (found == sets.end()) {
        found = sets.emplace(size, makeMarkSet(size)).first;
    }
    return &found->second[static_cast<size_t>(index)];
}

} // namespace voluscope

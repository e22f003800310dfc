// Placing a secondary window beside the main window.
#include "view/windowPlacement.h"

#include <algorithm>

namespace voluscope {

namespace {

// `start` moved so that [start, start + length) lies within [low, high) when it can.
int clampInto(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

bool fits(const TPlacementRect& place, const TPlacementRect& screen) {
    return place.left >= screen.left && place.top >= screen.top && place.right() <= screen.right() &&
           place.bottom() <= screen.bottom();
}

} // namespace

TPlacementRect placeBeside(const TPlacementRect& owner, int width, int height, const TPlacementRect& screen) {
    const int alongTop = clampInto(owner.top, height, screen.top, screen.bottom());
    const int alongLeft = clampInto(owner.left, width, screen.left, screen.right());
    const TPlacementRect candidates[] = {
        {owner.right(), alongTop, width, height},       // right
        {alongLeft, owner.bottom(), width, height},     // below
        {owner.left - width, alongTop, width, height},  // left
        {alongLeft, owner.top - height, width, height}, // above
    };
    for (const TPlacementRect& place : candidates) {
        if (fits(place, screen)) {
            return place;
        }
    }
    return {std::max(screen.left, screen.right() - width), std::max(screen.top, screen.bottom() - height),
            width, height};
}

TPlacementRect firstStartPlacement(const TPlacementRect& screen, int minimumWidth, int minimumHeight,
                                   int frameTop, int frameSide) {
    const int width = std::min(screen.width - 2 * frameSide, std::max(minimumWidth, screen.width * 4 / 5));
    const int height =
        std::min(screen.height - frameTop - frameSide, std::max(minimumHeight, screen.height * 4 / 5));
    // Centred, but never so high that the title bar leaves the screen.
    const int top = std::max(screen.top + frameTop, screen.top + (screen.height - height) / 2);
    return {screen.left + (screen.width - width) / 2, top, width, height};
}

} // namespace voluscope

// Where a secondary window goes so that it does not hide the main window: beside it or below
// it on the same screen. Plain rectangles, so that the rule needs no window to be tested.
#pragma once

namespace voluscope {

struct TPlacementRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }  // one past the last column
    int bottom() const { return top + height; } // one past the last row
    bool operator==(const TPlacementRect&) const = default;
};

// The top-left corner for a window of `width` x `height` (its frame included) next to
// `owner` (the main window's frame) within `screen` (the screen's available area): to the
// right of the owner, else below it, else to its left, else above it, each aligned with the
// owner's nearer edge and kept on the screen. When none fits, the screen's bottom-right
// corner, which covers the owner's least used part and never its menu or toolbar.
TPlacementRect placeBeside(const TPlacementRect& owner, int width, int height, const TPlacementRect& screen);

// The main window's client area at its first start: four fifths of the screen's available
// area each way (never below the minimum, never so large that the window's frame, `frameTop`
// above it and `frameSide` on the other sides, would leave the screen), centred on it.
TPlacementRect firstStartPlacement(const TPlacementRect& screen, int minimumWidth, int minimumHeight,
                                   int frameTop = 0, int frameSide = 0);

} // namespace voluscope

// Moving a keyboard selection among the elements of a treemap: which sibling lies nearest in
// the direction of an arrow key, judged from the rectangles of the last layout.
#pragma once

#include <span>

namespace voluscope {

enum class TArrowDirection { left, right, up, down };

// A layout rectangle in the buffer's pixels; right and bottom are the last pixels covered.
struct TSelectionRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The index in `candidates` of the rectangle nearest to `from` in `direction`, or -1 when
// none lies that way. A candidate counts when its centre lies beyond the edge of `from` it
// faces (siblings may share or overlap their border lines); among those, the nearest along
// the direction wins, a candidate beside `from` (their spans across the direction overlap)
// being preferred to one off to the side. Rectangles without area (not laid out) never count, nor
// does one equal to `from`.
int nearestInDirection(const TSelectionRect& from, std::span<const TSelectionRect> candidates,
                       TArrowDirection direction);

} // namespace voluscope

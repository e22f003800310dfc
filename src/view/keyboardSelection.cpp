// The geometry of arrow-key moves among treemap siblings.
#include "view/keyboardSelection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace voluscope {

namespace {

// How far apart two spans [a0, a1] and [b0, b1] are: 0 when they overlap.
int spanGap(int a0, int a1, int b0, int b1) {
    return std::max({0, b0 - a1, a0 - b1});
}

bool hasArea(const TSelectionRect& r) {
    return r.right > r.left && r.bottom > r.top;
}

} // namespace

int nearestInDirection(const TSelectionRect& from, std::span<const TSelectionRect> candidates,
                       TArrowDirection direction) {
    const bool horizontal = direction == TArrowDirection::left || direction == TArrowDirection::right;
    int best = -1;
    long bestScore = std::numeric_limits<long>::max();
    long bestOffset = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const TSelectionRect& c = candidates[i];
        if (!hasArea(c) ||
            (c.left == from.left && c.top == from.top && c.right == from.right && c.bottom == from.bottom)) {
            continue;
        }
        int along = 0; // distance from the facing edge of `from` to the near edge of c
        switch (direction) {
        case TArrowDirection::left:
            along = from.left - c.right;
            break;
        case TArrowDirection::right:
            along = c.left - from.right;
            break;
        case TArrowDirection::up:
            along = from.top - c.bottom;
            break;
        case TArrowDirection::down:
            along = c.top - from.bottom;
            break;
        }
        if (along < 0) {
            continue; // not that way (a shared edge line gives 0)
        }
        const int across = horizontal ? spanGap(from.top, from.bottom, c.top, c.bottom)
                                      : spanGap(from.left, from.right, c.left, c.right);
        // Off to the side costs twice as much as straight ahead.
        const long score = static_cast<long>(along) + 2L * across;
        // Ties go to the candidate whose centre lies nearest the line through from's centre.
        const long offset = horizontal
                                ? std::labs(static_cast<long>(c.top + c.bottom) - (from.top + from.bottom))
                                : std::labs(static_cast<long>(c.left + c.right) - (from.left + from.right));
        if (score < bestScore || (score == bestScore && offset < bestOffset)) {
            best = static_cast<int>(i);
            bestScore = score;
            bestOffset = offset;
        }
    }
    return best;
}

} // namespace voluscope

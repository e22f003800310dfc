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
        // A candidate lies that way when its centre is beyond the facing edge of `from`
        // (neighbours share or overlap a border line or two); its distance is the gap between
        // the facing edges, 0 when they touch or overlap.
        int along = 0;
        bool beyond = false;
        switch (direction) {
        case TArrowDirection::left:
            beyond = c.left + c.right < 2 * from.left;
            along = from.left - c.right;
            break;
        case TArrowDirection::right:
            beyond = c.left + c.right > 2 * from.right;
            along = c.left - from.right;
            break;
        case TArrowDirection::up:
            beyond = c.top + c.bottom < 2 * from.top;
            along = from.top - c.bottom;
            break;
        case TArrowDirection::down:
            beyond = c.top + c.bottom > 2 * from.bottom;
            along = c.top - from.bottom;
            break;
        }
        if (!beyond) {
            continue;
        }
        along = std::max(along, 0);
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

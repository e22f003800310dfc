// The element tooltip without widgets: its five lines for a hovered element, its size with the
// name shortened in the middle, and where it goes next to the pointer. Text is measured
// through a function, so the window measures with its font and tests with a fixed one.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace voluscope {

class TTreeMapNode;
struct TConfig;

// Line 1 the name, line 2 the size, lines 3 to 5 dates or the zoom hint; empty lines are
// not shown.
using TTooltipLines = std::array<std::string, 5>;

// The lines for `element` (caller holds the tree's read lock). A file with several hard
// links says so after its sizes, which are its share: "4Kb (3 hard links)".
TTooltipLines tooltipLinesFor(const TTreeMapNode& element, const TConfig& settings);

using TTextMeasure = std::function<int(std::string_view)>;

// `text` cut in its middle until it fits `maxWidth`: characters go alternately from the
// start of the second half and the end of the first, and "..." joins what is left. The
// text itself when it fits (the width test leaves the "..." out).
std::string shortenInMiddle(std::string_view text, int maxWidth, const TTextMeasure& width);

struct TTooltipLayout {
    TTooltipLines lines;          // line 1 shortened when needed
    std::array<int, 5> heights{}; // each shown line's height, 0 for an empty one
    int width = 0;                // of the whole tooltip, borders included
    int height = 0;
};

// Sizes a tooltip: line 1 may take `maxWidth` or the widest other line, whichever is
// larger; the tooltip is as wide as its widest line and 4 pixels of border on each side.
TTooltipLayout layoutTooltip(TTooltipLines lines, int maxWidth, const TTextMeasure& width,
                             const TTextMeasure& height);

struct TTooltipPlace {
    int x = 0;
    int y = 0;
    bool operator==(const TTooltipPlace&) const = default;
};

// Where a tooltip of `tipWidth` x `tipHeight` goes for the pointer at (x, y) in a drawing
// area of `areaWidth` x `areaHeight`: 20 pixels below the pointer, above it near the bottom
// edge, left of it near the right edge, right of it when it would cover it at the top.
TTooltipPlace placeTooltip(int x, int y, int tipWidth, int tipHeight, int areaWidth, int areaHeight);

} // namespace voluscope

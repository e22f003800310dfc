// The element tooltip without widgets: its lines for a hovered element, its size with the
// name shortened in the middle, and where it goes next to the pointer. Text is measured
// through a function, so the window measures with its font and tests with a fixed one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace voluscope {

class TTreeMapNode;
class TFileSystemNode;
class TScanComparison;
struct TConfig;

// Line 1 the name, line 2 the size, line 3 where the element lives (its path from the root),
// line 4 its share of its parent and of the root, lines 5 to 7 dates or what a double
// click does; empty lines are not shown.
using TTooltipLines = std::array<std::string, 7>;
// Lines from here on are secondary (drawn in a quieter colour); from the next, centred.
inline constexpr size_t kTooltipSecondaryLine = 2;
inline constexpr size_t kTooltipCentredLine = 4;

// What changed for `node` since the earlier scan, as the tooltip adds it to the size line
// of a view held against one: "grown: then 3Mb, now 5Mb (+2Mb)", "new since the earlier
// scan", and for a folder that lost elements "; deleted since: 700Mb in 2 elements".
std::string changeText(const TScanComparison& comparison, const TFileSystemNode& node);
// What went from `container` since the earlier scan: "deleted since: 700Mb in 2 elements",
// or "" when nothing did. The tooltip of the map's deleted-since element tells it too.
std::string deletedSinceText(const TScanComparison& comparison, const TFileSystemNode& container);

// The lines for `element` shown with `focus` as the view's focus (caller holds the tree's
// read lock). A file with several hard links says so after its sizes, which are its share:
// "4Kb (3 hard links)". The root has no path or share lines.
TTooltipLines tooltipLinesFor(const TTreeMapNode& element, const TTreeMapNode* focus,
                              const TConfig& settings);

// A share as the tooltip writes it: "12.5%", "<0.1%" for a sliver, "0%" for nothing.
std::string shareText(int64_t part, int64_t whole);

// The colour of secondary text (0x00RRGGBB) on `background`: `preferred` (the desktop's
// colour for such text) when it stands out at a contrast of at least 4.5:1, else the first
// colour on the way from it to `text` that does. Contrast as the web's accessibility rules
// measure it, from relative luminance.
uint32_t readableSecondaryColor(uint32_t background, uint32_t text, uint32_t preferred);
double contrastRatio(uint32_t first, uint32_t second);

using TTextMeasure = std::function<int(std::string_view)>;

// `text` cut in its middle until it fits `maxWidth`: characters go alternately from the
// start of the second half and the end of the first, and "..." joins what is left. The
// text itself when it fits (the width test leaves the "..." out).
std::string shortenInMiddle(std::string_view text, int maxWidth, const TTextMeasure& width);

struct TTooltipLayout {
    TTooltipLines lines;          // lines 1 and 3 shortened when needed
    std::array<int, 7> heights{}; // each shown line's height, 0 for an empty one
    int width = 0;                // of the whole tooltip, borders included
    int height = 0;
};

// Sizes a tooltip: lines 1 and 3 (name and path) may take `maxWidth` or the widest other
// line, whichever is larger, and are shortened in the middle beyond it; the tooltip is as
// wide as its widest line and 4 pixels of border on each side.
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

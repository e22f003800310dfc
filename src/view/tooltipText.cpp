// Tooltip lines, middle shortening, sizing and placement.
#include "view/tooltipText.h"

#include "config/config.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapView.h"
#include "util/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace voluscope {

namespace {

// The element's path from the root: the names below the root joined by "/".
std::string pathFromRoot(const TTreeMapNode& element) {
    // The walk goes upwards and stops at the node without a parent, so the root's own name is left
    // out and the root itself gives an empty path.
    std::vector<std::string_view> names;
    for (const TTreeMapNode* node = &element; node->getParent(); node = node->getParent()) {
        names.push_back(node->getName());
    }
    std::string path;
    // The names were collected from the element upwards: c, b, a are read backwards to give
    // "a/b/c".
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += path.empty() ? "" : "/";
        path += *name;
    }
    return path;
}

const TTreeMapNode& rootOf(const TTreeMapNode& element) {
    const TTreeMapNode* node = &element;
    while (node->getParent()) {
        node = node->getParent();
    }
    return *node;
}

// The sRGB channel as linear light.
double linearChannel(uint32_t value) {
    // The mask keeps the lowest byte only, so callers can pass a colour merely shifted, with
    // higher channels still in it.
    const double channel = static_cast<double>(value & 0xFF) / 255.0;
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Red lies in bits 16 to 23, green in 8 to 15, blue in the lowest byte. The weights add up to 1,
// so black gives 0 and white gives 1.
double relativeLuminance(uint32_t color) {
    return 0.2126 * linearChannel(color >> 16) + 0.7152 * linearChannel(color >> 8) +
           0.0722 * linearChannel(color);
}

uint32_t mixed(uint32_t from, uint32_t to, int step, int steps) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Signed, because the target channel may be the smaller one: from 200 to 100 at step 8 of
        // 32 adds -25 and gives 175. Step 0 gives `from` unchanged, apart from the top byte, which
        // is dropped.
        const int a = static_cast<int>((from >> shift) & 0xFF);
        const int b = static_cast<int>((to >> shift) & 0xFF);
        result |= static_cast<uint32_t>(a + (b - a) * step / steps) << shift;
    }
    return result;
}

} // namespace

std::string shareText(int64_t part, int64_t whole) {
    if (part <= 0 || whole <= 0) {
        return "0%";
    }
    // Computed in floating point, as 100 times a large byte count could overflow 64-bit integers.
    const double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    // Anything smaller would be printed as "0.0%", though the part is not empty: 1 of 10000 is
    // 0.01% and shows as "<0.1%".
    if (percent < 0.05) {
        return "<0.1%";
    }
    char text[16];
    // From 99.95 on, one decimal would round to "100.0%", so the decimal is dropped and "100%" is
    // shown; 99.9 keeps its decimal.
    std::snprintf(text, sizeof text, percent >= 99.95 ? "%.0f%%" : "%.1f%%", percent);
    return text;
}

// The order of the colours does not matter. The result runs from 1 for equal luminance to 21 for
// black and white (1.05 / 0.05), and the added 0.05 keeps the divisor above zero.
double contrastRatio(uint32_t first, uint32_t second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

uint32_t readableSecondaryColor(uint32_t background, uint32_t text, uint32_t preferred) {
    constexpr double kReadable = 4.5;
    constexpr int kSteps = 32;
    // Goes from `preferred` towards `text` in steps of 1/32 and takes the first readable mix, so
    // the colour stays as close to the preferred one as the background allows.
    for (int step = 0; step < kSteps; ++step) {
        const uint32_t candidate = mixed(preferred, text, step, kSteps);
        if (contrastRatio(candidate, background) >= kReadable) {
            return candidate;
        }
    }
    // No mix reached the ratio: the text colour itself is the answer, whatever its contrast. Its
    // top byte is cleared, as `mixed` does for the others.
    return text & 0x00FFFFFFu;
}

std::string changeText(const TScanComparison& comparison, const TFileSystemNode& node) {
    const TElementChange change = comparison.changeOf(node);
    std::string text;
    if (change.kind == TChangeKind::added) {
        text = "new since the earlier scan";
    } else {
        // The magnitude is formatted alone and the sign put in front afterwards, so growth carries
        // an explicit '+'. A difference of zero is left out of the text below.
        std::string difference =
            formatSizeText(change.difference() < 0 ? -change.difference() : change.difference());
        difference.insert(0, 1, change.difference() < 0 ? '-' : '+');
        text = std::string(changeKindWord(change.kind)) + ": then " + formatSizeText(change.oldSize) +
               ", now " + formatSizeText(change.newSize) +
               (change.difference() == 0 ? "" : " (" + difference + ")");
    }
    // Added to either wording, so an element whose own size did not change still tells what was
    // deleted in it.
    if (const std::string gone = deletedSinceText(comparison, node); !gone.empty()) {
        text += "; " + gone;
    }
    return text;
}

// An empty text means that nothing was deleted there; changeText relies on this to leave out its
// "; ".
std::string deletedSinceText(const TScanComparison& comparison, const TFileSystemNode& container) {
    const std::span<const TFileSystemNode* const> gone = comparison.deletedIn(container);
    if (gone.empty()) {
        return {};
    }
    return "deleted since: " + formatSizeText(comparison.deletedSizeIn(container)) + " in " +
           std::to_string(gone.size()) + (gone.size() == 1 ? " element" : " elements");
}

// The slots are fixed: name, size, path, shares, then three for dates or one for the double-click
// hint. Slots that do not apply stay empty, and layoutTooltip skips them.
TTooltipLines tooltipLinesFor(const TTreeMapNode& element, const TTreeMapNode* focus,
                              const TConfig& settings) {
    TTooltipLines lines;
    lines[0] = std::string(element.getName());
    lines[1] = element.getSizeText();
    const std::string diskSize = element.getDiskSizeText();
    // The texts are compared, not the byte counts, so two sizes that read the same after rounding
    // are not shown twice.
    if (diskSize != lines[1]) {
        lines[1] += " [" + diskSize + " on disk]";
    }
    const TFileSystemNode* node = element.getNode();
    if (node && node->isFile() && node->getShareCount() > 1) {
        // The sizes shown are this name's share of a file with several names.
        const uint8_t links = node->getShareCount();
        // The count is a single byte, so its highest value, 255, is worded as a lower bound
        // instead of an exact number.
        lines[1] += links == UINT8_MAX ? std::string(" (at least 255 hard links)")
                                       : " (" + std::to_string(links) + " hard links)";
    }
    const TScanComparison* comparison = element.getView() ? element.getView()->viewComparison() : nullptr;
    // Real elements report their own change. A pseudo element marked as deleted has no counterpart
    // to compare, so it reports what was deleted from the folder that holds it.
    if (comparison && node && !node->isPseudo()) {
        lines[1] += " - " + changeText(*comparison, *node);
    } else if (comparison && node && element.isDeletedSince() && node->getParent()) {
        lines[1] += " - " + deletedSinceText(*comparison, *node->getParent());
    }
    // The root has neither a path below itself nor a share of anything, so both lines stay empty
    // for it.
    if (const TTreeMapNode* parent = element.getParent()) {
        if (node && !node->isPseudo()) {
            lines[2] = "Path: " + pathFromRoot(element);
        }
        // Shares of what the map shows: the areas (disk sizes, and in a compared view what
        // went from within).
        const TTreeMapNode& root = rootOf(element);
        const int64_t area = element.layoutDiskSize();
        const std::string ofRoot = shareText(area, root.layoutDiskSize()) + " of the root";
        // Directly below the root both shares would be the same number, so only one is given.
        lines[3] = parent == &root ? ofRoot
                                   : shareText(area, parent->layoutDiskSize()) + " of its folder, " + ofRoot;
    }
    if (node && node->isFile()) {
        const bool dates = settings.showFileTooltipDateTime;
        const bool ages = settings.showFileTooltipAge;
        // With both settings off, a file has no lines here, and no double-click hint either: that
        // is for everything that is not a file.
        if (dates || ages) {
            lines[4] = "Creation: " + element.getCreationText(dates, dates, ages);
            lines[5] = "Modified: " + element.getModifiedText(dates, dates, ages);
            lines[6] = "Accessed: " + element.getAccessText(dates, dates, ages);
        }
    } else if (&element == focus && element.getParent()) {
        lines[4] = "(Double click to go up)"; // a double click on the focus zooms out
    } else {
        lines[4] = "(Double click to zoom)";
    }
    return lines;
}

std::string shortenInMiddle(std::string_view text, int maxWidth, const TTextMeasure& width) {
    // Text that fits is returned whole. Otherwise characters are removed from the middle outwards,
    // in turn from the second and the first half, so the beginning and the end, with a file's
    // extension, survive longest.
    if (width(text) <= maxWidth) {
        return std::string(text);
    }
    // Whole characters only, so a name is never cut inside a multi-byte sequence.
    std::vector<std::string_view> characters;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = characterLength(text, pos);
        characters.push_back(text.substr(pos, length));
        pos += length;
    }
    const auto join = [&](size_t from, size_t to) {
        std::string joined;
        for (size_t i = from; i < to; ++i) {
            joined += characters[i];
        }
        return joined;
    };
    size_t firstEnd = characters.size() / 2; // the first half is [0, firstEnd)
    size_t secondBegin = firstEnd;           // the second half is [secondBegin, size)
    bool fromSecond = true;
    bool removed = false;
    // With a width of 1 per character and a limit of 5, "abcdefg" splits into "abc" and "defg".
    // First d goes, then c, and the result is "ab...efg".
    while (firstEnd + (characters.size() - secondBegin) > 0 &&
           width(join(0, firstEnd) + join(secondBegin, characters.size())) > maxWidth) {
        // When one half is used up, the other gives way instead. Since the loop runs only while a
        // character is left, neither index leaves its range.
        if ((fromSecond && secondBegin < characters.size()) || firstEnd == 0) {
            ++secondBegin;
        } else {
            --firstEnd;
        }
        fromSecond = !fromSecond;
        removed = true;
    }
    // Only an empty text gets here without a removal, and it must not turn into bare dots.
    if (!removed) {
        return std::string(text);
    }
    return join(0, firstEnd) + "..." + join(secondBegin, characters.size());
}

TTooltipLayout layoutTooltip(TTooltipLines lines, int maxWidth, const TTextMeasure& width,
                             const TTextMeasure& height) {
    // The name and the path give way; the other lines set how wide the tooltip may be.
    int limit = maxWidth;
    // These lines are never shortened, so they may push the limit past `maxWidth`: with 300
    // allowed and a size line of 340, the name may take 340 too.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty() && i != kTooltipSecondaryLine) {
            limit = std::max(limit, width(lines[i]));
        }
    }
    for (const size_t i : {size_t{0}, kTooltipSecondaryLine}) {
        if (width(lines[i]) > limit) {
            lines[i] = shortenInMiddle(lines[i], limit, width);
        }
    }
    TTooltipLayout layout;
    int widest = 0;
    int total = 0;
    // Measured after the shortening, so the width includes the inserted dots. Empty lines add no
    // height.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            layout.heights[i] = height(lines[i]);
            total += layout.heights[i];
            widest = std::max(widest, width(lines[i]));
        }
    }
    // Moved only now, because the loop above still reads the lines.
    layout.lines = std::move(lines);
    // The 8 is the margin of both sides together, as it is for the height.
    layout.width = widest + 8;
    layout.height = total + 8;
    return layout;
}

TTooltipPlace placeTooltip(int x, int y, int tipWidth, int tipHeight, int areaWidth, int areaHeight) {
    TTooltipPlace place{x, y + 20};
    // Too far right, the tooltip ends at x instead: x 500 and width 200 in an area of 600 give
    // 300. It never starts left of 0.
    if (x + tipWidth > areaWidth) {
        place.x = std::max(0, x - tipWidth);
    }
    if (y + tipHeight + 20 > areaHeight) {
        // Above the point with a gap of 10: y 580 and height 100 in an area of 600 give 470.
        place.y = y - (tipHeight + 10);
        if (place.y < 0) {
            place.y = 0;
            // Held at the top edge, the tooltip may reach down over the point. If it also spans x,
            // it moves 20 to the right; one already placed wholly left of x stays there.
            if (x < place.x + tipWidth) {
                place.x = x + 20;
            }
        }
    }
    return place;
}

} // namespace voluscope

// Tooltip lines, middle shortening, sizing and placement.
#include "view/tooltipText.h"

#include "config/config.h"
#include "model/fileSystemNode.h"
#include "treemap/treeMapNode.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace voluscope {

TTooltipLines tooltipLinesFor(const TTreeMapNode& element, const TConfig& settings) {
    TTooltipLines lines;
    lines[0] = std::string(element.getName());
    lines[1] = element.getSizeText();
    const std::string diskSize = element.getDiskSizeText();
    if (diskSize != lines[1]) {
        lines[1] += " [" + diskSize + " on disk]";
    }
    const TFileSystemNode* node = element.getNode();
    if (node && node->isFile() && node->getShareCount() > 1) {
        // The sizes shown are this name's share of a file with several names.
        const uint8_t links = node->getShareCount();
        lines[1] += links == UINT8_MAX ? std::string(" (at least 255 hard links)")
                                       : " (" + std::to_string(links) + " hard links)";
    }
    if (node && node->isFile()) {
        const bool dates = settings.showFileTooltipDateTime;
        const bool ages = settings.showFileTooltipAge;
        if (dates || ages) {
            lines[2] = "Creation: " + element.getCreationText(dates, dates, ages);
            lines[3] = "Modified: " + element.getModifiedText(dates, dates, ages);
            lines[4] = "Accessed: " + element.getAccessText(dates, dates, ages);
        }
    } else {
        lines[2] = "(Double click to zoom)";
    }
    return lines;
}

std::string shortenInMiddle(std::string_view text, int maxWidth, const TTextMeasure& width) {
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
    while (firstEnd + (characters.size() - secondBegin) > 0 &&
           width(join(0, firstEnd) + join(secondBegin, characters.size())) > maxWidth) {
        if ((fromSecond && secondBegin < characters.size()) || firstEnd == 0) {
            ++secondBegin;
        } else {
            --firstEnd;
        }
        fromSecond = !fromSecond;
        removed = true;
    }
    if (!removed) {
        return std::string(text);
    }
    return join(0, firstEnd) + "..." + join(secondBegin, characters.size());
}

TTooltipLayout layoutTooltip(TTooltipLines lines, int maxWidth, const TTextMeasure& width,
                             const TTextMeasure& height) {
    int limit = maxWidth;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            limit = std::max(limit, width(lines[i]));
        }
    }
    if (width(lines[0]) > limit) {
        lines[0] = shortenInMiddle(lines[0], limit, width);
    }
    TTooltipLayout layout;
    int widest = 0;
    int total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            layout.heights[i] = height(lines[i]);
            total += layout.heights[i];
            widest = std::max(widest, width(lines[i]));
        }
    }
    layout.lines = std::move(lines);
    layout.width = widest + 8;
    layout.height = total + 8;
    return layout;
}

TTooltipPlace placeTooltip(int x, int y, int tipWidth, int tipHeight, int areaWidth, int areaHeight) {
    TTooltipPlace place{x, y + 20};
    if (x + tipWidth > areaWidth) {
        place.x = std::max(0, x - tipWidth);
    }
    if (y + tipHeight + 20 > areaHeight) {
        place.y = y - (tipHeight + 10);
        if (place.y < 0) {
            place.y = 0;
            if (x < place.x + tipWidth) {
                place.x = x + 20;
            }
        }
    }
    return place;
}

} // namespace voluscope

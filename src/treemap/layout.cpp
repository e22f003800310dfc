// Layout: each node reserves a header line for its caption and splits its content area
// between its children, recursively halving the children list by weight and cutting across
// the longer side (as the proportions factor weighs it).
#include "treemap/layout.h"

#include "config/config.h"
#include "treemap/bitmap32.h"
#include "treemap/treeMapNode.h"

#include <algorithm>

namespace voluscope {

std::vector<TTreeMapNode*> selectionPath(const TTreeMapNode* focus, TTreeMapNode* selection) {
    std::vector<TTreeMapNode*> path;
    for (TTreeMapNode* node = selection; node; node = node->getParent()) {
        path.insert(path.begin(), node);
        if (node == focus) {
            break;
        }
    }
    return path;
}

int32_t layoutTreeMap(TTreeMapNode& focus, TTreeMapNode* selection, TBitmap32& bitmap, int32_t detailLevel,
                      const TConfig& settings) {
    bitmap.setFontSize(settings.fontSize);
    bitmap.setFontBold(false);
    focus.getView()->layoutTable().clear();
    focus.setRect(0, 0, bitmap.width(), bitmap.height());
    int32_t deepest = 0;
    // Every length scales with the bitmap's pixel ratio, so the picture keeps its
    // proportions on high-DPI screens.
    const TLayoutSettings layoutSettings{bitmap.scaled(settings.minElementSizePx), settings.proportionsFactor,
                                         bitmap.scaled(2), bitmap.scaled(1), bitmap.scaled(30)};
    focus.layout(bitmap, 0, detailLevel, deepest, true, selectionPath(&focus, selection), layoutSettings);
    return deepest;
}

void TTreeMapNode::layout(TBitmap32& bitmap, int32_t depth, int32_t detailLevel, int32_t& deepest,
                          bool parentOnPath, const std::vector<TTreeMapNode*>& path,
                          const TLayoutSettings& settings) {
    const int m = settings.minElementSizePx;
    deepest = std::max(deepest, depth);
    TLayoutRect& own = ownLayoutRect();
    own.headerHeight = 0;
    int x = own.left;
    int y = own.top;
    int w = own.right - own.left;
    int h = own.bottom - own.top;
    hasVisibleChildren_ = false;
    const bool onPath = depth < static_cast<int32_t>(path.size()) && path[static_cast<size_t>(depth)] == this;
    visible_ = (depth <= detailLevel || onPath || parentOnPath) && w >= m && h >= m;
    if (!visible_) {
        return;
    }
    reserveHeader(bitmap, x, y, w, h, settings);
    if (childCount() == 0) {
        return;
    }
    // One array for the whole walk: a list of many blocks would find each child by a search.
    std::vector<TTreeMapNode*> scratch;
    const std::span<TTreeMapNode* const> children = childList()->contiguous(scratch);
    splitChildren(children, layoutDiskSize(), 0, children.size() - 1, x, y, w, h, onPath, settings);
    for (TTreeMapNode* child : children) {
        if (child->isVisible()) {
            hasVisibleChildren_ = true;
            child->layout(bitmap, depth + 1, detailLevel, deepest, onPath, path, settings);
        }
    }
}

void TTreeMapNode::reserveHeader(TBitmap32& bitmap, int& x, int& y, int& w, int& h,
                                 const TLayoutSettings& settings) {
    const int m = settings.minElementSizePx;
    x += settings.inset;
    y += settings.inset;
    w = std::max(w - 2 * settings.inset, 0);
    h = std::max(h - 2 * settings.inset, 0);
    if (w < m || h < m) {
        return;
    }
    const std::string_view name = getName();
    if (name.empty()) {
        return;
    }
    // The caption "name - size", measured without building it.
    const int textHeight = bitmap.textHeight(name);
    const int textWidth = bitmap.captionWidth(name, getDiskSizeText());
    const bool fitsAcross = (w >= textWidth / 2 && textWidth > settings.wideCaption) || w >= textWidth;
    const bool hasChildren = childCount() > 0;
    const bool fitsDown = (h >= 2 * textHeight && hasChildren) || (h >= textHeight && !hasChildren);
    if (fitsAcross && fitsDown) {
        y += textHeight;
        h -= textHeight;
    }
    setHeaderHeight(std::min(textHeight, 255));
}

void TTreeMapNode::splitChildren(std::span<TTreeMapNode* const> children, int64_t total, size_t first,
                                 size_t last, int x, int y, int w, int h, bool onPath,
                                 const TLayoutSettings& settings) {
    const int f = 2 * settings.minElementSizePx - 1;
    if (first == last) {
        TTreeMapNode* child = children[first];
        child->setRect(x, y, x + w, y + h);
        child->visible_ = true;
        return;
    }
    if (total == 0 || std::min(w, h) < f) {
        // Too small to split: the first child takes the area, the others are not shown.
        // Only on the selection path do they get the area too, so that a zoom out from one
        // of them starts where it stands; elsewhere they need no rectangle.
        for (size_t i = first; i <= last; ++i) {
            TTreeMapNode* child = children[i];
            if (i == first || onPath) {
                child->setRect(x, y, x + w, y + h);
            }
            child->visible_ = i == first;
        }
        if (!onPath) {
            return;
        }
        if (total == 0) {
            total = 1; // the selection path is split all the same
        }
    }
    const int64_t half = total / 2;
    int64_t sum = 0;
    size_t k = first;
    for (; k < last; ++k) {
        sum += children[k]->layoutDiskSize();
        if (sum >= half) {
            break;
        }
    }
    if (k == last) {
        k = last - 1; // the sum already covers first..last-1
    }
    const double ratio = static_cast<double>(sum) / static_cast<double>(total);
    if (w > settings.proportionsFactor * h) {
        int a = static_cast<int>(w * ratio);
        if (a < f) {
            a = 0;
        }
        if (w - a < f) {
            a = w;
        }
        splitChildren(children, sum, first, k, x, y, a < w ? std::min(a + settings.sharedLine, w) : a, h,
                      onPath, settings);
        splitChildren(children, total - sum, k + 1, last, x + a, y, w - a, h, onPath, settings);
    } else {
        int b = static_cast<int>(h * ratio);
        if (b < f) {
            b = 0;
        }
        if (h - b < f) {
            b = h;
        }
        splitChildren(children, sum, first, k, x, y, w, b < h ? std::min(b + settings.sharedLine, h) : b,
                      onPath, settings);
        splitChildren(children, total - sum, k + 1, last, x, y + b, w, h - b, onPath, settings);
    }
}

} // namespace voluscope

// Painting a laid-out treemap: shading, outlines, tag marks, captions and the selection
// shadow.
#include "treemap/treeMapPaint.h"

#include "filter/filterEngine.h"
#include "model/fileSystemNode.h"
#include "model/scanComparison.h"
#include "treemap/bitmap32.h"
#include "treemap/fileTypes.h"
#include "treemap/layout.h"
#include "treemap/shadowBitmap.h"
#include "treemap/tagBitmap.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace voluscope {

namespace {

// One paint of a subtree: what it reads of the view and the settings, taken once.
class TTreeMapPainter {
public:
    TTreeMapPainter(TTreeMapView* view, TBitmap32& bitmap, uint32_t now, const TConfig& settings)
        : bitmap_(bitmap), settings_(settings), now_(now), session_(bitmap), frame_(bitmap.scaled(1)),
          inset_(bitmap.scaled(2)), markSize_(bitmap.scaled(kTagMarkSize)) {
        if (!view) {
            return;
        }
        selection_ = view->selectionNode();
        comparison_ = view->viewComparison();
        highlight_ = view->fileTypeHighlight();
        hover_ = settings.mouseHover ? view->hoverNode() : nullptr;
        const TFilterEngine* filter = view->viewFilter();
        if (filter && filter->hasFolderMasks()) {
            folderMaskFilter_ = filter;
        }
        // The hovered element and its ancestors within the halo, nearest first.
        haloLevels_ = settings.hilightHaloLevels;
        const TFileSystemNode* element = hover_ ? hover_->getNode() : nullptr;
        for (int distance = 0; element && distance <= haloLevels_;
             ++distance, element = element->getParent()) {
            haloChain_.push_back(element);
        }
    }

    bool paintNode(TTreeMapNode& node, int32_t depth);
    bool glowing() const { return glowing_; }

private:
    double brightness(const TTreeMapNode& node, int32_t depth);
    bool isHighlighted(const TTreeMapNode& node) const;
    void paintTagMark(const TTagBitmap& mark, int x, int y, int w, int h, uint32_t fillColor);
    void paintLabels(TTreeMapNode& node, int x, int y, int w, int h, uint32_t fillColor);
    void drawCentred(std::string_view text, int textWidth, int textHeight, int x, int y, int w, int h,
                     int shift, uint32_t color);

    TBitmap32& bitmap_;
    const TConfig& settings_;
    const uint32_t now_;
    TBitmap32::TTextSession session_;
    // Lengths in the bitmap's pixels: the outline, the border around the content area, the
    // tag mark's side.
    const int frame_;
    const int inset_;
    const int markSize_;
    const TTreeMapNode* selection_ = nullptr;
    const TTreeMapNode* hover_ = nullptr;
    const TFilterEngine* folderMaskFilter_ = nullptr;
    const TScanComparison* comparison_ = nullptr;
    const TFileTypeHighlight* highlight_ = nullptr;
    int haloLevels_ = 0;
    std::vector<const TFileSystemNode*> haloChain_; // index = ancestorDistance to the hover
    bool glowing_ = false;
    std::string label_; // reused for every container caption
};

double TTreeMapPainter::brightness(const TTreeMapNode& node, int32_t depth) {
    const TFileSystemNode* element = node.getNode();
    uint32_t age = now_ - node.getChangeTick();
    if (element) {
        age = std::min(age, now_ - element->getChangeTick());
    }
    if (age <= kGlowMs) {
        glowing_ = true;
    } else {
        age = kGlowMs;
    }
    double b = 128.0 - depth * settings_.levelContrast + static_cast<double>((kGlowMs - age) / 3);
    if (&node == selection_) {
        b += 1000;
    }
    if (&node == hover_) {
        b += 40;
    }
    // The halo: ancestorDistance to the hovered element, found in its precomputed chain.
    for (int distance = 0; distance < static_cast<int>(haloChain_.size()); ++distance) {
        if (haloChain_[distance] == element) {
            b += (haloLevels_ - distance) * 20;
            break;
        }
    }
    return b;
}

const TColorRamp& changeRamp(TChangeKind kind) {
    static const TColorRamp added = buildColorRamp(kNewColor);
    static const TColorRamp grown = buildColorRamp(kGrownColor);
    static const TColorRamp shrunk = buildColorRamp(kShrunkColor);
    static const TColorRamp unchanged = buildColorRamp(kUnchangedColor);
    switch (kind) {
    case TChangeKind::added:
        return added;
    case TChangeKind::grown:
        return grown;
    case TChangeKind::shrunk:
        return shrunk;
    default:
        return unchanged;
    }
}

} // namespace

const TColorRamp& deletedSinceRamp() {
    static const TColorRamp ramp = buildColorRamp(kDeletedSinceColor);
    return ramp;
}

namespace {

const TColorRamp& comparedFolderRamp() {
    static const TColorRamp ramp = buildColorRamp(kComparedFolderColor);
    return ramp;
}

// The ramp of an element of a view held against an earlier scan: a file (or a new folder,
// which is new as a whole) by its change, what went from a folder in its own colour, any
// other folder grey.
const TColorRamp& comparedRamp(const TScanComparison& comparison, const TTreeMapNode& node) {
    if (node.isDeletedSince()) {
        return deletedSinceRamp();
    }
    const TFileSystemNode* element = node.getNode();
    if (!element || element->isPseudo()) {
        return comparedFolderRamp();
    }
    const TElementChange change = comparison.changeOf(*element);
    if (element->isContainer() && change.kind != TChangeKind::added) {
        return comparedFolderRamp();
    }
    return changeRamp(change.kind);
}

bool TTreeMapPainter::isHighlighted(const TTreeMapNode& node) const {
    const TFileSystemNode* element = node.getNode();
    if (!element || !element->isFile()) {
        return false;
    }
    // A stream is judged with the file that holds it.
    const TFileSystemNode* file =
        element->isStreamNode() && element->getParent() ? element->getParent() : element;
    return highlight_->matches(file->getName());
}

// A colour three quarters of the way to the map's background: what is not highlighted.
uint32_t faded(uint32_t color) {
    const auto channel = [color](int shift) {
        const uint32_t own = (color >> shift) & 0xFF;
        const uint32_t background = (kTreeMapBackground >> shift) & 0xFF;
        return ((own + 3 * background) / 4) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

uint8_t rampIndex(double value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// White on dark fills, black on light ones (luminance (blue + 2 green + red) / 4).
uint32_t contrastingColor(uint32_t fillColor) {
    const uint32_t red = (fillColor >> 16) & 0xFF;
    const uint32_t green = (fillColor >> 8) & 0xFF;
    const uint32_t blue = fillColor & 0xFF;
    return (blue + 2 * green + red) / 4 <= 128 ? 0xFFFFFF : 0x000000;
}

// The mark blended into the element's corner, then a line across it in the colour that
// contrasts with the fill: a mark whose colour is close to the element's (a yellow tag on a
// yellow file class) still shows as a cut-off corner.
void TTreeMapPainter::paintTagMark(const TTagBitmap& mark, int x, int y, int w, int h, uint32_t fillColor) {
    const int markWidth = std::min(mark.width(), w);
    const int markHeight = std::min(mark.height(), h);
    bitmap_.blendStretched(mark, {0, 0, markWidth, markHeight}, {x, y, x + markWidth, y + markHeight});
    const uint32_t edge = 0xA0000000u | contrastingColor(fillColor);
    const int diagonal = tagEdgeDiagonal(mark.width());
    for (int row = 0; row < markHeight && row + y < bitmap_.height(); ++row) {
        for (int step = 0; step < 2 * frame_; ++step) { // two diagonals make one unbroken line
            const int column = diagonal + step - row;
            if (column >= 0 && column < markWidth && x + column >= 0 && x + column < bitmap_.width() &&
                y + row >= 0) {
                bitmap_.setPixel(x + column, y + row, blendPixel(bitmap_.pixel(x + column, y + row), edge));
            }
        }
    }
}

bool TTreeMapPainter::paintNode(TTreeMapNode& node, int32_t depth) {
    if (!node.isVisible()) {
        return false;
    }
    const TLayoutRect area = node.rect();
    int x = area.left;
    int y = area.top;
    int w = area.right - x;
    int h = area.bottom - y;

    const double b = brightness(node, depth);
    const TColorRamp* ramp =
        comparison_ ? &comparedRamp(*comparison_, node) : node.cachedColorRamp(settings_);
    if (!ramp) {
        ramp = &node.getColorRamp(settings_);
        node.cacheColorRamp(settings_, *ramp);
    }
    uint32_t fillColor = (*ramp)[rampIndex(b)];
    uint32_t borderColor = (*ramp)[rampIndex(b - settings_.borderContrast)];
    if (highlight_ && !isHighlighted(node)) {
        fillColor = faded(fillColor);
        borderColor = faded(borderColor);
    }
    bitmap_.fillRect(x, y, x + w, y + h, fillColor);
    bitmap_.frameRect(x, y, x + w, y + h, borderColor, frame_);

    // Only the element's own single tag is marked, not tags inherited from its folders.
    if (const TTagBitmap* mark = tagBitmapFor(node.getTag(), markSize_)) {
        paintTagMark(*mark, x, y, w, h, fillColor);
    }

    if (w < 2 * inset_ || h < 2 * inset_) {
        return true; // too small for text or children
    }
    x += inset_;
    y += inset_;
    w -= 2 * inset_;
    h -= 2 * inset_;
    node.setHeaderHeight(0);
    if (!node.getName().empty()) {
        paintLabels(node, x, y, w, h, fillColor);
    }
    if (node.hasVisibleChildren()) { // the layout found none otherwise: skip the walk
        node.forEachChild([this, depth](TTreeMapNode* child) {
            if (child->isVisible()) {
                paintNode(*child, depth + 1);
            }
        });
    }
    return true;
}

void TTreeMapPainter::paintLabels(TTreeMapNode& node, int x, int y, int w, int h, uint32_t fillColor) {
    const std::string_view name = node.getName();
    const TFileSystemNode* element = node.getNode();
    bitmap_.setFontBold(folderMaskFilter_ && element && element->isFolder() &&
                        folderMaskFilter_->matchesFolderMasks(name));
    const int ah = bitmap_.textHeight(name);
    if (h < ah) {
        return;
    }
    const uint32_t textColor = contrastingColor(fillColor);

    if (node.hasVisibleChildren()) {
        // Drawn as a container: name and size at the top-left inner corner, above the
        // children. A folder whose children are all hidden is captioned like a leaf.
        const std::string sizeText = node.getDiskSizeText();
        label_.assign(name);
        label_ += kCaptionSeparator;
        label_ += sizeText;
        const int aw = bitmap_.captionWidth(name, sizeText); // as the layout measured it
        bitmap_.textOut(x, y, {x, y, x + std::min(aw, w), y + std::min(ah, h)}, label_, textColor);
        node.setHeaderHeight(ah);
        return;
    }
    // A leaf: the name centred, and the size centred below it when both lines fit.
    const int bh = ah; // one font, one line height
    const bool twoLines = h >= ah + bh;
    drawCentred(name, bitmap_.textWidth(name), ah, x, y, w, h, twoLines ? -(bh / 2) : 0, textColor);
    if (twoLines) {
        const std::string sizeText = node.getDiskSizeText();
        drawCentred(sizeText, bitmap_.textWidth(sizeText), bh, x, y, w, h, ah / 2, textColor);
        node.setHeaderHeight(ah + bh);
    } else {
        node.setHeaderHeight(ah);
    }
}

// Draws `text` centred in (x, y, w, h), never left or above of it, clipped to its measured
// extent within the area; then moved down by `shift` pixels, clip included.
void TTreeMapPainter::drawCentred(std::string_view text, int textWidth, int textHeight, int x, int y, int w,
                                  int h, int shift, uint32_t color) {
    const int left = std::max(x, x + (w - textWidth) / 2);
    const int top = std::max(y, y + (h - textHeight) / 2) + shift;
    bitmap_.textOut(left, top, {left, top, left + std::min(textWidth, w), top + std::min(textHeight, h)},
                    text, color);
}

} // namespace

bool paint(TTreeMapNode& node, TBitmap32& bitmap, int32_t depth, uint32_t now, const TConfig& settings) {
    TTreeMapView* view = node.getView();
    TTreeMapPainter painter(view, bitmap, now, settings);
    const bool visible = painter.paintNode(node, depth);
    bitmap.setFontBold(false);
    if (painter.glowing() && view) {
        view->requestRepaint(repaintForBackgroundChange, false); // so the glow keeps fading
    }
    return visible;
}

void paintSelectionShadow(TTreeMapView& view, TBitmap32& bitmap, const TConfig& settings) {
    const TTreeMapNode* selection = view.selectionNode();
    if (!selection || !settings.hilightShadow || !selection->isShownWithin(view.focusNode())) {
        return;
    }
    const TLayoutRect area = selection->rect();
    const int nearWidth = bitmap.scaled(kShadowNear);
    const int farWidth = bitmap.scaled(kShadowFar);
    for (int index = 0; index < kShadowPieceCount; ++index) {
        const auto piece = static_cast<TShadowPiece>(index);
        const TShadowBitmap& source = shadowBitmap(piece);
        bitmap.blendStretched(
            source, {0, 0, source.width(), source.height()},
            shadowDestination(piece, area.left, area.top, area.right, area.bottom, nearWidth, farWidth));
    }
}

int32_t renderTreeMap(TTreeMapView& view, TTreeMapNode& focus, TBitmap32& bitmap, int32_t detailLevel,
                      bool withLayout, uint32_t now, const TConfig& settings) {
    bitmap.setFontSize(settings.fontSize);
    const int32_t deepest =
        withLayout ? layoutTreeMap(focus, view.selectionNode(), bitmap, detailLevel, settings) : 0;
    bitmap.fill(kTreeMapBackground);
    paint(focus, bitmap, 0, now, settings);
    paintSelectionShadow(view, bitmap, settings);
    if (view.viewComparison()) {
        paintChangeLegend(bitmap, focus.goneDiskSize());
    }
    return deepest;
}

void paintChangeLegend(TBitmap32& bitmap, int64_t deletedBytes) {
    struct Entry {
        uint32_t color;
        std::string text;
    };
    std::vector<Entry> entries = {
        {kNewColor, "new"}, {kGrownColor, "grown"}, {kShrunkColor, "shrunk"}, {kUnchangedColor, "unchanged"}};
    if (deletedBytes > 0) {
        entries.push_back({kDeletedSinceColor, "deleted since: " + formatSizeText(deletedBytes)});
    }
    bitmap.setFontBold(false);
    const int pad = bitmap.scaled(4);
    const int lineHeight = bitmap.textHeight("Ag");
    const int swatch = lineHeight - bitmap.scaled(2);
    int width = 0;
    for (const Entry& entry : entries) {
        width = std::max(width, bitmap.textWidth(entry.text));
    }
    width += swatch + 3 * pad;
    const int height = static_cast<int>(entries.size()) * lineHeight + 2 * pad;
    const int left = pad;
    const int top = bitmap.height() - height - pad;
    if (top < 0 || width + 2 * pad > bitmap.width()) {
        return; // no room
    }
    bitmap.fillRect(left, top, left + width, top + height, 0xFFFFFFFFu);
    bitmap.frameRect(left, top, left + width, top + height, 0xFF404040u, bitmap.scaled(1));
    int y = top + pad;
    for (const Entry& entry : entries) {
        // buildColorRamp's colours are 0x00BBGGRR; the bitmap's are 0xAARRGGBB.
        const uint32_t rgb = 0xFF000000u | ((entry.color & 0xFF) << 16) | (entry.color & 0xFF00) |
                             ((entry.color >> 16) & 0xFF);
        const int swatchTop = y + (lineHeight - swatch) / 2;
        bitmap.fillRect(left + pad, swatchTop, left + pad + swatch, swatchTop + swatch, rgb);
        bitmap.frameRect(left + pad, swatchTop, left + pad + swatch, swatchTop + swatch, 0xFF404040u,
                         bitmap.scaled(1));
        const int textLeft = left + 2 * pad + swatch;
        bitmap.textOut(textLeft, y, {textLeft, y, left + width, y + lineHeight}, entry.text, 0x000000);
        y += lineHeight;
    }
}

void paintCentredMessage(TBitmap32& bitmap, std::string_view text, int points, uint32_t background,
                         uint32_t textColor) {
    bitmap.fill(0xFF000000u | background);
    bitmap.setFontSize(points);
    bitmap.setFontBold(false);
    const int textWidth = bitmap.textWidth(text);
    const int textHeight = bitmap.textHeight(text);
    const int left = std::max(0, (bitmap.width() - textWidth) / 2);
    const int top = std::max(0, (bitmap.height() - textHeight) / 2);
    bitmap.textOut(left, top, {0, 0, bitmap.width(), bitmap.height()}, text, textColor & 0x00FFFFFFu);
}

} // namespace voluscope

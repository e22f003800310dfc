// The 32-bit bitmap: pixels, fills, frames, stretching, and the ASCII text fast path; other
// text and PNG files go through the graphics engine.
#include "treemap/bitmap32.h"

#include "platform/safeFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voluscope {

// Keeps a picture as rows of 32-bit pixels and draws rectangles, stretched pictures and text into
// it. Fills, frames and stretches clip first and then write whole row spans through scanLine. Text
// needs a font face, made on first use for the current style and dropped when the font size or
// pixel ratio changes. textOut tries drawAscii, which blends ready glyph images straight into the
// rows, and hands text with other characters to a painter from the graphics engine. A TTextSession
// keeps that painter open across calls, until the outermost session ends.
TBitmap32::TBitmap32(int width, int height, bool withAlpha) : withAlpha_(withAlpha) {
    setSize(width, height);
    if (withAlpha_) {
        std::fill(storage_.begin(), storage_.end(), 0u); // marks and shadows start transparent
    }
}

TBitmap32::~TBitmap32() = default;
TBitmap32::TBitmap32(TBitmap32&&) noexcept = default;
TBitmap32& TBitmap32::operator=(TBitmap32&&) noexcept = default;

// An unchanged size returns early and keeps the old pixels; a real change refills everything with
// opaque black. Negative sizes count as 0, and if either side is 0 both become 0, so an empty
// bitmap has one form: 0 x 0 with a null pixel pointer.
void TBitmap32::setSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_ && pixels_) {
        return;
    }
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    width_ = width;
    height_ = height;
    storage_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    // pixels_ points into storage_, so it must be taken again after each assign, which may move
    // the buffer.
    pixels_ = storage_.empty() ? nullptr : storage_.data();
    stride_ = width;
}

void TBitmap32::fill(uint32_t color) {
    fillRect(0, 0, width(), height(), color);
}

void TBitmap32::fillRect(int left, int top, int right, int bottom, uint32_t color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width());
    bottom = std::min(bottom, height());
    // A reversed range would send std::fill past the end of the row. Reversed rows need no such
    // test, as the loop below then doesn't run.
    if (left >= right) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        uint32_t* line = scanLine(y);
        std::fill(line + left, line + right, color);
    }
}

void TBitmap32::frameRect(int left, int top, int right, int bottom, uint32_t color, int thickness) {
    if (left >= right || top >= bottom || thickness <= 0) {
        return;
    }
    // An outline thicker than half the rectangle fills it.
    const int across = std::min(thickness, (right - left + 1) / 2);
    // Rounding up lets the two strips meet on odd sizes: a height of 5 with thickness 10 gives 3,
    // so rows 0-2 and 2-4 cover it all. The corners are painted twice, which is harmless because
    // fillRect overwrites and doesn't blend.
    const int down = std::min(thickness, (bottom - top + 1) / 2);
    fillRect(left, top, right, top + down, color);
    fillRect(left, bottom - down, right, bottom, color);
    fillRect(left, top, left + across, bottom, color);
    fillRect(right - across, top, right, bottom, color);
}

// Zero, negative and NaN ratios fail the first test and are ignored. Both faces go because they
// were made for points times the old ratio, and the painter goes with them since it may refer to
// one.
void TBitmap32::setPixelRatio(double ratio) {
    if (ratio > 0 && ratio != pixelRatio_) {
        pixelRatio_ = ratio;
        faces_[0].reset();
        faces_[1].reset();
        painter_.reset();
    }
}

int TBitmap32::scaled(int length) const {
    if (length <= 0) {
        return 0;
    }
    // lround takes halves away from zero: 3 at ratio 1.5 is 4.5 and gives 5. The lower bound keeps
    // thin borders visible at small ratios: 1 at 0.4 would round to 0 and gives 1.
    return std::max(1, static_cast<int>(std::lround(length * pixelRatio_)));
}

TFontFace* TBitmap32::face() const {
    // Each style has its own slot, so changing bold_ needs no reset. Without an engine the slot
    // stays empty, and the next call looks for an engine again.
    std::unique_ptr<TFontFace>& slot = faces_[bold_ ? 1 : 0];
    if (!slot) {
        TGraphicsEngine* engine = graphicsEngine();
        if (!engine) {
            return nullptr;
        }
        slot = engine->makeFace(fontPoints_ * pixelRatio_, bold_);
    }
    return slot.get();
}

void TBitmap32::setFontSize(int points) {
    if (points != fontPoints_ && points > 0) {
        fontPoints_ = points;
        faces_[0].reset();
        faces_[1].reset();
        painter_.reset(); // it may know a face just freed; the next text opens a new one
    }
}

// Adds up the per-character advances while the text is ASCII. The first byte of 128 or more throws
// the partial sum away and lets the face measure the whole text.
int TBitmap32::textWidth(std::string_view text) const {
    const TFontFace* current = face();
    if (!current) {
        return 0;
    }
    int width = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 128) {
            return current->textWidth(text);
        }
        width += current->asciiAdvances[code];
    }
    return width;
}

int TBitmap32::captionWidth(std::string_view name, std::string_view sizeText) const {
    return textWidth(name) + textWidth(kCaptionSeparator) + textWidth(sizeText);
}

int TBitmap32::textHeight(std::string_view) const {
    const TFontFace* current = face();
    return current ? current->height : 0;
}

namespace {

// `color` over `destination` by per-channel coverage (grey or subpixel antialiasing alike).
uint32_t coverPixel(uint32_t destination, uint32_t color, uint32_t coverage) {
    // The destination keeps its alpha; only the three colour channels are mixed.
    uint32_t result = destination & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (coverage >> shift) & 0xFF;
        const uint32_t d = (destination >> shift) & 0xFF;
        const uint32_t s = (color >> shift) & 0xFF;
        // Adding 127 rounds the division to nearest: s = 200 over d = 100 at coverage 128 is
        // (25600 + 12700 + 127) / 255 = 150. The result can't exceed 255, so no channel spills
        // into the next.
        result |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return result;
}

} // namespace

bool TBitmap32::drawAscii(TFontFace& current, int x, int y, const TRect32& clip, std::string_view text,
                          uint32_t color) {
    // The whole text is checked before a pixel is written, so that after a false return textOut
    // can draw all of it with the painter without doubling the start.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 128) {
            return false;
        }
    }
    if (!current.glyphsMade) {
        current.makeGlyphs();
        current.glyphsMade = true;
    }
    const int clipLeft = std::max(clip.left, 0);
    const int clipTop = std::max(clip.top, 0);
    const int clipRight = std::min(clip.right, width());
    const int clipBottom = std::min(clip.bottom, height());
    if (clipLeft >= clipRight || clipTop >= clipBottom) {
        // True although nothing is visible: the text is dealt with, and false would send it to the
        // painter.
        return true;
    }
    const uint32_t* coverage = current.coverage.data();
    int pen = x;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        const TGlyph& glyph = current.glyphs[code];
        const int glyphLeft = pen + glyph.left;
        if (glyphLeft >= clipRight && glyph.left >= 0) {
            break; // this and every later glyph start right of the clip
        }
        // The pen moves by the same advances that textWidth adds, whether or not the glyph is
        // visible.
        pen += current.asciiAdvances[code];
        const int left = std::max(glyphLeft, clipLeft);
        const int right = std::min(glyphLeft + glyph.width, clipRight);
        const int glyphTop = y + glyph.top;
        const int top = std::max(glyphTop, clipTop);
        const int bottom = std::min(glyphTop + glyph.height, clipBottom);
        for (int row = top; row < bottom; ++row) {
            uint32_t* line = scanLine(row);
            const uint32_t* source =
                coverage + glyph.offset + static_cast<size_t>(row - glyphTop) * glyph.width;
            for (int column = left; column < right; ++column) {
                // Columns count from the unclipped glyph edge, so a glyph cut off on the left
                // shows its right part: with glyphLeft at -3, column 0 reads source column 3.
                const uint32_t cover = source[column - glyphLeft];
                // Full and zero coverage, which need no arithmetic, skip the per-channel blend.
                if (cover == 0x00FFFFFFu) {
                    line[column] = (line[column] & 0xFF000000u) | (color & 0x00FFFFFFu);
                } else if (cover != 0) {
                    line[column] = coverPixel(line[column], color, cover);
                }
            }
        }
    }
    return true;
}

void TBitmap32::textOut(int x, int y, const TRect32& clip, std::string_view text, uint32_t color) {
    if (clip.width() <= 0 || clip.height() <= 0 || isNull() || text.empty()) {
        return;
    }
    TFontFace* current = face();
    // Reaching the code below means that there is a face, and so an engine, and that the text
    // isn't plain ASCII.
    if (!current || drawAscii(*current, x, y, clip, text, color)) {
        return;
    }
    if (sessionDepth_ > 0) {
        if (!painter_) {
            painter_ = graphicsEngine()->beginPainting(*this);
        }
        painter_->drawText(*current, x, y, clip, text, color);
        return;
    }
    // Outside a session the painter is a temporary that is destroyed at the end of this statement.
    graphicsEngine()->beginPainting(*this)->drawText(*current, x, y, clip, text, color);
}

TBitmap32::TTextSession::TTextSession(TBitmap32& bitmap) : bitmap_(bitmap) {
    ++bitmap_.sessionDepth_; // the painter is opened by the first text that needs it
}

TBitmap32::TTextSession::~TTextSession() {
    // Only the outermost session closes the painter; an inner one leaves it open for the text that
    // follows.
    if (--bitmap_.sessionDepth_ == 0) {
        bitmap_.painter_.reset();
    }
}

// A fully transparent source returns the destination untouched, its alpha included; any other
// source gives an opaque pixel. Rounding is to nearest: black at alpha 128 over 255 gives (255 *
// 127 + 127) / 255 = 127.
uint32_t blendPixel(uint32_t destination, uint32_t source) {
    const uint32_t alpha = source >> 24;
    if (alpha == 0) {
        return destination;
    }
    const auto channel = [alpha](uint32_t d, uint32_t s) {
        return (s * alpha + d * (255 - alpha) + 127) / 255;
    };
    const uint32_t red = channel((destination >> 16) & 0xFF, (source >> 16) & 0xFF);
    const uint32_t green = channel((destination >> 8) & 0xFF, (source >> 8) & 0xFF);
    const uint32_t blue = channel(destination & 0xFF, source & 0xFF);
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

namespace {

// Calls `combine(target pixel, source pixel)` for every pixel of `to` (clipped to `target`),
// with the source pixel nearest to it in `from`. The source column of each target column is
// worked out once.
template <typename Combine>
void stretchInto(TBitmap32& target, const TBitmap32& source, const TRect32& from, const TRect32& to,
                 Combine combine) {
    // Also keeps the divisions by the width and height of `to` below from dividing by zero. `from`
    // isn't clipped, so it must lie inside `source`.
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) {
        return;
    }
    const int left = std::max(to.left, 0);
    const int right = std::min(to.right, target.width());
    const int top = std::max(to.top, 0);
    const int bottom = std::min(to.bottom, target.height());
    if (left >= right) {
        return;
    }
    std::vector<int> sourceColumns(static_cast<size_t>(right - left));
    // Offsets count from the unclipped to.left, so clipping cuts the picture and doesn't squeeze
    // it. Stretching 2 columns to 5 reads source columns 0, 0, 0, 1, 1. The product is 64-bit
    // because offset times width can exceed an int.
    for (int x = left; x < right; ++x) {
        sourceColumns[static_cast<size_t>(x - left)] =
            from.left + static_cast<int>(int64_t{x - to.left} * from.width() / to.width());
    }
    for (int y = top; y < bottom; ++y) {
        const int sourceY = from.top + static_cast<int>(int64_t{y - to.top} * from.height() / to.height());
        const uint32_t* sourceLine = source.constScanLine(sourceY);
        uint32_t* line = target.scanLine(y);
        for (int x = left; x < right; ++x) {
            combine(line[x], sourceLine[sourceColumns[static_cast<size_t>(x - left)]]);
        }
    }
}

} // namespace

void TBitmap32::blendStretched(const TBitmap32& source, const TRect32& from, const TRect32& to) {
    stretchInto(*this, source, from, to,
                [](uint32_t& pixel, uint32_t over) { pixel = blendPixel(pixel, over); });
}

// Overwrites whole pixels, so the source's alpha byte is copied too.
void TBitmap32::drawStretched(const TBitmap32& source, const TRect32& from, const TRect32& to) {
    stretchInto(*this, source, from, to, [](uint32_t& pixel, uint32_t over) { pixel = over; });
}

std::optional<std::string> TBitmap32::encodePng() const {
    TGraphicsEngine* engine = graphicsEngine();
    if (!engine || isNull()) {
        return std::nullopt;
    }
    return engine->encodePng(*this);
}

bool TBitmap32::savePng(const std::string& path) const {
    const std::optional<std::string> bytes = encodePng();
    // Without encoded bytes the file isn't touched. The negation is there because
    // replaceFileContents gives a value that tests true on failure.
    return bytes && !platform::replaceFileContents(path, *bytes);
}

} // namespace voluscope

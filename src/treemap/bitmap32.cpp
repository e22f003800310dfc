// The 32-bit bitmap over a QImage.
#include "treemap/bitmap32.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace voluscope {

namespace {

QString toDisplayText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Text is measured at the resolution of the bitmap's image; an empty bitmap measures at
// the resolution every new image has.
const QImage& resolutionOf(const QImage& image) {
    static const QImage reference(1, 1, QImage::Format_RGB32);
    return image.isNull() ? reference : image;
}

} // namespace

TBitmap32::TBitmap32(int width, int height, bool withAlpha)
    : format_(withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32),
      image_(std::max(width, 0), std::max(height, 0), format_) {
    if (!image_.isNull()) {
        image_.fill(withAlpha ? 0u : 0xFF000000u);
    }
    takePixels();
}

void TBitmap32::takePixels() {
    // The image is never shared while it is drawn into, so its data stays where it is until
    // the next resize.
    pixels_ = image_.isNull() ? nullptr : reinterpret_cast<uint32_t*>(image_.bits());
    stride_ = image_.isNull() ? 0 : image_.bytesPerLine() / static_cast<ptrdiff_t>(sizeof(uint32_t));
}

TBitmap32::~TBitmap32() = default;
TBitmap32::TBitmap32(TBitmap32&&) noexcept = default;
TBitmap32& TBitmap32::operator=(TBitmap32&&) noexcept = default;

void TBitmap32::setSize(int width, int height) {
    if (width == image_.width() && height == image_.height()) {
        return;
    }
    image_ = QImage(std::max(width, 0), std::max(height, 0), format_); // a null image forgets its format
    if (!image_.isNull()) {
        image_.fill(0xFF000000u);
    }
    takePixels();
}

void TBitmap32::fill(uint32_t color) {
    fillRect(0, 0, width(), height(), color);
}

void TBitmap32::fillRect(int left, int top, int right, int bottom, uint32_t color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width());
    bottom = std::min(bottom, height());
    if (left >= right) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        uint32_t* line = scanLine(y);
        std::fill(line + left, line + right, color);
    }
}

void TBitmap32::frameRect(int left, int top, int right, int bottom, uint32_t color) {
    if (left >= right || top >= bottom) {
        return;
    }
    fillRect(left, top, right, top + 1, color);
    fillRect(left, bottom - 1, right, bottom, color);
    fillRect(left, top, left + 1, bottom, color);
    fillRect(right - 1, top, right, bottom, color);
}

TBitmap32::TFace& TBitmap32::face() const {
    std::unique_ptr<TFace>& slot = faces_[bold_ ? 1 : 0];
    if (!slot) {
        slot = std::make_unique<TFace>();
        slot->font = QGuiApplication::font();
        slot->font.setKerning(false);
        slot->font.setPointSize(fontPoints_);
        slot->font.setBold(bold_);
        slot->metrics = std::make_unique<QFontMetrics>(slot->font, &resolutionOf(image_));
        for (int c = 0; c < 128; ++c) {
            slot->asciiAdvances[c] = slot->metrics->horizontalAdvance(QChar(c));
        }
    }
    return *slot;
}

void TBitmap32::setFontSize(int points) {
    if (points != fontPoints_ && points > 0) {
        fontPoints_ = points;
        faces_[0].reset();
        faces_[1].reset();
        painterFace_ = nullptr;
    }
}

int TBitmap32::textWidth(std::string_view text) const {
    const TFace& current = face();
    int width = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 128) {
            return current.metrics->horizontalAdvance(toDisplayText(text));
        }
        width += current.asciiAdvances[code];
    }
    return width;
}

int TBitmap32::captionWidth(std::string_view name, std::string_view sizeText) const {
    return textWidth(name) + textWidth(kCaptionSeparator) + textWidth(sizeText);
}

int TBitmap32::textHeight(std::string_view) const {
    return face().metrics->height();
}

void TBitmap32::makeGlyphs(TFace& target) const {
    // Each character is drawn white on black into a cell with room around it, and its
    // inked box is kept.
    const int lineHeight = target.metrics->height();
    const int pad = lineHeight;
    QImage cell(lineHeight * 4 + 2 * pad, lineHeight + 2 * pad, QImage::Format_RGB32);
    cell.setDotsPerMeterX(resolutionOf(image_).dotsPerMeterX());
    cell.setDotsPerMeterY(resolutionOf(image_).dotsPerMeterY());
    for (int c = 32; c < 127; ++c) {
        cell.fill(0xFF000000u);
        {
            QPainter painter(&cell);
            painter.setFont(target.font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(pad, pad + target.metrics->ascent()), QString(QChar(c)));
        }
        int left = cell.width();
        int right = -1;
        int top = cell.height();
        int bottom = -1;
        for (int y = 0; y < cell.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
            for (int x = 0; x < cell.width(); ++x) {
                if ((line[x] & 0x00FFFFFFu) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        TGlyph& glyph = target.glyphs[c];
        if (right < 0) {
            continue; // no ink (the space)
        }
        glyph = {left - pad, top - pad, right - left + 1, bottom - top + 1, target.coverage.size()};
        for (int y = top; y <= bottom; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
            for (int x = left; x <= right; ++x) {
                target.coverage.push_back(line[x] & 0x00FFFFFFu);
            }
        }
    }
    target.glyphsMade = true;
}

namespace {

// `color` over `destination` by per-channel coverage (grey or subpixel antialiasing alike).
uint32_t coverPixel(uint32_t destination, uint32_t color, uint32_t coverage) {
    uint32_t result = destination & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (coverage >> shift) & 0xFF;
        const uint32_t d = (destination >> shift) & 0xFF;
        const uint32_t s = (color >> shift) & 0xFF;
        result |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return result;
}

} // namespace

bool TBitmap32::drawAscii(int x, int y, const TRect32& clip, std::string_view text, uint32_t color) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 128) {
            return false;
        }
    }
    TFace& current = face();
    if (!current.glyphsMade) {
        makeGlyphs(current);
    }
    const int clipLeft = std::max(clip.left, 0);
    const int clipTop = std::max(clip.top, 0);
    const int clipRight = std::min(clip.right, width());
    const int clipBottom = std::min(clip.bottom, height());
    if (clipLeft >= clipRight || clipTop >= clipBottom) {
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
                const uint32_t cover = source[column - glyphLeft];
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
    if (clip.width() <= 0 || clip.height() <= 0 || image_.isNull() || text.empty()) {
        return;
    }
    if (drawAscii(x, y, clip, text, color)) {
        return;
    }
    if (sessionDepth_ > 0) {
        if (!painter_) {
            painter_ = std::make_unique<QPainter>(&image_);
            painterFace_ = nullptr;
        }
        drawText(*painter_, x, y, clip, text, color);
        return;
    }
    QPainter painter(&image_);
    painterFace_ = nullptr;
    drawText(painter, x, y, clip, text, color);
    painterFace_ = nullptr;
}

void TBitmap32::drawText(QPainter& painter, int x, int y, const TRect32& clip, std::string_view text,
                         uint32_t color) {
    const TFace& current = face();
    color |= 0xFF000000u;
    if (painterFace_ != &current) {
        painter.setFont(current.font);
        painterFace_ = &current;
        painterColor_ = color ^ 1u; // the pen is set below
    }
    if (painterColor_ != color) {
        painter.setPen(QColor::fromRgba(color));
        painterColor_ = color;
    }
    painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
    painter.drawText(QPoint(x, y + current.metrics->ascent()), toDisplayText(text));
}

TBitmap32::TTextSession::TTextSession(TBitmap32& bitmap) : bitmap_(bitmap) {
    ++bitmap_.sessionDepth_; // the painter is opened by the first text that needs it
}

TBitmap32::TTextSession::~TTextSession() {
    if (--bitmap_.sessionDepth_ == 0) {
        bitmap_.painter_.reset();
        bitmap_.painterFace_ = nullptr;
    }
}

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

void TBitmap32::drawStretched(const TBitmap32& source, const TRect32& from, const TRect32& to) {
    stretchInto(*this, source, from, to, [](uint32_t& pixel, uint32_t over) { pixel = over; });
}

bool TBitmap32::savePng(const std::string& path) const {
    return image_.save(QString::fromStdString(path), "PNG");
}

} // namespace voluscope

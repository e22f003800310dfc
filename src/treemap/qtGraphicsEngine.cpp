// Fonts, text drawing and PNG files for bitmaps, through Qt Gui. Bitmaps are wrapped in
// QImages that share their pixels, so nothing is copied.
#include "treemap/qtGraphicsEngine.h"

#include "treemap/bitmap32.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace voluscope {

namespace {

// Implements fonts, text painting and PNG encoding with Qt classes. The engine makes faces, which
// measure text and can render their ASCII glyphs into a coverage table, and painters, which draw
// straight into a bitmap's pixels through a QImage laid over them. Faces measure against a shared
// one-pixel image, so widths and glyphs use one resolution.
QString toDisplayText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A QImage over the bitmap's own pixels (no copy; valid while the bitmap keeps its size).
QImage imageOver(const TBitmap32& bitmap) {
    return QImage(reinterpret_cast<const uchar*>(bitmap.constScanLine(0)), bitmap.width(), bitmap.height(),
                  bitmap.bytesPerLine(), bitmap.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The non-const pointer matters: a QImage built over const data copies itself before the first
// write, so painting through the other overload would never reach the bitmap.
QImage imageOver(TBitmap32& bitmap) {
    return QImage(reinterpret_cast<uchar*>(bitmap.scanLine(0)), bitmap.width(), bitmap.height(),
                  bitmap.bytesPerLine(), bitmap.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Text is measured at the resolution every new image has.
const QImage& referenceImage() {
    static const QImage reference(1, 1, QImage::Format_RGB32);
    return reference;
}

class TQtFontFace : public TFontFace {
public:
    // The metrics are made last because QFontMetrics keeps the font as it was at construction.
    // With kerning off, a character's advance does not depend on its neighbour, which lets the
    // ASCII table stand in for measuring.
    TQtFontFace(double points, bool bold) : font_(QGuiApplication::font()) {
        font_.setKerning(false);
        font_.setPointSizeF(points);
        font_.setBold(bold);
        metrics_ = std::make_unique<QFontMetrics>(font_, &referenceImage());
        height = metrics_->height();
        ascent = metrics_->ascent();
        for (int c = 0; c < 128; ++c) {
            asciiAdvances[c] = metrics_->horizontalAdvance(QChar(c));
        }
    }

    int textWidth(std::string_view text) const override {
        return metrics_->horizontalAdvance(toDisplayText(text));
    }

    // Appends the glyphs' coverage to one shared array, each glyph remembering where its part
    // starts. A second run would append everything again.
    void makeGlyphs() override {
        // Each character is drawn white on black into a cell with room around it, and its
        // inked box is kept.
        const int pad = height;
        // With a height of 16 the cell is 96 by 48 pixels, leaving 16 pixels on each side for ink
        // that overhangs the character's advance or line.
        QImage cell(height * 4 + 2 * pad, height + 2 * pad, QImage::Format_RGB32);
        cell.setDotsPerMeterX(referenceImage().dotsPerMeterX());
        cell.setDotsPerMeterY(referenceImage().dotsPerMeterY());
        for (int c = 32; c < 127; ++c) {
            cell.fill(0xFF000000u);
            {
                // The inner block ends the painter before the cell's pixels are read.
                QPainter painter(&cell);
                painter.setFont(font_);
                painter.setPen(Qt::white);
                painter.drawText(QPoint(pad, pad + ascent), QString(QChar(c)));
            }
            // The box starts inside out, so the first inked pixel sets all four sides; right stays
            // -1 when there is none.
            int left = cell.width();
            int right = -1;
            int top = cell.height();
            int bottom = -1;
            for (int y = 0; y < cell.height(); ++y) {
                const auto* line = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
                for (int x = 0; x < cell.width(); ++x) {
                    // The top byte is masked off because it is opaque in the filled background
                    // too.
                    if ((line[x] & 0x00FFFFFFu) != 0) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            if (right < 0) {
                continue; // no ink (the space)
            }
            // Subtracting the pad makes the box relative to the pen, so left can be negative. With
            // a pad of 16, ink in columns 17 to 24 and rows 20 to 31 gives left 1, top 4, width 8,
            // height 12 and 96 coverage values. The offset must be read before those values are
            // appended.
            glyphs[c] = {left - pad, top - pad, right - left + 1, bottom - top + 1, coverage.size()};
            for (int y = top; y <= bottom; ++y) {
                const auto* line = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
                for (int x = left; x <= right; ++x) {
                    coverage.push_back(line[x] & 0x00FFFFFFu);
                }
            }
        }
        glyphsMade = true;
    }

    const QFont& font() const { return font_; }

private:
    QFont font_;
    std::unique_ptr<QFontMetrics> metrics_;
};

class TQtTextPainter : public TTextPainter {
public:
    explicit TQtTextPainter(TBitmap32& bitmap) : image_(imageOver(bitmap)), painter_(&image_) {}

    void drawText(const TFontFace& face, int x, int y, const TRect32& clip, std::string_view text,
                  uint32_t color) override {
        // QColor::fromRgba takes the alpha from the top byte, which is 0 in the incoming colour
        // and would make the text invisible.
        color |= 0xFF000000u;
        if (face_ != &face) {
            // The cast is unchecked, so the face must come from this engine's makeFace().
            painter_.setFont(static_cast<const TQtFontFace&>(face).font());
            face_ = &face;
        }
        if (!penSet_ || color_ != color) {
            painter_.setPen(QColor::fromRgba(color));
            color_ = color;
            penSet_ = true;
        }
        painter_.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
        // QPainter places text by its baseline, hence the ascent: y = 10 with an ascent of 12
        // draws at 22.
        painter_.drawText(QPoint(x, y + face.ascent), toDisplayText(text));
    }

private:
    // Declared before the painter so that it is built first and destroyed last; a QPainter must
    // end before its device goes.
    QImage image_;
    QPainter painter_;
    const TFontFace* face_ = nullptr;
    uint32_t color_ = 0;
    bool penSet_ = false;
};

class TQtGraphicsEngine : public TGraphicsEngine {
public:
    std::unique_ptr<TFontFace> makeFace(double points, bool bold) override {
        return std::make_unique<TQtFontFace>(points, bold);
    }
    std::unique_ptr<TTextPainter> beginPainting(TBitmap32& bitmap) override {
        return std::make_unique<TQtTextPainter>(bitmap);
    }
    // Encodes into memory. A buffer that does not open or a failed save gives nullopt, never
    // partial bytes.
    std::optional<std::string> encodePng(const TBitmap32& bitmap) override {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !imageOver(bitmap).save(&buffer, "PNG")) {
            return std::nullopt;
        }
        return bytes.toStdString();
    }
};

} // namespace

void installQtGraphicsEngine() {
    installGraphicsEngine(std::make_unique<TQtGraphicsEngine>());
}

} // namespace voluscope

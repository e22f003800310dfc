// The 32-bit bitmap over a QImage.
#include "treemap/bitmap32.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace voluscope {

namespace {

QString toDisplayText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TBitmap32::TBitmap32(int width, int height, bool withAlpha)
    : image_(std::max(width, 0), std::max(height, 0),
             withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32) {
    font_ = QGuiApplication::font();
    font_.setKerning(false);
    setFontSize(7);
    if (!image_.isNull()) {
        image_.fill(withAlpha ? 0u : 0xFF000000u);
    }
}

void TBitmap32::setSize(int width, int height) {
    if (width == image_.width() && height == image_.height()) {
        return;
    }
    image_ = QImage(std::max(width, 0), std::max(height, 0), image_.format());
    if (!image_.isNull()) {
        image_.fill(0xFF000000u);
    }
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

void TBitmap32::refreshMetrics() {
    metrics_ = std::make_unique<QFontMetrics>(font_, &image_);
    for (int c = 0; c < 128; ++c) {
        asciiAdvances_[c] = metrics_->horizontalAdvance(QChar(c));
    }
}

void TBitmap32::setFontSize(int points) {
    if (points != fontPoints_ && points > 0) {
        fontPoints_ = points;
        font_.setPointSize(points);
        refreshMetrics();
    }
}

void TBitmap32::setFontBold(bool bold) {
    if (bold != font_.bold()) {
        font_.setBold(bold);
        refreshMetrics();
    }
}

int TBitmap32::textWidth(std::string_view text) const {
    int width = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 128) {
            return metrics_->horizontalAdvance(toDisplayText(text));
        }
        width += asciiAdvances_[code];
    }
    return width;
}

int TBitmap32::textHeight(std::string_view) const {
    return metrics_->height();
}

void TBitmap32::textOut(int x, int y, const TRect32& clip, std::string_view text, uint32_t color) {
    if (clip.width() <= 0 || clip.height() <= 0 || image_.isNull()) {
        return;
    }
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(QColor::fromRgba(color | 0xFF000000u));
    painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
    painter.drawText(QPoint(x, y + metrics_->ascent()), toDisplayText(text));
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

void TBitmap32::blendStretched(const TBitmap32& source, const TRect32& from, const TRect32& to) {
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) {
        return;
    }
    const int left = std::max(to.left, 0);
    const int right = std::min(to.right, width());
    const int top = std::max(to.top, 0);
    const int bottom = std::min(to.bottom, height());
    for (int y = top; y < bottom; ++y) {
        const int sourceY = from.top + (y - to.top) * from.height() / to.height();
        uint32_t* line = scanLine(y);
        for (int x = left; x < right; ++x) {
            const int sourceX = from.left + (x - to.left) * from.width() / to.width();
            line[x] = blendPixel(line[x], source.pixel(sourceX, sourceY));
        }
    }
}

bool TBitmap32::savePng(const std::string& path) const {
    return image_.save(QString::fromStdString(path), "PNG");
}

} // namespace voluscope

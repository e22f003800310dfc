// The 32-bit bitmap that treemaps, tag marks and shadows are drawn into: pixels are
// 0xAARRGGBB over a QImage; fills and frames write pixels directly, text is measured and
// drawn with the bitmap's font (the desktop's default UI font at a point size), clipped.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace voluscope {

struct TRect32 {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class TBitmap32 {
public:
    // An opaque bitmap (alpha ignored on drawing) unless `withAlpha`, for marks and shadows.
    explicit TBitmap32(int width = 0, int height = 0, bool withAlpha = false);

    void setSize(int width, int height);
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    uint32_t pixel(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(image_.constScanLine(y))[x];
    }
    void setPixel(int x, int y, uint32_t color) {
        reinterpret_cast<uint32_t*>(image_.scanLine(y))[x] = color;
    }
    uint32_t* scanLine(int y) { return reinterpret_cast<uint32_t*>(image_.scanLine(y)); }

    void fill(uint32_t color);
    // Fills [left, right) x [top, bottom), clipped to the bitmap.
    void fillRect(int left, int top, int right, int bottom, uint32_t color);
    // Draws the one-pixel outline inside [left, right) x [top, bottom), clipped.
    void frameRect(int left, int top, int right, int bottom, uint32_t color);

    // The font: the default UI font at `points`, regular or bold, without kerning, so that
    // a text's width is the sum of its characters' widths (measured fast for ASCII).
    void setFontSize(int points);
    void setFontBold(bool bold);
    int fontSize() const { return fontPoints_; }
    bool fontBold() const { return font_.bold(); }
    int textWidth(std::string_view text) const;
    int textHeight(std::string_view text) const;
    // Draws `text` (UTF-8; undecodable bytes shown as replacement characters) with its top
    // left corner at (x, y), clipped to `clip`.
    void textOut(int x, int y, const TRect32& clip, std::string_view text, uint32_t color);

    // Alpha-blends `source` (straight alpha), stretched from its rectangle `from` into
    // `to` of this bitmap (nearest pixel), clipped to this bitmap.
    void blendStretched(const TBitmap32& source, const TRect32& from, const TRect32& to);

    const QImage& image() const { return image_; }
    bool savePng(const std::string& path) const;

private:
    void refreshMetrics();

    QImage image_;
    QFont font_;
    int fontPoints_ = 0;
    std::unique_ptr<QFontMetrics> metrics_; // of font_, measured at the image's resolution
    int asciiAdvances_[128] = {};           // widths of the ASCII characters in font_
};

// Straight-alpha blend of `source` over `destination` (opaque result).
uint32_t blendPixel(uint32_t destination, uint32_t source);

} // namespace voluscope

// The 32-bit bitmap that treemaps, tag marks and shadows are drawn into: pixels are
// 0xAARRGGBB in memory of its own; fills and frames write pixels directly, text is measured
// and drawn with the bitmap's font (the desktop's default UI font at a point size), clipped,
// through the graphics engine (graphicsEngine.h). The font is only looked at when text is
// first measured or drawn, so bitmaps that never hold text (tag marks, shadows) need no
// font, and programs that draw no text need no engine.
#pragma once

#include "treemap/graphicsEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

// What joins an element's name and size in a container's caption.
inline constexpr std::string_view kCaptionSeparator = " - ";

class TBitmap32 {
public:
    // An opaque bitmap (alpha ignored on drawing) unless `withAlpha`, for marks and shadows.
    explicit TBitmap32(int width = 0, int height = 0, bool withAlpha = false);
    ~TBitmap32();
    TBitmap32(TBitmap32&&) noexcept;
    TBitmap32& operator=(TBitmap32&&) noexcept;

    void setSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    bool isNull() const { return width_ == 0 || height_ == 0; }
    // Whether the alpha channel counts (marks and shadows) or is ignored (opaque bitmaps).
    bool hasAlpha() const { return withAlpha_; }
    // Bytes from one row to the next.
    ptrdiff_t bytesPerLine() const { return stride_ * static_cast<ptrdiff_t>(sizeof(uint32_t)); }

    uint32_t pixel(int x, int y) const { return pixels_[static_cast<ptrdiff_t>(y) * stride_ + x]; }
    void setPixel(int x, int y, uint32_t color) { pixels_[static_cast<ptrdiff_t>(y) * stride_ + x] = color; }
    uint32_t* scanLine(int y) { return pixels_ + static_cast<ptrdiff_t>(y) * stride_; }
    const uint32_t* constScanLine(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * stride_; }

    void fill(uint32_t color);
    // Fills [left, right) x [top, bottom), clipped to the bitmap.
    void fillRect(int left, int top, int right, int bottom, uint32_t color);
    // Draws the outline, `thickness` pixels wide, inside [left, right) x [top, bottom),
    // clipped.
    void frameRect(int left, int top, int right, int bottom, uint32_t color, int thickness = 1);

    // The device pixel ratio the bitmap is drawn for (1 unless set; 1.25, 1.5, 2 on
    // high-DPI screens). Lengths that treemaps give in device-independent pixels (caption
    // font, borders, marks, shadow, minimum element size) become scaled(length) pixels of
    // the bitmap, so that a picture at 2 looks like the one at 1 made sharper. Setting it
    // measures the font anew.
    void setPixelRatio(double ratio);
    double pixelRatio() const { return pixelRatio_; }
    // `length` device-independent pixels in this bitmap's pixels, rounded, at least 1 for a
    // positive length.
    int scaled(int length) const;

    // The font: the default UI font at `points` (times the pixel ratio), regular or bold,
    // without kerning, so that
    // a text's width is the sum of its characters' widths (measured fast for ASCII). Both
    // styles are kept once measured, so switching between them costs nothing. Without a
    // graphics engine every text measures 0 and draws nothing.
    void setFontSize(int points);
    void setFontBold(bool bold) { bold_ = bold; }
    int fontSize() const { return fontPoints_; }
    bool fontBold() const { return bold_; }
    int textWidth(std::string_view text) const;
    int textHeight(std::string_view text) const;
    // The width of the caption "name - sizeText" without building it: the sum of its three
    // parts' widths (what textWidth gives for ASCII; a pixel apart at most elsewhere).
    int captionWidth(std::string_view name, std::string_view sizeText) const;
    // Draws `text` (UTF-8; undecodable bytes shown as replacement characters) with its top
    // left corner at (x, y), clipped to `clip`; `color` is 0x00RRGGBB (alpha ignored).
    void textOut(int x, int y, const TRect32& clip, std::string_view text, uint32_t color);

    // ASCII text is drawn from glyph images rendered once per font style, placed at the
    // same whole-pixel advances that textWidth adds up, so drawing and measuring agree.
    // Other text goes through the engine's painter. While a session lives, that
    // painter is opened once and reused instead of once per call (a treemap paint draws
    // thousands of labels). Pixels may still be written directly in between. Sessions nest;
    // the bitmap must not be resized or moved during one.
    class TTextSession {
    public:
        explicit TTextSession(TBitmap32& bitmap);
        ~TTextSession();
        TTextSession(const TTextSession&) = delete;
        TTextSession& operator=(const TTextSession&) = delete;

    private:
        TBitmap32& bitmap_;
    };

    // Alpha-blends `source` (straight alpha), stretched from its rectangle `from` into
    // `to` of this bitmap (nearest pixel), clipped to this bitmap.
    void blendStretched(const TBitmap32& source, const TRect32& from, const TRect32& to);

    // Copies `source` stretched from its rectangle `from` into `to` of this bitmap (nearest
    // pixel, no blending), clipped to this bitmap: the frames of the zoom animation.
    void drawStretched(const TBitmap32& source, const TRect32& from, const TRect32& to);

    // The bitmap as the bytes of a PNG file, encoded by the graphics engine; nothing
    // without an engine or a picture.
    std::optional<std::string> encodePng() const;
    // Writes the bitmap as a PNG file that replaces `path` only once complete; false when it
    // cannot (no engine, or the file cannot be written).
    bool savePng(const std::string& path) const;

private:
    // The current style, measured on first use (a cache, so measuring stays const); null
    // without a graphics engine.
    TFontFace* face() const;
    // False when `text` is not plain ASCII (nothing drawn then).
    bool drawAscii(TFontFace& current, int x, int y, const TRect32& clip, std::string_view text,
                   uint32_t color);

    std::vector<uint32_t> storage_;
    uint32_t* pixels_ = nullptr;
    ptrdiff_t stride_ = 0; // in pixels
    int width_ = 0;
    int height_ = 0;
    bool withAlpha_ = false;
    double pixelRatio_ = 1.0;
    int fontPoints_ = 7;
    bool bold_ = false;
    mutable std::unique_ptr<TFontFace> faces_[2]; // regular and bold, made on first use

    // The session's painter, opened by the first text that needs it.
    std::unique_ptr<TTextPainter> painter_;
    int sessionDepth_ = 0;
};

// Straight-alpha blend of `source` over `destination` (opaque result).
uint32_t blendPixel(uint32_t destination, uint32_t source);

} // namespace voluscope

// What bitmaps need from the desktop's graphics toolkit and cannot do with pixels alone:
// fonts (measuring and drawing text) and writing PNG files. The core stays free of the
// toolkit; a program that draws text or writes pictures installs an engine at start-up
// (the Qt one lives in qtGraphicsEngine.h), and one that only scans and exports loads none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voluscope {

class TBitmap32;

struct TRect32 {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// A rendered ASCII character: its inked box relative to the pen position at the top of the
// line, and where its coverage values (0x00RRGGBB, one per pixel) start.
struct TGlyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    size_t offset = 0;
};

// One style of the default UI font at one size, without kerning, at the resolution of new
// bitmaps. The ASCII advances and glyph images let bitmaps measure and draw plain ASCII on
// their own, fast; other text goes through the engine.
class TFontFace {
public:
    virtual ~TFontFace() = default;

    // Width of any UTF-8 text (undecodable bytes count as replacement characters).
    virtual int textWidth(std::string_view text) const = 0;
    // Fills `glyphs` and `coverage` for the printable ASCII characters (once).
    virtual void makeGlyphs() = 0;

    int height = 0;
    int ascent = 0;
    int asciiAdvances[128] = {}; // widths of the ASCII characters
    bool glyphsMade = false;
    TGlyph glyphs[128];
    std::vector<uint32_t> coverage;
};

// Draws text onto one bitmap's pixels until it is destroyed; the bitmap must not be resized
// or moved meanwhile.
class TTextPainter {
public:
    virtual ~TTextPainter() = default;
    // Draws `text` (UTF-8) with its top left corner at (x, y) in `face`, clipped to `clip`;
    // `color` is 0x00RRGGBB.
    virtual void drawText(const TFontFace& face, int x, int y, const TRect32& clip, std::string_view text,
                          uint32_t color) = 0;
};

class TGraphicsEngine {
public:
    virtual ~TGraphicsEngine() = default;
    // The default UI font at `points` (fractional at fractional pixel ratios), regular or
    // bold.
    virtual std::unique_ptr<TFontFace> makeFace(double points, bool bold) = 0;
    virtual std::unique_ptr<TTextPainter> beginPainting(TBitmap32& bitmap) = 0;
    // The bitmap as the bytes of a PNG file; nothing when it cannot be encoded.
    virtual std::optional<std::string> encodePng(const TBitmap32& bitmap) = 0;
};

// The engine every bitmap uses, installed once at start-up before any text is drawn (and
// kept for the life of the program); null until then.
void installGraphicsEngine(std::unique_ptr<TGraphicsEngine> engine);
TGraphicsEngine* graphicsEngine();

} // namespace voluscope

// Colour ramp construction.
#include "config/colorRamp.h"

namespace voluscope {

namespace {

// Both branches divide by 128 and meet at index 128. Channel 153 gives 76 at 64, 153 at 128 and
// 254 at 255.
uint32_t rampChannel(uint32_t channel, uint32_t index) {
    if (index <= 128) {
        return channel * index / 128;
    }
    return (channel * (256 - index) + 255 * (index - 128)) / 128;
}

} // namespace

TColorRamp buildColorRamp(uint32_t color) {
    const uint32_t red = color & 0xFF;
    const uint32_t green = (color >> 8) & 0xFF;
    const uint32_t blue = (color >> 16) & 0xFF;
    TColorRamp ramp{};
    for (uint32_t i = 0; i < ramp.size(); ++i) {
        // Red moves from the lowest byte to bits 16-23, so 0x000099FF gives 0xFFFF9900 at entry
        // 128.
        ramp[i] = 0xFF000000u | rampChannel(red, i) << 16 | rampChannel(green, i) << 8 | rampChannel(blue, i);
    }
    return ramp;
}

} // namespace voluscope

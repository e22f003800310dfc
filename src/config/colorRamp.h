// Colour ramps: the 256 shades of one colour, from black through the colour itself to
// nearly white, from which the treemap paints nesting depth.
#pragma once

#include <array>
#include <cstdint>

namespace voluscope {

// Entries are 0xAARRGGBB with alpha always 0xFF; entry 128 is the colour itself.
using TColorRamp = std::array<uint32_t, 256>;

// The ramp of `color` (0x00BBGGRR; the top byte is ignored). For each channel value c,
// entry i holds c*i/128 for i <= 128 and (c*(256-i) + 255*(i-128))/128 above, rounded down.
TColorRamp buildColorRamp(uint32_t color);

} // namespace voluscope

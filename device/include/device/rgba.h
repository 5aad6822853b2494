// The palette as a canvas takes its pixels: one 32-bit word per colour whose bytes in memory, on
// a little-endian machine such as WebAssembly's, are R, G, B and an opaque A.
#pragma once

#include <cstdint>

#include "device/screen.h"

inline void canvascolours(const Rgb6 (&palette)[256], std::uint32_t (&colours)[256]) {
    const ShownPalette shown = shownpalette(palette);
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = shown[i];
        colours[i] = 0xFF000000u | std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
    }
}

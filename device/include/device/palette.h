// The palette packed for writers of true-colour pixels, built on shownpalette (the one place
// 6-bit components become 8-bit ones), so that every writer shows the colours the window shows.
#pragma once

#include <array>
#include <cstdint>

#include "device/screen.h"

// One 32-bit word per colour: 0xAARRGGBB with an opaque A (libwebp's ARGB pixels, the layout of
// a 24-bit X visual's pixel with alpha on top).
using PackedPalette = std::array<std::uint32_t, 256>;

constexpr PackedPalette packedpalette(const Rgb6 (&palette)[256]) {
    const ShownPalette shown = shownpalette(palette);
    PackedPalette packed{};
    for (int i = 0; i < 256; ++i)
        packed[i] = 0xFF000000u | std::uint32_t{shown[i].r} << 16 | std::uint32_t{shown[i].g} << 8 |
                    shown[i].b;
    return packed;
}

// Pictures for tests: a PNG file decoded by libpng, and a screen's colours as 8-bit RGB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device/screen.h"

struct DecodedPng {
    bool read = false;  // false when libpng could not read the file (a failure is added)
    std::uint32_t width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<Rgb8> palette;
    std::vector<std::uint8_t> pixels;  // row by row
};

// Decodes the PNG from the stream's position, or the named file.
DecodedPng decodepng(std::FILE* in);
DecodedPng decodepng(const std::string& path);

// A picture as colour indices and the palette they select.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row by row
    std::vector<std::uint8_t> rgb;     // the palette, 3 bytes an entry
    bool operator==(const IndexedPicture&) const = default;
};

// A picture as 8-bit red, green, blue, row by row.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RgbPicture&) const = default;
};

// The named PNG of palette indices, as its indices and palette, or as the colours they select;
// empty when it cannot be read (a failure is added).
IndexedPicture readindexedpng(const std::string& path);
RgbPicture readrgbpng(const std::string& path);

// The 256 palette entries as red, green, blue bytes, as the window shows them.
std::vector<std::uint8_t> palettergb(const Screen& screen);

// A colour as the window shows it: 0xFFRRGGBB.
std::uint32_t shownargb(const Rgb6& colour);

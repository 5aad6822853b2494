// Pictures for tests.
#include "support/pictures.h"

#include <gtest/gtest.h>
#include <png.h>

// Reads from the stream's current position and leaves closing it to the caller.
DecodedPng decodepng(std::FILE* in) {
    DecodedPng d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no handlers given, libpng's default error handling jumps back here. The result is then
    // a fresh DecodedPng, as changes made to d since setjmp cannot be relied on.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file back";
        return DecodedPng{};
    }
    png_init_io(png, in);
    // The identity transform keeps palette indices as stored, neither unpacked nor turned into
    // colours.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &d.depth, &d.type, nullptr, nullptr, nullptr);
    d.width = width;
    d.height = height;
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int c = 0; c < count; ++c)
        d.palette.push_back({colours[c].red, colours[c].green, colours[c].blue});
    png_bytepp rows = png_get_rows(png, info);
    // Copying width bytes a row takes one byte per pixel, so the picture must have 8-bit indices.
    // The rows belong to info and must be copied before it is destroyed.
    for (png_uint_32 y = 0; y < height; ++y)
        d.pixels.insert(d.pixels.end(), rows[y], rows[y] + width);
    png_destroy_read_struct(&png, &info, nullptr);
    d.read = true;
    return d;
}

DecodedPng decodepng(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        ADD_FAILURE() << "no " << path;
        return DecodedPng{};
    }
    DecodedPng d = decodepng(in);
    std::fclose(in);
    return d;
}

IndexedPicture readindexedpng(const std::string& path) {
    const DecodedPng d = decodepng(path);
    if (!d.read) return IndexedPicture{};
    IndexedPicture p{static_cast<int>(d.width), static_cast<int>(d.height), d.pixels, {}};
    for (const Rgb8& c : d.palette)
        p.rgb.insert(p.rgb.end(), {c.r, c.g, c.b});
    return p;
}

RgbPicture readrgbpng(const std::string& path) {
    const DecodedPng d = decodepng(path);
    RgbPicture rgb{static_cast<int>(d.width), static_cast<int>(d.height), {}};
    for (std::uint8_t index : d.pixels) {
        // A PNG's palette may be shorter than its indices reach, so each index is checked before
        // the lookup.
        if (index >= d.palette.size()) {
            ADD_FAILURE() << path << ": an index past the palette";
            return RgbPicture{};
        }
        rgb.bytes.insert(rgb.bytes.end(),
                         {d.palette[index].r, d.palette[index].g, d.palette[index].b});
    }
    return rgb;
}

// Colour c starts at byte 3 * c, the same layout readindexedpng gives its rgb, so the two can be
// compared directly.
std::vector<std::uint8_t> palettergb(const Screen& screen) {
    std::vector<std::uint8_t> rgb;
    for (const Rgb6& c : screen.palette)
        rgb.insert(rgb.end(), {expand6(c.r), expand6(c.g), expand6(c.b)});
    return rgb;
}

// Packs alpha, red, green and blue from the top byte down, with alpha full: channels expanded to
// 0x12, 0x34 and 0x56 give 0xFF123456.
std::uint32_t shownargb(const Rgb6& c) {
    return 0xFF000000u | std::uint32_t{expand6(c.r)} << 16 | std::uint32_t{expand6(c.g)} << 8 |
           expand6(c.b);
}

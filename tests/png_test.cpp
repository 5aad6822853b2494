// The screen written as PNG reads back as the same indices and the palette as shown.
#include "device/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Decoded {
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> pixels;  // row by row
};

Decoded readback(std::FILE* in) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the file back";
        return Decoded{};
    }
    png_init_io(png, in);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &d.width, &d.height, &d.depth, &d.type, nullptr, nullptr, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    d.palette.assign(colours, colours + count);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < d.height; ++y)
        d.pixels.insert(d.pixels.end(), rows[y], rows[y] + d.width);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

TEST(Png, HoldsTheIndicesAndThePaletteAsShown) {
    auto screen = std::make_unique<Screen>();
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen->pixels[y][x] = static_cast<std::uint8_t>(x ^ y);
    for (int i = 0; i < 256; ++i)
        screen->palette[i] = {static_cast<std::uint8_t>(i & 63),
                              static_cast<std::uint8_t>((i >> 2) & 63), 63};
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writepng(file, *screen));
    std::rewind(file);
    const Decoded d = readback(file);
    std::fclose(file);

    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.depth, 8);
    EXPECT_EQ(d.type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.palette.size(), 256u);
    EXPECT_EQ(d.palette[63].red, 255);  // 63 shows as 255
    EXPECT_EQ(d.palette[21].red, 85);
    EXPECT_EQ(d.palette[4].green, 4);  // 1 shows as 4
    ASSERT_EQ(d.pixels.size(), 640u * 480u);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (d.pixels[y * 640 + x] != screen->pixels[y][x])
                FAIL() << "pixel (" << x << ", " << y << ") differs";
}

TEST(Png, AFailedWriteSaysSo) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    auto screen = std::make_unique<Screen>();
    errno = 0;
    EXPECT_FALSE(writepng(full, *screen));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

}  // namespace

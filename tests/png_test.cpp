// The screen written as PNG reads back as the same indices and the palette as shown.
#include "device/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/pictures.h"

namespace {

TEST(Png, HoldsTheIndicesAndThePaletteAsShown) {
    auto screen = std::make_unique<Screen>();
    // Narrowing to a byte keeps the low eight bits, so x = 300, y = 0 stores 44, and all 256
    // indices occur.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen->pixels[y][x] = static_cast<std::uint8_t>(x ^ y);
    for (int i = 0; i < 256; ++i)
        screen->palette[i] = {static_cast<std::uint8_t>(i & 63),
                              static_cast<std::uint8_t>((i >> 2) & 63), 63};
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writepng(file, *screen));
    // The decoder reads through the same stream, which the write left at its end.
    std::rewind(file);
    const DecodedPng d = decodepng(file);
    std::fclose(file);

    EXPECT_EQ(d.width, 640u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.depth, 8);
    EXPECT_EQ(d.type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.palette.size(), 256u);
    EXPECT_EQ(d.palette[63].r, 255);  // 63 shows as 255
    // Entry 21 holds red 21, and 21 * 255 / 63 = 85; a bare shift by two would give 84.
    EXPECT_EQ(d.palette[21].r, 85);
    EXPECT_EQ(d.palette[4].g, 4);  // 1 shows as 4
    // Fatal on a mismatch, because the loop below indexes this vector unchecked.
    ASSERT_EQ(d.pixels.size(), 640u * 480u);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (d.pixels[y * 640 + x] != screen->pixels[y][x])
                FAIL() << "pixel (" << x << ", " << y << ") differs";
}

TEST(Png, AFailedWriteSaysSo) {
    // Opening /dev/full succeeds and writing fails with ENOSPC; stdio may hold that back until a
    // flush, so writepng must meet it before returning.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    auto screen = std::make_unique<Screen>();
    errno = 0;
    EXPECT_FALSE(writepng(full, *screen));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

}  // namespace

// The page's GIF writer, built natively: giflib reads its files back as exactly the screens that
// were written, whatever the rectangle that changed and however the LZW codes fall.
#include "gifwriter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/gifs.h"

namespace {

void randompalette(Rgb6 (&palette)[256], std::mt19937& random) {
    for (Rgb6& c : palette)
        c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
             static_cast<std::uint8_t>(random() % 64)};
}

// The test's animation, one step at a time: random noise (every code width and many table
// resets), one colour (the longest strings), nothing changed, a new palette, then changes of
// every width from 1 to 640 pixels in one row (so the codes end at every count once around the
// 9 to 10 bit change), then bands of 1 to 24 random rows.
constexpr int sweep_first = 4, band_first = sweep_first + screen_width,
              frame_count = band_first + 24;

void step(Screen& s, int k, std::mt19937& random) {
    if (k == 0) {
        randompalette(s.palette, random);
        for (auto& row : s.pixels)
            for (std::uint8_t& p : row)
                p = static_cast<std::uint8_t>(random());
    } else if (k == 1) {
        std::memset(s.pixels, 7, sizeof s.pixels);
    } else if (k == 3) {
        randompalette(s.palette, random);
    } else if (k >= sweep_first && k < band_first) {
        const int width = k - sweep_first + 1, y = k * 7 % screen_height;
        const std::uint8_t first = s.pixels[y][0], last = s.pixels[y][width - 1];
        for (int x = 0; x < width; ++x)
            s.pixels[y][x] = static_cast<std::uint8_t>(random());
        // The ends change for certain, so the rectangle is the whole run.
        s.pixels[y][width - 1] = static_cast<std::uint8_t>(last ^ 0x01);
        s.pixels[y][0] = static_cast<std::uint8_t>(first ^ 0x80);
    } else if (k >= band_first) {
        const int rows = k - band_first + 1, top = k * 13 % (screen_height - rows);
        for (int y = top; y < top + rows; ++y)
            for (std::uint8_t& p : s.pixels[y])
                p = static_cast<std::uint8_t>(random());
    }
}

int delayof(int k) { return 2 + k % 5; }

TEST(GifWriter, GiflibReadsBackEveryScreenWritten) {
    auto screen = std::make_unique<Screen>();
    std::mt19937 random(20261225);
    step(*screen, 0, random);
    GifWriter writer(*screen);
    std::vector<std::uint8_t> file = writer.take();
    for (int k = 0; k < frame_count; ++k) {
        if (k > 0) step(*screen, k, random);
        writer.frame(*screen, delayof(k));
        const std::vector<std::uint8_t> more = writer.take();
        file.insert(file.end(), more.begin(), more.end());
    }
    writer.finish();
    const std::vector<std::uint8_t> end = writer.take();
    file.insert(file.end(), end.begin(), end.end());

    const ReadGif gif(file);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif.bytesread(), file.size()) << "bytes after the trailer";
    EXPECT_EQ(gif->SWidth, screen_width);
    EXPECT_EQ(gif->SHeight, screen_height);
    ASSERT_EQ(gif->ImageCount, frame_count);

    // The same steps again, each against the decoder's canvas after that frame.
    auto expected = std::make_unique<Screen>();
    std::mt19937 again(20261225);
    GifPicture canvas;
    for (int k = 0; k < frame_count; ++k) {
        step(*expected, k, again);
        const SavedImage& image = gif->SavedImages[k];
        const GifFrame frame = drawgifframe(gif, k, canvas);
        ASSERT_TRUE(frame.has_control);
        const GraphicsControlBlock& control = frame.control;
        EXPECT_EQ(control.DelayTime, delayof(k));
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        const GifImageDesc& r = image.ImageDesc;
        ASSERT_FALSE(r.Interlace);
        ASSERT_EQ(std::memcmp(canvas.indices.data(), expected->pixels, sizeof expected->pixels), 0)
            << "frame " << k << ", rectangle " << r.Left << "," << r.Top << " " << r.Width << "x"
            << r.Height;
        const ColorMapObject* map = r.ColorMap != nullptr ? r.ColorMap : gif->SColorMap;
        ASSERT_EQ(map->ColorCount, 256);
        for (int c = 0; c < 256; ++c) {
            const Rgb6 want = expected->palette[c];
            ASSERT_EQ(map->Colors[c].Red, expand6(want.r)) << "frame " << k;
            ASSERT_EQ(map->Colors[c].Green, expand6(want.g)) << "frame " << k;
            ASSERT_EQ(map->Colors[c].Blue, expand6(want.b)) << "frame " << k;
        }
        // Only what changed is stored: a frame that changed nothing holds one pixel.
        if (k == 2) {
            EXPECT_EQ(r.Width * r.Height, 1);
        }
        if (k >= sweep_first && k < band_first) {
            EXPECT_EQ(r.Width, k - sweep_first + 1);
        }
    }
    EXPECT_TRUE(gif.loopsforever()) << "no loop extension";
}

}  // namespace

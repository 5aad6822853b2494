// The page's GIF writer, built natively: giflib reads its files back as exactly the screens that
// were written, whatever the rectangle that changed and however the LZW codes fall.
#include "gifwriter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "support/gifs.h"

namespace {

// The file's bytes handed to giflib's code-by-code reader, which ReadGif (a whole read) cannot
// give: only it shows the end code of each frame.
struct CodeReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
    static int read(GifFileType* gif, GifByteType* out, int count) {
        auto* r = static_cast<CodeReader*>(gif->UserData);
        const std::size_t n = std::min(static_cast<std::size_t>(count), r->bytes->size() - r->at);
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
        return static_cast<int>(n);
    }
};
struct CloseGif {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

void randompalette(Rgb6 (&palette)[256], std::mt19937& random) {
    for (Rgb6& c : palette)
        c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
             static_cast<std::uint8_t>(random() % 64)};
}

// Pixels whose successive pairs all differ, so the writer's LZW coder finds no string longer
// than one pixel: every pixel after the first gives a code, and the codes of a frame are counted
// by its pixels. `repeats` pairs (a, a + 1) come twice at the start instead (a b a b), each
// giving one code fewer. The rest are rounds of 256 values i * d (mod 256) for odd d from 3 on:
// a round's pairs differ by d, the step to the next round's 0 too, so no pair comes twice and
// none is a repeat's (which differ by 1 or 255). Every value is moved by `offset`.
void distinctpairs(std::uint8_t* out, int count, int repeats, int offset) {
    int n = 0;
    const auto put = [&](int value) {
        if (n < count) out[n++] = static_cast<std::uint8_t>((value + offset) % 256);
    };
    for (int i = 0; i < repeats; ++i)
        for (int value : {2 * i, 2 * i + 1, 2 * i, 2 * i + 1})
            put(value);
    for (int d = 3; n < count; d += 2) {
        ASSERT_LT(d, 255) << "more pixels than distinct pairs";
        for (int i = 0; i < 256; ++i)
            put(i * d % 256);
    }
}

// A block of the screen filled by distinctpairs, whose first and last pixels differ from what
// was there, so that the frame's rectangle is exactly the block.
void fillblock(Screen& s, int left, int top, int width, int height, int repeats) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (int offset = 0;; ++offset) {
        distinctpairs(pixels.data(), width * height, repeats, offset);
        if (pixels.front() != s.pixels[top][left] &&
            pixels.back() != s.pixels[top + height - 1][left + width - 1])
            break;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(&s.pixels[top + y][left], &pixels[static_cast<std::size_t>(y * width)],
                    static_cast<std::size_t>(width));
}

// Frames whose codes end just as the decoder's table reaches 512, 1024 and 2048 entries, so its
// last string widens the end code to 10, 11 and 12 bits. After 1, 2 and 3 table resets: there
// the end code's bits reach into a byte of their own, and an end code one bit short would leave
// a decoder reading past the data. A full table is 3838 codes; the last frame's codes after it
// are 254, 766 and 1790 (each frame's pixels: the codes, the repeats and one).
struct Boundary {
    int entries, resets, width, height, repeats;
};
constexpr Boundary boundaries[] = {
    {512, 1, 89, 46, 1},    // 3838 + 254 + 1 + 1 = 4094 pixels
    {1024, 2, 563, 15, 2},  // 2 * 3838 + 766 + 1 + 2 = 8445
    {2048, 3, 605, 22, 5},  // 3 * 3838 + 1790 + 1 + 5 = 13310
};
constexpr int table_codes = 3838;  // codes 258 to 4095
static_assert(boundaries[0].width * boundaries[0].height == table_codes + 254 + 1 + 1);
static_assert(boundaries[1].width * boundaries[1].height == 2 * table_codes + 766 + 1 + 2);
static_assert(boundaries[2].width * boundaries[2].height == 3 * table_codes + 1790 + 1 + 5);

// The test's animation, one step at a time: random noise (every code width and many table
// resets), one colour (the longest strings), nothing changed, a new palette, then changes of
// every width from 1 to 640 pixels in one row, each pair of pixels new (so the codes end at
// every count from 258 to 897, once at each, the 9 to 10 bit change among them), then bands of
// 1 to 24 random rows, then the boundaries above.
constexpr int sweep_first = 4, band_first = sweep_first + screen_width,
              boundary_first = band_first + 24,
              frame_count = boundary_first + static_cast<int>(std::size(boundaries));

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
        fillblock(s, 0, k * 7 % screen_height, k - sweep_first + 1, 1, 0);
    } else if (k >= band_first && k < boundary_first) {
        const int rows = k - band_first + 1, top = k * 13 % (screen_height - rows);
        for (int y = top; y < top + rows; ++y)
            for (std::uint8_t& p : s.pixels[y])
                p = static_cast<std::uint8_t>(random());
    } else if (k >= boundary_first) {
        const Boundary& b = boundaries[k - boundary_first];
        fillblock(s, 17, 30, b.width, b.height, b.repeats);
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
        if (k >= boundary_first) {
            EXPECT_EQ(r.Width, boundaries[k - boundary_first].width);
            EXPECT_EQ(r.Height, boundaries[k - boundary_first].height);
        }
    }
    EXPECT_TRUE(gif.loopsforever()) << "no loop extension";

    // The codes as a decoder reads them, its code width growing with its table: every frame's
    // codes end with the end code, read at the width the table has reached by then, and the
    // sweep and the boundaries end at the table sizes they were made for.
    CodeReader codes_reader{&file};
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> codes(
        DGifOpen(&codes_reader, CodeReader::read, &error));
    ASSERT_NE(codes, nullptr) << GifErrorString(error);
    int k = 0;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
        ASSERT_EQ(DGifGetRecordType(codes.get(), &record), GIF_OK);
        if (record == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            ASSERT_EQ(DGifGetExtension(codes.get(), &function, &block), GIF_OK);
            while (block != nullptr)
                ASSERT_EQ(DGifGetExtensionNext(codes.get(), &block), GIF_OK);
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            ASSERT_EQ(DGifGetImageDesc(codes.get()), GIF_OK);
            int resets = -1, since = 0;  // the first code is a clear code too
            for (int code = 0; code != -1;) {
                ASSERT_EQ(DGifGetLZCodes(codes.get(), &code), GIF_OK)
                    << "frame " << k << ": " << GifErrorString(codes->Error);
                if (code == 256) {
                    ++resets;
                    since = 0;
                } else if (code != -1) {
                    ++since;
                }
            }
            // Each code after a clear adds a string, but for the first.
            const int entries = 258 + since - 1;
            if (k >= sweep_first && k < band_first) {
                EXPECT_EQ(resets, 0) << "frame " << k;
                EXPECT_EQ(entries, 258 + k - sweep_first) << "frame " << k;
            } else if (k >= boundary_first) {
                const Boundary& b = boundaries[k - boundary_first];
                EXPECT_EQ(resets, b.resets) << "frame " << k;
                EXPECT_EQ(entries, b.entries) << "frame " << k;
            }
            ++k;
        }
    }
    EXPECT_EQ(k, frame_count);
}

}  // namespace

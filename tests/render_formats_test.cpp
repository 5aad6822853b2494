// render's WebP and enlarged output, decoded (WebP by libwebp's own demuxer and decoder, GIF by
// giflib), against the PNG frames of a plain run; and a PNG series written by several workers
// against the same series written by one.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/render.h"
#include "support/files.h"
#include "support/gifs.h"
#include "support/pictures.h"
#include "support/render.h"

namespace {

// A frame as 8-bit red, green, blue, row by row.
using Rgb = RgbPicture;

// render on the sample drawing.
int rendersample(std::vector<std::string> words) {
    words.push_back(SAMPLE_FILE);
    return runrender(std::move(words));
}

// Each pixel an n x n block.
Rgb enlarged(const Rgb& small, int n) {
    Rgb big{small.width * n, small.height * n, {}};
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x) {
            const std::uint8_t* p = &small.bytes[3 * ((y / n) * small.width + x / n)];
            big.bytes.insert(big.bytes.end(), p, p + 3);
        }
    return big;
}

// PNG frames 1 to `count` of a plain run, each enlarged n times.
std::vector<Rgb> pngframes(int count, int n) {
    EXPECT_EQ(rendersample({"-o", "plain-%d.png", "--frames", std::to_string(count)}), 0);
    std::vector<Rgb> frames;
    for (int i = 1; i <= count; ++i)
        frames.push_back(enlarged(readrgbpng("plain-" + std::to_string(i) + ".png"), n));
    return frames;
}

struct DecodedWebp {
    std::vector<Rgb> frames;
    std::vector<int> timestamps;  // when each frame ends, in milliseconds
    unsigned loops = 1;
};

DecodedWebp readwebp(const std::string& path) {
    const std::string file = readfile(path);
    const WebPData data = {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    DecodedWebp d;
    if (decoder == nullptr) {
        ADD_FAILURE() << path << " is not an animated WebP";
        return d;
    }
    WebPAnimInfo info;
    EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    d.loops = info.loop_count;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
        Rgb frame{static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), {}};
        for (std::size_t i = 0; i < std::size_t{info.canvas_width} * info.canvas_height; ++i) {
            EXPECT_EQ(rgba[4 * i + 3], 255) << "a pixel not opaque";
            frame.bytes.insert(frame.bytes.end(), rgba + 4 * i, rgba + 4 * i + 3);
        }
        d.frames.push_back(std::move(frame));
        d.timestamps.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return d;
}

// The GIF's frames as a player shows them: each drawn over the one before.
std::vector<Rgb> readgif(const std::string& path) {
    const ReadGif gif(path);
    std::vector<Rgb> frames;
    GifPicture shown;
    for (int i = 0; gif && i < gif->ImageCount; ++i) {
        drawgifframe(gif, i, shown);
        frames.push_back({shown.width, shown.height, shown.rgb});
    }
    return frames;
}

// Equal frames, told by number rather than by a dump of their bytes.
void expectframes(const std::vector<Rgb>& got, const std::vector<Rgb>& wanted) {
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].width, wanted[i].width) << "frame " << i + 1;
        EXPECT_EQ(got[i].height, wanted[i].height) << "frame " << i + 1;
        EXPECT_TRUE(got[i].bytes == wanted[i].bytes) << "frame " << i + 1 << " differs";
    }
}

TEST(RenderWebp, FramesAndTimesAsTheViewerShowsThem) {
    const std::vector<Rgb> plain = pngframes(7, 1);
    const struct {
        std::vector<std::string> args;
        std::vector<int> ends;  // each frame's end, in milliseconds
    } cases[] = {
        // 60 frames a second in whole milliseconds: 17, 17, 16, ...
        {{"--frames", "7"}, {17, 34, 50, 67, 84, 100, 117}},
        {{"--frames", "7", "--delay", "3"}, {30, 60, 90, 120, 150, 180, 210}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "anim.webp"});
        ASSERT_EQ(rendersample(args), 0);
        const DecodedWebp webp = readwebp("anim.webp");
        EXPECT_EQ(webp.loops, 0u) << "loops for ever";
        EXPECT_EQ(webp.timestamps, c.ends);
        expectframes(webp.frames, plain);
    }
    // Every third frame of the viewer's: 50 ms each, on the viewer's own time.
    ASSERT_EQ(rendersample({"-o", "step.webp", "--frames", "3", "--step", "3"}), 0);
    EXPECT_EQ(readwebp("step.webp").timestamps, (std::vector<int>{50, 100, 150}));
}

TEST(RenderScale, EveryOutputEnlargedByWholePixels) {
    const std::vector<Rgb> doubled = pngframes(5, 2);
    ASSERT_EQ(rendersample({"-o", "big.gif", "--frames", "5", "--scale", "2"}), 0);
    expectframes(readgif("big.gif"), doubled);
    ASSERT_EQ(rendersample({"-o", "big.webp", "--frames", "5", "--scale", "2"}), 0);
    expectframes(readwebp("big.webp").frames, doubled);

    const std::vector<Rgb> tripled = pngframes(2, 3);
    ASSERT_EQ(rendersample({"-o", "big-%d.png", "--frames", "2", "--scale", "3"}), 0);
    expectframes({readrgbpng("big-1.png"), readrgbpng("big-2.png")}, tripled);
    ASSERT_EQ(rendersample({"-o", "one.png", "--first", "2", "--scale", "3"}), 0);
    expectframes({readrgbpng("one.png")}, {tripled[1]});
}

// Each worker starts at its own frame by stepping through the ones before it; the files are the
// ones a single run writes, byte for byte, whatever the first frame and the step.
TEST(RenderWorkers, SeriesTheSameAsFromOneWorker) {
    for (const char* jobs : {"1", "3", "8"}) {
        ASSERT_EQ(rendersample({"-o", std::string("j") + jobs + "-%03d.png", "--first", "170",
                                "--step", "7", "--frames", "40", "--jobs", jobs}),
                  0);
    }
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(1000 + 170 + 7 * i).substr(1);
        const std::string one = readfile("j1-" + number + ".png");
        ASSERT_FALSE(one.empty()) << number;
        EXPECT_TRUE(readfile("j3-" + number + ".png") == one) << number;
        EXPECT_TRUE(readfile("j8-" + number + ".png") == one) << number;
    }
    for (const char* jobs : {"1", "3", "8"})  // nothing past the last frame
        EXPECT_FALSE(exists(std::string("j") + jobs + "-" + std::to_string(170 + 7 * 40) + ".png"));
}

}  // namespace

// The screen scaled into window pixels: where the picture lands, which screen pixel a window
// pixel shows (the same one the pointer maps to), and that only changed rows are written.
#include "raster/scale.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

TEST(Letterbox, LargestCentredFourByThree) {
    const struct {
        int w, h;
        Letterbox box;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1280, 1024, {0, 32, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {100, 1000, {0, 462, 100, 75}},
        {1, 1, {0, 0, 1, 1}},
        {0, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const Letterbox b = letterbox(c.w, c.h);
        EXPECT_EQ(b.x, c.box.x) << c.w << "x" << c.h;
        EXPECT_EQ(b.y, c.box.y) << c.w << "x" << c.h;
        EXPECT_EQ(b.w, c.box.w) << c.w << "x" << c.h;
        EXPECT_EQ(b.h, c.box.h) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, WindowPointsToScreenPixels) {
    const Letterbox twice = letterbox(1280, 1024);  // picture from y = 32 to 991
    EXPECT_EQ(screencolumn(twice, 0), 0);
    EXPECT_EQ(screencolumn(twice, 1), 0);
    EXPECT_EQ(screencolumn(twice, 2), 1);
    EXPECT_EQ(screencolumn(twice, 1279), 639);
    EXPECT_EQ(screencolumn(twice, 1280), 640);  // beyond the right edge
    EXPECT_EQ(screencolumn(twice, -1), -1);     // beyond the left edge
    EXPECT_EQ(screenrow(twice, 31), -1);        // in the bar above
    EXPECT_EQ(screenrow(twice, 32), 0);
    EXPECT_EQ(screenrow(twice, 991), 479);
    EXPECT_EQ(screenrow(twice, 992), 480);
    const Letterbox half_again = letterbox(960, 720);
    EXPECT_EQ(screencolumn(half_again, 2), 1);
    EXPECT_EQ(screencolumn(half_again, 3), 2);
    EXPECT_EQ(screencolumn(half_again, 959), 639);
}

constexpr std::uint32_t untouched = 0x12345678;

struct Window {
    int w, h;
    std::vector<std::uint32_t> pixels;
    Window(int width, int height)
        : w(width), h(height), pixels(static_cast<std::size_t>(width) * height, untouched) {}
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
    int pitch() const { return w * 4; }
};

std::uint32_t shown(const Screen& s, int x, int y) { return shownargb(s.palette[s.pixels[y][x]]); }

std::unique_ptr<Screen> randomscreen(std::mt19937& random) {
    auto s = std::make_unique<Screen>();
    for (auto& row : s->pixels)
        for (auto& p : row)
            p = static_cast<std::uint8_t>(random());
    for (auto& c : s->palette)
        c = {static_cast<std::uint8_t>(random() & 63), static_cast<std::uint8_t>(random() & 63),
             static_cast<std::uint8_t>(random() & 63)};
    return s;
}

// Every window pixel of the picture shows the screen pixel that a pointer there maps to; the
// bars are left as they were.
TEST(ScalePicture, EachWindowPixelShowsTheScreenPixelUnderIt) {
    std::mt19937 random(7);
    const auto screen = randomscreen(random);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {640, 480}, {1280, 1024}, {1000, 700}, {333, 250}, {1920, 1080}}) {
        Window window(w, h);
        const Letterbox box = letterbox(w, h);
        const RowSpan band =
            scalepicture(*screen, nullptr, window.pixels.data(), window.pitch(), box);
        EXPECT_EQ(band.top, box.y) << w << "x" << h;
        EXPECT_EQ(band.bottom, box.y + box.h) << w << "x" << h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside =
                    x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                const std::uint32_t expected =
                    inside ? shown(*screen, screencolumn(box, x), screenrow(box, y)) : untouched;
                if (window.at(x, y) != expected)
                    FAIL() << w << "x" << h << ": window pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(ScalePicture, OnlyChangedRowsAreWritten) {
    std::mt19937 random(11);
    const auto before = randomscreen(random);
    auto after = std::make_unique<Screen>(*before);
    Window window(1280, 1024);
    const Letterbox box = letterbox(1280, 1024);
    auto scale = [&] {
        return scalepicture(*after, before.get(), window.pixels.data(), window.pitch(), box);
    };

    RowSpan band = scale();
    EXPECT_EQ(band.top, band.bottom);
    EXPECT_EQ(window.at(640, 500), untouched);

    after->pixels[100][5] ^= 1;  // window rows 232 and 233
    after->pixels[400][5] ^= 1;  // 832 and 833
    band = scale();
    EXPECT_EQ(band.top, 232);
    EXPECT_EQ(band.bottom, 834);
    EXPECT_EQ(window.at(10, 232), shown(*after, 5, 100));
    EXPECT_EQ(window.at(10, 233), shown(*after, 5, 100));
    EXPECT_EQ(window.at(10, 234), untouched);  // screen rows 101-399 did not change
    EXPECT_EQ(window.at(10, 831), untouched);
    EXPECT_EQ(window.at(10, 833), shown(*after, 5, 400));

    after->palette[3].g ^= 1;  // a palette change shows everywhere
    band = scale();
    EXPECT_EQ(band.top, 32);
    EXPECT_EQ(band.bottom, 992);
}

}  // namespace

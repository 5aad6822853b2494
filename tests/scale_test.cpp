// The screen scaled into window pixels: where the picture lands, which screen pixel a window
// pixel shows (the same one the pointer maps to), and that only the part that changed is written.
#include "raster/scale.h"
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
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
        const WindowRect written =
            scalepicture(*screen, nullptr, window.pixels.data(), window.pitch(), box);
        EXPECT_EQ(written.left, box.x) << w << "x" << h;
        EXPECT_EQ(written.top, box.y) << w << "x" << h;
        EXPECT_EQ(written.right, box.x + box.w) << w << "x" << h;
        EXPECT_EQ(written.bottom, box.y + box.h) << w << "x" << h;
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

// A window that showed `before` and is sent only the rectangle returned for `after` shows
// `after` exactly; nothing outside that rectangle is written, and in a window that shows every
// screen pixel it is the smallest holding every pixel that changed.
TEST(ScalePicture, OnlyTheChangedRectangleIsWrittenAndSent) {
    std::mt19937 random(11);
    const auto before = randomscreen(random);
    const std::vector<std::vector<std::pair<int, int>>> changes = {
        {},                                    // nothing changed
        {{5, 100}},                            // one pixel
        {{5, 100}, {600, 400}, {300, 250}},    // a scattered figure
        {{0, 0}, {639, 479}},                  // both corners
        {{639, 0}, {8, 7}, {9, 7}, {631, 8}},  // edges of the eight-pixel words
    };
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{1280, 1024}, {640, 480}, {1000, 700}, {333, 250}}) {
        const Letterbox box = letterbox(w, h);
        for (const auto& change : changes) {
            auto after = std::make_unique<Screen>(*before);
            for (const auto& [x, y] : change)
                after->pixels[y][x] ^= 1;
            Window old_picture(w, h), expected(w, h), untouched_window(w, h);
            scalepicture(*before, nullptr, old_picture.pixels.data(), old_picture.pitch(), box);
            scalepicture(*after, nullptr, expected.pixels.data(), expected.pitch(), box);
            Window updated = old_picture;
            const WindowRect sent =
                scalepicture(*after, before.get(), updated.pixels.data(), updated.pitch(), box);
            scalepicture(*after, before.get(), untouched_window.pixels.data(),
                         untouched_window.pitch(), box);
            // Compared only inside the area the changes lie in, as the device hands it over:
            // the same rectangle and the same pixels.
            ScreenArea area;
            for (const auto& [x, y] : change)
                area.add(x, y, x, y);
            Window bounded = old_picture;
            const WindowRect bounded_sent = scalepicture(
                *after, before.get(), bounded.pixels.data(), bounded.pitch(), box, area);

            // What the window system holds: the old picture with the rectangle sent over it.
            Window server = old_picture;
            WindowRect differing{w, h, 0, 0};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * w + x;
                    const bool inside =
                        x >= sent.left && x < sent.right && y >= sent.top && y < sent.bottom;
                    if (inside) server.pixels[i] = updated.pixels[i];
                    if (!inside && untouched_window.pixels[i] != untouched)
                        FAIL() << w << "x" << h << ": written outside, at " << x << ", " << y;
                    if (old_picture.pixels[i] != expected.pixels[i]) {
                        differing.left = std::min(differing.left, x);
                        differing.top = std::min(differing.top, y);
                        differing.right = std::max(differing.right, x + 1);
                        differing.bottom = std::max(differing.bottom, y + 1);
                    }
                }
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + ", " +
                                      std::to_string(change.size()) + " changes";
            EXPECT_EQ(server.pixels, expected.pixels) << where;
            EXPECT_EQ(bounded.pixels, updated.pixels) << where;
            EXPECT_EQ(std::vector<int>({bounded_sent.left, bounded_sent.top, bounded_sent.right,
                                        bounded_sent.bottom}),
                      std::vector<int>({sent.left, sent.top, sent.right, sent.bottom}))
                << where;
            // A smaller window leaves some screen pixels unshown: the rectangle still holds
            // every change, but need not be the smallest.
            if (w < screen_width) continue;
            if (differing.empty()) {
                EXPECT_TRUE(sent.empty()) << where;
                continue;
            }
            EXPECT_EQ(sent.left, differing.left) << where;
            EXPECT_EQ(sent.top, differing.top) << where;
            EXPECT_EQ(sent.right, differing.right) << where;
            EXPECT_EQ(sent.bottom, differing.bottom) << where;
        }
    }
}

TEST(ScalePicture, APaletteChangeSendsThePictureWhole) {
    std::mt19937 random(5);
    const auto before = randomscreen(random);
    auto after = std::make_unique<Screen>(*before);
    after->palette[3].g ^= 1;
    Window window(1280, 1024);
    const WindowRect sent = scalepicture(*after, before.get(), window.pixels.data(), window.pitch(),
                                         letterbox(1280, 1024));
    EXPECT_EQ(sent.left, 0);
    EXPECT_EQ(sent.top, 32);
    EXPECT_EQ(sent.right, 1280);
    EXPECT_EQ(sent.bottom, 992);
}

}  // namespace

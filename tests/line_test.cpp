// Lines: which pixels they light, clipping, and the span rule of line().
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "device/graphics.h"
#include "device/screen.h"
#include "raster/line.h"
#include "support/screen.h"

namespace {

// The unclipped line pixel by pixel, keeping those on the screen: what clipping must reproduce.
void referenceline(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    const long long dx = x2 - x1, dy = y2 - y1;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xmajor = adx >= ady;
    const long long n = xmajor ? adx : ady, k = xmajor ? ady : adx;
    for (long long i = 0; i <= n; ++i) {
        const long long q = n == 0 ? 0 : (2 * i * k + n) / (2 * n);
        const long long major = (xmajor ? x1 : y1) + ((xmajor ? dx : dy) < 0 ? -i : i);
        const long long minor = (xmajor ? y1 : x1) + ((xmajor ? dy : dx) < 0 ? -q : q);
        const long long x = xmajor ? major : minor, y = xmajor ? minor : major;
        if (x >= 0 && x < screen_width && y >= 0 && y < screen_height) screen.pixels[y][x] = colour;
    }
}

TEST(Line, ShortLinesLightTheNearestPixels) {
    static Screen screen;
    drawline(screen, 0, 0, 5, 2, 7);
    drawline(screen, 0, 4, 0, 6, 7);  // vertical, both ends included
    drawline(screen, 3, 5, 3, 5, 7);  // a single point
    EXPECT_EQ(picture(screen, 0, 0, 7, 7), (std::vector<std::string>{
                                               "##.....",
                                               "..##...",
                                               "....##.",
                                               ".......",
                                               "#......",
                                               "#..#...",
                                               "#......",
                                           }));
}

// Lines from far off the screen, wrapped coordinates included, light exactly the on-screen
// pixels of the whole line.
TEST(Line, ClippedLineLightsExactlyTheOnScreenPixelsOfTheWholeLine) {
    static Screen clipped, reference;
    std::mt19937 random(1987);
    std::uniform_int_distribution<int> near(-700, 1300), far(-32768, 32767);
    for (int trial = 0; trial < 3000; ++trial) {
        std::memset(clipped.pixels, 0, sizeof clipped.pixels);
        std::memset(reference.pixels, 0, sizeof reference.pixels);
        auto& pick = trial % 3 == 0 ? far : near;
        int x1 = pick(random), y1 = pick(random), x2 = pick(random), y2 = pick(random);
        if (trial % 5 == 0) y2 = y1;  // horizontal and vertical lines too
        if (trial % 7 == 0) x2 = x1;
        drawline(clipped, x1, y1, x2, y2, 9);
        referenceline(reference, x1, y1, x2, y2, 9);
        ASSERT_EQ(std::memcmp(clipped.pixels, reference.pixels, sizeof clipped.pixels), 0)
            << "line (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
    }
}

TEST(Line, NothingIsDrawnWhenASpanOverflowsSixteenBits) {
    opentestscreen(ScreenMode::detected);
    cleardevice();
    setcolor(15);
    line(-20000, 10, 20000, 10);  // 40000 wide: overflows
    line(30, -20000, 30, 20000);  // 40000 high: overflows
    EXPECT_EQ(litpixels(devicescreen(), 15).count, 0);
    line(-12768, 20, 20000, 20);  // 32768 wide: overflows by one
    EXPECT_EQ(litpixels(devicescreen(), 15).count, 0);
    line(-12767, 20, 20000, 20);  // 32767 wide: drawn, clipped to the screen's row
    EXPECT_EQ(litpixels(devicescreen(), 15).count, screen_width);
    closegraph();
}

}  // namespace

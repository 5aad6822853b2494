// Window events as the device applies them at its polls: a window that lost its picture is given
// the last one again, Print Screen saves the picture the user sees (not the half-drawn screen),
// and a closed window or a lost display asks the program to quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "backend/schedule.h"
#include "core/device.h"
#include "device/console.h"
#include "device/graphics.h"
#include "device/offscreen.h"
#include "device/png.h"
#include "device/window.h"
#include "support/files.h"
#include "support/screen.h"

namespace {

struct WindowEvents : OnScreen<ScreenMode::detected> {
    std::unique_ptr<Screen> finished = std::make_unique<Screen>();

    void SetUp() override {
        setwindowtitle("sketch");
        OnScreen::SetUp();
    }

    // A program redrawing whole frames: one finished (and so shown, at the clear) and the next
    // half drawn, which the user has not seen.
    void drawframes() {
        setcolor(15);
        line(0, 0, 9, 0);
        *finished = devicescreen();
        cleardevice();
        line(0, 5, 9, 5);
    }

    bool showsfinished() {
        return std::memcmp(headlessshown().pixels, finished->pixels, sizeof finished->pixels) == 0;
    }
};

TEST_F(WindowEvents, LostPictureIsShownAgainWholeOnceHoweverOftenAsked) {
    drawframes();
    std::vector<ShownAs> shown = headlessshownas();
    ASSERT_EQ(shown.front(), ShownAs::whole);  // the window's first picture
    for (WindowEventKind kind : {WindowEventKind::reshow, WindowEventKind::fullscreen_toggled}) {
        post(pendingevents(), kind);
        post(pendingevents(), kind);
        kbhit();
        // Two requests in one poll: the finished picture handed over again, whole, and no more.
        shown.push_back(ShownAs::whole);
        EXPECT_EQ(headlessshownas(), shown);
        EXPECT_TRUE(showsfinished());
    }
}

TEST_F(WindowEvents, SavedPictureIsTheOneShownNamedAfterTheWindow) {
    testing::internal::CaptureStderr();
    post(pendingevents(), WindowEventKind::save_picture);
    kbhit();  // nothing shown yet: nothing to save, and one line says so
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sketch: no picture shown yet; nothing saved\n");
    EXPECT_EQ(readfile("sketch-001.png"), "");

    drawframes();
    testing::internal::CaptureStderr();
    post(pendingevents(), WindowEventKind::save_picture);
    kbhit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sketch: saved sketch-001.png\n");
    std::FILE* out = std::fopen("expected.png", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writepng(out, *finished));
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(readfile("sketch-001.png"), readfile("expected.png"));
}

TEST_F(WindowEvents, ClosedWindowAsksToQuit) {
    resetinput();
    post(pendingevents(), WindowEventKind::quit);
    EXPECT_FALSE(quitrequested());  // not before the device looks
    kbhit();
    EXPECT_TRUE(quitrequested());
}

// The device hands each picture to the window with the area where it may differ from the one
// before, and wipes only what was drawn at a clear: whatever a program draws (lines partly or
// wholly off the screen, single pixels, drawing put back as it was, pictures drawn aside, new
// palettes), every picture must differ from the last only inside its area, each picture shown
// must be the screen as drawn, and every clear must leave the screen all colour 0.
TEST_F(WindowEvents, EveryPictureDiffersOnlyInsideTheAreaHandedOver) {
    headlesscheckareas(true);
    std::mt19937 random(21);
    auto coordinate = [&](int size) {
        const int far = 100000;
        switch (random() % 8) {
            case 0:
                return -far + static_cast<int>(random() % 20);
            case 1:
                return far + static_cast<int>(random() % 20);
            default:
                return static_cast<int>(random() % (size + 200)) - 100;
        }
    };
    auto drawsome = [&] {
        for (int i = static_cast<int>(random() % 12); i > 0; --i) {
            setcolor(static_cast<int>(random() % 4));  // 0 now and then: drawn, yet unlit
            if (random() % 3 == 0) {
                putpixel(coordinate(screen_width), coordinate(screen_height),
                         static_cast<int>(random() % 3));
            } else {
                const int x = coordinate(screen_width), y = coordinate(screen_height);
                line(x, y, x + static_cast<int>(random() % 300) - 150,
                     y + static_cast<int>(random() % 300) - 150);
            }
        }
    };
    auto screen = std::make_unique<Screen>();
    auto aside = std::make_unique<Screen>();
    // A program that never clears is shown at its polls.
    for (int step = 0; step < 40; ++step) {
        drawsome();
        if (step % 5 == 0) putpixel(3, 3, devicescreen().pixels[3][3]);  // puts back what was there
        if (step % 7 == 0) setrgbpalette(static_cast<int>(random() % 4), step, 0, 63 - step);
        kbhit();
        ASSERT_EQ(std::memcmp(&headlessshown(), &devicescreen(), sizeof(Screen)), 0) << step;
    }
    // One that redraws whole frames is shown at its clears.
    for (int frame = 0; frame < 200; ++frame) {
        drawsome();
        if (frame % 9 == 0) {
            for (auto& row : aside->pixels)
                for (auto& p : row)
                    p = static_cast<std::uint8_t>(random());
            drawoffscreen(*aside, [&] {
                drawsome();
                if (random() % 2) cleardevice();
                drawsome();
            });
        }
        if (frame % 13 == 0) setrgbpalette(static_cast<int>(random() % 4), 0, frame & 63, 0);
        if (frame % 17 == 0) {
            post(pendingevents(), WindowEventKind::reshow);
            kbhit();
        }
        *screen = devicescreen();
        cleardevice();
        ASSERT_EQ(std::memcmp(&headlessshown(), screen.get(), sizeof(Screen)), 0) << frame;
        ASSERT_EQ(litpixels(devicescreen(), 0).count, 0) << frame;
    }
    EXPECT_EQ(headlessmisplaced(), 0);
    headlesscheckareas(false);
}

// The window's clock: each deadline is the last plus the period however late the wait ended, so
// the rate is the period's; a program more than a period behind (stopped and resumed) starts
// again from now instead of rushing through the frames it missed.
TEST(FrameSchedule, KeepsItsDeadlinesAndStartsAgainWhenFarBehind) {
    constexpr std::int64_t period = 16666667;
    const struct {
        std::int64_t last, now, next;
    } cases[] = {
        {1000, 1000, 1000 + period},                    // on time: one period on
        {1000, 1000 + period + 150000, 1000 + period},  // woke 150 us late: the schedule holds
        {1000, 1000 + 2 * period, 1000 + period},       // a whole period late: still held
        {1000, 1000 + 2 * period + 1, 1000 + 2 * period + 1},  // more: starts again from now
        {1000, 1000 + 600 * period, 1000 + 600 * period},      // stopped for 10 s: no catching up
        {1000, 0, 1000 + period},                              // early: waits for the deadline
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextdeadline(c.last, c.now, period), c.next) << c.now - c.last;
    // A thousand late wake-ups move no deadline: the thousandth is a thousand periods on.
    std::int64_t deadline = 0;
    for (int frame = 0; frame < 1000; ++frame)
        deadline = nextdeadline(deadline, deadline + 160000, period);
    EXPECT_EQ(deadline, 1000 * period);
}

}  // namespace

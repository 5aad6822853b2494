// Window events as the device applies them at its polls: a window that lost its picture is given
// the last one again, Print Screen saves the picture the user sees (not the half-drawn screen),
// and a closed window or a lost display asks the program to quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "device/console.h"
#include "device/graphics.h"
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

TEST_F(WindowEvents, ClosedWindowOrLostDisplayAsksToQuit) {
    for (WindowEventKind kind : {WindowEventKind::quit, WindowEventKind::display_lost}) {
        resetinput();
        post(pendingevents(), kind);
        EXPECT_FALSE(quitrequested());  // not before the device looks
        kbhit();
        EXPECT_TRUE(quitrequested());
    }
}

}  // namespace

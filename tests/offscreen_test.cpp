// Pictures drawn aside: the viewer's frames made on a canvas of the caller's are render's frames,
// while the device's screen, what the window shows and the program's input stay as they were.
#include "device/offscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "device/canvas.h"
#include "device/console.h"
#include "device/graphics.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/viewer.h"

namespace {

constexpr int still = 130;

bool same(const Screen& a, const Screen& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Offscreen, MakesTheViewersFramesAsideLeavingTheScreenAndTheInput) {
    static StrokeTable table;
    ASSERT_EQ(loadstrokes(table, SAMPLE_FILE).error, 0);
    resetinput();

    // The frame as render draws it, on the device.
    openviewerscreen();
    ViewState view;
    bool running = true;
    for (int frame = 1; frame <= still; ++frame)
        viewerframe(view, table, running);
    const auto wanted = std::make_unique<Screen>(devicescreen());

    // A picture of the program's own, and a key it has not read yet.
    setcolor(9);
    line(0, 0, 99, 99);
    const auto before = std::make_unique<Screen>(devicescreen());
    const int presents = headlesspresents();
    Keystroke key;
    key.count = 1;
    key.codes[0] = 'x';
    postkeystroke(pendingevents(), key);

    const auto aside = std::make_unique<Screen>();
    drawoffscreen(*aside, [] {
        loadramp();
        ViewState fresh;
        bool on = true;
        for (int frame = 1; frame <= still; ++frame)
            viewerframe(fresh, table, on);
    });

    EXPECT_TRUE(same(*aside, *wanted)) << "frame " << still << " drawn aside is not render's";
    EXPECT_TRUE(same(devicescreen(), *before)) << "the device's screen changed";
    EXPECT_EQ(headlesspresents(), presents) << "a picture drawn aside was shown";
    ASSERT_TRUE(kbhit()) << "the program's key was taken";
    EXPECT_EQ(getch(), 'x');
    closegraph();
    resetinput();
}

// The page runs its animation while the program waits for the next refresh (suspended inside
// the device, in the middle of a clear): one frame drawn aside at each wait, into a canvas kept
// from one to the next, changes none of the program's pictures and is the frame render draws.
TEST(Offscreen, DrawnAsideWhileTheProgramWaitsForTheRefresh) {
    static StrokeTable table;
    ASSERT_EQ(loadstrokes(table, SAMPLE_FILE).error, 0);
    auto run = [](const std::function<void()>& at_pace) {
        resetinput();
        headlessonpace(at_pace);
        openviewerscreen();
        ViewState view;
        bool running = true;
        std::vector<std::unique_ptr<Screen>> shown;
        for (int frame = 1; frame <= still; ++frame) {
            viewerframe(view, table, running);
            shown.push_back(std::make_unique<Screen>(headlessshown()));
        }
        headlessonpace(nullptr);
        shown.push_back(std::make_unique<Screen>(devicescreen()));
        closegraph();
        return shown;
    };
    const auto alone = run(nullptr);

    const auto aside = std::make_unique<Screen>();
    Canvas canvas(*aside);
    drawoffscreen(canvas, loadramp);
    ViewState view;
    bool running = true;
    int drawn = 0;
    const auto beside = run([&] {
        drawoffscreen(canvas, [&] { viewerframe(view, table, running); });
        ++drawn;
    });

    ASSERT_EQ(beside.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i)
        ASSERT_TRUE(same(*beside[i], *alone[i])) << "the program's picture " << i << " changed";
    ASSERT_EQ(drawn, still);  // one wait a frame
    EXPECT_TRUE(same(*aside, *alone.back())) << "frame " << still << " drawn aside is not render's";
}

// Drawing aside binds a canvas for its calls alone: a canvas bound inside another's drawing gets
// only its own calls, and with the graphics mode closed the calls after it still reach no screen.
TEST(Offscreen, EachCanvasGetsOnlyItsOwnCalls) {
    const auto outer_screen = std::make_unique<Screen>(), inner_screen = std::make_unique<Screen>();
    Canvas outer(*outer_screen), inner(*inner_screen);
    drawoffscreen(outer, [&] {
        setcolor(4);
        line(0, 0, 9, 0);
        drawoffscreen(inner, [] {
            line(0, 1, 9, 1);  // a canvas of its own: the colour of a fresh one
            setcolor(7);
        });
        line(0, 2, 9, 2);
    });
    drawoffscreen(inner, [] { putpixel(0, 3, devicescreen().pixels[1][0]); });
    EXPECT_EQ(picture(outer.screen(), 0, 0, 10, 4),
              (std::vector<std::string>{"##########", "..........", "##########", ".........."}));
    EXPECT_EQ(outer.screen().pixels[2][9], 4);
    EXPECT_EQ(picture(inner.screen(), 0, 0, 10, 4),
              (std::vector<std::string>{"..........", "##########", "..........", "#........."}));
    EXPECT_EQ(inner.screen().pixels[3][0], 15);
    EXPECT_EXIT(line(0, 0, 1, 1), testing::ExitedWithCode(255), "")
        << "a drawing call after drawing aside reached a screen with the graphics mode closed";
}

}  // namespace

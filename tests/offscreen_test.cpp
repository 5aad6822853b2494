// Pictures drawn aside: the viewer's frames made on a screen of the caller's are render's frames,
// while the device's screen, what the window shows and the program's input stay as they were.
#include "device/offscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "backend/headless.h"
#include "core/device.h"
#include "device/console.h"
#include "device/graphics.h"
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

}  // namespace

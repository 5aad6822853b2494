// The viewer: its colour ramp, its frames on the headless screen, and its key table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "core/input.h"
#include "device/console.h"
#include "device/graphics.h"
#include "support/files.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/viewer.h"
#include "viewer/viewtext.h"

namespace {

// Runs the viewer one frame at a time against a small known table and compares the view state and
// screen pixels with worked values. The fixture sets up the screen before it loads the ramp into
// the palette, and view, table and running persist between calls, so each batch of frames
// continues where the last stopped. Input goes through the shared event queue, one code a frame.
// The tests of the whole program use no fixture: they write slova.dat in the working directory,
// queue the key or quit that will end the run, and only then call viewermain.
struct Viewer : OnScreen<ScreenMode::svga256> {
    ViewState view;
    StrokeTable table;
    bool running = true;

    void SetUp() override {
        OnScreen::SetUp();
        loadramp();
        // One editor step from screen (99, 150) to (100, 150).
        table.records[0] = {201, 50, 200, 50};
        table.records[1] = {201, 50, 200, 50};
        table.records[2] = {201, 50, 201, 50};
        table.records[3] = {200, 50, 200, 50};
        // last is the index of the final record, not a count: four records give 3.
        table.last = 3;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            viewerframe(view, table, running);
    }
};

TEST_F(Viewer, RampRunsBlueGreenYellowRedBlue) {
    struct Entry {
        int index, r, g, b;
    };
    // Samples both sides of each joint in the ramp. From 127 to 190 green falls as 190 - index,
    // and from 191 to 254 red is 254 - index and blue index - 191, so entry 230 is 24, 0, 39.
    // Entry 255 repeats 254.
    const Entry entries[] = {
        {0, 0, 0, 0},     {1, 0, 1, 62},    {63, 0, 63, 0},  {64, 0, 63, 0},
        {126, 62, 63, 0}, {127, 63, 63, 0}, {190, 63, 0, 0}, {191, 63, 0, 0},
        {230, 24, 0, 39}, {254, 0, 0, 63},  {255, 0, 0, 63},
    };
    for (const Entry& e : entries) {
        const Rgb6& c = devicescreen().palette[e.index];
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{e.r, e.g, e.b}))
            << "entry " << e.index;
    }
    // Six bits must stretch over the full eight: a plain shift by two would give 252 and 168 here.
    EXPECT_EQ(expand6(63), 255);
    EXPECT_EQ(expand6(42), 170);
}

TEST_F(Viewer, FirstFrameShowsNothingThenBlueFromTheSecond) {
    frames(1);
    EXPECT_EQ(view.phase, -0.5);
    // 500 * sin(0.5 * 3.14 / 180) is about 4.361.
    EXPECT_NEAR(view.scale, 4.36, 0.01);
    EXPECT_EQ(view.angley, 102.0f);
    EXPECT_EQ(litpixels(devicescreen(), 0).count, 0);  // drawn in the clear colour
    // Phases -1.0 and -1.5 both have the integer part -1, whose low eight bits are 255; the fourth
    // frame reaches -2.0 and so 254.
    for (int frame = 2; frame <= 3; ++frame) {
        frames(1);
        const Lit lit = litpixels(devicescreen(), 255);
        EXPECT_GT(lit.count, 0) << "frame " << frame;
        EXPECT_TRUE(lit.all_in_colour) << "frame " << frame;
    }
    frames(1);
    EXPECT_TRUE(litpixels(devicescreen(), 254).all_in_colour);
}

TEST_F(Viewer, EachFinishedFrameIsShownAtTheNextClear) {
    frames(3);
    // Static, so the lambda below can use it without a capture. The copy has to be taken now,
    // because the next frame clears and redraws the device screen.
    static Screen finished;
    std::memcpy(&finished, &devicescreen(), sizeof finished);
    const auto showsfinished = [] {
        return std::memcmp(headlessshown().pixels, finished.pixels, sizeof finished.pixels) == 0;
    };
    EXPECT_FALSE(showsfinished());  // drawn, but not shown before the next frame begins
    frames(1);
    EXPECT_TRUE(showsfinished());  // shown when the next frame cleared the screen
}

TEST_F(Viewer, DrawnEndPointLandsWhereTheTransformPutsIt) {
    frames(180);
    EXPECT_EQ(view.phase, -90.0);
    // The tolerance is tight enough to tell 3.14 from pi: 500 * sin(90 * 3.14 / 180) is 499.99984,
    // while true pi would give 500 and fail.
    EXPECT_NEAR(view.scale, 499.9998, 0.0001);
    // File point (201, 50) with the start offsets of 100, 100 and -100 added. Projecting with the
    // view as the frame left it works only because that is the view the frame was drawn with.
    const ScreenPoint p = projectpoint(projection(view, screencentre()), 201 + 100, 100, 50 - 100);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(devicescreen().pixels[p.y][p.x], phasecolour(-90.0));
}

TEST(ViewerColour, IntegerPartOfThePhaseLowEightBitsForever) {
    // The fraction is dropped toward zero before the low eight bits are taken: -255.5 becomes
    // -255, which is 1 modulo 256. The cases around -32768 and at -1e9 show that the colours keep
    // cycling beyond the range of 16 bits.
    const struct {
        double phase;
        int colour;
    } cases[] = {
        {-0.5, 0},     {-1.0, 255},     {-1.5, 255},   {-2.0, 254},   {-255.5, 1},
        {-256.0, 0},   {-256.5, 0},     {-257.0, 255}, {-32767.5, 1}, {-32768.0, 0},
        {-32768.5, 0}, {-32769.0, 255}, {-65536.0, 0}, {-1e9, 0},     {-1e9 - 1, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phasecolour(c.phase), c.colour) << c.phase;
}

TEST(ViewerKeys, KeyTable) {
    // Names the one view field a code may change: a, b and c are matched to anglex, angley and
    // anglez, x, y and z to the offsets, and t to depth.
    enum Field { none, a, b, c, x, y, z, t };
    const struct {
        int code;
        Field field;
        int change;
    } cases[] = {
        {43, t, 5},   {45, t, -5},   {72, a, -5},   {80, a, 5},    {75, c, -5},   {77, c, 5},
        {122, a, -5}, {120, a, 5},   {99, b, -5},   {118, b, 5},   {98, c, -5},   {110, c, 5},
        {97, x, -5},  {115, x, 5},   {100, y, -5},  {102, y, 5},   {103, z, -5},  {104, z, 5},
        {0, none, 0}, {65, none, 0}, {90, none, 0}, {83, none, 0}, {13, none, 0},
    };
    for (const auto& k : cases) {
        ViewState view;
        bool running = true;
        applykey(view, running, k.code);
        // An untouched view gives the defaults. All seven fields are compared for every code, so a
        // key that also moved a second field would fail.
        const ViewState start;
        EXPECT_TRUE(running);
        EXPECT_EQ(view.anglex - start.anglex, k.field == a ? k.change : 0) << k.code;
        EXPECT_EQ(view.angley - start.angley, k.field == b ? k.change : 0) << k.code;
        EXPECT_EQ(view.anglez - start.anglez, k.field == c ? k.change : 0) << k.code;
        EXPECT_EQ(view.offsetx - start.offsetx, k.field == x ? k.change : 0) << k.code;
        EXPECT_EQ(view.offsety - start.offsety, k.field == y ? k.change : 0) << k.code;
        EXPECT_EQ(view.offsetz - start.offsetz, k.field == z ? k.change : 0) << k.code;
        EXPECT_EQ(view.depth - start.depth, k.field == t ? k.change : 0) << k.code;
    }
    ViewState view;
    bool running = true;
    applykey(view, running, 27);
    EXPECT_FALSE(running);
    // Keys still change the view after 27 has cleared running. Depth goes from 20 to 40 in four
    // steps, then nine steps down take it to -5: it isn't held at zero.
    for (int i = 0; i < 4; ++i)
        applykey(view, running, 43);
    EXPECT_EQ(view.depth, 40);
    for (int i = 0; i < 9; ++i)
        applykey(view, running, 45);
    EXPECT_EQ(view.depth, -5);
    view.offsetx = 32765;
    applykey(view, running, 115);
    // 32765 + 5 is 32770, and 32770 - 65536 is -32766.
    EXPECT_EQ(view.offsetx, -32766);  // 16-bit sums wrap
}

TEST_F(Viewer, OneCodePerFrameSoACursorKeyActsAFrameLater) {
    // The keystroke carries two codes, 0 and then 72. The first frame takes the 0, which changes
    // nothing, and the second takes the 72.
    postkeystroke(pendingevents(), {2, {0, 72}});  // cursor up
    frames(1);
    EXPECT_EQ(view.anglex, 90.0f);
    frames(1);
    EXPECT_EQ(view.anglex, 85.0f);
    postkeystroke(pendingevents(), {2, {0, 115}});  // Ctrl+Left: its second code is that of s
    frames(2);
    EXPECT_EQ(view.offsetx, 105);
}

TEST_F(Viewer, EscEndsAfterItsFrameIsDrawn) {
    // Two frames first, so that the one taking Esc has phase -1.5 and draws in 255; the very first
    // frame would draw in the clear colour.
    frames(2);
    postkeystroke(pendingevents(), {1, {27, 0}});
    frames(1);
    EXPECT_FALSE(running);
    EXPECT_GT(litpixels(devicescreen(), 255).count, 0);
}

TEST_F(Viewer, SpinStopsWhereSinglePrecisionCannotAddTwo) {
    // This is 2^25, where neighbouring floats are 4 apart. Adding 2 lands halfway between two of
    // them, and the tie rounds back to the even one, the starting value.
    view.angley = 33554432.0f;
    frames(1);
    EXPECT_EQ(view.angley, 33554432.0f);
}

TEST(ViewerMain, EndsWithStatusZeroOnEsc) {
    // The event queue outlives a test, so input left by an earlier one could end this run too soon
    // or steer it.
    resetinput();
    const char file[] = "201 50 200 50\r\n201 50 200 50\r\n201 50 201 50\r\n200 50 200 50\r\n";
    writefile("slova.dat", file);
    postkeystroke(pendingevents(), {1, {27, 0}});
    EXPECT_EQ(viewermain(), 0);
}

TEST(ViewerMain, EndsThroughItsNormalEndWhenAskedToQuit) {
    resetinput();
    writefile("slova.dat", "1 2 3 4\r\n");
    requestquit();
    EXPECT_EQ(viewermain(), 0);
    // Drops the quit request so that it can't end the next test's viewer.
    resetinput();
}

TEST(ViewerMain, MissingFileIsReportedAndEndsWithStatusOne) {
    resetinput();
    // Earlier tests leave their slova.dat behind in the same directory.
    std::remove("slova.dat");
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewermain(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "viewer: cannot open slova.dat: No such file or directory\n"
              "viewer: to make one, draw in the editor: it saves the drawing as slova.dat in the "
              "directory it runs in\n");
}

TEST(ViewerMain, LongFileIsCutAtTheTableWithOneLine) {
    resetinput();
    std::string file;
    // Four records more than the table takes. Loading still succeeds with status 0, and comparing
    // the whole of stderr proves the notice appears once, not once per surplus record.
    for (int i = 0; i < 5004; ++i)
        file += "1 2 3 4\r\n";
    writefile("slova.dat", file);
    postkeystroke(pendingevents(), {1, {27, 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewermain(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "viewer: slova.dat holds more than 5000 records; the rest was not loaded\n");
}

// An empty drawing runs on, black, after one line that says how to make strokes and, when the
// editor kept the drawing before its last run, where it is.
TEST(ViewerMain, EmptyDrawingIsExplainedOnce) {
    const std::string hint =
        "viewer: slova.dat holds no strokes; draw some in the editor by dragging with the left "
        "button";
    for (const bool kept : {false, true}) {
        resetinput();
        writefile("slova.dat", "");
        std::remove("slova.dat~");
        if (kept) writefile("slova.dat~", "1 2 3 4\r\n");
        // A harmless key before Esc keeps the viewer going for a second frame, so a hint printed
        // on every frame would show up twice and fail the comparison.
        postkeystroke(pendingevents(), {1, {'+', 0}});
        postkeystroke(pendingevents(), {1, {27, 0}});
        testing::internal::CaptureStderr();
        EXPECT_EQ(viewermain(), 0);
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            hint + (kept ? "; the drawing before the editor's last run is in slova.dat~\n" : "\n"));
        std::remove("slova.dat~");
    }
}

TEST(ViewerMain, NoDisplayEndsAtTheFirstPaletteCall) {
    headlessfailopen(true);
    // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program. The
    // failure switch is set in the parent and has to be turned off there afterwards.
    EXPECT_EXIT(viewermain(), ::testing::ExitedWithCode(255), "");
    headlessfailopen(false);
}

// A pipe named slova.dat that nobody writes: the window answers while the viewer waits, and Esc
// or a quit ends it normally, with nothing shown of a drawing.
TEST(ViewerMain, PipeWithoutWriterEndsOnEscOrQuit) {
    // mkfifo fails if the name already exists.
    std::remove("slova.dat");
    ASSERT_EQ(mkfifo("slova.dat", 0600), 0);
    for (const bool esc : {true, false}) {
        resetinput();
        int pumps = 0;
        // The hook acts on the third pump only, so the viewer must keep pumping events while the
        // pipe stays silent. It holds a reference to this round's pumps, so it must be replaced or
        // cleared before any pump after the round ends.
        headlessonpump([&pumps, esc](EventQueue& queue) {
            if (++pumps != 3) return;
            if (esc) {
                postkeystroke(queue, {1, {27, 0}});
            } else {
                post(queue, WindowEventKind::quit);
            }
        });
        EXPECT_EQ(viewermain(), 0) << (esc ? "Esc" : "quit");
        // Exactly three: the viewer stops on the event without pumping again.
        EXPECT_EQ(pumps, 3) << (esc ? "Esc" : "quit");
    }
    headlessonpump(nullptr);
    resetinput();
    // A pipe left under this name would be opened by a later test in place of an ordinary file.
    std::remove("slova.dat");
}

// Keystrokes typed while slova.dat is still a pipe with no writer are kept, as many as the
// console keeps: once the drawing is read the first frames take them, one code a frame, from the
// first on. The view the picture saved later names shows which were taken.
TEST(ViewerMain, KeysTypedWhileLoadingActFromTheFirstFrame) {
    const std::vector<Keystroke> x(3, Keystroke{1, {'x', 0}});
    const Keystroke up{2, {0, 72}}, n{1, {'n', 0}}, c{1, {'c', 0}}, h{1, {'H', 0}};
    struct Case {
        const char* what;
        std::vector<Keystroke> typed;
        std::string view;  // angles, offsets and depth at the saved frame, the spin aside
    };
    std::vector<Keystroke> fifteen = x;  // x x x, the cursor up, eleven n: the console's 15
    fifteen.push_back(up);
    fifteen.insert(fifteen.end(), 11, n);
    std::vector<Keystroke> sixteen = fifteen;
    sixteen.push_back(c);  // one more than the console keeps: dropped
    const Case cases[] = {
        {"x three times", x, "105,*,180,100,100,-100,20"},
        {"H acts as the cursor up", {h, h}, "80,*,180,100,100,-100,20"},
        {"the console's 15", fifteen, "100,*,235,100,100,-100,20"},
        {"a 16th dropped", sixteen, "100,*,235,100,100,-100,20"},
    };
    const std::string drawing =
        "201 50 200 50\r\n201 50 200 50\r\n201 50 201 50\r\n200 50 200 50\r\n";
    for (const Case& k : cases) {
        std::remove("slova.dat");
        std::remove("viewer-001.png");
        ASSERT_EQ(mkfifo("slova.dat", 0600), 0);
        resetinput();
        int pumps = 0, fed_at = 0;
        headlessonpump([&](EventQueue& queue) {
            ++pumps;
            if (pumps == 3) {
                for (const Keystroke& key : k.typed)
                    postkeystroke(queue, key);
            } else if (pumps == 6) {
                // The drawing comes only now, every key typed before it.
                const int fd = open("slova.dat", O_WRONLY | O_NONBLOCK);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(write(fd, drawing.data(), drawing.size()),
                          static_cast<ssize_t>(drawing.size()));
                close(fd);
                fed_at = pumps;
            } else if (fed_at > 0 && pumps == fed_at + 40) {
                post(queue, WindowEventKind::save_picture);
                postkeystroke(queue, {1, {27, 0}});
            }
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(viewermain(), 0) << k.what;
        const std::string said = testing::internal::GetCapturedStderr();
        headlessonpump(nullptr);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(said, m,
                                     std::regex("viewer: saved viewer-001\\.png \\(frame ([0-9]+), "
                                                "view (-?[0-9]+),(-?[0-9]+),(.*)\\)\n")))
            << k.what << ": " << said;
        const long long frame = std::stoll(m[1]);
        EXPECT_GT(frame, 20) << k.what;                              // every code taken by then
        EXPECT_EQ(m[3], std::to_string(100 + 2 * frame)) << k.what;  // the spin, and no c
        EXPECT_EQ(m[2].str() + ",*," + m[4].str(), k.view) << k.what;
    }
    resetinput();
    std::remove("slova.dat");
}

// The codes kept while loading: 15 keystrokes, an extended key's two codes one of them, and an
// extended key past the 15th dropped whole, its second code too.
TEST(ViewerTypedCodes, KeepsFifteenKeystrokesInTheConsolesOrder) {
    TypedCodes typed;
    std::vector<int> kept;
    for (int i = 0; i < 13; ++i) {
        typed.add('x');
        kept.push_back('x');
    }
    // Up, and Ctrl+Left as the 15th; then Down and v, dropped.
    for (const int code : {0, 72, 0, 115, 0, 80, int{'v'}})
        typed.add(code);
    kept.insert(kept.end(), {0, 72, 0, 115});
    std::vector<int> taken;
    while (!typed.empty())
        taken.push_back(typed.take());
    EXPECT_EQ(taken, kept);
}

// Esc ends the wait at once, also behind more keystrokes than the console keeps.
TEST(ViewerMain, EscEndsTheLoadingBehindAFullConsole) {
    std::remove("slova.dat");
    ASSERT_EQ(mkfifo("slova.dat", 0600), 0);
    resetinput();
    int pumps = 0;
    headlessonpump([&pumps](EventQueue& queue) {
        // Four keystrokes at each of the first five looks, then Esc: 20 before it, 15 kept.
        if (++pumps <= 5) {
            for (int i = 0; i < 4; ++i)
                postkeystroke(queue, {1, {'x', 0}});
        } else if (pumps == 6) {
            postkeystroke(queue, {1, {27, 0}});
        }
    });
    EXPECT_EQ(viewermain(), 0);  // the pipe has no writer: only the Esc ends the wait
    headlessonpump(nullptr);
    resetinput();
    std::remove("slova.dat");
}

}  // namespace

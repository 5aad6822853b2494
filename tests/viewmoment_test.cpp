// A picture's moment: the view as text read back exactly, render starting from a frame and its
// view, and the viewer's saved picture made again by render from the frame and view its line
// names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "core/input.h"
#include "device/console.h"
#include "device/graphics.h"
#include "render/frames.h"
#include "render/render.h"
#include "support/arguments.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/viewer.h"
#include "viewer/viewtext.h"

namespace {

// The second view takes values at the edge of what the text must carry: -33554432 is -2^25, and
// 16777218 is 2^24 + 2, the next float after 2^24. The offsets -32768 and 32767 are the two ends
// of a signed 16-bit number.
TEST(ViewText, ReadsBackTheViewItWrote) {
    ViewState reached;  // past 2^24, where only even angles exist, and at the ends of 16 bits
    reached.anglex = -33554432.0f;
    reached.angley = 16777218.0f;
    reached.anglez = 0.0f;
    reached.offsetx = -32768;
    reached.offsety = 32767;
    reached.offsetz = 0;
    reached.depth = -5;
    for (const ViewState& view : {ViewState{}, reached}) {
        ViewState read;
        read.phase = -7.5;  // left alone
        std::string problem;
        ASSERT_TRUE(parseview(formatview(view), read, problem)) << problem;
        // Compares the three angles bit for bit in one go, which relies on anglex, angley and
        // anglez lying next to each other in ViewState. Unlike ==, it also tells -0 from 0.
        EXPECT_EQ(std::memcmp(&read.anglex, &view.anglex, 3 * sizeof(float)), 0);
        EXPECT_EQ(read.offsetx, view.offsetx);
        EXPECT_EQ(read.offsety, view.offsety);
        EXPECT_EQ(read.offsetz, view.offsetz);
        EXPECT_EQ(read.depth, view.depth);
        EXPECT_EQ(read.phase, -7.5);
    }
    EXPECT_EQ(formatview(ViewState{}), "90,100,180,100,100,-100,20");
    EXPECT_EQ(formatview(reached), "-33554432,16777218,0,-32768,32767,0,-5");
    // The same wording appears in the viewer's saved-picture line, which the last test takes apart
    // to feed render.
    EXPECT_EQ(formatmoment(1133, ViewState{}), "frame 1133, view 90,100,180,100,100,-100,20");
    ViewState read;
    std::string problem;
    // An angle is judged by its value, not its spelling: 90.0 is whole and passes, while 180.5 in
    // the next test does not.
    ASSERT_TRUE(parseview("90.0,100,180,100,100,-100,20", read, problem)) << problem;
}

TEST(ViewText, SaysWhichValueIsWrong) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "the view is empty: it is seven whole numbers, A,B,C,X,Y,Z,T"},
        {"90,100,180,100,100,-100",
         "the view holds 6 values, not the seven of A,B,C,X,Y,Z,T (angles, offsets and depth)"},
        {"90,100,180,100,100,-100,20,5",
         "the view holds 8 values, not the seven of A,B,C,X,Y,Z,T (angles, offsets and depth)"},
        {"90,100,180.5,100,100,-100,20", "anglez '180.5' is not a whole number"},
        {"90,1e3,180,100,100,-100,20", "angley '1e3' is not a number"},
        {"90,,180,100,100,-100,20", "angley '' is not a number"},
        {" 90,100,180,100,100,-100,20", "anglex ' 90' is not a number"},
        {"90,100,180,100,100,-100,+20", "depth '+20' is not a number"},
        {"33554433,100,180,100,100,-100,20", "anglex '33554433' is beyond -33554432 to 33554432"},
        {"90,-40000000,180,100,100,-100,20", "angley '-40000000' is beyond -33554432 to 33554432"},
        {"90,16777217,180,100,100,-100,20",
         "angley '16777217' has no exact single-precision value (above 16777216 only even "
         "numbers have one)"},
        {"90,100,180,32768,100,-100,20", "offsetx '32768' is beyond 16 bits (-32768 to 32767)"},
        {"90,100,180,100,100,-32769,20", "offsetz '-32769' is beyond 16 bits (-32768 to 32767)"},
        {"90,100,180,100,100,-100,9999999999999999999999",
         "depth '9999999999999999999999' is not a number"},
    };
    // Each case starts from a default view, so a text that fails only at its last value, such as
    // depth '+20', shows whether the six good values before it were stored too early.
    for (const auto& c : cases) {
        ViewState view;
        std::string problem;
        EXPECT_FALSE(parseview(c.text, view, problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
        EXPECT_EQ(formatview(view), formatview(ViewState{})) << c.text;  // unchanged
    }
    long long frame = 0;
    std::string problem;
    EXPECT_TRUE(parseframe("2147483647", frame, problem));
    EXPECT_EQ(frame, 2147483647);
    // Frames are stricter than angles: 1.0 is refused here. 2147483648 is one past the largest
    // signed 32-bit number, accepted above, and every refusal has the same wording.
    for (const char* text : {"0", "-1", "2147483648", "1.0", "", "x"}) {
        EXPECT_FALSE(parseframe(text, frame, problem)) << text;
        EXPECT_EQ(problem,
                  std::string("frame '") + text + "' is not a frame number from 1 to 2147483647");
    }
}

// The console codes of keys that reach every kind of entry: the cursor keys' late codes, the
// capitals that share them, Ctrl+Left's second code (that of s), + and -, and the letters.
const Keystroke up{2, {0, 72}}, left{2, {0, 75}}, ctrl_left{2, {0, 115}}, capital_m{1, {'M', 0}},
    capital_p{1, {'P', 0}}, plus{1, {'+', 0}}, minus{1, {'-', 0}}, v{1, {'v', 0}}, d{1, {'d', 0}},
    h{1, {'h', 0}}, c{1, {'c', 0}};

struct Moment : OnScreen<ScreenMode::svga256> {};

// From any frame and the view as the viewer drew it, render's frames are the viewer's own with
// no further key: the first the very picture, and the next 60 as the viewer goes on.
TEST_F(Moment, RenderFromAFrameAndItsViewDrawsWhatTheViewerShows) {
    // Static storage keeps the table, and the 61 whole screens below, off the stack.
    static StrokeTable table;
    ASSERT_FALSE(loadstrokes(table, SAMPLE_FILE).error);
    const std::vector<std::vector<Keystroke>> keyings = {
        {up, up, capital_m, plus},
        {left, ctrl_left, capital_p, v, d, minus, minus},
        {h, c, c, up, left, capital_m},
    };
    // shown[0] holds frame 60 and shown[60] holds frame 120, hence the one extra element.
    constexpr int at = 60, after = 60;
    static Screen shown[after + 1];
    for (const auto& keys : keyings) {
        // Each list of keys starts on a newly opened screen with a new view, so nothing drawn for
        // the list before carries over.
        opentestscreen(ScreenMode::svga256);
        loadramp();
        ViewState view;
        bool running = true;
        ViewMoment moment;
        // Keys typed a frame apart from frame 40 on; the moment is that of frame 60.
        for (int frame = 1; frame <= at + after; ++frame) {
            // Before frame 40 the subtraction is negative and wraps to a huge index, so the test
            // of frame comes first below. The longest list has seven keys, typed at frames 40 to
            // 46, well before the moment at 60.
            const std::size_t typed = static_cast<std::size_t>(frame - 40);
            if (frame >= 40 && typed < keys.size()) postkeystroke(pendingevents(), keys[typed]);
            viewerframe(view, table, running);
            // Taken after viewerframe, so it holds the view as frame 60 left it; taken before the
            // call, it would pair frame 60 with the view left by frame 59.
            if (frame == at) moment = {at, view};
            if (frame >= at) std::memcpy(&shown[frame - at], &devicescreen(), sizeof(Screen));
        }
        opentestscreen(ScreenMode::svga256);  // afresh, for render
        loadramp();
        int index = 0;
        // Asks for 61 frames from number 60 on, one by one, and hands over the moment as the
        // starting point; the callback checks each against the viewer's copy with the same index.
        ASSERT_TRUE(drawframes(
            table, at, after + 1, 1,
            [&](long long frame, const Screen& screen) {
                EXPECT_EQ(frame, at + index);
                EXPECT_EQ(std::memcmp(screen.pixels, shown[index].pixels, sizeof screen.pixels), 0)
                    << "frame " << frame << " from view " << formatview(moment.view);
                ++index;
                return true;
            },
            {}, moment));
        // Without this count, a run that drew too few frames, or none, would pass unnoticed.
        EXPECT_EQ(index, after + 1);
    }
}

// The first string stands in for the program name. The Arguments object is a local, so what argv
// points to lasts until rendermain has returned.
int runrender(std::vector<std::string> args) {
    Arguments arguments("render", std::move(args));
    return rendermain(arguments.argc(), arguments.argv());
}

TEST(RenderView, MalformedViewIsAUsageErrorNamingTheValue) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--view", "90,100,180.5,100,100,-100,20"},
         "render: invalid --view '90,100,180.5,100,100,-100,20': anglez '180.5' is not a whole "
         "number"},
        {{"--view", "90,100,180,100,100,-100,40000"},
         "render: invalid --view '90,100,180,100,100,-100,40000': depth '40000' is beyond 16 "
         "bits (-32768 to 32767)"},
        {{"--first", "5", "--view", "1,2,3"},
         "render: invalid --view '1,2,3': the view holds 3 values, not the seven of "
         "A,B,C,X,Y,Z,T (angles, offsets and depth)"},
    };
    writefile("slova.dat", "1 2 3 4\r\n");
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(runrender(c.args), 2);
        const std::string said = testing::internal::GetCapturedStderr();
        // Only the start of the output is compared; whatever follows the error line is left open.
        // Output shorter than the line fails too, as substr then returns less.
        EXPECT_EQ(said.substr(0, std::strlen(c.line)), c.line);
        EXPECT_FALSE(exists("slova.gif"));
    }
}

// The line of a picture the viewer saved, fed to render, gives that picture, pixel for pixel:
// for views reached by real codes, saved while the next frame is being drawn.
TEST(ViewerMain, SavedPictureIsRenderedAgainFromItsLine) {
    // Input state is shared between tests, so it is reset here and again once the viewer has
    // ended.
    resetinput();
    writefile("slova.dat", readfile(SAMPLE_FILE));
    // Pictures from an earlier run are removed, so one decoded below must come from this run.
    for (const char* name : {"viewer-001.png", "viewer-002.png", "viewer-003.png"})
        std::remove(name);
    const std::vector<Keystroke> keys = {up,        capital_m, plus, left,  ctrl_left,
                                         capital_p, v,         d,    minus, h};
    int pumps = 0;
    // Scripts the viewer by counting pumps. The lambda holds references to pumps and keys, so it
    // must be taken off before they go out of scope.
    headlessonpump([&](EventQueue& queue) {
        ++pumps;
        // Ten keys go in at pumps 21, 24 and so on to 48: at 21 the index is 1 / 3 = 0, at 48 it
        // is 28 / 3 = 9.
        if (pumps >= 20 && pumps < 20 + static_cast<int>(keys.size()) * 3 && pumps % 3 == 0)
            postkeystroke(queue, keys[static_cast<std::size_t>(pumps - 20) / 3]);
        // The first save is posted right behind the fourth key, at pump 30; the second comes after
        // the last key, and the third long after it.
        if (pumps == 30 || pumps == 51 || pumps == 200) post(queue, WindowEventKind::save_picture);
        // Code 27 is Escape, typed one pump after the last save request; the viewer then returns.
        if (pumps == 201) postkeystroke(queue, {1, {27, 0}});
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewermain(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    headlessonpump(nullptr);
    resetinput();
    // The groups are the file name, the frame and the view. The view may hold only digits, minus
    // signs and commas, so a fraction or exponent would make the line fail to match.
    const std::regex line(
        "viewer: saved (viewer-00[0-9]\\.png) \\(frame ([0-9]+), view ([-0-9,]+)\\)");
    int saved = 0;
    std::vector<std::string> views;
    for (std::sregex_iterator m(said.begin(), said.end(), line), end; m != end; ++m, ++saved) {
        const std::string picture = (*m)[1], frame = (*m)[2], view = (*m)[3];
        views.push_back(view);
        // The captured texts go to render unchanged. again.png is written anew for each picture
        // and decoded before the next round.
        ASSERT_EQ(runrender({"--first", frame, "--view", view, "-o", "again.png", "slova.dat"}), 0);
        const DecodedPng want = decodepng(picture), got = decodepng("again.png");
        ASSERT_TRUE(want.read && got.read);
        EXPECT_EQ(got.pixels, want.pixels)
            << picture << " (frame " << frame << ", view " << view << ")";
        EXPECT_EQ(got.palette.size(), want.palette.size());
    }
    // Guards the loop above, which would check nothing if no line matched.
    EXPECT_EQ(saved, 3) << said;
    // The keys made three different views.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_NE(views[0], views[1]);
    // No key is typed between these two saves, so they differ only if the view keeps moving by
    // itself.
    EXPECT_NE(views[1], views[2]);
}

}  // namespace

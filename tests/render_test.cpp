// render: the frames it writes, read back with giflib and libpng, against the viewer's own frames;
// its output names and option defaults; an interrupted run.
#include "render/render.h"

#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "core/input.h"
#include "device/graphics.h"
#include "render/frames.h"
#include "render/gif.h"
#include "render/options.h"
#include "support/arguments.h"
#include "support/files.h"
#include "support/gifs.h"
#include "support/pictures.h"
#include "support/render.h"
#include "viewer/viewer.h"

namespace {

// A picture as shown: colour indices and the 8-bit palette they select (256 * 3).
using Picture = IndexedPicture;

// The copy is flat and row by row, so pixel (x, y) ends up at y * screen_width + x. sizeof counts
// bytes, which equals the number of pixels just because a pixel is one byte. The palette is taken
// at the same moment, so the result stays valid after the screen is drawn on again or closed.
Picture picture(const Screen& screen) {
    Picture p{screen_width, screen_height, {}, {}};
    p.pixels.assign(&screen.pixels[0][0], &screen.pixels[0][0] + sizeof screen.pixels);
    p.rgb = palettergb(screen);
    return p;
}

// The viewer's frames with these numbers, each after as many calls of its frame routine.
std::map<long long, Picture> viewerframes(const char* path, const std::set<long long>& wanted) {
    static StrokeTable table;
    // The table is static and outlives the call, so it is reset before loading; otherwise strokes
    // from an earlier call could still be in it.
    table = StrokeTable{};
    EXPECT_EQ(loadstrokes(table, path).error, 0);
    openviewerscreen();
    ViewState view;
    bool running = true;
    std::map<long long, Picture> frames;
    // The view moves on by one frame per call, so the frames nobody asked for must be run too. The
    // set is ordered, and its last element is where to stop: for {2, 179, 180, 181} the routine is
    // called 181 times and four pictures are kept. The set must not be empty, since rbegin() is
    // dereferenced.
    for (long long frame = 1; frame <= *wanted.rbegin(); ++frame) {
        viewerframe(view, table, running);
        if (wanted.count(frame) != 0) frames[frame] = picture(devicescreen());
    }
    closegraph();
    return frames;
}

// The vectors run in step, one entry per image in file order, so entry k of frames and of delays
// belong to the same image. The delays are in hundredths of a second, the GIF unit. The field
// shown stays empty unless readgif is asked to keep it.
struct DecodedGif {
    std::vector<Picture> frames;  // the indices, each frame drawn over the one before
    std::vector<std::vector<std::uint8_t>> shown;  // RGB as a player shows them, when asked
    std::vector<int> delays;
    bool loops_for_ever = false;
};

// A screen's pixels in the colours the window shows.
std::vector<std::uint8_t> shownrgb(const Screen& screen) {
    const std::vector<std::uint8_t> palette = palettergb(screen);
    std::vector<std::uint8_t> rgb;
    // The palette holds three bytes per colour, so index 5 is looked up at bytes 15 to 17.
    for (const auto& row : screen.pixels)
        for (std::uint8_t p : row)
            rgb.insert(rgb.end(), &palette[3 * p], &palette[3 * p] + 3);
    return rgb;
}

// If the file can't be read the result is empty rather than a failed expectation, so callers must
// check the number of frames before they index into them. The checks in here are EXPECT because
// gtest's ASSERT macros need a function that returns void.
DecodedGif readgif(const char* path, bool keep_shown = false) {
    DecodedGif d;
    const ReadGif gif(path);
    if (!gif) return d;
    EXPECT_EQ(gif->SWidth, screen_width);
    EXPECT_EQ(gif->SHeight, screen_height);
    d.loops_for_ever = gif.loopsforever();
    // This canvas lives outside the loop because an image may cover just a part of the screen and
    // is drawn over what the earlier ones left. The images must therefore be decoded in order, and
    // the disposal mode checked below is the one that leaves the canvas alone between them.
    GifPicture shown;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const GifFrame frame = drawgifframe(gif, i, shown);
        EXPECT_TRUE(frame.has_control);
        EXPECT_EQ(frame.control.DisposalMode, DISPOSE_DO_NOT);
        d.delays.push_back(frame.control.DelayTime);
        // The indices come from the accumulated canvas but the palette from this image, which is
        // the pairing that picture() makes of a live screen, so the two compare directly.
        d.frames.push_back({shown.width, shown.height, shown.indices, frame.rgb});
        if (keep_shown) d.shown.push_back(shown.rgb);
    }
    return d;
}

std::vector<std::string> files() {
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    // readdir gives names in no particular order; sorting lets the tests compare the whole
    // directory with a literal list, which must itself be written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// SetUp removes the files in the current directory, so these tests must run in a scratch
// directory. The exact listings they compare with files() depend on that clean start: a leftover
// from an earlier test would show up as an unexpected output.
struct Render : ::testing::Test {
    void SetUp() override {
        resetinput();
        for (const std::string& name : files())
            std::remove(name.c_str());
    }
    void TearDown() override {
        // A hook may refer to locals of the test that set it, such as the pump counter of the
        // interrupted run, so it is dropped before another test can pump events.
        headlessonpump(nullptr);
        resetinput();
    }
};

TEST_F(Render, GifFramesAreTheViewersFramesAndLoopWithTheirDelay) {
    ASSERT_EQ(runrender({"--first", "1", "--frames", "12", "--step", "47", "--delay", "7", "-o",
                         "anim.gif", SAMPLE_FILE}),
              0);
    const DecodedGif gif = readgif("anim.gif");
    // This is an ASSERT because the loops below index the frames by number; a short or unreadable
    // file must end the test here.
    ASSERT_EQ(gif.frames.size(), 12u);
    EXPECT_TRUE(gif.loops_for_ever);
    EXPECT_EQ(gif.delays, std::vector<int>(12, 7));
    std::set<long long> numbers;
    // With a step of 47, the twelve frames are 1, 48, 95 and so on up to 1 + 47 * 11 = 518, which
    // goes past the 360 frames of one pulse.
    for (long long k = 0; k < 12; ++k)
        numbers.insert(1 + 47 * k);
    const std::map<long long, Picture> expected = viewerframes(SAMPLE_FILE, numbers);
    for (long long k = 0; k < 12; ++k)
        EXPECT_TRUE(gif.frames[k] == expected.at(1 + 47 * k)) << "frame " << 1 + 47 * k;

    // Frame 1 is drawn in index 0: black all over. Index 255 is pure blue, as shown.
    const Picture& first = gif.frames[0];
    EXPECT_EQ(std::count(first.pixels.begin(), first.pixels.end(), 0),
              screen_width * screen_height);
    EXPECT_EQ(std::vector<int>(first.rgb.begin(), first.rgb.begin() + 3),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(std::vector<int>(first.rgb.end() - 3, first.rgb.end()),
              (std::vector<int>{0, 0, 255}));
}

TEST_F(Render, DefaultIsOnePulseNamedAfterTheInput) {
    // The sample is copied under another name so that the output name can be seen to come from the
    // input: word.dat gives word.gif, with no -o.
    writefile("word.dat", readfile(SAMPLE_FILE));
    ASSERT_EQ(runrender({"word.dat"}), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"word.dat", "word.gif"}));
    const DecodedGif gif = readgif("word.gif");
    EXPECT_EQ(gif.frames.size(), static_cast<std::size_t>(pulse_frames));
    EXPECT_EQ(gif.delays, std::vector<int>(pulse_frames, 2));
    // The figure is a dot at the screen centre (319, 189) at both ends of the pulse, and near
    // full size facing the front in its middle (frame 130), reaching past the dot on every side.
    struct Box {
        // The box starts inside out, so the first lit pixel sets its four edges at once, and a
        // frame with nothing lit keeps left greater than right. The edges are inclusive pixel
        // coordinates.
        int left = screen_width, top = screen_height, right = -1, bottom = -1;
        // The comparison is strict on the four sides, so a box is not inside itself. An untouched,
        // empty box does pass as inside the dot, which is why the loop below first checks that
        // something is lit.
        bool inside(const Box& outer) const {
            return outer.left < left && outer.top < top && right < outer.right &&
                   bottom < outer.bottom;
        }
    };
    const auto litbox = [&](int frame) {
        // Frames are numbered from 1 but stored from 0.
        const std::vector<std::uint8_t>& p = gif.frames[frame - 1].pixels;
        Box box;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                if (p[y * screen_width + x] != 0)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
        return box;
    };
    // Being strictly inside this box means that the lit pixels lie in columns 312 to 326 and rows
    // 182 to 196.
    const Box dot{319 - 8, 189 - 8, 319 + 8, 189 + 8};
    // The frames tested are near the ends of the pulse rather than at them: frame 1 is black all
    // over, so it has no dot to find.
    for (int frame : {3, 359}) {
        const Box ends = litbox(frame);
        EXPECT_LE(ends.left, ends.right) << "frame " << frame << " shows nothing";
        EXPECT_TRUE(ends.inside(dot)) << "frame " << frame;
    }
    // The roles are swapped here: the lit box has to pass the dot's box on the four sides. A blank
    // frame fails, as its left edge would still be screen_width.
    EXPECT_TRUE(dot.inside(litbox(130)));
}

TEST_F(Render, PngFilesAreTheViewersFramesNumberedByFrame) {
    ASSERT_EQ(runrender({"-o", "f-%03d.png", "--first", "179", "--frames", "3", SAMPLE_FILE}), 0);
    // A name without a number takes a single picture, so --first alone picks the frame and no
    // --frames is needed.
    ASSERT_EQ(runrender({"-o", "one.png", "--first", "2", SAMPLE_FILE}), 0);
    EXPECT_EQ(files(),
              (std::vector<std::string>{"f-179.png", "f-180.png", "f-181.png", "one.png"}));
    // One pass of the viewer serves both runs, since it keeps whichever frames are asked for.
    const std::map<long long, Picture> expected = viewerframes(SAMPLE_FILE, {2, 179, 180, 181});
    for (long long frame : {179, 180, 181})
        EXPECT_TRUE(readindexedpng("f-" + std::to_string(frame) + ".png") == expected.at(frame))
            << frame;
    EXPECT_TRUE(readindexedpng("one.png") == expected.at(2));
}

TEST_F(Render, InterruptedRunLeavesTheOutputAsItWas) {
    writefile("slova.dat", readfile(SAMPLE_FILE));
    writefile("anim.gif", "an earlier picture");
    int pumps = 0;
    headlessonpump([&pumps](EventQueue&) {
        // The test is for equality, so the quit is requested once and not again on later pumps.
        if (++pumps == 5) requestquit();  // as SIGINT does, five frames in
    });
    testing::internal::CaptureStderr();
    // EXPECT, not ASSERT: leaving the test here would skip the call below that ends the capture of
    // stderr.
    EXPECT_EQ(runrender({"-o", "anim.gif"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "render: interrupted; anim.gif not written\n");
    EXPECT_EQ(readfile("anim.gif"), "an earlier picture");
    EXPECT_EQ(files(), (std::vector<std::string>{"anim.gif", "slova.dat"}));  // no temporary left
}

// The workers forked so far: a worker's copy holds its own number, as the parent counts them.
int forked = 0;

// A worker killed while it writes a frame, where the file system makes no unnamed files: the
// series names that frame, and its parent removes the temporary file the worker left.
TEST_F(Render, KilledWorkerIsToldAndItsTemporaryRemoved) {
    // The second handler runs in the parent after each fork, so a child's copy still holds the
    // count from before its own fork: 0 in the first worker, 1 in the second. Handlers can't be
    // unregistered, so the static makes this happen once per process; a repeated run of the test
    // would otherwise count each fork twice.
    static const bool counting = pthread_atfork(
                                     nullptr, [] { ++forked; }, nullptr) == 0;
    ASSERT_TRUE(counting);
    // Once registered, the handler also counts forks made outside this test, so the count starts
    // afresh here.
    forked = 0;
    const pid_t parent = getpid();
    // Worker 1 of 2 writes frames 2, 4, 6, 8: once frame 2 is on disk it is drawing frame 4,
    // and dies with that frame's temporary file half made.
    headlessonpump([parent](EventQueue&) {
        // The hook is inherited by the workers and runs in the parent too. The process id must be
        // checked as well as the count, because the parent's own count also passes through 1
        // between the two forks and the kill would then take down the test itself.
        if (getpid() == parent || forked != 1 || !exists("f-2.png")) return;
        writefile("f-4.png.slova-tmp-Ab3De6", "part of a frame");
        // SIGKILL can't be caught, so no handler or destructor runs in the worker and the
        // temporary file is left for the parent to remove.
        raise(SIGKILL);
    });
    testing::internal::CaptureStderr();
    const int status = runrender({"-o", "f-%d.png", "--frames", "8", "--jobs", "2", SAMPLE_FILE});
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(told,
              "render: a worker process ended before frame 4 was written; frames from 4 on not "
              "all written\n");
    // The odd frames belong to the other worker, which still writes its whole share, 5 and 7
    // included, although they come after the lost frame. Frames 6 and 8 are missing along with 4
    // because the dead worker would have drawn them.
    EXPECT_EQ(files(),
              (std::vector<std::string>{"f-1.png", "f-2.png", "f-3.png", "f-5.png", "f-7.png"}));
}

TEST(Gif, ShowsEachScreenInItsOwnPaletteAlsoWhenNothingMoved) {
    auto screen = std::make_unique<Screen>();
    for (int i = 0; i < 256; ++i)
        screen->palette[i] = {static_cast<std::uint8_t>(i & 63), 0, 0};
    std::vector<std::vector<std::uint8_t>> expected;
    std::FILE* out = std::fopen("palettes.gif", "wb");
    ASSERT_NE(out, nullptr);
    GifAnimationPtr gif = gifbegin(out, *screen);
    ASSERT_NE(gif, nullptr);
    // The expected colours are taken as the frame is written, because the same screen is changed
    // for the next one. A failed ASSERT in a lambda leaves just the lambda, so the test goes on
    // with one expected frame fewer.
    auto frame = [&] {
        ASSERT_TRUE(gifframe(*gif, *screen, 3));
        expected.push_back(shownrgb(*screen));
    };
    screen->pixels[10][20] = 5;
    frame();
    frame();                          // nothing changed
    screen->palette[0] = {0, 63, 0};  // only a colour changes: every pixel of index 0 turns green
    frame();
    // This pixel changes while the green palette is in force, so the frame must combine the new
    // pixel with the colours changed before it.
    screen->pixels[400][600] = 7;
    frame();
    screen->palette[0] = {0, 0, 0};  // back to the first palette
    frame();
    // gifend takes over the animation but not the FILE, which the test closes itself, and only
    // after the animation written to it has been ended.
    ASSERT_TRUE(gifend(std::move(gif)));
    std::fclose(out);
    const DecodedGif decoded = readgif("palettes.gif", true);
    ASSERT_EQ(decoded.shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(decoded.shown[i] == expected[i]) << "frame " << i + 1;
}

TEST(RenderNames, OutputNamesAndTheirFrameNumbers) {
    // Two percent signs stand for one, also in names without a number: "%%%u%%.png" reads as a
    // literal %, the number and another literal %, giving "%42%.png". A width pads with spaces
    // unless it starts with 0, and a width smaller than the number doesn't cut it. The extension
    // is matched in either case and kept as written.
    const struct {
        const char* name;
        OutputKind kind;
        const char* frame_42;  // the name of frame 42
    } good[] = {
        {"out.gif", OutputKind::gif, "out.gif"},
        {"dir/OUT.GIF", OutputKind::gif, "dir/OUT.GIF"},
        {"100%%.gif", OutputKind::gif, "100%.gif"},
        {"one.png", OutputKind::png, "one.png"},
        {"f-%04d.png", OutputKind::numbered_png, "f-0042.png"},
        {"%d.png", OutputKind::numbered_png, "42.png"},
        {"f%5i.png", OutputKind::numbered_png, "f   42.png"},
        {"%%%u%%.png", OutputKind::numbered_png, "%42%.png"},
        {"f%01d.png", OutputKind::numbered_png, "f42.png"},
    };
    for (const auto& c : good) {
        OutputName name;
        std::string error;
        ASSERT_TRUE(parseoutputname(c.name, name, error)) << c.name << ": " << error;
        EXPECT_EQ(name.kind, c.kind) << c.name;
        EXPECT_EQ(framepath(name, 42), c.frame_42) << c.name;
    }
    OutputName wide;
    std::string error;
    // Twenty is the widest field accepted, as 21 is among the refused names below. The largest
    // frame number has ten digits, so ten zeros go before it.
    ASSERT_TRUE(parseoutputname("%020d.png", wide, error));
    EXPECT_EQ(framepath(wide, 2147483647), "00000000002147483647.png");

    // The refused names cover other extensions or none, conversions that aren't a plain int, flags
    // and precisions, two numbers, a number in a GIF's name, and a lone percent sign. The
    // twenty-digit width is too large even for a 64-bit integer, so reading it must not wrap round
    // to something acceptable.
    for (const char* bad : {"", "out.jpg", "out", "f-%s.png", "f-%n.png", "f-%ld.png", "f-%x.png",
                            "f-%-4d.png", "f-%.3d.png", "f-%d-%d.png", "f-%d.gif", "f-%04d",
                            "f-%021d.png", "f-%99999999999999999999d.png", "100%.gif", "end%"}) {
        OutputName name;
        std::string message;
        EXPECT_FALSE(parseoutputname(bad, name, message)) << bad;
        EXPECT_FALSE(message.empty()) << bad;
    }
}

TEST(RenderOptions, DefaultsFollowTheOutputAndTheStep) {
    // Without --frames a GIF covers one pulse, rounded up: 360 / 7 is 51.4, so a step of 7 gives
    // 52 frames. The default delays match step * 5 / 3 rounded to the nearest whole number: 1.67
    // gives 2, 6.67 gives 7 and 11.67 gives 12. Near the top the count is cut short: 2147483600 to
    // 2147483647 is 48 frames. The output name drops the input's directory, and a leading dot
    // doesn't start an extension.
    const struct {
        std::vector<std::string> args;
        const char* output;
        long long first, frames, step;
        int delay;
    } cases[] = {
        {{}, "slova.gif", 1, 360, 1, 2},
        {{"samples/word.dat"}, "word.gif", 1, 360, 1, 2},
        {{".hidden"}, ".hidden.gif", 1, 360, 1, 2},
        {{"--step", "4"}, "slova.gif", 1, 90, 4, 7},
        {{"--step=7", "--first=3"}, "slova.gif", 3, 52, 7, 12},
        {{"-o", "a.png", "--first", "180"}, "a.png", 180, 1, 1, 2},
        {{"-oa.gif", "--frames", "5", "--delay", "0"}, "a.gif", 1, 5, 1, 0},
        {{"--first", "2147483600"}, "slova.gif", 2147483600, 48, 1, 2},  // to the last frame
        {{"--", "-odd.dat"}, "-odd.gif", 1, 360, 1, 2},
    };
    for (const auto& c : cases) {
        Arguments arguments("render", c.args);
        RenderOptions options;
        std::string message;
        ASSERT_EQ(parseoptions(arguments.argc(), arguments.argv(), options, message),
                  ParseOutcome::run)
            << message;
        EXPECT_EQ(options.output, c.output);
        EXPECT_EQ(options.first, c.first) << c.output;
        EXPECT_EQ(options.frames, c.frames) << c.output;
        EXPECT_EQ(options.step, c.step) << c.output;
        EXPECT_EQ(options.delay, c.delay) << c.output;
    }
    // The literals in the table, such as 90 and 52, are worked out from this length, so they must
    // change with it.
    EXPECT_EQ(pulse_frames, 360);
}

}  // namespace

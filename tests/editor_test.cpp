// The editor on the headless screen, with scripted pointer samples and keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "device/console.h"
#include "device/graphics.h"
#include "editor/editor.h"
#include "screen_fixture.h"
#include "strokes/strokes.h"

namespace {

struct Sample {
    int x, y;
    bool left, right;
};

std::string readfile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bytes of the groups for steps between screen points, as the editor must write them.
std::string groups(const std::vector<std::vector<int>>& steps) {
    std::string bytes;
    for (const auto& s : steps) {
        const int us = 300 - s[0], vs = s[1] - 100, ue = 300 - s[2], ve = s[3] - 100;
        char line[200];
        std::snprintf(line, sizeof line,
                      "%d %d %d %d\r\n%d %d %d %d\r\n%d %d %d %d\r\n%d %d %d %d\r\n", us, vs, ue,
                      ve, us, vs, ue, ve, us, vs, us, vs, ue, ve, ue, ve);
        bytes += line;
    }
    return bytes;
}

struct EditorPasses : ::testing::Test {
    Editor editor;

    void SetUp() override {
        resetinput();
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        drawgrid();
        editor.out = std::fopen("slova.dat", "w");
        ASSERT_NE(editor.out, nullptr);
    }
    void TearDown() override {
        if (editor.out != nullptr) std::fclose(editor.out);
        closegraph();
    }

    void passes(const std::vector<Sample>& samples) {
        for (const Sample& s : samples) {
            postpointer(pendingevents(), s.x, s.y);
            postbuttons(pendingevents(), s.left, s.right, false);
            editorpass(editor);
        }
    }
    std::string written() {
        std::fflush(editor.out);
        return readfile("slova.dat");
    }
};

TEST_F(EditorPasses, PenRules) {
    const bool L = true, R = true, _ = false;
    const struct {
        const char* name;
        std::vector<Sample> samples;
        std::vector<std::vector<int>> steps;
    } cases[] = {
        {"first press only places the pen", {{10, 10, L, _}}, {}},
        {"one step", {{99, 150, L, _}, {100, 150, L, _}}, {{99, 150, 100, 150}}},
        {"two polls at one place write nothing", {{5, 5, L, _}, {5, 5, L, _}, {5, 5, L, _}}, {}},
        {"a later press elsewhere connects",
         {{10, 10, L, _}, {20, 10, L, _}, {20, 10, _, _}, {50, 50, _, _}, {50, 50, L, _}},
         {{10, 10, 20, 10}, {20, 10, 50, 50}}},
        {"the right button moves the pen",
         {{10, 10, L, _},
          {20, 20, L, _},
          {40, 40, _, R},
          {60, 60, _, R},
          {70, 70, _, _},
          {70, 70, L, _},
          {71, 70, L, _}},
         {{10, 10, 20, 20}, {60, 60, 70, 70}, {70, 70, 71, 70}}},
        {"the right button before the first press changes nothing",
         {{30, 30, _, R}, {35, 35, _, R}, {40, 40, L, _}},
         {}},
        {"both buttons draw", {{10, 10, L, _}, {15, 10, L, R}}, {{10, 10, 15, 10}}},
        {"the pointer's edges", {{0, 0, L, _}, {639, 479, L, _}}, {{0, 0, 639, 479}}},
    };
    for (const auto& c : cases) {
        editor.pen = PenState{};
        std::freopen("slova.dat", "w", editor.out);
        passes(c.samples);
        EXPECT_EQ(written(), groups(c.steps)) << c.name;
    }
}

TEST_F(EditorPasses, StepFromNinetyNineToOneHundredWritesTheseBytes) {
    passes({{99, 150, true, false}, {100, 150, true, false}});
    EXPECT_EQ(written(), "201 50 200 50\r\n201 50 200 50\r\n201 50 201 50\r\n200 50 200 50\r\n");
}

TEST_F(EditorPasses, DrawnStepIsWhiteAndThePointerDotLeavesBlack) {
    passes({{200, 205, true, false}, {220, 205, true, false}});
    EXPECT_EQ(devicescreen().pixels[205][210], 15);
    EXPECT_EQ(devicescreen().pixels[205][220], 0);  // where the pointer stood
    passes({{120, 110, false, false}});             // a grid crossing
    EXPECT_EQ(devicescreen().pixels[110][120], 0);
}

TEST_F(EditorPasses, FileWrittenLoadsBackWithItsExtraGroup) {
    passes({{10, 10, true, false}, {14, 12, true, false}, {20, 12, true, false}});
    std::fflush(editor.out);
    static StrokeTable table;
    ASSERT_EQ(loadstrokes(table).error, 0);
    ASSERT_EQ(table.last, 11);
    const StrokeGroup first = makegroup(10, 10, 14, 12), second = makegroup(14, 12, 20, 12);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table.records[i].a, first.records[i].a);
        EXPECT_EQ(table.records[4 + i].d, second.records[i].d);
        EXPECT_EQ(table.records[8 + i].a, second.records[end_edge].a);  // copies of the last
    }
}

TEST_F(EditorPasses, FailedWritesAreRemembered) {
    std::fclose(editor.out);
    editor.out = std::fopen("/dev/full", "w");
    std::setvbuf(editor.out, editor.buffer, _IOFBF, sizeof editor.buffer);
    std::vector<Sample> drag;
    for (int x = 10; x < 200; ++x)
        drag.push_back({x, 100, true, false});
    passes(drag);
    EXPECT_EQ(editor.write_error, ENOSPC);
}

TEST(Mouse, ResetAnswersAsAThreeButtonDriverWithThePointerAtTheCentre) {
    const struct {
        std::uint16_t status, buttons;
        int code;
    } answers[] = {
        {0xFFFF, 0, 0}, {0xFFFF, 2, 2}, {0xFFFF, 3, 3}, {0xFFFF, 0xFFFF, 4}, {0, 2, 255}};
    for (const auto& a : answers)
        EXPECT_EQ(mouseresetcode(a.status, a.buttons), a.code);

    resetinput();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    postpointer(pendingevents(), 700, -3);  // clamped to the screen
    postbuttons(pendingevents(), true, false, true);
    PointerSample p;
    mousestatus(&p.x, &p.y, &p.left, &p.right, &p.middle);
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.left, p.right, p.middle}),
              (std::vector<int>{639, 0, 1, 0, 1}));
    EXPECT_EQ(mousereset(), 3);
    mousestatus(&p.x, &p.y, &p.left, &p.right, &p.middle);
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.left, p.right, p.middle}),
              (std::vector<int>{320, 240, 0, 0, 0}));
    closegraph();
}

TEST(EditorGrid, ColoursAndEnds) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    drawgrid();
    const Screen& s = devicescreen();
    const struct {
        int x, y, colour;
    } pixels[] = {
        {5, 5, 0},    {10, 5, 1},     {5, 10, 1},     {630, 479, 1},  {639, 470, 1}, {639, 475, 0},
        {50, 5, 10},  {5, 450, 10},   {600, 3, 10},   {300, 100, 10}, {0, 0, 10},    {5, 300, 12},
        {100, 5, 12}, {100, 300, 12}, {639, 300, 12}, {100, 479, 12}, {635, 5, 0},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(s.pixels[p.y][p.x], p.colour) << p.x << "," << p.y;
    EXPECT_EQ(picture(s, 95, 295, 11, 11), (std::vector<std::string>{
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                               "###########",
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                               ".....#.....",
                                           }));
    const Rgb6& white = s.palette[15];
    EXPECT_EQ(white.r + white.g + white.b, 3 * 63);
    EXPECT_EQ(s.palette[11].r, 21);
    closegraph();
}

// Scripted user for editormain: each time the editor looks at its input, the next sample;
// once they are used up, a key, or the window closed when there is no key.
struct Script {
    std::vector<Sample> samples;
    Keystroke key;
    std::size_t step = 0;

    void play(EventQueue& queue) {
        if (step < samples.size()) {
            const Sample& s = samples[step];
            postpointer(queue, s.x, s.y);
            postbuttons(queue, s.left, s.right, false);
        } else if (step == samples.size()) {
            if (key.count > 0) {
                postkeystroke(queue, key);
            } else {
                post(queue, WindowEventKind::quit);
            }
        }
        ++step;
    }
};

struct EditorMain : ::testing::Test {
    Script script;

    void play(const std::vector<Sample>& samples, Keystroke key = {1, {'q', 0}}) {
        resetinput();
        script = Script{};
        for (const Sample& s : samples) {  // twice each: the key test and the poll both look
            script.samples.push_back(s);
            script.samples.push_back(s);
        }
        script.key = key;
        headlessonpump([this](EventQueue& queue) { script.play(queue); });
    }
    void TearDown() override { headlessonpump(nullptr); }
};

TEST_F(EditorMain, KeyBeforeAnyDragLeavesAnEmptyFile) {
    std::ofstream("slova.dat", std::ios::binary) << "1 2 3 4\r\n";
    play({});
    EXPECT_EQ(editormain(), 0);
    EXPECT_EQ(readfile("slova.dat"), "");
}

TEST_F(EditorMain, DragIsInTheFileAtTheEnd) {
    play({{99, 150, true, false}, {100, 150, true, false}, {100, 150, false, false}});
    EXPECT_EQ(editormain(), 0);
    EXPECT_EQ(readfile("slova.dat"), groups({{99, 150, 100, 150}}));
}

// An idle editor shows a picture only when a pass changed what is on the screen: the pointer
// dot over black changes nothing; over the grid it leaves a black pixel once.
TEST_F(EditorMain, IdlePassesShowOnlyWhatChanged) {
    const struct { int x, y, pictures; } cases[] = {{5, 5, 1}, {10, 5, 2}};
    for (const auto& c : cases) {
        play(std::vector<Sample>(30, Sample{c.x, c.y, false, false}));
        EXPECT_EQ(editormain(), 0);
        EXPECT_EQ(headlesspresents(), c.pictures) << "pointer at " << c.x << ", " << c.y;
    }
}

TEST_F(EditorMain, ExtendedKeyEndsAfterItsFirstCode) {
    play({}, {2, {0, 72}});
    EXPECT_EQ(editormain(), 0);
    ASSERT_TRUE(kbhit());
    EXPECT_EQ(getch(), 72);  // left for whatever reads the console next
}

TEST_F(EditorMain, QuitRequestEndsThroughTheNormalEnd) {
    play({{10, 10, true, false}, {30, 10, true, false}}, {});  // no key: the window is closed
    script.samples.push_back({30, 10, true, false});
    EXPECT_EQ(editormain(), 0);
    EXPECT_EQ(readfile("slova.dat"), groups({{10, 10, 30, 10}}));
    resetinput();
}

TEST_F(EditorMain, UncreatableFileIsReportedBeforeAnythingIsDrawn) {
    ASSERT_EQ(mkdir("slova.dat", 0755), 0);
    play({{10, 10, true, false}, {30, 10, true, false}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "editor: cannot create slova.dat: Is a directory\n");
    rmdir("slova.dat");
}

TEST_F(EditorMain, ReadOnlyDirectoryIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(mkdir("locked", 0555), 0);
    ASSERT_EQ(chdir("locked"), 0);
    play({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "editor: cannot create slova.dat: Permission denied\n");
    ASSERT_EQ(chdir(".."), 0);
    rmdir("locked");
}

TEST_F(EditorMain, FailedWriteIsReportedAtTheEnd) {
    std::remove("slova.dat");
    ASSERT_EQ(symlink("/dev/full", "slova.dat"), 0);
    std::vector<Sample> drag;
    for (int x = 10; x < 100; ++x)
        drag.push_back({x, 100, true, false});
    play(drag);
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "editor: cannot write slova.dat: No space left on device\n");
    std::remove("slova.dat");
}

TEST_F(EditorMain, NoDisplayLeavesAnExistingFileAlone) {
    std::ofstream("slova.dat", std::ios::binary) << "1 2 3 4\r\n";
    headlessfailopen(true);
    play({});
    EXPECT_EXIT(editormain(), ::testing::ExitedWithCode(255), "");
    headlessfailopen(false);
    EXPECT_EQ(readfile("slova.dat"), "1 2 3 4\r\n");
}

}  // namespace

// The editor on the headless screen, with scripted pointer samples and keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "editor/editor.h"
#include "strokes/strokes.h"
#include "support/files.h"
#include "support/screen.h"

namespace {

struct Sample {
    int x, y;
    bool left, right;
};

// The bytes of the groups for steps between screen points, as the editor must write them: the
// stroke file's own formatting, whose bytes the literal table of WriteGroup pins.
std::string groups(const std::vector<std::vector<int>>& steps) {
    std::string bytes;
    for (const auto& s : steps) {
        char text[group_text_size];
        const auto at = [&](std::size_t i) { return static_cast<std::int16_t>(s[i]); };
        bytes.append(text, formatgroup(text, at(0), at(1), at(2), at(3)));
    }
    return bytes;
}

// The screen points a pen went through, read from stroke file bytes; empty unless the bytes are
// exactly the groups of steps that each start where the last one ended.
std::vector<std::vector<int>> penpath(const std::string& bytes) {
    static StrokeTable table;
    parsestrokes(bytes, table);
    std::vector<std::vector<int>> path, steps;
    for (int first = 0; first + 4 <= table.last; first += 4) {  // the last group repeats
        const StrokeRecord& front = table.records[first];
        const std::vector<int> start = {300 - front.a, front.b + 100},
                               end = {300 - front.c, front.d + 100};
        if (path.empty()) path.push_back(start);
        if (path.back() != start) return {};
        path.push_back(end);
        steps.push_back({start[0], start[1], end[0], end[1]});
    }
    return groups(steps) == bytes ? path : std::vector<std::vector<int>>{};
}

struct EditorPasses : OnScreen<ScreenMode::detected> {
    Editor editor;

    void SetUp() override {
        OnScreen::SetUp();
        drawgrid();
        reopen();
    }
    void TearDown() override {
        closeoutput(editor.out);
        OnScreen::TearDown();
    }
    void reopen() {
        closeoutput(editor.out);
        ASSERT_EQ(openoutput(editor.out, [] { return false; }).outcome, OpenOutcome::opened);
    }

    void passes(const std::vector<Sample>& samples) {
        for (const Sample& s : samples) {
            postpointer(pendingevents(), s.x, s.y);
            postbuttons(pendingevents(), s.left, s.right, false);
            editorpass(editor);
        }
    }
    std::string written() {
        flushoutput(editor.out);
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
        reopen();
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
    flushoutput(editor.out);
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

// The file on disk is whole groups after every pass, however the groups fall in the buffer,
// and holds the whole stroke once the left button is up.
TEST_F(EditorPasses, FileIsWholeGroupsAfterEveryPassAndTheStrokeOnceTheButtonIsUp) {
    std::vector<std::vector<int>> steps;
    std::vector<Sample> drag = {{300, 100, true, false}};
    for (int i = 1; i <= 60; ++i) {  // groups of 72 to 112 bytes
        const int x = i % 2 != 0 ? 639 - i : 290 + i % 7, y = i % 3 != 0 ? 470 - i : 99;
        steps.push_back({drag.back().x, drag.back().y, x, y});
        drag.push_back({x, y, true, false});
    }
    std::size_t last_size = 0;
    for (std::size_t i = 0; i < drag.size(); ++i) {
        passes({drag[i]});
        const std::string bytes = readfile("slova.dat");
        bool whole = false;
        for (std::size_t k = 0; k <= steps.size() && !whole; ++k)
            whole = bytes == groups({steps.begin(), steps.begin() + static_cast<long>(k)});
        ASSERT_TRUE(whole) << "after pass " << i << ": " << bytes.size() << " bytes";
        EXPECT_LE(bytes.size(), last_size + 512);
        // What has been drawn and is not yet on disk fits the 512-byte buffer: the buffer goes
        // to the file as it fills, not only when the stroke ends.
        EXPECT_LE(groups({steps.begin(), steps.begin() + static_cast<long>(i)}).size(),
                  bytes.size() + 512)
            << "after pass " << i;
        last_size = bytes.size();
    }
    passes({{drag.back().x, drag.back().y, false, false}});
    EXPECT_EQ(readfile("slova.dat"), groups(steps));
}

TEST(Mouse, ResetAnswersAsAThreeButtonDriverWithThePointerAtTheCentre) {
    const struct {
        std::uint16_t status, buttons;
        int code;
    } answers[] = {
        {0xFFFF, 0, 0}, {0xFFFF, 2, 2}, {0xFFFF, 3, 3}, {0xFFFF, 0xFFFF, 4}, {0, 2, 255}};
    for (const auto& a : answers)
        EXPECT_EQ(mouseresetcode(a.status, a.buttons), a.code);

    opentestscreen(ScreenMode::detected);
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
    opentestscreen(ScreenMode::detected);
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

// Scripted user for editormain: one sample of the pointer and the buttons after another, then a
// key, or the window closed when there is no key.
//
// A pass cannot be told from outside the editor, so each sample is held for `looks_per_sample`
// looks at the input (every kbhit and pointer read). A pass looks twice (the key, then the
// pointer): six looks hold a whole pass that reads the sample, acts on it and has its picture
// shown, even for an editor that looked twice more a pass. A pass that sees the sample the pass
// before saw changes nothing, so what a test expects does not depend on how many passes see one.
struct Script {
    static constexpr std::size_t looks_per_sample = 6;

    std::vector<Sample> samples;
    Keystroke key;
    std::size_t looks = 0;

    // The sample the user is holding: samples.size() once they are all used.
    std::size_t held() const { return std::min(looks / looks_per_sample, samples.size()); }

    void play(EventQueue& queue) {
        const std::size_t at = looks / looks_per_sample;
        if (looks % looks_per_sample == 0 && at < samples.size()) {
            const Sample& s = samples[at];
            postpointer(queue, s.x, s.y);
            postbuttons(queue, s.left, s.right, false);
        } else if (looks == samples.size() * looks_per_sample) {
            if (key.count > 0) {
                postkeystroke(queue, key);
            } else {
                post(queue, WindowEventKind::quit);
            }
        }
        ++looks;
    }
};

struct EditorMain : ::testing::Test {
    Script script;

    void play(const std::vector<Sample>& samples, Keystroke key = {1, {'q', 0}}) {
        resetinput();
        script = Script{};
        script.samples = samples;
        script.key = key;
        headlessonpump([this](EventQueue& queue) { script.play(queue); });
    }
    void TearDown() override { headlessonpump(nullptr); }
};

TEST_F(EditorMain, KeyBeforeAnyDragLeavesAnEmptyFile) {
    writefile("slova.dat", "1 2 3 4\r\n");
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
// dot over black changes nothing; over the grid it leaves a black pixel, at its first pass.
TEST_F(EditorMain, IdlePassesShowOnlyWhatChanged) {
    const struct {
        int x, y;
        bool changes;  // the first pass leaves a black pixel where the grid was
    } cases[] = {{5, 5, false}, {10, 5, true}};
    for (const auto& c : cases) {
        play(std::vector<Sample>(30, Sample{c.x, c.y, false, false}));
        // The pictures shown by the time the user holds the second sample: the passes that saw
        // the first are over.
        int shown_by_second = -1;
        headlessonpump([this, &shown_by_second](EventQueue& queue) {
            if (script.held() == 1 && shown_by_second < 0) shown_by_second = headlesspresents();
            script.play(queue);
        });
        EXPECT_EQ(editormain(), 0);
        const char* where = c.changes ? "over the grid" : "over black";
        // The grid, then the black pixel the first pass left on it, and nothing after: a
        // picture for a later pass would be one that changed nothing.
        EXPECT_EQ(headlesspresents(), c.changes ? 2 : 1) << where;
        EXPECT_EQ(shown_by_second, headlesspresents())
            << where << ": a pass that changed nothing was shown";
        EXPECT_TRUE(headlessshown().pixels[c.y][c.x] == 0) << where;
    }
}

TEST_F(EditorMain, ExtendedKeyEndsAfterItsFirstCode) {
    play({}, {2, {0, 72}});
    EXPECT_EQ(editormain(), 0);
    ASSERT_TRUE(kbhit());
    EXPECT_EQ(getch(), 72);  // left for whatever reads the console next
}

TEST_F(EditorMain, QuitRequestEndsThroughTheNormalEnd) {
    // No key: the window is closed mid-drag, with the button still held.
    play({{10, 10, true, false}, {30, 10, true, false}}, {});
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

// Root passes permission bits by, so for root the directory is made immutable instead.
TEST_F(EditorMain, ReadOnlyDirectoryIsReported) {
    const bool root = geteuid() == 0;
    ASSERT_EQ(mkdir("locked", root ? 0755 : 0555), 0);
    if (root && std::system("chattr +i locked 2>/dev/null") != 0) {
        rmdir("locked");
        GTEST_SKIP() << "root may write anywhere, and this file system refuses chattr +i";
    }
    ASSERT_EQ(chdir("locked"), 0);
    play({});
    testing::internal::CaptureStderr();
    const int status = editormain();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(".."), 0);
    if (root) {
        ASSERT_EQ(std::system("chattr -i locked"), 0);
    }
    rmdir("locked");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(told, std::string("editor: cannot create slova.dat: ") +
                        (root ? "Operation not permitted" : "Permission denied") + "\n");
}

TEST_F(EditorMain, FailedWriteIsReportedOnce) {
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
    writefile("slova.dat", "1 2 3 4\r\n");
    headlessfailopen(true);
    play({});
    EXPECT_EXIT(editormain(), ::testing::ExitedWithCode(255), "");
    headlessfailopen(false);
    EXPECT_EQ(readfile("slova.dat"), "1 2 3 4\r\n");
}

// A file size limit stands in for a full disk: with SIGXFSZ ignored a write past it fails with
// EFBIG, and raising the limit again is a disk that has room once more. Either way the first
// failure stops the writing, is told at once in one line and in the title, and the file keeps
// the whole groups written before it.
TEST_F(EditorMain, FailedWriteStopsTheWritingAndLeavesWholeGroups) {
    std::vector<std::vector<int>> steps;
    std::vector<Sample> drag = {{10, 100, true, false}};
    for (int x = 11; x < 400; ++x) {
        steps.push_back({x - 1, 100, x, 100});
        drag.push_back({x, 100, true, false});
    }
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    for (const rlim_t after : {rlim_t{0}, saved.rlim_cur}) {
        std::remove("slova.dat");
        play(drag);
        headlessonpump([this, after](EventQueue& queue) {
            script.play(queue);
            if (script.held() == 150 && after != 0) {  // well after the failure
                const rlimit raised = {after, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &raised);
            }
        });
        const rlimit low = {3000, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
        testing::internal::CaptureStderr();
        const int status = editormain();
        const std::string told = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &saved);
        const char* what = after == 0 ? "a limit that stays" : "a limit raised again";
        EXPECT_EQ(status, 1) << what;
        EXPECT_EQ(told, "editor: cannot write slova.dat: File too large\n") << what;
        EXPECT_STREQ(headlesstitle(), "editor (drawing no longer saved)") << what;
        const std::string bytes = readfile("slova.dat");
        std::size_t whole = 0;
        while (whole < steps.size() &&
               groups({steps.begin(), steps.begin() + static_cast<long>(whole)}).size() <
                   bytes.size())
            ++whole;
        EXPECT_EQ(bytes, groups({steps.begin(), steps.begin() + static_cast<long>(whole)})) << what;
        // The write that failed was the one that would have crossed the limit: the file ends
        // inside the last buffer's length below it, and not past it.
        EXPECT_LE(bytes.size(), std::size_t{low.rlim_cur}) << what;
        EXPECT_GT(bytes.size() + sizeof(StrokeOutput::buffer), std::size_t{low.rlim_cur}) << what;
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

// Emptying slova.dat for a new drawing keeps the last one as slova.dat~, replacing an older
// backup; with nothing to keep nothing is copied. When the copy cannot be made, nothing at all
// is touched.
TEST_F(EditorMain, LastDrawingIsKeptBeforeTheFileIsEmptied) {
    const std::string drawing = groups({{10, 10, 20, 20}, {20, 20, 30, 25}});
    const struct {
        const char* name;
        bool exists;
        std::string before, backup_before;
        rlim_t limit;  // on the size of files written, 0 for none
        int status;
        std::string told, after, backup_after;
    } cases[] = {
        {"no file", false, "", "old", 0, 0, "", "", "old"},
        {"an empty file", true, "", "old", 0, 0, "", "", "old"},
        {"a drawing, no backup yet", true, drawing, "", 0, 0,
         "editor: the last drawing is kept as slova.dat~\n", "", drawing},
        {"a drawing over an older backup", true, drawing, "old", 0, 0,
         "editor: the last drawing is kept as slova.dat~\n", "", drawing},
        {"no room for the copy", true, drawing, "old", 100, 1,
         "editor: cannot keep the last drawing as slova.dat~: File too large; slova.dat is "
         "untouched\n",
         drawing, "old"},
    };
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const auto& c : cases) {
        std::remove("slova.dat");
        std::remove("slova.dat~");
        if (c.exists) writefile("slova.dat", c.before);
        if (!c.backup_before.empty()) writefile("slova.dat~", c.backup_before);
        play({});
        // Left at its default, which ends the process: the editor ignores it before it copies.
        std::signal(SIGXFSZ, SIG_DFL);
        if (c.limit != 0) {
            const rlimit low = {c.limit, saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &low);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(editormain(), c.status) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told) << c.name;
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(readfile("slova.dat"), c.after) << c.name;
        EXPECT_EQ(readfile("slova.dat~"), c.backup_after) << c.name;
    }
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 2"), 0) << "a temporary copy was left";
}

// A second editor in the directory is refused before it touches the file.
TEST_F(EditorMain, FileLockedByAnotherEditorIsLeftAlone) {
    const std::string drawing = groups({{10, 10, 20, 20}});
    writefile("slova.dat", drawing);
    const int other = open("slova.dat", O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    play({{10, 10, true, false}, {30, 10, true, false}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "editor: slova.dat is in use by another editor\n");
    EXPECT_EQ(readfile("slova.dat"), drawing);
    EXPECT_NE(access("slova.dat~", F_OK), 0);
    close(other);
}

// A pipe named slova.dat with no reader: the editor waits with its window answering, and a
// quit ends it normally. Once a reader has it, the groups go down the pipe.
TEST_F(EditorMain, PipeIsWaitedForWithoutBlocking) {
    std::remove("slova.dat");
    ASSERT_EQ(mkfifo("slova.dat", 0600), 0);
    play({});
    // The editor goes on looking at its window while it waits, and the quit it finds there
    // ends the wait: it returns only after the quit was posted.
    std::size_t polls = 0;
    bool quit_posted = false;
    headlessonpump([&](EventQueue& queue) {
        if (++polls == 20) {
            post(queue, WindowEventKind::quit);
            quit_posted = true;
        }
    });
    EXPECT_EQ(editormain(), 0);
    EXPECT_TRUE(quit_posted);

    const int reader = open("slova.dat", O_RDONLY | O_NONBLOCK);
    play({{99, 150, true, false}, {100, 150, true, false}});
    EXPECT_EQ(editormain(), 0);
    char bytes[200] = {};
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 60);
    EXPECT_STREQ(bytes, groups({{99, 150, 100, 150}}).c_str());
    close(reader);
    std::remove("slova.dat");
}

// A pipe whose reader stops reading never stops the editor: while the pipe is full the pen
// waits (no step is drawn or recorded, and none is lost), and once the reader reads again the
// drawing goes on from where the pen waited. Ending while groups still wait, the editor gives
// the reader a while to take them, then says the reader stopped, status 1.
TEST_F(EditorMain, PipeWhoseReaderStopsNeverStopsTheEditor) {
    std::vector<Sample> drag;
    std::vector<std::vector<int>> points;
    for (int i = 0; i < 300; ++i) {  // some 20 KB of groups, five pipes full
        drag.push_back({10 + 2 * i, 100 + (i % 2) * 50, true, false});
        points.push_back({drag.back().x, drag.back().y});
    }
    for (const bool reads_again : {true, false}) {
        const char* what = reads_again ? "a reader that reads again" : "a reader that stopped";
        std::remove("slova.dat");
        ASSERT_EQ(mkfifo("slova.dat", 0600), 0);
        const int reader = open("slova.dat", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);  // full after some 60 steps
        std::string received;
        const auto take = [&] {
            char chunk[4096];
            ssize_t count;
            while ((count = read(reader, chunk, sizeof chunk)) > 0)
                received.append(chunk, static_cast<std::size_t>(count));
        };
        play(drag);
        headlessonpump([&](EventQueue& queue) {
            script.play(queue);
            if (reads_again && script.held() >= 200) take();
        });
        testing::internal::CaptureStderr();
        const int status = editormain();
        const std::string told = testing::internal::GetCapturedStderr();
        take();
        close(reader);
        const auto path = penpath(received);
        ASSERT_FALSE(path.empty()) << what << ": not whole chained groups";
        EXPECT_EQ(path.front(), points.front()) << what;
        // Every step went from one point the pointer was seen at to a later one.
        auto seen = points.begin();
        for (const auto& point : path) {
            seen = std::find(seen, points.end(), point);
            ASSERT_NE(seen, points.end()) << what << ": a step to a point out of order";
        }
        if (reads_again) {
            EXPECT_EQ(status, 0) << what;
            EXPECT_EQ(told, "") << what;
            EXPECT_EQ(path.back(), points.back()) << what << ": the drag's end is missing";
            EXPECT_LT(path.size(), points.size()) << what << ": the pen never waited";
        } else {
            EXPECT_EQ(status, 1) << what;
            EXPECT_EQ(told, "editor: cannot write slova.dat: the reader stopped reading\n") << what;
        }
    }
    std::remove("slova.dat");
}

// An existing slova.dat that the editor may not write is told as such, not as one it could not
// create, and is left as it was. Root passes permission bits by, so for root it is made
// immutable instead.
TEST_F(EditorMain, ExistingFileThatCannotBeWrittenIsLeftAlone) {
    const std::string drawing = groups({{10, 10, 20, 20}});
    writefile("slova.dat", drawing);
    const bool root = geteuid() == 0;
    if (root && std::system("chattr +i slova.dat 2>/dev/null") != 0) {
        GTEST_SKIP() << "root may write any file, and this file system refuses chattr +i";
    }
    if (!root) {
        ASSERT_EQ(chmod("slova.dat", 0444), 0);
    }
    play({{10, 10, true, false}, {30, 10, true, false}});
    testing::internal::CaptureStderr();
    const int status = editormain();
    const std::string told = testing::internal::GetCapturedStderr();
    if (root) {
        ASSERT_EQ(std::system("chattr -i slova.dat"), 0);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(told, std::string("editor: cannot write slova.dat: ") +
                        (root ? "Operation not permitted" : "Permission denied") + "\n");
    EXPECT_EQ(readfile("slova.dat"), drawing);
    EXPECT_NE(access("slova.dat~", F_OK), 0);
}

// What a copy cut short by a kill left under the backup's temporary name is cleared by the
// next editor once it holds the lock, and by no one else; the user's files stay, whatever their
// names.
TEST_F(EditorMain, LeftoverOfAKilledCopyIsClearedByTheLockHolder) {
    const std::string drawing = groups({{10, 10, 20, 20}});
    writefile("slova.dat", drawing);
    const char* leftover = "slova.dat~.slova-tmp-k9Zq2a";
    const char* others[] = {"slova.dat~.backup", "slova.dat~.notes1", "slova.dat~.k9Zq2a",
                            "slova.dat~.slova-tmp-k9Zq2a~", "slova.dat.slova-tmp-k9Zq2a"};
    writefile(leftover, "half a copy");
    for (const char* other : others)
        writefile(other, "another file");
    const int holder = open("slova.dat", O_RDWR);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    play({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 1);  // in use
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(exists(leftover)) << "cleared while another editor may be copying";
    close(holder);
    play({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(editormain(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(exists(leftover));
    for (const char* other : others)
        EXPECT_EQ(readfile(other), "another file") << other;
    EXPECT_EQ(readfile("slova.dat~"), drawing);
}

// A pipe or a device named slova.dat~ is not a place for the last drawing, and opening it could
// wait on a reader for ever: the editor refuses it at once and touches nothing.
TEST_F(EditorMain, BackupNameThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string drawing = groups({{10, 10, 20, 20}});
    writefile("slova.dat", drawing);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    for (const auto& [make, name] : {std::pair{"mkfifo slova.dat~", "a pipe"},
                                     std::pair{"ln -s pipe slova.dat~", "a link to a pipe"}}) {
        ASSERT_EQ(std::system(make), 0);
        play({{10, 10, true, false}, {30, 10, true, false}});
        testing::internal::CaptureStderr();
        EXPECT_EQ(editormain(), 1) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "editor: cannot keep the last drawing as slova.dat~: not a regular file; "
                  "slova.dat is untouched\n")
            << name;
        EXPECT_EQ(readfile("slova.dat"), drawing) << name;
        struct stat status;
        EXPECT_TRUE(lstat("slova.dat~", &status) == 0 && !S_ISREG(status.st_mode)) << name;
        std::remove("slova.dat~");
    }
    std::remove("pipe");
    std::remove("slova.dat");
}

// The display going away mid-drag: every step drawn is saved, one line, status 3.
TEST_F(EditorMain, LostDisplayEndsWithTheStepsSaved) {
    std::vector<Sample> drag;
    for (int x = 10; x < 60; ++x)
        drag.push_back({x, 100, true, false});
    play(drag);
    headlessonpump([this](EventQueue& queue) {
        if (script.held() == 30) headlesslosedisplay();  // before the pointer moves to x = 40
        script.play(queue);
    });
    EXPECT_EXIT(editormain(), ::testing::ExitedWithCode(display_lost_status),
                "^editor: the connection to the display was lost\n$");
    std::vector<std::vector<int>> steps;
    for (int x = 11; x < 40; ++x)  // the steps of the passes made before the loss
        steps.push_back({x - 1, 100, x, 100});
    EXPECT_EQ(readfile("slova.dat"), groups(steps));
}

}  // namespace

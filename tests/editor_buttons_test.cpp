// The editor's middle button: it has no effect on the pen. Every drag, held alone or with the
// left or the right button, draws and writes exactly what the same drag without it does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "core/device.h"
#include "device/graphics.h"
#include "editor/editor.h"
#include "support/files.h"
#include "support/screen.h"

namespace {

struct Sample {
    int x, y;
    bool left, right, middle;
};

struct EditorButtons : OnScreen<ScreenMode::detected> {
    // What a run of passes leaves: the file's bytes and the screen.
    struct Outcome {
        std::string written;
        std::vector<std::uint8_t> pixels;
    };

    Outcome run(const std::vector<Sample>& samples, bool middle) {
        opentestscreen(ScreenMode::detected);
        drawgrid();
        Editor editor;
        EXPECT_EQ(openoutput(editor.out, [] { return false; }).outcome, OpenOutcome::opened);
        for (const Sample& s : samples) {
            postpointer(pendingevents(), s.x, s.y);
            postbuttons(pendingevents(), s.left, s.right, middle && s.middle);
            editorpass(editor);
        }
        closeoutput(editor.out);
        const Screen& screen = devicescreen();
        return {readfile("slova.dat"),
                {&screen.pixels[0][0], &screen.pixels[0][0] + sizeof screen.pixels}};
    }
};

TEST_F(EditorButtons, MiddleButtonHasNoEffectOnThePen) {
    const bool L = true, R = true, M = true, _ = false;
    const struct {
        const char* name;
        std::vector<Sample> samples;
    } cases[] = {
        {"held alone, it neither draws nor places the pen",
         {{10, 10, _, _, M},
          {40, 30, _, _, M},
          {80, 60, _, _, M},
          {90, 60, L, _, _},
          {95, 70, L, _, _}}},
        {"held with the left button, the pen draws as with the left alone",
         {{10, 10, L, _, M}, {40, 30, L, _, M}, {80, 60, L, _, _}, {90, 60, L, _, M}}},
        {"pressed and let go in a drag, the drag goes on",
         {{10, 10, L, _, _}, {20, 10, L, _, M}, {30, 10, L, _, _}, {40, 20, L, _, M}}},
        {"held with the right button, the pen moves as with the right alone",
         {{10, 10, L, _, _},
          {20, 20, L, _, _},
          {40, 40, _, R, M},
          {60, 60, _, R, M},
          {60, 60, L, _, _},
          {70, 65, L, _, _}}},
    };
    for (const auto& c : cases) {
        const Outcome without = run(c.samples, false);
        const Outcome with = run(c.samples, true);
        EXPECT_EQ(with.written, without.written) << c.name;
        EXPECT_TRUE(with.pixels == without.pixels) << c.name;
    }
    // The first case drew only after the left button came down: its middle drag left nothing.
    const Outcome alone = run({{10, 10, _, _, M}, {40, 30, _, _, M}}, true);
    EXPECT_EQ(alone.written, "");
}

}  // namespace

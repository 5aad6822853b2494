// The page's program: the start screen picks what runs, the editor or the viewer, each on the
// file system's slova.dat, which the page keeps in the browser's storage between visits. The
// editor is followed by the viewer on what was drawn, as on the desktop (a run that drew nothing
// goes back to the start screen); the viewer's Esc goes back to the start screen.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "actions.h"
#include "device/window.h"
#include "editor/editor.h"
#include "moment.h"
#include "strokes/strokes.h"
#include "viewer/viewer.h"
#include "viewer/viewtext.h"

namespace {

ViewMoment viewer_start;  // where the next viewer chosen on the start screen starts
std::string moment_text;  // the text last handed to the page

}  // namespace

extern "C" {

// The moment of the picture the viewer shows, as "FRAME:VIEW"; "" before its first frame or when
// no viewer runs. At that address until the next call.
EMSCRIPTEN_KEEPALIVE const char* webmoment() {
    const ViewMoment shown = shownmoment();
    moment_text = shown.frame > 0 ? formatlinkmoment(shown) : "";
    return moment_text.c_str();
}

// The next viewer the start screen's choice runs starts from the moment in webpagetext()
// ("FRAME:VIEW"), or from the start view when that is "". Returns "" when taken, or the reason it
// was not, at that address until the next call: the next viewer then starts from the start view.
EMSCRIPTEN_KEEPALIVE const char* webstartat() {
    viewer_start = ViewMoment{};
    moment_text.clear();
    const std::string_view text = pagetext();
    if (!text.empty() && !parselinkmoment(text, viewer_start, moment_text))
        viewer_start = ViewMoment{};
    return moment_text.c_str();
}

}  // extern "C"

// The number of records the loader takes from /incoming.dat: the page replaces the drawing with a
// link's or a file's bytes only when the programs would find strokes in them.
extern "C" EMSCRIPTEN_KEEPALIVE int webrecords() {
    static StrokeTable table;
    const LoadResult loaded = loadstrokes(table, "/incoming.dat");
    return loaded.error != 0 ? 0 : table.last + 1;
}

// clang-format off
// Waits for the start screen's choice; the page has put slova.dat in place for it.
EM_ASYNC_JS(int, waitforaction, (), {
    return await Module.slovaPage.nextaction();
});
// clang-format on

int main() {
    for (;;) {
        const int choice = waitforaction();
        // Each run starts as a fresh process would: no key, pointer or quit left from the last.
        resetinput();
        if (choice == action::draw) {
            const int status = editormain();
            const int drawn = EM_ASM_INT({ return Module.slovaPage.editorended($0); }, status);
            resetinput();
            // An empty run has nothing to view: the page goes back to its start screen.
            if (drawn == 0) continue;
        }
        // A moment given for the viewer serves the viewer chosen, not the one after the editor.
        const ViewMoment start = choice == action::view ? viewer_start : ViewMoment{};
        viewer_start = ViewMoment{};
        const int status = viewermain(start);
        EM_ASM({ Module.slovaPage.viewerended($0); }, status);
    }
}

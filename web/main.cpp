// The page's program: the start screen picks what runs, the editor or the viewer, each on the
// file system's slova.dat, which the page keeps in the browser's storage between visits. The
// editor is followed by the viewer on what was drawn, as on the desktop; the viewer's Esc goes
// back to the start screen.
#include <emscripten.h>

#include "actions.h"
#include "device/window.h"
#include "editor/editor.h"
#include "strokes/strokes.h"
#include "viewer/viewer.h"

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
            EM_ASM({ Module.slovaPage.editorended($0); }, status);
            resetinput();
        }
        const int status = viewermain();
        EM_ASM({ Module.slovaPage.viewerended($0); }, status);
    }
}

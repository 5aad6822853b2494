// The editor's main routine.
#include "editor/editor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "files/errors.h"
#include "strokes/strokes.h"

void drawgrid() {
    setcolor(1);  // blue
    for (int x = 0; x <= 630; x += 10)
        line(x, 0, x, 480);
    for (int y = 0; y <= 470; y += 10)
        line(0, y, 640, y);
    setcolor(10);  // light green
    for (int x = 0; x <= 600; x += 50)
        line(x, 0, x, 480);
    for (int y = 0; y <= 450; y += 50)
        line(0, y, 640, y);
    setcolor(12);  // light red
    line(0, 300, 640, 300);
    line(100, 0, 100, 480);
}

namespace {

Editor current;  // the run's state, also reached when the display is lost

// Told once, at the first failed write: on stderr, and in the window's title while it is open.
void reportloss(Editor& editor, bool window = true) {
    if (editor.loss_reported) return;
    editor.loss_reported = true;
    std::fprintf(stderr, "editor: cannot write %s: %s\n", stroke_file_name,
                 outputfailure(editor.out));
    if (window) settitlenote("drawing no longer saved");
}

// When the display goes away the file is all that is left to finish; no window call is made.
int savewhendisplaylost() {
    if (!closeoutput(current.out)) {
        reportloss(current, false);
        return 1;
    }
    return display_lost_status;
}

// While a pipe named slova.dat has no reader: the window answers, and a key or a quit ends it.
bool waitforreader() {
    if (kbhit()) {
        getch();
        return false;
    }
    return !quitrequested();
}

}  // namespace

void editorpass(Editor& editor) {
    PointerSample& p = editor.pointer;
    PenState& pen = editor.pen;
    mousestatus(&p.x, &p.y, &p.left, &p.right, &p.middle);
    if (p.left) {
        if (!pen.started) {
            pen.started = true;
            pen.px = p.x;
            pen.py = p.y;
        }
        setcolor(15);
        Appended appended = Appended::yes;
        if (pen.px != p.x || pen.py != p.y) {
            appended = appendgroup(editor.out, pen.px, pen.py, p.x, p.y);
            // While a full pipe takes nothing the pen waits where it is: the step is drawn
            // and recorded, from there, on a pass when the pipe has room again.
            if (appended != Appended::pipe_full) line(pen.px, pen.py, p.x, p.y);
            if (appended == Appended::failed) reportloss(editor);
        }
        if (appended != Appended::pipe_full) {
            pen.px = p.x;
            pen.py = p.y;
        }
    } else if (editor.out.used > 0 && !flushoutput(editor.out)) {
        reportloss(editor);
    }
    if (p.right && !p.left) {
        pen.px = p.x;
        pen.py = p.y;
    }
    putpixel(p.x, p.y, 11);  // light cyan
    putpixel(p.x, p.y, 0);
}

int editormain() {
    current = Editor{};

    setwindowtitle("editor");
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    setcolor(15);
    mousereset();
    current.pen.started = false;
    drawgrid();
    const OpenResult opened = openoutput(current.out, waitforreader);
    switch (opened.outcome) {
        case OpenOutcome::opened:
            break;
        case OpenOutcome::abandoned:
            closegraph();
            return 0;
        case OpenOutcome::in_use:
            closegraph();
            std::fprintf(stderr, "editor: %s is in use by another editor\n", stroke_file_name);
            return 1;
        case OpenOutcome::cannot_keep:
            closegraph();
            std::fprintf(stderr,
                         "editor: cannot keep the last drawing as %s: %s; %s is untouched\n",
                         backup_file_name, failuretext(opened.error), stroke_file_name);
            return 1;
        case OpenOutcome::cannot_create:
        case OpenOutcome::cannot_write:
            closegraph();
            std::fprintf(stderr, "editor: cannot %s %s: %s\n",
                         opened.outcome == OpenOutcome::cannot_create ? "create" : "write",
                         stroke_file_name, std::strerror(opened.error));
            return 1;
    }
    if (opened.kept)
        std::fprintf(stderr, "editor: the last drawing is kept as %s\n", backup_file_name);
    ondisplaylost(savewhendisplaylost);

    while (!kbhit() && !quitrequested())
        editorpass(current);
    if (!quitrequested()) getch();  // any key; of an extended key only its 0

    closegraph();
    ondisplaylost(nullptr);
    if (!closeoutput(current.out)) {
        reportloss(current, false);
        return 1;
    }
    return 0;
}

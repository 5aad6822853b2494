// The editor's main routine.
#include "editor/editor.h"

#include <cerrno>
#include <cstring>

#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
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
        if (pen.px != p.x || pen.py != p.y) {
            line(pen.px, pen.py, p.x, p.y);
            writegroup(editor.out, pen.px, pen.py, p.x, p.y);
            if (editor.write_error == 0 && std::ferror(editor.out))
                editor.write_error = errno != 0 ? errno : EIO;
        }
        pen.px = p.x;
        pen.py = p.y;
    }
    if (p.right && !p.left) {
        pen.px = p.x;
        pen.py = p.y;
    }
    putpixel(p.x, p.y, 11);  // light cyan
    putpixel(p.x, p.y, 0);
}

int editormain() {
    static Editor editor;
    editor = Editor{};

    setwindowtitle("editor");
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    setcolor(15);
    mousereset();
    editor.pen.started = false;
    drawgrid();
    editor.out = std::fopen(stroke_file_name, "w");
    if (editor.out == nullptr) {
        const int error = errno;
        closegraph();
        std::fprintf(stderr, "editor: cannot create %s: %s\n", stroke_file_name,
                     std::strerror(error));
        return 1;
    }
    std::setvbuf(editor.out, editor.buffer, _IOFBF, sizeof editor.buffer);

    while (!kbhit() && !quitrequested())
        editorpass(editor);
    if (!quitrequested()) getch();  // any key; of an extended key only its 0

    closegraph();
    errno = 0;
    if (std::fclose(editor.out) != 0 && editor.write_error == 0)
        editor.write_error = errno != 0 ? errno : EIO;
    if (editor.write_error != 0) {
        std::fprintf(stderr, "editor: cannot write %s: %s\n", stroke_file_name,
                     std::strerror(editor.write_error));
        return 1;
    }
    return 0;
}

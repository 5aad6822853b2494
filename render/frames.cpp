// render's frame loop: the viewer's frame routine, run on the headless screen.
#include "render/frames.h"

#include "device/console.h"
#include "device/graphics.h"
#include "viewer/viewer.h"

bool drawframes(const StrokeTable& table, long long first, long long count, long long step,
                const FrameSink& take, const SkipSink& skipping, const ViewMoment& start) {
    ViewState view = start.view;
    bool running = true;  // no key reaches the headless screen: the viewer never stops
    long long next = first;
    if (start.frame > 0) {
        // The start's own frame: its view as given, with that frame's phase and scale.
        view = viewatframe(view, start.frame);
        if (first == start.frame && count > 0) {
            if (quitrequested()) return false;
            cleardevice();
            drawpicture(view, table);
            if (!take(start.frame, devicescreen())) return false;
            next += step;
            --count;
        }
    }
    for (long long frame = start.frame + 1; count > 0; ++frame) {
        if (quitrequested()) return false;
        if (frame < next) {
            skipview(view);  // a frame not wanted: its picture leaves nothing behind
            if (frame % skip_report == 0 && skipping) skipping(frame);
            continue;
        }
        viewerframe(view, table, running);
        if (!take(frame, devicescreen())) return false;
        next += step;
        --count;
    }
    return true;
}

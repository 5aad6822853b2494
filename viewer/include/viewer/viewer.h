// The viewer: loads the colour ramp and "slova.dat", then shows the strokes as a spinning,
// pulsing, colour-cycling extruded wireframe, one frame per display refresh, until Esc.
#pragma once

#include "strokes/strokes.h"
#include "viewer/transform.h"

// Opens the 256-colour mode ("SVGA256", mode 2) and loads the colour ramp.
void openviewerscreen();

// One code read from the console, by the key table; Esc clears `running`.
void applykey(ViewState& view, bool& running, int code);

// The scale of the frame whose phase is `phase`: |sin(phase * 3.14 / 180) * 500|.
double pulsescale(double phase);

// The animation's step at the start of every frame: phase, scale and spin. With no key pressed
// this is all that carries over from one frame to the next.
void advanceview(ViewState& view);

// The same step for a frame that is not drawn: phase and spin only. The scale is set anew at the
// start of every frame, so a frame skipped needs none, and the skip costs no sine.
void skipview(ViewState& view);

// The picture of `view` as it stands, on the screen just cleared: the phase's colour, then the
// strokes.
void drawpicture(const ViewState& view, const StrokeTable& table);

// One frame: phase, scale and spin, clear, at most one key, colour, strokes.
void viewerframe(ViewState& view, const StrokeTable& table, bool& running);

// One frame with no key: phase, scale and spin, clear, colour, strokes.
void keylessframe(ViewState& view, const StrokeTable& table);

// The codes typed while the drawing loads, for the first frames to take one by one, in the
// order the console gives them: as many keystrokes as the console keeps (an extended key's two
// codes are one keystroke); more typed meanwhile are dropped, as the console drops them.
class TypedCodes {
  public:
    void add(int code);
    bool empty() const { return next_ == count_; }
    int take() { return codes_[next_++]; }  // only when not empty

  private:
    static constexpr int keystrokes = 15;
    int codes_[2 * keystrokes] = {};
    int count_ = 0, next_ = 0, keystrokes_ = 0;
    bool second_due_ = false;   // the last code was an extended key's 0
    bool second_kept_ = false;  // and that key was kept
};

// Reads `path` into `table` on the open screen, the window answering meanwhile: a code 27 (Esc)
// or a quit ends the wait (`abandoned`); every other code typed goes to `typed`, or is dropped
// when it is null. Abandoned, or when the file could not be read, the screen is closed. The
// outcome is told on stderr under `program`'s name (strokes/report.h).
LoadResult loaddrawing(StrokeTable& table, const char* path, const char* program,
                       TypedCodes* typed);

// The whole program; returns the exit status.
int viewermain();

// A picture's moment as text: the frame and the view as that frame was drawn, its angles after
// the frame's spin and key, its offsets and depth. With the frame these decide the picture (the
// phase and the scale follow from the frame), so the text makes the same picture again wherever
// it is read: in render's --view, the saved picture's line, a shared link.
//
// The view is seven whole numbers joined by commas, "A,B,C,X,Y,Z,T": the three angles (anglex,
// angley, anglez) and the offsets and depth (offsetx, offsety, offsetz, depth), as in
// "90,2366,180,100,100,-100,20". Every angle a viewer reaches is a whole number (the start
// values are, and every step adds 2 or 5), and a whole number of at most 2^24 is an exact
// single-precision value, so the text gives back the very bits. Plain C++ only: the page reads
// it too.
#pragma once

#include <string>
#include <string_view>

#include "viewer/transform.h"

// The largest angle taken, either sign: 2^25, where the spin's steps of 2 stop adding.
constexpr long long largest_angle = 1LL << 25;
// The highest frame number taken: the frames a 32-bit count holds.
constexpr long long last_view_frame = 2147483647;

// A frame and the view as that frame was drawn. Frame 0 with the start view is the moment before
// the first frame, where every run of the animation starts.
struct ViewMoment {
    long long frame = 0;
    ViewState view;
};

// The angles, offsets and depth of `view` in the form above.
std::string formatview(const ViewState& view);

// Reads the form above into the angles, offsets and depth of `view` (its phase and scale are
// left as they are). False, with `view` unchanged and a one-line reason in `problem` that names
// the value that is wrong ("anglez 1.5 is not a whole number"), when the text is not seven
// whole numbers, an angle is beyond 2^25 or has no exact single-precision value, or an offset
// or the depth is beyond 16 bits.
bool parseview(std::string_view text, ViewState& view, std::string& problem);

// Reads a frame number, 1 to last_view_frame, digits only. False with a reason in `problem`.
bool parseframe(std::string_view text, long long& frame, std::string& problem);

// The view as frame `frame` was drawn with the angles, offsets and depth of `view`: the phase
// and the scale of that frame added, exactly as the viewer's frames reach them.
ViewState viewatframe(const ViewState& view, long long frame);

// "frame N, view A,B,C,X,Y,Z,T": the note of a saved picture.
std::string formatmoment(long long frame, const ViewState& view);

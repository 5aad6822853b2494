// A picture's moment as the page's links and the program exchange it: "FRAME:VIEW", the frame
// and the view as that frame was drawn ("1133:90,2366,180,100,100,-100,20"), and the buffer
// through which the page hands such a text to the program.
#pragma once

#include <string>
#include <string_view>

#include "viewer/viewtext.h"

// "FRAME:VIEW" of `moment`.
std::string formatlinkmoment(const ViewMoment& moment);

// Reads "FRAME:VIEW" into `moment`; false, with `moment` unchanged and the reason in `problem`
// (which names the value that is wrong), when either part is not what a viewer reaches.
bool parselinkmoment(std::string_view text, ViewMoment& moment, std::string& problem);

// The text the page last put in webpagetext().
std::string_view pagetext();

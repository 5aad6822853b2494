// Saving the screen as a picture file: "PROGRAM-NNN.png" in the current directory (see png.h for
// the format), numbered one above the highest such file already there (001 when there is none;
// more digits past 999). An existing file is never replaced: the picture is written whole under a
// temporary name and takes its name only while that is free, with mode 0666 less the umask; a
// picture whose writing failed leaves no file.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <string>

#include "device/screen.h"

// Saves `screen` and returns the line that reports it, without a line break:
// "PROGRAM: saved NAME", or "PROGRAM: cannot save NAME: REASON".
std::string savescreenshot(const char* program, const Screen& screen);

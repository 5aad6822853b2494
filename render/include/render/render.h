// render: draws the viewer's animation of a stroke file on the headless screen, by the viewer's
// own frame routine, and writes the frames as one looping animated GIF or as PNG files. Frame N
// is the picture the viewer shows at its frame N when no key is pressed.
//
// Every file is written under a temporary name beside its target and renamed onto it when
// complete, with the mode the umask gives a new file; a failed or interrupted run leaves no
// partial file and an existing output untouched. An output that is the input file is refused.
// Exit statuses: 0 done, 1 a file could not be read or written or the run was interrupted, 2 a
// usage error or an output that would replace the input.
#pragma once

// The whole program; returns the exit status.
int rendermain(int argc, char* argv[]);

// The console keyboard, fed by the window's keys: PC key codes, one per read; an extended key
// gives two reads, 0 and then its code. At most 15 keystrokes wait; more are dropped.
#pragma once

// True when a code is waiting. Also lets the window catch up with its events.
bool kbhit();

// Takes the next code, waiting for one if none is there (returns 27 if the program is asked to
// quit while it waits).
int getch();

// True once the user closed the window, pressed a break key (Ctrl+C, Ctrl+Break) or the
// process got SIGINT, SIGTERM, SIGHUP or SIGQUIT. Programs end through their normal end when it
// is set.
bool quitrequested();

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT set quitrequested rather than end the process,
// as they do anyway once the graphics mode opens. A program that must end through its normal end
// on a signal that comes at any moment, even before its window opens, calls this first.
void catchquitsignals();

// The editor's side of "slova.dat": whatever ends the editor and whatever the disk does, the file
// holds whole groups at every instant. Groups wait in a 512-byte buffer, which is written out
// only as whole groups, and each write reaches the disk whole or not at all. One editor at a
// time writes the file, and the drawing it held before is kept as "slova.dat~".
//
// A pipe, a terminal or any other character device is written without blocking, so a reader
// that stops reading never stops the editor: each write is at most the 512 bytes of the buffer,
// under the pipe's atomic limit, so it goes in whole or not at all (a terminal may take part,
// and the rest follows in order), and while it takes nothing the groups wait in the buffer and a
// new step waits with them (appendgroup says so, and the caller keeps its pen where it was).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr const char* backup_file_name = "slova.dat~";

// The error of a pipe whose reader took nothing for reader_patience_ms at the end (a reader
// that goes on taking bytes, however slowly, is waited for).
constexpr int reader_stopped = -1;
constexpr int reader_patience_ms = 2000;

struct StrokeOutput {
    int fd = -1;
    bool regular = false;      // a regular file: space is reserved first, a failure is cut back
    bool nonblocking = false;  // a pipe or a device: when it takes nothing, the groups wait
    char buffer[512];          // whole groups not yet written
    std::size_t used = 0;      // bytes of them
    off_t saved = 0;           // bytes that reached the file: whole groups
    int error = 0;             // errno of the first failed write, or reader_stopped; nothing is
                               // written after it
};

// The reason of a failed write, for a message.
const char* outputfailure(const StrokeOutput& out);

enum class Appended {
    yes,
    pipe_full,  // the buffer is full and the pipe takes nothing now: the step was not taken
    failed,     // a write has failed, now or before: the step is on the screen only
};

// Appends the group for one step. The waiting groups are written out first when this one
// would not fit whole beside them.
Appended appendgroup(StrokeOutput& out, std::int16_t px, std::int16_t py, std::int16_t x,
                     std::int16_t y);

// Writes out the waiting groups, whole or not at all: the space is reserved before the write,
// so a full disk refuses all of it, and a write that fails part-way is cut back to the groups
// before it. A full pipe leaves them waiting (`used` stays). False once a write has failed,
// now or before.
bool flushoutput(StrokeOutput& out);

// Writes out what waits and closes the file; false when any write failed. A pipe's reader is
// waited for while it takes bytes; once it has taken nothing for reader_patience_ms, the error
// is reader_stopped.
bool closeoutput(StrokeOutput& out);

enum class OpenOutcome {
    opened,
    abandoned,      // `waiting` said to stop while a pipe had no reader
    cannot_create,  // there was no file, and none could be made (error says why)
    cannot_write,   // the file is there but could not be opened for writing or emptied
    in_use,         // another editor holds the file
    cannot_keep,    // the last drawing could not be copied (error says why); nothing touched
};

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::opened;
    int error = 0;
    bool kept = false;  // the file held a drawing, now in "slova.dat~"
};

// Opens "slova.dat" for a new drawing: locked against other editors for as long as it stays
// open, its drawing (if any) copied to "slova.dat~", then emptied. The lock holder is the only
// one that makes the copy, so it also clears away what a copy cut short by a kill left. A pipe is
// waited for without blocking, `waiting` being called between looks (false: stop); a pipe or device
// is neither copied nor emptied.
OpenResult openoutput(StrokeOutput& out, const std::function<bool()>& waiting);

// The editor's side of "slova.dat": whatever ends the editor and whatever the disk does, the file
// holds whole groups at every instant. Groups wait in a 512-byte buffer, which is written out
// only as whole groups, and each write reaches the disk whole or not at all. One editor at a
// time writes the file, and the drawing it held before is kept as "slova.dat~".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr const char* backup_file_name = "slova.dat~";

struct StrokeOutput {
    int fd = -1;
    bool regular = false;  // a regular file: space is reserved first, a failure is cut back
    char buffer[512];      // whole groups not yet written
    std::size_t used = 0;  // bytes of them
    off_t saved = 0;       // bytes that reached the file: whole groups
    int error = 0;         // errno of the first failed write; nothing is written after it
};

// Appends the group for one step. The waiting groups are written out first when this one
// would not fit whole beside them. False once a write has failed, now or before.
bool appendgroup(StrokeOutput& out, std::int16_t px, std::int16_t py, std::int16_t x,
                 std::int16_t y);

// Writes out the waiting groups, whole or not at all: the space is reserved before the write,
// so a full disk refuses all of it, and a write that fails part-way is cut back to the groups
// before it. False once a write has failed, now or before.
bool flushoutput(StrokeOutput& out);

// Writes out what waits and closes the file; false when any write failed.
bool closeoutput(StrokeOutput& out);

enum class OpenOutcome {
    opened,
    abandoned,      // `waiting` said to stop while a pipe had no reader
    cannot_create,  // the file could not be opened or emptied (error says why)
    in_use,         // another editor holds the file
    cannot_keep,    // the last drawing could not be copied (error says why); nothing touched
};

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::opened;
    int error = 0;
    bool kept = false;  // the file held a drawing, now in "slova.dat~"
};

// Opens "slova.dat" for a new drawing: locked against other editors for as long as it stays
// open, its drawing (if any) copied to "slova.dat~", then emptied. A pipe is waited for
// without blocking, `waiting` being called between looks (false: stop); a pipe or device is
// neither copied nor emptied.
OpenResult openoutput(StrokeOutput& out, const std::function<bool()>& waiting);

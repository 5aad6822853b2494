// Writing and reading the stroke file "slova.dat".
#include "strokes/strokes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "files/errors.h"

StrokeGroup makegroup(std::int16_t px, std::int16_t py, std::int16_t x, std::int16_t y) {
    // The conversions to 16 bits wrap: the file's coordinates are 16-bit integers.
    const auto us = static_cast<std::int16_t>(300 - px);
    const auto vs = static_cast<std::int16_t>(py - 100);
    const auto ue = static_cast<std::int16_t>(300 - x);
    const auto ve = static_cast<std::int16_t>(y - 100);
    StrokeGroup group;
    group.records[front_edge] = {us, vs, ue, ve};
    group.records[back_edge] = {us, vs, ue, ve};
    group.records[start_edge] = {us, vs, us, vs};
    group.records[end_edge] = {ue, ve, ue, ve};
    return group;
}

std::size_t formatgroup(char (&text)[group_text_size], std::int16_t px, std::int16_t py,
                        std::int16_t x, std::int16_t y) {
    const StrokeGroup g = makegroup(px, py, x, y);
    const StrokeRecord* r = g.records;
    const int length =
        std::snprintf(text, sizeof text,
                      "%d %d %d %d\r\n%d %d %d %d\r\n%d %d %d %d\r\n%d %d %d %d\r\n",  //
                      r[0].a, r[0].b, r[0].c, r[0].d, r[1].a, r[1].b, r[1].c, r[1].d,  //
                      r[2].a, r[2].b, r[2].c, r[2].d, r[3].a, r[3].b, r[3].c, r[3].d);
    return static_cast<std::size_t>(length);
}

void writegroup(std::FILE* stream, std::int16_t px, std::int16_t py, std::int16_t x,
                std::int16_t y) {
    char text[group_text_size];
    std::fwrite(text, 1, formatgroup(text, px, py, x, y), stream);
}

namespace {

// Bytes as a text-mode stream delivers them: carriage returns vanish, a 1Ah byte is the end of
// the file. The bytes come from memory or, in chunks, from an open file.
struct ByteSource {
    const unsigned char* next = nullptr;   // first unread byte of the current chunk
    const unsigned char* end = nullptr;    // one past the current chunk
    int fd = -1;                           // where further chunks come from; -1 for memory
    bool pipe = false;                     // fd may have nothing to give yet: poll it
    const LoadWaiting* waiting = nullptr;  // called while bytes are awaited; may be empty
    unsigned char* buffer = nullptr;       // chunk storage for a file
    std::size_t capacity = 0;              // bytes in buffer
    bool read_any = false;                 // a chunk has been read
    bool ended = false;                    // no further bytes: all used, 1Ah met or read error
    bool eof = false;                      // the scanner's end-of-file indicator
    bool abandoned = false;                // `waiting` asked to stop
    int error = 0;                         // errno of a failed read, 0 otherwise
};

constexpr int end_of_file = -1;
constexpr unsigned char end_of_file_byte = 0x1A;  // Ctrl-Z
constexpr int poll_ms = 10;  // a pipe with nothing to give is looked at again this often

bool keepwaiting(ByteSource& src) {
    if (src.waiting == nullptr || !*src.waiting || (*src.waiting)()) return true;
    src.abandoned = true;
    return false;
}

// Waits until the pipe has bytes or its writer has gone, asking `waiting` in between.
bool awaitbytes(ByteSource& src) {
    const bool asking = src.waiting != nullptr && *src.waiting;
    for (;;) {
        pollfd watched = {src.fd, POLLIN, 0};
        const int ready = poll(&watched, 1, asking ? poll_ms : -1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            src.error = errno;
            return false;
        }
        if (!keepwaiting(src)) return false;
    }
}

// Fetches the next chunk of the file; false when there is none. Between chunks the loader
// lets `waiting` run, so a long file never holds up its caller for long.
bool refill(ByteSource& src) {
    if (src.fd < 0 || src.ended) return false;
    if (src.read_any && !keepwaiting(src)) {
        src.ended = true;
        return false;
    }
    for (;;) {
        if (src.pipe && !awaitbytes(src)) break;
        const ssize_t count = read(src.fd, src.buffer, src.capacity);
        if (count > 0) {
            src.read_any = true;
            src.next = src.buffer;
            src.end = src.buffer + count;
            return true;
        }
        if (count == 0) break;
        if (errno == EINTR) {
            if (!keepwaiting(src)) break;
            continue;
        }
        if (errno == EAGAIN && src.pipe) continue;
        src.error = failurereason();
        break;
    }
    src.ended = true;
    return false;
}

// The next character past carriage returns and chunk ends, or end_of_file. Looking past the
// end sets the end-of-file indicator, which the loader's loop tests: a number that ends at the
// file's last byte has looked one past it.
int peekslow(ByteSource& src) {
    for (;;) {
        if (src.next == src.end && !refill(src)) {
            src.ended = true;
            src.eof = true;
            return end_of_file;
        }
        const unsigned char c = *src.next;
        if (c == '\r') {
            ++src.next;
            continue;
        }
        if (c == end_of_file_byte) {
            src.next = src.end;
            src.ended = true;
            src.eof = true;
            return end_of_file;
        }
        return c;
    }
}

// The next character without taking it; the common case stays inline.
inline int peekchar(ByteSource& src) {
    if (src.next != src.end) {
        const unsigned char c = *src.next;
        if (c != '\r' && c != end_of_file_byte) return c;
    }
    return peekslow(src);
}

void takechar(ByteSource& src) { ++src.next; }

// The C locale's white space; carriage returns never get this far.
bool iswhite(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isdecimal(int c) { return c >= '0' && c <= '9'; }
bool issign(int c) { return c == '+' || c == '-'; }

enum class Conversion { done, input_failure, matching_failure };

// One "%d": white space, an optional sign, decimal digits. The value is kept modulo 2^16 (a
// record's values are 16-bit: 70000 reads as 4464); a failed conversion leaves the target alone.
Conversion readnumber(ByteSource& src, std::int16_t& target) {
    int c = peekchar(src);
    while (iswhite(c)) {
        takechar(src);
        c = peekchar(src);
    }
    if (c == end_of_file) return Conversion::input_failure;
    const bool negative = c == '-';
    if (issign(c)) {
        takechar(src);
        c = peekchar(src);
    }
    if (!isdecimal(c)) return Conversion::matching_failure;  // the sign stays taken
    std::uint16_t value = 0;
    do {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
        takechar(src);
        c = peekchar(src);
    } while (isdecimal(c));
    target = static_cast<std::int16_t>(negative ? static_cast<std::uint16_t>(0u - value) : value);
    return Conversion::done;
}

// One "%d %d %d %d" into the four targets; returns how many numbers were converted (0..4).
// The format's blanks skip what each "%d" would skip anyway, so they need no code of their own.
int readrecord(ByteSource& src, std::int16_t (&targets)[4]) {
    for (int i = 0; i < 4; ++i) {
        const Conversion result = readnumber(src, targets[i]);
        if (result == Conversion::done) continue;
        // A character no number can begin with is never taken by a read, and the end of the
        // file never comes after it, so the reads would fail on it for ever: it ends the file.
        // After a lone sign a blank or another sign may follow; the next read takes those, so
        // reading goes on.
        if (result == Conversion::matching_failure) {
            const int c = peekchar(src);
            if (!iswhite(c) && !issign(c)) src.eof = true;
        }
        return i;
    }
    return 4;
}

// Groups of four reads with the end of the file tested only between groups, so the table
// always holds whole groups, and the table's limit. Returns true when another number lay beyond a
// full table.
bool readstrokes(ByteSource& src, StrokeTable& table) {
    std::int16_t targets[4] = {0, 0, 0, 0};  // kept from one record to the next
    bool converted = false;                  // some number was read at all
    int count = 0;                           // records stored
    table.last = -1;
    while (!src.eof && count < stroke_table_size) {
        for (int i = 0; i < 4; ++i) {
            if (readrecord(src, targets) > 0) converted = true;
            table.records[count++] = {targets[0], targets[1], targets[2], targets[3]};
        }
    }
    // A file with no number in it would give one group of zeros; it gives an empty table.
    if (converted) table.last = static_cast<std::int16_t>(count - 1);
    // A full table ends the reading between groups; anything a further group would convert is
    // lost and reported. Groups that only repeat the last record lose nothing.
    while (!src.eof) {
        std::int16_t spare[4] = {targets[0], targets[1], targets[2], targets[3]};
        if (readrecord(src, spare) > 0) return true;
    }
    return false;
}

constexpr std::size_t chunk_size = 64 * 1024;  // bytes read from the file at a time

}  // namespace

LoadResult loadstrokes(StrokeTable& table, const char* path, const LoadWaiting& waiting) {
    LoadResult result;
    table.last = -1;
    // Without O_NONBLOCK, opening a pipe waits for a writer, with nothing to break the wait.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno != 0 ? errno : ENOENT;
        return result;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        result.error = errno;
        close(fd);
        return result;
    }
    unsigned char buffer[chunk_size];
    ByteSource src;
    src.fd = fd;
    src.pipe = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
    src.waiting = &waiting;
    src.buffer = buffer;
    src.capacity = chunk_size;
    const bool truncated = readstrokes(src, table);
    close(fd);
    if (src.error != 0 || src.abandoned) {
        table.last = -1;
        result.error = src.abandoned ? 0 : src.error;
        result.abandoned = src.abandoned;
        return result;
    }
    result.truncated = truncated;
    return result;
}

bool parsestrokes(std::string_view bytes, StrokeTable& table) {
    ByteSource src;
    src.next = reinterpret_cast<const unsigned char*>(bytes.data());
    src.end = src.next + bytes.size();
    return readstrokes(src, table);
}

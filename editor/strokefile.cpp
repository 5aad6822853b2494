// Writing "slova.dat" as whole groups, its lock and its backup.
#include "editor/strokefile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/errors.h"
#include "files/outputfile.h"
#include "strokes/strokes.h"

namespace {

bool failwrite(StrokeOutput& out, int error) {
    out.error = failurereason(error);
    out.used = 0;
    // A write cut short by the disk leaves part of a group behind it: take it back.
    if (out.regular) (void)ftruncate(out.fd, out.saved);
    return false;
}

// Writes all of `size` bytes; false with errno set when that fails.
bool writeall(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

OpenResult failopen(OpenOutcome outcome, int error, int fd) {
    if (fd >= 0) close(fd);
    return {outcome, error, false};
}

// A pipe named "slova.dat" is opened once a reader has it open; until then the open fails at
// once, and `waiting` decides whether to look again.
OpenResult openpipe(StrokeOutput& out, const std::function<bool()>& waiting) {
    for (;;) {
        const int fd = open(stroke_file_name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // A reader that goes away makes the next write fail, instead of ending the editor.
            std::signal(SIGPIPE, SIG_IGN);
            out.fd = fd;
            out.nonblocking = true;  // and it stays so
            return {};
        }
        if (errno != ENXIO) return failopen(OpenOutcome::cannot_create, errno, -1);
        if (!waiting()) return {OpenOutcome::abandoned, 0, false};
    }
}

}  // namespace

const char* outputfailure(const StrokeOutput& out) {
    return out.error == reader_stopped ? "the reader stopped reading" : std::strerror(out.error);
}

bool flushoutput(StrokeOutput& out) {
    if (out.error != 0) return false;
    if (out.used == 0) return true;
    if (out.nonblocking) {
        // One write of at most 512 bytes: a pipe takes it whole or, when full, not at all.
        const ssize_t written = write(out.fd, out.buffer, out.used);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            return failwrite(out, errno);
        }
        // A device that takes part: the rest waits for the next write, in order.
        const auto taken = static_cast<std::size_t>(written);
        std::memmove(out.buffer, out.buffer + taken, out.used - taken);
        out.used -= taken;
        out.saved += static_cast<off_t>(taken);
        return true;
    }
    // Reserved first: a disk without room for all of it refuses before a byte is written. A build
    // for a file system without the call (SLOVA_NO_SPACE_RESERVATION: the page's lives in memory)
    // writes as on a disk that does not support it.
#ifndef SLOVA_NO_SPACE_RESERVATION
    if (out.regular &&
        fallocate(out.fd, FALLOC_FL_KEEP_SIZE, out.saved, static_cast<off_t>(out.used)) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return failwrite(out, errno);
    }
#endif
    if (!writeall(out.fd, out.buffer, out.used)) return failwrite(out, errno);
    out.saved += static_cast<off_t>(out.used);
    out.used = 0;
    return true;
}

Appended appendgroup(StrokeOutput& out, std::int16_t px, std::int16_t py, std::int16_t x,
                     std::int16_t y) {
    if (out.error != 0) return Appended::failed;
    char text[group_text_size];
    const std::size_t size = formatgroup(text, px, py, x, y);
    if (out.used + size > sizeof out.buffer) {
        if (!flushoutput(out)) return Appended::failed;
        if (out.used + size > sizeof out.buffer) return Appended::pipe_full;
    }
    std::memcpy(out.buffer + out.used, text, size);
    out.used += size;
    return Appended::yes;
}

namespace {

long long monotonicms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Bytes the pipe holds that its reader has not taken yet, or -1 when that cannot be told.
int unread(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// What still waits for a full pipe or terminal is given to its reader as it makes room, for as long
// as the reader goes on taking bytes: a reader is given up on only when it took nothing for
// reader_patience_ms. A pipe itself tells what its reader takes, as a slow reader may take
// bytes for seconds before a whole write of ours fits (the pipe frees its room a page at a
// time). After that the groups are lost, and said to be.
void drainpipe(StrokeOutput& out) {
    constexpr int look_ms = 50;  // how often the pipe is looked at while it stays full
    long long deadline = monotonicms() + reader_patience_ms;
    int held = unread(out.fd);
    while (out.error == 0 && out.used > 0) {
        const long long left = deadline - monotonicms();
        if (left <= 0) {
            out.error = reader_stopped;
            out.used = 0;
            return;
        }
        pollfd watched = {out.fd, POLLOUT, 0};
        const std::size_t waiting = out.used;
        if (poll(&watched, 1, static_cast<int>(std::min<long long>(left, look_ms))) > 0)
            flushoutput(out);
        const int now = unread(out.fd);
        if (out.used < waiting || (now >= 0 && held >= 0 && now < held))
            deadline = monotonicms() + reader_patience_ms;
        held = now;
    }
}

}  // namespace

bool closeoutput(StrokeOutput& out) {
    if (out.fd < 0) return out.error == 0;
    flushoutput(out);
    if (out.nonblocking) drainpipe(out);
    if (close(out.fd) != 0 && out.error == 0) out.error = failurereason();
    out.fd = -1;
    return out.error == 0;
}

OpenResult openoutput(StrokeOutput& out, const std::function<bool()>& waiting) {
    out = StrokeOutput{};
    // A write past a file size limit then fails, and is cut back or discarded, instead of
    // ending the editor with part of a group on disk or part of a copy beside it.
    std::signal(SIGXFSZ, SIG_IGN);
    struct stat status;
    const bool existed = stat(stroke_file_name, &status) == 0;
    if (existed && S_ISFIFO(status.st_mode)) return openpipe(out, waiting);
    const int fd = open(stroke_file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A directory of that name is not a file the editor could have written.
    const OpenOutcome refused = existed && !S_ISDIR(status.st_mode) ? OpenOutcome::cannot_write
                                                                    : OpenOutcome::cannot_create;
    if (fd < 0) return failopen(refused, errno, -1);
    // Held until the descriptor closes at the end of the run. Only another holder refuses the
    // editor: a file system that keeps no locks leaves the file unlocked.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removeleftovers(backup_file_name);
    } else if (errno == EWOULDBLOCK) {
        return failopen(OpenOutcome::in_use, 0, fd);
    }
    if (fstat(fd, &status) != 0) return failopen(refused, errno, fd);
    OpenResult result;
    if (S_ISREG(status.st_mode)) {
        if (status.st_size > 0) {
            // Read through `fd` itself: a lock that a file system emulates with record locks
            // would go with any other descriptor's closing.
            if (!copywhole(fd, backup_file_name, status.st_mode))
                return failopen(OpenOutcome::cannot_keep, errno, fd);
            result.kept = true;
        }
        if (ftruncate(fd, 0) != 0) return failopen(OpenOutcome::cannot_write, errno, fd);
        out.regular = true;
    } else if (S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)) {
        // A terminal that stops reading (Ctrl+S, or nobody reads its other end) would hold a
        // blocking write, and the window and the signals with it, for as long as it waits: such
        // a device is written as a pipe is. The flag is this open's own, not the terminal's
        // other descriptors'.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
            return failopen(OpenOutcome::cannot_write, errno, fd);
        std::signal(SIGPIPE, SIG_IGN);
        out.nonblocking = true;
    }
    out.fd = fd;
    return result;
}

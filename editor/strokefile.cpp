// Writing "slova.dat" as whole groups, its lock and its backup.
#include "editor/strokefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/errors.h"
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

// Copies the open file's bytes to "slova.dat~", through a temporary file renamed over it, so
// the older backup is replaced only by a whole one. Reads through `fd` itself: a lock that a
// file system emulates with record locks would go with any other descriptor's closing.
bool keepbackup(int fd, mode_t mode) {
    std::string temporary = std::string(backup_file_name) + ".XXXXXX";
    const int copy = mkstemp(temporary.data());
    if (copy < 0) return false;
    char chunk[64 * 1024];
    off_t offset = 0;
    bool ok = fchmod(copy, mode & 07777) == 0;
    while (ok) {
        const ssize_t count = pread(fd, chunk, sizeof chunk, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        ok = writeall(copy, chunk, static_cast<std::size_t>(count));
        offset += count;
    }
    if (ok) ok = fsync(copy) == 0;
    int error = errno;
    if (close(copy) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), backup_file_name) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) return true;
    unlink(temporary.c_str());
    errno = error;
    return false;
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
            const int flags = fcntl(fd, F_GETFL);
            if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            // A reader that goes away makes the next write fail, instead of ending the editor.
            std::signal(SIGPIPE, SIG_IGN);
            out.fd = fd;
            return {};
        }
        if (errno != ENXIO) return failopen(OpenOutcome::cannot_create, errno, -1);
        if (!waiting()) return {OpenOutcome::abandoned, 0, false};
    }
}

}  // namespace

bool flushoutput(StrokeOutput& out) {
    if (out.error != 0) return false;
    if (out.used == 0) return true;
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

bool appendgroup(StrokeOutput& out, std::int16_t px, std::int16_t py, std::int16_t x,
                 std::int16_t y) {
    if (out.error != 0) return false;
    char text[group_text_size];
    const std::size_t size = formatgroup(text, px, py, x, y);
    if (out.used + size > sizeof out.buffer && !flushoutput(out)) return false;
    std::memcpy(out.buffer + out.used, text, size);
    out.used += size;
    return true;
}

bool closeoutput(StrokeOutput& out) {
    if (out.fd < 0) return out.error == 0;
    flushoutput(out);
    if (close(out.fd) != 0 && out.error == 0) out.error = failurereason();
    out.fd = -1;
    return out.error == 0;
}

OpenResult openoutput(StrokeOutput& out, const std::function<bool()>& waiting) {
    out = StrokeOutput{};
    struct stat status;
    if (stat(stroke_file_name, &status) == 0 && S_ISFIFO(status.st_mode))
        return openpipe(out, waiting);
    const int fd = open(stroke_file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return failopen(OpenOutcome::cannot_create, errno, -1);
    // Held until the descriptor closes at the end of the run. Only another holder refuses the
    // editor: a file system that keeps no locks leaves the file unlocked.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return failopen(OpenOutcome::in_use, 0, fd);
    if (fstat(fd, &status) != 0) return failopen(OpenOutcome::cannot_create, errno, fd);
    OpenResult result;
    if (S_ISREG(status.st_mode)) {
        if (status.st_size > 0) {
            if (!keepbackup(fd, status.st_mode))
                return failopen(OpenOutcome::cannot_keep, errno, fd);
            result.kept = true;
        }
        if (ftruncate(fd, 0) != 0) return failopen(OpenOutcome::cannot_create, errno, fd);
        // A write past a file size limit then fails, and is cut back, instead of ending the
        // editor with part of a group on disk.
        std::signal(SIGXFSZ, SIG_IGN);
        out.regular = true;
    }
    out.fd = fd;
    return result;
}

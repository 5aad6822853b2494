// Files written where no reader sees them and then given their own name.
#include "files/outputfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "files/errors.h"

namespace {

// Where a path's symbolic links lead, also when the last one names no file yet: that file is
// the target, not the link.
std::string followlinks(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain of links
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = readlink(target.c_str(), link.data(), link.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= link.size()) break;
        link.resize(static_cast<std::size_t>(size));
        if (link.front() != '/') link = target.substr(0, target.rfind('/') + 1) + link;
        target = link;
    }
    return target;
}

// 0666 less the umask: the mode a file created by open() would get. The umask can only be read
// by setting it, so it is put back at once.
mode_t newfilemode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A temporary name is the target's name, this marker and six letters or digits. The marker is
// what makes a leftover certainly one of ours: no other name is ever cleared away as one.
constexpr char suffix_marker[] = ".slova-tmp-";
constexpr std::size_t marker_size = sizeof suffix_marker - 1;
constexpr std::size_t random_size = 6;
constexpr std::size_t suffix_size = marker_size + random_size;
constexpr char suffix_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool unnamed_allowed = true;  // see allowunnamedfiles

std::string directoryof(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The part of the temporary names of `path` before their suffix: its name, shortened where the
// file system's limit on a name would not take the suffix too.
std::string temporarystem(const std::string& path) {
    const std::string directory = directoryof(path);
    const long longest = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    const std::size_t room = longest > static_cast<long>(suffix_size)
                                 ? static_cast<std::size_t>(longest) - suffix_size
                                 : 255 - suffix_size;
    return directory + path.substr(directory.size(), room);
}

// A temporary name of `path` not tried before in this process: the name alone need not be
// unpredictable, since it is taken only by a call that fails on a name in use.
std::string freshname(const std::string& path) {
    static std::uint64_t state = 0;
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = static_cast<std::uint64_t>(now.tv_nsec) ^
                (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                (static_cast<std::uint64_t>(getpid()) << 40) ^ 1;
    }
    std::string name = temporarystem(path) + suffix_marker;
    for (std::size_t i = 0; i < random_size; ++i) {
        state ^= state << 13;  // xorshift: cheap, and never 0 again
        state ^= state >> 7;
        state ^= state << 17;
        name += suffix_letters[state % (sizeof suffix_letters - 1)];
    }
    return name;
}

}  // namespace

bool OutputFile::open(const std::string& path, Existing existing, int mode) {
    discard();
    existing_ = existing;
    struct stat status;
    if (existing != Existing::keep && stat(path.c_str(), &status) == 0 &&
        !S_ISREG(status.st_mode)) {
        if (existing == Existing::replace_regular) {
            // Never opened: opening a pipe or a terminal may wait for as long as its other end
            // likes.
            errno = S_ISDIR(status.st_mode) ? EISDIR : not_regular_file;
            return false;
        }
        target_ = path;
        stream_ = std::fopen(path.c_str(), "wb");
        return stream_ != nullptr;
    }
    target_ = existing != Existing::keep ? followlinks(path) : path;
    const mode_t bits = mode >= 0 ? static_cast<mode_t>(mode) & 07777 : newfilemode();
    const std::string directory = directoryof(target_);
    int fd = -1;
#ifdef O_TMPFILE
    if (unnamed_allowed) {
        fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                    bits);
    }
    // A system that does not know the flag may open the directory itself instead.
    struct stat made;
    if (fd >= 0 && (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode))) {
        close(fd);
        fd = -1;
    }
    unnamed_ = fd >= 0;
#endif
    if (fd < 0) {
        // No unnamed files here (or no room for one): a name from the start.
        std::string name = temporarystem(target_) + suffix_marker + "XXXXXX";
        fd = mkstemp(name.data());
        if (fd < 0) return false;
        temporary_ = name;
    }
    // The umask has no say over fchmod: the bits asked for are the bits given.
    if (fchmod(fd, bits) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        if (stream_ == nullptr) close(fd);
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (stream_ != nullptr) {
        const bool direct = !unnamed_ && temporary_.empty();
        errno = 0;
        bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        // On the disk before it has a name, so that a crash never shows a name without its bytes.
        if (ok && !direct) ok = fsync(fileno(stream_)) == 0;
        int error = failurereason();
        // An unnamed file is given its name through its descriptor: it stays open until then.
        if (!unnamed_) {
            if (std::fclose(stream_) != 0 && ok) {
                ok = false;
                error = failurereason();
            }
            stream_ = nullptr;
        }
        if (!ok) {
            discard();
            errno = error;
            return false;
        }
    }
    if (!unnamed_ && temporary_.empty()) return true;  // written directly, or nothing open
    if (place()) {
        discard();  // only the descriptor is left to close: the file has its name
        return true;
    }
    const int error = errno;
    if (error != EEXIST || existing_ != Existing::keep) discard();
    errno = error;
    return false;
}

bool OutputFile::linkname(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
#ifdef AT_EMPTY_PATH
    // Without /proc: the descriptor itself, which the kernel takes from a privileged caller.
    return linkat(fileno(stream_), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
#else
    return false;
#endif
}

bool OutputFile::place() {
    if (existing_ != Existing::keep) {
        if (unnamed_) {
            // A link cannot replace a name: the file is linked to a free temporary name, then
            // renamed over the target in one step.
            for (int attempt = 0;; ++attempt) {
                const std::string name = freshname(target_);
                if (linkname(name)) {
                    temporary_ = name;
                    break;
                }
                if (errno != EEXIST || attempt == 100) return false;
            }
        }
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            if (unnamed_) {
                const int error = errno;
                unlink(temporary_.c_str());
                temporary_.clear();
                errno = error;
            }
            return false;
        }
        temporary_.clear();
        return true;
    }
    if (unnamed_) return linkname(target_);  // fails on a name in use, as it must
#ifdef RENAME_NOREPLACE
    // Taken only while free, in one step: no other writer's file is ever replaced.
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
        temporary_.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // Without that rename: a second link does the same, and fails as well on a name in use.
    if (link(temporary_.c_str(), target_.c_str()) != 0) return false;
    unlink(temporary_.c_str());
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    unnamed_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool copywhole(int source, const std::string& path, mode_t mode) {
    OutputFile copy;
    if (!copy.open(path, Existing::replace_regular, static_cast<int>(mode & 07777))) return false;
    char chunk[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = pread(source, chunk, sizeof chunk, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) return copy.commit();
        if (count < 0 || std::fwrite(chunk, 1, static_cast<std::size_t>(count), copy.stream()) !=
                             static_cast<std::size_t>(count))
            break;
        offset += count;
    }
    const int error = failurereason();
    copy.discard();  // the reason told is the read's or the write's, not the discarding's
    errno = error;
    return false;
}

void removeleftovers(const std::string& path) {
    const std::string stem = temporarystem(path);
    const std::string directory = directoryof(path);
    const std::string prefix = stem.substr(directory.size()) + suffix_marker;
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + random_size || name.compare(0, prefix.size(), prefix))
            continue;
        bool suffix = true;
        for (std::size_t i = prefix.size(); i < name.size() && suffix; ++i) {
            const char c = name[i];
            suffix = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }
        struct stat status;
        const std::string leftover = directory + name;
        if (suffix && lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(leftover.c_str());
    }
    closedir(listing);
}

void allowunnamedfiles(bool allowed) { unnamed_allowed = allowed; }

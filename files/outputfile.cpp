// Files written whole under a temporary name and then given their own.
#include "files/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

}  // namespace

bool OutputFile::open(const std::string& path, Existing existing) {
    discard();
    existing_ = existing;
    struct stat status;
    if (existing == Existing::replace && stat(path.c_str(), &status) == 0 &&
        !S_ISREG(status.st_mode)) {
        target_ = path;
        stream_ = std::fopen(path.c_str(), "wb");
        return stream_ != nullptr;
    }
    target_ = existing == Existing::replace ? followlinks(path) : path;
    const std::size_t slash = target_.rfind('/') + 1;  // 0 when there is none
    const std::string directory = target_.substr(0, slash);
    // The temporary name is the target's, shortened where the file system's limit on a name
    // would not take the 8 characters more.
    const long longest = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    const std::size_t room = longest > 8 ? static_cast<std::size_t>(longest) - 8 : 255 - 8;
    std::string name = directory + "." + target_.substr(slash, room) + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    temporary_ = name;
    // mkstemp makes the file 0600; it gets what a new file would.
    if (fchmod(fd, newfilemode()) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        close(fd);
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (stream_ != nullptr) {
        errno = 0;
        bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        int error = failurereason();
        if (std::fclose(stream_) != 0 && ok) {
            ok = false;
            error = failurereason();
        }
        stream_ = nullptr;
        if (!ok) {
            discard();
            errno = error;
            return false;
        }
    }
    if (temporary_.empty() || place()) return true;
    const int error = errno;
    if (error != EEXIST || existing_ != Existing::keep) discard();
    errno = error;
    return false;
}

bool OutputFile::place() {
    if (existing_ == Existing::replace) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
        temporary_.clear();
        return true;
    }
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
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

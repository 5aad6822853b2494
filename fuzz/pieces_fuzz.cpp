// Fuzz target: bytes loaded from memory and the same bytes loaded through a pipe, arriving in
// pieces of chosen sizes, give the same table. The first byte says how many size bytes follow
// (1 to 8); each is a piece's size less one, used in turn; the rest is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "strokes/strokes.h"

namespace {

// The writing end of the pipe, fed one piece each time the loader waits for bytes: each read
// of the loader then gets exactly one piece, and nothing depends on timing.
struct Feeder {
    int fd = -1;
    const std::uint8_t* sizes = nullptr;
    std::size_t size_count = 0, turn = 0;
    std::string_view bytes;

    void next() {
        if (fd < 0) return;
        if (bytes.empty()) {  // all given: the loader sees the end of the file
            close(fd);
            fd = -1;
            return;
        }
        std::size_t piece = std::size_t{sizes[turn++ % size_count]} + 1;
        if (piece > bytes.size()) piece = bytes.size();
        const ssize_t written = write(fd, bytes.data(), piece);
        if (written > 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (written < 0)
            std::abort();
    }
};

bool sametable(const StrokeTable& a, const StrokeTable& b) {
    if (a.last != b.last) return false;
    for (int i = 0; i <= a.last; ++i) {
        const StrokeRecord &x = a.records[i], &y = b.records[i];
        if (x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t size_count = data[0] % 8 + 1;
    if (size < 1 + size_count) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + size_count),
                                 size - 1 - size_count);
    static StrokeTable from_memory, from_pipe;
    const bool truncated = parsestrokes(bytes, from_memory);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
    Feeder feeder{ends[1], data + 1, size_count, 0, bytes};
    feeder.next();  // the first piece is there before the loader looks
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    const LoadResult loaded = loadstrokes(from_pipe, path.c_str(), [&feeder] {
        feeder.next();
        return true;
    });
    if (feeder.fd >= 0) close(feeder.fd);
    close(ends[0]);
    if (loaded.error != 0 || loaded.abandoned) std::abort();
    if (loaded.truncated != truncated || !sametable(from_memory, from_pipe)) std::abort();
    return 0;
}

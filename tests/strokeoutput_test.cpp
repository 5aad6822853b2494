// The editor's writing of slova.dat into a pipe, at its end: a reader that is still taking bytes
// is waited for however slowly it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "editor/strokefile.h"

namespace {

// A reader taking 100 bytes every 100 ms (1000 B/s) from a pipe of one page: the 512 bytes
// still waiting fit only once the whole page has been read, some 4 s on, while the reader took
// bytes all along. Every byte reaches it, and the close succeeds.
TEST(StrokeOutput, SlowReaderIsGivenItsTime) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    std::size_t filled = 0;
    const std::string page(4096, 'x');
    for (ssize_t n; (n = write(fds[1], page.data(), page.size() - filled % page.size())) > 0;)
        filled += static_cast<std::size_t>(n);
    StrokeOutput out;
    out.fd = fds[1];
    out.nonblocking = true;
    std::memset(out.buffer, 'y', sizeof out.buffer);
    out.used = sizeof out.buffer;

    std::string received;
    std::thread reader([&] {
        char chunk[100];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const bool closed = closeoutput(out);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(closed) << outputfailure(out);
    EXPECT_EQ(received, std::string(filled, 'x') + std::string(sizeof out.buffer, 'y'));
}

}  // namespace

// Worker processes reporting through one pipe.
#include "render/workers.h"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include "device/console.h"

namespace {

// A report is smaller than PIPE_BUF, so each write is whole and never mixed with another's.
bool send(int fd, const FrameReport& report) {
    const char* bytes = reinterpret_cast<const char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        const ssize_t n = write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void stopall(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        kill(pid, SIGTERM);
}

}  // namespace

WorkersOutcome runworkers(int workers, const WorkerBody& body,
                          const std::function<bool(const FrameReport&)>& receive) {
    int fds[2];
    if (pipe(fds) != 0) return {WorkersEnd::lost, {}};
    std::vector<pid_t> pids;
    for (int k = 0; k < workers; ++k) {
        std::fflush(nullptr);  // nothing buffered is written twice
        const pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            close(fds[0]);
            const bool done =
                body(k, [fd = fds[1]](const FrameReport& report) { return send(fd, report); });
            // A worker leaves by _exit: the parent's buffers, files and exit handlers are the
            // parent's to finish.
            _exit(done ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(fds[1]);
    bool stopped = static_cast<int>(pids.size()) < workers;
    if (stopped) stopall(pids);
    bool refused = false, interrupted = false;
    FrameReport report;
    std::size_t have = 0;
    for (;;) {
        if (quitrequested() && !interrupted) {
            interrupted = true;
            stopall(pids);
        }
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;  // a signal or the time: look at the quit again
        const ssize_t n =
            read(fds[0], reinterpret_cast<char*>(&report) + have, sizeof report - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every worker has closed its end
        have += static_cast<std::size_t>(n);
        if (have < sizeof report) continue;
        have = 0;
        if (!receive(report) && !refused) {
            refused = true;
            stopall(pids);
        }
    }
    close(fds[0]);
    bool lost = stopped;
    std::vector<int> killed;
    for (std::size_t k = 0; k < pids.size(); ++k) {
        int status = 0;
        while (waitpid(pids[k], &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lost = true;
        if (WIFSIGNALED(status)) killed.push_back(static_cast<int>(k));
    }
    if (refused) return {WorkersEnd::stopped, killed};
    if (interrupted) return {WorkersEnd::interrupted, killed};
    return {lost ? WorkersEnd::lost : WorkersEnd::done, killed};
}

int processorsavailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// Work shared among worker processes that tell the parent what they do through one pipe. Each
// process has its own copy of everything, the device's one screen included, so workers draw
// side by side; the parent only collects their reports.
#pragma once

#include <functional>
#include <vector>

// One thing a worker did: a frame written or reached, or the failure that stopped it.
enum class FrameEvent : int { written, reached, failed, refused };
struct FrameReport {
    long long frame;
    FrameEvent event;
    int error;  // errno of a failure, 0 otherwise
};

// What a worker runs, given its number (0 to workers - 1) and a way to report; it returns true
// when its share is done, false when a report failed or a quit was requested first.
using Reporter = std::function<bool(const FrameReport&)>;
using WorkerBody = std::function<bool(int worker, const Reporter& report)>;

// The end of a run of workers.
enum class WorkersEnd {
    done,         // every worker finished its share
    stopped,      // `receive` refused a report: the others were stopped
    interrupted,  // a quit was requested of this process
    lost,         // a worker ended without finishing (killed, crashed) or none could be started
};

struct WorkersOutcome {
    WorkersEnd end;
    std::vector<int> killed;  // the workers a signal ended: each may have left a file part-written
};

// Starts `workers` processes running `body` and hands every report, as it comes, to `receive`;
// the first false from it stops the others (with SIGTERM, which they take as a quit request
// between frames), and the reports they still send are handed on too (what `receive` says of
// them no longer counts), so that the caller knows every frame written. Returns when every
// worker has ended.
WorkersOutcome runworkers(int workers, const WorkerBody& body,
                          const std::function<bool(const FrameReport&)>& receive);

// How many processors this process may run on (at least 1).
int processorsavailable();

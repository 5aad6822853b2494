// PNG frames' files written beside the drawing.
#include "render/framefile.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include "files/errors.h"
#include "files/outputfile.h"

FrameReport writeframefile(long long frame, const std::string& path, const std::string& bytes) {
    OutputFile file;
    if (!file.open(path, Existing::replace))
        return {frame, FrameEvent::create_failed, failurereason()};
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size() || !file.commit())
        return {frame, FrameEvent::write_failed, failurereason()};
    return {frame, FrameEvent::written, 0};
}

FrameFileWriter::~FrameFileWriter() {
    if (thread_.joinable()) thread_.join();
}

void FrameFileWriter::start(long long frame, std::string path, std::string bytes) {
    path_ = std::move(path);
    bytes_ = std::move(bytes);
    // The thread takes none of the signals that stop a run: they go to the thread that draws,
    // which looks for them between frames and whose waits they must be able to cut short.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1})
        sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    thread_ = std::thread([this, frame] { report_ = writeframefile(frame, path_, bytes_); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool FrameFileWriter::finish(FrameReport& report) {
    if (!thread_.joinable()) return false;
    thread_.join();
    report = report_;
    return true;
}

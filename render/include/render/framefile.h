// A PNG frame's bytes put in their file on a thread of their own. Creating a file, writing it and
// waiting for it to reach the disk take as long as encoding the frame; done beside the drawing
// and encoding of the next frame, they cost a series next to nothing.
#pragma once

#include <string>
#include <thread>

#include "render/workers.h"

// Writes `bytes` as frame `frame`'s file `path`, whole or not at all; the report tells how.
FrameReport writeframefile(long long frame, const std::string& path, const std::string& bytes);

// One frame's file at a time on its way to the disk.
class FrameFileWriter {
  public:
    FrameFileWriter() = default;
    FrameFileWriter(const FrameFileWriter&) = delete;
    FrameFileWriter& operator=(const FrameFileWriter&) = delete;
    ~FrameFileWriter();

    // Starts writing frame `frame`'s file as writeframefile does; the one before must be
    // finished.
    void start(long long frame, std::string path, std::string bytes);

    // Waits for the file started last and gives its report; false when none is under way.
    bool finish(FrameReport& report);

  private:
    std::thread thread_;
    std::string path_, bytes_;
    FrameReport report_ = {};
};

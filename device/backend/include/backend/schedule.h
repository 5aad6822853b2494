// The schedule the window's pictures are shown on when no display refresh paces them: one every
// period, each deadline the last one plus the period, so that waking late from one wait moves
// none of the later deadlines and the rate is the period's exactly.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>

// The deadline after `last`, at `now` (nanoseconds on one clock). A program that has fallen more
// than a period behind it (stopped and resumed, or a frame that took long) starts the schedule
// again from `now` instead of showing the missed pictures in a rush; one less than a period late
// is shown at once and the schedule kept.
inline std::int64_t nextdeadline(std::int64_t last, std::int64_t now, std::int64_t period) {
    const std::int64_t next = last + period;
    return now - next > period ? now : next;
}

// The reason of a failure as an errno value, for calls that may fail without setting errno.
#pragma once

#include <cerrno>
#include <cstring>

// `error` (errno unless given) when it is set, EIO otherwise: a failure always has a reason to
// tell, also where a library gave up without saying why.
inline int failurereason(int error = errno) { return error != 0 ? error : EIO; }

// Not an errno value: a file that must be a regular one names something else (a pipe, a device).
constexpr int not_regular_file = -2;

// `error` in words: strerror's, and for the reason above, ours.
inline const char* failuretext(int error) {
    return error == not_regular_file ? "not a regular file" : std::strerror(error);
}

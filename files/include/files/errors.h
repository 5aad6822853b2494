// The reason of a failure as an errno value, for calls that may fail without setting errno.
#pragma once

#include <cerrno>

// `error` (errno unless given) when it is set, EIO otherwise: a failure always has a reason to
// tell, also where a library gave up without saying why.
inline int failurereason(int error = errno) { return error != 0 ? error : EIO; }

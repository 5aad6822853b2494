// The reason of a failure as an errno value, for calls that may fail without setting errno.
#pragma once

#include <cerrno>

// errno when a failed call set it, EIO otherwise: a failure always has a reason to tell.
inline int failurereason() { return errno != 0 ? errno : EIO; }

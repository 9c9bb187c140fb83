// The one monotonic clock of the programs, for bounds on waits (a call to a
// server, a lock): it never jumps with the wall clock.
#pragma once

#include <time.h>

namespace posix {

// Milliseconds since an arbitrary moment before the process started.
inline long long MonotonicMs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace posix

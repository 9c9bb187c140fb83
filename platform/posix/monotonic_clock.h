// The one monotonic clock of the project, for deadlines and for measuring
// how long something took: it never jumps with the wall clock.
#pragma once

#include <chrono>

namespace posix {

// Milliseconds since an arbitrary point fixed at boot.
inline long long MonotonicMs() noexcept {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace posix

#pragma once
// Milliseconds of a clock that never jumps (the system's tick count): for
// durations and estimates, never for dates.
#include <chrono>
#include <cstdint>

namespace nv {

inline int64_t TickCountMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace nv

#pragma once
// What the benchmarks measure: processor time and peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <ctime>

namespace nv::bench {

// The process's processor time, user and system (page faults included):
// on a shared machine it leaves out the time spent waiting for a core.
struct TCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return time_point(duration(int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec));
  }
};

inline double Seconds(TCpuClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace nv::bench

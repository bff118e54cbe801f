#pragma once
// The usage figures the About box shows on request: version, starts,
// running time, recognitions and MIDI conversions.
#include <cstdint>
#include <string>

struct TUsageStatistics {
  std::string version;
  int starts = 0;
  int64_t runningSeconds = 0;
  int recognitions = 0;
  int midiConversions = 0;
  std::string buildDate;
};

// The statistics text (string 24), the running time as h:mm:ss.
std::string FormatUsageStatistics(const TUsageStatistics& statistics);

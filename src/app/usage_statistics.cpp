/*
 * Fills a printf-style resource string, so the order and types of the arguments must match its
 * placeholders.
 */
#include "app/usage_statistics.h"

#include "platform/string_ids.h"
#include "platform/string_table.h"

std::string FormatUsageStatistics(const TUsageStatistics& s) {
  // A negative time counts as 0; 3725 seconds become 1, 2 and 5.
  const int64_t seconds = s.runningSeconds < 0 ? 0 : s.runningSeconds;
  return nv::FormatPrintf(nv::LoadResString(IDS_USAGE_STATISTICS).c_str(), s.version.c_str(),
                          s.starts, static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                          s.recognitions, s.midiConversions, s.buildDate.c_str());
}

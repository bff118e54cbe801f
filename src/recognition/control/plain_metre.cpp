#include "recognition/control/plain_metre.h"

#include <map>

#include "recognition/staffsigns/time_signature_search.h"

namespace nv::recognition {

std::optional<TPlainMetre> PlainMetreOfBarLengths(const std::vector<ScoreTime>& lengths) {
  std::map<ScoreTime, int> counts;
  for (ScoreTime length : lengths)
    if (length > 0) ++counts[length];
  ScoreTime common = 0;
  int most = 0;
  for (const auto& [length, count] : counts)
    if (count >= most) common = length, most = count;
  if (most == 0) return std::nullopt;
  constexpr ScoreTime kEighthTime = kQuarterTime / 2;
  if (common % kQuarterTime == 0 && IsAllowedNumerator(static_cast<int>(common / kQuarterTime)))
    return TPlainMetre{static_cast<int32_t>(common / kQuarterTime), 4};
  if (common % kEighthTime == 0 && IsAllowedNumerator(static_cast<int>(common / kEighthTime)))
    return TPlainMetre{static_cast<int32_t>(common / kEighthTime), 8};
  return std::nullopt;
}

}  // namespace nv::recognition

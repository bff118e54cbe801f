/*
 * Finds the commonest bar length and tries to write it as a metre by the denominator read, the
 * numerator read, quarters and then eighths; the first exact fit wins, so their order matters.
 */
#include "recognition/control/plain_metre.h"

#include <map>

#include "recognition/staffsigns/time_signature_search.h"

namespace nv::recognition {

std::optional<TPlainMetre> PlainMetreOfBarLengths(const std::vector<ScoreTime>& lengths,
                                                  const TPlainMetre& read) {
  std::map<ScoreTime, int> counts;
  for (ScoreTime length : lengths)
    if (length > 0) ++counts[length];
  ScoreTime common = 0;
  int most = 0;
  // The map runs from short to long, so >= gives a tie to the longer.
  for (const auto& [length, count] : counts)
    if (count >= most) common = length, most = count;
  if (most == 0) return std::nullopt;
  // The denominator read, counting the length in its beats.
  if (IsAllowedDenominator(read.denominator)) {
    // With 8 read, bars three quarters long become 6/8 here, before the quarters below make them
    // 3/4.
    const ScoreTime beat = kWholeTime / read.denominator;
    if (common % beat == 0 && IsAllowedNumerator(static_cast<int>(common / beat)))
      return TPlainMetre{static_cast<int32_t>(common / beat), read.denominator};
  }
  // The numerator read, and the beat that many of make the length.
  if (IsAllowedNumerator(read.numerator) && common % read.numerator == 0) {
    // Not zero, as common is positive and divides evenly, so the remainder below is defined.
    const ScoreTime beat = common / read.numerator;
    if (kWholeTime % beat == 0 && IsAllowedDenominator(static_cast<int>(kWholeTime / beat)))
      return TPlainMetre{read.numerator, static_cast<int32_t>(kWholeTime / beat)};
  }
  constexpr ScoreTime kEighthTime = kQuarterTime / 2;
  if (common % kQuarterTime == 0 && IsAllowedNumerator(static_cast<int>(common / kQuarterTime)))
    return TPlainMetre{static_cast<int32_t>(common / kQuarterTime), 4};
  // Reached by lengths such as five eighths, no whole number of quarters.
  if (common % kEighthTime == 0 && IsAllowedNumerator(static_cast<int>(common / kEighthTime)))
    return TPlainMetre{static_cast<int32_t>(common / kEighthTime), 8};
  return std::nullopt;
}

}  // namespace nv::recognition

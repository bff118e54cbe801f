#pragma once
// The metre of bars whose time signature shows digits that could not be
// read: the length most of the bars hold, counted in whole beats.
#include <optional>
#include <vector>

#include "model/score_types.h"

namespace nv::recognition {

struct TPlainMetre {
  int32_t numerator = 0;
  int32_t denominator = 0;
  bool operator==(const TPlainMetre&) const = default;
};

// The most common length among `lengths` (ties to the longer: an upbeat and
// a closing bar are the short ones) as quarters, else as eighths; none when
// no length is given or the length is no whole number of beats a time
// signature can count. A half of the signature that was read (`read`, 0
// in the half not read) counts the length where it can: a 6/8 whose 6 was
// lost stays in eighths, a 6 whose 8 was lost takes the 8 its bars ask for.
std::optional<TPlainMetre> PlainMetreOfBarLengths(const std::vector<ScoreTime>& lengths,
                                                  const TPlainMetre& read = {});

}  // namespace nv::recognition

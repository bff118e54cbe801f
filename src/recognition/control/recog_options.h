#pragma once
// The recognition options (ids 513 to 529), copied from the program's
// settings on the main thread before a run: workers never read the settings
// store.
#include <array>
#include <cstdint>

#include "recognition/control/score_builder.h"

class IPropertiesOwner;

struct TRecogOptions {
  static constexpr int32_t kFirst = 513;
  static constexpr int32_t kLast = 529;

  std::array<int32_t, kLast - kFirst + 1> values{};

  // 0 for an id outside the range.
  int32_t Get(int32_t id) const;
  bool IsSet(int32_t id) const { return Get(id) != 0; }
  void Set(int32_t id, int32_t value);
  // The values the owner holds (its settings, then its preferences).
  static TRecogOptions From(const IPropertiesOwner& owner);
  TScoreBuilderOptions BuilderOptions() const;
};

/*
 * Holds a run's own copy of the options in an array indexed by id minus kFirst, so id 513 is at 0
 * and 529 at 16. From fills it from the settings; Get, Set and BuilderOptions then use only the
 * array.
 */
#include "recognition/control/recog_options.h"

#include "options/option_ids.h"
#include "options/properties_owner.h"

int32_t TRecogOptions::Get(int32_t id) const {
  return id >= kFirst && id <= kLast ? values[static_cast<size_t>(id - kFirst)] : 0;
}

void TRecogOptions::Set(int32_t id, int32_t value) {
  if (id >= kFirst && id <= kLast) values[static_cast<size_t>(id - kFirst)] = value;
}

TRecogOptions TRecogOptions::From(const IPropertiesOwner& owner) {
  TRecogOptions options;
  for (int32_t id = kFirst; id <= kLast; ++id) {
    // Switches are kept as booleans, choices as integers: an integer
    // lookup of a boolean answers -1.
    const int32_t value = owner.GetSettingInt(id);
    // An option kept as an integer cannot use -1 as a value of its own.
    options.Set(id, value != -1 ? value : owner.GetSettingBool(id) ? 1 : 0);
  }
  return options;
}

TScoreBuilderOptions TRecogOptions::BuilderOptions() const {
  TScoreBuilderOptions options;
  options.partLinking = Get(nv::opt::kRecogPartLinking);
  options.heavyBeams = IsSet(nv::opt::kRecogHeavyBeams);
  return options;
}

#pragma once
// The staves of one system as a new score or part starts with them: filled
// from a system template, or made up from the Custom numbers of the
// new-document dialog.
#include <array>
#include <cstdint>

class TSystemTemplates;

struct TSystemStaffSlot {
  uint8_t size = 100;       // staff size in percent
  uint8_t number = 0;       // the staff's number in the system
  uint16_t distance = 200;  // to the next staff; after the last: to the next system
  uint16_t bracketing = 0;
  int32_t value1 = 1;  // the two per-staff values of the new-score record
  int32_t value2 = 0;
};

struct TSystemStaffTable {
  static constexpr int kMaxEntries = 100;

  int32_t firstValue = 0;  // the template's line spacing for the paper
  int32_t entryCount = 1;  // staves per system
  int32_t valueD = 3;      // number of systems
  std::array<TSystemStaffSlot, kMaxEntries> entries{};
};

// Variant 1 takes the A4 values of the template (value B, e1, e4), any other
// variant the values for every other paper (value A, e0, e3). False, with the
// table untouched, for an index the file does not hold.
bool FillStavesFromSystemTemplate(TSystemStaffTable& table, const TSystemTemplates& templates,
                                  int index, int variant);

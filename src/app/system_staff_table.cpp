/*
 * Copies one system template into the staff table of a new score or part, choosing between the two
 * paper variants for the line spacing, staff sizes and distances.
 */
#include "app/system_staff_table.h"

#include "app/system_templates.h"

bool FillStavesFromSystemTemplate(TSystemStaffTable& table, const TSystemTemplates& templates,
                                  int index, int variant) {
  if (index < 0 || index >= templates.GetCount()) return false;
  const TSystemTemplate& source = templates.GetTemplate(index);
  const bool a4 = variant == 1;
  table.firstValue = a4 ? source.valueB : source.valueA;
  table.entryCount = source.entryCount;
  table.valueD = source.valueD;
  // Slots beyond the template's entries return to their defaults, so nothing of an earlier fill
  // remains.
  table.entries.fill(TSystemStaffSlot{});
  for (int i = 0; i < source.entryCount && i < TSystemStaffTable::kMaxEntries; ++i) {
    const auto& e = source.entries[static_cast<size_t>(i)];
    TSystemStaffSlot& slot = table.entries[static_cast<size_t>(i)];
    slot.size = static_cast<uint8_t>(a4 ? e[1] : e[0]);
    slot.number = static_cast<uint8_t>(e[2]);
    slot.distance = static_cast<uint16_t>(a4 ? e[4] : e[3]);
    slot.bracketing = static_cast<uint16_t>(e[TSystemTemplate::kHexValue]);
    slot.value1 = e[6];
    slot.value2 = e[7];
  }
  return true;
}

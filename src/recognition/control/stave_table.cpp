/*
 * Interpolates the five staff-line heights at an x between a record's samples; the call for the
 * current stave picks the record from the table and passes it on.
 */
#include "recognition/control/stave_table.h"

#include <algorithm>

using namespace nv::recognition;

bool TStaveTableRef::GetStaffLinesAt(int32_t values[6], const TStaveRecord& stave) {
  const int32_t x = values[0];
  auto copy = [values](const TStaveSample& sample) {
    values[0] = sample.x;
    std::copy(sample.y, sample.y + kStaffLines, values + 1);
  };
  if (stave.sampleCount <= 0) return false;
  if (x <= stave.left) {
    copy(stave.First());
    return false;
  }
  if (x >= stave.right) {
    copy(stave.Last());
    return false;
  }
  // Finds the pair of samples around x; a single sample is paired with itself. Between y 50 at x
  // 100 and y 54 at x 200, x 150 gives 52.
  int k = 0;
  while (k + 2 < stave.sampleCount && stave.samples[k + 1].x < x) ++k;
  const TStaveSample& a = stave.samples[k];
  const TStaveSample& b = stave.samples[std::min(k + 1, stave.sampleCount - 1)];
  values[0] = x;
  for (int line = 0; line < kStaffLines; ++line)
    values[1 + line] =
        b.x == a.x ? a.y[line] : a.y[line] + (b.y[line] - a.y[line]) * (x - a.x) / (b.x - a.x);
  return true;
}

bool TStaveTableRef::GetCurrentStaffLinesAt(int32_t values[6]) const {
  const TStaveTable* table = Table();
  if (!table || table->current < 0 || table->current >= kMaxStaves) return false;
  return GetStaffLinesAt(values, table->records[table->current]);
}

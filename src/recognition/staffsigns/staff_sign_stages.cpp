// The staff-sign stages of the symbol pass: clefs, key and time signatures,
// their changes inside the staves, and guitar chord frames. The zones are
// measured here; the recognisers find nothing until they are built.
#include <algorithm>

#include "recognition/control/barline_table.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/symbol_pass.h"

int CRecogEngine::RecognizeClef(TSignRecord&, TShortRect*, const TStaveRecord&, int) { return 0; }

int CRecogEngine::RecognizeKeySignature(int, int, TShortRect*, TSymbolPassBuffers&) { return 0; }

int CRecogEngine::RecognizeTimeSignatures(int, TSymbolPassBuffers&, TSignLevel&, const TStaveTable&) { return 1; }

int CRecogEngine::GetStaveZone(int k, const TStaveTable& table, const TBarlineRow& row, TStaveZone& zone) const {
  if (table.current < 0 || table.current >= table.count || k < 0 || k >= std::max(row.Count(), 1)) return 0;
  const TStaveRecord& stave = table.records[table.current];
  const int x0 = k == 0 ? stave.left : row[k].right;
  const int x1 = k + 1 < row.Count() ? row[k + 1].left : stave.right;
  if (x1 - x0 < Unit()) return 0;
  int32_t lines[6] = {x0};
  TStaveTableRef::GetStaffLinesAt(lines, stave);
  const int top = lines[1], bottom = lines[5], height = std::max(bottom - top, 1);
  int above = top - 2 * height, below = bottom + 2 * height;
  if (table.previous >= 0) {
    int32_t other[6] = {x0};
    TStaveTableRef::GetStaffLinesAt(other, table.records[table.previous]);
    above = std::max(above, other[5]);
  }
  if (table.next >= 0) {
    int32_t other[6] = {x0};
    TStaveTableRef::GetStaffLinesAt(other, table.records[table.next]);
    below = std::min(below, other[1]);
  }
  zone.above = Clipped(x0, above, x1, top);
  zone.stave = Clipped(x0, top - height / 4, x1, bottom + height / 4);
  zone.below = Clipped(x0, bottom, x1, below);
  return 1;
}

int CRecogEngine::GetInterStaveZone(const TStaveTable& table, TStaveZone& zone) const {
  if (table.current < 0 || table.current >= table.count) return 0;
  TBarlineRow none{};
  return GetStaveZone(0, table, none, zone);
}

int CRecogEngine::ScanStaveZone(const TStaveTable&, TSymbolPassBuffers&, const TStaveZone&) { return 1; }

int CRecogEngine::CheckClefChange(const TShortRect&, TSymbolPassBuffers&, int) { return 0; }

int CRecogEngine::RecognizeSignChanges(int, int, TSignLevel&, TSymbolPassBuffers&) { return 0; }

int CRecogEngine::RecognizeGuitarFrames(int, const TStaveTable&, TSymbolPassBuffers&, const TStaveZone&) { return 1; }

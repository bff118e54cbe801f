/*
 * Tracks which clef and which accidentals are in effect at an event. A running table is handed to
 * UpdateAccidentalState, which stores packed copies from before and after the event's own
 * accidentals; the alteration getters later read those copies without replaying the measure. Clef
 * links are registered with the clef, so they should change only through SetClef or ForgetClef.
 */
#include "notation/ve_base_chunk.h"

#include "model/measure.h"
#include "notation/clef_chunk.h"

namespace accidentals {

// Step 35 gives cell 35 and step 77 wraps to cell 0. Step -1 has step 6 and octave -1, which
// becomes 10, so its cell is 6 + 70 = 76.
size_t CellOf(int32_t diatonicStep) {
  const int32_t step = ((diatonicStep % 7) + 7) % 7;
  int32_t octave = (diatonicStep - step) / 7;
  octave = ((octave % 11) + 11) % 11;
  return static_cast<size_t>(step + octave * 7);
}

// 0x84, a sharp in parentheses, gives 1. When the answer is false, alteration is left untouched.
bool AlterationOfCode(uint8_t code, int32_t& alteration) {
  switch (code & ~kParentheses) {
    case kNatural: alteration = 0; return true;
    case kFlat: alteration = -1; return true;
    case kDoubleFlat: alteration = -2; return true;
    case kSharp: alteration = 1; return true;
    case kDoubleSharp: alteration = 2; return true;
    default: return false;
  }
}

}  // namespace accidentals

namespace {
// What governs an event in a measure without any clef.
const CClefChunk& DefaultClef() {
  // Being static, it outlives the call, so GetClef can return a reference to it.
  static const CClefChunk clef(0);
  return clef;
}
}  // namespace

CVeBaseChunk::~CVeBaseChunk() {
  SetClef(nullptr);
}

void CVeBaseChunk::SetClef(CClefChunk* clef) {
  // The old clef drops this event before the new one adds it; null only unlinks, as the destructor
  // does.
  if (clef == m_pClef) return;
  if (m_pClef) m_pClef->RemoveUser(this);
  m_pClef = clef;
  if (clef) clef->AddUser(this);
}

const CClefChunk& CVeBaseChunk::GetClef() const {
  if (m_pClef) return *m_pClef;
  const CMeasure* measure = GetMeasure();
  if (measure && measure->GetStartClef()) return *measure->GetStartClef();
  return DefaultClef();
}

const CClefChunk& CVeBaseChunk::GetClefFor(uint32_t placement) const {
  // Notes written in a neighbouring staff read under that staff's clef at
  // the event's position.
  const CMeasure* measure = GetMeasure();
  const CMeasure* neighbour = nullptr;
  if (measure && (placement & kStaffAbove)) neighbour = measure->GetMeasureAbove(false);
  // When both staff bits are set, this one overrides the staff above.
  if (measure && (placement & kStaffBelow)) neighbour = measure->GetMeasureBelow(false);
  if (neighbour)
    if (const CClefChunk* clef = neighbour->GetClefAt(GetPosition())) return *clef;
  return GetClef();
}

int32_t CVeBaseChunk::GetAlterationFor(uint32_t placement, int32_t diatonicStep) const {
  // Without a neighbouring staff the notes read the event's own staff.
  if (placement & (kStaffAbove | kStaffBelow))
    if (const CVeBaseChunk* visitor = GetVisitor(placement & (kStaffAbove | kStaffBelow)))
      return visitor->GetAlterationAfter(diatonicStep);
  return GetAlterationAfter(diatonicStep);
}

void CVeBaseChunk::Store(const TAccidentalTable& from, TCompactTable& to) {
  constexpr size_t kPairs = std::tuple_size_v<TAccidentalTable> / 2;
  // Even cells take the low four bits, odd ones the high. The 77 cells make 38 pairs, and cell 76
  // sits alone in byte 38.
  for (size_t i = 0; i < kPairs; ++i)
    to[i] = static_cast<uint8_t>((from[2 * i] & 0xF) | (from[2 * i + 1] & 0xF) << 4);
  if constexpr (kPairs < std::tuple_size_v<TCompactTable>)
    to[kPairs] = static_cast<uint8_t>(from[2 * kPairs] & 0xF);
}

int32_t CVeBaseChunk::Load(const TCompactTable& table, size_t cell) {
  // -1 is stored as 15: 15 ^ 8 = 7, and 7 - 8 = -1. A 2 becomes 10, then 2 again.
  const uint32_t nibble = (table[cell / 2] >> (cell % 2 * 4)) & 0xF;
  // Four bits back to a signed value.
  return static_cast<int32_t>(nibble ^ 8) - 8;
}

int32_t CVeBaseChunk::GetAlterationAfter(int32_t diatonicStep) const {
  return Load(m_after, accidentals::CellOf(diatonicStep));
}

int32_t CVeBaseChunk::GetAlterationBefore(int32_t diatonicStep) const {
  return Load(m_before, accidentals::CellOf(diatonicStep));
}

void CVeBaseChunk::UpdateAccidentalState(TAccidentalTable& running) {
  // This copy must precede ApplyAccidentals, which changes the running table in place. Under a
  // percussion clef both copies are equal.
  Store(running, m_before);
  if (GetClef().GetKind() != CClefChunk::kPercussion) ApplyAccidentals(running);
  Store(running, m_after);
  // Comes last because the note heads take their alterations from the tables just stored.
  UpdateNoteSteps();
}

#pragma once
// The base of vertical events: a measure chunk that keeps the clef in effect
// at its position and the running accidental state of its staff before and
// after its own accidentals (7 diatonic steps x 11 octaves of alterations,
// -2 double flat .. 2 double sharp; middle C is diatonic step 35).
#include <array>
#include <cstdint>
#include <tuple>

#include "notation/measure_chunk.h"

class CClefChunk;
class ISymbolPainter;

// One alteration per diatonic step of 11 octaves.
using TAccidentalTable = std::array<int32_t, 77>;

namespace accidentals {
// Written accidentals of note heads; bit 0x04 adds parentheses.
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kNatural = 0x08;
inline constexpr uint8_t kFlat = 0x20;
inline constexpr uint8_t kDoubleFlat = 0x30;
inline constexpr uint8_t kSharp = 0x80;
inline constexpr uint8_t kDoubleSharp = 0xC0;
inline constexpr uint8_t kParentheses = 0x04;

// The cell of a diatonic step: step mod 7 + ((step div 7) mod 11) x 7, the
// divisions rounding down so that steps below 0 wrap instead of escaping.
size_t CellOf(int32_t diatonicStep);
// The alteration an accidental code (parentheses ignored) writes: natural 0,
// flat -1, double flat -2, sharp 1, double sharp 2; nothing for others.
bool AlterationOfCode(uint8_t code, int32_t& alteration);
}  // namespace accidentals

class CVeBaseChunk : public CMeasureChunk {
 public:
  // The clef that governs the event when one inside the measure precedes it
  // (null: the measure's start clef). The clef keeps its users.
  CClefChunk* GetClefLink() const { return m_pClef; }
  void SetClef(CClefChunk* clef);
  // A clef being destroyed.
  void ForgetClef(const CClefChunk* clef) {
    if (m_pClef == clef) m_pClef = nullptr;
  }
  // The clef in effect: the link, else the measure's start clef, else the
  // built-in treble clef.
  const CClefChunk& GetClef() const;
  // The clef of the staff part the placement names: for the staff above or
  // below, that staff's clef at the event's position.
  const CClefChunk& GetClefFor(uint32_t placement) const;

  // The alteration in effect at the diatonic step after the event's
  // accidentals, in the staff part the placement names: for the staff above
  // or below, the table of the event's visitor there.
  int32_t GetAlterationFor(uint32_t placement, int32_t diatonicStep) const;
  // The event's stand-in in the staff the placement names, when it has one.
  virtual const CVeBaseChunk* GetVisitor(uint32_t placement) const {
    (void)placement;
    return nullptr;
  }
  // The alteration in effect at the diatonic step after (before) the event.
  int32_t GetAlterationAfter(int32_t diatonicStep) const;
  int32_t GetAlterationBefore(int32_t diatonicStep) const;

  // Copies the running table into "before", applies the event's own-staff
  // accidentals to it (none under the percussion clef), copies it into
  // "after" and lets the note heads take their steps and alterations.
  virtual void UpdateAccidentalState(TAccidentalTable& running);
  // The ledger lines of the event's notes on one staff part (-1 above, 0
  // own, +1 below).
  virtual void DrawLedgerLines(ISymbolPainter& painter, int32_t staffPart) const {
    (void)painter, (void)staffPart;
  }

 protected:
  CVeBaseChunk(ChunkTag tag, ObjectId id) : CMeasureChunk(tag, id) {}
  // Leaves the clef's user list.
  ~CVeBaseChunk() override;
  // Applies the event's accidentals of the placement to the running table.
  virtual void ApplyAccidentals(TAccidentalTable& running) { (void)running; }
  // The note heads recompute step and alteration from the tables.
  virtual void UpdateNoteSteps() {}

 private:
  // The event's copies of the running table, kept small (a score holds
  // many events, and a load passes over all of them): an alteration
  // (-2..2) takes four bits, two cells a byte.
  using TCompactTable = std::array<uint8_t, (std::tuple_size_v<TAccidentalTable> + 1) / 2>;
  static void Store(const TAccidentalTable& from, TCompactTable& to);
  static int32_t Load(const TCompactTable& table, size_t cell);

  CClefChunk* m_pClef = nullptr;
  TCompactTable m_after{};
  TCompactTable m_before{};
};

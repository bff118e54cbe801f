/*
 * Transposes chord symbols in three layers: a single root or bass code, a copy of the chord
 * record, and a chord in the score. Just the last changes the document, and it does so through the
 * operation manager so that the change can be undone. The interval and the library are fixed when
 * the object is made.
 */
#include "dialogs/chord_transposer.h"

#include <array>

#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/guitar_chord_library.h"

namespace {

using Chord = CGuitarChunkData;

// Letter code and sign of each semitone, spelled with sharps and with flats.
constexpr std::array<uint8_t, 12> kSharpSpelling = {
    1, 1 | Chord::kSharp, 2, 2 | Chord::kSharp, 3, 4, 4 | Chord::kSharp,
    5, 5 | Chord::kSharp, 6, 6 | Chord::kSharp, 7};
// Indexed by semitone from 0: entry 3 is letter 3 with a flat here, but letter 2 with a sharp in
// the table above.
constexpr std::array<uint8_t, 12> kFlatSpelling = {
    1, 2 | Chord::kFlat, 2, 3 | Chord::kFlat, 3, 4, 5 | Chord::kFlat,
    5, 6 | Chord::kFlat, 6, 7 | Chord::kFlat, 7};

}  // namespace

uint8_t TChordTransposer::TransposeRoot(uint8_t code, int32_t spellingKey) const {
  const int pitch = NotePitchClass(code);
  if (pitch < 0) return code;
  // The remainder of a negative number is negative in C++, hence the added 12: pitch 2 moved by -5
  // gives -3, then 9, a valid table index.
  const int32_t semitone = (((pitch + m_semitones) % 12) + 12) % 12;
  const auto& row = spellingKey >= 0 ? kSharpSpelling : kFlatSpelling;
  return row[static_cast<size_t>(semitone)];
}

CGuitarChunkData TChordTransposer::TransposeData(const CGuitarChunkData& chord,
                                                 int32_t spellingKey) const {
  CGuitarChunkData moved = chord;
  moved.root = TransposeRoot(chord.root, spellingKey);
  moved.bass = TransposeRoot(chord.bass, spellingKey);
  return moved;
}

void TChordTransposer::TransposeChord(COperationManager& manager, CGuitarChordChunk& chord,
                                      int32_t spellingKey) const {
  const CGuitarChunkData moved = TransposeData(chord.GetChord(), spellingKey);
  // An unchanged chord, such as one moved by an octave with the same spelling, adds no undo step
  // and skips the library.
  if (moved == chord.GetChord()) return;
  manager.Apply(
      new COpGuitarChordChunkChange(&chord, moved, static_cast<uint8_t>(chord.GetDisplayMode())));
  // Comes after the change, so that the chunk already holds the moved chord when its diagram is
  // chosen.
  if (m_pLibrary)
    chord.ChooseFromLibraryWithUndo(
        manager, m_askForNewChord ? CGuitarChordChunk::kAlwaysAsk : CGuitarChordChunk::kNeverAsk,
        *m_pLibrary);
}

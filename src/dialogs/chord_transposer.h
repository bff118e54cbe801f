#pragma once
// Moves the root and bass of chord symbols by a number of half steps,
// spelling them with sharps or flats as the key asks.
#include <cstdint>

class CGuchLibrary;
class CGuitarChordChunk;
class COperationManager;
struct CGuitarChunkData;

class TChordTransposer {
 public:
  // Moved chords are looked up in the library when one is given.
  TChordTransposer(int32_t semitones, bool askForNewChord, CGuchLibrary* library = nullptr)
      : m_semitones(semitones), m_askForNewChord(askForNewChord), m_pLibrary(library) {}

  // The root or bass code moved by the interval: sharps for a spelling key
  // of 0 or more, flats below. No note (0) and codes without a letter stay.
  uint8_t TransposeRoot(uint8_t code, int32_t spellingKey) const;
  // The chord record with its root and bass moved, all else kept.
  CGuitarChunkData TransposeData(const CGuitarChunkData& chord, int32_t spellingKey) const;
  // Moves the chunk's root and bass in one undoable change; a moved chord
  // then takes the library's diagram for its new label (the chord dialog
  // asks first when a new chord symbol is to be asked for).
  void TransposeChord(COperationManager& manager, CGuitarChordChunk& chord,
                      int32_t spellingKey) const;

  bool AsksForNewChord() const { return m_askForNewChord; }

 private:
  int32_t m_semitones = 0;
  bool m_askForNewChord = false;
  CGuchLibrary* m_pLibrary = nullptr;
};

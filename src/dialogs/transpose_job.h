#pragma once
// One transposition of a range of measures: a new clef with every note
// keeping its pitch, a new key with the notes moved or kept, or a move by
// half steps. Every change is an undoable edit of the step the caller has
// open.
#include <cstdint>
#include <memory>
#include <vector>

#include "dialogs/transpose_context.h"
#include "notation/guitar_chord_library.h"

class CMeasure;
class CStemChunk;
class COperationManager;

struct TTransposeJobOptions {
  int32_t initialKey = 0;  // signed: sharps above 0, flats below
  int32_t newKey = 0;
  int32_t voiceFilter = -1;  // -1 every voice, else 0..3
  bool adjustStems = false;  // stems of one-voice measures point away from the notes
  bool moveRests = false;
  bool transposeSymbols = false;  // chord symbols follow a key change
  int32_t changeType = kTransposeChangePitch;
  int32_t strategy = kKeepLineSpace;
  int32_t initialClef = 1;
};

class CTransposeJob {
 public:
  // The measures in order.
  CTransposeJob(std::vector<CMeasure*> range, const TTransposeJobOptions& options)
      : m_range(std::move(range)), m_options(options) {}

  // Clef: value the new clef kind, move the octaves (-2..2). Key: value the
  // new key less the initial key, move the direction. Change pitch: value
  // the half steps, move the direction. Answers how many notes could not be
  // moved (they lie outside the ten octaves the engine knows) and were left
  // as they are.
  int32_t TransposeScore(COperationManager& manager, int32_t value, int32_t move,
                         bool askForNewChord);
  // Every measure's key moves by the difference, folded into -7..7; the
  // measure after the range keeps its key.
  void ApplyKeyChange(COperationManager& manager, int32_t difference);
  // Every measure starts with the clef; the measure after the range keeps
  // its clef.
  void ApplyClefChange(COperationManager& manager, int32_t clefKind);
  // The library transposed chord symbols are looked up in; without one the
  // default library is loaded at the first chord.
  void SetChordLibrary(CGuchLibrary* library) { m_pChordLibrary = library; }

 private:
  void TransposeMeasure(COperationManager& manager, CMeasure& measure, TTransposeContexts& pair,
                        bool askForNewChord);
  void TransposeStem(COperationManager& manager, CStemChunk& stem, TTransposeContexts& pair,
                     bool oneVoice);
  // A note's or rest's pitch word (the step in the low 16 bits), or a
  // measure symbol's position word (the step in bits 8-23), moved like a
  // note without accidental; false when it lies outside the engine's range.
  bool MapPitchWord(TTransposeContexts& pair, uint32_t word, uint32_t& moved);
  bool MapSymbolPositionWord(TTransposeContexts& pair, uint32_t word, uint32_t& moved);
  bool InRange(const CMeasure* measure) const;
  CGuchLibrary& ChordLibrary();

  std::vector<CMeasure*> m_range;
  TTransposeJobOptions m_options;
  int32_t m_notesLeft = 0;
  // Stems whose tied notes change only when their tie's start does: their
  // direction is fixed once every note has moved.
  std::vector<CStemChunk*> m_stemsLeftForTheEnd;
  CGuchLibrary* m_pChordLibrary = nullptr;
  std::unique_ptr<CGuchLibrary> m_ownChordLibrary;
};

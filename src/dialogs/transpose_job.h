#pragma once
// One transposition of a range of measures: a new clef with every note
// keeping its pitch, a new key with the notes moved or kept, or a move by
// half steps. Every change is an undoable edit of the step the caller has
// open.
#include <cstdint>
#include <vector>

#include "dialogs/transpose_context.h"

class CMeasure;
class COperationManager;

struct TTransposeJobOptions {
  int32_t initialKey = 0;  // signed: sharps above 0, flats below
  int32_t newKey = 0;
  int32_t voiceFilter = -1;  // -1 every voice, else 0..3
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

 private:
  void TransposeMeasure(COperationManager& manager, CMeasure& measure, TTransposeContexts& pair,
                        bool askForNewChord);
  // The position word's step moved like a note without accidental; false
  // when it lies outside the engine's range.
  bool MapPositionWord(TTransposeContexts& pair, uint32_t word, uint32_t& moved);
  bool InRange(const CMeasure* measure) const;

  std::vector<CMeasure*> m_range;
  TTransposeJobOptions m_options;
  int32_t m_notesLeft = 0;
};

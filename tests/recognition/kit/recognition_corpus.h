#pragma once
// The scores of the recognition corpus (tests/data/recognition), made from
// seeds: staves of notes as the note recognition reads them: quarter and
// half notes, dotted ones, chords with seconds, up to three ledger lines,
// stems both ways, treble and bass clefs, single and grand staves; no
// beams, no accidentals. Header-only, built through the model's own
// insertion calls.
#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "history/operation_manager.h"
#include "render/golden_scores.h"
#include "seeded_random.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace nv::test {

struct TCorpusScore {
  const char* name;  // file name without ".vaz"
  uint32_t seed;
  bool grandStaff;
  int32_t clef;  // of a single staff
  int bars;
  double chordShare;  // of the events that are chords
  // The key at the start (a count, negative for flats) and the time
  // signature (a denominator of 0 for the symbols); a third of the way in
  // the key and the time change to the second pair.
  int32_t keys[2] = {0, 0};
  int32_t times[2][2] = {{4, 4}, {4, 4}};
};

// Each fills one page of 8 to 12 staves. Every bar holds four quarters, so
// the signatures are those of four quarters.
inline constexpr std::array<TCorpusScore, 5> kRecognitionCorpus{{
    {"single-treble", 1, false, CClefChunk::kTreble, 30, 0.3},
    {"single-bass", 2, false, CClefChunk::kBass, 27, 0.3},
    {"grand-staff", 3, true, 0, 15, 0.3},
    {"grand-staff-chords", 4, true, 0, 17, 0.7},
    {"signatures-alto", 5, false, CClefChunk::kAlto, 27, 0.3, {-3, 2}, {{2, 2}, {4, 0}}},
}};

// A bar's rhythm in quarters: quarter, half, dotted half, dotted quarter.
struct TCorpusNote {
  MeasurePos length;
  int32_t code;
  int32_t dots;
};
inline constexpr TCorpusNote kQuarterNote{0x2000, kQuarterCode, 0};
inline constexpr TCorpusNote kHalfNote{0x4000, kHalfCode, 0};
inline constexpr TCorpusNote kDottedHalf{0x6000, kHalfCode, 1};
inline constexpr TCorpusNote kDottedQuarter{0x3000, kQuarterCode, 1};
inline const std::vector<std::vector<TCorpusNote>> kCorpusRhythms{
    {kQuarterNote, kQuarterNote, kQuarterNote, kQuarterNote},
    {kHalfNote, kHalfNote},
    {kHalfNote, kQuarterNote, kQuarterNote},
    {kQuarterNote, kHalfNote, kQuarterNote},
    {kQuarterNote, kQuarterNote, kHalfNote},
    {kDottedHalf, kQuarterNote},
    {kQuarterNote, kDottedHalf},
    {kDottedQuarter, kDottedQuarter, kQuarterNote},
    {kQuarterNote, kDottedQuarter, kDottedQuarter},
};

// Steps above the bottom line a head may stand on: three ledger lines
// below the staff to three above it.
inline constexpr int32_t kLowestCorpusStep = -7;
inline constexpr int32_t kHighestCorpusStep = 15;

// The heads of one event: one, or a chord of two or three whose lower two
// are a second apart now and then.
inline std::vector<int32_t> CorpusChord(recogkit::CSeededRandom& random, double chordShare) {
  const int32_t size = random.Chance(chordShare) ? random.Between(2, 3) : 1;
  int32_t step = random.Between(kLowestCorpusStep, kHighestCorpusStep - 2 * (size - 1));
  std::vector<int32_t> steps{step};
  for (int32_t i = 1; i < size; ++i) {
    step += random.Chance(0.5) && i == 1 ? 1 : random.Between(2, 3);
    steps.push_back(std::min(step, kHighestCorpusStep));
  }
  return steps;
}

inline void FillCorpusMeasure(COperationManager& op, CMeasure& measure, recogkit::CSeededRandom& random,
                              double chordShare) {
  const std::vector<TCorpusNote>& rhythm =
      kCorpusRhythms[static_cast<size_t>(random.Below(static_cast<int32_t>(kCorpusRhythms.size())))];
  MeasurePos at = 0;
  for (const TCorpusNote& note : rhythm) {
    const std::vector<int32_t> steps = CorpusChord(random, chordShare);
    CStemChunk* stem = AddChord(op, measure, at, 0, note.code, {});
    if (!stem) continue;
    for (const int32_t step : steps) InsertNoteHeadWithUndo(op, stem, Own(step));
    stem->SetDots(note.dots);
    // Stems down from heads around and above the middle line.
    const int32_t middle = (steps.front() + steps.back()) / 2;
    stem->SetStemHeight(middle >= 4 ? -1792 : 1792);
    at += note.length;
  }
}

inline void BuildCorpusScore(CScore& score, COperationManager& op, const TCorpusScore& corpusScore) {
  recogkit::CSeededRandom random(corpusScore.seed);
  const int staves = corpusScore.grandStaff ? 2 : 1;
  CPart* part = AddPart(score, staves, corpusScore.bars);
  CSystemManager& m = *part->GetSystemManager();
  if (corpusScore.grandStaff) {
    constexpr uint32_t kBrace = CSystemLineLayout::kBraceGroup;
    CStaff& upper = *m.GetStaff(0);
    CStaff& lower = *m.GetStaff(1);
    upper.SetBracketing(upper.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupFirst);
    lower.SetBracketing(lower.GetBracketing() | kBrace | kBrace * CSystemLineLayout::kGroupLast);
  }
  for (int bar = 0; bar < corpusScore.bars; ++bar)
    for (int staff = 0; staff < staves; ++staff) m.GetSystem(bar)->GetMeasure(staff)->SetShown(true);
  for (int staff = 0; staff < staves; ++staff) {
    const int32_t clef = corpusScore.grandStaff ? (staff == 0 ? CClefChunk::kTreble : CClefChunk::kBass) : corpusScore.clef;
    AddClef(*m.GetSystem(0)->GetMeasure(staff), 0, clef);
  }
  m.GetSystem(0)->ChangeTimeSignature(op, corpusScore.times[0][0], corpusScore.times[0][1]);
  const int change = corpusScore.bars / 3;
  if (corpusScore.times[1][0] != corpusScore.times[0][0] || corpusScore.times[1][1] != corpusScore.times[0][1])
    m.GetSystem(change)->ChangeTimeSignature(op, corpusScore.times[1][0], corpusScore.times[1][1]);
  for (int k = 0; k < 2; ++k) {
    const int32_t key = corpusScore.keys[k];
    if (k == 0 ? key == 0 : key == corpusScore.keys[0]) continue;
    const uint8_t kind = key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps;
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(k == 0 ? 0 : change)->GetMeasure(staff)->ChangeKeySignature(op, std::abs(key), kind, false);
  }
  for (int bar = 0; bar < corpusScore.bars; ++bar)
    for (int staff = 0; staff < staves; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      FillCorpusMeasure(op, measure, random, corpusScore.chordShare);
      measure.ComputeTiming(false);
    }
  SpaceBarsAsLaidOut(*part, op);
}

// The file of the score, as the corpus keeps it: built in a document of its
// own, so that its ids do not depend on what was built before.
inline Bytes CorpusFileBytes(const TCorpusScore& corpusScore) {
  CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  COperationManager direct(&document, nullptr, &document.GetIdCounter());
  BuildCorpusScore(*document.GetScore(), direct, corpusScore);
  return SaveBytes(*document.GetScore());
}

}  // namespace nv::test

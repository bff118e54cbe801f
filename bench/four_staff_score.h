#pragma once
// The large score of the MIDI benchmarks: bars of 4 staves, quarter chords
// over eighths, two voices of halves and a whole bass note, built through
// the model's own insertion calls. Header-only.
#include <memory>

#include "history/operation_manager.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace bench {

// Staff 0 quarter chords, staff 1 eighths, staff 2 two voices of halves,
// staff 3 a whole bass note. Answers the fourth eighth's head.
inline CNoteChunk* FillFourStaffBar(COperationManager& manager, CSystem& bar, int index) {
  const int32_t step = index % 7;
  CNoteChunk* edited = nullptr;
  for (int beat = 0; beat < 4; ++beat)
    nv::test::AddChord(manager, *bar.GetMeasure(0), 0x1000 + beat * 0x1c00, 0, 4,
                       {{step}, {step + 2}, {step + 4}});
  for (int eighth = 0; eighth < 8; ++eighth) {
    CStemChunk* stem = nv::test::AddChord(manager, *bar.GetMeasure(1), 0x1000 + eighth * 0xe00, 0,
                                          5, {{step + eighth % 3}});
    if (eighth == 3) edited = stem->GetNoteAt(0);
  }
  for (int half = 0; half < 2; ++half) {
    nv::test::AddChord(manager, *bar.GetMeasure(2), 0x1000 + half * 0x3800, 0, 3, {{step + 1}});
    nv::test::AddChord(manager, *bar.GetMeasure(2), 0x1000 + half * 0x3800, 1, 3, {{step - 3}});
  }
  nv::test::AddChord(manager, *bar.GetMeasure(3), 0x1000, 0, 2, {{-step}});
  return edited;
}

// Fills the document with a new score of that many bars; answers the
// fourth eighth's head of the middle bar.
inline CNoteChunk* BuildFourStaffScore(nv::test::CTestDocument& document, int bars) {
  document.SetScore(std::make_unique<CScore>());
  CPart* part = nv::test::AddPart(*document.GetScore(), 4, bars);
  COperationManager manager(&document, nullptr, &document.GetIdCounter());
  CNoteChunk* middle = nullptr;
  for (int i = 0; i < bars; ++i) {
    CSystem& bar = *part->GetSystemManager()->GetSystem(i);
    CNoteChunk* head = FillFourStaffBar(manager, bar, i);
    if (i == bars / 2) middle = head;
    bar.RecomputeTiming();
  }
  return middle;
}

}  // namespace bench

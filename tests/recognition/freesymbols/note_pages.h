#pragma once
// Pages of notes for the note recognition tests: a laid-out score of
// quarter and half notes (chords with seconds, ledger lines, dots, stems
// both ways) drawn as a scanner hands it over, the page recognised through
// the page driver, and the noteheads of both scores compared line by line
// and staff by staff. Needs a QGuiApplication and an installed layouter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "history/operation_manager.h"
#include "imaging/image.h"
#include "model/part.h"
#include "model/part_pages.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder_test_support.h"
#include "render/golden_scores.h"
#include "support/score_page.h"

namespace nv::test {

// Bar contents: (position, code, dots, heads as steps above the bottom line).
struct TPatternNote {
  MeasurePos position;
  int32_t code;
  int32_t dots;
  std::vector<int32_t> heads;
};

// The patterns the bars take in turn; every bar is a full 4/4 bar.
inline const std::vector<std::vector<TPatternNote>>& NoteBarPatterns() {
  static const std::vector<std::vector<TPatternNote>> patterns = {
      {{0, kQuarterCode, 0, {0}},
       {kQuarter, kQuarterCode, 0, {4}},
       {2 * kQuarter, kQuarterCode, 0, {7}},
       {3 * kQuarter, kQuarterCode, 0, {3}}},
      {{0, kHalfCode, 0, {2}},
       {2 * kQuarter, kQuarterCode, 0, {-2}},
       {3 * kQuarter, kQuarterCode, 0, {10}}},
      {{0, kQuarterCode, 0, {1, 2}},
       {kQuarter, kQuarterCode, 0, {5, 6}},
       {2 * kQuarter, kHalfCode, 0, {0, 4}}},
      {{0, kHalfCode, 1, {5}}, {3 * kQuarter, kQuarterCode, 0, {-4}}},
      {{0, kQuarterCode, 0, {12}},
       {kQuarter, kQuarterCode, 0, {-1}},
       {2 * kQuarter, kQuarterCode, 0, {8}},
       {3 * kQuarter, kQuarterCode, 0, {9}}},
      {{0, kHalfCode, 0, {3, 4}}, {2 * kQuarter, kHalfCode, 0, {-3, 1}}},
  };
  return patterns;
}

// One part of `staves` staves (treble, bass, treble ...) and `bars` bars,
// spaced as laid out.
inline void BuildNotesScore(CScore& score, COperationManager& op, int staves, int bars,
                            int firstPattern = 0,
                            const std::vector<std::vector<TPatternNote>>* barPatterns = nullptr) {
  score.SetTitle("Notes");
  CPart* part = AddPart(score, staves, bars);
  CSystemManager& m = *part->GetSystemManager();
  const auto& patterns = barPatterns ? *barPatterns : NoteBarPatterns();
  for (int bar = 0; bar < bars; ++bar) {
    for (int staff = 0; staff < staves; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      measure.SetShown(true);
      if (bar == 0) AddClef(measure, 0, staff % 2 == 0 ? CClefChunk::kTreble : CClefChunk::kBass);
      const auto& pattern =
          patterns[static_cast<size_t>(firstPattern + bar + staff) % patterns.size()];
      for (const TPatternNote& note : pattern) {
        CStemChunk* stem = nullptr;
        for (int32_t steps : note.heads) {
          if (!stem) {
            stem = AddChord(op, measure, note.position, 0, note.code, {{steps}});
          } else {
            InsertNoteHeadWithUndo(op, stem, Own(steps));
          }
        }
        if (stem && note.dots) stem->SetDots(note.dots);
      }
    }
  }
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);
  for (int bar = 0; bar < bars; ++bar)
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->ComputeTiming(false);
  SpaceBarsAsLaidOut(*part, op);
}

// The voices of the events of the bars [first, end), per staff; every
// staff the bars hold has its entry, even without voices.
inline std::vector<std::vector<CDurationChunk*>> VoicesOfBars(CPart& part, int first, int end) {
  CSystemManager& m = *part.GetSystemManager();
  std::vector<std::vector<CDurationChunk*>> staves;
  for (int bar = first; bar < end; ++bar) {
    CSystem* system = m.GetSystem(bar);
    for (int staff = 0; CMeasure* measure = system->GetMeasure(staff); ++staff) {
      if (staves.size() <= static_cast<size_t>(staff))
        staves.resize(static_cast<size_t>(staff) + 1);
      for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk->GetTag() != tags::kVerticalEvent) continue;
        auto* ve = static_cast<CVerticalEventChunk*>(chunk);
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
          if (CDurationChunk* voice = ve->GetVoiceChunk(slot))
            staves[static_cast<size_t>(staff)].push_back(voice);
      }
    }
  }
  return staves;
}

// The heads of each staff of the bars [first, end), as steps above the
// bottom line with their counts; with `values` the key also holds the
// chord's duration code and dots (steps x 100 + code x 10 + dots).
using THeadCounts = std::map<int32_t, int>;
inline std::vector<THeadCounts> HeadsOfBars(CPart& part, int first, int end, bool values = false) {
  const std::vector<std::vector<CDurationChunk*>> voices = VoicesOfBars(part, first, end);
  std::vector<THeadCounts> staves(voices.size());
  for (size_t staff = 0; staff < voices.size(); ++staff)
    for (CDurationChunk* voice : voices[staff]) {
      if (voice->GetTag() != tags::kStem) continue;
      for (CNoteChunk* note : static_cast<CStemChunk*>(voice)->GetNotes()) {
        const int32_t steps = static_cast<int32_t>(note->GetPitch() & 0xffff) - 0x8000;
        const int32_t value = voice->GetDurationCode() * 10 + voice->GetDots();
        ++staves[staff][values ? steps * 100 + value : steps];
      }
    }
  return staves;
}

struct TRecall {
  int truth = 0;
  int found = 0;       // recognised heads
  int right = 0;       // recognised heads matching a truth head of the staff line
  int rightValue = 0;  // of those, with the chord's duration and dots right too
  double Recall() const { return truth > 0 ? static_cast<double>(right) / truth : 0; }
  double Precision() const { return found > 0 ? static_cast<double>(right) / found : 0; }
};

// One scanned copy a page test measures, with the share of what was drawn
// it must find at least.
struct TScanCase {
  const char* what;
  double specks, degrees;
  unsigned seed;
  double recall;
};

// A copy of the drawn page as a scan might give it: turned by `degrees` and
// sprinkled with specks over a share `specks` of it.
inline TImagePtr ScannedCopy(const TImage* drawn, double degrees, double specks = 0,
                             unsigned seed = 0) {
  TImagePtr page = degrees != 0 ? TurnPage(drawn, degrees) : TImagePtr(nullptr);
  if (!page) {
    page.reset(AllocImage());
    CopyImage(page.get(), drawn);
  }
  if (specks > 0) AddSpecks(page.get(), specks, seed);
  return page;
}

// The job's record of an inverted page, as a worker hands it over.
inline TRecogPage PageRecordOf(TImage* page, int firstAttempt) {
  TRecogPage record;
  record.fileName = "page.tif";
  record.pageNumber = 1;
  record.pageImage = GetImageDib(page);
  record.bits = GetImageBits(page);
  record.firstAttempt = firstAttempt;
  return record;
}

// Recognises the drawn page into the fixture's part as a worker does: a
// page found skewed is turned level and recognised again.
inline bool RecognisePage(const TImage* inkPage, BuilderFixture& fixture, CRecogEngine& engine,
                          IProgress* progress = nullptr,
                          const TRecogOptions& options = TRecogOptions{}) {
  TImagePtr levelled;
  for (int attempt = 1;; --attempt) {
    TImagePtr page(AllocImage());
    CopyImage(page.get(), levelled ? levelled.get() : inkPage);
    Invert(page.get());
    TRecogPage record = PageRecordOf(page.get(), attempt);
    engine.SetRecognitionOptions(options);
    engine.SetBuilder(fixture.builder.get());
    CCountingProgress counting;
    const bool done = engine.RecognizePage(record, progress ? *progress : counting);
    if (done || record.skew == 0 || attempt == 0) return done;
    levelled = TurnPage(inkPage, -std::atan(1.0 / record.skew) * 180 / 3.14159265358979);
  }
}

// Heads right (the staff position) on page `page` of the score's first part
// against the recognised part, system line by system line.
inline TRecall CompareHeads(CPart& truthPart, int page, CScoreBuilder& builder) {
  TRecall recall;
  const auto& lines = GetPartPages(truthPart)->GetPages()[static_cast<size_t>(page)]->GetLines();
  const std::vector<CSystem*>& recognisedFirsts = builder.GetLineFirstBars();
  CSystemManager& recognisedBars = *builder.GetPart()->GetSystemManager();
  for (size_t line = 0; line < lines.size(); ++line) {
    for (const bool values : {false, true}) {
      const std::vector<THeadCounts> truth =
          HeadsOfBars(truthPart, lines[line]->GetFirstBar()->GetIndex(),
                      lines[line]->GetLastBar()->GetIndex() + 1, values);
      std::vector<THeadCounts> found;
      if (line < recognisedFirsts.size()) {
        const int end = line + 1 < recognisedFirsts.size() ? recognisedFirsts[line + 1]->GetIndex()
                                                           : recognisedBars.GetSystemCount();
        found = HeadsOfBars(*builder.GetPart(), recognisedFirsts[line]->GetIndex(), end, values);
      }
      for (size_t staff = 0; staff < truth.size(); ++staff) {
        if (!values)
          for (const auto& [steps, count] : truth[staff]) recall.truth += count;
        if (staff >= found.size()) continue;
        for (const auto& [key, count] : found[staff]) {
          if (!values) recall.found += count;
          const auto it = truth[staff].find(key);
          if (it != truth[staff].end())
            (values ? recall.rightValue : recall.right) += std::min(count, it->second);
        }
      }
    }
  }
  return recall;
}

}  // namespace nv::test

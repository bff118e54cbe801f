// A bar split in two at a point (a barline inserted there): whatever the
// bar holds (overfull voices, hairpins and slurs starting, ending or passing
// through it, ties, lyrics, dynamics, clef changes, texts, pedal steps)
// every object is still there afterwards, in one half or the other, every
// spanner has a segment in each measure it spans, and undo gives back the
// file's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "notation/clef_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddChord;
using nv::test::Bytes;
using nv::test::PlaceChunk;

constexpr int32_t kSplitBarWidth = 24000;
constexpr int32_t kSplitQuarter = 4;

// Two staves of three bars in 4/4; the contents fill bar 1, the one split.
struct TSplitScore {
  TSplitScore() {
    doc.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(score(), 2, 3);
    for (int bar = 0; bar < 3; ++bar) Bars().GetSystem(bar)->SetWidth(kSplitBarWidth);
    Bars().GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
    Bars().RecomputeTimings();
  }
  CScore& score() { return *doc.GetScore(); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CSystemManager& Bars() { return *score().GetParts()[0]->GetSystemManager(); }
  CMeasure& M(int bar, int staff = 0) { return *Bars().GetSystem(bar)->GetMeasure(staff); }
  CStemChunk* Quarter(int bar, MeasurePos at, int steps, int staff = 0) {
    return AddChord(direct, M(bar, staff), at, 0, kSplitQuarter, {{steps}});
  }
  void Lyric(CStemChunk* stem, const std::string& syllable) {
    stem->GetVe()->SetLyric(TLyric(syllable, ' ', 0), 0);
  }

  // What the bars from the first given one on hold: every chunk of their
  // measures but spanner segments, every note head and every syllable, by
  // id.
  std::set<std::string> Objects(int fromBar) {
    std::set<std::string> objects;
    for (int bar = fromBar; bar < Bars().GetSystemCount(); ++bar)
      for (int staff = 0; staff < Bars().GetStaffCount(); ++staff)
        for (const CMeasureChunk* chunk : M(bar, staff).GetChunks()) {
          if (chunk->IsLongChunk()) continue;
          objects.insert(TagToString(chunk->GetTag()) + " " + std::to_string(chunk->GetId()));
          if (chunk->GetTag() != tags::kVerticalEvent) continue;
          const auto& event = static_cast<const CVerticalEventChunk&>(*chunk);
          for (const TLyric& lyric : event.GetLyrics())
            objects.insert("lyric " + std::to_string(chunk->GetId()) + " " + lyric.text);
          std::vector<CNoteChunk*> heads;
          event.CollectNoteHeads(heads);
          for (const CNoteChunk* head : heads) {
            std::string note = "note " + std::to_string(head->GetId());
            if (head->GetTieOut()) note += " tied";
            objects.insert(note);
          }
        }
    return objects;
  }

  // Every spanner of every staff still has its ends (markers in measures,
  // or a tie's two notes) and one segment in each measure from the first
  // it spans to the last.
  std::string SpannerProblems() {
    std::string problems;
    for (const CStaff* staff : Bars().GetStaves())
      for (const CLongChunkData* spanner : staff->GetSpanners()) {
        const std::string name =
            TagToString(spanner->GetTag()) + " " + std::to_string(spanner->GetId());
        const CMeasure* first = nullptr;
        const CMeasure* last = nullptr;
        if (const auto* tie = dynamic_cast<const CTieChunkData*>(spanner)) {
          const CNoteChunk* from = tie->GetFirstNote();
          const CNoteChunk* to = tie->GetSecondNote();
          first = from && from->GetStem() ? from->GetStem()->GetMeasure() : nullptr;
          last = to && to->GetStem() ? to->GetStem()->GetMeasure() : nullptr;
        } else if (const auto* line = dynamic_cast<const CLongPedalChunkData*>(spanner)) {
          // A pedal line runs from its first step to its last.
          if (!line->GetSteps().empty()) {
            first = line->GetSteps().front()->GetMeasure();
            last = line->GetSteps().back()->GetMeasure();
          }
        } else if (spanner->GetStartMarker() && spanner->GetEndMarker()) {
          first = spanner->GetStartMarker()->GetMeasure();
          last = spanner->GetEndMarker()->GetMeasure();
        }
        if (!first || !last) {
          problems += " [" + name + " lost an end]";
          continue;
        }
        size_t spanned = 1;
        for (const CMeasure* m = first; m && m != last; m = m->GetNextMeasure()) ++spanned;
        if (spanner->GetSegments().size() != spanned)
          problems += " [" + name + " has " + std::to_string(spanner->GetSegments().size()) +
                      " segments for " + std::to_string(spanned) + " measures]";
        for (const CLongChunk* segment : spanner->GetSegments())
          if (!segment->GetMeasure()) problems += " [" + name + " has a loose segment]";
      }
    return problems;
  }

  nv::test::CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST(BarSplit, EveryObjectStaysAndUndoGivesTheFileBack) {
  using T = TSplitScore;
  struct Content {
    const char* name;
    std::function<void(T&)> fill;
  };
  const Content contents[] = {
      {"an overfull voice with a hairpin and a dynamic",
       [](T& t) {
         // Five quarters and a half in a 4/4 bar.
         for (MeasurePos at : {0, 0x1400, 0x2800, 0x3c00, 0x5000, 0x6400}) t.Quarter(1, at, 4);
         CreateHairpinWithUndo(t.direct, &t.M(1), 0, &t.M(1), 0x3c00, 1);
         PlaceChunk(t.M(1), new CDynaSymbolChunk(t.direct.NewObjectId(), 5), 0x0800);
       }},
      {"a slur from the bar before to the bar after, and one on the other staff",
       [](T& t) {
         t.Quarter(0, 0x6000, 4);
         t.Quarter(1, 0x2000, 5);
         t.Quarter(2, 0x2000, 6);
         CreateSlurWithUndo(t.direct, &t.M(0), 0x6000, &t.M(2), 0x2000);
         t.Quarter(1, 0x1000, 2, 1);
         t.Quarter(1, 0x6000, 2, 1);
         CreateSlurWithUndo(t.direct, &t.M(1, 1), 0x1000, &t.M(1, 1), 0x6000);
       }},
      {"lyrics and a tie over the split point",
       [](T& t) {
         CStemChunk* first = t.Quarter(1, 0x1000, 3);
         CStemChunk* second = t.Quarter(1, 0x6000, 3);
         t.Lyric(first, "sing");
         t.Lyric(second, "ing");
         nv::test::AddTie(t.direct, first->GetNotes()[0], second->GetNotes()[0]);
       }},
      {"a clef change, a text and a pedal line with a step",
       [](T& t) {
         t.Quarter(1, 0x1000, 3);
         t.Quarter(1, 0x6000, 3);
         auto* clef = PlaceChunk(t.M(1), new CClefChunk(t.direct.NewObjectId()), 0x3800);
         clef->SetKind(CClefChunk::kBass);
         auto* text = PlaceChunk(t.M(1), new CTextChunk(t.direct.NewObjectId()), 0x5000);
         text->SetTextBlock({{"dolce"}, 0});
         CLongPedalChunkData* line = CreatePedalLineWithUndo(
             t.direct, CLongPedalChunkData::kNotchedLine, &t.M(1), 0x0800, &t.M(1), 0x7000);
         CreatePedalStepWithUndo(t.direct, &t.M(1), 0x4400, line);
       }},
  };
  // Where the barline goes: before the first event, between events, on an
  // event, after the last one.
  const MeasurePos splits[] = {0x0400, 0x2000, 0x3c00, 0x5800, 0x7800};

  for (const Content& content : contents) {
    for (const MeasurePos split : splits) {
      SCOPED_TRACE(std::string(content.name) + ", split at " + std::to_string(split));
      T t;
      content.fill(t);
      t.Bars().RelinkStaves();
      t.Bars().RecomputeTimings();
      for (CStaff* staff : t.Bars().GetStaves()) staff->RecalcSpanners();
      ASSERT_EQ(t.SpannerProblems(), "");
      const Bytes start = nv::test::SaveBytes(t.score());
      const std::set<std::string> objects = t.Objects(0);

      CSystem& bar = *t.Bars().GetSystem(1);
      const int32_t x = static_cast<int32_t>(int64_t{bar.GetStoredWidth()} * split / 0x8000);
      t.manager().Begin(1);
      CSystem* right = bar.SplitAt(x, t.manager());
      t.manager().End();
      ASSERT_NE(right, nullptr);
      ASSERT_EQ(t.Bars().GetSystemCount(), 4);
      EXPECT_EQ(right->GetIndex(), 2);
      EXPECT_EQ(bar.GetStoredWidth() + right->GetStoredWidth(), kSplitBarWidth);
      // Left of the split in the left bar, from it on in the right one.
      for (int staff = 0; staff < 2; ++staff) {
        for (const CMeasureChunk* chunk : t.M(1, staff).GetChunks())
          if (chunk->GetTag() == tags::kVerticalEvent) EXPECT_LT(chunk->GetPosition(), kMeasureEnd);
        EXPECT_EQ(t.M(2, staff).GetBar(), right);
      }
      EXPECT_EQ(t.Objects(0), objects);
      EXPECT_EQ(t.SpannerProblems(), "");
      const Bytes halves = nv::test::SaveBytes(t.score());
      // The split score reads back.
      nv::test::CTestDocument reader;
      EXPECT_NE(nv::test::LoadBytes(reader, halves), nullptr);

      ASSERT_TRUE(t.doc.GetUndoHistory().Undo());
      EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(t.score()), start), "") << "undo";
      EXPECT_EQ(t.Objects(0), objects);
      EXPECT_EQ(t.SpannerProblems(), "");
      ASSERT_TRUE(t.doc.GetUndoHistory().Redo());
      EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(t.score()), halves), "") << "redo";
      EXPECT_EQ(t.SpannerProblems(), "");
    }
  }
}

}  // namespace

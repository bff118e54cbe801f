// The spacing of a bar: one position per event time over all staves, the
// room of each event, the chunks between events following them (a start
// clef staying at the bar's start), a bar whose fixed room is too large or
// whose length is 0 left alone, a whole-bar rest in the middle, the
// markers of spanners kept around the events they cover (a moved event
// takes those of its own bar along), chords joined by an arpeggio put where
// they would go without it, and the whole pass undone as one step.
#include "model/bar_spacing.h"

#include <gtest/gtest.h>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "notation/arpeggio_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/covered_stems.h"
#include "notation/long_chunk_end.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"

namespace {

constexpr ScoreTime kQuarter = kQuarterTime;

// The events a spanner covers, in order, each once.
std::vector<const CVerticalEventChunk*> CoveredEventList(const CLongChunkData& span) {
  std::vector<const CVerticalEventChunk*> events;
  const auto add = [&events](const CVerticalEventChunk* event) {
    if (std::find(events.begin(), events.end(), event) == events.end()) events.push_back(event);
  };
  if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(&span)) {
    for (const CDurationChunk* chunk : tuplet->GetCovered()) add(chunk->GetVe());
  } else if (const auto* tempo = dynamic_cast<const CTempoChunkData*>(&span)) {
    for (const CVerticalEventChunk* event : tempo->GetCoveredEvents()) add(event);
  } else if (const CCoveredStems* stems = span.GetCoveredStemSet()) {
    for (const CStemChunk* stem : stems->Get()) add(stem->GetVe());
  }
  return events;
}

// The places of the covered events among the vertical events of the start
// marker's measure.
std::vector<int> CoveredEvents(const CLongChunkData& span) {
  const std::vector<const CVerticalEventChunk*> events = CoveredEventList(span);
  std::vector<int> places;
  if (!span.GetStartMarker() || !span.GetStartMarker()->GetMeasure()) return places;
  int place = 0;
  for (const CMeasureChunk* chunk : span.GetStartMarker()->GetMeasure()->GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    if (std::find(events.begin(), events.end(), chunk) != events.end()) places.push_back(place);
    ++place;
  }
  return places;
}

// The positions of the covered events.
std::vector<MeasurePos> CoveredPositions(const CLongChunkData& span) {
  std::vector<MeasurePos> positions;
  for (const CVerticalEventChunk* event : CoveredEventList(span))
    positions.push_back(event->GetPosition());
  return positions;
}

class BarSpacing : public nv::test::ScoreTest {
 public:
  BarSpacing() {
    part = nv::test::AddPart(score(), 2, 1);
    // Content 0x8000 wide: a layout unit is a position; with a line
    // distance of 256 the spacing unit u is 288.
    Bar().SetWidth(kMeasureEnd);
    for (int staff = 0; staff < 2; ++staff) M(staff).SetEffectiveLineDistance(256);
  }
  CSystem& Bar() { return *part->GetSystemManager()->GetSystem(0); }
  CMeasure& M(int staff) { return *Bar().GetMeasure(staff); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  void SetTime(int numerator, int denominator) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    Bar().ChangeTimeSignature(direct, numerator, denominator);
  }
  // An event holding one rest of the code in voice 0.
  CVerticalEventChunk* AddRest(CMeasure& measure, MeasurePos position, int32_t code) {
    auto* ve = new CVerticalEventChunk(doc.GetIdCounter().NewId());
    ve->SetPosition(position);
    ve->AttachToMeasure(&measure);
    auto* rest = new CRestChunk(doc.GetIdCounter().NewId(), code);
    rest->SetVoice(0);
    ve->AcceptDurationChunk(rest, 0);
    return ve;
  }
  nv::test::CTestMeasureChunk* AddChunk(CMeasure& measure, MeasurePos position) {
    auto* chunk = new nv::test::CTestMeasureChunk(doc.GetIdCounter().NewId());
    chunk->SetPosition(position);
    chunk->AttachToMeasure(&measure);
    return chunk;
  }
  bool Space() {
    manager().Begin(1);
    Bar().RecomputeTiming();
    const bool spaced = TBarSpacing(Bar(), manager()).Run();
    manager().End();
    return spaced;
  }
  CPart* part = nullptr;
};

TEST_F(BarSpacing, EventTimesShareOnePositionAcrossTheStaves) {
  SetTime(4, 4);
  std::vector<CVerticalEventChunk*> upper;
  for (MeasurePos position : {0x1000, 0x3000, 0x5000, 0x7000})
    upper.push_back(AddRest(M(0), position, 4));
  CVerticalEventChunk* lowerFirst = AddRest(M(1), 0, 3);
  CVerticalEventChunk* lowerSecond = AddRest(M(1), 0x5000, 3);
  auto* before = AddChunk(M(0), 0);
  auto* between = AddChunk(M(0), 0x2000);
  auto* atEnd = AddChunk(M(0), kMeasureEnd);
  // At the old place of the lower staff's first event.
  auto* onFirst = AddChunk(M(1), 0);
  // The lower staff's start clef, and a clef change on the upper staff's
  // second event.
  CClefChunk* startClef = nv::test::AddClef(M(1), 0, CClefChunk::kBass);
  CClefChunk* clefChange = nv::test::AddClef(M(0), 0x3000, CClefChunk::kTreble);
  ASSERT_TRUE(Space());
  // Rooms (u = 288): time 0: 2u before (the start), 2u after (a half rest);
  // a quarter: u after; a half: 2u, and u more as the last chunk of the
  // lower staff; three quarters: u (the chunk at the end comes after it).
  // Fixed 9u, leaving 7544 positions a quarter.
  EXPECT_EQ(upper[0]->GetPosition(), 576);
  EXPECT_EQ(upper[1]->GetPosition(), 576 + 576 + 7544);
  EXPECT_EQ(upper[2]->GetPosition(), 8696 + 288 + 7544);
  EXPECT_EQ(upper[3]->GetPosition(), 16528 + 864 + 7544);
  EXPECT_EQ(lowerFirst->GetPosition(), 576);
  EXPECT_EQ(lowerSecond->GetPosition(), 16528);
  EXPECT_EQ(before->GetPosition(), 0);
  EXPECT_EQ(between->GetPosition(), 576 + (8696 - 576) / 2);
  EXPECT_EQ(atEnd->GetPosition(), kMeasureEnd);
  EXPECT_EQ(onFirst->GetPosition(), 576);
  EXPECT_EQ(startClef->GetPosition(), 0);
  EXPECT_EQ(M(1).GetClefAtStart(), startClef);
  EXPECT_EQ(clefChange->GetPosition(), 8696);
}

TEST_F(BarSpacing, ABarThatCannotBeSpacedIsLeftAlone) {
  // No time signature and no events: no length.
  auto* chunk = AddChunk(M(0), 0x3000);
  EXPECT_FALSE(Space());
  EXPECT_EQ(chunk->GetPosition(), 0x3000);
  // Fixed room of a whole bar: 4 events with u = 0x2000 x 9 / 8.
  SetTime(4, 4);
  M(0).SetEffectiveLineDistance(0x2000);
  std::vector<CVerticalEventChunk*> events;
  for (MeasurePos position : {0x1000, 0x3000, 0x5000, 0x7000})
    events.push_back(AddRest(M(0), position, 4));
  EXPECT_FALSE(Space());
  EXPECT_EQ(events[1]->GetPosition(), 0x3000);
  EXPECT_EQ(chunk->GetPosition(), 0x3000);
}

TEST_F(BarSpacing, AWholeBarRestStandsInTheMiddle) {
  SetTime(3, 4);
  CVerticalEventChunk* rest = AddRest(M(0), 0x1000, 2);
  AddRest(M(1), 0x1000, 4);
  ASSERT_TRUE(Space());
  EXPECT_EQ(rest->GetPosition(), 0x4000);
  EXPECT_EQ(M(1).GetChunks().front()->GetPosition(), 576);
}

// Spacing moves the events far from where the markers were set, to the
// left (events crowded right) and to the right (crowded left); a marker
// left behind would drop an event from its spanner once the file is read.
TEST_F(BarSpacing, SpannersKeepTheirEventsWhenTheBarIsSpacedAndReadAgain) {
  SetTime(4, 4);
  struct Case {
    const char* name;
    ChunkTag tag;
    int32_t kind;
    int first, last;
  };
  const Case cases[] = {
      {"tuplet", MakeTag("tup-"), 0, 1, 2},
      {"slur", MakeTag("slu-"), 0, 0, 2},
      {"hairpin", MakeTag("dyn-"), 1, 1, 3},
      {"crescendo word", MakeTag("cre-"), 1, 2, 3},
      {"trill", MakeTag("tri-"), 0, 0, 1},
      {"ottava", MakeTag("al8-"), 5, 1, 2},
      {"accelerando", MakeTag("acc-"), CAccelerandoChunkData::kAccelerando, 1, 3},
  };
  const std::vector<MeasurePos> layouts[] = {{0x5800, 0x6000, 0x6800, 0x7000},
                                             {0x0800, 0x1000, 0x1800, 0x2000}};
  for (const std::vector<MeasurePos>& layout : layouts) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    std::vector<CVerticalEventChunk*> events;
    for (MeasurePos position : layout)
      events.push_back(nv::test::AddChord(direct, M(0), position, 0, 4, {{4}})->GetVe());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(layout.front()));
      const MeasurePos start = layout[static_cast<size_t>(c.first)] - 1;
      const MeasurePos end = layout[static_cast<size_t>(c.last)] + 1;
      CLongChunkData* span = CreateSpannerWithUndo(direct, c.tag, c.kind, &M(0), start, &M(0), end);
      ASSERT_NE(span, nullptr);
      std::vector<int> covered;
      for (int place = c.first; place <= c.last; ++place) covered.push_back(place);
      ASSERT_EQ(CoveredEvents(*span), covered);

      ASSERT_TRUE(Space());
      ASSERT_NE(events[1]->GetPosition(), layout[1]);
      EXPECT_EQ(CoveredEvents(*span), covered);
      auto loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
      ASSERT_TRUE(loaded);
      const CStaff& staff = *loaded->GetParts()[0]->GetSystemManager()->GetStaff(0);
      const CLongChunkData* read = nullptr;
      for (const CLongChunkData* candidate : staff.GetSpanners())
        if (candidate->GetTag() == c.tag) read = candidate;
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(CoveredEvents(*read), covered);

      ASSERT_TRUE(doc.GetUndoHistory().Undo());
      EXPECT_EQ(events[1]->GetPosition(), layout[1]);
      EXPECT_EQ(span->GetStartMarker()->GetPosition(), start);
      EXPECT_EQ(span->GetEndMarker()->GetPosition(), end);
      EXPECT_EQ(CoveredEvents(*span), covered);
      span->DeleteWithUndo(direct);
    }
    M(0).DeleteVerticalEvents(direct);
  }
}

// A moved event takes the markers of its own bar along; a marker in another
// bar (an end set at the next bar's start) stays, and still closes the span
// after the event.
TEST_F(BarSpacing, AMovedEventTakesTheMarkersOfItsOwnBarOnly) {
  CSystemManager& two = *nv::test::AddPart(score(), 1, 2)->GetSystemManager();
  CMeasure& first = *two.GetSystem(0)->GetMeasure(0);
  CMeasure& second = *two.GetSystem(1)->GetMeasure(0);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CVerticalEventChunk* a = nv::test::AddChord(direct, first, 0x2000, 0, 4, {{4}})->GetVe();
  CVerticalEventChunk* b = nv::test::AddChord(direct, first, 0x4000, 0, 4, {{5}})->GetVe();
  CVerticalEventChunk* c = nv::test::AddChord(direct, second, 0x2000, 0, 4, {{6}})->GetVe();
  CLongChunkData* slur =
      CreateSpannerWithUndo(direct, MakeTag("slu-"), 0, &first, 0x1fff, &second, 0);
  CLongChunkData* tuplet =
      CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &first, 0x3fff, &second, 0x2001);
  ASSERT_TRUE(slur && tuplet);
  ASSERT_EQ(CoveredEventList(*slur), (std::vector<const CVerticalEventChunk*>{a, b}));
  ASSERT_EQ(CoveredEventList(*tuplet), (std::vector<const CVerticalEventChunk*>{b, c}));

  manager().Begin(1);
  a->SetPositionWithUndo(manager(), 0x1000);
  b->SetPositionWithUndo(manager(), 0x6000);
  c->SetPositionWithUndo(manager(), 0x5000);
  manager().End();
  EXPECT_EQ(slur->GetStartMarker()->GetPosition(), 0x0fff);
  EXPECT_EQ(slur->GetEndMarker()->GetMeasure(), &second);
  EXPECT_EQ(slur->GetEndMarker()->GetPosition(), 0);
  EXPECT_EQ(tuplet->GetStartMarker()->GetPosition(), 0x5fff);
  EXPECT_EQ(tuplet->GetEndMarker()->GetPosition(), 0x5001);
  auto loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
  ASSERT_TRUE(loaded);
  const std::vector<CLongChunkData*>& read =
      loaded->GetParts()[1]->GetSystemManager()->GetStaff(0)->GetSpanners();
  ASSERT_EQ(read.size(), 2u);
  for (const CLongChunkData* span : read)
    EXPECT_EQ(CoveredPositions(*span), span->GetTag() == MakeTag("slu-")
                                           ? (std::vector<MeasurePos>{0x1000, 0x6000})
                                           : (std::vector<MeasurePos>{0x6000, 0x5000}));

  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(slur->GetStartMarker()->GetPosition(), 0x1fff);
  EXPECT_EQ(tuplet->GetStartMarker()->GetPosition(), 0x3fff);
  EXPECT_EQ(tuplet->GetEndMarker()->GetPosition(), 0x2001);
  EXPECT_EQ(CoveredEventList(*tuplet), (std::vector<const CVerticalEventChunk*>{b, c}));
}

// Markers at one position (a slur and a hairpin over the same chords) come
// back in their order when the spacing is undone: the file is the same.
TEST_F(BarSpacing, MarkersSharingAPositionKeepTheirOrderThroughUndo) {
  SetTime(4, 4);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  for (MeasurePos position : {0x0800, 0x1000, 0x1800, 0x2000})
    nv::test::AddChord(direct, M(0), position, 0, 4, {{4}});
  for (const ChunkTag tag : {MakeTag("slu-"), MakeTag("dyn-"), MakeTag("tri-")})
    ASSERT_NE(CreateSpannerWithUndo(direct, tag, 1, &M(0), 0x07ff, &M(0), 0x2001), nullptr);
  const auto before = nv::test::SaveBytes(score());
  ASSERT_TRUE(Space());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

// Chords joined by one arpeggio line move together, and each one's
// neighbours can hold the move back until their own staff is spaced: the
// spacing still ends with every chord where it goes without the arpeggio.
TEST_F(BarSpacing, ChordsJoinedByAnArpeggioEndWhereTheyGoWithoutIt) {
  SetTime(4, 4);
  std::vector<CVerticalEventChunk*> events;
  for (MeasurePos position : {0x0100, 0x0200, 0x0300, 0x0400})
    events.push_back(AddRest(M(0), position, 4));
  for (const auto& [position, code] : {std::pair{0x0100, 3}, {0x0180, 4}, {0x0200, 4}})
    events.push_back(AddRest(M(1), position, code));
  const auto positions = [&events] {
    std::vector<MeasurePos> all;
    for (const CVerticalEventChunk* event : events) all.push_back(event->GetPosition());
    return all;
  };
  const std::vector<MeasurePos> crowded = positions();
  ASSERT_TRUE(Space());
  const std::vector<MeasurePos> alone = positions();
  // The third chord above and the second below share the half bar's time.
  ASSERT_EQ(alone[2], alone[5]);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_EQ(positions(), crowded);

  auto* upper =
      new CArpeggioChunk(doc.GetIdCounter().NewId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  upper->AttachToVe(events[2]);
  auto* lower =
      new CArpeggioChunk(doc.GetIdCounter().NewId(), 0, CArpeggioChunk::kDefaultPlayStyle);
  lower->AttachToVe(events[5]);
  upper->ConnectTo(lower, true);
  // Right across the lower staff's chord that follows: refused.
  MeasurePos alternative = 0;
  ASSERT_FALSE(events[2]->ValidatePosition(alone[2], alternative));
  ASSERT_TRUE(Space());
  EXPECT_EQ(positions(), alone);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(positions(), crowded);
}

TEST_F(BarSpacing, TheSpacingIsUndoneAsOneStep) {
  SetTime(4, 4);
  AddRest(M(0), 0x1000, 4);
  AddRest(M(0), 0x2000, 3);
  AddRest(M(1), 0x6000, 2);
  const auto before = nv::test::SaveBytes(score());
  manager().Begin(1);
  Bar().UpdateSpacing(manager());
  manager().End();
  const auto spaced = nv::test::SaveBytes(score());
  EXPECT_NE(spaced, before);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), spaced), "");
}

}  // namespace

// Beams and tuplets: bar levels and hooks, the beam's two heights, tuplet
// labels, tools and played lengths, and both bodies through a save and a
// load, including tuplet bodies of older files.
#include <gtest/gtest.h>

#include "history/long_chunk_operations.h"
#include "model/measure.h"
#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/beam_levels.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/palette_tools.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tuplet_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using nv::test::Bytes;
using nv::test::CTestDurationChunk;
using nv::test::CTestTuplet;

// Left and right bar counts of the stems (continuation entries left out).
std::vector<std::pair<int32_t, int32_t>> Sides(const std::vector<TBeamStemLevels>& levels) {
  // The first and last entries stand for the neighbouring measures. Writing the condition as i + 1
  // < size keeps the unsigned arithmetic from wrapping when the list is empty.
  std::vector<std::pair<int32_t, int32_t>> sides;
  for (size_t i = 1; i + 1 < levels.size(); ++i)
    sides.emplace_back(levels[i].left, levels[i].right);
  return sides;
}

// A stem has as many bars as its duration code exceeds 4: an eighth (5) has one, a sixteenth (6)
// two. Neighbours share the smaller of their counts, and what a stem has beyond that becomes a
// hook. With codes 5 and 6 the pair shares one bar, so the last stem has 2 on its left, one of
// them a hook, and 0 on its right.
TEST(BeamLevels, HooksGoWhereAStemHasMoreBarsThanItsNeighbours) {
  struct Case {
    const char* name;
    std::vector<TBeamStemInput> stems;
    int32_t previous, next;
    std::vector<std::pair<int32_t, int32_t>> sides;
  };
  const Case cases[] = {
      {"two eighths", {{100, 5}, {400, 5}}, 0, 0, {{0, 1}, {1, 0}}},
      {"eighth then sixteenth: hook left of the last stem",
       {{100, 5}, {400, 6}},
       0,
       0,
       {{0, 1}, {2, 0}}},
      {"sixteenth then eighths: hook right of the first stem",
       {{100, 6}, {300, 5}, {500, 5}},
       0,
       0,
       {{0, 2}, {1, 1}, {1, 0}}},
      {"middle sixteenth hooks right by default",
       {{100, 5}, {300, 6}, {500, 5}},
       0,
       0,
       {{0, 1}, {1, 2}, {1, 0}}},
      {"middle sixteenth asked to hook left",
       {{100, 5}, {300, 6, true}, {500, 5}},
       0,
       0,
       {{0, 1}, {2, 1}, {1, 0}}},
      {"last stem continued in the next measure hooks by its property",
       {{100, 5}, {400, 6}},
       0,
       1,
       {{0, 1}, {1, 2}}},
      {"first stem continued from the previous measure",
       {{100, 6}, {400, 5}},
       1,
       0,
       {{1, 2}, {1, 0}}},
      {"continuations of two bars join fully", {{100, 6}}, 2, 2, {{2, 2}}},
      {"a quarter draws no bars; the eighth after it a hook",
       {{100, 4}, {400, 5}},
       0,
       0,
       {{0, 0}, {1, 0}}},
      {"a measure between beamed measures", {}, 1, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto levels = ComputeBeamLevels(c.stems, c.previous, c.next, 900);
    ASSERT_EQ(levels.size(), c.stems.size() + 2);
    EXPECT_EQ(Sides(levels), c.sides);
    // The entry in front sits at x 0 and has bars only to its right; the one behind sits at the
    // measure's width of 900 and has bars only to its left. Both are there even when the measure
    // has no stems, which is how a beam passes through an empty bar.
    EXPECT_EQ(levels.front(), (TBeamStemLevels{0, 0, c.previous, c.previous, 0}));
    EXPECT_EQ(levels.back(), (TBeamStemLevels{900, c.next, 0, c.next, 0}));
    for (size_t i = 0; i < c.stems.size(); ++i)
      EXPECT_EQ(levels[i + 1].own, c.stems[i].durationCode - 4);
  }
}

// Both ends must lie in the same staff, so setting one end carries the leading part of its value
// over to the other. The end 0x8801000 becomes 0x20801000 when the start moves to 0x20800400: 0x08
// turns into 0x20 and 0x801000 is kept.
TEST(BeamHeights, BothEndsKeepOnePlacement) {
  CBeamChunkData beam(1);
  EXPECT_EQ(beam.GetStartPitch(), 0x8801000u);
  EXPECT_EQ(beam.GetEndPitch(), 0x8801000u);
  // Into the staff below: the end follows, keeping its step.
  beam.SetStartPitch(0x20800400);
  EXPECT_EQ(beam.GetEndPitch(), 0x20801000u);
  beam.SetEndPitch(0x8800c00);
  EXPECT_EQ(beam.GetStartPitch(), 0x8800400u);
  EXPECT_EQ(beam.GetEndPitch(), 0x8800c00u);
  // Without stems a beam is hidden and in no voice.
  EXPECT_TRUE(beam.IsHidden());
  EXPECT_EQ(beam.GetVoice(), -1);
  EXPECT_FALSE(beam.IsGrace());
}

TEST(TupletRatio, LabelsAndToolsFollowTheRatio) {
  struct Case {
    int32_t count, inTheTimeOf;
    const char* label;
    int32_t tool;
  };
  // Only the listed pairs have a tool and a label of one number. Seven in the time of two is the
  // septuplet, while 7:4 counts as custom and shows both numbers. Zero and negative counts are
  // written out as they are.
  const Case cases[] = {
      {2, 3, "2", nv::kToolDuplet},
      {3, 2, "3", nv::kToolTriplet},
      {4, 3, "4", nv::kToolQuadruplet},
      {5, 4, "5", nv::kToolQuintuplet},
      {6, 4, "6", nv::kToolSextuplet},
      {7, 2, "7", nv::kToolSeptuplet},
      {7, 4, "7:4", nv::kToolCustomRhythmicGroup},
      {3, 4, "3:4", nv::kToolCustomRhythmicGroup},
      {0, 0, "0:0", nv::kToolCustomRhythmicGroup},
      {-1, 2, "-1:2", nv::kToolCustomRhythmicGroup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FormatTupletLabel(c.count, c.inTheTimeOf), c.label);
    EXPECT_EQ(TupletToolId(c.count, c.inTheTimeOf), c.tool);
  }
  // A new ratio keeps whatever label it is given.
  CTupletChunkData tuplet(1);
  EXPECT_EQ(tuplet.GetLabel(), "3");
  // The label is stored apart from the ratio, so it may contradict it. The tool is found from the
  // numbers and ignores the label.
  tuplet.SetRatio(5, 4, "3");
  EXPECT_EQ(tuplet.GetLabel(), "3");
  EXPECT_EQ(TupletToolId(tuplet.GetCount(), tuplet.GetInTheTimeOf()), nv::kToolQuintuplet);
}

// A quarter is 43008 units long and its length is multiplied by inTheTimeOf / count. The triplet
// quarter gives 43008 * 2 / 3 = 28672; the quintuplet sixteenth gives 10752 * 4 / 5 = 8601.6, cut
// to 8601. A count of 0 has to be passed over, as it would be the divisor.
TEST(TupletRatio, PlayedLengthsScaleByEveryRatio) {
  struct Case {
    int32_t code, dots, count, inTheTimeOf;
    bool grace;
    ScoreTime length;
  };
  const Case cases[] = {
      {4, 0, 3, 2, false, 28672},  // triplet quarter
      {5, 0, 3, 2, false, 14336},  // triplet eighth
      {4, 1, 3, 2, false, 43008},  // dotted quarter in a triplet
      {5, 0, 2, 3, false, 32256},  // duplet eighth
      {6, 0, 5, 4, false, 8601},   // quintuplet sixteenth, truncated
      {6, 0, 6, 4, false, 7168},   // sextuplet sixteenth
      {5, 0, 7, 2, false, 6144},   // septuplet eighth
      {4, 0, 0, 2, false, 43008},  // a count of 0 scales nothing
      {4, 0, 3, 2, true, 9557},    // grace: a third of the scaled length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << "/" << c.dots << " in " << c.count << ":"
                                    << c.inTheTimeOf << (c.grace ? " grace" : ""));
    CTestTuplet tuplet(10, c.count, c.inTheTimeOf);
    CTestDurationChunk chunk(1, c.code, c.dots);
    chunk.grace = c.grace;
    chunk.AttachTuplet(&tuplet);
    EXPECT_EQ(chunk.GetLength(true), c.length);
  }
}

// The two heights are in the body from version 514 on and the voice byte from 524 on, so the
// versions tried stand on both sides of each step. A field that is not stored keeps its starting
// value, -1 for the voice and 0x8801000 for the heights. Reading it anyway would shift all that
// follows.
TEST(TupletBody, OlderFilesKeepTheDefaultsOfFieldsTheyLack) {
  struct Case {
    uint16_t version;
    bool hasVoice, hasHeights;
  };
  const Case cases[] = {{513, false, false},
                        {514, false, true},
                        {523, false, true},
                        {524, true, true},
                        {530, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CVazWriter writer;
    for (uint32_t id : {7u, 8u, 9u}) writer.WriteU32(id);
    writer.WriteU8(1);
    if (c.hasVoice) writer.WriteU8(2);
    // The time value comes before the count in the body, the reverse of the order in which
    // SetRatio takes them.
    writer.WriteU16(4), writer.WriteU16(5);
    writer.WriteStdString("5!");
    if (c.hasHeights) writer.WriteU32(0x8800a00), writer.WriteU32(0x8800c00);
    CVazReader reader(writer, nullptr);
    reader.SetVersion(c.version);
    CTupletChunkData tuplet(1);
    tuplet.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(tuplet.IsHidden());
    EXPECT_EQ(tuplet.GetVoice(), c.hasVoice ? 2 : -1);
    EXPECT_EQ(tuplet.GetInTheTimeOf(), 4);
    EXPECT_EQ(tuplet.GetCount(), 5);
    EXPECT_EQ(tuplet.GetLabel(), "5!");
    EXPECT_EQ(tuplet.GetBracketPitch(0), c.hasHeights ? 0x8800a00u : 0x8801000u);
    EXPECT_EQ(tuplet.GetBracketPitch(1), c.hasHeights ? 0x8800c00u : 0x8801000u);
    // A tuplet has heights for ends 0 and 1; another index answers 0.
    EXPECT_EQ(tuplet.GetBracketPitch(2), 0u);
  }
}

// One staff of three bars.
class BeamTupletTest : public nv::test::ScoreTest {
 public:
  BeamTupletTest() {
    part = nv::test::AddPart(score(), 1, 3);
    nv::test::NameStaves(score());
  }
  CMeasure& M(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  CStaff& S() { return *part->GetSystemManager()->GetStaff(0); }
  // Puts a chord of one head in voice slot 0, with duration code 5 for an eighth.
  CStemChunk* Eighth(int bar, MeasurePos position, int32_t steps) {
    return nv::test::AddChord(direct, M(bar), position, 0, 5, {{steps}});
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
};

TEST_F(BeamTupletTest, StemsJoinABeamOnceInTimeOrderAndLeaveItBothWays) {
  CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
  ASSERT_NE(beam, nullptr);
  CStemChunk* second = Eighth(1, 0x1000, 3);
  CStemChunk* first = Eighth(0, 0x7000, 5);
  CStemChunk* third = Eighth(1, 0x2000, 4);
  // The stems come out of order and one comes twice. The beam sorts them by bar and then by
  // position, so the stem at 0x7000 of bar 0 stands before the one at 0x1000 of bar 1, and the
  // repeated stem is not entered again.
  for (CStemChunk* stem : {second, first, third, first}) beam->AddStem(stem);
  EXPECT_EQ(beam->GetStems(), (std::vector<CStemChunk*>{first, second, third}));
  EXPECT_EQ(second->GetBeam(), beam);
  EXPECT_EQ(beam->GetNextStem(first), second);
  EXPECT_EQ(beam->GetPrevStem(first), nullptr);
  EXPECT_EQ(beam->GetNextStem(third), nullptr);
  EXPECT_EQ(beam->GetVoice(), first->GetVoice());
  EXPECT_FALSE(beam->IsHidden());
  beam->RemoveStem(second);
  EXPECT_EQ(second->GetBeam(), nullptr);
  // Clearing the beam on the stem's side must also take the stem out of the beam's list, just as
  // RemoveStem clears the stem's pointer. Otherwise the two sides would disagree.
  third->SetBeam(nullptr);
  EXPECT_EQ(beam->GetStems(), (std::vector<CStemChunk*>{first}));
}

// A group just beamed is aligned from where its stems' own lengths end
// them, seven steps beyond the outer head: joining the beam lays nothing
// out, so the line of a beam not yet placed never stands in for them.
TEST_F(BeamTupletTest, AGroupJustBeamedIsAlignedFromItsStemsOwnEnds) {
  // Both stem directions are tried, each with its own pair of positions in the bar so that the
  // groups do not share events. The heads lie one step apart, which gives the two ends different
  // heights.
  for (const int32_t height : {-1792, 1792}) {
    SCOPED_TRACE(height);
    CStemChunk* first = Eighth(0, height < 0 ? 0x1000 : 0x5000, 6);
    CStemChunk* last = Eighth(0, height < 0 ? 0x2000 : 0x6000, 7);
    for (CStemChunk* stem : {first, last}) stem->SetStemHeight(height);
    CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
    for (CStemChunk* stem : {first, last}) beam->AssociateStemWithUndo(direct, stem);
    // A head's pitch times 256 is in the same units as the beam's heights, in which 1792 is seven
    // steps. A head at 0x88010 becomes 0x8801000, and a height of -1792 puts the end of its stem
    // at 0x8800900. A negative height is measured from the bottom head, a positive one from the
    // top head.
    const auto ownEnd = [&](const CStemChunk* stem) {
      const uint32_t head = height < 0 ? stem->GetBottomPitch() : stem->GetTopPitch();
      return static_cast<int32_t>(head) * 256 + height;
    };
    // Joining the beam must leave the stem's own height alone, because AlignStems works from it
    // next.
    EXPECT_EQ(first->GetStemHeight(), height);
    beam->AlignStems(direct);
    EXPECT_EQ(static_cast<int32_t>(beam->GetStartPitch()), ownEnd(first));
    EXPECT_EQ(static_cast<int32_t>(beam->GetEndPitch()), ownEnd(last));
  }
}

TEST_F(BeamTupletTest, BodiesRoundTripByteExactly) {
  CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
  for (CStemChunk* stem : {Eighth(0, 0x6000, 2), Eighth(0, 0x7000, 4), Eighth(1, 0, 6)})
    beam->AddStem(stem);
  beam->SetStartPitch(0x8800900);
  beam->SetEndPitch(0x8800d00);
  auto* tuplet = static_cast<CTupletChunkData*>(
      CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &M(1), 0x1000, &M(2), 0x3000));
  ASSERT_NE(tuplet, nullptr);
  tuplet->SetRatio(6, 4, "six");
  tuplet->SetVoice(1);
  tuplet->SetBracketPitch(0, 0x8800300);
  tuplet->SetBracketPitch(1, 0x8800500);
  tuplet->SetHidden(true);
  // The first save is compared with the second by length only. The byte comparison is between the
  // second and the third, both written from a loaded score.
  const Bytes saved = nv::test::SaveBytes(score());
  const Bytes once = nv::test::Resave<nv::test::CTestDocument>(saved);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
  EXPECT_EQ(once.size(), saved.size());

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  CSystemManager& m = *loaded->GetParts().at(0)->GetSystemManager();
  // The spanners come back in the order they were created in, the beam first and the tuplet
  // second; the casts below depend on it.
  const auto& spanners = m.GetStaff(0)->GetSpanners();
  ASSERT_EQ(spanners.size(), 2u);
  auto* b = dynamic_cast<CBeamChunkData*>(spanners[0]);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetStems().size(), 3u);
  EXPECT_EQ(b->GetStems()[0]->GetVe()->GetPosition(), 0x6000);
  EXPECT_EQ(b->GetStems()[2]->GetVe()->GetMeasure(), m.GetSystem(1)->GetMeasure(0));
  // After the load the link must hold both ways: the beam lists the new stems and each of them
  // points back to the new beam.
  for (CStemChunk* stem : b->GetStems()) EXPECT_EQ(stem->GetBeam(), b);
  EXPECT_EQ(b->GetStartPitch(), 0x8800900u);
  EXPECT_EQ(b->GetEndPitch(), 0x8800d00u);
  auto* t = dynamic_cast<CTupletChunkData*>(spanners[1]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCount(), 6);
  EXPECT_EQ(t->GetInTheTimeOf(), 4);
  EXPECT_EQ(t->GetLabel(), "six");
  EXPECT_EQ(t->GetVoice(), 1);
  EXPECT_EQ(t->GetBracketPitch(0), 0x8800300u);
  EXPECT_EQ(t->GetBracketPitch(1), 0x8800500u);
  EXPECT_TRUE(t->IsHidden());
  ASSERT_NE(t->GetStartMarker(), nullptr);
  ASSERT_NE(t->GetEndMarker(), nullptr);
  EXPECT_EQ(t->GetEndMarker()->GetPosition(), 0x3000);
}

TEST_F(BeamTupletTest, ATupletCoversNotesAndRestsOfItsVoiceBetweenItsMarkers) {
  CStemChunk* before = Eighth(0, 0x0800, 1);
  // This chord shares an event with the next one but is in slot 2 and is made first. The covered
  // list still names the chord of slot 0 first, so within an event the order comes from the slots
  // and not from creation.
  CStemChunk* low = nv::test::AddChord(direct, M(0), 0x1000, 2, 5, {{0}});
  CStemChunk* high = Eighth(0, 0x1000, 8);
  CRestChunk* rest = nv::test::AddRest(direct, M(0), 0x2000, 2, 5);
  CStemChunk* next = nv::test::AddChord(direct, M(1), 0x1000, 2, 5, {{2}});
  CStemChunk* after = nv::test::AddChord(direct, M(1), 0x3000, 2, 5, {{2}});
  auto* tuplet = static_cast<CTupletChunkData*>(
      CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &M(0), 0x0c00, &M(1), 0x2800));
  ASSERT_NE(tuplet, nullptr);
  // Every voice: the two chords of one event, the rest and the next bar's
  // eighth; not what stands before the start or at the end marker.
  EXPECT_EQ(tuplet->GetCovered(), (std::vector<CDurationChunk*>{high, low, rest, next}));
  EXPECT_EQ(before->GetTuplets().size(), 0u);
  EXPECT_EQ(after->GetTuplets().size(), 0u);
  // An eighth rest of 21504 units in a 3:2 tuplet plays 21504 * 2 / 3 = 14336, which shows that
  // covering a chunk also scales its length.
  EXPECT_EQ(rest->GetLength(true), 14336);
  EXPECT_TRUE(tuplet->IsFirstCoveredInEvent(high->GetVe()));
  // The question is whether the tuplet's first covered chunk lies in the given event, so a later
  // event answers false although its rest is covered.
  EXPECT_FALSE(tuplet->IsFirstCoveredInEvent(rest->GetVe()));

  {
    // A loaded tuplet covers the same chunks again.
    nv::test::CTestDocument other;
    auto loaded = nv::test::LoadBytes(other, nv::test::SaveBytes(score()));
    ASSERT_TRUE(loaded);
    auto* t = dynamic_cast<CTupletChunkData*>(
        loaded->GetParts().at(0)->GetSystemManager()->GetStaff(0)->GetSpanners().at(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetCovered().size(), 4u);
  }

  tuplet->SetVoice(2);
  // Collects again under the voice just set. The chord in slot 0 must not only leave the list but
  // also lose its link to the tuplet, or it would go on playing at the shortened length instead of
  // 21504.
  tuplet->CollectCovered();
  EXPECT_EQ(tuplet->GetCovered(), (std::vector<CDurationChunk*>{low, rest, next}));
  EXPECT_EQ(high->GetTuplets().size(), 0u);
  EXPECT_EQ(high->GetLength(true), 21504);

  // A covered chunk going away leaves the tuplet; a tuplet going away
  // leaves its chunks at their own length.
  next->DetachTuplet(tuplet);
  EXPECT_EQ(tuplet->GetCovered(), (std::vector<CDurationChunk*>{low, rest}));
  tuplet->DeleteWithUndo(direct);
  EXPECT_EQ(low->GetTuplets().size(), 0u);
  EXPECT_EQ(low->GetLength(true), 21504);
}

// Draws the segment laid out at x 1000 with a staff space of 100 (head
// width 112) and answers the painter's calls.
std::vector<std::string> DrawSegment(CLongChunk& segment) {
  // The painter is called only when there is exactly one item. With none or several the answer is
  // an empty list, which fails the callers' comparisons. The items are released before the pool
  // goes out of scope.
  TDisplayItemPool pool;
  std::vector<int32_t> items;
  segment.CreateDisplayItems(pool, 1000, 100, items, 0);
  nv::test::CRecordingPainter painter;
  if (items.size() == 1) segment.Draw(painter, *pool.Get(items[0]), 0, nullptr);
  for (int32_t index : items) pool.Get(index)->Release();
  return painter.calls;
}

TEST_F(BeamTupletTest, ABeamHasASegmentInEveryMeasureItSpansAndPutsItsStemsOnItsLine) {
  CStemChunk* first = Eighth(0, 0x6000, 2);
  CStemChunk* last = nv::test::AddChord(direct, M(2), 0x2000, 0, 6, {{4}});
  CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
  // The later stem joins first, so the segments have to be extended backwards over the two earlier
  // bars.
  beam->AddStem(last);
  beam->AddStem(first);
  const auto& segments = beam->GetSegments();
  ASSERT_EQ(segments.size(), 3u);
  auto* middle = static_cast<CBeamChunk*>(segments[1]);
  EXPECT_EQ(middle->GetMeasure(), &M(1));
  EXPECT_TRUE(middle->GetStems().empty());
  // Each segment holds just the stems of its own measure, so the middle one exists without any.
  EXPECT_EQ(static_cast<CBeamChunk*>(segments[0])->GetStems(), std::vector<CStemChunk*>{first});
  EXPECT_EQ(last->GetBeamSegment(), segments[2]);

  // Laid out, it extends from the first stem, across the middle bar, to
  // the last stem.
  beam->LayoutSegments();
  const int32_t firstX = first->GetStemX(-1);
  const int32_t lastX = last->GetStemX(-1);
  EXPECT_EQ(segments[0]->GetStartX(), firstX);
  EXPECT_EQ(segments[1]->GetEndX(), M(1).GetBarWidth());
  EXPECT_EQ(segments[2]->GetEndX(), lastX);
  // The width runs from the first stem to the end of its bar, across the whole middle bar, and on
  // to the last stem. It is kept at 1 or more since it is the lower number of the slope.
  const int32_t total = M(0).GetBarWidth() - firstX + M(1).GetBarWidth() + lastX;
  EXPECT_EQ(beam->GetTotalWidth(), std::max(total, 1));
  EXPECT_EQ(segments[1]->GetBeforeWidth(), M(0).GetBarWidth() - firstX);
  EXPECT_EQ(segments[1]->GetAfterWidth(), lastX);

  // A level beam: every stem ends on it.
  beam->SetStartPitch(0x8801400);
  beam->SetEndPitch(0x8801400);
  beam->LayoutSegments();
  for (const CStemChunk* stem : {first, last}) EXPECT_EQ(stem->GetTopPosition(), 0x8801400);

  // A sloped one: the last stem ends at the end height, the first at the
  // start height.
  beam->SetEndPitch(0x8801800);
  // The heights alone do not move the stems; they are compared after a new layout has put them on
  // the line. The rise is 0x8801800 - 0x8801400 = 1024 over the beam's total width.
  beam->LayoutSegments();
  EXPECT_EQ(first->GetTopPosition(), 0x8801400);
  EXPECT_EQ(last->GetTopPosition(), 0x8801800);

  // The middle bar draws the bar the eighth continues with, across it.
  const std::string line = "line " + std::to_string(1000 - segments[1]->GetBeforeWidth()) +
                           ",0x8801400 rise 1024/" + std::to_string(beam->GetTotalWidth()) +
                           " above";
  EXPECT_EQ(
      DrawSegment(*middle),
      (std::vector<std::string>{
          "push 0 0 0", "beam x1 1000.." + std::to_string(1000 + M(1).GetBarWidth()) + " " + line,
          "pop 1"}));

  // Removing the last stem drops the segments after the first.
  beam->RemoveStem(last);
  EXPECT_EQ(beam->GetSegments().size(), 1u);
  EXPECT_EQ(last->GetBeamSegment(), nullptr);
}

TEST_F(BeamTupletTest, ASecondBarBecomesAHookWhereOnlyOneStemCarriesIt) {
  // Negative values, so that a hook cannot be mistaken for the index of a stem.
  constexpr int kLeft = -1, kRight = -2;
  struct Case {
    const char* name;
    std::vector<int32_t> codes;
    bool hookLeftOfMiddle;
    // Bars between neighbours and hooks: count, from stem, to stem (or a
    // hook of a head width left or right of the stem).
    std::vector<std::tuple<int32_t, int, int>> bars;
  };
  // The bars are listed in the order they are drawn in, since the calls are compared as a list. A
  // hook to the left of the middle stem therefore comes before the bar to the next stem, a hook to
  // the right after it.
  const Case cases[] = {
      {"eighth then sixteenth", {5, 6}, false, {{1, 0, 1}, {2, 1, kLeft}}},
      {"sixteenth then eighth", {6, 5}, false, {{1, 0, 1}, {2, 0, kRight}}},
      {"middle sixteenth hooks right", {5, 6, 5}, false, {{1, 0, 1}, {1, 1, 2}, {2, 1, kRight}}},
      {"middle sixteenth hooks left", {5, 6, 5}, true, {{1, 0, 1}, {2, 1, kLeft}, {1, 1, 2}}},
  };
  int at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in a place of its own.
    const int bar = at / 2;
    // Two cases share a bar, one in each half: cases 0 to 3 get bar 0 at 0 and 0x4000, then bar 1
    // at 0 and 0x4000. The bar must be worked out before the increment here.
    const MeasurePos base = (at++ % 2) * 0x4000;
    CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
    std::vector<CStemChunk*> stems;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      stems.push_back(nv::test::AddChord(direct, M(bar), base + MeasurePos(0x1000 * (i + 1)), 1,
                                         c.codes[i], {{3}}));
      beam->AddStem(stems.back());
    }
    // Setting the property to 0 turns the hook to the left; a stem that is left alone hooks to the
    // right.
    if (c.hookLeftOfMiddle) stems[1]->SetProperty(CStemChunk::kPropHalfBeam, 0);
    beam->SetStartPitch(0x8801000);
    beam->SetEndPitch(0x8801000);
    beam->LayoutSegments();
    ASSERT_EQ(beam->GetSegments().size(), 1u);
    auto* segment = static_cast<CBeamChunk*>(beam->GetSegments()[0]);
    // The segment starts at its first stem; the bar's x is the origin.
    const int32_t measureX = 1000;
    std::vector<std::string> expected{"push 0 1 0"};
    const std::string line = " line " + std::to_string(1000 + segment->GetStartX()) +
                             ",0x8801000 rise 0/" + std::to_string(beam->GetTotalWidth()) +
                             " above";
    for (const auto& [n, from, to] : c.bars) {
      const int32_t x = stems[from]->GetStemX(-1) + measureX;
      // A hook is one head width long, 112 at a staff space of 100. The left one ends at its stem
      // and the right one begins there, so x1 is the smaller value either way.
      const int32_t x1 = to == kLeft ? x - 112 : x;
      const int32_t x2 = to == kLeft    ? x
                         : to == kRight ? x + 112
                                        : stems[to]->GetStemX(-1) + measureX;
      expected.push_back("beam x" + std::to_string(n) + " " + std::to_string(x1) + ".." +
                         std::to_string(x2) + line);
    }
    expected.push_back("pop 1");
    EXPECT_EQ(DrawSegment(*segment), expected);
    beam->DeleteWithUndo(direct);
  }
}

// A beam's copy mark follows from its stems: one marked stem is not enough, two of the three are.
TEST_F(BeamTupletTest, ABeamIsCopiedOnlyWithTwoOfItsStems) {
  CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
  std::vector<CStemChunk*> stems{Eighth(0, 0x1000, 2), Eighth(0, 0x2000, 3), Eighth(0, 0x3000, 4)};
  for (CStemChunk* stem : stems) beam->AddStem(stem);
  EXPECT_FALSE(beam->IsCopyMarked());
  stems[1]->SetCopyMark(true);
  EXPECT_FALSE(beam->IsCopyMarked());
  stems[2]->SetCopyMark(true);
  EXPECT_TRUE(beam->IsCopyMarked());
}

// Styles 0 and 3 draw the bracket flat at the start height, and an unknown style does the same.
// Dragging the end of a flat bracket must then move both stored heights, or the drawn line would
// not follow. Styles 1 and 2 draw the stored end height and a drag changes that end alone.
TEST_F(BeamTupletTest, TheDocumentsTupletStyleDecidesHeightsDrawingAndDrags) {
  struct Case {
    int32_t style;
    uint32_t drawnEnd;
    uint32_t startAfterEndDrag;
  };
  // Stored heights: start 0x8801200, end 0x8801600; the end handle drops
  // at 0x8801a00.
  const Case cases[] = {{0, 0x8801200, 0x8801a00},
                        {1, 0x8801600, 0x8801200},
                        {2, 0x8801600, 0x8801200},
                        {3, 0x8801200, 0x8801a00},
                        {9, 0x8801200, 0x8801a00}};  // unknown: flat
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The style belongs to the document and not to the tuplet, so it is set there before the
    // tuplet is drawn.
    doc.SetPrefInt(nv::opt::kTripletAngle, c.style);
    CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &M(0), 0x1000, &M(0), 0x5000);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetBracketPitch(0, 0x8801200);
    tuplet->SetBracketPitch(1, 0x8801600);
    ASSERT_EQ(tuplet->GetSegments().size(), 1u);
    auto* segment = static_cast<CTupletChunk*>(tuplet->GetSegments()[0]);
    EXPECT_EQ(segment->GetToolId(), nv::kToolTriplet);
    EXPECT_EQ(tuplet->GetDrawnPitch(1), c.drawnEnd);

    TDisplayItemPool pool;
    std::vector<int32_t> items;
    segment->CreateDisplayItems(pool, 1000, 80, items, 0);
    ASSERT_EQ(items.size(), 1u);
    const TDisplayListItem& item = *pool.Get(items[0]);
    // Past the end marker by a head width and a half: 90 + 45.
    EXPECT_EQ(item.right - item.left, segment->GetEndX() - segment->GetStartX() + 135);
    // The item reaches 512 beyond the bracket's heights: 0x8801200 - 512 = 0x8801000 on one side,
    // and the drawn end height plus 512 on the other. A flat bracket gives 0x8801400 there.
    EXPECT_EQ(item.top, 0x8801000);
    EXPECT_EQ(item.bottom, int32_t(c.drawnEnd) + 512);
    nv::test::CRecordingPainter painter;
    segment->Draw(painter, item, 0, nullptr);
    const std::string left = std::to_string(item.left), right = std::to_string(item.right);
    EXPECT_EQ(painter.calls,
              (std::vector<std::string>{"push 0 -1 0",
                                        "tuplet (" + left + ",0x8801200)-(" + right + "," +
                                            nv::test::CRecordingPainter::Hex(c.drawnEnd) + ") in " +
                                            left + ".." + right + " '3' style " +
                                            std::to_string(c.style == 9 ? 0 : c.style),
                                        "pop 1"}));

    THandlePool handles;
    std::vector<int32_t> handleList;
    segment->CreateHandles(handles, handleList, item);
    ASSERT_EQ(handleList.size(), 2u);
    // The handles come in the order start, end. The end handle stands at the drawn height, not the
    // stored one, and carries the same 135 by which the line runs past the end marker.
    const TDragHandle& end = *handles.Get(handleList[1]);
    EXPECT_EQ(end.kind, spanner_handles::kEnd);
    EXPECT_EQ(end.y, int32_t(c.drawnEnd));
    EXPECT_EQ(end.chunkData1, 135);
    // The x is the handle's own, so the drop changes the height only.
    segment->ApplyHandleDrag(end, end.x, 0x8801a00, direct);
    EXPECT_EQ(tuplet->GetBracketPitch(0), c.startAfterEndDrag);
    EXPECT_EQ(tuplet->GetBracketPitch(1), 0x8801a00u);
    // Handles and item are released before the tuplet they were made from is deleted.
    for (int32_t index : handleList) handles.Get(index)->Release();
    pool.Get(items[0])->Release();
    tuplet->DeleteWithUndo(direct);
  }
}

// The mark runs from the start marker to the end marker, wherever they
// stand among the covered events (a handle drag moves a marker, and the
// mark with it); its line goes on a head width and a half past the end
// marker, and the number stands at the middle of that line.
TEST_F(BeamTupletTest, ATupletIsDrawnFromItsStartMarkerToPastItsEndMarker) {
  struct Event {
    int bar;
    MeasurePos position;
  };
  struct Case {
    const char* name;
    Event start, end;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"events inside their markers",
       {0, 0x0800},
       {0, 0x3000},
       {{0, 0x1400}, {0, 0x1c00}, {0, 0x2800}}},
      {"across a barline", {0, 0x6000}, {1, 0x2000}, {{0, 0x7000}, {1, 0x0800}, {1, 0x1000}}},
      {"the first bar without an event",
       {0, 0x7800},
       {1, 0x3000},
       {{1, 0x1000}, {1, 0x1800}, {1, 0x2000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CStemChunk*> stems;
    for (const Event& e : c.events) stems.push_back(Eighth(e.bar, e.position, 4));
    CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &M(c.start.bar), c.start.position,
                                                    &M(c.end.bar), c.end.position);
    ASSERT_NE(tuplet, nullptr);
    ASSERT_EQ(tuplet->GetCovered().size(), stems.size());
    // The widths and x positions compared below come from this layout, so it has to run after the
    // events and the tuplet are in place.
    S().LayoutSpanners();
    CLongChunk* first = tuplet->GetFirstSegment();
    CLongChunk* last = tuplet->GetLastSegment();
    EXPECT_EQ(first->GetStartX(), tuplet->GetStartMarker()->GetX());
    EXPECT_EQ(last->GetEndX(), tuplet->GetEndMarker()->GetX());
    // The segments make one strip.
    EXPECT_EQ(last->GetBeforeWidth(), first == last ? 0 : first->GetEndX() - first->GetStartX());
    EXPECT_EQ(tuplet->GetTotalWidth(),
              last->GetBeforeWidth() + last->GetEndX() - last->GetStartX());
    if (first == last) {
      // At x 1000 with a staff space of 100: past the end marker by a head
      // width and a half.
      const std::string left = std::to_string(1000 + first->GetStartX());
      // Head width 112 plus half of it, 56, makes the 168 by which the line passes the marker. The
      // marker itself stays the end of the segment, so this addition belongs to the drawing alone.
      const std::string right = std::to_string(1000 + last->GetEndX() + 168);
      const std::string mark = "tuplet (" + left + ",0x8801000)-(" + right + ",0x8801000) in " +
                               left + ".." + right + " '3' style 0";
      EXPECT_EQ(DrawSegment(*first), (std::vector<std::string>{"push 0 -1 0", mark, "pop 1"}));
    }
    tuplet->DeleteWithUndo(direct);
    // The events go too, because the last two cases both use position 0x1000 of bar 1, and a
    // leftover note would be covered by the next tuplet.
    for (CStemChunk* stem : stems) stem->GetVe()->DeleteWithUndo(direct);
  }
}

TEST_F(BeamTupletTest, ATupletTakesTheVoiceOfTheNoteNearestItsBracket) {
  // The voice slots are neither in order of pitch nor in order of time, so a choice by the first
  // note or by the lowest slot would not pass both checks below.
  CStemChunk* low = nv::test::AddChord(direct, M(0), 0x1000, 2, 5, {{-2}});
  CStemChunk* high = nv::test::AddChord(direct, M(0), 0x2000, 1, 5, {{9}});
  CStemChunk* middle = nv::test::AddChord(direct, M(0), 0x3000, 3, 5, {{4}});
  CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &M(0), 0x800, &M(0), 0x4000);
  ASSERT_EQ(tuplet->GetCovered().size(), 3u);
  tuplet->SetBracketPitch(0, 0x87ffc00);
  tuplet->SetBracketPitch(1, 0x87ffc00);
  // Larger values are higher in pitch. 0x87ffc00 lies below the notes, so the lowest one is
  // nearest and passes its voice to the tuplet.
  tuplet->UpdateVoiceFromBracket();
  EXPECT_EQ(tuplet->GetVoice(), low->GetVoice());
  // Only the start height is raised while the end stays low, and that is enough to make the
  // highest note the nearest.
  tuplet->SetBracketPitch(0, 0x8801400);
  tuplet->UpdateVoiceFromBracket();
  EXPECT_EQ(tuplet->GetVoice(), high->GetVoice());
  (void)middle;
  // Nothing covered: the voice stays.
  CTupletChunkData* empty = CreateTupletWithUndo(direct, &M(2), 0x100, &M(2), 0x200);
  // Voice 3 differs from the -1 of a new tuplet, so a reset would be noticed.
  empty->SetVoice(3);
  empty->UpdateVoiceFromBracket();
  EXPECT_EQ(empty->GetVoice(), 3);
}

}  // namespace

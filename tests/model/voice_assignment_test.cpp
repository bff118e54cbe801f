// The voice order of vertical events: the default order of a first event,
// continuing the voices of the previous event (or the next one for grace
// notes), and what beams and permanent voices forbid.
#include "model/voice_assignment.h"

#include <gtest/gtest.h>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "notation/beam_chunk_data.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using Order = TVoicePermutation;

class TestBeam : public CBeamChunkData {
 public:
  explicit TestBeam(ObjectId id) : CBeamChunkData(id) {}
  bool DeleteWithUndo(COperationManager&) override { return false; }
};

class Voices : public nv::test::ScoreTest {
 public:
  Voices() {
    CPart* part = nv::test::AddPart(score(), 1, 1);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  }
  // A quarter chord of one head at the event of the position.
  CStemChunk* Note(MeasurePos position, int slot, int32_t steps, int32_t height = 1792) {
    CStemChunk* stem = AddChord(direct, *measure, position, slot, 4, {{steps}});
    stem->SetStemHeight(height);
    stem->GetVe()->SetTime(position / 0x1000 * kQuarterTime);
    return stem;
  }
  Order Compute(const CVerticalEventChunk& ve) {
    Order out{};
    EXPECT_EQ(TVoiceAssignment().Compute(ve, out), 1);
    return out;
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* measure = nullptr;
};

TEST_F(Voices, AFirstEventTakesTheDefaultOrder) {
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 3>> voices;  // slot, steps, height
    int permanentSlot;                           // -1: none
    Order expected;
  };
  const Case cases[] = {
      {"highest first", {{0, 0, 1792}, {1, 5, 1792}, {2, 3, 1792}}, -1, {1, 2, 0, 3}},
      {"empty slots last", {{1, 2, 1792}, {3, 6, 1792}}, -1, {3, 1, 0, 2}},
      {"stem up first on equal tops", {{0, 4, -1792}, {1, 4, 1792}}, -1, {1, 0, 2, 3}},
      {"a permanent voice stays", {{0, 0, 1792}, {1, 5, 1792}, {2, 3, 1792}}, 0, {0, 1, 2, 3}},
      {"already in order", {{0, 9, 1792}, {1, 1, 1792}}, -1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVerticalEventChunk* ve = InsertVeWithUndo(direct, measure, 0x1000);
    for (const auto& [slot, steps, height] : c.voices) Note(0x1000, slot, steps, height);
    if (c.permanentSlot >= 0)
      ve->GetVoiceChunk(c.permanentSlot)->SetPermanentVoice(c.permanentSlot);
    EXPECT_EQ(Compute(*ve), c.expected);
    ve->DetachFromMeasure(measure, true, nullptr);
  }
}

TEST_F(Voices, AnEventContinuesTheVoicesOfThePreviousOne) {
  Note(0x1000, 0, 0);  // low voice first
  Note(0x1000, 1, 8);
  CStemChunk* high = Note(0x2000, 0, 9);
  CStemChunk* low = Note(0x2000, 1, 1);
  CVerticalEventChunk& ve = *high->GetVe();
  EXPECT_EQ(Compute(ve), (Order{1, 0, 2, 3}));

  // Applied as an edit and undone.
  COperationManager& manager = *doc.GetOperationManager();
  manager.Begin(1);
  ve.ReorderVoicesWithUndo(manager);
  manager.End();
  EXPECT_EQ(ve.GetVoiceChunk(0), low);
  EXPECT_EQ(high->GetVoice(), 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(ve.GetVoiceChunk(0), high);
  EXPECT_EQ(low->GetVoice(), 1);
}

TEST_F(Voices, AGraceEventFollowsTheNextEvent) {
  CStemChunk* high = Note(0x1000, 0, 9);
  Note(0x1000, 1, 1);
  high->GetVe()->SetGrace(true);
  Note(0x2000, 0, 0);
  Note(0x2000, 1, 8);
  auto reference = TVoiceAssignment::ReferenceFromNext(*high->GetVe());
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->GetEntry(0)->rank, -1);
  EXPECT_EQ(Compute(*high->GetVe()), (Order{1, 0, 2, 3}));
}

TEST_F(Voices, ABeamKeepsItsMiddleStemsInItsVoice) {
  Note(0x1000, 0, 8);
  Note(0x1000, 1, 0);
  CStemChunk* beamed = Note(0x2000, 0, 1);
  CStemChunk* high = Note(0x2000, 1, 9);
  CStemChunk* before = Note(0x1800, 1, 3);
  TestBeam beam(500);
  before->SetVoice(0);  // a beam is in its first stem's voice
  before->SetBeam(&beam);
  beamed->SetBeam(&beam);
  // The continuation would move the low note to slot 1; its beam keeps it.
  EXPECT_EQ(Compute(*beamed->GetVe()), (Order{0, 1, 2, 3}));
  // Two middle stems of beams in voice 0: nothing satisfies both, and the
  // default order (highest first) stands.
  CStemChunk* otherBefore = Note(0x1800, 2, 10);
  TestBeam other(501);
  otherBefore->SetVoice(0);
  otherBefore->SetBeam(&other);
  high->SetBeam(&other);
  EXPECT_EQ(Compute(*beamed->GetVe()), (Order{1, 0, 2, 3}));
  for (CStemChunk* stem : {beamed, before, high, otherBefore}) stem->SetBeam(nullptr);
}

TEST_F(Voices, APermanentVoiceLeavesOnlyPermutationsThatHonourIt) {
  CStemChunk* stem = Note(0x1000, 0, 4);
  stem->SetPermanentVoice(2);
  TVoiceAssignment assignment;
  assignment.AddAllCandidates(*stem->GetVe());
  ASSERT_EQ(assignment.GetCandidates().size(), 1u);
  EXPECT_EQ(assignment.GetCandidates()[0]->GetEntry(2)->chunk, stem);
}

TEST(VoiceRanks, EarlierEndsRankLower) {
  nv::test::CTestDocument doc;
  doc.SetScore(std::make_unique<CScore>());
  CVerticalEventChunk ve(1);
  for (int slot : {0, 1, 2}) {
    auto* stem = new CStemChunk(10 + static_cast<ObjectId>(slot), 3 + slot);
    stem->SetVoice(slot);
    ASSERT_TRUE(stem->AttachToVe(&ve));
  }
  ve.SetTime(0);
  CVoicesStruct voices;
  voices.Build(ve);
  voices.Rank(0);
  // Ends: half, quarter, eighth; the empty slot sorts first.
  EXPECT_EQ(voices.GetEntry(0)->rank, 3);
  EXPECT_EQ(voices.GetEntry(1)->rank, 2);
  EXPECT_EQ(voices.GetEntry(2)->rank, 1);
  voices.Rank(2);
  EXPECT_EQ(voices.GetEntry(2)->rank, 0);
}

}  // namespace

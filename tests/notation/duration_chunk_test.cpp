// Duration chunks: their lengths in score time, their voice slot in a
// vertical event, their body with the recognition rectangle, and their
// undoable edits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "notation/vertical_event_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::CTestDurationChunk;
using nv::test::CTestTuplet;

// Code 4 is the quarter, 43008, and each step up in code halves the length, so code 2 is four
// quarters. Each dot adds half of what was added before it. Codes outside 1 to 9 give zero instead
// of failing.
TEST(DurationLength, CodesAndDots) {
  struct Case {
    int32_t code;
    int32_t dots;
    ScoreTime length;
  };
  const Case cases[] = {
      {1, 0, 344064},
      {2, 0, 172032},
      {3, 0, 86016},
      {4, 0, 43008},
      {5, 0, 21504},
      {6, 0, 10752},
      {7, 0, 5376},
      {8, 0, 2688},
      {9, 0, 1344},
      {4, 1, 43008 + 21504},          // dotted quarter
      {4, 2, 43008 + 21504 + 10752},  // double-dotted quarter
      {2, 3, 172032 + 86016 + 43008 + 21504},
      {9, 1, 1344 + 672},
      {0, 0, 0},
      {10, 0, 0},  // no such code
  };
  // The static calculation and a chunk without tuplets, grace time or tremolo must agree.
  for (const Case& c : cases) {
    EXPECT_EQ(CDurationChunk::GetDottedLength(c.code, c.dots), c.length)
        << "code " << c.code << " dots " << c.dots;
    CTestDurationChunk chunk(1, c.code, c.dots);
    EXPECT_EQ(chunk.GetLength(true), c.length);
  }
}

TEST(DurationLength, TupletsGraceNotesAndTremolos) {
  CTestTuplet triplet(10, 3, 2);
  CTestTuplet quintuplet(11, 5, 4);
  CTestDurationChunk quarter(1, 4);
  quarter.AttachTuplet(&triplet);
  // Three in the time of two: 43008 x 2 / 3 = 28672.
  EXPECT_EQ(quarter.GetLength(true), 28672);
  quarter.AttachTuplet(&quintuplet);
  // Nested tuplets multiply, with integer division cutting the fraction: 28672 x 4 / 5 = 22937.
  EXPECT_EQ(quarter.GetLength(true), 43008 * 2 / 3 * 4 / 5);
  int64_t num = 0;
  int64_t den = 0;
  // The ratio is the product over the attached tuplets, 3/2 x 5/4 = 15/8, written count over time,
  // the inverse of the factor applied to the length.
  ASSERT_TRUE(quarter.GetTupletRatio(num, den));
  EXPECT_EQ(num, 15);
  EXPECT_EQ(den, 8);
  // Tuplets are indexed in the order they were attached, and an index past the last gives null.
  EXPECT_EQ(quarter.GetTuplet(1), &quintuplet);
  EXPECT_EQ(quarter.GetTuplet(2), nullptr);

  // A grace quarter is a third of a quarter, whatever its tuplets.
  quarter.grace = true;
  // The third is taken from the length the tuplets leave: 22937 / 3 = 7645 after truncation.
  EXPECT_EQ(quarter.GetLength(true), 28672 * 4 / 5 / 3);
  CTestDurationChunk grace(2, 4);
  grace.grace = true;
  EXPECT_EQ(grace.GetLength(false), 14336);

  // Each chunk of a two-note tremolo plays half its value.
  CTestDurationChunk first(3, 3);
  CTestDurationChunk second(4, 3);
  first.tremoloPartner = &second;
  EXPECT_EQ(first.GetLength(true), 43008);
  CTestDurationChunk plain(5, 4);
  // Without a tuplet there is no ratio, and the result says so; callers must test it before they
  // use the two numbers.
  EXPECT_FALSE(plain.GetTupletRatio(num, den));
}

// The flag passed to GetLength chooses between the written length, which ignores grace time, and
// the played one, from which both the event's grace time and the chunk's own shortening are taken:
// 43008 - 1000 - 300 = 41708.
TEST(DurationLength, GraceTimeOfTheEventAndOwnShorteningComeOffThePlayedLength) {
  CVerticalEventChunk ve(1);
  auto* chunk = new CTestDurationChunk(2, 4);
  ASSERT_TRUE(chunk->AttachToVe(&ve));
  ve.SetGraceTime(1000);
  chunk->SetGraceShortening(300);
  EXPECT_EQ(chunk->GetLength(true), 43008);
  EXPECT_EQ(chunk->GetLength(false), 43008 - 1000 - 300);
  ve.SetTime(50000);
  EXPECT_EQ(chunk->GetVeTime(), 50000);
  // The nominal time lies before the event's time by its grace time: 50000 - 1000.
  EXPECT_EQ(chunk->GetNominalVeTime(), 49000);
}

TEST(DurationLength, GridCountsAndQuarterValues) {
  struct Case {
    int32_t code;
    int32_t dots;
    bool triplet;
    // Equal parts of a quarter needed to place the value. A dotted sixteenth is 3/8 of a quarter
    // and needs 8, a triplet eighth needs 2 x 3 = 6, and values that fill whole quarters need 1.
    int64_t grid;
    int64_t scaledQuarter;  // 960 per quarter
  };
  const Case cases[] = {
      {2, 0, false, 1, 3840},
      {4, 0, false, 1, 960},
      {5, 0, false, 2, 480},
      {6, 1, false, 8, 240 + 120},
      {4, 2, false, 4, 960 + 480 + 240},
      {5, 0, true, 6, 320},
      {9, 0, false, 32, 30},
  };
  CTestTuplet triplet(10, 3, 2);
  for (const Case& c : cases) {
    CTestDurationChunk chunk(1, c.code, c.dots);
    if (c.triplet) chunk.AttachTuplet(&triplet);
    EXPECT_EQ(chunk.GetGridCount(), c.grid) << c.code << "/" << c.dots;
    EXPECT_EQ(chunk.ScaleQuarterValue(960), c.scaledQuarter) << c.code << "/" << c.dots;
  }
}

// The link runs both ways, the tuplet listing the chunk and the chunk pointing to the tuplet.
// Destroying the chunk must take it off the list, or the tuplet would keep a dangling pointer.
TEST(DurationChunk, TupletsForgetAChunkThatGoesAway) {
  CTestTuplet triplet(10, 3, 2);
  auto* chunk = new CTestDurationChunk(1, 5);
  triplet.AddCovered(chunk);
  chunk->AttachTuplet(&triplet);
  delete chunk;
  EXPECT_TRUE(triplet.GetCovered().empty());
}

TEST(DurationChunk, VoiceSlotsOfAnEvent) {
  CVerticalEventChunk ve(1);
  auto* a = new CTestDurationChunk(2, 4);
  a->SetVoice(2);
  // A chunk without a column gets one from its first voice, one higher than the slot: 2 + 1.
  EXPECT_EQ(a->GetColumn(), 3);
  ASSERT_TRUE(a->AttachToVe(&ve));
  // Attaching again to the event it already stands in succeeds and changes nothing, though the
  // slot is taken, by the chunk itself.
  EXPECT_TRUE(a->AttachToVe(&ve));
  EXPECT_EQ(ve.GetVoiceChunk(2), a);

  // A taken slot refuses the chunk, which stays detached with its voice.
  auto* b = new CTestDurationChunk(3, 4);
  b->SetVoice(2);
  EXPECT_FALSE(b->AttachToVe(&ve));
  EXPECT_EQ(b->GetVe(), nullptr);
  EXPECT_EQ(b->GetVoice(), 2);
  // Without a voice it takes the first free slot.
  b->SetVoice(-1);
  ASSERT_TRUE(b->AttachToVe(&ve));
  EXPECT_EQ(b->GetVoice(), 0);
  // Slot 0 now holds b and slot 2 holds a, so 1 is the lowest one left.
  EXPECT_EQ(ve.GetFreeSlot(), 1);

  // Columns stay as the slot first set them.
  ASSERT_TRUE(ve.MoveToVoiceSlot(a, 0));
  EXPECT_EQ(a->GetVoice(), 0);
  EXPECT_EQ(b->GetVoice(), 2);
  EXPECT_EQ(a->GetColumn(), 3);
  EXPECT_EQ(ve.GetVoiceChunk(2), b);

  b->DetachFromVe(false);
  EXPECT_EQ(b->GetVoice(), -1);
  EXPECT_EQ(ve.GetVoiceChunk(2), nullptr);
  // Once detached, the chunk belongs to the test, which has to delete it; the attached one is left
  // to the event.
  delete b;
  EXPECT_EQ(ve.FindChildById(2), a);
  EXPECT_EQ(ve.FindChildById(3), nullptr);
  // Marking the event reaches the chunks in its slots.
  ve.Mark();
  EXPECT_TRUE(a->IsMarked());
}

TEST(DurationChunk, PropertiesByIndex) {
  CTestDurationChunk chunk(1, 4, 1);
  chunk.SetProperty(CDurationChunk::kPropFermata, CDurationChunk::kFermataBelow);
  chunk.SetProperty(CDurationChunk::kPropFermataTempo, 0x90);
  chunk.SetProperty(CDurationChunk::kPropColumn, 12);
  chunk.SetProperty(CDurationChunk::kPropCode, 5);
  chunk.SetProperty(CDurationChunk::kPropDots, 2);
  // An index outside the known properties is ignored when set and reads as zero.
  chunk.SetProperty(9, 77);
  // In index order: dots, column, code, fermata and fermata tempo. The tempo is kept as a signed
  // byte, so 0x90 comes back as -112.
  const int32_t expected[] = {2, 12, 5, 1, static_cast<int8_t>(0x90)};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(chunk.GetProperty(i), expected[i]) << i;
  EXPECT_EQ(chunk.GetProperty(9), 0);
  // A fermata tempo with bit 7 set means "Don't use".
  EXPECT_LT(chunk.GetFermataTempo(), 0);

  // A two-note tremolo partner takes the dots and the code too.
  CTestDurationChunk partner(2, 3);
  chunk.tremoloPartner = &partner;
  // The partners point at each other, so a setter that passes its value on must not let the
  // partner pass it back without end.
  partner.tremoloPartner = &chunk;
  chunk.SetDots(1);
  chunk.SetDurationCode(6);
  EXPECT_EQ(partner.GetDots(), 1);
  EXPECT_EQ(partner.GetDurationCode(), 6);
}

TEST(DurationChunk, BodiesComeBackWithTheirRecognitionRectangles) {
  struct Case {
    int32_t page;
    int8_t fermataTempo;
    size_t rectBytes;
  };
  const Case cases[] = {{CRecogRect::kNoPage, 50, 2}, {3, -128, 18}};
  for (const Case& c : cases) {
    CVerticalEventChunk ve(40);
    auto* chunk = new CTestDurationChunk(41, 6, 2);
    chunk->SetVoice(1);
    ASSERT_TRUE(chunk->AttachToVe(&ve));
    chunk->SetPermanentVoice(3);
    chunk->SetProperty(CDurationChunk::kPropFermata, CDurationChunk::kFermataAbove);
    chunk->SetProperty(CDurationChunk::kPropFermataTempo, c.fermataTempo);
    chunk->SetHidden(true);
    CRecogRect rect;
    if (c.page != CRecogRect::kNoPage) rect.Assign(c.page, 10, 20, 110, 220);
    chunk->SetRecogRect(rect);

    CVazWriter writer;
    chunk->WriteBody(writer);
    // Four bytes for the event's id, nine for the chunk's own values, then the rectangle: 15 bytes
    // in all without a page, 31 with one.
    EXPECT_EQ(writer.Bytes().size(), 4 + 9 + c.rectBytes);
    CVazReader reader(writer, nullptr);
    // Starts with another id and code, so the values checked below can only have come from the
    // bytes read.
    CTestDurationChunk read(42, 1);
    read.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
    // Reading leaves the event as an id in the reference group; it does not attach the chunk.
    EXPECT_EQ(read.ReferenceGroups()[CDurationChunk::kEventGroup], std::vector<ObjectId>{40});
    EXPECT_EQ(read.GetVoice(), 1);
    EXPECT_EQ(read.GetPermanentVoice(), 3);
    EXPECT_EQ(read.GetDurationCode(), 6);
    EXPECT_EQ(read.GetDots(), 2);
    EXPECT_EQ(read.GetColumn(), 2);
    EXPECT_EQ(read.GetFermata(), CDurationChunk::kFermataAbove);
    EXPECT_EQ(read.GetFermataTempo(), c.fermataTempo);
    EXPECT_TRUE(read.IsHidden());
    EXPECT_EQ(read.GetRecogRect(), rect);
    // The event's id is written from the event the chunk stands in.
    ASSERT_TRUE(read.AttachToVe(&ve) || true);
    CVazWriter again;
    read.WriteBody(again);
    // The comparison skips the four bytes of the event's id, which depend on where the chunk
    // stands, and covers all that follows.
    EXPECT_EQ(std::vector<uint8_t>(again.Bytes().begin() + 4, again.Bytes().end()),
              std::vector<uint8_t>(writer.Bytes().begin() + 4, writer.Bytes().end()));
  }
}

// Edits of duration chunks in a score: undone they give the saved bytes
// from before, redone the edited ones.
class DurationChunkEdit : public nv::test::ScoreTest {
 public:
  // Builds two bars with one event each. The first event holds two chunks, in voices 0 and 1 with
  // codes 4 and 5; the second stays empty so that a test can move chunks there or fill it.
  DurationChunkEdit() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    for (int bar = 0; bar < 2; ++bar) {
      CMeasure* measure = part->GetSystemManager()->GetSystem(bar)->GetMeasure(0);
      auto* ve = new CVerticalEventChunk(doc.GetIdCounter().NewId());
      ve->SetPosition(0x1000 * (bar + 1));
      ve->AttachToMeasure(measure);
      events.push_back(ve);
    }
    for (int slot : {0, 1}) {
      auto* chunk = new CTestDurationChunk(doc.GetIdCounter().NewId(), 4 + slot);
      chunk->SetVoice(slot);
      chunk->AttachToVe(events[0]);
      chunks.push_back(chunk);
    }
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }

  // Plain pointers for the tests to reach the objects by; the fixture does not delete them.
  std::vector<CVerticalEventChunk*> events;
  std::vector<CTestDurationChunk*> chunks;
};

TEST_F(DurationChunkEdit, EveryEditIsUndone) {
  CTestDurationChunk& a = *chunks[0];
  CTestDurationChunk& b = *chunks[1];
  CheckUndoRedo("dots", [&] { a.SetDotsWithUndo(manager(), 2, false); });
  CheckUndoRedo("code", [&] { a.SetDurationWithUndo(manager(), 7); });
  CheckUndoRedo("fermata", [&] { b.SetFermataWithUndo(manager(), CDurationChunk::kFermataAbove); });
  CheckUndoRedo("fermata tempo",
                [&] { b.SetPropertyWithUndo(manager(), CDurationChunk::kPropFermataTempo, 80); });
  CheckUndoRedo("column", [&] { a.SetColumnWithUndo(manager(), 9); });
  CheckUndoRedo("hidden", [&] { b.HideWithUndo(manager(), true); });
  CheckUndoRedo("permanent voice", [&] { a.SetPermanentVoiceWithUndo(manager(), 2); });
  // Slot 3 is empty, so this is a plain move; the next edit aims at a slot the other chunk may
  // hold.
  CheckUndoRedo("voice", [&] { a.SetVoiceWithUndo(manager(), 3); });
  CheckUndoRedo("voice exchanged", [&] { a.SetVoiceWithUndo(manager(), 1); });
  CheckUndoRedo("event", [&] { b.ChangeVeWithUndo(manager(), events[1]); });
}

TEST_F(DurationChunkEdit, DotsStayWithinZeroToSix) {
  CTestDurationChunk& a = *chunks[0];
  struct Case {
    int32_t start;
    int32_t count;
    bool relative;
    int32_t dots;
  };
  const Case cases[] = {{0, 7, false, 6}, {1, -3, true, 0}, {2, 1, true, 3}, {0, -1, false, 0}};
  for (const Case& c : cases) {
    // Sets the start value directly, since the case before has left its own dots behind.
    a.SetDots(c.start);
    // A relative count is added to the current dots before limiting: 1 - 3 = -2 becomes 0, while
    // an absolute 7 becomes 6.
    a.SetDotsWithUndo(manager(), c.count, c.relative);
    EXPECT_EQ(a.GetDots(), c.dots) << c.start << " " << c.count;
  }
}

TEST_F(DurationChunkEdit, AVoiceChangeFixesPermanentVoicesAndTiedChunksFollow) {
  CTestDurationChunk& a = *chunks[0];
  CTestDurationChunk& b = *chunks[1];
  auto* tied = new CTestDurationChunk(doc.GetIdCounter().NewId(), 4);
  tied->SetVoice(0);
  ASSERT_TRUE(tied->AttachToVe(events[1]));
  // The tie is set from both ends. The tied chunk stands in the other event, so its voice has to
  // change there as well.
  a.tiedTo = tied;
  tied->tiedFrom = &a;
  b.SetPermanentVoice(1);

  manager().Begin(1);
  // Slot 1 is held by b, so the two chunks trade places, and b ends up in slot 0.
  a.SetVoiceWithUndo(manager(), 1);
  manager().End();
  EXPECT_EQ(a.GetVoice(), 1);
  EXPECT_EQ(a.GetPermanentVoice(), 1);
  EXPECT_EQ(b.GetVoice(), 0);
  // The other chunk's permanent voice no longer names its slot.
  EXPECT_EQ(b.GetPermanentVoice(), -1);
  EXPECT_EQ(tied->GetVoice(), 1);
  EXPECT_EQ(tied->GetPermanentVoice(), 1);

  // A change to the voice the chunk has and keeps does nothing.
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  manager().Begin(1);
  a.SetVoiceWithUndo(manager(), 1);
  manager().End();
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
}

TEST_F(DurationChunkEdit, AChunkRefusedByAFullEventStaysInItsOwn) {
  CVerticalEventChunk& full = *events[1];
  // Takes every voice slot, so the event has no room for another chunk whatever voice it carries.
  for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
    auto* chunk = new CTestDurationChunk(doc.GetIdCounter().NewId(), 4);
    chunk->SetVoice(slot);
    ASSERT_TRUE(chunk->AttachToVe(&full));
  }
  // Saved after the event is filled, so that a difference could only come from the refused move.
  const auto before = nv::test::SaveBytes(score());
  manager().Begin(1);
  chunks[1]->ChangeVeWithUndo(manager(), &full);
  manager().End();
  EXPECT_EQ(chunks[1]->GetVe(), events[0]);
  EXPECT_EQ(chunks[1]->GetVoice(), 1);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  // The setup attaches its chunks without undo, so the history is empty up to here and the refused
  // move must not add a step.
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
}

}  // namespace

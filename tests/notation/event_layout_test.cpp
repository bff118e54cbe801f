// The inside of one vertical event: the voices' chords and rests stand side
// by side where their heads would meet, and accidentals stack leftwards
// without covering one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;
using nv::test::Own;

constexpr int32_t kHead = 400;  // a head width, for the drawing test

class EventLayout : public nv::test::ScoreTest {
 public:
  EventLayout() {
    CPart* part = nv::test::AddPart(score(), 1, 1);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  }
  // A voice of quarters in the slot, up or down as the note tool writes it
  // (its column: the voice, + 4 when up).
  CStemChunk* Voice(int slot, bool up, std::initializer_list<nv::test::THeadSpec> heads,
                    int32_t code = 4) {
    CStemChunk* stem = AddChord(direct, *measure, 0x1000, slot, code, heads);
    if (!up) stem->FlipWithUndo(direct, true);
    stem->SetColumnWithUndo(direct, slot + (up ? 4 : 0));
    return stem;
  }
  // The span [left, right) of a head as drawn (the event's x is the same
  // for all its voices).
  static std::pair<int32_t, int32_t> HeadSpan(const CNoteChunk& note) {
    const int32_t stemX = note.GetStem()->GetStemX(kHead);
    return note.IsLeftOfStem() ? std::pair{stemX - kHead, stemX} : std::pair{stemX, stemX + kHead};
  }
  // Heads of different stems a step or less apart do not cover each other.
  static void ExpectNoOverlap(const std::vector<CStemChunk*>& stems) {
    for (const CStemChunk* a : stems)
      for (const CStemChunk* b : stems) {
        if (a >= b) continue;
        for (const CNoteChunk* p : a->GetNotes())
          for (const CNoteChunk* q : b->GetNotes()) {
            const int64_t gap = int64_t{p->GetPitch()} - q->GetPitch();
            if (gap > 1 || gap < -1) continue;
            if (gap == 0 && p->CanShareWith(*q) && HeadSpan(*p) == HeadSpan(*q)) continue;
            const auto [pl, pr] = HeadSpan(*p);
            const auto [ql, qr] = HeadSpan(*q);
            EXPECT_TRUE(pr <= ql || qr <= pl)
                << std::hex << p->GetPitch() << " [" << std::dec << pl << "," << pr << ") and "
                << std::hex << q->GetPitch() << " [" << std::dec << ql << "," << qr << ")";
          }
      }
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* measure = nullptr;
};

TEST_F(EventLayout, VoicesMeetingAtASecondStandSideBySide) {
  struct Case {
    const char* name;
    std::initializer_list<nv::test::THeadSpec> upper;
    std::initializer_list<nv::test::THeadSpec> lower;
  };
  const Case cases[] = {
      {"a second", {{3}}, {{2}}},
      {"chords interlocking", {{3}, {5}}, {{2}, {4}}},
      {"a chord with a second of its own", {{4}, {5}}, {{3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    measure->DeleteAllChunks();
    CStemChunk* upper = Voice(0, true, c.upper);
    CStemChunk* lower = Voice(1, false, c.lower);
    // A second layout over the same event keeps the arrangement.
    for (int pass = 0; pass < 2; ++pass) {
      upper->GetVe()->Relayout();
      ExpectNoOverlap({upper, lower});
    }
    EXPECT_NE(upper->GetHorizontalOffset(), lower->GetHorizontalOffset());
  }
}

TEST_F(EventLayout, VoicesApartKeepTheirPlace) {
  CStemChunk* upper = Voice(0, true, {{8}});
  CStemChunk* lower = Voice(1, false, {{0}});
  EXPECT_EQ(upper->GetHorizontalOffset(), 0);
  EXPECT_EQ(lower->GetHorizontalOffset(), 0);
}

TEST_F(EventLayout, AVoiceLeftAloneGoesBackToTheFirstColumn) {
  CStemChunk* upper = Voice(0, true, {{3}});
  CStemChunk* lower = Voice(1, false, {{2}});
  CStemChunk* moved = upper->GetHorizontalOffset() != 0 ? upper : lower;
  ASSERT_NE(moved->GetHorizontalOffset(), 0);
  CVerticalEventChunk* event = moved->GetVe();
  ASSERT_TRUE((moved == upper ? lower : upper)->DeleteWithUndo(direct));
  event->Relayout();
  EXPECT_EQ(moved->GetHorizontalOffset(), 0);
}

// A chord whose heads change lays its event out again at once: a head
// added a second from the other voice moves the voices apart, and taking
// it away again brings them back into one column.
TEST_F(EventLayout, AChangeOfHeadsLaysTheEventOutAgain) {
  CStemChunk* upper = Voice(0, true, {{8}});
  CStemChunk* lower = Voice(1, false, {{0}});
  ASSERT_EQ(upper->GetHorizontalOffset(), lower->GetHorizontalOffset());
  CNoteChunk* added = InsertNoteHeadWithUndo(direct, upper, Own(1));
  ASSERT_NE(added, nullptr);
  EXPECT_NE(upper->GetHorizontalOffset(), lower->GetHorizontalOffset());
  ExpectNoOverlap({upper, lower});
  ASSERT_TRUE(added->DeleteWithUndo(direct));
  EXPECT_EQ(upper->GetHorizontalOffset(), 0);
  EXPECT_EQ(lower->GetHorizontalOffset(), 0);
}

TEST_F(EventLayout, ARestMovesBesideTheNotesItWouldCover) {
  CStemChunk* stem = Voice(0, false, {{4}});
  CRestChunk* rest = InsertRestWithUndo(direct, stem->GetVe(), 1, 4);
  rest->SetBasePitch(Own(4));
  EXPECT_GT(rest->GetHorizontalOffset(), stem->GetHorizontalOffset());
  // Far above the staff it stays in the event's first column.
  rest->SetBasePitch(Own(20));
  EXPECT_EQ(rest->GetHorizontalOffset(), 0);
}

TEST_F(EventLayout, AccidentalsStackLeftwardsWhereTheyWouldMeet) {
  struct Case {
    const char* name;
    std::initializer_list<nv::test::THeadSpec> heads;
    std::vector<int32_t> offsets;  // of the heads from the lowest
  };
  const Case cases[] = {
      {"one sharp, right by its head", {{2, 0x80}}, {-1}},
      {"sharps a second apart: the lower one a sharp's width left",
       {{2, 0x80}, {3, 0x80}},
       {-5, -1}},
      {"sharps a sixth apart share the column", {{2, 0x80}, {7, 0x80}}, {-1, -1}},
      {"a sharp under a flat: left by the flat's width", {{2, 0x80}, {4, 0x20}}, {-4, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    measure->DeleteAllChunks();
    CStemChunk* stem = Voice(0, true, c.heads);
    std::vector<int32_t> offsets;
    for (const CNoteChunk* note : stem->GetNotes()) offsets.push_back(note->GetAccidentalOffset());
    EXPECT_EQ(offsets, c.offsets);
  }
}

TEST_F(EventLayout, HeadsFarOutsideTheStaffAreLaidOutInTheClampedRows) {
  CStemChunk* upper = Voice(0, true, {{400}});
  CStemChunk* lower = Voice(1, false, {{-400}});
  upper->GetVe()->Relayout();
  EXPECT_GE(upper->GetHorizontalOffset(), 0);
  EXPECT_GE(lower->GetHorizontalOffset(), 0);
}

TEST_F(EventLayout, CraftedPitchWordsAtTheEndOfTheRangeSaturate) {
  CStemChunk* stem = Voice(0, true, {{2}});
  CRestChunk* rest = InsertRestWithUndo(direct, stem->GetVe(), 1, 4);
  for (uint32_t word : {0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(word);
    stem->GetNotes()[0]->SetPitch(word);
    rest->SetBasePitch(word);
    EXPECT_EQ(stem->GetTopPosition(false), INT32_MAX);
    EXPECT_EQ(rest->GetTopPosition(), INT32_MAX);
    EXPECT_EQ(rest->GetBottomPosition(), INT32_MAX);
    stem->GetVe()->Relayout();
  }
}

TEST_F(EventLayout, SharingNeedsTheSameLookingHead) {
  CStemChunk* a = Voice(0, true, {{4}});
  CStemChunk* b = Voice(1, false, {{4}});
  CStemChunk* half = Voice(2, false, {{4}}, 3);
  EXPECT_TRUE(a->GetNotes()[0]->CanShareWith(*b->GetNotes()[0]));
  EXPECT_FALSE(a->GetNotes()[0]->CanShareWith(*half->GetNotes()[0]));
  b->GetNotes()[0]->SetAccidental(0x80);
  EXPECT_FALSE(a->GetNotes()[0]->CanShareWith(*b->GetNotes()[0]));
  EXPECT_FALSE(a->GetNotes()[0]->CanShareWith(*a->GetNotes()[0]));
}

}  // namespace

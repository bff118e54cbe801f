// The measure's timing: event times, the check against the bar's length,
// grace placement before or on the beat, and conversions between time and
// position.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "history/operation_manager.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "support/score_fixture.h"

namespace {

constexpr ScoreTime kQuarter = kQuarterTime;
constexpr ScoreTime kEighth = kQuarterTime / 2;

// A voice of an event: a stem or a rest of the duration code in the slot.
struct Voice {
  int slot;
  bool rest;
  int32_t code;
};

class MeasureTiming : public nv::test::ScoreTest {
 public:
  MeasureTiming() { part = nv::test::AddPart(score(), 2, 2); }
  CSystem& Bar(int i) { return *part->GetSystemManager()->GetSystem(i); }
  CMeasure& M(int bar, int staff) { return *Bar(bar).GetMeasure(staff); }
  void SetTime(int numerator, int denominator) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    Bar(0).ChangeTimeSignature(direct, numerator, denominator);
  }
  CVerticalEventChunk* AddEvent(CMeasure& measure, MeasurePos position,
                                std::initializer_list<Voice> voices, bool grace = false) {
    auto* ve = new CVerticalEventChunk(doc.GetIdCounter().NewId());
    ve->SetPosition(position);
    ve->SetGrace(grace);
    ve->AttachToMeasure(&measure);
    for (const Voice& v : voices) {
      CDurationChunk* chunk =
          v.rest ? static_cast<CDurationChunk*>(new CRestChunk(doc.GetIdCounter().NewId(), v.code))
                 : new CStemChunk(doc.GetIdCounter().NewId(), v.code);
      chunk->SetVoice(v.slot);
      EXPECT_TRUE(ve->AcceptDurationChunk(chunk, v.slot));
    }
    return ve;
  }
  CPart* part = nullptr;
};

TEST_F(MeasureTiming, BarsAgainstTheirLength) {
  struct Case {
    const char* name;
    int numerator;
    int denominator;
    bool nominal;
    std::vector<Voice> events;  // one voice per event, slot 0
    uint32_t duration;
    bool error;
  };
  const std::vector<Case> cases = {
      {"4/4 whole rest", 4, 4, true, {{0, true, 2}}, 4 * kQuarter, false},
      {"4/4 half rest, nominal", 4, 4, true, {{0, true, 3}}, 2 * kQuarter, true},
      {"4/4 half rest, as written", 4, 4, false, {{0, true, 3}}, 2 * kQuarter, false},
      {"3/4 whole rest", 3, 4, true, {{0, true, 2}}, 3 * kQuarter, false},
      {"3/4 three quarters",
       3,
       4,
       true,
       {{0, false, 4}, {0, false, 4}, {0, false, 4}},
       3 * kQuarter,
       false},
      {"3/4 four quarters",
       3,
       4,
       true,
       {{0, false, 4}, {0, false, 4}, {0, false, 4}, {0, false, 4}},
       4 * kQuarter,
       true},
      {"4/4 half and two quarters",
       4,
       4,
       true,
       {{0, false, 3}, {0, false, 4}, {0, true, 4}},
       4 * kQuarter,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTime(c.numerator, c.denominator);
    Bar(0).SetParam(CSystem::kParamNominalLength, c.nominal ? 1 : 0);
    CMeasure& measure = M(0, 0);
    measure.DeleteAllChunks();
    MeasurePos position = 0;
    for (const Voice& v : c.events) AddEvent(measure, position += 0x100, {v});
    EXPECT_EQ(measure.ComputeTiming(false), c.error);
    EXPECT_EQ(measure.HasTimingError(), c.error);
    EXPECT_EQ(measure.GetDuration(), c.duration);
    EXPECT_EQ(Bar(0).GetDuration(), c.duration);
  }
}

// The bar lasts as long as its longest measure, whichever measure was timed
// last: a measure growing, the longest shrinking, another shrinking, and a
// measure taken out of the bar (and put back) before another is timed.
TEST_F(MeasureTiming, TheBarLastsAsLongAsItsLongestMeasure) {
  CPart* wide = nv::test::AddPart(score(), 3, 1);
  CSystem& bar = *wide->GetSystemManager()->GetSystem(0);
  auto fill = [&](int staff, int quarters) {
    CMeasure& measure = *bar.GetMeasure(staff);
    measure.DeleteAllChunks();
    for (int i = 0; i < quarters; ++i) AddEvent(measure, 0x100 * (i + 1), {{0, false, 4}});
    measure.ComputeTiming(false);
  };
  struct Step {
    const char* name;
    int staff;
    int quarters;  // -1: the measure leaves the bar; -2: it comes back
    int barQuarters;
  };
  CMeasure* away = nullptr;
  for (const Step& step : {Step{"first", 0, 2, 2}, Step{"a longer one", 1, 5, 5},
                           Step{"a shorter one", 2, 3, 5}, Step{"the longest shrinks", 1, 1, 3},
                           Step{"another shrinks", 0, 1, 3}, Step{"the longest grows", 2, 6, 6},
                           Step{"the longest leaves", 2, -1, 6}, Step{"another is timed", 0, 2, 2},
                           Step{"it comes back", 2, -2, 2}, Step{"another is timed", 1, 1, 6}}) {
    SCOPED_TRACE(step.name);
    if (step.quarters == -1)
      away = bar.TakeMeasure(step.staff);
    else if (step.quarters == -2)
      bar.SetMeasure(step.staff, away);
    else
      fill(step.staff, step.quarters);
    EXPECT_EQ(bar.GetDuration(), static_cast<uint32_t>(step.barQuarters * kQuarter));
  }
}

TEST_F(MeasureTiming, EventTimesFollowTheVoices) {
  SetTime(4, 4);
  CMeasure& measure = M(0, 0);
  // Voice 0: quarter, quarter; voice 1 starts with the second event.
  CVerticalEventChunk* a = AddEvent(measure, 0x1000, {{0, false, 4}});
  CVerticalEventChunk* b = AddEvent(measure, 0x2000, {{1, false, 3}});
  CVerticalEventChunk* c = AddEvent(measure, 0x3000, {{0, false, 4}, {2, true, 4}});
  measure.ComputeTiming(false);
  EXPECT_EQ(a->GetTime(), 0);
  // Voice 1 has no running time yet: it starts where voice 0's quarter ends.
  EXPECT_EQ(b->GetTime(), kQuarter);
  // An event after another never starts before that one's voices end.
  EXPECT_EQ(c->GetTime(), 3 * kQuarter);
  EXPECT_EQ(measure.GetDuration(), uint32_t{4 * kQuarter});
}

// A file keeps no event times: a loaded score is timed as the load ends,
// every bar, and a bar whose content overruns its signature is marked.
TEST_F(MeasureTiming, ALoadedScoreIsTimed) {
  SetTime(2, 4);
  AddEvent(M(0, 0), 0x1000, {{0, false, 4}});
  AddEvent(M(0, 0), 0x3000, {{0, false, 4}});
  AddEvent(M(1, 1), 0x1000, {{0, false, 3}});
  const std::unique_ptr<CScore> loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
  ASSERT_NE(loaded, nullptr);
  const CSystemManager& bars = *loaded->GetParts()[0]->GetSystemManager();
  const auto eventTimes = [&](int bar, int staff) {
    std::vector<ScoreTime> times;
    const CMeasure* measure = bars.GetSystem(bar)->GetMeasure(staff);
    for (const CMeasureChunk* chunk : measure->GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent)
        times.push_back(static_cast<const CVerticalEventChunk*>(chunk)->GetTime());
    return times;
  };
  EXPECT_EQ(eventTimes(0, 0), (std::vector<ScoreTime>{0, kQuarter}));
  EXPECT_EQ(eventTimes(1, 1), (std::vector<ScoreTime>{0}));
  EXPECT_EQ(bars.GetSystem(0)->GetMeasure(0)->GetDuration(), uint32_t{2 * kQuarter});
  EXPECT_FALSE(bars.GetSystem(0)->GetMeasure(0)->HasTimingError());
  // A half note in a bar of 2/4 fills it; the bar after it follows the
  // signature of the first.
  EXPECT_FALSE(bars.GetSystem(1)->GetMeasure(1)->HasTimingError());
}

TEST_F(MeasureTiming, AWholeBarRestLastsTheBar) {
  SetTime(3, 4);
  // A whole rest in voice 0 beside three quarters in voice 1.
  CMeasure& measure = M(0, 0);
  CVerticalEventChunk* first = AddEvent(measure, 0x100, {{0, true, 2}, {1, false, 4}});
  AddEvent(measure, 0x200, {{1, false, 4}});
  AddEvent(measure, 0x300, {{1, false, 4}});
  EXPECT_FALSE(measure.ComputeTiming(false));
  EXPECT_EQ(first->GetTime(), 0);
  EXPECT_EQ(measure.GetDuration(), uint32_t{3 * kQuarter});
}

TEST_F(MeasureTiming, GraceNotesBeforeOrOnTheBeat) {
  SetTime(4, 4);
  CMeasure& measure = M(0, 0);
  CVerticalEventChunk* first = AddEvent(measure, 0x1000, {{0, false, 5}});
  CVerticalEventChunk* grace = AddEvent(measure, 0x1800, {{0, false, 5}}, /*grace=*/true);
  CVerticalEventChunk* second = AddEvent(measure, 0x2000, {{0, false, 5}});
  const ScoreTime graceLength = kEighth / 3;
  struct Case {
    int32_t option;
    ScoreTime graceTime;
    ScoreTime secondTime;
    ScoreTime firstLength;  // as played
  };
  const Case cases[] = {
      {1, kEighth - graceLength, kEighth, kEighth - graceLength},  // the first is shortened
      {0, kEighth, kEighth + graceLength, kEighth},                // the second is delayed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    doc.SetPrefInt(nv::opt::kGraceNotePlayback, c.option);
    measure.ComputeTiming(false);
    EXPECT_EQ(first->GetTime(), 0);
    EXPECT_EQ(grace->GetTime(), c.graceTime);
    EXPECT_EQ(second->GetTime(), c.secondTime);
    EXPECT_EQ(first->GetVoiceChunk(0)->GetLength(false), c.firstLength);
  }
  // The timing is computed anew each time: back to the first placement.
  doc.SetPrefInt(nv::opt::kGraceNotePlayback, 1);
  measure.ComputeTiming(false);
  EXPECT_EQ(second->GetTime(), kEighth);
  EXPECT_EQ(second->GetGraceTime(), 0);
}

TEST_F(MeasureTiming, AWrongStaffMarksTheBar) {
  // Without the nominal length the bar's longest measure, as known when a
  // measure is checked, sets the length: the shorter staff is wrong, and
  // so are the staves after a wrong one.
  SetTime(4, 4);
  Bar(0).SetParam(CSystem::kParamNominalLength, 0);
  AddEvent(M(0, 0), 0x100, {{0, false, 3}});
  AddEvent(M(0, 1), 0x100, {{0, false, 2}});
  Bar(0).RecomputeTiming();
  EXPECT_FALSE(M(0, 0).HasTimingError());
  Bar(0).RecomputeTiming();
  EXPECT_TRUE(M(0, 0).HasTimingError());
  EXPECT_TRUE(M(0, 1).HasTimingError());
}

TEST_F(MeasureTiming, PositionsAndTimes) {
  SetTime(4, 4);
  CMeasure& measure = M(0, 0);
  // No events: linear over the bar.
  EXPECT_EQ(measure.PositionForTime(2 * kQuarter), 0x4000);
  EXPECT_EQ(measure.TimeToPosition(kQuarter), 0x2000);
  EXPECT_EQ(measure.PositionToTime(0x6000), 3 * kQuarter);
  AddEvent(measure, 0x1000, {{0, false, 4}});
  AddEvent(measure, 0x5000, {{0, false, 4}});
  measure.ComputeTiming(false);
  // Between the events (0, 0x1000) and (q, 0x5000); after the last, up to
  // the end of the bar.
  EXPECT_EQ(measure.PositionForTime(kQuarter / 2), 0x3000);
  EXPECT_EQ(measure.PositionForTime(kQuarter + 3 * kQuarter / 2), 0x5000 + 0x1800);
  EXPECT_EQ(measure.PositionForTimeBetween(kQuarter), 0x5000);
  EXPECT_EQ(measure.PositionForTimeBetween(kQuarter / 2), 0x3000);
  EXPECT_EQ(measure.FindVerticalEventAtFraction(0.25, false)->GetPosition(), 0x5000);
  EXPECT_EQ(measure.FindNearestVerticalEvent(0x3800, 0)->GetPosition(), 0x5000);
  EXPECT_EQ(measure.FindNearestVerticalEvent(0x3800, -1)->GetPosition(), 0x1000);
}

}  // namespace

// The comparison of a score recognised from another program's pages with
// the score it engraved: whatever goes wrong costs only the music
// concerned.
#include "source_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engraved_sources.h"
#include "history/operation_manager.h"
#include "model/system_manager.h"
#include "render/golden_scores.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"

namespace nv::recogkit {
namespace {

constexpr int32_t kQuarter = kQuarterTime;

// A measure of notes (key, time) in 4/4 with a treble clef and no key.
TMusicMeasure Measure(std::vector<std::pair<int32_t, int32_t>> notes, bool first = false) {
  TMusicMeasure m;
  std::sort(notes.begin(), notes.end());
  m.notes = notes;
  m.clef = 1, m.key = 0, m.time = 4 * 256 + 4;
  m.clefChanges = m.timeChanges = first;
  return m;
}

TMusicRow Tune() {
  return {Measure({{60, 0}, {64, kQuarter}, {67, 2 * kQuarter}}, true),
          Measure({{65, 0}, {69, 2 * kQuarter}}), Measure({{72, 0}}),
          Measure({{67, 0}, {64, kQuarter}, {60, 2 * kQuarter}, {62, 3 * kQuarter}})};
}

TEST(SourceScoring, EachFaultCostsOnlyTheMusicConcerned) {
  const TMusicRow tune = Tune();
  TMusicRow missed = tune;  // the second measure not found
  missed.erase(missed.begin() + 1);
  TMusicRow late = tune;  // a note read an eighth late
  late[3].notes[0].second += kQuarter / 2;
  std::sort(late[3].notes.begin(), late[3].notes.end());
  TMusicRow joined = tune;  // two measures read as one
  joined[1].notes.insert(joined[1].notes.end(), tune[2].notes.begin(), tune[2].notes.end());
  joined.erase(joined.begin() + 2);
  TMusicRow unsigned_ = tune;  // no clef or time signature read
  unsigned_[0].clefChanges = unsigned_[0].timeChanges = false;
  const TMusicRow stray = {Measure({{90, 0}}, true)};
  const struct {
    const char* fault;
    std::vector<TMusicRow> result;
    int notes, barlines, clefs, times, staves;
  } cases[] = {
      {"none", {tune}, 10, 4, 1, 1, 1},
      {"a measure missed", {missed}, 8, 3, 1, 1, 1},
      {"a note late", {late}, 9, 4, 1, 1, 1},
      {"two measures joined", {joined}, 9, 3, 1, 1, 1},
      {"no signatures", {unsigned_}, 10, 4, 0, 0, 1},
      {"a stray staff before", {stray, tune}, 10, 4, 1, 1, 1},
      {"nothing", {}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const TScoreReport report = CompareMusic({tune}, c.result);
    EXPECT_EQ(report[TScoreClass::kNote].truth, 10);
    EXPECT_EQ(report[TScoreClass::kNote].right, c.notes);
    EXPECT_EQ(report[TScoreClass::kBarline].right, c.barlines);
    EXPECT_EQ(report[TScoreClass::kClef].right, c.clefs);
    EXPECT_EQ(report[TScoreClass::kTime].right, c.times);
    EXPECT_EQ(report[TScoreClass::kStaff].right, c.staves);
  }
}

// The rows read a score as it sounds: keys through the key signature,
// times from the durations, a head drawn on the staff below counted there,
// grace notes left out.
class SourceRows : public test::ScoreTest {};

TEST_F(SourceRows, NotesCountBySoundingKeyAndTimeOnTheStaffTheyAreDrawnOn) {
  CSystemManager& bars = *test::AddPart(score(), 2, 1)->GetSystemManager();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CMeasure& upper = *bars.GetSystem(0)->GetMeasure(0);
  CMeasure& lower = *bars.GetSystem(0)->GetMeasure(1);
  test::AddClef(upper, 0, CClefChunk::kTreble);
  test::AddClef(lower, 0, CClefChunk::kBass);
  bars.GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  for (CMeasure* m : {&upper, &lower})
    m->ChangeKeySignature(direct, 1, CKeySignatureChunk::kSharps, false);
  // Treble: F5 (an F sharp by the key) for a half, then C4 with a D3 drawn
  // on the bass staff; a grace note before the first.
  CStemChunk* grace = test::AddChord(direct, upper, 0x400, 0, test::kEighthCode, {{6}});
  grace->GetVe()->SetGrace(true);
  test::AddChord(direct, upper, 0x800, 0, test::kHalfCode, {{8}});
  CStemChunk* cross = test::AddChord(direct, upper, 0x5000, 0, test::kQuarterCode, {{-2}});
  CNoteChunk* below = InsertNoteHeadWithUndo(direct, cross, kStaffBelow | (kBottomLineStep + 4));
  ASSERT_NE(below, nullptr);
  test::AddChord(direct, lower, 0x800, 0, test::kQuarterCode, {{0}});
  const std::vector<TMusicRow> rows = MusicRows(score());
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 1u);
  using TNotes = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(rows[0][0].notes, (TNotes{{60, 2 * kQuarter}, {78, 0}}));
  EXPECT_EQ(rows[1][0].notes, (TNotes{{43, 0}, {50, 2 * kQuarter}}));
  EXPECT_EQ(rows[0][0].time, 3 * 256 + 4);
  EXPECT_EQ(rows[0][0].key, 0x101);
  EXPECT_TRUE(rows[1][0].clefChanges && rows[1][0].keyChanges && rows[1][0].timeChanges);
}

// A repeat sign typed where a line of the source opens is the barline
// where the last bar ended: joined with it, never an empty bar of its own,
// which engravers would draw and so pair every later bar off by one.
TEST_F(SourceRows, ARepeatOpeningALineOfATypedSourceJoinsTheBarlineBefore) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  std::string error;
  ASSERT_TRUE(test::BuildEngravedScore(score(), direct,
                                       "staves treble\ntime 2/4\n"
                                       "1: |: c5/2 | d5/2 ||\n"
                                       "1: |: e5/2 :|\n"
                                       "1: |: f5/2 :| g5/2 |.\n",
                                       &error))
      << error;
  const CSystemManager& bars = *score().GetParts().front()->GetSystemManager();
  ASSERT_EQ(bars.GetSystemCount(), 5);
  EXPECT_EQ(bars.GetSystem(0)->GetBarline(true)->GetKind(), CBarlineChunk::kLeftRepeat);
  const int32_t ends[] = {CBarlineChunk::kSingle, CBarlineChunk::kLeftRepeatDoubleAtEnd,
                          CBarlineChunk::kDoubleRepeat, CBarlineChunk::kRightRepeat,
                          CBarlineChunk::kFinal};
  for (int bar = 0; bar < 5; ++bar)
    EXPECT_EQ(bars.GetSystem(bar)->GetBarline(false)->GetKind(), ends[bar]) << bar;
}

}  // namespace
}  // namespace nv::recogkit

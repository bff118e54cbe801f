// The pairing of recognised staves and symbols with the truth: whatever
// goes wrong costs only the symbols concerned.
#include "recognition_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/system_manager.h"
#include "notation/ossia_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"

namespace nv::recogkit {
namespace {

struct TNote {
  int32_t x;
  int32_t position;
};

// A staff of 20-pixel spaces whose top line is at `top`, from x 100 to 2000.
TScoreStaff Staff(int page, int32_t top, std::vector<TNote> notes, std::vector<int32_t> barlines,
                  int32_t shift = 0) {
  TScoreStaff staff{page, 100 + shift, top, 2000 + shift, top + 80, {}};
  for (const TNote& note : notes)
    staff.symbols.push_back({TScoreClass::kNote, note.x + shift, note.position});
  for (const int32_t x : barlines) staff.symbols.push_back({TScoreClass::kBarline, x + shift, 0});
  return staff;
}

// Each class's truth, found and right.
using TExpectedFigures = std::vector<std::pair<TScoreClass, std::array<int, 3>>>;
void ExpectFigures(const TScoreReport& report, const TExpectedFigures& expected) {
  for (const auto& [kind, figures] : expected) {
    SCOPED_TRACE(ScoreClassName(kind));
    EXPECT_EQ(report[kind].truth, figures[0]);
    EXPECT_EQ(report[kind].found, figures[1]);
    EXPECT_EQ(report[kind].right, figures[2]);
  }
}

const std::vector<TNote> kNotes{{300, 2},  {300, 4},  {500, 1}, {700, 8},
                                {900, -2}, {1200, 3}, {1500, 5}};
const std::vector<int32_t> kBars{800, 1400, 2000};

struct TCase {
  const char* name;
  std::vector<TScoreStaff> result;
  // staff, barline and note: found and right
  int stavesFound, stavesRight, barsFound, barsRight, notesFound, notesRight;
};

TEST(RecognitionScoring, EachFaultCostsOnlyTheSymbolsConcerned) {
  const std::vector<TScoreStaff> truth{Staff(1, 300, kNotes, kBars), Staff(1, 600, kNotes, kBars),
                                       Staff(1, 900, kNotes, kBars), Staff(2, 300, kNotes, kBars)};
  std::vector<TNote> falseNote = kNotes, missedNote = kNotes, wrongPlace = kNotes, seconds = kNotes;
  falseNote.push_back({1000, 6});
  missedNote.erase(missedNote.begin() + 3);
  wrongPlace[5].position = 4;
  // A chord with a second: its upper head beside the stem, found at the
  // stem's other side.
  seconds[0] = {318, 3};
  std::vector<TNote> secondsFound = kNotes;
  secondsFound[0] = {296, 3};
  const std::vector<TCase> cases{
      {"all found", truth, 4, 4, 12, 12, 28, 28},
      {"a false note",
       {truth[0], Staff(1, 600, falseNote, kBars), truth[2], truth[3]},
       4,
       4,
       12,
       12,
       29,
       28},
      {"a missed note",
       {truth[0], Staff(1, 600, missedNote, kBars), truth[2], truth[3]},
       4,
       4,
       12,
       12,
       27,
       27},
      {"a note a step off",
       {truth[0], truth[1], Staff(1, 900, wrongPlace, kBars), truth[3]},
       4,
       4,
       12,
       12,
       28,
       27},
      {"a missing staff", {truth[0], truth[2], truth[3]}, 3, 3, 9, 9, 21, 21},
      {"a false staff",
       {truth[0], Staff(1, 450, {{700, 4}}, {2000}), truth[1], truth[2], truth[3]},
       5,
       4,
       13,
       12,
       29,
       28},
      {"a missed barline and the page shifted",
       {Staff(1, 320, kNotes, {800, 2000}, 40), Staff(1, 620, kNotes, kBars, 40),
        Staff(1, 920, kNotes, kBars, 40), truth[3]},
       4,
       4,
       11,
       11,
       28,
       28},
      {"a staff's start read 100 pixels to the right",
       {truth[0],
        [&] {
          TScoreStaff late = truth[1];
          late.left += 100;
          return late;
        }(),
        truth[2], truth[3]},
       4,
       4,
       12,
       12,
       28,
       28},
      {"a staff on the wrong page",
       {truth[0], truth[1], truth[2], Staff(3, 300, kNotes, kBars)},
       4,
       3,
       12,
       9,
       28,
       21},
      {"nothing recognised", {}, 0, 0, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TScoreReport report = ScoreStaves(truth, c.result);
    EXPECT_EQ(report[TScoreClass::kStaff].truth, 4);
    EXPECT_EQ(report[TScoreClass::kNote].truth, 28);
    EXPECT_EQ(report[TScoreClass::kStaff].found, c.stavesFound);
    EXPECT_EQ(report[TScoreClass::kStaff].right, c.stavesRight);
    EXPECT_EQ(report[TScoreClass::kBarline].found, c.barsFound);
    EXPECT_EQ(report[TScoreClass::kBarline].right, c.barsRight);
    EXPECT_EQ(report[TScoreClass::kNote].found, c.notesFound);
    EXPECT_EQ(report[TScoreClass::kNote].right, c.notesRight);
  }
  // A chord's heads pair by position whichever side of the stem they stand.
  const TScoreReport chord =
      ScoreStaves({Staff(1, 300, seconds, kBars)}, {Staff(1, 300, secondsFound, kBars)});
  EXPECT_EQ(chord[TScoreClass::kNote].right, 7);
}

// A note is right as a note value only with its accidental, duration and
// dots right too; as a note its staff position is enough.
TEST(RecognitionScoring, NoteValuesNeedAccidentalDurationAndDots) {
  struct TValued {
    int32_t x, position, accidental, code, dots;
  };
  const std::vector<TValued> truthNotes{
      {300, 2, 0, 5, 0}, {500, 4, 0x20, 4, 0}, {700, 1, 0, 6, 1}, {900, 8, 0, 3, 0}};
  const auto staff = [](const std::vector<TValued>& notes) {
    TScoreStaff s{1, 100, 300, 2000, 380, {}};
    for (const TValued& n : notes) {
      s.symbols.push_back({TScoreClass::kNote, n.x, n.position});
      s.symbols.push_back(
          {TScoreClass::kNoteValue, n.x, NoteValue(n.position, n.accidental, n.code, n.dots)});
    }
    return s;
  };
  std::vector<TValued> found = truthNotes;
  found[0].code = 4;        // a beamed eighth read as a quarter
  found[1].accidental = 0;  // its flat missed
  found[2].dots = 0;        // its dot missed
  const TScoreReport report = ScoreStaves({staff(truthNotes)}, {staff(found)});
  EXPECT_EQ(report[TScoreClass::kNote].right, 4);
  EXPECT_EQ(report[TScoreClass::kNoteValue].truth, 4);
  EXPECT_EQ(report[TScoreClass::kNoteValue].right, 1);
  EXPECT_NE(FormatReport(report).find("notevalue"), std::string::npos);
}

TEST(RecognitionScoring, MarksAndFermatasNeedTheirKindAndSide) {
  std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
      {kMarkClass, 1, 1, {400, 340, 401, 341}, {{"kind", "1"}, {"side", "-1"}}},
      {kMarkClass, 1, 1, {700, 340, 701, 341}, {{"kind", "4"}, {"side", "1"}}},
      {kMarkClass, 1, 1, {900, 340, 901, 341}, {{"kind", "0"}, {"side", "-1"}}},
      {kFermataClass, 1, 1, {1200, 340, 1201, 341}, {{"side", "-1"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 1u);
  TScoreStaff found{1, 100, 300, 2000, 380, {}};
  found.symbols = {{TScoreClass::kMark, 405, MarkValue(1, -1)},  // the accent
                   {TScoreClass::kMark, 700, MarkValue(4, -1)},  // a tenuto on the wrong side
                   {TScoreClass::kMark, 900, MarkValue(1, -1)},  // an accent for a staccato
                   {TScoreClass::kFermata, 1190, -1}};
  const TScoreReport report = ScoreStaves(staves, {found});
  EXPECT_EQ(report[TScoreClass::kMark].truth, 3);
  EXPECT_EQ(report[TScoreClass::kMark].found, 3);
  EXPECT_EQ(report[TScoreClass::kMark].right, 1);
  EXPECT_EQ(report[TScoreClass::kFermata].right, 1);
}

// An arpeggio counts on each staff with a chord it stands before, at that
// chord: the wave's right edge plus how far ahead the chord's head is.
TEST(RecognitionScoring, ArpeggiosPairByTheChordTheyStandBefore) {
  std::vector<TTruthSymbol> truth{{kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
                                  {kStaffClass, 1, 2, {100, 500, 2000, 580}, {}},
                                  // One wave over both staves, before the chords at 430.
                                  {kArpeggioClass, 1, 1, {400, 290, 410, 590}, {{"ahead", "20"}}},
                                  {kArpeggioClass, 1, 2, {400, 290, 410, 590}, {{"ahead", "20"}}},
                                  {kArpeggioClass, 1, 1, {900, 300, 910, 360}, {{"ahead", "25"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 2u);
  TScoreStaff upper{1, 100, 300, 2000, 380, {}}, lower{1, 100, 500, 2000, 580, {}};
  upper.symbols = {{TScoreClass::kArpeggio, 432, 0},    // right
                   {TScoreClass::kArpeggio, 1000, 0}};  // before the next chord: wrong
  lower.symbols = {{TScoreClass::kArpeggio, 428, 0}};   // right
  const TScoreReport report = ScoreStaves(staves, {upper, lower});
  EXPECT_EQ(report[TScoreClass::kArpeggio].truth, 3);
  EXPECT_EQ(report[TScoreClass::kArpeggio].found, 3);
  EXPECT_EQ(report[TScoreClass::kArpeggio].right, 2);
  EXPECT_NE(FormatReport(report).find("arpeggio"), std::string::npos);
}

// Staff spaces of 20 pixels: a free symbol pairs within 80 pixels, and a
// dynamic or pedal mark between two staves counts on the nearer one.
TEST(RecognitionScoring, FreeSymbolsPairByKindNearTheirPlaceOnTheNearerStaff) {
  std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
      {kStaffClass, 1, 2, {100, 500, 2000, 580}, {}},
      // Drawn with the upper staff, nearer the lower one.
      {kDynamicClass, 1, 1, {400, 460, 430, 480}, {{"kind", "8"}}},
      {kPedalClass, 1, 1, {900, 400, 940, 420}, {{"kind", "1"}}},
      {kGraceClass, 1, 1, {1200, 330, 1210, 338}, {{"position", "5"}}},
      {kJumpClass, 1, 1, {1500, 240, 1530, 280}, {{"kind", "6"}}},
      {kMultiRestClass, 1, 2, {1700, 520, 1780, 560}, {{"count", "4"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 2u);
  TScoreStaff upper{1, 100, 300, 2000, 380, {}}, lower{1, 100, 500, 2000, 580, {}};
  upper.symbols = {{TScoreClass::kPedal, 940, 1},   // right, 40 pixels off
                   {TScoreClass::kGrace, 1290, 5},  // 85 pixels off: too far
                   {TScoreClass::kJump, 1515, 8}};  // a coda for a segno
  lower.symbols = {{TScoreClass::kDynamic, 400, 8}, {TScoreClass::kMultiRest, 1740, 0}};
  const TScoreReport report = ScoreStaves(staves, {upper, lower});
  const struct {
    TScoreClass kind;
    int truth, found, right;
  } expected[] = {{TScoreClass::kDynamic, 1, 1, 1},
                  {TScoreClass::kPedal, 1, 1, 1},
                  {TScoreClass::kGrace, 1, 1, 0},
                  {TScoreClass::kJump, 1, 1, 0},
                  {TScoreClass::kMultiRest, 1, 1, 1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(ScoreClassName(e.kind));
    EXPECT_EQ(report[e.kind].truth, e.truth);
    EXPECT_EQ(report[e.kind].found, e.found);
    EXPECT_EQ(report[e.kind].right, e.right);
  }
}

// On a page turned by 2 degrees a staff's box holds the whole slanted
// staff, 60 pixels higher than its lines at any column. A mark between two
// staves still counts on the staff nearer it at its own column: at the left
// end the upper staff's box reaches far below its lines there.
TEST(RecognitionScoring, MarksBetweenTurnedStavesCountOnTheStaffNearerAtTheirColumn) {
  for (const double degrees : {0.0, 2.0}) {
    SCOPED_TRACE(degrees);
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    // The box of a rectangle of the page turned about (1000, 1500), as the
    // page drawer turns the truth.
    const auto turned = [c, s](TBox r) {
      TBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const int32_t x : {r.left, r.right})
        for (const int32_t y : {r.top, r.bottom}) {
          const double u = x - 1000, v = y - 1500;
          const auto col = static_cast<int32_t>(std::lround(1000 + c * u - s * v));
          const auto row = static_cast<int32_t>(std::lround(1500 + s * u + c * v));
          box = {std::min(box.left, col), std::min(box.top, row), std::max(box.right, col),
                 std::max(box.bottom, row)};
        }
      return box;
    };
    const std::vector<TTruthSymbol> truth{
        {kPageClass, 1, 0, {0, 0, 2000, 3000}, {{"rotation", std::to_string(degrees)}}},
        {kStaffClass, 1, 1, turned({100, 300, 1900, 380}), {}},
        {kStaffClass, 1, 2, turned({100, 600, 1900, 680}), {}},
        // 90 pixels over the lower staff and 130 under the upper one.
        {kDynamicClass, 1, 1, turned({150, 500, 180, 520}), {{"kind", "8"}}},
        // The other way round at the right end.
        {kPedalClass, 1, 2, turned({1800, 460, 1840, 480}), {{"kind", "1"}}}};
    const std::vector<TScoreStaff> staves = TruthStaves(truth);
    ASSERT_EQ(staves.size(), 2u);
    ASSERT_EQ(staves[0].symbols.size(), 1u);
    EXPECT_EQ(staves[0].symbols[0].kind, TScoreClass::kPedal);
    ASSERT_EQ(staves[1].symbols.size(), 1u);
    EXPECT_EQ(staves[1].symbols[0].kind, TScoreClass::kDynamic);
  }
}

// A dynamic or pedal mark of a recognised score has no rectangle of its
// own: it stands at its measure position's share of its bar's rectangle,
// however wide the bar is in layout units; the share is one of the bar's
// content, which in a line's first bar starts after the clef and
// signatures.
class RecognisedScoreStaves : public test::ScoreTest {
 protected:
  // The staff in the slot shown on one line, bar after bar from x 200.
  static void PlaceStaffOnALine(CSystemManager& bars, int slot, int count, int32_t barWidth) {
    for (int bar = 0; bar < count; ++bar) {
      CMeasure& measure = *bars.GetSystem(bar)->GetMeasure(slot);
      measure.SetShown(true);
      CRecogRect rect;
      rect.Assign(0, 200 + barWidth * bar, 300, 200 + barWidth * (bar + 1), 380);
      measure.SetRecogRect(rect);
    }
  }
  // Where the ossias over the score's one ordinary staff stand: the
  // ossias' own measures make the staff before it.
  static std::vector<int32_t> OssiasOverTheLastStaff(const std::vector<TScoreStaff>& result) {
    EXPECT_EQ(result.size(), 2u);
    std::vector<int32_t> found;
    for (size_t i = 0; i < result.size(); ++i)
      for (const TScoreSymbol& s : result[i].symbols)
        if (s.kind == TScoreClass::kOssia) {
          EXPECT_EQ(i + 1, result.size());
          found.push_back(s.x);
        }
    return found;
  }
};

TEST_F(RecognisedScoreStaves, MarksStandAtTheirShareOfTheBar) {
  CSystemManager& bars = *test::AddPart(score(), 1, 3)->GetSystemManager();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  const struct {
    ChunkTag tag;
    int32_t kind;
    MeasurePos position;
    int32_t width;    // of the bar, in layout units
    int32_t content;  // where its content starts, in layout units
    int32_t x;        // expected, the bar's rectangle from 200 + 1000 * bar
  } marks[] = {{tags::kDynamic, 8, 0x2000, 64000, 0, 450},
               {tags::kPedal, 1, 0x4000, 9000, 0, 1700},
               {tags::kDynamic, 4, 0x4000, 10000, 2000, 2800}};
  PlaceStaffOnALine(bars, 0, 3, 1000);
  for (int bar = 0; bar < 3; ++bar) {
    const auto& mark = marks[bar];
    CSystem& system = *bars.GetSystem(bar);
    system.SetWidth(mark.width);
    system.SetContentOffset(mark.content);
    direct.Apply(new COpSimpleMeasureChunkIns(system.GetMeasure(0), mark.tag, mark.kind,
                                              direct.NewObjectId(), mark.position));
  }
  const std::vector<TScoreStaff> staves = ResultStaves(score());
  ASSERT_EQ(staves.size(), 1u);
  std::vector<std::pair<TScoreClass, int32_t>> placed;
  for (const TScoreSymbol& s : staves[0].symbols)
    if (s.kind == TScoreClass::kDynamic || s.kind == TScoreClass::kPedal)
      placed.emplace_back(s.kind, s.x);
  const std::vector<std::pair<TScoreClass, int32_t>> expected{{TScoreClass::kDynamic, marks[0].x},
                                                              {TScoreClass::kPedal, marks[1].x},
                                                              {TScoreClass::kDynamic, marks[2].x}};
  EXPECT_EQ(placed, expected);
}

// An ossia staff has no rectangle on the page in a recognised score: its
// region counts on the staff below it, as the truth's ossia does, and
// pairs with it wherever along the line each starts.
TEST_F(RecognisedScoreStaves, AnOssiaCountsOnTheStaffItStandsOver) {
  CSystemManager& bars =
      *test::AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 2)->GetSystemManager();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  PlaceStaffOnALine(bars, 1, 2, 1000);
  for (int bar = 0; bar < 2; ++bar) bars.GetSystem(bar)->GetMeasure(0)->SetShown(true);
  CMeasure* ossia = bars.GetSystem(1)->GetMeasure(0);
  ASSERT_NE(CreateOssiaWithUndo(direct, ossia, 0, ossia, kMeasureEnd), nullptr);
  const std::vector<TScoreStaff> result = ResultStaves(score());
  EXPECT_EQ(OssiasOverTheLastStaff(result), std::vector<int32_t>{1200});

  const std::vector<TTruthSymbol> truth{{kStaffClass, 1, 1, {1300, 200, 2100, 260}, {}},
                                        {kOssiaClass, 1, 1, {1300, 200, 2100, 260}, {}},
                                        {kStaffClass, 1, 2, {200, 300, 2200, 380}, {}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 2u);
  EXPECT_TRUE(staves[0].symbols.empty());
  ASSERT_EQ(staves[1].symbols.size(), 1u);
  EXPECT_EQ(staves[1].symbols[0].kind, TScoreClass::kOssia);
  const TScoreReport report = ScoreStaves(staves, result);
  EXPECT_EQ(report[TScoreClass::kOssia].truth, 1);
  EXPECT_EQ(report[TScoreClass::kOssia].found, 1);
  EXPECT_EQ(report[TScoreClass::kOssia].right, 1);
}

// The notes of an ossia's measures count on a staff of their own, paired
// with the truth's ossia staff. The ossia has no place on the page of its
// own and takes the places of the bars it shows on the staff it stands
// over; a stretch that does not open the line opens with a barline; the
// measures of the ossia staff outside its stretches are not on the page.
TEST_F(RecognisedScoreStaves, AnOssiasNotesCountOnAStaffOfItsOwn) {
  CSystemManager& bars =
      *test::AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 2)->GetSystemManager();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  PlaceStaffOnALine(bars, 1, 2, 1000);
  for (int bar = 0; bar < 2; ++bar) bars.GetSystem(bar)->GetMeasure(0)->SetShown(true);
  CMeasure& ossia = *bars.GetSystem(1)->GetMeasure(0);
  ASSERT_NE(CreateOssiaWithUndo(direct, &ossia, 0, &ossia, kMeasureEnd), nullptr);
  constexpr int32_t kQuarter = 4;
  const auto placeHead = [](CStemChunk* chord, int32_t left, int32_t top) {
    ASSERT_NE(chord, nullptr);
    CRecogRect rect;
    rect.Assign(0, left, top, left + 20, top + 16);
    chord->GetNotes().front()->SetRecogRect(rect);
  };
  placeHead(test::AddChord(direct, ossia, 0x4000, 0, kQuarter, {{4}}), 1680, 220);
  placeHead(test::AddChord(direct, *bars.GetSystem(1)->GetMeasure(1), 0x4000, 0, kQuarter, {{2}}),
            1690, 340);
  const std::vector<TScoreStaff> result = ResultStaves(score());
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].left, 1200);
  EXPECT_EQ(result[0].right, 2200);

  const TBox ossiaBox{1200, 200, 2200, 260};
  const std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, ossiaBox, {}},
      {kOssiaClass, 1, 1, ossiaBox, {}},
      {kBarlineClass, 1, 1, {1198, 200, 1200, 260}, {}},
      {kBarlineClass, 1, 1, {2198, 200, 2200, 260}, {}},
      {kNoteClass, 1, 1, {1680, 220, 1700, 236}, {{"position", "4"}}},
      {kStaffClass, 1, 2, {200, 300, 2200, 380}, {}},
      {kBarlineClass, 1, 2, {1198, 300, 1200, 380}, {}},
      {kBarlineClass, 1, 2, {2198, 300, 2200, 380}, {}},
      {kNoteClass, 1, 2, {1690, 340, 1710, 356}, {{"position", "2"}}}};
  const TScoreReport report = ScoreStaves(TruthStaves(truth), result);
  ExpectFigures(report, {{TScoreClass::kStaff, {2, 2, 2}},
                         {TScoreClass::kBarline, {4, 4, 4}},
                         {TScoreClass::kNote, {2, 2, 2}},
                         {TScoreClass::kOssia, {1, 1, 1}}});
}

// The page draws an ossia staff once on a line, however many stretches it
// shows there; recognition may give each stretch a staff of its own. Both
// count one ossia over the staff of that line.
TEST_F(RecognisedScoreStaves, OssiasOverOneStaffOfALineCountOnce) {
  const std::vector<int32_t> kinds = {CStaff::kOssiaAbove, CStaff::kOssiaAbove, CStaff::kNormal};
  CSystemManager& bars = *test::AddPart(score(), kinds, 3)->GetSystemManager();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  PlaceStaffOnALine(bars, 2, 3, 700);
  for (const auto& [staff, bar] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 2}}) {
    CMeasure* ossia = bars.GetSystem(bar)->GetMeasure(staff);
    ossia->SetShown(true);
    ASSERT_NE(CreateOssiaWithUndo(direct, ossia, 0, ossia, kMeasureEnd), nullptr);
  }
  EXPECT_EQ(OssiasOverTheLastStaff(ResultStaves(score())), std::vector<int32_t>{200});
}

// A beamed group is right when a group of as many stems spans the same
// heads; one stem more or less, or a group split in two, is wrong.
TEST(RecognitionScoring, BeamedGroupsNeedAllTheirStems) {
  std::vector<TTruthSymbol> truth{{kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
                                  {kBeamClass, 1, 1, {300, 320, 460, 360}, {{"stems", "4"}}},
                                  {kBeamClass, 1, 1, {600, 320, 700, 360}, {{"stems", "2"}}},
                                  {kBeamClass, 1, 1, {900, 320, 1100, 360}, {{"stems", "3"}}},
                                  {kBeamClass, 1, 1, {1300, 320, 1400, 360}, {{"stems", "2"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 1u);
  TScoreStaff found{1, 100, 300, 2000, 380, {}};
  found.symbols = {{TScoreClass::kBeam, 304, 4, 455},     // right
                   {TScoreClass::kBeam, 600, 2, 702},     // right
                   {TScoreClass::kBeam, 900, 2, 1040},    // its last stem left out
                   {TScoreClass::kBeam, 1300, 3, 1500}};  // a stem too many
  const TScoreReport report = ScoreStaves(staves, {found});
  EXPECT_EQ(report[TScoreClass::kBeam].truth, 4);
  EXPECT_EQ(report[TScoreClass::kBeam].found, 4);
  EXPECT_EQ(report[TScoreClass::kBeam].right, 2);
  EXPECT_NE(FormatReport(report).find("beam"), std::string::npos);
}

// Ties, slurs and tuplets are right only with both ends right; a tie's
// heads also by position; a wedge by kind and the bars of its ends; an
// ending mark by its mask and close at its barline.
TEST(RecognitionScoring, ArcsNeedBothEnds) {
  const auto end = [](int32_t x) { return std::to_string(x); };
  const auto spanner = [&](const char* kind, int32_t start, int32_t stop,
                           std::vector<std::pair<std::string, std::string>> values = {}) {
    values.insert(values.begin(), {{"start", end(start)}, {"end", end(stop)}});
    return TTruthSymbol{kind, 1, 1, {start, 260, stop < 0 ? 2000 : stop, 290}, values};
  };
  const std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
      {kBarlineClass, 1, 1, {798, 300, 800, 380}, {}},
      {kBarlineClass, 1, 1, {1398, 300, 1400, 380}, {}},
      {kBarlineClass, 1, 1, {1998, 300, 2000, 380}, {}},
      spanner(kTieClass, 300, 500, {{"position", "4"}}),
      spanner(kTieClass, 1700, -1, {{"position", "2"}}),
      spanner(kSlurClass, 300, 700),
      spanner(kSlurClass, 900, 1300),
      spanner(kTupletClass, 900, 1100),
      {kHairpinClass, 1, 1, {850, 420, 1350, 440}, {{"kind", "1"}}},
      {kHairpinClass, 1, 1, {1450, 420, 1900, 440}, {{"kind", "2"}}},
      {kEndingClass, 1, 1, {799, 300, 801, 380}, {{"mask", "1"}, {"close", "0"}}},
      {kEndingClass, 1, 1, {1399, 300, 1401, 380}, {{"mask", "2"}, {"close", "1"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 1u);
  TScoreStaff found{1, 100, 300, 2000, 380, {}};
  for (const int32_t x : {800, 1400, 2000}) found.symbols.push_back({TScoreClass::kBarline, x, 0});
  found.symbols.insert(
      found.symbols.end(),
      {{TScoreClass::kTie, 305, 4, 495, false},        // both heads
       {TScoreClass::kTie, 1700, 2, 1900, false},      // ends on this line, not the next
       {TScoreClass::kSlur, 300, 0, 700, false},       // both chords
       {TScoreClass::kSlur, 900, 0, 1100, false},      // stops a chord short
       {TScoreClass::kTuplet, 910, 0, 1090, false},    // its three chords
       {TScoreClass::kHairpin, 860, 1, 1330, false},   // the same bar
       {TScoreClass::kHairpin, 1450, 1, 1900, false},  // the wrong kind
       {TScoreClass::kEnding, 800, EndingValue(1, false)},
       {TScoreClass::kEnding, 1400, EndingValue(2, false)}});  // its close missed
  const TScoreReport report = ScoreStaves(staves, {found});
  const TExpectedFigures expected = {
      {TScoreClass::kTie, {2, 2, 1}},    {TScoreClass::kSlur, {2, 2, 1}},
      {TScoreClass::kTuplet, {1, 1, 1}}, {TScoreClass::kHairpin, {2, 2, 1}},
      {TScoreClass::kEnding, {2, 2, 1}},
  };
  ExpectFigures(report, expected);
}

// Texts count by characters: each truth text pairs with at most one text
// read, in order along the staff, and is worth its length less the edit
// distance.
TEST(RecognitionScoring, TextsCountTheCharactersReadRight) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } distances[] = {{"", "", 0},          {"Song", "", 4},         {"", "Song", 4},
                   {"Song", "Song", 0},  {"Song", "S0ng", 1},     {"Song", "Sng", 1},
                   {"Song", "Soong", 1}, {"sona a", "sonata", 1}, {"abc", "cab", 2}};
  for (const auto& d : distances)
    EXPECT_EQ(EditDistance(d.a, d.b), d.distance) << d.a << " / " << d.b;

  const std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
      {kStaffClass, 1, 2, {100, 600, 2000, 680}, {}},
      {kTextClass, 1, 1, {900, 100, 1200, 150}, {{"text", "Evening Song"}}},     // 12
      {kTextClass, 1, 1, {1500, 170, 1990, 210}, {{"text", "Words by A. B."}}},  // 14
      {kTextClass, 1, 1, {300, 220, 400, 250}, {{"text", "dolce"}}},      // 5, on the upper staff
      {kTextClass, 1, 1, {300, 560, 400, 590}, {{"text", "con moto"}}}};  // 8, nearer the lower
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 2u);
  TScoreStaff upper{1, 100, 300, 2000, 380, {}}, lower{1, 100, 600, 2000, 680, {}};
  upper.symbols = {{TScoreClass::kText, 310, 0, 0, false, "dolce"},         // 5 right
                   {TScoreClass::kText, 600, 0, 0, false, "I"},             // nothing of the truth
                   {TScoreClass::kText, 905, 0, 0, false, "Evenlng Sonq"},  // 10 right
                   {TScoreClass::kText, 1500, 0, 0, false, "Words by A B"}};  // 12 right
  lower.symbols = {{TScoreClass::kText, 290, 0, 0, false, "cn moto"}};        // 7 right
  const TScoreReport report = ScoreStaves(staves, {upper, lower});
  EXPECT_EQ(report[TScoreClass::kText].truth, 39);
  EXPECT_EQ(report[TScoreClass::kText].found, 5 + 1 + 12 + 12 + 7);
  EXPECT_EQ(report[TScoreClass::kText].right, 5 + 10 + 12 + 7);
}

// A syllable is right at its chord, in its verse, with its text and what
// follows it; words, chord names and diagrams pair near their place by
// what they are.
TEST(RecognitionScoring, SyllablesWordsChordNamesAndDiagramsNeedWhatTheyAre) {
  const auto lyric = [](int32_t x, const char* verse, const char* text, const char* separator) {
    return TTruthSymbol{
        kLyricClass,
        1,
        1,
        {x - 30, 420, x + 30, 450},
        {{"verse", verse}, {"text", text}, {"sep", separator}, {"x", std::to_string(x)}}};
  };
  const std::vector<TTruthSymbol> truth{
      {kStaffClass, 1, 1, {100, 300, 2000, 380}, {}},
      lyric(300, "0", "Morn", "-"),
      lyric(300, "1", "Eve", "-"),
      lyric(500, "0", "ing", " "),
      lyric(500, "1", "ning", " "),
      lyric(700, "0", "light", "_"),
      {kWordClass, 1, 1, {600, 200, 700, 230}, {{"category", "1"}, {"code", "4"}}},
      {kWordClass, 1, 1, {1000, 200, 1100, 230}, {{"category", "2"}, {"code", "1"}}},
      {kChordNameClass, 1, 1, {280, 240, 320, 270}, {{"name", "Am7"}}},
      {kChordNameClass, 1, 1, {880, 240, 920, 270}, {{"name", "F/A"}}},
      {kChordNameClass, 1, 1, {1180, 240, 1220, 270}, {{"name", "Gsus4"}}},
      {kChordNameClass, 1, 1, {1480, 240, 1520, 270}, {{"name", "Csus4/G"}}},
      {kFrameClass, 1, 1, {1380, 150, 1420, 270}, {{"strings", "6"}, {"marks", "3,2,0,0,0,3"}}},
      {kFrameClass, 1, 1, {1680, 150, 1720, 270}, {{"strings", "4"}, {"marks", "0b3,2,3,0"}}}};
  const std::vector<TScoreStaff> staves = TruthStaves(truth);
  ASSERT_EQ(staves.size(), 1u);
  TScoreStaff found{1, 100, 300, 2000, 380, {}};
  found.symbols = {
      {TScoreClass::kLyric, 305, LyricValue(0, '-'), 0, false, "Morn"},   // right
      {TScoreClass::kLyric, 305, LyricValue(1, ' '), 0, false, "Eve"},    // its hyphen missed
      {TScoreClass::kLyric, 500, LyricValue(1, ' '), 0, false, "ing"},    // in the other verse
      {TScoreClass::kLyric, 700, LyricValue(0, '_'), 0, false, "light"},  // right
      {TScoreClass::kWord, 640, WordValue(kWordTempo, 4)},                // right
      {TScoreClass::kWord, 1000, WordValue(kWordAccelerando, 1)},         // another category
      {TScoreClass::kChordName, 300, 0, 0, false, "Am7"},                 // right
      {TScoreClass::kChordName, 900, 0, 0, false, "F"},                   // its bass lost
      {TScoreClass::kChordName, 1200, 0, 0, false, "Gsus"},     // the record's suspended fourth
      {TScoreClass::kChordName, 1500, 0, 0, false, "C/G"},      // its suspension lost
      {TScoreClass::kFrame, 1400, 0, 0, false, "3,2,0,0,0,3"},  // right
      {TScoreClass::kFrame, 1700, 0, 0, false, "0,2,3,0"}};     // its barre lost
  const TScoreReport report = ScoreStaves(staves, {found});
  const TExpectedFigures expected = {
      {TScoreClass::kLyric, {5, 4, 2}},
      {TScoreClass::kWord, {2, 2, 1}},
      {TScoreClass::kChordName, {4, 4, 2}},
      {TScoreClass::kFrame, {2, 2, 1}},
  };
  ExpectFigures(report, expected);
}

// The diagram's marks as both sides list them: the fret of each string's
// dot, a barre's last string after its first; open and muted strings
// count as no dot.
TEST(RecognitionScoring, FrameMarksListEveryStringsDotAndTheBarre) {
  CGuitarChunkData chord;
  chord.stringsAndFrets = 0x45;
  chord.strings[0] = 0x80 | (3 << 12);
  chord.strings[1] = 0x12;
  chord.strings[2] = 0x13 | 0x200;  // a barre's fret row kept beside the dot
  EXPECT_EQ(FrameMarks(chord), "0b3,2,3,0");
  for (const uint16_t other : {0x10, 0x20, 0x80}) {  // open, muted, a barre ending where it starts
    chord.strings[3] = other;
    EXPECT_EQ(FrameMarks(chord), "0b3,2,3,0") << other;
  }
  chord.stringsAndFrets = 0;
  EXPECT_EQ(FrameMarks(chord), "");
}

TEST(TruthFile, ReadsWhatIsWrittenAndNamesTheBadLine) {
  std::vector<TTruthSymbol> symbols{
      {kPageClass, 1, 0, {0, 0, 2480, 3508}, {{"dpi", "300"}}},
      {kNoteClass, 1, 2, {10, 20, 35, 41}, {{"position", "-3"}, {"stem", "up"}}},
      {kBarlineClass, 2, 12, {900, 300, 903, 381}, {}},
      {kTextClass, 1, 1, {5, 5, 90, 30}, {{"text", "50 % a tempo\tI"}}}};
  std::ostringstream out;
  WriteTruth(out, symbols);
  std::istringstream in(out.str());
  std::string error;
  const auto read = ReadTruth(in, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, symbols);
  EXPECT_EQ((*read)[1].Number("position"), -3);
  EXPECT_EQ((*read)[1].Number("stem", 7), 7);
  EXPECT_NE(out.str().find("text=50%20%25%20a%20tempo%09I\n"), std::string::npos) << out.str();

  struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"note 1 2 3 4 5\n", "line 1: expected CLASS PAGE STAFF LEFT TOP RIGHT BOTTOM"},
      {"# fine\nnote 0 1 2 3 4 5\n", "line 2: expected"},
      {"note 1 1 2 3 4 5x\n", "line 1: expected"},
      {"note 1 1 2 3 4 5 position\n", "line 1: \"position\" is not KEY=VALUE"},
  };
  for (const auto& b : bad) {
    std::istringstream text(b.text);
    EXPECT_FALSE(ReadTruth(text, &error)) << b.text;
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace nv::recogkit

// Spanners drawn over the notes of the current staff: one undo step each,
// the spanner's tags, kind, ends and height by tool, and what too small or
// too wide a selection does.
#include "editor/spanner_insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor_command_fixture.h"
#include "history/symbol_operations.h"
#include "history/undo_history.h"
#include "notation/arpeggio_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/palette_tools.h"
#include "notation/pedal_chunk_data.h"
#include "notation/tuplet_chunk_data.h"
#include "render/staff_line_layout.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;
using nv::test::Own;

// Two staves, three bars on one line. Bar 0 of the upper staff: quarters
// at 0 (middle line), 0x2000 (top line), 0x4000 (four steps below the
// bottom line) and 0x6000 (bottom line); bar 1: a quarter at 0 and a rest
// at 0x4000. The lower staff has a quarter at 0 of bar 0.
class SpannerInsertion : public nv::test::EditorCommandTest {
 public:
  static constexpr int32_t kQuarter = 4;

  SpannerInsertion() {
    part = MakePart(2, std::vector<int32_t>(3, 20000));
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    // The second number is a staff step counted from the bottom line: 4 is the middle line, 8 the
    // top line, 0 the bottom line itself and -4 four steps under it. The height tests use these
    // extremes to decide whether the notes or the staff set a spanner's place.
    const std::pair<MeasurePos, int32_t> upper[] = {{0, 4}, {0x2000, 8}, {0x4000, -4}, {0x6000, 0}};
    for (const auto& [position, steps] : upper)
      stems.push_back(AddChord(direct, M(0, 0), position, 0, kQuarter, {{steps}}));
    later = AddChord(direct, M(1, 0), 0, 0, kQuarter, {{6}});
    rest = AddRest(direct, M(1, 0), 0x4000, 0, kQuarter);
    lower = AddChord(direct, M(0, 1), 0, 0, kQuarter, {{4}});
    // Event heights, staff line edges and bar widths are read from the layout later on, so it is
    // built once the last note is in.
    RelayoutAll();
  }
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  TStructurePosition At(int staffLine) {
    const CScorePageLayout* page = Pages(*part)[0].get();
    CSystemLineLayout* line = page->GetLines()[0].get();
    return {part, page, line, line->GetStaffLines()[static_cast<size_t>(staffLine)].get()};
  }
  // Measures along the upper staff. X(3, 4000) adds up all three bars and so lands right of the
  // line; a negative offset in bar 0 lands left of it.
  int32_t X(int bar, int32_t into) {
    int32_t x = At(0).staffLine->GetLeft() + into;
    for (int i = 0; i < bar; ++i) x += M(i, 0).GetBarWidth();
    return x;
  }
  // The flag is the direction in which the selection was drawn. Drawn upward, hairpins and tuplets
  // go below the notes; drawn downward, hairpins go above. A trill stays above either way.
  TSpannerSelection Select(std::vector<CChunk*> chunks, bool upward = false) {
    return {std::move(chunks), upward, 0};
  }
  // The stems of bar 0 of the upper staff and their events.
  TSpannerSelection UpperBar0(bool upward = false) {
    // The stems go in together with their events, so the commands meet the same four notes twice
    // and must still make one spanner of them.
    std::vector<CChunk*> chunks(stems.begin(), stems.end());
    for (CStemChunk* stem : stems) chunks.push_back(stem->GetVe());
    return Select(chunks, upward);
  }
  // Returns a reference to the staff's own list, so a new call after an insertion or an undo shows
  // the current spanners.
  const std::vector<CLongChunkData*>& Spanners(int staff = 0) {
    return part->GetSystemManager()->GetStaff(staff)->GetSpanners();
  }
  // The lowest point of the stems' events.
  static uint32_t Bottom(std::initializer_list<CStemChunk*> list) {
    // Starting from the largest value lets the first stem set the minimum. The result becomes
    // unsigned to match the height words it is compared with.
    int32_t lowest = INT32_MAX;
    for (CStemChunk* stem : list) lowest = std::min(lowest, stem->GetVe()->GetMinBottomPosition());
    return static_cast<uint32_t>(lowest);
  }
  std::string LastStepName() {
    return doc.GetUndoHistory().GetNameList(nv::kUndoCommandId).front();
  }
  int Steps() { return doc.GetUndoHistory().CountUndoSteps(); }

  CPart* part = nullptr;
  std::vector<CStemChunk*> stems;
  CStemChunk* later = nullptr;
  CRestChunk* rest = nullptr;
  CStemChunk* lower = nullptr;
};

TEST_F(SpannerInsertion, EachIsOneStepThatUndoAndRedoGiveBack) {
  for (const int32_t tool :
       {nv::kToolLegato, nv::kToolCrescendoHairpin, nv::kToolDecrescendoHairpin,
        nv::kToolCrescendoWord, nv::kToolDecrescendoWord, nv::kToolRitenuto, nv::kToolAccelerando,
        nv::kToolDecel, nv::kToolOttavaAlto, nv::kToolOttavaBasso, nv::kToolTrill})
    CheckOneStep(std::to_string(tool), [&] {
      // The parity of the tool number merely varies the drawing direction from tool to tool, and
      // the crescendo hairpin is the one inserted hidden.
      EXPECT_TRUE(InsertLineSpanner(manager(), At(0), UpperBar0(tool % 2 == 0), tool,
                                    tool == nv::kToolCrescendoHairpin));
    });
  CheckOneStep("tuplet", [&] {
    EXPECT_TRUE(InsertTuplet(manager(), At(0), UpperBar0(), nv::kToolTriplet, 0, 0, false,
                             nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing));
  });
  CheckOneStep("pedal line", [&] {
    EXPECT_TRUE(InsertPedalLine(manager(), At(0), X(0, 3000), 0x87FF000, X(1, 9000), 0x87FF600,
                                nv::kToolPedalPlainLine, false));
  });
  // A pedal step needs an existing pedal, so the line is inserted outside the check. The step can
  // then be undone and redone alone, with the pedal staying in place.
  ASSERT_TRUE(InsertPedalLine(manager(), At(0), X(0, 3000), 0x87FF000, X(1, 9000), 0x87FF600,
                              nv::kToolPedalNotchedLine, false));
  auto* pedal = static_cast<CLongPedalChunkData*>(Spanners().back());
  TDisplayListItem item;
  item.chunk = pedal->GetSteps().front();
  CheckOneStep("pedal step",
               [&] { EXPECT_TRUE(InsertPedalStep(manager(), At(0), item, X(0, 12000))); });
}

TEST_F(SpannerInsertion, ToolsGiveTheirTagsKindsAndSteps) {
  struct Case {
    int32_t tool;
    ChunkTag tag;
    int32_t kind;
    const char* step;
  };
  // A hairpin and its written word share kind and step name and differ in their tag: dyn- for the
  // drawn form, cre- for the word. The three tempo changes share acc- and the two ottavas al8-,
  // where the kind tells them apart.
  const Case cases[] = {
      {nv::kToolCrescendoHairpin, MakeTag("dyn-"), 1, "Insert crescendo"},
      {nv::kToolDecrescendoHairpin, MakeTag("dyn-"), 2, "Insert decrescendo"},
      {nv::kToolCrescendoWord, MakeTag("cre-"), 1, "Insert crescendo"},
      {nv::kToolDecrescendoWord, MakeTag("cre-"), 2, "Insert decrescendo"},
      {nv::kToolRitenuto, MakeTag("acc-"), 9, "Insert rittenuto"},
      {nv::kToolAccelerando, MakeTag("acc-"), 3, "Insert accelerando"},
      {nv::kToolDecel, MakeTag("acc-"), 4, "Insert descelerando"},
      {nv::kToolOttavaAlto, MakeTag("al8-"), 5, "Insert ottava alto"},
      {nv::kToolOttavaBasso, MakeTag("al8-"), 6, "Insert ottava baso"},
      {nv::kToolTrill, MakeTag("tri-"), 0, "Insert trill"},
      {nv::kToolLegato, MakeTag("slu-"), 0, "Insert legato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(InsertLineSpanner(manager(), At(0), UpperBar0(), c.tool, false));
    EXPECT_EQ(LastStepName(), c.step);
    ASSERT_EQ(Spanners().size(), 1u);
    const CLongChunkData& data = *Spanners().front();
    EXPECT_EQ(data.GetTag(), c.tag);
    EXPECT_EQ(data.GetKind(), c.kind);
    // The first event stands at 0: the start stays inside the bar.
    ASSERT_NE(data.GetStartMarker(), nullptr);
    EXPECT_EQ(data.GetStartMarker()->GetMeasure(), &M(0, 0));
    EXPECT_EQ(data.GetStartMarker()->GetPosition(), 0);
    // One unit past the last event at 0x6000, so the end marker lies behind the last note it
    // covers.
    EXPECT_EQ(data.GetEndMarker()->GetPosition(), 0x6001);
    EXPECT_TRUE(Spanners(1).empty());
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(SpannerInsertion, SpannersKeepSixStepsClearOfTheStaff) {
  // The low note reaches further down than six steps below the staff
  // less the hairpin's offset.
  const uint32_t lowNoteBottom = Bottom({stems[2], stems[3]});
  // Makes sure the low note decides the height in the second case. The hairpin's offset of 1280 is
  // five steps of 0x100; were the note's bottom at or above 0x87FFF00, the limit six steps below
  // the staff would win and the case would prove nothing about the note.
  ASSERT_LT(lowNoteBottom, 0x87FFA00u + 1280);
  const auto top = [](std::initializer_list<CStemChunk*> list) {
    int32_t highest = 0;
    for (CStemChunk* stem : list) highest = std::max(highest, stem->GetVe()->GetMaxTopPosition());
    return static_cast<uint32_t>(highest);
  };
  struct Case {
    const char* name;
    int32_t tool;
    std::vector<CChunk*> chunks;
    bool upward;
    uint32_t base;
  };
  const Case cases[] = {
      {"written crescendo below notes in the staff",
       nv::kToolCrescendoWord,
       {stems[0], stems[3]},
       true,
       0x87FFA00},
      {"hairpin below a low note",
       nv::kToolCrescendoHairpin,
       {stems[2], stems[3]},
       true,
       lowNoteBottom - 1280},
      {"hairpin above",
       nv::kToolDecrescendoHairpin,
       {stems[1], stems[3]},
       false,
       std::max(top({stems[1], stems[3]}) + 1280, 0x8800E00u)},
      {"trill drawn upward still above",
       nv::kToolTrill,
       {stems[2]},
       true,
       std::max(top({stems[2]}) + 768, 0x8800E00u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InsertLineSpanner(manager(), At(0), Select(c.chunks, c.upward), c.tool, false));
    ASSERT_EQ(Spanners().size(), 1u);
    EXPECT_EQ(Spanners().front()->GetBasePitch(), c.base);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  // Below: 0x8800000 - 0x500 is 0x87FFB00, nearer than six steps, so the limit 0x87FFA00 holds.
  EXPECT_EQ(SpannerPlacement(true, 0x8800000, 0x8800800, 1280), 0x87FFA00u);
  // Above high notes: 0x8801000 + 0x500 is 0x8801500, already past the limit 0x8800E00, so the
  // notes decide.
  EXPECT_EQ(SpannerPlacement(false, 0x8800000, 0x8801000, 1280), 0x8801500u);
  // With the smaller offset, 0x8800800 + 0x300 is 0x8800B00, which is raised to the limit
  // 0x8800E00.
  EXPECT_EQ(SpannerPlacement(false, 0x8800000, 0x8800800, 768), 0x8800E00u);
}

TEST_F(SpannerInsertion, SpannersAboveClearTheChordDiagramsTheyRunOver) {
  // Diagrams at their default height over the top-line note of bar 0 and
  // in the middle of bar 1.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  for (CMeasure* measure : {&M(0, 0), &M(1, 0)})
    direct.Apply(new COpGuitarChordChunkIns(measure, direct.NewObjectId(), 0x2000));
  RelayoutAll();
  const auto* diagram =
      static_cast<const CGuitarChordChunk*>(M(0, 0).GetFirstChunk(tags::kGuitarChord));
  ASSERT_NE(diagram, nullptr);
  ASSERT_EQ(diagram->GetPositionWord(), CGuitarChordChunk::kDefaultPositionWord);
  // The height of a diagram's top depends on the staff space, so it is asked for with the space of
  // the staff line that the spanners are drawn on.
  const auto diagramTop =
      static_cast<uint32_t>(diagram->GetTopWord(At(0).staffLine->GetStaffSpace()));
  const auto top = [](std::initializer_list<CStemChunk*> list) {
    int32_t highest = 0;
    for (CStemChunk* stem : list) highest = std::max(highest, stem->GetVe()->GetMaxTopPosition());
    return static_cast<uint32_t>(highest);
  };
  // The grid reaches higher than anything the notes would lift a hairpin to.
  ASSERT_GT(diagramTop, std::max(top({stems[1], stems[3]}) + 1280, 0x8800E00u));
  // Where the notes alone put a hairpin.
  const uint32_t betweenAbove = std::max(top({stems[2], stems[3], later}) + 1280, 0x8800E00u);
  // Worked out from the notes alone, because a diagram above the staff has no bearing on a spanner
  // below it.
  const uint32_t underBelow = std::min(Bottom({stems[1], stems[3]}) - 1280, 0x87FFA00u);
  struct Case {
    const char* name;
    int32_t tool;
    std::vector<CChunk*> chunks;
    bool upward;
    uint32_t base;
  };
  // The diagrams stand at 0x2000 of bars 0 and 1. A spanner that starts or ends at 0x2000 counts
  // as running over one. The span from 0x4000 of bar 0 to the start of bar 1 lies between the two,
  // so only the notes lift it.
  const Case cases[] = {
      {"hairpin above over the diagram",
       nv::kToolDecrescendoHairpin,
       {stems[1], stems[3]},
       false,
       diagramTop + 1280},
      {"ottava over the diagram",
       nv::kToolOttavaAlto,
       {stems[0], stems[1]},
       false,
       diagramTop + 1280},
      {"trill drawn upward over the diagram", nv::kToolTrill, {stems[1]}, true, diagramTop + 768},
      {"hairpin above between diagrams",
       nv::kToolCrescendoHairpin,
       {stems[2], stems[3], later},
       false,
       betweenAbove},
      {"hairpin below under the diagram",
       nv::kToolCrescendoHairpin,
       {stems[1], stems[3]},
       true,
       underBelow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InsertLineSpanner(manager(), At(0), Select(c.chunks, c.upward), c.tool, false));
    ASSERT_EQ(Spanners().size(), 1u);
    EXPECT_EQ(Spanners().front()->GetBasePitch(), c.base);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(SpannerInsertion, TooFewObjectsOnTheCurrentStaffMakeNoStep) {
  struct Case {
    const char* name;
    int32_t tool;
    std::vector<CChunk*> chunks;
    int staffLine;
    bool inserted;
  };
  // Objects of other staves do not count. One note of each staff leaves a hairpin with a single
  // object, and upper notes seen from the lower staff leave it with none. A trill or a tempo
  // change is content with one, and for the tempo change a rest's event will do.
  const std::vector<Case> cases = {
      {"legato over one note", nv::kToolLegato, {stems[0]}, 0, false},
      {"trill over one note", nv::kToolTrill, {stems[0]}, 0, true},
      {"hairpin over one note of each staff",
       nv::kToolCrescendoHairpin,
       {stems[0], lower},
       0,
       false},
      {"hairpin over notes of the other staff",
       nv::kToolCrescendoHairpin,
       {stems[0], stems[1]},
       1,
       false},
      {"tempo change over a rest's event", nv::kToolRitenuto, {rest->GetVe()}, 0, true},
      {"nothing selected", nv::kToolOttavaAlto, {}, 0, false},
      {"a tool that is no spanner", nv::kToolTie, {stems[0], stems[1]}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int steps = Steps();
    EXPECT_EQ(InsertLineSpanner(manager(), At(c.staffLine), Select(c.chunks), c.tool, false),
              c.inserted);
    // An accepted insertion adds exactly one step, which is undone so that the next case starts
    // without a spanner.
    EXPECT_EQ(Steps(), steps + (c.inserted ? 1 : 0));
    if (c.inserted) ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(SpannerInsertion, AHiddenSpannerIsHiddenAtOnceInItsOwnStep) {
  ASSERT_TRUE(InsertLineSpanner(manager(), At(0), UpperBar0(), nv::kToolCrescendoHairpin, true));
  ASSERT_EQ(Spanners().size(), 1u);
  EXPECT_TRUE(Spanners().front()->IsHidden());
  // One undo takes the spanner away altogether; had hiding been a second step, a visible hairpin
  // would remain.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_TRUE(Spanners().empty());
}

TEST_F(SpannerInsertion, TupletsStayInOneMeasureAndTakeTheirRatio) {
  struct Case {
    int32_t tool, n, m;
    int32_t count, inTheTimeOf;
    const char* label;
  };
  // The fixed tools bring their own ratio and are passed 0 and 0, with a label that shows just the
  // count. The custom group takes its ratio from the arguments and shows both numbers, as in 5:3.
  const Case cases[] = {{nv::kToolDuplet, 0, 0, 2, 3, "2"},
                        {nv::kToolTriplet, 0, 0, 3, 2, "3"},
                        {nv::kToolQuadruplet, 0, 0, 4, 3, "4"},
                        {nv::kToolQuintuplet, 0, 0, 5, 4, "5"},
                        {nv::kToolSextuplet, 0, 0, 6, 4, "6"},
                        {nv::kToolSeptuplet, 0, 0, 7, 4, "7"},
                        {nv::kToolCustomRhythmicGroup, 5, 3, 5, 3, "5:3"}};
  // Three steps of 0x100 under the lowest note, but no nearer to the staff than six steps. Both
  // ends of the bracket are checked against this one height, so it lies level.
  const uint32_t below =
      std::min(Bottom({stems[0], stems[1], stems[2], stems[3]}) - 768, 0x87FFA00u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(InsertTuplet(manager(), At(0), UpperBar0(true), c.tool, c.n, c.m, false, 0));
    EXPECT_EQ(LastStepName(), "Insert tuplet");
    ASSERT_EQ(Spanners().size(), 1u);
    const auto* tuplet = static_cast<const CTupletChunkData*>(Spanners().front());
    EXPECT_EQ(tuplet->GetCount(), c.count);
    EXPECT_EQ(tuplet->GetInTheTimeOf(), c.inTheTimeOf);
    EXPECT_EQ(tuplet->GetLabel(), c.label);
    EXPECT_EQ(tuplet->GetBracketPitch(0), below);
    EXPECT_EQ(tuplet->GetBracketPitch(1), below);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  const int steps = Steps();
  // The two notes are neighbours but stand in bars 0 and 1, and a tuplet may not cross the
  // barline.
  EXPECT_FALSE(
      InsertTuplet(manager(), At(0), Select({stems[3], later}), nv::kToolTriplet, 0, 0, false, 0));
  EXPECT_FALSE(
      InsertTuplet(manager(), At(0), UpperBar0(), nv::kToolCrescendoHairpin, 0, 0, false, 0));
  // A custom ratio with a count of 0 is refused before anything is recorded.
  EXPECT_FALSE(
      InsertTuplet(manager(), At(0), UpperBar0(), nv::kToolCustomRhythmicGroup, 0, 2, false, 0));
  EXPECT_EQ(Steps(), steps);
  // Rests count for a tuplet.
  EXPECT_TRUE(
      InsertTuplet(manager(), At(0), Select({later, rest}), nv::kToolTriplet, 0, 0, false, 0));
}

TEST_F(SpannerInsertion, PedalLinesAndStepsStayInsideTheirMeasures) {
  ASSERT_TRUE(InsertPedalLine(manager(), At(0), X(0, -5000), 0x87FF600, X(1, 9000), 0x87FF000,
                              nv::kToolPedalPlainLine, true));
  EXPECT_EQ(LastStepName(), "Insert pedal");
  ASSERT_EQ(Spanners().size(), 1u);
  auto* pedal = static_cast<CLongPedalChunkData*>(Spanners().front());
  EXPECT_EQ(pedal->GetKind(), CLongPedalChunkData::kPlainLine);
  EXPECT_TRUE(pedal->IsHidden());
  // The two heights given were 0x87FF600 and 0x87FF000. Here the base is the lower one, and the
  // extra value holds the difference, 0x600.
  EXPECT_EQ(pedal->GetBasePitch(), 0x87FF000u);
  EXPECT_EQ(pedal->GetExtraValue(), 0x600);
  ASSERT_EQ(pedal->GetSteps().size(), 2u);
  // Left of the line: the first measure's start.
  EXPECT_EQ(pedal->GetSteps().front()->GetMeasure(), &M(0, 0));
  EXPECT_EQ(pedal->GetSteps().front()->GetPosition(), 0);
  EXPECT_EQ(pedal->GetSteps().back()->GetMeasure(), &M(1, 0));

  // The item names a step of the pedal that the new step is to join, as if it had been touched on
  // screen.
  TDisplayListItem item;
  item.chunk = pedal->GetSteps().front();
  struct Case {
    const char* name;
    int32_t x;
    int bar;
    MeasurePos position;  // -1: somewhere inside
  };
  // A point off the line is brought back to the nearest end: the start of bar 0 on the left,
  // kMeasureEnd of bar 2 on the right.
  const Case cases[] = {
      {"inside a bar", X(0, 12000), 0, -1},
      {"left of the line", X(0, -4000), 0, 0},
      {"right of the line", X(3, 4000), 2, kMeasureEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InsertPedalStep(manager(), At(0), item, c.x));
    ASSERT_EQ(pedal->GetSteps().size(), 3u);
    const CLongPedalStepChunk* added = nullptr;
    // Looks first for a step of the wanted bar that is neither the first nor the last, since in
    // bars 0 and 1 the pedal's own end steps would match too.
    for (const CLongPedalStepChunk* step : pedal->GetSteps())
      if (step->GetMeasure() == &M(c.bar, 0) && step != pedal->GetSteps().front() &&
          step != pedal->GetSteps().back())
        added = step;
    // A step added right of the line becomes the pedal's last one, so the first search passes over
    // it. It is then found as the one step in bar 2.
    if (!added)
      for (const CLongPedalStepChunk* step : pedal->GetSteps())
        if (step->GetMeasure() == &M(c.bar, 0)) added = step;
    ASSERT_NE(added, nullptr);
    if (c.position >= 0)
      EXPECT_EQ(added->GetPosition(), c.position);
    else
      EXPECT_GT(added->GetPosition(), 0);
    EXPECT_LE(added->GetPosition(), kMeasureEnd);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  EXPECT_FALSE(
      InsertPedalLine(manager(), At(0), X(0, 0), 0, X(1, 0), 0, nv::kToolCrescendoHairpin, false));
}

TEST_F(SpannerInsertion, ArpeggiosChainDownTheStavesUntilAChordCannotAlign) {
  CPart* three = MakePart(3, {20000, 20000});
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  const auto measure = [&](int staff) -> CMeasure& {
    return *three->GetSystemManager()->GetSystem(0)->GetMeasure(staff);
  };
  std::vector<CChunk*> notes;
  // Gathers the heads of every chord it adds, so that the later commands get the notes of all
  // three staves as one selection, and returns the event that carries the arpeggio.
  const auto chord = [&](int staff, MeasurePos position,
                         std::initializer_list<nv::test::THeadSpec> heads) {
    CStemChunk* stem = AddChord(direct, measure(staff), position, 0, kQuarter, heads);
    notes.insert(notes.end(), stem->GetNotes().begin(), stem->GetNotes().end());
    return stem->GetVe();
  };
  CVerticalEventChunk* top = chord(0, 0x2000, {{2}, {6}});
  CVerticalEventChunk* middle = chord(1, 0x2000, {{0}, {4}});
  CVerticalEventChunk* bottom = chord(2, 0x2000, {{3}});
  RelayoutAll();

  CheckOneStep("arpeggio",
               [&] { EXPECT_TRUE(InsertArpeggio(manager(), *three, Select(notes, false))); });
  ASSERT_TRUE(InsertArpeggio(manager(), *three, Select(notes, false)));
  EXPECT_EQ(LastStepName(), "Insert arpeggio");
  ASSERT_NE(top->GetArpeggio(), nullptr);
  ASSERT_NE(bottom->GetArpeggio(), nullptr);
  EXPECT_EQ(top->GetArpeggio()->GetBelow(), middle->GetArpeggio());
  EXPECT_EQ(middle->GetArpeggio()->GetBelow(), bottom->GetArpeggio());
  // Each arpeggio in the chain spans the heads of its own chord: for the top one that is steps 2
  // to 6, not the full reach down to the lowest staff.
  EXPECT_EQ(top->GetArpeggio()->GetHighest(), static_cast<int32_t>(Own(6)));
  EXPECT_EQ(top->GetArpeggio()->GetLowest(), static_cast<int32_t>(Own(2)));
  EXPECT_EQ(top->GetArpeggio()->GetArrow(), 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(top->GetArpeggio(), nullptr);

  // The middle chord moved away and hemmed in by neighbours on both staves.
  middle->SetPosition(0x2800);
  measure(1).SortChunks();
  // Both neighbours stand at 0x2400, between the top chord at 0x2000 and the middle one at 0x2800,
  // so the two chords cannot be brought to one position.
  AddChord(direct, measure(1), 0x2400, 1, kQuarter, {{7}});
  AddChord(direct, measure(0), 0x2400, 1, kQuarter, {{7}});
  RelayoutAll();
  ASSERT_TRUE(InsertArpeggio(manager(), *three, Select(notes, true)));
  EXPECT_NE(top->GetArpeggio(), nullptr);
  EXPECT_EQ(top->GetArpeggio()->GetArrow(), 0);
  EXPECT_EQ(middle->GetArpeggio(), nullptr);
  // The bottom chord still shares position 0x2000 with the top one but gets no arpeggio: the chain
  // goes down staff by staff and ends at the first chord that cannot align.
  EXPECT_EQ(bottom->GetArpeggio(), nullptr);
  // The attempt to align must leave no trace: both chords stand where they were.
  EXPECT_EQ(top->GetPosition(), 0x2000);
  EXPECT_EQ(middle->GetPosition(), 0x2800);

  const int steps = Steps();
  // One chord's event alone is not enough for an arpeggio, and the refusal records nothing.
  EXPECT_FALSE(InsertArpeggio(manager(), *three, Select({top}, false)));
  EXPECT_EQ(Steps(), steps);
}

}  // namespace

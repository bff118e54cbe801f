// The edit context's entry points for the Insert- and Delete-mode clicks:
// each edit at the current staff line is one step, the part is laid out
// again and the context follows the new layout (the lines it held before
// are gone); the ending tools alternate on the palette.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "editor/measure_symbol_editing.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor_command_fixture.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

using nv::test::AddChord;
using nv::test::Own;

constexpr int32_t kClickQuarter = 4;

// Answers the edit context's dialogs without any user interface. The tempo mark and the endings
// are confirmed, so those edits run to their end; the chord, arpeggio and trill dialogs answer as
// cancelled.
class CEndingDialogs : public IMeasureSymbolDialogs {
 public:
  bool RunTempoMark(CTempoMarkChunk::TTempo&) override { return true; }
  bool RunEndings(int32_t& mask) override {
    mask = 1;
    return true;
  }
  bool RunGuitarChord(CGuitarChordChunk&, bool) override { return false; }
  CGuitarChunkData GetLastGuitarChord() const override { return {}; }
  void SetLastGuitarChord(const CGuitarChunkData&) override {}
  bool RunArpeggioProperties(TArpeggioForm&) override { return false; }
  bool RunTrillProperties(TTrillForm&) override { return false; }
  bool ConfirmMessage(uint32_t) override { return true; }
};

// One staff of three bars on one line; bar 0 holds a quarter on the
// middle line.
class NotationClicks : public nv::test::EditorCommandTest {
 public:
  // The quarter is written through a manager of its own with a null second argument, so it leaves
  // no undo step: WithoutAStaffLineAClickDoesNothing still counts 0 after this constructor has
  // run.
  NotationClicks() {
    part = MakePart(1, {20000, 20000, 20000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    stem = AddChord(direct, Measure(0), 0x2000, 0, kClickQuarter, {{4}});
    // The first argument names the bits to write and the second their values. Insert mode is set,
    // while automatic beaming and spacing, named only in the first, are switched off.
    palettes.SetModeFlags(
        nv::edit_mode::kModeMask | nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing,
        nv::edit_mode::kInsert);
    RelayoutAll();
    context = std::make_unique<CScoreEditContext>(score(), manager(), nullptr);
    context->SetPalettes(&palettes);
    context->SetMeasureSymbolDialogs(&dialogs);
    context->SetZoom(100.0);
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  // A layout x (from the staff line's left edge) a little into the bar.
  int32_t XIn(int bar) {
    // Adds up the widths as they are at the time of the call, so the point stays in the intended
    // bar after an edit has changed a width. With all bars at 20000, XIn(2) is 3000 + 20000 +
    // 20000 = 43000.
    int32_t x = 3000;
    for (int b = 0; b < bar; ++b) x += part->GetSystemManager()->GetSystem(b)->GetCurrentWidth();
    return x;
  }

  CPart* part = nullptr;
  // Taken once in the constructor and not looked up again. The cases that use it all stand before
  // "stem deleted" or are that case, so none of them touches the pointer after the deletion.
  CStemChunk* stem = nullptr;
  nv::CPaletteSet palettes;
  CEndingDialogs dialogs;
  // Declared last and therefore destroyed first, while the palettes and dialogs whose addresses it
  // was given still exist.
  std::unique_ptr<CScoreEditContext> context;
};

TEST_F(NotationClicks, EachClickIsOneStepAndThePositionFollowsTheLayout) {
  using T = NotationClicks;
  // Each edit takes the fixture as its argument, so the lambdas capture nothing and work out their
  // x only when the case runs, from the layout of that moment.
  const std::pair<const char*, std::function<void(T&)>> cases[] = {
      {"note",
       [](T& t) {
         t.context->InsertNoteAt(t.XIn(1), kClickQuarter, Own(2), 0, false, false, false);
       }},
      {"rest", [](T& t) { t.context->InsertRestAt(t.XIn(2), kClickQuarter, Own(4), 1, false); }},
      {"head added", [](T& t) { t.context->AddNoteHead(*t.stem, Own(8)); }},
      {"dots", [](T& t) { t.context->SetDots(*t.stem, 1); }},
      {"accidental", [](T& t) { t.context->SetAccidental(*t.stem->GetNotes().front(), 0x80); }},
      {"stem deleted", [](T& t) { t.context->DeleteNote(*t.stem); }},
      {"forte",
       [](T& t) {
         t.context->InsertSimpleSymbol(nv::kToolForte, t.XIn(1), 0x87FF800, false, nullptr);
       }},
      {"metronome mark", [](T& t) { t.context->InsertTempoMark(t.XIn(2), false); }},
      {"repeat last measure", [](T& t) { t.context->SetRepeatLastMeasure(t.XIn(2)); }},
      {"multi-measure rest", [](T& t) { t.context->InsertMultiRestAt(t.XIn(1), 3); }},
      {"time signature",
       [](T& t) { t.context->InsertTimeSignatureAt(t.XIn(1), nv::kToolCommonTime, 0, 0, false); }},
      {"key signature",
       [](T& t) { t.context->InsertKeySignatureAt(t.XIn(1), nv::kToolKeyGMajor, false); }},
      {"clef", [](T& t) { t.context->InsertClefAt(t.XIn(1), nv::kToolBassClef, false, nullptr); }},
      {"percussion staff", [](T& t) { t.context->MakePercussionStaff(); }},
      {"barline", [](T& t) { t.context->InsertBarlineAt(t.XIn(1) + 4000, 2); }},
      {"barline kind",
       [](T& t) {
         t.context->ChangeBarlineType(*t.part->GetSystemManager()->GetSystem(0)->GetBarline(false),
                                      3, false);
       }},
  };
  for (const auto& entry : cases) {
    const char* name = entry.first;
    const std::function<void(T&)>& edit = entry.second;
    // A failing ASSERT inside this lambda returns from the lambda only; the loop goes on with the
    // next case, which is why the messages carry the case name.
    CheckOneStep(name, [&] {
      // The edits work at the context's current staff line, so the position has to be valid before
      // the click. The same call after the edit checks that the context can find its place in the
      // new layout.
      ASSERT_TRUE(context->EnsurePositionCurrent());
      edit(*this);
      // The context holds the new layout's lines: touching them is safe.
      ASSERT_TRUE(context->EnsurePositionCurrent()) << name;
      ASSERT_NE(context->GetCurrentStaffLine(), nullptr) << name;
      EXPECT_EQ(context->GetCurrentStaffLine()->GetLine(), context->GetCurrentLine()) << name;
    });
  }
}

TEST_F(NotationClicks, EndingStartAndEndAlternateOnThePalette) {
  ASSERT_TRUE(context->EnsurePositionCurrent());
  // The two barlines of the same bar, its start and its end. Both references are taken before the
  // first edit and end is used after it, so the barline objects have to outlive the step that
  // inserts the start.
  CBarlineChunk& start = *part->GetSystemManager()->GetSystem(1)->GetBarline(true);
  CBarlineChunk& end = *part->GetSystemManager()->GetSystem(1)->GetBarline(false);
  palettes.SelectTool(nv::kToolStartOfAlternative);
  // Needs the dialog's confirmation from CEndingDialogs. Once the start is placed the palette
  // moves on to the end tool, and placing the end moves it back, so a user can click endings in
  // pairs.
  context->InsertEndingStart(start);
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolEndOfAlternative));
  context->InsertEndingEnd(end);
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolStartOfAlternative));
}

TEST_F(NotationClicks, WithoutAStaffLineAClickDoesNothing) {
  // A score without parts gives the context no staff line to work on. The note and time signature
  // calls must return quietly, the spanner reports false, and nothing may reach the history behind
  // the shared manager.
  CScore empty;
  CScoreEditContext none(empty, manager(), nullptr);
  none.SetPalettes(&palettes);
  none.InsertNoteAt(100, kClickQuarter, Own(2), 0, false, false, false);
  none.InsertTimeSignatureAt(100, nv::kToolCommonTime, 0, 0, false);
  EXPECT_FALSE(none.InsertSpanner(nv::kToolLegato));
  EXPECT_EQ(CountSteps(), 0);
}

}  // namespace

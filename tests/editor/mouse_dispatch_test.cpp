// The edit context's mouse handlers as the view calls them: clicks in each
// mode reach the right edit, drags open their step on the button down and
// close it on the button up (wherever the button went up), bands select
// what they cover, and the timers scroll and update as the drag needs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "editor/measure_symbol_editing.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor_command_fixture.h"
#include "history/operation_manager.h"
#include "history/symbol_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/quiet_edit_view.h"

namespace {

using nv::test::AddChord;
namespace mode = nv::edit_mode;

// This code is what AddChord takes for a quarter, while the tool number below is what the palette
// takes, so the two are not interchangeable.
constexpr int32_t kQuarterCode = 4;
constexpr int kQuarterTool = nv::kToolQuarterNote;
constexpr int kLegatoTool = nv::kToolLegato;

// Keeps the timers the editor runs and what it scrolls to.
class CTimerView : public nv::test::CQuietEditView {
 public:
  // The visible area starts about a million units wide and high, so ordinary drags never leave it;
  // the auto-scroll test narrows it on purpose.
  CTimerView() { visible = {0, 0, 1 << 20, 1 << 20}; }
  // Besides recording the target, it shifts the visible area so its top left corner lands on the
  // point, with its size unchanged. A test must therefore copy the area before a scroll if it
  // wants to compare against it.
  void ScrollTo(CPoint point) override {
    scrolls.push_back(point);
    visible.OffsetRect(point.x - visible.left, point.y - visible.top);
  }
  void UpdateAllViews() override { ++updates; }
  // Timers never fire by themselves here: a test calls the context's OnTimer by hand. Starting a
  // running timer again just replaces its interval, so the map holds one entry for each running
  // timer.
  void StartTimer(int timer, int milliseconds) override { timers[timer] = milliseconds; }
  void StopTimer(int timer) override { timers.erase(timer); }
  bool IsRunning(int timer) const { return timers.count(timer) != 0; }

  std::vector<CPoint> scrolls;
  std::map<int, int> timers;
  int updates = 0;
};

// The chord dialog answers OK with the chord it was given; the chord the
// editor picked last is kept as the chord library keeps it.
class CChordDialogs : public IMeasureSymbolDialogs {
 public:
  // The dialogs these tests don't need answer false, which leaves only the chord dialog answering
  // OK.
  bool RunTempoMark(CTempoMarkChunk::TTempo&) override { return false; }
  bool RunEndings(int32_t&) override { return false; }
  bool RunGuitarChord(CGuitarChordChunk&, bool) override {
    ++chordDialogs;
    return true;
  }
  CGuitarChunkData GetLastGuitarChord() const override { return last; }
  void SetLastGuitarChord(const CGuitarChunkData& chord) override { last = chord; }
  bool RunArpeggioProperties(TArpeggioForm&) override { return false; }
  bool RunTrillProperties(TTrillForm&) override { return false; }
  bool ConfirmMessage(uint32_t) override { return false; }

  CGuitarChunkData last;
  int chordDialogs = 0;
};

// One staff of three bars on one line; bar 0 holds two quarters on the
// middle line, the other bars are empty.
class MouseDispatch : public nv::test::EditorCommandTest {
 public:
  // The two chords go in through a manager of their own rather than the one under test, so the
  // fixture's setup adds no steps to the history the tests count. The layout is redone before the
  // context is built over the score.
  MouseDispatch() {
    part = MakePart(1, {20000, 20000, 20000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    first = AddChord(direct, Measure(0), 0x1000, 0, kQuarterCode, {{4}});
    second = AddChord(direct, Measure(0), 0x5000, 0, kQuarterCode, {{4}});
    // Auto beaming and auto spacing are in the mask but not in the value, so both are switched
    // off. Insert is the mode for every test that doesn't call SetMode.
    palettes.SetModeFlags(mode::kModeMask | mode::kAutoBeaming | mode::kAutoSpacing, mode::kInsert);
    RelayoutAll();
    context = std::make_unique<CScoreEditContext>(score(), manager(), &view);
    context->SetPalettes(&palettes);
    context->SetZoom(100.0);
    // The point helpers read the current staff line, so the position has to be worked out before
    // any test uses them.
    EXPECT_TRUE(context->EnsurePositionCurrent());
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  CRect StaffRect() { return context->GetStaffLineRect(context->GetCurrentStaffLine()); }
  // The device point x layout units into the staff line, `step` steps
  // above its bottom line.
  CPoint At(int32_t x, int32_t step) {
    CSymbolPainter& painter = context->GetPainter();
    // The painter converts pitches against its current staff, so the staff has to be set before
    // PitchWordToY is asked.
    painter.SetCurrentStaff(const_cast<CStaffLineLayout*>(context->GetCurrentStaffLine()));
    // The step is stored around a bias of 0x8000, which lets steps below the staff stay positive:
    // step 4 gives 0x88004 and step -11 gives 0x87FF5.
    return {StaffRect().left + x, painter.PitchWordToY(0x80000u | uint32_t(0x8000 + step))};
  }
  // A layout x in the bar, from the staff line's left edge.
  int32_t XIn(int bar, int32_t into = 8000) {
    // Widths are read from the laid-out bars, so XIn(2, 4000) is the current widths of bars 0 and
    // 1 plus 4000. Call it after any relayout, not before.
    int32_t x = into;
    for (int b = 0; b < bar; ++b) x += part->GetSystemManager()->GetSystem(b)->GetCurrentWidth();
    return x;
  }
  // The current line's items, as drawing the window builds them.
  void ShowLine() {
    ASSERT_TRUE(context->EnsurePositionCurrent());
    const_cast<CSystemLineLayout*>(context->GetCurrentLine())->LayoutStaffLines(false);
  }
  // Where a chunk's display item stands, device units.
  CPoint ItemCentre(CChunk& chunk) {
    ShowLine();
    const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
    const TDisplayListItem* item = nullptr;
    // If a chunk has several items on the staff line, the last one found is used.
    for (int32_t index : staffLine->GetChunkItems())
      if (staffLine->GetItem(index)->chunk == &chunk) item = staffLine->GetItem(index);
    // A missing item fails the test here but still returns the origin, so the caller carries on
    // without a null being followed.
    EXPECT_NE(item, nullptr);
    if (!item) return {};
    const CRect rect = context->GetItemRect(*item);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  void Click(CPoint at, uint32_t keys = 0) {
    // The line's items are rebuilt before the press. No mouse move is sent, so a test that depends
    // on the touched item has to move the pointer there first.
    ShowLine();
    context->OnLButtonDown(at, keys);
    context->OnLButtonUp();
  }
  void Drag(CPoint from, CPoint to, uint32_t keys = 0) {
    ShowLine();
    context->OnLButtonDown(from, keys);
    // The move carries the left button flag as well as the modifier keys, as it would with the
    // button still held.
    context->OnMouseMove(to, keys | CScoreEditContext::kMouseLeft);
    context->OnLButtonUp();
  }
  // Only the bits under the mode mask change; other palette flags keep the values they had.
  void SetMode(uint32_t bits) { palettes.SetModeFlags(mode::kModeMask, bits); }
  // An E minor chord symbol in the middle of the bar.
  CGuitarChordChunk* AddGuitarChord(CMeasure& measure) {
    // As in the constructor, a separate manager keeps this insertion out of the history the tests
    // count.
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    const ObjectId id = direct.NewObjectId();
    direct.Apply(new COpGuitarChordChunkIns(&measure, id, 0x4000));
    // The chunk is looked up by the id given to the operation, and the result is null if none was
    // inserted, so callers assert on it.
    auto* chord = dynamic_cast<CGuitarChordChunk*>(measure.FindChunkById(id));
    CGuitarChunkData eMinor;
    eMinor.root = 3;
    eMinor.quality[0] = 'm';
    if (chord) chord->SetChord(eMinor);
    // The chord is set directly on the chunk, so the layout is redone afterwards for its display
    // item to show the new text.
    RelayoutAll();
    return chord;
  }
  CGuitarChordChunk* FindGuitarChord(CMeasure& measure) {
    return dynamic_cast<CGuitarChordChunk*>(measure.GetFirstChunk(tags::kGuitarChord));
  }
  int CountStems(CMeasure& measure) {
    // Counts occupied voice slots rather than events, so two voices sounding at the same position
    // count as two.
    int stems = 0;
    for (CMeasureChunk* chunk : measure.GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent)
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
          if (static_cast<CVerticalEventChunk*>(chunk)->GetVoiceChunk(slot)) ++stems;
    return stems;
  }

  CPart* part = nullptr;
  CStemChunk* first = nullptr;
  CStemChunk* second = nullptr;
  nv::CPaletteSet palettes;
  CTimerView view;
  // Declared last so that it is destroyed first, while the palettes and the view it points to
  // still exist.
  std::unique_ptr<CScoreEditContext> context;
};

TEST_F(MouseDispatch, AQuarterToolClickInsertsANoteOnlyWithinTheLedgerRange) {
  palettes.SelectTool(kQuarterTool);
  struct TCase {
    int32_t step;
    bool inserts;
  };
  // From 11 steps below the bottom line to 19 above it.
  const TCase cases[] = {{4, true}, {-11, true}, {-12, false}, {19, true}, {20, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    const int before = CountSteps();
    if (!c.inserts) {
      Click(At(XIn(1), c.step));
      EXPECT_EQ(CountSteps(), before);
      EXPECT_EQ(CountStems(Measure(1)), 0);
      continue;
    }
    // Every case expects bar 1 to start empty, so this relies on CheckNamedStep leaving the score
    // without the inserted note when it returns.
    CheckNamedStep("quarter", "Insert note", [&] {
      Click(At(XIn(1), c.step));
      EXPECT_EQ(CountStems(Measure(1)), 1);
    });
    // The step check has changed the score, so the position is brought up to date before the next
    // case asks for the staff line.
    EXPECT_TRUE(context->EnsurePositionCurrent());
  }
}

TEST_F(MouseDispatch, DeleteModeClickOnANoteRemovesIt) {
  SetMode(mode::kDeleteByGroup);
  const CPoint onSecond = ItemCentre(*second);
  CheckOneStep("delete", [&] {
    ShowLine();
    // The move is what sets the touched item, and the click then deletes it.
    context->OnMouseMove(onSecond, 0);
    ASSERT_NE(context->GetTouchedItem(), nullptr);
    Click(onSecond);
    EXPECT_EQ(CountStems(Measure(0)), 1);
  });
}

TEST_F(MouseDispatch, ABandSelectsWhatItCoversAndCtrlExtendsTheSelection) {
  SetMode(mode::kSelect);
  const CRect staff = StaffRect();
  const CPoint firstAt = ItemCentre(*first);
  const CPoint secondAt = ItemCentre(*second);
  // Half the distance between the notes: with centres at 1000 and 3000 the gap is 1000, so the
  // first band runs from 0 to 2000 and stops midway, short of the second note's centre.
  const int32_t gap = (secondAt.x - firstAt.x) / 2;
  // Over the first note only.
  Drag({firstAt.x - gap, staff.top - 40}, {firstAt.x + gap, staff.bottom + 40});
  EXPECT_TRUE(first->IsSelected());
  EXPECT_FALSE(second->IsSelected());
  EXPECT_TRUE(context->GetRubberBand().IsRectEmpty());
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
  // A plain band starts again; with Ctrl the first stays selected.
  Drag({secondAt.x - gap, staff.top - 40}, {secondAt.x + gap, staff.bottom + 40});
  EXPECT_FALSE(first->IsSelected());
  EXPECT_TRUE(second->IsSelected());
  Drag({firstAt.x - gap, staff.top - 40}, {firstAt.x + gap, staff.bottom + 40},
       CScoreEditContext::kMouseControl);
  EXPECT_TRUE(first->IsSelected());
  EXPECT_TRUE(second->IsSelected());
  // Delete takes both away as one step.
  CheckOneStep("delete selection", [&] {
    context->DeleteSelection();
    EXPECT_EQ(CountStems(Measure(0)), 0);
  });
}

TEST_F(MouseDispatch, ALegatoDragMakesASlurOverTheBandsNotes) {
  palettes.SelectTool(kLegatoTool);
  const CRect staff = StaffRect();
  const CPoint firstAt = ItemCentre(*first);
  const CPoint secondAt = ItemCentre(*second);
  CheckOneStep("legato", [&] {
    context->OnLButtonDown({firstAt.x - 200, staff.top - 40}, 0);
    EXPECT_EQ(context->GetDragState(), CScoreEditContext::kSpannerDrag);
    EXPECT_EQ(CountSteps(), 0) << "nothing is made before the button goes up";
    context->OnMouseMove({secondAt.x + 200, staff.bottom + 40}, CScoreEditContext::kMouseLeft);
    EXPECT_FALSE(context->GetRubberBand().IsRectEmpty());
    context->OnLButtonUp();
    EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
    EXPECT_TRUE(context->GetRubberBand().IsRectEmpty());
  });
  // A right click with a spanner tool starts no drag.
  context->OnRButtonDown({firstAt.x - 200, staff.top - 40}, 0);
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
}

TEST_F(MouseDispatch, TempoGraphDragIsOneEditTempoStepClosedOnButtonUp) {
  context->ShowTempoController();
  ASSERT_TRUE(context->IsOverController());
  CheckNamedStep("tempo drag", "Edit tempo", [&] {
    context->OnLButtonDown(At(XIn(1, 2000), 8), 0);
    EXPECT_EQ(context->GetDragState(), CScoreEditContext::kTempoDrag);
    EXPECT_EQ(manager().GetDepth(), 1);
    // The pointer first goes back within bar 1 and then on into bar 2, and both moves must end up
    // in the same step.
    context->OnMouseMove(At(XIn(1, 1000), 8), CScoreEditContext::kMouseLeft);
    context->OnMouseMove(At(XIn(2, 4000), 8), CScoreEditContext::kMouseLeft);
    context->OnLButtonUp();
    EXPECT_EQ(manager().GetDepth(), 0);
  });
}

TEST_F(MouseDispatch, EveryDragStepIsClosedWhereverTheButtonWentUp) {
  struct TCase {
    const char* name;
    std::function<void(MouseDispatch&)> setUp;
  };
  const TCase cases[] = {
      {"velocity graph", [](MouseDispatch& t) { t.context->ShowVelocityController(); }},
      {"tempo graph", [](MouseDispatch& t) { t.context->ShowTempoController(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    context->OnLButtonDown(At(XIn(0, 1000), 6), 0);
    // Only an open step matters here, not how many levels deep it is.
    EXPECT_GT(manager().GetDepth(), 0);
    // The pointer leaves the window and the button goes up out there.
    context->OnMouseLeave();
    context->OnLButtonUp();
    EXPECT_EQ(manager().GetDepth(), 0);
    EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
    // Back to no graph.
    context->SetControllerDisplay(CScoreEditContext::kInvisible);
  }
  // A step some other edit left open is closed by the next button up too.
  manager().Begin(44130);
  // With two levels open and no drag running, one button up must bring the depth from 2 to 0, not
  // just to 1.
  manager().Begin(44130);
  context->OnLButtonUp();
  EXPECT_EQ(manager().GetDepth(), 0);
}

TEST_F(MouseDispatch, BandDragsOutsideTheWindowAutoScrollByHalfTheOvershoot) {
  SetMode(mode::kSelect);
  const CRect staff = StaffRect();
  view.visible = CRect(staff.left - 100, staff.top - 100, staff.left + 4000, staff.bottom + 100);
  context->OnLButtonDown({staff.left + 10, staff.top}, 0);
  // 1000 units in is still within the 4000 left visible, so no scrolling starts.
  context->OnMouseMove({staff.left + 1000, staff.top + 10}, CScoreEditContext::kMouseLeft);
  EXPECT_FALSE(view.IsRunning(CScoreEditContext::kAutoScrollTimer));
  context->OnMouseMove({view.visible.right + 300, staff.top + 10}, CScoreEditContext::kMouseLeft);
  ASSERT_TRUE(view.IsRunning(CScoreEditContext::kAutoScrollTimer));
  EXPECT_EQ(view.timers[CScoreEditContext::kAutoScrollTimer], CScoreEditContext::kAutoScrollMs);
  const CRect before = view.visible;
  context->OnTimer(CScoreEditContext::kAutoScrollTimer);
  ASSERT_EQ(view.scrolls.size(), 1u);
  // The pointer is 300 units past the right edge, so one tick scrolls 150 to the right; its height
  // is inside the window, so the top stays put.
  EXPECT_EQ(view.scrolls[0], CPoint(before.left + 150, before.top));
  // The button up stops the scrolling.
  context->OnLButtonUp();
  EXPECT_FALSE(view.IsRunning(CScoreEditContext::kAutoScrollTimer));
}

TEST_F(MouseDispatch, ARightBandSelectsOverThePartAndDefersTheUpdate) {
  SetMode(mode::kSelect);
  const CRect staff = StaffRect();
  const CPoint firstAt = ItemCentre(*first);
  context->OnRButtonDown({firstAt.x - 100, staff.top - 40}, 0);
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kSelectPartDrag);
  EXPECT_TRUE(view.IsRunning(CScoreEditContext::kDeferredUpdateTimer));
  context->OnMouseMove({firstAt.x + 100, staff.bottom + 40}, CScoreEditContext::kMouseRight);
  // Counted just before the tick, so updates made earlier in the drag don't matter.
  const int updates = view.updates;
  context->OnTimer(CScoreEditContext::kDeferredUpdateTimer);
  EXPECT_EQ(view.updates, updates + 1);
  // The deferred update runs once: its own tick stops the timer, while the drag goes on until the
  // button up.
  EXPECT_FALSE(view.IsRunning(CScoreEditContext::kDeferredUpdateTimer));
  context->OnRButtonUp();
  EXPECT_TRUE(first->IsSelected());
  EXPECT_EQ(context->GetDragState(), CScoreEditContext::kNoDrag);
}

TEST_F(MouseDispatch, APropertiesClickOnAGuitarChordHidesItOnlyInHiddenSymbolsMode) {
  CChordDialogs dialogs;
  context->SetMeasureSymbolDialogs(&dialogs);
  CGuitarChordChunk* chord = AddGuitarChord(Measure(1));
  ASSERT_NE(chord, nullptr);
  int opened = 0;
  // The plain case goes first, because the second pass leaves the chord hidden.
  for (const bool hiddenSymbols : {false, true}) {
    SetMode(mode::kProperties);
    palettes.SetModeFlags(mode::kHiddenSymbols, hiddenSymbols ? mode::kHiddenSymbols : 0);
    const CPoint onChord = ItemCentre(*chord);
    ShowLine();
    context->OnMouseMove(onChord, 0);
    ASSERT_NE(context->GetTouchedItem(), nullptr);
    // Makes sure the pointer is on the chord symbol itself and not on another item at the same
    // place.
    ASSERT_EQ(context->GetTouchedItem()->chunk, chord);
    Click(onChord);
    // The dialog opens in both passes, giving counts of 1 and 2; only the hiding depends on the
    // flag.
    EXPECT_EQ(dialogs.chordDialogs, ++opened);
    EXPECT_EQ(chord->IsHidden(), hiddenSymbols) << "hidden symbols " << hiddenSymbols;
  }
}

TEST_F(MouseDispatch, ACtrlClickOnAGuitarChordPicksTheChordTheChordToolWritesNext) {
  CChordDialogs dialogs;
  context->SetMeasureSymbolDialogs(&dialogs);
  CGuitarChordChunk* chord = AddGuitarChord(Measure(1));
  ASSERT_NE(chord, nullptr);
  SetMode(mode::kProperties);
  const CPoint onChord = ItemCentre(*chord);
  ShowLine();
  context->OnMouseMove(onChord, CScoreEditContext::kMouseControl);
  ASSERT_NE(context->GetTouchedItem(), nullptr);
  Click(onChord, CScoreEditContext::kMouseControl);
  // The pick does two things: it selects the chord tool and hands the clicked chord to the dialogs
  // as the last one used. The insertion below depends on both.
  EXPECT_EQ(palettes.GetCurrentTool(), nv::kToolGuitarChord);
  EXPECT_EQ(dialogs.last.root, 3);
  EXPECT_EQ(dialogs.last.quality[0], 'm');

  // A click in the empty bar writes the picked chord there (the view puts
  // a chosen tool into Insert mode).
  SetMode(mode::kInsert);
  const CPoint inEmptyBar = At(XIn(2), 4);
  ShowLine();
  context->OnMouseMove(inEmptyBar, 0);
  Click(inEmptyBar);
  // Bar 2 held no chord symbol before, so whatever is found there came from this click.
  const CGuitarChordChunk* written = FindGuitarChord(Measure(2));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->GetChord().root, 3);
  EXPECT_EQ(written->GetChord().quality[0], 'm');
}

// These are static rules that need no score, so the test does without the fixture.
TEST(MouseRouting, TheRightButtonGivesWayToTheContextMenu) {
  struct TCase {
    uint32_t mode;
    int tool;
    bool editor;
  };
  // Tool 0 means no tool is chosen. Insert and delete modes keep the right click only with a tool,
  // properties mode gives it up even with one, and select and zoom keep it without one.
  const TCase cases[] = {
      {mode::kProperties, 0, false},    {mode::kProperties, kQuarterTool, false},
      {mode::kInsert, 0, false},        {mode::kInsert, kQuarterTool, true},
      {mode::kDeleteByGroup, 0, false}, {mode::kDeleteByGroup, kQuarterTool, true},
      {mode::kSelect, 0, true},         {mode::kZoom, 0, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CScoreEditContext::TakesRightClick(c.mode, c.tool), c.editor)
        << std::hex << c.mode << " " << std::dec << c.tool;
  // The image pane passes the mouse on only to look around.
  EXPECT_FALSE(CScoreEditContext::TakesMouse(mode::kInsert, true));
  EXPECT_TRUE(CScoreEditContext::TakesMouse(mode::kHand, true));
  EXPECT_TRUE(CScoreEditContext::TakesMouse(mode::kZoom, true));
  EXPECT_TRUE(CScoreEditContext::TakesMouse(mode::kInsert, false));
}

}  // namespace

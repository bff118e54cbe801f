// The event side of the edit context: what a button, a drag, a mouse move
// and a timer tick do in each edit mode, and how a click with a palette
// tool reaches the single-object edits. A drag lives from its button down
// to the matching button up, which closes every step still open.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/long_chunk.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// The mode bits items are asked to react to.
constexpr uint32_t kDispatchModeMask = 0x30BF58;
// Own-staff placement of pitch and position words.
constexpr uint32_t kDispatchOwnStaff = 0x80000;
// Position words and pitch words carry the own-staff mark in different bits, so each conversion
// needs its own constant. PitchAt passes the pitch form and PositionAt this one; MoveHandle also
// falls back to it for a handle word with no placement bits.
constexpr uint32_t kDispatchOwnStaffWord = 0x8000000;
// Handle words keep their staff placement in these bits.
constexpr uint32_t kDispatchHandlePlacement = 0x2f000000;
// A note goes in from 11 steps below to 19 steps above the bottom line.
constexpr uint32_t kDispatchLowestNote = 0x87FF4;
// Both bounds are exclusive. Counted from the bottom line at 0x88000, 0x87FF4 is 12 steps down and
// 0x88014 is 20 steps up; ClickWithTool rejects those two values themselves, which leaves -11 to
// +19.
constexpr uint32_t kDispatchHighestNote = 0x88014;
// Repeat-last-measure and the multi-measure rest: on the staff itself.
constexpr uint32_t kDispatchBelowStaff = 0x87FFF;
// Here the lower bound is exclusive and the upper one inclusive: ClickWithTool accepts 0x88000 up
// to and including 0x88008, that is steps 0 to 8.
constexpr uint32_t kDispatchStaffTop = 0x88008;
// The item's sub-part flags: the click deletes only the part it shows.
constexpr uint32_t kDispatchSubPartFlags = 0x600;
// Steps the drags open.
constexpr uint32_t kDispatchVelocityStep = 44130;
// A tempo drag holds one step of this id open from button down to button up, so the first mark and
// all later removals and insertions of the drag are undone together.
constexpr uint32_t kDispatchTempoStep = 63503;
constexpr uint32_t kDispatchHandleStep = 44090;

// Both ends belong to the range; a single tool is written with first equal to last. The ranges
// rely on the tool constants between the two ends having consecutive meaning, so a tool renumbered
// into a range joins its group.
struct TToolRange {
  int first;
  int last;
};
bool InRanges(int tool, std::initializer_list<TToolRange> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [tool](const TToolRange& r) { return tool >= r.first && tool <= r.last; });
}

// Tools that draw a band in Insert mode; the spanner is made on button up.
constexpr std::initializer_list<TToolRange> kDispatchSpannerTools = {
    {nv::kToolLegato, nv::kToolLegato},
    {nv::kToolArpeggio, nv::kToolArpeggio},
    {nv::kToolCrescendoHairpin, nv::kToolDecrescendoWord},
    {nv::kToolRitenuto, nv::kToolAccelerando},
    {nv::kToolDecel, nv::kToolDecel},
    {nv::kToolOttavaAlto, nv::kToolOttavaBasso},
    {nv::kToolTrill, nv::kToolTrill},
    {nv::kToolDuplet, nv::kToolCustomRhythmicGroup},
    {nv::kToolSeptuplet, nv::kToolSeptuplet},
    {nv::kToolPedalPlainLine, nv::kToolPedalPlainLine}};
// Kept out of the spanner list because its click has two meanings: with a selectable object under
// the pointer it inserts a pedal step there, without one it starts a band like the spanner tools.
constexpr int kDispatchPedalTool = nv::kToolPedalNotchedLine;
constexpr int kDispatchTextTool = nv::kToolText;
constexpr int kDispatchLyricTool = nv::kToolLyric;
// Used for insertion only. ClickWithTool tests this list before the one-click symbols, so a tool
// entered in both lists would act as an articulation.
constexpr std::initializer_list<TToolRange> kDispatchArticulationTools = {
    {nv::kToolStaccato, nv::kToolTenuto},
    {nv::kToolAccent, nv::kToolSoftAccent},
    {nv::kToolMordent, nv::kToolTremolo4},
    {nv::kToolSforzato, nv::kToolSforzando},
    {nv::kToolTurn, nv::kToolUpBow}};
// Delete mode removes these articulations from a stem (the sforzandi are
// symbols of their own there).
constexpr std::initializer_list<TToolRange> kDispatchRemovableArticulations = {
    {nv::kToolStaccato, nv::kToolTenuto},
    {nv::kToolAccent, nv::kToolSoftAccent},
    {nv::kToolMordent, nv::kToolTremolo4},
    {nv::kToolTurn, nv::kToolUpBow}};
constexpr std::initializer_list<TToolRange> kDispatchSimpleSymbolTools = {
    {nv::kToolPpp, nv::kToolFff},
    {nv::kToolPppp, nv::kToolFfff},
    {nv::kToolFortepiano, nv::kToolFortepiano},
    {nv::kToolLento, nv::kToolPrestissimo},
    {nv::kToolATempo, nv::kToolATempo},
    {nv::kToolPedalMark, nv::kToolPedalRelease},
    {nv::kToolBreath, nv::kToolBreath},
    {nv::kToolRehearsalMark0, nv::kToolRehearsalMark9}};
// These act only on a touched barline; ClickWithTool does nothing but refresh the position when
// another object or empty space is clicked.
constexpr std::initializer_list<TToolRange> kDispatchJumpTools = {
    {nv::kToolDaCapo, nv::kToolDalSegno},
    {nv::kToolDaCapoAlCoda, nv::kToolSegno},
    {nv::kToolDalSegnoAlFine, nv::kToolToCoda}};
// The tools whose objects a Delete-mode click removes whole.
constexpr std::initializer_list<TToolRange> kDispatchDeletableSymbolTools = {
    {nv::kToolPpp, nv::kToolFff},
    {nv::kToolFortepiano, nv::kToolFortepiano},
    {nv::kToolPppp, nv::kToolFfff},
    {nv::kToolLento, nv::kToolMetronomeMark},
    {nv::kToolDecel, nv::kToolDecel},
    {nv::kToolPedalMark, nv::kToolPedalRelease},
    {nv::kToolBreath, nv::kToolBreath},
    {nv::kToolRehearsalMark0, nv::kToolRehearsalMark9},
    {nv::kToolLegato, nv::kToolLegato},
    {nv::kToolCrescendoHairpin, nv::kToolDecrescendoWord},
    {nv::kToolOttavaAlto, nv::kToolOttavaBasso},
    {nv::kToolDaCapoAlCoda, nv::kToolSegno},
    {nv::kToolDalSegnoAlFine, nv::kToolToCoda},
    {nv::kToolDaCapo, nv::kToolDalSegno},
    {nv::kToolCommonTime, nv::kToolSixEightTime},
    {nv::kToolCustomTimeSignature, nv::kToolCustomTimeSignature},
    {nv::kToolKeyCMajor, nv::kToolKeyCFlatMajor},
    {nv::kToolTrebleClef, nv::kToolBassClefOttavaBassa},
    {nv::kToolDuplet, nv::kToolCustomRhythmicGroup},
    {nv::kToolSeptuplet, nv::kToolSeptuplet},
    {nv::kToolTrill, nv::kToolTrill},
    {nv::kToolArpeggio, nv::kToolArpeggio},
    {nv::kToolText, nv::kToolText},
    {nv::kToolPedalNotchedLine, nv::kToolPedalPlainLine},
    {nv::kToolATempo, nv::kToolATempo}};

// Accidental tools and the codes they give a note head.
struct TAccidentalTool {
  int tool;
  uint8_t code;
};
// The parenthesis is not a row of its own but a bit added to the code found here: a sharp with the
// parenthesis tool selected becomes 0x80 | 0x04 = 0x84. A tool missing from the table leaves code
// 0, which is also what Delete mode passes to take an accidental away.
constexpr TAccidentalTool kDispatchAccidentals[] = {{nv::kToolSharp, 0x80},
                                                    {nv::kToolDoubleSharp, 0xC0},
                                                    {nv::kToolFlat, 0x20},
                                                    {nv::kToolDoubleFlat, 0x30},
                                                    {nv::kToolNatural, 0x08}};
constexpr uint8_t kDispatchParenthesisBit = 0x04;
constexpr int kDispatchParenthesisTool = nv::kToolParenthesis;

constexpr ChunkTag kDispatchTrillTag = MakeTag("~tri");

// Guards the casts to CDurationChunk in the fermata and dot branches of both Insert and Delete
// mode, so a tag added here must belong to a chunk derived from that class.
bool IsDurationTag(ChunkTag tag) {
  return tag == tags::kStem || tag == tags::kRest;
}

// The tag is tested first because the static_cast to CLongChunk is valid only for such chunks; the
// dynamic_cast then checks the data itself. Null means "not a trill", and callers branch on the
// result.
CTrillChunkData* TrillOf(CChunk& chunk) {
  if (chunk.GetTag() != kDispatchTrillTag) return nullptr;
  return dynamic_cast<CTrillChunkData*>(static_cast<CLongChunk&>(chunk).GetData());
}

// Property dialogs by the touched chunk's tag; the flag tells whether the
// dialog ends the click.
struct TPropertiesRow {
  ChunkTag tag;
  bool ends;
  void (CScoreEditContext::*edit)();
};
// PropertiesClick walks all rows and calls the edit of the matching tag. Arpeggios, trills, tempo
// marks, expressions and guitar chords are absent because their edits take the chunk as an
// argument, which a parameterless member pointer cannot pass.
const TPropertiesRow kDispatchPropertyDialogs[] = {
    {MakeTag("~acc"), true, &CScoreEditContext::EditTempoChangeProperties},
    {MakeTag("brln"), true, &CScoreEditContext::EditBarlineProperties},
    {MakeTag("~cre"), true, &CScoreEditContext::EditCrescendoProperties},
    {MakeTag("dyns"), true, &CScoreEditContext::EditDynamicProperties},
    {MakeTag("~dyn"), true, &CScoreEditContext::EditHairpinProperties},
    {MakeTag("kysg"), true, &CScoreEditContext::EditKeySignatureProperties},
    {MakeTag("note"), true, &CScoreEditContext::EditDurationProperties},
    {MakeTag("rest"), true, &CScoreEditContext::EditDurationProperties},
    {MakeTag("stem"), true, &CScoreEditContext::EditDurationProperties},
    {MakeTag("~slu"), true, &CScoreEditContext::EditSlurProperties},
    {MakeTag("temp"), true, &CScoreEditContext::EditTempoProperties},
    {MakeTag("tmsg"), true, &CScoreEditContext::EditTimeSignatureProperties},
    {MakeTag("~tup"), true, &CScoreEditContext::EditTupletProperties},
};

}  // namespace

// ---------------------------------------------------------------- helpers

uint32_t CScoreEditContext::PitchAt(const TScaledPoint& at, bool crossStaff) {
  // The painter converts against whichever staff was set last, so the staff has to be set again
  // before each conversion; FillBandSelection and MoveHandle switch it too.
  m_painter.SetCurrentStaff(m_pStaffLine);
  return m_painter.YToPitchWord(at.scaled.y, crossStaff, kDispatchOwnStaff);
}

uint32_t CScoreEditContext::PositionAt(const TScaledPoint& at, bool crossStaff) {
  m_painter.SetCurrentStaff(m_pStaffLine);
  return m_painter.YToPositionWord(at.scaled.y, crossStaff, kDispatchOwnStaffWord);
}

// The measures of a staff line are found from where it was drawn: the
// click's x from the line's left edge plus that edge.
int32_t CScoreEditContext::ClickX(const TScaledPoint& at) const {
  // Without a staff line the answer is 0, which is also a possible x. Code that edits measures
  // with it therefore checks m_pStaffLine as well.
  return m_pStaffLine ? StaffLineX(at, m_pStaffLine) + m_pStaffLine->GetLeft() : 0;
}

// Clears the whole part, not just what the selection object lists: each measure slot of each bar
// is deselected, with empty slots skipped. The selection is replaced by an empty one after its
// items lose their highlight, so a selection that existed stays non-null.
void CScoreEditContext::ClearPartSelection() {
  if (!m_pPart || !m_pPart->GetSystemManager()) return;
  for (CSystem* bar : m_pPart->GetSystemManager()->GetSystems())
    for (int i = 0; i < bar->GetSlotCount(); ++i)
      if (CMeasure* measure = bar->GetMeasure(i)) {
        measure->DeselectAll();
        measure->ClearFlag();
      }
  if (m_selection) {
    for (TDisplayListItem* item : m_selection->GetItems()) HighlightItem(item, false);
    m_selection = std::make_unique<TListTriple>();
  }
}

// Begins with a band of no size at the press point. The pending selection of an earlier drag is
// dropped here; otherwise the first FillBandSelection would compare against items that have
// nothing to do with this band.
void CScoreEditContext::StartBand(const TScaledPoint& at) {
  StartSelectionBand(at);
  m_bandVisible = true;
  m_pendingSelection.reset();
  SetRubberBand(CRect(at.scaled.x, at.scaled.y, at.scaled.x, at.scaled.y));
}

// Hiding only clears the drawing. The band object survives and UpdateRubberBand goes on moving its
// corner, so showing it again redraws the frame from the current corner.
void CScoreEditContext::SetRubberBandVisible(bool visible) {
  m_bandVisible = visible;
  if (!visible)
    ClearRubberBand();
  else if (m_pBand)
    UpdateRubberBand(
        CPoint(m_pBand->GetCurrentRect().scaled.x, m_pBand->GetCurrentRect().scaled.y));
}

void CScoreEditContext::UpdateRubberBand(CPoint device) {
  if (!m_pBand) return;
  // The band's corner stays inside the visible area.
  if (m_pView) {
    // For a visible x range of 0 to 500 the corner is held between 1 and 498. The inner std::max
    // keeps the upper limit from falling below the lower one in a tiny window, a case in which
    // std::clamp has undefined behaviour.
    const CRect visible = m_pView->GetVisibleRect();
    device.x =
        std::clamp(device.x, visible.left + 1, std::max(visible.left + 1, visible.right - 2));
    device.y = std::clamp(device.y, visible.top + 1, std::max(visible.top + 1, visible.bottom - 2));
  }
  TScaledPoint corner;
  corner.SetFromDevice(device, GetZoom());
  // The band is updated before the visibility test, so its rectangle stays correct for the
  // selection even while no frame is drawn.
  m_pBand->Update(corner);
  m_pBand->UpdateDirection();
  if (!m_bandVisible) return;
  // A drag may run up or left, so the frame is put in order with min and max while the band itself
  // keeps its true start and direction.
  const CPoint start = m_pBand->GetStartRect().scaled;
  SetRubberBand(CRect(std::min(start.x, device.x), std::min(start.y, device.y),
                      std::max(start.x, device.x), std::max(start.y, device.y)));
}

// Takes the raw pointer, before UpdateRubberBand clamps it; a clamped point would never count as
// outside. The vertical limits are tighter than the horizontal ones: with a visible area of 0 to
// 500 both ways, x = 500 is still inside but y = 499 is outside and starts the auto-scroll.
bool CScoreEditContext::IsBandOutside(CPoint device) const {
  if (!m_pView) return false;
  const CRect visible = m_pView->GetVisibleRect();
  return device.x < visible.left || device.x > visible.right || device.y < visible.top + 1 ||
         device.y > visible.bottom - 2;
}

// The items under the band on the staff lines of the current page that react
// to the mode and tool, and the measures it meets (whole part: every item
// of the part's bars the band's staff lines hold).
void CScoreEditContext::FillBandSelection(bool wholePart) {
  // Builds the complete new content on each call and compares it with the previous one, rather
  // than growing a list, so a band that shrinks lets go of items. The result stays pending until
  // the button up turns it into the selection through RebuildSelection.
  if (!m_pBand || !m_pPage) return;
  const CPoint a = m_pBand->GetStartRect().scaled;
  const CPoint b = m_pBand->GetCurrentRect().scaled;
  const CRect device(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                     std::max(a.y, b.y));
  const uint32_t mode = GetModeWord() & kDispatchModeMask;
  const int32_t tool = GetCurrentTool();
  auto next = std::make_unique<TListTriple>();
  next->SetBand(m_pBand.get());
  // Zoom is a percentage. At 200 the scale is 2, so a band edge 100 device units right of the
  // staff line's left edge lies at layout x 50. The floor of 0.01 keeps a zero zoom from dividing
  // by zero.
  const double scale = std::max(0.01, GetZoom()) / 100.0;
  for (const auto& line : m_pPage->GetLines())
    for (const auto& staffLine : line->GetStaffLines()) {
      CStaffLineLayout* staff = staffLine.get();
      // A spanner belongs to the staff line where the button went down, so the band may cross its
      // neighbours without collecting their items. Selection drags take each staff line they
      // touch.
      if (m_dragState == kSpannerDrag && staff != m_pStaffLine) continue;
      const CRect rect = GetStaffLineRect(staff);
      if (rect.IsRectEmpty() && rect.left == 0) continue;
      m_painter.SetCurrentStaff(staff);
      const auto word = [&](int32_t y) {
        return static_cast<int32_t>(m_painter.YToPositionWord(y, false, kDispatchOwnStaffWord));
      };
      // Layout x from the staff line's left edge; position words upward.
      const CRect words(static_cast<int32_t>((device.left - rect.left) / scale), word(device.top),
                        static_cast<int32_t>((device.right - rect.left) / scale),
                        word(device.bottom));
      for (int32_t index :
           staff->FindItemsInRect(CRect(words.left + staff->GetLeft(), words.top,
                                        words.right + staff->GetLeft(), words.bottom),
                                  mode, tool, 0))
        next->AddItem(staff->GetItem(index));
      if (wholePart || m_dragState == kSelectDrag)
        for (CMeasure* measure :
             staff->FindMeasuresInRect(CRect(words.left + staff->GetLeft(), words.top,
                                             words.right + staff->GetLeft(), words.bottom)))
          next->AddMeasure(measure);
    }
  // Highlight what is new, drop the highlight of what left the band.
  if (m_pendingSelection) {
    // The old highlights go first and the new ones follow. Items present in both sets are not in
    // the difference, so they keep their highlight without being switched off in between.
    const TListTriple left = m_pendingSelection->Difference(*next);
    for (TDisplayListItem* item : left.GetItems()) HighlightItem(item, false);
  }
  for (TDisplayListItem* item : next->GetItems()) HighlightItem(item, true);
  m_pendingSelection = std::move(next);
}

// ---------------------------------------------------------------- buttons

bool CScoreEditContext::TakesRightClick(uint32_t modeWord, int tool) {
  // Properties mode refuses the right button even with a tool selected. Elsewhere a selected tool
  // is enough; without one, only modes that neither insert nor delete by group take the click,
  // such as Select or Zoom.
  if (modeWord & nv::edit_mode::kProperties) return false;
  return tool != 0 || !(modeWord & (nv::edit_mode::kInsert | nv::edit_mode::kDeleteByGroup));
}

bool CScoreEditContext::TakesMouse(uint32_t modeWord, bool imagePane) {
  // An image pane offers nothing to edit, so just the two viewing modes reach it; other panes take
  // the mouse in each mode.
  return !imagePane || (modeWord & (nv::edit_mode::kHand | nv::edit_mode::kZoom));
}

namespace {
// Marks the run of a press or release handler: a click lays its part out
// once (RefreshPosition).
class TClickScope {
 public:
  // The destructor clears the flag on each of the handlers' early returns. It sets false instead
  // of restoring the earlier value, so scopes must not be nested: the inner one would end the
  // outer one's run too early.
  explicit TClickScope(bool& inClick) : m_inClick(inClick) { m_inClick = true; }
  ~TClickScope() { m_inClick = false; }
  TClickScope(const TClickScope&) = delete;
  TClickScope& operator=(const TClickScope&) = delete;

 private:
  bool& m_inClick;
};
}  // namespace

// Prepares the position under the pointer, then lets an active velocity or tempo controller take
// the click, then Ctrl as a tool picker, and last the mode bits. The mode tests are independent
// rather than exclusive, so one press can pass through more than one. What stays open here, a step
// or a band, is closed by OnLButtonUp.
bool CScoreEditContext::OnLButtonDown(CPoint device, uint32_t keys) {
  m_clickLayout.reset();
  const TClickScope click(m_inClick);
  SetRubberBandVisible(false);
  m_ctrlClick = (keys & kMouseControl) && !IsPreviewActive();
  TScaledPoint at;
  at.SetFromDevice(device, GetZoom());
  SelectPageAt(device);
  TrackHover(at, m_ctrlClick, 0);
  // Everything below works from the staff line under the pointer. A press beside all staves ends
  // here, before the drag state is touched, and still counts as taken.
  if (!EnsurePositionCurrent() || !m_pStaffLine) return true;
  m_dragState = kNoDrag;
  m_guide.SetEraseSkip(1);
  const uint32_t mode = GetModeWord();
  // Hand and Zoom win over an active controller, so the view can be moved while velocities or
  // tempos are being edited.
  const bool viewing = mode & (nv::edit_mode::kHand | nv::edit_mode::kZoom);
  if (m_velocityActive && !viewing) {
    m_dragPoint = at;
    m_dragState = kVelocityDrag;
    m_manager.Begin(kDispatchVelocityStep);
    return true;
  }
  if (m_tempoActive && !viewing) {
    // Tempo applies to the whole system, so only its first staff line accepts the drag; a press on
    // a lower staff is taken but changes nothing.
    if (!m_pLine || m_pStaffLine != m_pLine->GetFirstStaffLine()) return true;
    m_dragPoint = at;
    m_dragState = kTempoDrag;
    m_tempoDragY = PositionAt(at, false);
    // The step is opened before the first mark goes in, so that the mark belongs to the same undo
    // step as the rest of the drag. DragTempo adds to it, and the button up ends it.
    m_manager.Begin(kDispatchTempoStep);
    // A press left of the staff line counts as its left edge: an x of -12 from the edge becomes 0
    // before the edge's own offset is added.
    InsertTempoMarkAt(std::max(0, StaffLineX(at, m_pStaffLine)) + m_pStaffLine->GetLeft(),
                      m_tempoDragY);
    RebuildPageLines();
    UpdateAllViews();
    return true;
  }
  // In Select mode Ctrl extends the selection instead; elsewhere a
  // Ctrl-click edits nothing and picks the clicked object's tool.
  if (m_ctrlClick && !(mode & nv::edit_mode::kSelect)) {
    PickToolFromObject(at);
    return true;
  }
  if (mode & nv::edit_mode::kInsert) ClickWithTool(at, true);
  if (mode & nv::edit_mode::kDeleteByGroup) DeleteClick(at);
  // The branches above may have edited the score and made the layout stale, so the position is
  // brought up to date again before handles are looked up.
  if ((mode & nv::edit_mode::kNudge) && EnsurePositionCurrent() && m_pStaffLine) {
    if (m_pTouched) {
      HighlightItem(m_pTouched, false);
      m_pTouched = nullptr;
    }
    const int32_t index = m_pStaffLine->FindHandleAt(device);
    if (TDragHandle* handle = index >= 0 ? m_pStaffLine->GetHandle(index) : nullptr) {
      // The key is stored rather than the pointer or index, because each move of the drag
      // refreshes the layout and may rebuild its handles. MoveHandle finds the handle anew from
      // this key.
      m_dragHandle = layout::GetKey(*handle);
      m_dragPoint = at;
      m_dragState = kHandleDrag;
      m_manager.Begin(kDispatchHandleStep);
      UpdateAllViews();
    }
  }
  if (mode & nv::edit_mode::kVoiceColouring) SetObjectVoice();
  if ((mode & nv::edit_mode::kSelect) && !IsPreviewActive()) {
    m_dragState = kSelectDrag;
    // Ctrl extends the selection; a plain drag starts a new one.
    if (!(keys & kMouseControl)) ClearPartSelection();
    EnsurePositionCurrent();
    StartBand(at);
  }
  // A touched object decides the target; the pointer's x is used only when nothing is touched. If
  // both paste bits are set, replacing wins.
  if (mode & (nv::edit_mode::kPasteInsert | nv::edit_mode::kPasteReplace)) {
    const bool replace = (mode & nv::edit_mode::kPasteReplace) != 0;
    if (m_pTouched && m_pTouched->chunk)
      PasteAtTarget(m_pTouched->chunk, replace);
    else if (EnsurePositionCurrent() && m_pStaffLine)
      PasteAtPoint(ClickX(at), replace);
    // One paste per Paste command: the next click acts with the tool the
    // palettes show again.
    Palettes().EndPaste();
  }
  if (mode & nv::edit_mode::kZoom) {
    m_dragState = kZoomDrag;
    StartBand(at);
  }
  const bool hiddenSymbols = mode & nv::edit_mode::kHiddenSymbols;
  // Properties with hidden symbols is handled here and without them below, so that PropertiesClick
  // runs at most once per press.
  if ((mode & nv::edit_mode::kProperties) && hiddenSymbols) {
    if (PropertiesClick(at)) return true;
  }
  if ((mode & nv::edit_mode::kInsert) && hiddenSymbols && !GetCurrentTool())
    ToggleObjectVisibility();
  if ((mode & nv::edit_mode::kProperties) && !hiddenSymbols) PropertiesClick(at);
  return true;
}

void CScoreEditContext::OnRButtonDown(CPoint device, uint32_t keys) {
  // With a box open the click is the box's.
  if (TextBoxRightClick(device)) return;
  TScaledPoint at;
  at.SetFromDevice(device, GetZoom());
  SelectPageAt(device);
  TrackHover(at, false, 0);
  if (!EnsurePositionCurrent() || !m_pStaffLine || IsOverController()) return;
  m_dragState = kNoDrag;
  // A zoom-out happens about the point where the button went down.
  m_dragPoint = at;
  // From here on the order mirrors the left button, but right clicks only insert, zoom out or
  // select: deleting, handles, pasting and property dialogs have no branch here.
  m_guide.SetEraseSkip(1);
  const uint32_t mode = GetModeWord();
  if (mode & nv::edit_mode::kInsert) ClickWithTool(at, false);
  if (mode & nv::edit_mode::kZoom) m_dragState = kZoomOutDrag;
  if ((mode & nv::edit_mode::kSelect) && !IsPreviewActive()) {
    m_dragState = kSelectPartDrag;
    if (!(keys & kMouseControl)) ClearPartSelection();
    EnsurePositionCurrent();
    StartBand(at);
    // The band still has no size, but filling it at once with the whole-part flag selects what
    // lies at the click without waiting for a move. The repaint of slower views is left to the
    // one-shot timer.
    FillBandSelection(true);
    UpdateAllViews();
    if (m_pView) m_pView->StartTimer(kDeferredUpdateTimer, kDeferredUpdateMs);
  }
}

// ---------------------------------------------------------------- moves

bool CScoreEditContext::OnMouseMove(CPoint device, uint32_t keys) {
  // Without a drag the answer tells whether the page, the line or the touched item changed. Band
  // drags draw their own frame and highlights and answer false, while handle, velocity and tempo
  // drags report whether the score changed.
  m_ctrlClick = (keys & kMouseControl) && !IsPreviewActive();
  EnsurePositionCurrent();
  TScaledPoint at;
  at.SetFromDevice(device, GetZoom());
  TrackInsertCursor(at);
  switch (m_dragState) {
    case kNoDrag: {
      m_dragPoint = at;
      const bool page = SelectPageAt(device);
      TDisplayListItem* before = m_pTouched;
      const bool line = TrackHover(at, m_ctrlClick, 0);
      TrackStemSide(device.y);
      return page || line || before != m_pTouched;
    }
    case kHandleDrag: return MoveHandle(at);
    case kSelectDrag:
    case kSelectPartDrag:
    case kSpannerDrag:
    case kZoomDrag:
      m_dragPoint = at;
      if (m_pView) {
        // The timer is stopped on each move and started again only while the pointer is outside,
        // so coming back into the visible area ends the scrolling at once.
        m_pView->StopTimer(kAutoScrollTimer);
        if (IsBandOutside(device)) m_pView->StartTimer(kAutoScrollTimer, kAutoScrollMs);
      }
      UpdateRubberBand(device);
      if (m_dragState != kZoomDrag) {
        // A right drag collects whole-part content and defers the view update; restarting the
        // timer on each move keeps the costly repaint out of the move itself. A zoom band selects
        // nothing and skips all of it.
        FillBandSelection(m_dragState == kSelectPartDrag);
        if (m_dragState == kSelectPartDrag && m_pView)
          m_pView->StartTimer(kDeferredUpdateTimer, kDeferredUpdateMs);
      }
      return false;
    case kVelocityDrag: return DragVelocities(at);
    case kTempoDrag: return DragTempo(at);
    default: m_dragPoint = at; return false;
  }
}

bool CScoreEditContext::MoveHandle(const TScaledPoint& at) {
  if (!EnsurePositionCurrent() || !m_pStaffLine) return false;
  // Finds the grabbed handle by its stored key on the current layout. If it is not on this staff
  // line the move is ignored, and the drag stays alive for the next one.
  const int32_t index =
      m_pStaffLine->FindHandleByKey(m_dragHandle.chunkId, m_dragHandle.value, m_dragHandle.kind);
  TDragHandle* handle = index >= 0 ? m_pStaffLine->GetHandle(index) : nullptr;
  if (!handle) return false;
  m_painter.SetCurrentStaff(m_pStaffLine);
  // The handle's own placement bits are kept through the conversion, so that dragging does not
  // move its object to another placement. A handle without such bits is converted with the
  // own-staff bit instead.
  const uint32_t placement = static_cast<uint32_t>(handle->y) & kDispatchHandlePlacement;
  const uint32_t word = m_painter.YToPositionWord(at.scaled.y, placement != kDispatchOwnStaffWord,
                                                  placement ? placement : kDispatchOwnStaffWord);
  layout::Drag(*handle, ClickX(at), static_cast<int32_t>(word), m_manager);
  m_dragPoint = at;
  // The refresh may rebuild the layout and leave the handle pointer dangling, so from here on the
  // code must search by key and not touch the old pointer.
  RefreshPosition();
  if (m_pStaffLine && m_pStaffLine->FindHandleByKey(m_dragHandle.chunkId, m_dragHandle.value,
                                                    m_dragHandle.kind) >= 0)
    return true;
  // The handle went with its object: the drag ends here.
  OnLButtonUp();
  return false;
}

bool CScoreEditContext::DragVelocities(const TScaledPoint& at) {
  if (!m_pStaffLine) return false;
  // Each move covers the stretch from the last point to the new one, and the new point becomes the
  // next start. The stretches join up, so notes passed by a fast pointer still get a value along
  // the line between the two points.
  const uint32_t from = PositionAt(m_dragPoint, false);
  const uint32_t to = PositionAt(at, false);
  const bool changed = m_pStaffLine->SetVelocitiesAlongLine(
      m_manager, StaffLineX(m_dragPoint, m_pStaffLine), from, StaffLineX(at, m_pStaffLine), to);
  m_dragPoint = at;
  return changed;
}

// The tempo set at the button down reaches right as the pointer moves
// right; its start follows the pointer left. The height stays the one of
// the button down.
bool CScoreEditContext::DragTempo(const TScaledPoint& at) {
  if (!m_pStaffLine) return false;
  const int32_t oldX = StaffLineX(m_dragPoint, m_pStaffLine);
  // Positions left of the staff line count as its edge. A pointer that wanders about out there
  // gives 0 each time, equals the old x and leaves without an edit.
  const int32_t newX = std::max(0, StaffLineX(at, m_pStaffLine));
  if (oldX == newX) return false;
  // Advances by the clamped difference instead of copying the pointer: from x 40 to a pointer at
  // -15 the new x is 0 and the point moves by -40, not -55. The next move then compares with the
  // edge, where the mark really is.
  m_dragPoint.point.x += newX - oldX;
  m_dragPoint.scaled.x = at.scaled.x;
  if (newX > oldX) {
    // Moving right extends the tempo already set, so it is enough to remove the marks passed on
    // the way; no new mark is needed. The answer is false when there were none.
    const bool removed = m_pStaffLine->RemoveTempoMarksBetween(m_manager, oldX, newX);
    if (removed) RefreshPosition();
    return removed;
  }
  // Moving left clears the stretch first, including the start set before, and then sets the mark
  // at the new start. The other order could remove the mark just inserted.
  m_pStaffLine->RemoveTempoMarksBetween(m_manager, newX, oldX);
  InsertTempoMarkAt(newX + m_pStaffLine->GetLeft(), m_tempoDragY);
  return true;
}

// ---------------------------------------------------------------- button up

// The spanner of the tool over what the band selected; the selection goes
// afterwards.
void CScoreEditContext::FinishSpannerDrag() {
  // A band that caught nothing makes no spanner. That includes a plain click, where no move ever
  // filled a pending selection. The mode was already checked by OnLButtonUp.
  if (!m_pendingSelection || m_pendingSelection->GetItems().empty()) return;
  if (!RebuildSelection(true, false)) return;
  const int tool = GetCurrentTool();
  // Pedal lines run between the two corners of the band, with their heights, rather than from item
  // to item. The band must therefore still exist here, which is why OnLButtonUp ends the selection
  // tracking only afterwards.
  const bool pedal = tool == kDispatchPedalTool || tool == nv::kToolPedalPlainLine;
  if (pedal && m_pBand && m_pStaffLine) {
    const TScaledPoint start = m_pBand->GetStartRect();
    const TScaledPoint end = m_pBand->GetCurrentRect();
    InsertPedalLine(ClickX(start), PositionAt(start, false), ClickX(end), PositionAt(end, false),
                    tool);
  } else {
    InsertSpanner(tool);
  }
}

void CScoreEditContext::OnLButtonUp() {
  // Only a plain click keeps the press's layout; a drag lays out anew.
  if (m_dragState != kNoDrag) m_clickLayout.reset();
  const TClickScope click(m_inClick);
  EnsurePositionCurrent();
  switch (m_dragState) {
    case kSelectDrag:
      // What the band holds becomes the selection, marked selected.
      RebuildSelection(true, false);
      // The selection may hold the raw pointer that FillBandSelection gave it, so it has to forget
      // the band before the next line destroys it.
      if (m_selection) m_selection->SetBand(nullptr);
      m_pBand.reset();
      ClearRubberBand();
      if (m_pPart) m_pPart->RefreshBars();
      break;
    case kSpannerDrag:
      // The spanner is made only if Insert mode still holds at the release; the tracking ends
      // either way, so no band is left behind.
      if (GetModeWord() & nv::edit_mode::kInsert) FinishSpannerDrag();
      EndSelectionTracking(true);
      break;
    case kZoomDrag:
      if (m_pBand && m_pView)
        m_pView->ZoomToBand(m_pBand->GetStartRect().scaled, m_pBand->GetCurrentRect().scaled);
      EndSelectionTracking(false);
      break;
    case kHandleDrag:
      // No open step means the handle's step was already closed, and then there is nothing to lay
      // out here. Otherwise the bars are refreshed while the step is still open; CloseOpenSteps
      // ends it further down.
      if (m_manager.GetDepth() > 0) {
        if (m_pPart) m_pPart->RefreshBars();
        RefreshPosition();
      }
      break;
    case kTempoDrag:
      if (m_manager.GetDepth() > 0) m_manager.End();
      RebuildPageLines();
      break;
    default: break;
  }
  if (m_pView) m_pView->StopTimer(kAutoScrollTimer);
  // The common end for each kind of drag, and it may run early when MoveHandle loses its handle.
  // The state returns to none before the steps close and the position is refreshed, so neither
  // runs as part of a drag. Velocity drags have no case above and rely on CloseOpenSteps for their
  // End.
  m_dragState = kNoDrag;
  m_guide.SetEraseSkip(3);
  CloseOpenSteps();
  RefreshPosition();
  m_clickLayout.reset();
}

void CScoreEditContext::OnRButtonUp() {
  // The release works from the last point a press or move stored, since the event brings no
  // position of its own here. The state is passed on before it is reset because it tells a
  // zoom-out from a selection.
  EndRightDrag(m_dragPoint.scaled, m_dragState);
  m_dragState = kNoDrag;
}

// A drag the window lost (the button went up elsewhere) leaves steps open:
// they close here, one End for each Begin.
void CScoreEditContext::CloseOpenSteps() {
  while (m_manager.GetDepth() > 0) m_manager.End();
}

void CScoreEditContext::OnMouseLeave() {
  if (m_pTouched) {
    // The highlight must go while the pointer to the item is still held; afterwards nothing would
    // know which item to restore. The move to (-1, -1) then lets the hover tracking see a pointer
    // outside.
    HighlightItem(m_pTouched, false);
    m_pTouched = nullptr;
  }
  OnMouseMove(CPoint(-1, -1), 0);
}

// ---------------------------------------------------------------- timers

void CScoreEditContext::OnTimer(int timer) {
  if (timer == kCaretTimer) {
    BlinkCaret();
    return;
  }
  if (timer == kDeferredUpdateTimer) {
    // Used as a one-shot: the timer is stopped after its first tick, and the next right drag move
    // starts it again.
    UpdateAllViews();
    if (m_pView) m_pView->StopTimer(kDeferredUpdateTimer);
    return;
  }
  if (timer != kAutoScrollTimer || !m_pView) return;
  // Half the overshoot per tick: the farther out, the faster.
  const CRect visible = m_pView->GetVisibleRect();
  // The last stored point stands in for the pointer, so scrolling goes on while the mouse rests
  // outside the window. Left and up stop at the document's edge, where the visible area begins at
  // 0.
  const CPoint at = m_dragPoint.scaled;
  CPoint by(0, 0);
  if (at.x < visible.left && visible.left > 0)
    by.x = (at.x - visible.left) / 2;
  else if (at.x > visible.right)
    by.x = (at.x - visible.right) / 2;
  if (at.y < visible.top && visible.top > 0)
    by.y = (at.y - visible.top) / 2;
  else if (at.y > visible.bottom)
    by.y = (at.y - visible.bottom) / 2;
  // Halving is integer division: 40 beyond the right edge scrolls by 20, while an overshoot of 1
  // gives 0. With no movement left in either direction the timer stops itself.
  if (by.x == 0 && by.y == 0) {
    m_pView->StopTimer(kAutoScrollTimer);
    return;
  }
  m_pView->ScrollTo(CPoint(visible.left + by.x, visible.top + by.y));
  // The mouse has not moved but the page under it has, so the stored point travels with the
  // scroll. Without this the overshoot would shrink on each tick and the scrolling would die out.
  m_dragPoint.OffsetDevice(by, GetZoom());
  UpdateRubberBand(m_dragPoint.scaled);
}

// ---------------------------------------------------------------- Insert mode

void CScoreEditContext::ClickWithTool(const TScaledPoint& point, bool left) {
  // One long chain in which the first matching tool wins, so its order is part of the behaviour.
  // Several palette tools can be selected together: a note or rest tool comes before the dot
  // branch, and the dots then modify the new note instead of being set alone.
  if (IsPreviewActive() || !EnsurePositionCurrent() || !m_pStaffLine) return;
  nv::CPaletteSet& palettes = Palettes();
  const auto selected = [&](int tool) { return palettes.IsToolSelected(tool); };
  const auto selectedIn = [&](int first, int last) {
    return palettes.FindSelectedTool(first, last);
  };
  const bool hidden = IsHiddenSymbolsMode();
  const bool right = !left;
  const int tool = GetCurrentTool();
  const int32_t x = ClickX(point);
  // The hovered item counts only if it reacts to the mode and tool. Otherwise the click is treated
  // as one on empty space, so a note may be inserted where an unrelated item lies.
  TDisplayListItem* touched =
      m_pTouched && m_pTouched->chunk &&
              layout::IsSelectable(*m_pTouched, GetModeWord() & kDispatchModeMask, tool, 0)
          ? m_pTouched
          : nullptr;
  CChunk* chunk = touched ? touched->chunk : nullptr;
  const ChunkTag tag = chunk ? chunk->GetTag() : 0;
  const int32_t dots = selected(nv::kToolDoubleDot) ? 2 : selected(nv::kToolDot) ? 1 : 0;
  const int noteTool = selectedIn(nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote);
  const int restTool = selectedIn(nv::kToolBreveRest, nv::kToolHundredTwentyEighthRest);
  // Answers 1 when the click is above the middle of the touched item and 0 when below or when
  // nothing is touched; articulations and fermatas take their side from it.
  const auto placementAt = [&]() {
    return touched && layout::IsAboveMiddle(*touched, static_cast<int32_t>(PositionAt(point, true)))
               ? 1
               : 0;
  };

  if (const int barline = selectedIn(nv::kToolBarline, nv::kToolDoubleRepeat)) {
    // Kinds count from 1 in tool order: kToolBarline gives 1 and the tool after it 2. A touched
    // barline changes its type, and anything else leads to a new barline at x.
    const int32_t kind = barline - nv::kToolBarline + 1;
    if (tag == tags::kBarline)
      ChangeBarlineType(static_cast<CBarlineChunk&>(*chunk), kind,
                        (touched->layoutFlags & 0x8) != 0);
    else
      InsertBarlineAt(x, kind);
  } else if (selected(nv::kToolStartOfAlternative) && tag == tags::kBarline) {
    InsertEndingStart(static_cast<CBarlineChunk&>(*chunk));
  } else if (selected(nv::kToolEndOfAlternative) && tag == tags::kBarline) {
    InsertEndingEnd(static_cast<CBarlineChunk&>(*chunk));
  } else if (noteTool) {
    const uint32_t pitch = PitchAt(point, false);
    // Leaves without refreshing, since nothing has been changed.
    if (pitch <= kDispatchLowestNote || pitch >= kDispatchHighestNote) return;
    const int32_t code = noteTool - nv::kToolBreveNote + 1;
    // A touched event gets the note added, a touched stem is changed, and empty space gets a new
    // note. A selectable object of some other kind blocks the insertion: none of the three
    // applies.
    if (tag == tags::kVerticalEvent) {
      AddNoteToEvent(static_cast<CVerticalEventChunk&>(*chunk), code, pitch, dots, right, hidden);
    } else if (tag == tags::kStem) {
      ChangeStem(static_cast<CStemChunk&>(*chunk), code, pitch, dots, right, hidden);
    } else if (!chunk) {
      InsertNoteAt(x, code, pitch, dots, right, selected(nv::kToolGraceNote), hidden);
    }
  } else if (restTool) {
    const uint32_t pitch = PitchAt(point, false);
    const int32_t code = restTool - nv::kToolBreveRest + 1;
    if (tag == tags::kVerticalEvent)
      AddRestToEvent(static_cast<CVerticalEventChunk&>(*chunk), code, pitch, dots, hidden);
    else if (tag == tags::kRest)
      ChangeRest(static_cast<CRestChunk&>(*chunk), code, dots, hidden);
    else if (!chunk)
      InsertRestAt(x, code, pitch, dots, hidden);
  } else if (selected(nv::kToolCluster)) {
    if (tag == tags::kStem) AddNoteHead(static_cast<CStemChunk&>(*chunk), PitchAt(point, true));
  } else if (InRanges(tool, kDispatchArticulationTools)) {
    // A head clicked takes the mark on its stem.
    CStemChunk* stem = tag == tags::kStem   ? static_cast<CStemChunk*>(chunk)
                       : tag == tags::kNote ? static_cast<CNoteChunk*>(chunk)->GetStem()
                                            : nullptr;
    if (stem) SetArticulation(*stem, tool, placementAt());
  } else if (tool >= nv::kToolTwoNoteTremolo1 && tool <= nv::kToolTwoNoteTremolo4) {
    if (tag == tags::kStem)
      SetTremolo(static_cast<CStemChunk&>(*chunk), tool - nv::kToolTwoNoteTremolo1 + 1);
  } else if (selected(nv::kToolFermata)) {
    if (IsDurationTag(tag)) SetFermata(static_cast<CDurationChunk&>(*chunk), placementAt());
  } else if (selected(nv::kToolDot) || selected(nv::kToolDoubleDot)) {
    // Reached only when neither a note nor a rest tool is selected, because those branches consume
    // the dots themselves. Double dot has priority when both dot tools are on.
    if (IsDurationTag(tag))
      SetDots(static_cast<CDurationChunk&>(*chunk), selected(nv::kToolDoubleDot) ? 2 : 1);
  } else if (const int accidental = selectedIn(nv::kToolSharp, nv::kToolNatural)) {
    if (tag == tags::kNote) {
      uint8_t code = 0;
      for (const TAccidentalTool& row : kDispatchAccidentals)
        if (row.tool == accidental) code = row.code;
      // The parenthesis is added to the accidental's code and has no effect alone here, since the
      // branch is entered only with one of the accidental tools from sharp to natural.
      if (selected(kDispatchParenthesisTool)) code |= kDispatchParenthesisBit;
      SetAccidental(static_cast<CNoteChunk&>(*chunk), code);
    } else if (CTrillChunkData* trill = chunk ? TrillOf(*chunk) : nullptr) {
      // Trills accept just sharp, flat and natural; a double accidental gives code 0. The
      // parenthesis is not applied to them.
      const uint8_t code = accidental == nv::kToolSharp     ? 0x80
                           : accidental == nv::kToolFlat    ? 0x20
                           : accidental == nv::kToolNatural ? 0x08
                                                            : 0;
      m_manager.Begin(IDS_CHANGE_TRILL_ACCIDENTAL);
      trill->SetAccidentalWithUndo(m_manager, code);
      m_manager.End();
    }
  } else if (selected(nv::kToolGuitarChord)) {
    if (tag == tags::kGuitarChord)
      EditGuitarChord(static_cast<CGuitarChordChunk&>(*chunk), hidden, left);
    else
      InsertGuitarChord(x, hidden);
  } else if (selected(nv::kToolExpression)) {
    EditExpression(x, tag == tags::kExpression ? static_cast<CExpressionChunk*>(chunk) : nullptr);
  } else if (InRanges(tool, kDispatchSimpleSymbolTools)) {
    InsertSimpleSymbol(tool, x, PositionAt(point, false), hidden, chunk);
  } else if (tool == nv::kToolMetronomeMark) {
    InsertTempoMark(x, hidden);
  } else if (tool >= nv::kToolTrebleClef && tool <= nv::kToolBassClefOttavaBassa) {
    InsertClefAt(x, tool, hidden, touched);
  } else if (tool == nv::kToolPercussionClef) {
    MakePercussionStaff();
  } else if (left &&
             (InRanges(tool, kDispatchSpannerTools) || (tool == kDispatchPedalTool && !touched))) {
    // Nothing is inserted yet: the band grows with the moves and FinishSpannerDrag makes the
    // object at the release. The early return skips the refresh, which would disturb a drag that
    // has just begun.
    m_dragState = kSpannerDrag;
    ClearPartSelection();
    StartBand(point);
    return;
  } else if (tool == kDispatchPedalTool && touched) {
    InsertPedalStep(*touched, x);
  } else if (tool == nv::kToolTie) {
    if (tag == tags::kNote) {
      // The highlight is taken off before the edit, while the touched item still belongs to the
      // layout it was drawn from.
      HighlightItem(touched, false);
      TieNote(static_cast<CNoteChunk&>(*chunk), hidden, right);
    }
  } else if (tool == nv::kToolMultipleTie) {
    if (tag == tags::kStem) {
      HighlightItem(touched, false);
      TieChord(static_cast<CStemChunk&>(*chunk), right);
    }
  } else if (tool == nv::kToolGlissando) {
    if (tag == tags::kNote && static_cast<CNoteChunk*>(chunk)->CanGliss()) {
      HighlightItem(touched, false);
      m_manager.Begin(IDS_INSERT_GLISSANDO);
      static_cast<CNoteChunk*>(chunk)->CreateGlissWithUndo(m_manager);
      m_manager.End();
    }
  } else if (tool >= nv::kToolCommonTime && tool <= nv::kToolSixEightTime) {
    // The two zeros stand where the custom tool passes its numerator and denominator; the fixed
    // time signatures are told apart by the tool number alone.
    InsertTimeSignatureAt(x, tool, 0, 0, hidden);
  } else if (tool == nv::kToolCustomTimeSignature) {
    const nv::TToolParams& params = palettes.GetToolParams();
    InsertTimeSignatureAt(x, tool, params.timeNumerator, params.timeDenominator, hidden);
  } else if (tool >= nv::kToolKeyCMajor && tool <= nv::kToolKeyCFlatMajor) {
    InsertKeySignatureAt(x, tool, hidden);
  } else if (InRanges(tool, kDispatchJumpTools)) {
    if (tag == tags::kBarline) InsertJump(static_cast<CBarlineChunk&>(*chunk), tool, hidden);
  } else if (tool == nv::kToolRepeatLastMeasure || tool == nv::kToolMultipleMeasureRest) {
    const uint32_t pitch = PitchAt(point, false);
    if (pitch <= kDispatchBelowStaff || pitch > kDispatchStaffTop) return;
    if (tool == nv::kToolRepeatLastMeasure)
      SetRepeatLastMeasure(x);
    else
      InsertMultiRestAt(x, palettes.GetToolParams().restCount);
  } else if (tool == kDispatchTextTool) {
    // Typing starts: the box stays open until a key or click closes it. A
    // staff hidden in its line takes no text.
    if (!left || (m_pStaffLine && IsLayoutEntryFlagged(*m_pStaffLine))) return;
    // First tries to reopen the text under the pointer. If that leaves no box open, because the
    // item is not one that can be typed into, a new box opens at the click. The raw hovered item
    // is used, not the filtered one.
    if (m_pTouched) OpenTextBoxOnText(point.scaled, m_pTouched);
    if (!HasTextBox()) OpenTextBoxAt(point);
    return;
  } else if (tool == kDispatchLyricTool) {
    if (m_pTouched) OpenLyricBox(m_pTouched, kFirstLyricBox);
    return;
  } else if (!tool && hidden) {
    ToggleObjectVisibility();
  }
  if (m_pBand) return;
  RefreshPosition();
}

// ---------------------------------------------------------------- Delete mode

void CScoreEditContext::DeleteClick(const TScaledPoint& point) {
  if (IsPreviewActive()) return;
  EnsurePositionCurrent();
  nv::CPaletteSet& palettes = Palettes();
  const auto selected = [&](int tool) { return palettes.IsToolSelected(tool); };
  const int tool = GetCurrentTool();
  const bool noTool = tool == 0;
  const int32_t x = ClickX(point);
  TDisplayListItem* touched =
      m_pTouched && m_pTouched->chunk &&
              layout::IsSelectable(*m_pTouched, GetModeWord() & kDispatchModeMask, tool, 0)
          ? m_pTouched
          : nullptr;
  if (touched) {
    CChunk& chunk = *touched->chunk;
    const ChunkTag tag = chunk.GetTag();
    const bool accidentalTool =
        palettes.FindSelectedTool(nv::kToolSharp, nv::kToolParenthesis) != 0;
    const bool noteTool =
        palettes.FindSelectedTool(nv::kToolBreveNote, nv::kToolHundredTwentyEighthNote) != 0;
    const bool restTool =
        palettes.FindSelectedTool(nv::kToolBreveRest, nv::kToolHundredTwentyEighthRest) != 0;
    const bool subPart = noTool && (touched->layoutFlags & kDispatchSubPartFlags);
    // Forgets the touched item before its chunk is deleted, so that no later hover code reaches
    // for it. The lambda works on the local chunk reference, which must not be used after the
    // call.
    const auto deleteWhole = [&](uint32_t step) {
      m_pTouched = nullptr;
      m_manager.Begin(step);
      chunk.DeleteWithUndo(m_manager);
      m_manager.End();
    };
    // The order matters here too: with an accidental tool a note head loses its accidental, and
    // only later branches look at the object as a whole. With no tool, the object itself or the
    // sub-part shown is removed.
    if (accidentalTool && tag == tags::kNote) {
      SetAccidental(static_cast<CNoteChunk&>(chunk), 0);
    } else if (accidentalTool && TrillOf(chunk)) {
      m_manager.Begin(IDS_CHANGE_TRILL_ACCIDENTAL);
      TrillOf(chunk)->SetAccidentalWithUndo(m_manager, 0);
      m_manager.End();
    } else if ((noteTool || noTool) && tag == tags::kStem) {
      m_pTouched = nullptr;
      // With no tool and one of the sub-part flags set, only the clicked chunk is deleted in its
      // own step. Otherwise DeleteNote takes over; the rest branch below splits the same way.
      if (subPart)
        deleteWhole(IDS_DELETE_NOTE);
      else
        DeleteNote(static_cast<CStemChunk&>(chunk));
    } else if ((restTool || noTool) && tag == tags::kRest) {
      m_pTouched = nullptr;
      if (subPart)
        deleteWhole(IDS_DELETE_REST);
      else
        DeleteRest(static_cast<CRestChunk&>(chunk));
    } else if (selected(nv::kToolCluster) && tag == tags::kNote) {
      m_pTouched = nullptr;
      DeleteNoteHead(static_cast<CNoteChunk&>(chunk));
    } else if (tag == tags::kStem && InRanges(tool, kDispatchRemovableArticulations)) {
      // Taking away uses the same tools as adding, but through the list without the sforzandi;
      // with those tools a stem falls through this branch.
      RemoveArticulation(static_cast<CStemChunk&>(chunk), tool);
    } else if (tag == tags::kStem && tool >= nv::kToolTwoNoteTremolo1 &&
               tool <= nv::kToolTwoNoteTremolo4) {
      RemoveTremolo(static_cast<CStemChunk&>(chunk));
    } else if (selected(nv::kToolFermata) && IsDurationTag(tag)) {
      RemoveFermata(static_cast<CDurationChunk&>(chunk));
    } else if ((selected(nv::kToolDot) || selected(nv::kToolDoubleDot)) && IsDurationTag(tag)) {
      // The sign tells SetDots to take away: -1 for the dot tool and -2 for the double dot,
      // against 1 and 2 in Insert mode.
      SetDots(static_cast<CDurationChunk&>(chunk), selected(nv::kToolDoubleDot) ? -2 : -1);
    } else if (tag == tags::kGuitarChord) {
      deleteWhole(IDS_DELETE_GUITAR_CHORD);
    } else if (tag == tags::kBarline &&
               (noTool || palettes.FindSelectedTool(nv::kToolBarline, nv::kToolDoubleRepeat))) {
      m_pTouched = nullptr;
      DeleteBarline(static_cast<CBarlineChunk&>(chunk));
    } else if (selected(nv::kToolStartOfAlternative) && tag == tags::kBarline) {
      HighlightItem(touched, false);
      RemoveEndingStart(static_cast<CBarlineChunk&>(chunk));
    } else if (selected(nv::kToolEndOfAlternative) && tag == tags::kBarline) {
      HighlightItem(touched, false);
      RemoveEndingEnd(static_cast<CBarlineChunk&>(chunk));
    } else if (tool == nv::kToolTie && tag == tags::kNote) {
      HighlightItem(touched, false);
      // The tie is the one that leaves the clicked head. A head without one opens no undo step, so
      // the history gets no empty entry; glissandi are treated alike.
      if (CTieChunkData* tie = static_cast<CNoteChunk&>(chunk).GetTieOut()) {
        m_manager.Begin(IDS_DELETE_TIE);
        tie->DeleteWithUndo(m_manager);
        m_manager.End();
      }
    } else if (tool == nv::kToolGlissando && tag == tags::kNote) {
      if (CGlissChunkData* gliss = static_cast<CNoteChunk&>(chunk).GetGlissOut()) {
        m_manager.Begin(IDS_DELETE_GLISSANDO);
        gliss->DeleteWithUndo(m_manager);
        m_manager.End();
      }
    } else if (tool == nv::kToolMultipleTie && tag == tags::kStem) {
      HighlightItem(touched, false);
      static_cast<CStemChunk&>(chunk).DeleteAllTiesWithUndo(m_manager);
    } else if (noTool || InRanges(tool, kDispatchDeletableSymbolTools)) {
      // The last resort, for objects no branch above claimed: any selectable one without a tool,
      // or with a tool from the deletable list. Other tools leave the object alone.
      deleteWhole(IDS_DELETE_SYMBOL);
    }
    RefreshPosition();
  }
  // These two signs belong to a measure and not to an item, so they are handled outside the
  // touched branch and work from the x taken at the start. The staff line is tested again because
  // the refresh above may have changed it.
  if (m_pStaffLine && selected(nv::kToolRepeatLastMeasure)) ClearRepeatLastMeasure(x);
  if (m_pStaffLine && selected(nv::kToolMultipleMeasureRest)) RemoveMultiRestAt(x);
  RefreshPosition();
}

// ---------------------------------------------------------------- Properties mode

bool CScoreEditContext::PropertiesClick(const TScaledPoint& point) {
  // True means the click is finished. A preview swallows it without opening a dialog.
  if (IsPreviewActive()) return true;
  EnsurePositionCurrent();
  // With no item under the pointer the click is meant for a staff: the first staff line of the
  // current system whose drawn rectangle contains the point, edges included, opens its properties.
  if (!m_pTouched) {
    if (!m_pLine) return false;
    for (const auto& staffLine : m_pLine->GetStaffLines()) {
      const CRect rect = GetStaffLineRect(staffLine.get());
      if (point.scaled.x < rect.left || point.scaled.x > rect.right || point.scaled.y < rect.top ||
          point.scaled.y > rect.bottom)
        continue;
      EditStaffProperties(staffLine->GetStaff(), staffLine.get(), m_pLine);
      return true;
    }
    return false;
  }
  bool handled = false;
  if (m_pTouched->chunk &&
      layout::IsSelectable(*m_pTouched, GetModeWord() & kDispatchModeMask, GetCurrentTool(), 0)) {
    CChunk& chunk = *m_pTouched->chunk;
    // The tag is copied before any dialog runs, so the tests after the table do not read it from a
    // chunk the dialog may have changed or replaced.
    const ChunkTag tag = chunk.GetTag();
    for (const TPropertiesRow& row : kDispatchPropertyDialogs)
      if (row.tag == tag) {
        (this->*row.edit)();
        handled = row.ends;
      }
    if (tag == tags::kArpeggio) {
      EditArpeggioProperties(static_cast<CArpeggioChunk&>(chunk));
      handled = true;
    } else if (CTrillChunkData* trill = TrillOf(chunk)) {
      EditTrillProperties(*trill);
      handled = true;
    } else if (tag == tags::kTempoMark) {
      EditTempoMarkProperties(static_cast<CTempoMarkChunk&>(chunk));
      handled = true;
    } else if (tag == tags::kExpression) {
      // Expressions and guitar chords do not mark the click as handled, so after their dialogs the
      // code runs on to recompute the tempos below and answers false.
      EditExpression(0, static_cast<CExpressionChunk*>(&chunk));
    } else if (tag == tags::kGuitarChord) {
      EditGuitarChord(static_cast<CGuitarChordChunk&>(chunk), IsHiddenSymbolsMode(), true);
    }
  }
  if (handled) return true;
  // Reached by objects whose edit did not end the click, and also by touched items that have no
  // dialog at all. An active tempo controller then needs its positions refreshed to show the new
  // values.
  if (m_pPart && m_pPart->GetSystemManager()) m_pPart->GetSystemManager()->RecomputeTempos();
  if (m_tempoActive) RefreshPosition();
  return false;
}

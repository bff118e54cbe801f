// The edit context's selection after a rubber band or an edit, the end of
// selection drags, the picture of the score for the clipboard and picking
// the palette tool of a clicked object.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "editor/measure_symbol_editing.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor/selection_rect.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/palette_tools.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/dib.h"
#include "platform/draw/clipboard.h"
#include "platform/draw/dc.h"
#include "render/display_list.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// The modes whose items a rubber band selects.
constexpr uint32_t kSelectionBandModeMask = 0x30BF58;
// While a tool is picked from an object the palette's own reaction to a
// tool change (opening a box, a new selection) waits.
constexpr uint32_t kPickToolBusyBit = 0x4000;
constexpr int32_t kPickCustomTimeTool = nv::kToolCustomTimeSignature;
constexpr int32_t kPickCustomGroupTool = nv::kToolCustomRhythmicGroup;
constexpr int32_t kPickRepeatLastTool = nv::kToolRepeatLastMeasure;
constexpr int32_t kPickMultiRestTool = nv::kToolMultipleMeasureRest;
// A right-button zoom steps out by half a zoom step.
constexpr double kRightClickZoomFactor = 0.7071067811865475;
// The view's timers a right drag may have left running.
constexpr int kRightDragScrollTimer = 2;
constexpr int kRightDragUpdateTimer = 4;

// Visits run bar by bar and, within a bar, slot by slot. Missing bars and empty slots are skipped,
// so a visitor gets a valid measure each time; a part without a system manager gives no visits.
template <class Visit>
void ForEachPartMeasure(const CPart& part, Visit visit) {
  const CSystemManager* bars = part.GetSystemManager();
  if (!bars) return;
  for (int b = 0; b < bars->GetSystemCount(); ++b)
    if (const CSystem* bar = bars->GetSystem(b))
      for (int s = 0; s < bar->GetSlotCount(); ++s)
        if (CMeasure* measure = bar->GetMeasure(s)) visit(*measure);
}

void DeselectPartMeasures(const CPart& part) {
  ForEachPartMeasure(part, [](CMeasure& measure) { measure.DeselectAll(); });
}

void UnmarkPartMeasures(const CPart& part) {
  ForEachPartMeasure(part, [](CMeasure& measure) { measure.UnmarkAll(); });
}

// Every staff line of the part with its items (built first where the
// line was not drawn yet).
template <class Visit>
void ForEachPartStaffLine(const CPart& part, Visit visit) {
  // A part without laid-out pages gives no visits, so a selection rebuilt through here stays
  // empty.
  const CPartPages* pages = GetPartPages(part);
  if (!pages) return;
  for (const auto& page : pages->GetPages())
    for (const auto& line : page->GetLines())
      for (const auto& staffLine : line->GetStaffLines()) {
        if (!staffLine->AreItemsBuilt()) staffLine->BuildDisplayList(line->GetBarEntries(), false);
        visit(*page, *staffLine);
      }
}

// Only adds to the set and selects nothing itself, so callers follow it with SelectAll. An event
// goes in before its voices, and voice slots that hold nothing are skipped.
void AddObjectsOfMeasure(TListTriple& selection, const CMeasure& measure) {
  for (CMeasureChunk* chunk : measure.GetChunks()) {
    selection.AddChunk(chunk);
    // The notes and rests of an event are drawn, and selected, apart.
    if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (CDurationChunk* voice = event->GetVoiceChunk(slot)) selection.AddChunk(voice);
  }
}

}  // namespace

// Each press gets a new band object instead of a second Init, so its first GetDragRects again
// reports no previous rectangle. The returned reference ends with the band, at the next start or
// when a drag is ended.
CSelectionRect& CScoreEditContext::StartSelectionBand(const TScaledPoint& at) {
  m_pBand = std::make_unique<CSelectionRect>();
  m_pBand->Init(at);
  return *m_pBand;
}

// Turns a prepared or newly gathered set into the current selection. The old selection is dropped
// in either case: when nothing is found m_selection becomes null and null is returned.
TListTriple* CScoreEditContext::RebuildSelection(bool fromRubberBand, bool fromPart) {
  EnsurePositionCurrent();
  if (m_selection && !m_selection->IsEmpty() && m_pPart) {
    m_pPart->RefreshBars();
    m_selection->ClearItems();
  }
  // A pending set that a caller already prepared is taken as it is; both flags count only when
  // there is none.
  if (!m_pendingSelection && m_pPart) {
    auto pending = std::make_unique<TListTriple>();
    pending->SetBand(m_pBand.get());
    if (fromRubberBand && m_pBand) {
      const uint32_t mode = GetModeWord() & kSelectionBandModeMask;
      const int32_t tool = GetCurrentTool();
      if (const CPartPages* pages = GetPartPages(*m_pPart))
        for (const auto& page : pages->GetPages()) SelectItemsInRect(*page, *pending, mode, tool);
    }
    if (fromPart)
      ForEachPartStaffLine(*m_pPart,
                           [&](const CScorePageLayout&, const CStaffLineLayout& staffLine) {
                             // The chunks' own selected flags decide what is gathered, so the set
                             // can be put together again after the display items were rebuilt.
                             // Items without a chunk are passed over.
                             for (int32_t index : staffLine.GetChunkItems())
                               if (TDisplayListItem* item = staffLine.GetItem(index);
                                   item && item->chunk && item->chunk->IsSelected()) {
                                 pending->AddItem(item);
                                 pending->AddMeasureOf(*item->chunk);
                               }
                           });
    if (!pending->IsEmpty()) m_pendingSelection = std::move(pending);
  }
  // The move leaves m_pendingSelection null, so the next call gathers afresh unless somebody
  // prepares a new set.
  m_selection = std::move(m_pendingSelection);
  if (!m_selection) return nullptr;
  if (m_pBand) m_pBand->UpdateDirection();
  // Chunks are collected before SelectAll so that the selecting covers them too.
  m_selection->CollectChunks(Palettes());
  m_selection->SelectAll();
  return m_selection.get();
}

TListTriple* CScoreEditContext::SelectBarRange(int firstBar, int lastBar, int staff) {
  return SelectBars(firstBar, lastBar, staff, CRect());
}

TListTriple* CScoreEditContext::SelectAll(int firstBar, int lastBar, int staff) {
  // The conditional yields a temporary copy of the band rectangle. SelectBars resets m_selection
  // before it uses the rectangle, so a reference into the old selection would dangle there.
  return SelectBars(firstBar, lastBar, staff, m_selection ? m_selection->GetBandRect() : CRect());
}

// Negative arguments mean no limit on that side, and upper ends are cut to what the part has. With
// 8 bars, -1 and -1 give bars 0 to 7, while 2 and 20 give 2 to 7. With 3 staves, staff 5 gives an
// empty loop from 5 to 2 and null is returned. The previous selection is gone even then.
TListTriple* CScoreEditContext::SelectBars(int firstBar, int lastBar, int staff,
                                           const CRect& rect) {
  EnsurePositionCurrent();
  m_pendingSelection.reset();
  m_selection.reset();
  if (!m_pPart) return nullptr;
  DeselectPartMeasures(*m_pPart);
  const CSystemManager* bars = m_pPart->GetSystemManager();
  if (!bars) return nullptr;
  const int first = firstBar < 0 ? 0 : firstBar;
  const int last =
      lastBar < 0 ? bars->GetSystemCount() - 1 : std::min(lastBar, bars->GetSystemCount() - 1);
  const int firstStaff = staff < 0 ? 0 : staff;
  const int lastStaff =
      staff < 0 ? bars->GetStaffCount() - 1 : std::min(staff, bars->GetStaffCount() - 1);
  auto selection = std::make_unique<TListTriple>();
  selection->SetBandRect(rect);
  for (int s = firstStaff; s <= lastStaff; ++s)
    for (int b = first; b <= last; ++b) {
      const CSystem* bar = bars->GetSystem(b);
      CMeasure* measure = bar ? bar->GetMeasure(s) : nullptr;
      if (!measure) continue;
      selection->AddMeasure(measure);
      AddObjectsOfMeasure(*selection, *measure);
    }
  if (selection->IsEmpty()) return nullptr;
  selection->SelectAll();
  m_selection = std::move(selection);
  return m_selection.get();
}

// With release false only the band and the insert guide go and the selection stays; with release
// true the pending and current sets are dropped as well and the part's measures deselected. The
// guide comes back switched off.
TInsertGuide& CScoreEditContext::EndSelectionTracking(bool release) {
  EnsurePositionCurrent();
  if (release) {
    // The highlights of the items the band went over go with the sets.
    for (const auto* set : {m_pendingSelection.get(), m_selection.get()})
      if (set)
        for (TDisplayListItem* item : set->GetItems()) HighlightItem(item, false);
    // The sets go only after the loop above, which needs their item lists to take the highlights
    // off.
    m_pendingSelection.reset();
    if (m_selection && m_pPart) m_pPart->RefreshBars();
    m_selection.reset();
    if (m_pPart) DeselectPartMeasures(*m_pPart);
  }
  m_pBand.reset();
  ClearRubberBand();
  m_guide.SetOn(false);
  return m_guide;
}

// Finishes a right-button drag by its state. A state other than zooming out or the two selecting
// ones does only the common end: timers stopped, views updated, open operations closed.
void CScoreEditContext::EndRightDrag(CPoint device, int dragState) {
  if (dragState == kZoomOutDrag) {
    const double zoom = GetZoom() > 0 ? GetZoom() : 1.0;
    // The point is divided by the zoom and scaled by 100, then cut to whole numbers: at zoom 1.5,
    // device x 300 becomes 20000. A zoom of zero or less counts as 1.0, which keeps the division
    // valid.
    const CPoint layout(static_cast<int32_t>(device.x / zoom * 100),
                        static_cast<int32_t>(device.y / zoom * 100));
    if (m_pView) m_pView->ZoomAbout(layout, kRightClickZoomFactor);
  } else if (dragState == kSelectDrag || dragState == kSelectPartDrag) {
    // A right-button band selects the measures it spans.
    if (!m_pendingSelection) m_pendingSelection = std::make_unique<TListTriple>();
    m_pendingSelection->ClearItems();
    m_pendingSelection->SetBand(m_pBand.get());
    // Measures are looked up from the band only if the pending set has none, so ones gathered
    // earlier are kept.
    if (m_pBand && m_pendingSelection->GetMeasures().empty() && m_pPart)
      if (const CPartPages* pages = GetPartPages(*m_pPart))
        for (const auto& page : pages->GetPages())
          CollectMeasuresInRect(*page, *m_pendingSelection);
    // The measures are selected whole, and everything in them with them.
    if (TListTriple* selection = RebuildSelection(false, true)) {
      for (CMeasure* measure : selection->GetMeasures()) AddObjectsOfMeasure(*selection, *measure);
      // RebuildSelection has already selected its set, but the objects were added after that, so a
      // second pass is needed to reach them.
      selection->SelectAll();
    }
    EnsurePositionCurrent();
    m_pBand.reset();
    ClearRubberBand();
    // The highlight of the object the drag started on goes.
    if (m_pPart) UnmarkPartMeasures(*m_pPart);
  }
  if (m_pView) {
    m_pView->StopTimer(kRightDragScrollTimer);
    m_pView->StopTimer(kRightDragUpdateTimer);
  }
  // The loop below runs until no operation is open, so it relies on End lowering the depth.
  UpdateAllViews();
  while (m_manager.GetDepth() > 0) m_manager.End();
}

// ---------------------------------------------------------------- picture

bool CScoreEditContext::CopyAreaAsPicture(const CRect& area) {
  // The corners may come in any order, as from a drag up or to the left, and are sorted first. An
  // area without width or height, or with a side above 32767, is refused before anything is drawn.
  const CRect rect(std::min(area.left, area.right), std::min(area.top, area.bottom),
                   std::max(area.left, area.right), std::max(area.top, area.bottom));
  if (rect.Width() <= 0 || rect.Height() <= 0 || rect.Width() > 32767 || rect.Height() > 32767)
    return false;
  m_drawingPicture = true;
  QImage image(rect.Width(), rect.Height(), QImage::Format_RGB888);
  // A new QImage has undefined pixels, so places the score leaves blank need the fill.
  image.fill(Qt::white);
  {
    // The inner block ends the drawing context before the image is converted below.
    CDC dc(&image);
    // Moves the area's corner to the image's origin: for an area from (200,100) to (500,300) the
    // image is 300 by 200 and score point (200,100) lands on pixel (0,0).
    dc.SetViewportOrg(-rect.left, -rect.top);
    Draw(dc, rect);
  }
  m_drawingPicture = false;
  BITMAPINFOHEADER header;
  std::vector<uint8_t> bits;
  nv::ImageToDib24(image, header, bits);
  return nv::CopyDibToClipboard(header, bits);
}

// ---------------------------------------------------------------- tool of an object

std::vector<int32_t> CScoreEditContext::PickToolFromObject(const TScaledPoint& point) {
  EnsurePositionCurrent();
  nv::CPaletteSet& palettes = Palettes();
  palettes.SetModeFlags(kPickToolBusyBit, 0);
  std::vector<int32_t> chosen;
  // Records each tool in the order chosen, the object's main tool first; id 0 stands for no tool
  // and is ignored.
  const auto choose = [&](int32_t tool) {
    if (tool == 0) return;
    palettes.SelectTool(tool);
    chosen.push_back(tool);
  };
  // A touched object wins over the measure under the point. If neither branch finds a tool, the
  // result is empty.
  if (CChunk* chunk = TouchedChunk()) {
    palettes.ClearSelection(false);
    const int32_t tool = chunk->GetToolId();
    // The parameters are filled before the tool is chosen, so it is selected with the object's
    // values: a 6/8 signature gives numerator 6 and denominator 8.
    nv::TToolParams& params = palettes.GetToolParams();
    if (tool == kPickCustomTimeTool) {
      if (auto* time = dynamic_cast<const CTimeSignatureChunk*>(chunk)) {
        const auto [numerator, denominator] = time->GetFraction();
        params.timeNumerator = numerator;
        params.timeDenominator = denominator;
      }
    } else if (tool == kPickCustomGroupTool) {
      // The click lands on one of the tuplet's segments.
      if (auto* segment = dynamic_cast<const CTupletChunk*>(chunk);
          segment && segment->GetTuplet()) {
        const CTupletChunkData* tuplet = segment->GetTuplet();
        params.groupDivisions = tuplet->GetCount();
        params.groupValue = tuplet->GetInTheTimeOf();
      }
    }
    choose(tool);
    // A picked chord is the one the chord tool writes next.
    if (auto* chord = dynamic_cast<const CGuitarChordChunk*>(chunk); chord && m_pSymbolDialogs)
      m_pSymbolDialogs->SetLastGuitarChord(chord->GetChord());
    // Read after the main tool was chosen, so the extra ids are asked for with the mode as it
    // stands then.
    const uint32_t mode = GetModeWord();
    for (int32_t extra :
         {chunk->GetExtraToolId1(mode), chunk->GetExtraToolId2(mode), chunk->GetExtraToolId3(mode)})
      choose(extra);
  } else if (m_pStaffLine) {
    // FindMeasureAtX requires this output, but only the measure is used here.
    int32_t offset = 0;
    CMeasure* measure =
        m_pStaffLine->FindMeasureAtX(StaffLineX(point, m_pStaffLine), offset, false);
    const CSystem* bar = measure ? measure->GetBar() : nullptr;
    // The repeat sign is tested first, so a measure that has it never picks the multiple rest
    // tool.
    if (measure && measure->IsRepeatLast()) {
      palettes.ClearSelection(false);
      choose(kPickRepeatLastTool);
    } else if (bar && bar->GetMeasureCount() > 0) {
      palettes.ClearSelection(false);
      palettes.GetToolParams().restCount = bar->GetMeasureCount();
      choose(kPickMultiRestTool);
    }
  }
  palettes.SetModeFlags(kPickToolBusyBit, kPickToolBusyBit);
  return chosen;
}

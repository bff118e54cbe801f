/*
 * Narrows what a rubber band touched from display items to chunks to measures, and answers
 * questions about the result. The page functions at the end fill the items and measures from the
 * band's document rectangle and do nothing while no band is set. CollectChunks reads the items and
 * CollectMeasures reads the chunks, so each has to run after the list it reads is filled; both
 * replace their own list. FillMeasureBlock then widens the measures to a rectangle. SelectAll and
 * Highlight act on whatever the lists hold at that moment.
 */
#include "editor/selection_set.h"

#include <algorithm>

#include "editor/palette_set.h"
#include "editor/selection_rect.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/item_pools.h"
#include "notation/measure_chunk.h"
#include "render/display_list.h"
#include "render/score_page_layout.h"

namespace {

// A measure without a bar yields the largest int, so it loses to a real index whenever a minimum
// is sought.
int BarIndexOf(const CMeasure& measure) {
  return measure.GetBar() ? measure.GetBar()->GetIndex() : TListTriple::kNoBarIndex;
}

int StaffIndexOf(const CMeasure& measure) {
  return measure.GetStaff() ? measure.GetStaff()->GetIndex() : TListTriple::kNoBarIndex;
}

// Compares addresses, not contents, and scans linearly.
template <typename T>
bool Holds(const std::vector<T*>& list, const T* element) {
  return std::find(list.begin(), list.end(), element) != list.end();
}

}  // namespace

void TListTriple::SetBand(const CSelectionRect* band) {
  m_band = band;
  if (!band) return;
  // This is a snapshot of the scaled points: if the band moves on, the rectangle stays as it was
  // until SetBand runs again. GetBandDocumentRect reads the band afresh and takes the unscaled
  // points instead.
  const CPoint start = band->GetStartRect().scaled;
  const CPoint current = band->GetCurrentRect().scaled;
  m_bandRect = CRect(start.x, start.y, current.x, current.y);
}

void TListTriple::AddMeasure(CMeasure* measure) {
  if (measure && !Holds(m_measures, measure)) m_measures.push_back(measure);
}

void TListTriple::CollectChunks(const nv::CPaletteSet& palettes) {
  m_chunks.clear();
  const uint32_t mode = palettes.GetModeFlags() & nv::edit_mode::kModeMask;
  const int32_t tool = palettes.GetCurrentTool();
  for (TDisplayListItem* item : m_items)
    if (layout::IsSelectable(*item, mode, tool, 0)) m_chunks.push_back(item->chunk);
}

// The tag or the measure-chunk test must come first, because the static casts check nothing
// themselves. Chunks of other kinds add no measure.
void TListTriple::AddMeasureOf(const CChunk& chunk) {
  if (chunk.IsMeasureChunk())
    AddMeasure(static_cast<const CMeasureChunk&>(chunk).GetMeasure());
  else if (chunk.GetTag() == tags::kStem)
    AddMeasure(static_cast<const CDurationChunk&>(chunk).GetMeasure());
}

void TListTriple::CollectMeasures() {
  m_measures.clear();
  for (CChunk* chunk : m_chunks) AddMeasureOf(*chunk);
}

void TListTriple::FillMeasureBlock(const CSystemManager& manager) {
  if (m_measures.empty()) return;
  // The limits start inverted so that the first measure replaces them. Measures at staff 1 bar 4
  // and staff 2 bar 2 give staves 1 to 2 and bars 2 to 4, a block of up to six.
  int firstBar = kNoBarIndex;
  int lastBar = -1;
  int firstStaff = kNoBarIndex;
  int lastStaff = -1;
  for (const CMeasure* measure : m_measures) {
    firstBar = std::min(firstBar, BarIndexOf(*measure));
    lastBar = std::max(lastBar, BarIndexOf(*measure));
    firstStaff = std::min(firstStaff, StaffIndexOf(*measure));
    lastStaff = std::max(lastStaff, StaffIndexOf(*measure));
  }
  // The extent has to be read before this clear, as the list is rebuilt from the model.
  m_measures.clear();
  for (int staffIndex = firstStaff; staffIndex <= lastStaff; ++staffIndex) {
    const CStaff* staff = manager.GetStaff(staffIndex);
    if (!staff) continue;
    for (int barIndex = firstBar; barIndex <= lastBar; ++barIndex) {
      CMeasure* measure = staff->GetMeasure(barIndex);
      // Gaps are skipped, so the block can hold fewer measures than staves times bars.
      if (!measure) continue;
      measure->SetFlag();
      m_measures.push_back(measure);
    }
  }
}

void TListTriple::SelectAll() const {
  for (CChunk* chunk : m_chunks) chunk->Select();
  for (CMeasure* measure : m_measures) measure->SelectWhole();
}

void TListTriple::Highlight(ISelectionHighlighter& editor, bool on) const {
  for (TDisplayListItem* item : m_items) editor.HighlightItem(*item, on, 1);
  for (CMeasure* measure : m_measures) editor.HighlightMeasure(*measure, on);
}

CMeasure* TListTriple::GetFirstMeasure(int staffIndex) const {
  // With a staff given, bestStaff already equals it and only the bar decides. With -1 the staff
  // weighs more than the bar: staff 0 bar 3 beats staff 1 bar 0.
  int bestStaff = staffIndex == -1 ? kNoBarIndex : staffIndex;
  int bestBar = kNoBarIndex;
  CMeasure* first = nullptr;
  for (CMeasure* measure : m_measures) {
    const int staff = StaffIndexOf(*measure);
    if (staffIndex != -1 && staff != staffIndex) continue;
    const int bar = BarIndexOf(*measure);
    if (staff < bestStaff || (staff == bestStaff && bar < bestBar)) {
      bestStaff = staff;
      bestBar = bar;
      first = measure;
    }
  }
  return first;
}

int TListTriple::GetFirstBarIndex() const {
  int first = kNoBarIndex;
  for (const CMeasure* measure : m_measures) first = std::min(first, BarIndexOf(*measure));
  return first;
}

int TListTriple::GetLastBarIndex() const {
  int last = -1;
  for (const CMeasure* measure : m_measures) last = std::max(last, BarIndexOf(*measure));
  return last;
}

int32_t TListTriple::GetCommonVoice() const {
  if (m_chunks.empty()) return kNoChunks;
  const int32_t voice = m_chunks.front()->GetVoice();
  for (const CChunk* chunk : m_chunks)
    if (chunk->GetVoice() != voice) return kMixedVoices;
  return voice;
}

TListTriple TListTriple::Difference(const TListTriple& other) const {
  TListTriple difference;
  for (TDisplayListItem* item : m_items)
    if (!Holds(other.m_items, item)) difference.m_items.push_back(item);
  for (CMeasure* measure : m_measures)
    if (!Holds(other.m_measures, measure)) difference.m_measures.push_back(measure);
  return difference;
}

// Used for page searches, which work in document units rather than in the scaled points kept by
// SetBand.
CRect GetBandDocumentRect(const CSelectionRect& band) {
  const CPoint start = band.GetStartRect().point;
  const CPoint current = band.GetCurrentRect().point;
  return CRect(start.x, start.y, current.x, current.y);
}

void SelectItemsInRect(const CScorePageLayout& page, TListTriple& selection, uint32_t modeFlags,
                       int32_t toolId) {
  if (!selection.GetBand()) return;
  // AddItem does not look for duplicates, so a second search into the same set appends its hits
  // again unless the items are cleared first.
  for (TDisplayListItem* item :
       page.FindItemsInRect(GetBandDocumentRect(*selection.GetBand()), modeFlags, toolId))
    selection.AddItem(item);
}

void CollectMeasuresInRect(const CScorePageLayout& page, TListTriple& selection) {
  if (!selection.GetBand()) return;
  for (CMeasure* measure : page.FindMeasuresInRect(GetBandDocumentRect(*selection.GetBand())))
    selection.AddMeasure(measure);
}

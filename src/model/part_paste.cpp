// Pasting copied measures, staves and bars into a part. Every object made is
// an edit of the caller's step, and the associations record what it was made
// from, so that spanners pasted afterwards find their new ends.
#include <map>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/measure_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/vertical_event_chunk.h"

void CMeasure::PasteTo(CMeasure& target, COperationManager& manager,
                       CPasteAssociationsMap* associations, const TPasteFilter* filter,
                       MeasurePos offset) const {
  if (associations) {
    // The measure where this measure's start lands: spanners pasted later
    // place their markers from it by the offset's remainder within a measure.
    int64_t at = offset;
    // The walk goes both ways: an offset of exactly kMeasureEnd gives the next measure, a negative
    // one an earlier measure. If it runs off the part, nothing is recorded.
    CMeasure* start = &target;
    while (start && at >= kMeasureEnd) {
      start = start->GetNextMeasure();
      at -= kMeasureEnd;
    }
    while (start && at < 0) {
      start = start->GetPrevMeasure();
      at += kMeasureEnd;
    }
    // Recorded under position 0, which is where CSystemManager::PasteTo looks to find the staff
    // that took the content.
    if (start) associations->AssociateMeasure(GetId(), 0, start);
  }
  // A hidden target is revealed only when there are chunks to paste; an empty measure leaves it
  // hidden.
  if (!target.IsShown() && !m_chunks.empty()) target.ShowHide(manager, true);
  // The key signature comes along only when the measures line up exactly; a shifted paste leaves
  // it out.
  if (OwnsKeySignature() && (!filter || filter->AllowsSigns()) && offset == 0)
    m_pKeySignature->PasteInto(target, manager, associations);
  // The chunks' own list changes under nothing here, but a copy keeps the
  // walk safe should a chunk's paste touch this measure.
  const std::vector<CMeasureChunk*> chunks = m_chunks;
  for (const CMeasureChunk* chunk : chunks) {
    int64_t at = int64_t{offset} + chunk->GetPosition();
    CMeasure* into = &target;
    // Only a chunk at the end of its own measure lands on a measure's end.
    while (into &&
           (at > kMeasureEnd || (at == kMeasureEnd && chunk->GetPosition() < kMeasureEnd))) {
      into = into->GetNextMeasure();
      at -= kMeasureEnd;
    }
    // Past the last measure the chunk is dropped; no bar is appended here.
    if (!into) continue;
    // Chunks are not carried back into an earlier measure: one at 100 with offset -150 would land
    // at -50 and goes to 0 instead.
    if (at < 0) at = 0;
    // The chunk is handed a shift, not a position: landing at 0 from position 100 passes -100.
    chunk->PasteInto(*into, manager, associations, filter,
                     static_cast<MeasurePos>(at - chunk->GetPosition()));
  }
}

void CStaff::PasteSpannersTo(CStaff& target, COperationManager& manager,
                             const CPasteAssociationsMap* associations, const TPasteFilter* filter,
                             MeasurePos offset) const {
  // Walks a copy, so the loop holds even if pasting into this same staff changes its list.
  const std::vector<CLongChunkData*> spanners = m_spanners;
  for (const CLongChunkData* spanner : spanners)
    if (spanner) spanner->PasteInto(target, manager, associations, filter, offset);
}

void CStaff::PasteTo(CStaff& target, COperationManager& manager,
                     CPasteAssociationsMap* associations, const TPasteOptions& options,
                     int barIndex) const {
  CSystemManager* bars = target.GetSystemManager();
  if (!bars || barIndex < 0) return;
  const TPasteFilter filter = TPasteFilter::From(options);
  const int count = GetMeasureSlotCount();
  for (int i = 0; i < count; ++i) {
    const CMeasure* measure = GetMeasure(i);
    if (!measure) continue;
    const int at = barIndex + i;
    // Adds bars at the end until the wanted one exists: with 4 bars and at = 5, two are added. If
    // one cannot be added the paste stops, spanners included, and the edits already made stay with
    // the caller's step.
    while (bars->GetSystemCount() <= at)
      if (!bars->InsertSystemUndoable(manager, bars->GetSystemCount(), false)) return;
    CMeasure* into = target.GetMeasure(at);
    if (!into) continue;
    // Only bars that receive a copied measure are cleared; where the source slot is empty the
    // target keeps its content.
    if (options.replace) into->ClearContent(manager, false);
    measure->PasteTo(*into, manager, associations, &filter, 0);
  }
  // Must follow the measures, because spanners find their new ends through the associations those
  // recorded.
  PasteSpannersTo(target, manager, associations, &filter, 0);
}

void CSystemManager::RemapTemplates(COperationManager& manager,
                                    const std::map<int, int>& templateMap) {
  for (CStaff* staff : m_staves) {
    if (!staff) continue;
    // Each staff is looked up once, by the template it has now, so a swap such as 1 to 2 and 2 to
    // 1 works. Templates not in the map, or mapped to themselves, record no edit.
    const auto found = templateMap.find(staff->GetTemplate());
    if (found != templateMap.end() && found->second != found->first)
      staff->SetTemplateUndoable(manager, found->second);
  }
}

int CSystemManager::PasteTo(CSystemManager& target, int index, COperationManager& manager,
                            CPasteAssociationsMap* associations, TPasteOptions& options) const {
  // Remembers where the paste began; index itself is moved on only by the bars' PasteTo calls.
  const int first = index;
  // A bar that fails ends the loop, but the clefs and spanners of what was already pasted are
  // still handled below.
  for (const CSystem* bar : m_bars)
    if (bar && !bar->PasteTo(target, index, manager, associations, &options)) break;
  const TPasteFilter filter = TPasteFilter::From(options);
  // The pasted range is first to index - 1; the test on index skips the fix when no bar was added
  // to it.
  if (filter.AllowsSigns() && index > first) target.FixClefsAroundPaste(manager, first, index - 1);
  for (const CStaff* staff : m_staves) {
    if (!staff || !associations) continue;
    // The staff that took the copied staff's first pasted measure.
    CStaff* into = nullptr;
    for (int i = 0; i < staff->GetMeasureSlotCount() && !into; ++i)
      if (const CMeasure* measure = staff->GetMeasure(i))
        if (CMeasure* pasted = associations->FindAt(measure->GetId(), 0)) into = pasted->GetStaff();
    if (into) staff->PasteSpannersTo(*into, manager, associations, &filter, 0);
  }
  return index;
}

namespace {
constexpr int32_t kPasteWholeRestCode = 2;

// The bar's measures on normal staves each hold a whole rest and are shown.
void FillWithWholeRests(CSystem& bar, COperationManager& manager) {
  for (int i = 0; i < bar.GetSlotCount(); ++i) {
    CMeasure* measure = bar.GetMeasure(i);
    // Measures on an ossia staff get no rest and keep their visibility.
    if (!measure || measure->IsOnOssiaStaff()) continue;
    if (CVerticalEventChunk* ve = InsertVeWithUndo(manager, measure, 0))
      InsertRestWithUndo(manager, ve, 0, kPasteWholeRestCode);
    if (!measure->IsShown()) measure->ShowHide(manager, true);
  }
}
}  // namespace

void CPart::ExpandMultiRests(COperationManager& manager) {
  if (!m_pManager) return;
  // The count is read afresh each round, as the bars inserted below lengthen the part.
  for (int i = 0; i < m_pManager->GetSystemCount(); ++i) {
    CSystem* bar = m_pManager->GetSystem(i);
    const int32_t count = bar ? bar->GetMeasureCount() : 0;
    if (count <= 1) continue;
    const int32_t width = bar->GetStoredWidth();
    // Starts at 1 because the original bar stays as one of the count: a rest of 4 measures inserts
    // three bars, each given the original's stored width.
    for (int32_t n = 1; n < count; ++n)
      if (CSystem* added = m_pManager->InsertSystemUndoable(manager, i + 1, false)) {
        added->ResizeUndoable(manager, width);
        FillWithWholeRests(*added, manager);
      }
    bar->InsertMultiRest(manager, 0);
    FillWithWholeRests(*bar, manager);
  }
}

void CSystemManager::FixClefsAroundPaste(COperationManager& manager, int firstBar, int lastBar) {
  // Links must be fresh first, since the neighbours and clefs read below depend on them.
  RelinkStaves();
  for (CStaff* staff : std::vector<CStaff*>(m_staves)) {
    CMeasure* first = staff ? staff->GetMeasure(firstBar) : nullptr;
    CMeasure* last = staff ? staff->GetMeasure(lastBar) : nullptr;
    CMeasure* before = first ? first->GetPrevMeasure() : nullptr;
    // The clef in effect just before the pasted bars. Without an earlier bar or clef there is
    // nothing to compare with, and the staff is skipped.
    const CClefChunk* earlier = before ? before->GetEndClef() : nullptr;
    if (!earlier || !last) continue;
    const int32_t kind = earlier->GetKind();
    CClefChunk* start = first->GetStartClef();
    // Removes a clef standing in the first pasted measure itself when it merely repeats the one
    // already in effect; a clef carried in from before is not touched.
    if (start && start != earlier && start->GetMeasure() == first && start->GetKind() == kind) {
      start->DeleteWithUndo(manager);
      // Rebuilt now so that the end clef read below no longer depends on the deleted one.
      staff->RebuildClefLinks();
    }
    CMeasure* after = last->GetNextMeasure();
    const CClefChunk* carried = after ? after->GetStartClef() : nullptr;
    // True when the bar after the paste has no clef of its own and takes a different one from the
    // pasted bars. If the staff was in treble and the paste ends in bass, that bar gets a treble
    // clef, so the music after it reads as before.
    if (carried && carried == last->GetEndClef() && carried->GetMeasure() != after &&
        carried->GetKind() != kind) {
      if (CClefChunk* clef = InsertClefWithUndo(manager, after, 0, manager.NewObjectId()))
        clef->SetKindWithUndo(manager, kind);
      staff->RebuildClefLinks();
    }
  }
}

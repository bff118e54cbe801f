/*
 * Carries out the structural edits of a score part on the model, then rebuilds its layout. The
 * commands first check the pieces of the position they need and return early when one is missing,
 * so a refused command leaves no undo step behind. The line, staff and ossia edits go through the
 * operation manager, and the part is laid out again only after the edit is complete. Removing a
 * staff or a part opens no step here, but leaves that to the model call it makes. The two
 * predicates at the end answer what the current line and staff line allow.
 */
#include "editor/system_staff_commands.h"

#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/item_pools.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "platform/string_ids.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {
// The measures of the part's first bar order their events again; each
// staff's following measures follow.
void InvalidateFirstBar(COperationManager& manager, CPart& part) {
  CSystem* first = part.GetSystemManager() ? part.GetSystemManager()->GetFirstSystem() : nullptr;
  if (!first) return;
  // A slot may hold no measure, so each one is tested before it is invalidated.
  for (int slot = 0; slot < first->GetSlotCount(); ++slot)
    if (CMeasure* measure = first->GetMeasure(slot)) measure->Invalidate(manager, false, false);
}

// The ossia span whose segment on the staff line reaches over x.
CLongChunkData* FindOssiaSpanAt(CStaffLineLayout& staffLine, const CSystemLineLayout* line,
                                int32_t x) {
  // The search below reads display items, which are built on demand. Without a line there are no
  // bar entries to build from, and only items that already exist are searched.
  if (!staffLine.AreItemsBuilt() && line) staffLine.BuildDisplayList(line->GetBarEntries(), false);
  for (int32_t index : staffLine.GetChunkItems()) {
    const TDisplayListItem* item = staffLine.GetItem(index);
    if (!item || !item->chunk || item->chunk->GetTag() != tags::kOssiaSegment) continue;
    // Both edges count as inside: a segment from 100 to 250 is hit at x = 100 and at x = 250.
    // Where two segments share an edge, the one that comes first in the item list wins.
    if (x < item->left || x > item->right) continue;
    if (auto* segment = dynamic_cast<CLongChunk*>(item->chunk)) return segment->GetData();
  }
  return nullptr;
}

int32_t TextWidth(const TStructurePosition& at) {
  return at.page ? at.page->GetPrintableWidth() : CSystem::kDefaultWidth;
}

// A new bar at the index, as wide as the page's text, with the parameters
// of the neighbour.
CSystem* InsertFullWidthBar(COperationManager& manager, const TStructurePosition& at, int index,
                            CSystem& neighbour) {
  CSystem* bar = at.part->GetSystemManager()->InsertSystemUndoable(manager, index, true);
  if (!bar) return nullptr;
  neighbour.CopyParamsTo(*bar, manager, /*keepTopOffset=*/false);
  bar->ShowMeasuresShownIn(manager, neighbour);
  // The resize follows the copy of the parameters, so the width the bar ends up with is the
  // text's, whatever the copy brought over.
  bar->ResizeUndoable(manager, TextWidth(at));
  return bar;
}
}  // namespace

bool InsertSystemBelow(COperationManager& manager, const TStructurePosition& at) {
  CSystem* last = at.line && at.part ? at.line->GetLastBar() : nullptr;
  if (!last || !at.part->GetSystemManager()) return false;
  manager.Begin(IDS_INSERT_SYSTEM_BELOW);
  // The index is one past the line's last bar: with a last bar at 4 the new one goes in at 5.
  InsertFullWidthBar(manager, at, last->GetIndex() + 1, *last);
  InvalidateFirstBar(manager, *at.part);
  manager.End();
  at.part->Relayout();
  return true;
}

bool InsertSystemAbove(COperationManager& manager, const TStructurePosition& at) {
  CSystem* first = at.line && at.part ? at.line->GetFirstBar() : nullptr;
  if (!first || !at.part->GetSystemManager()) return false;
  manager.Begin(IDS_INSERT_SYSTEM_ABOVE);
  // The new bar takes the index of the line's first bar and so stands before it. The signs can
  // move only once that bar exists, hence the test of the result.
  if (CSystem* bar = InsertFullWidthBar(manager, at, first->GetIndex(), *first))
    first->MoveOpeningSignsTo(manager, *bar);
  InvalidateFirstBar(manager, *at.part);
  manager.End();
  at.part->Relayout();
  return true;
}

bool RemoveSystemLine(COperationManager& manager, const TStructurePosition& at) {
  CSystemManager* bars = at.part ? at.part->GetSystemManager() : nullptr;
  if (!at.line || !bars || !at.line->GetFirstBar()) return false;
  CSystem* bar = at.line->GetFirstBar();
  // The end of the line is noted before anything is deleted. The loop stops there, so the bars of
  // the following line stay.
  const CSystem* last = at.line->GetLastBar();
  manager.Begin(IDS_DELETE_SYSTEM);
  while (bar) {
    // The successor is read before the bar is deleted, since the bar can't be asked afterwards.
    CSystem* next = bar == last ? nullptr : bar->GetNextSystem();
    // The count is read afresh for each bar. If a line of three bars is the whole part, two are
    // deleted at counts 3 and 2, and the third is cleared at count 1.
    if (bars->GetSystemCount() < 2) {
      // The part keeps its one bar, emptied.
      bar->ClearForDelete(manager);
      break;
    }
    bar->Delete(manager);
    bar = next;
  }
  InvalidateFirstBar(manager, *at.part);
  manager.End();
  at.part->Relayout();
  return true;
}

bool InsertStaffNextTo(COperationManager& manager, const TStructurePosition& at, bool below) {
  if (!at.part || !at.line || !at.staffLine) return false;
  manager.Begin(below ? IDS_INSERT_STAFF_BELOW : IDS_INSERT_STAFF_ABOVE);
  at.line->InsertStaff(manager, *at.staffLine, below, CStaff::kNormal, 0);
  InvalidateFirstBar(manager, *at.part);
  manager.End();
  at.part->Relayout();
  return true;
}

bool RemoveCurrentStaff(COperationManager& manager, const TStructurePosition& at) {
  if (!at.part || !at.staffLine) return false;
  at.staffLine->DeleteStaffUndoable(manager);
  at.part->Relayout();
  return true;
}

bool RemoveOssiaAt(COperationManager& manager, const TStructurePosition& at, int32_t x) {
  if (!at.part || !IsOssiaStaffLine(at.staffLine)) return false;
  CStaff* staff = at.staffLine->GetStaff();
  CLongChunkData* span = FindOssiaSpanAt(*at.staffLine, at.line, x);
  // The span was found through the layout, so the staff must confirm by id that it still owns it.
  // This is settled before the step begins.
  if (!span || !staff->FindLongChunkData(span->GetId())) return false;
  manager.Begin(IDS_DELETE_OSSIA);
  span->DeleteWithUndo(manager);
  // A false answer means the staff has no further use, and it goes within the same step, so a
  // single undo brings back span and staff together.
  if (!staff->UpdateOssiaMeasures(manager)) staff->Delete(manager);
  manager.End();
  at.part->Relayout();
  return true;
}

int RemovePart(COperationManager& manager, CScore& score, CPart& current) {
  const int index = score.GetPartIndex(&current);
  if (score.GetPartCount() < 2 || index < 0) return -1;
  score.DeletePartUndoable(&current, manager);
  // The part before the removed one becomes current: removing index 2 answers 1. Removing index 0
  // answers 0, which is then the part that followed it.
  return index > 0 ? index - 1 : 0;
}

bool CanRemoveStaff(const CSystemLineLayout* line) {
  return line && line->CountVisibleStaffLines() > 1;
}

bool IsOssiaStaffLine(const CStaffLineLayout* staffLine) {
  // Every staff that is not normal counts as an ossia staff here. A missing staff line or staff
  // answers false.
  return staffLine && staffLine->GetStaff() && !staffLine->GetStaff()->IsNormal();
}

/*
 * Lays out a part as a row of bars and then finds places in it by horizontal offset. In the first
 * pass NewSystemBar makes one bar per NIFF system, and SetupStaff shows its staves and sets its
 * width. After ResetSystems the second pass steps through the same systems with NextSystem and
 * NextStaff, while FindOrSplitBarline cuts the bars and FindPlace turns offsets into positions.
 * Both passes share m_system, which indexes m_firstBars and m_staffRects alike, and both rely on
 * the stored bar widths as the ruler for offsets.
 */
#include "interchange/niff/niff_score_builder.h"

#include <algorithm>
#include <cstdlib>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"

CNiffScoreBuilder::CNiffScoreBuilder(CScore& score, CPart& part, COperationManager& manager)
    : m_score(score), m_part(part), m_manager(manager), m_bars(*part.GetSystemManager()) {
  m_manager.Begin(0);
}

CNiffScoreBuilder::~CNiffScoreBuilder() {
  Finish();
}

void CNiffScoreBuilder::Finish() {
  if (m_finished) return;
  // Set before the work, so the destructor's call after an explicit Finish does nothing. The two
  // removals record their changes with the manager and therefore have to come before End.
  m_finished = true;
  for (CStaff* staff : m_bars.GetStaves()) {
    staff->RebuildClefLinks();
    staff->RelinkKeySignatures();
  }
  m_bars.PropagateTimeSignatures();
  m_score.RelayoutParts(nullptr);
  for (CStaff* staff : m_bars.GetStaves()) staff->RemoveRedundantKeySignatures(m_manager);
  m_part.RemoveRedundantClefs(m_manager);
  m_manager.End();
}

// ---- structure ----

void CNiffScoreBuilder::HideNewMeasures(CStaff* staff) {
  // A staff first met in a later system must not appear in the earlier ones, so its measures start
  // hidden and SetupStaff shows the one it needs.
  for (CSystem* bar : m_bars.GetSystems())
    if (CMeasure* measure = bar->GetMeasure(staff->GetIndex())) measure->SetShown(false);
}

void CNiffScoreBuilder::NewSystemBar() {
  CSystem* bar = nullptr;
  // The first NIFF system takes over the part's own first bar; later ones are appended at the end.
  if (m_firstBars.empty()) {
    bar = m_bars.GetFirstSystem();
  } else {
    bar = m_bars.InsertSystem(m_manager.NewObjectId(), m_manager.NewObjectId(),
                              m_bars.GetSystemCount(), false);
  }
  if (!bar) return;
  // The system's staves give the bar its width; a default width wider than
  // they are would leave an empty bar after the system's last barline.
  bar->SetWidth(0);
  // Every staff known so far gets a hidden measure. Staves that this system lacks stay hidden, and
  // NextStaff passes over them.
  for (int slot = 0; slot < m_bars.GetStaffCount(); ++slot) {
    CMeasure* measure = bar->GetMeasure(slot);
    if (!measure) {
      measure = new CMeasure(m_manager.NewObjectId());
      measure->Attach(bar, m_bars.GetStaff(slot));
    }
    measure->SetShown(false);
  }
  m_firstBars.push_back(bar);
  m_staffRects.emplace_back();
  m_system = int(m_firstBars.size()) - 1;
}

bool CNiffScoreBuilder::SetupStaff(int index, const TNiffRect& scaled) {
  if (index < 0 || index >= kMaxStaves || m_system < 0) return false;
  CSystem* bar = m_firstBars[size_t(m_system)];
  // Staff IDs may leave gaps: index 2 in a part of one staff adds staves 1 and 2, of which only 2
  // is shown below.
  while (m_bars.GetStaffCount() <= index) {
    CStaff* staff =
        m_bars.InsertStaff(m_manager.NewObjectId(), CStaff::kNormal, m_bars.GetStaffCount());
    if (!staff) return false;
    staff->CreateMissingMeasures(m_manager);
    HideNewMeasures(staff);
  }
  CMeasure* measure = bar->GetMeasure(index);
  if (!measure) return false;
  measure->SetShown(true);
  // Five lines enclose four spaces, so a height of 40 gives a line distance of 10; heights under 4
  // still give 1.
  measure->SetParam(CMeasure::kParamLineDistance, std::max(1, scaled.Height() / 4));
  bar->SetWidth(std::max(bar->GetStoredWidth(), scaled.Width()));
  m_staffRects[size_t(m_system)][index] = scaled;
  return true;
}

void CNiffScoreBuilder::SetSystemParams(int32_t leftIndent, int32_t rightOffset) {
  if (m_system < 0) return;
  CSystem* bar = m_firstBars[size_t(m_system)];
  bar->SetParam(CSystem::kParamLeftIndent, leftIndent);
  bar->SetParam(CSystem::kParamSecondOffset, rightOffset);
}

void CNiffScoreBuilder::SetStaffDistances(int index, int32_t above, int32_t below) {
  if (m_system < 0) return;
  if (CMeasure* measure = m_firstBars[size_t(m_system)]->GetMeasure(index)) {
    measure->SetParam(CMeasure::kParamTopDistance, std::max(0, above));
    measure->SetParam(CMeasure::kParamBottomDistance, std::max(0, below));
  }
}

void CNiffScoreBuilder::NextSystem() {
  // At the last system the index stays put. The staff goes back to -1 in either case, so that
  // NextStaff starts from staff 0.
  if (m_system < int(m_firstBars.size()) - 1) ++m_system;
  m_staff = -1;
}

bool CNiffScoreBuilder::NextStaff() {
  CSystem* bar = SystemFirstBar();
  if (!bar) return false;
  for (int index = m_staff + 1; index < bar->GetSlotCount(); ++index)
    if (const CMeasure* measure = bar->GetMeasure(index); measure && measure->IsShown()) {
      m_staff = index;
      return true;
    }
  // Standing past the last slot makes a repeated call fail again instead of starting over.
  m_staff = bar->GetSlotCount();
  return false;
}

TNiffRect CNiffScoreBuilder::StaffRect(int index) const {
  if (m_system < 0) return {};
  const auto& rects = m_staffRects[size_t(m_system)];
  const auto found = rects.find(index);
  return found == rects.end() ? TNiffRect{} : found->second;
}

CSystem* CNiffScoreBuilder::SystemFirstBar() const {
  return m_system >= 0 && m_system < int(m_firstBars.size()) ? m_firstBars[size_t(m_system)]
                                                             : nullptr;
}

CSystem* CNiffScoreBuilder::SystemEnd() const {
  // Null for the last system, which lets the loops over its bars run to the end of the part.
  return m_system + 1 < int(m_firstBars.size()) ? m_firstBars[size_t(m_system + 1)] : nullptr;
}

CMeasure* CNiffScoreBuilder::CurrentMeasure(CSystem* bar) const {
  return bar && m_staff >= 0 ? bar->GetMeasure(m_staff) : nullptr;
}

// ---- placing ----

TNiffPlace CNiffScoreBuilder::FindPlace(int64_t x) const {
  // Adds up bar widths until the offset falls inside a bar. With widths of 100 and 80, offset 130
  // lies 30 into the second bar, 100 is that bar's start, and 180 is beyond the system and gives
  // an empty place.
  CSystem* bar = SystemFirstBar();
  if (!bar) return {};
  const CSystem* end = SystemEnd();
  int64_t start = 0;
  // Offsets before the first bar belong to its start.
  x = std::max<int64_t>(x, 0);
  for (; bar && bar != end; bar = bar->GetNextSystem()) {
    const int64_t width = bar->GetStoredWidth();
    // The test for equality lets a bar of zero width take an offset at its very start, which the
    // range test alone would refuse.
    if (x == start || (x > start && x < start + width)) {
      TNiffPlace place;
      place.bar = bar;
      place.measure = CurrentMeasure(bar);
      const int64_t position = place.measure ? place.measure->PositionFromX(int32_t(x - start)) : 0;
      place.position = MeasurePos(std::clamp<int64_t>(position, 0, kMeasureEnd));
      return place;
    }
    start += width;
  }
  return {};
}

CBarlineChunk* CNiffScoreBuilder::FindOrSplitBarline(int64_t x) {
  CSystem* bar = SystemFirstBar();
  if (!bar) return nullptr;
  const CMeasure* first = bar->FindFirstShownMeasure();
  // One line distance of the first shown staff is the slack for matching a barline that is already
  // there.
  const int64_t tolerance = first ? first->GetParam(CMeasure::kParamLineDistance) : 0;
  const CSystem* end = SystemEnd();
  int64_t start = 0;
  for (; bar && bar != end; bar = bar->GetNextSystem()) {
    const int64_t width = bar->GetStoredWidth();
    // Edges are tried before splitting, so barlines drawn slightly apart on several staves do not
    // cut off slivers. With a slack of 10 and a bar from 0 to 200, offset 195 takes the right
    // barline, while 120 splits the bar into 120 and 80.
    if (std::llabs(start - x) <= tolerance) return bar->GetBarline(true);
    if (std::llabs(start + width - x) <= tolerance) return bar->GetBarline(false);
    if (x > start && x < start + width) {
      CSystem* added = m_bars.InsertSystem(m_manager.NewObjectId(), m_manager.NewObjectId(),
                                           bar->GetIndex() + 1, false);
      if (!added) return nullptr;
      for (int slot = 0; slot < m_bars.GetStaffCount(); ++slot) {
        CMeasure* measure = added->GetMeasure(slot);
        if (!measure) {
          measure = new CMeasure(m_manager.NewObjectId());
          measure->Attach(added, m_bars.GetStaff(slot));
        }
        // The new bar continues the old one, so it shows the same staves with the same distances.
        if (const CMeasure* old = bar->GetMeasure(slot)) {
          measure->SetShown(old->IsShown());
          for (int p = CMeasure::kParamTopDistance; p <= CMeasure::kParamLineDistance; ++p)
            measure->SetParam(p, old->GetParam(p));
        }
      }
      // The two widths add up to the old one, so offsets further right still fall where they did.
      added->SetWidth(int32_t(start + width - x));
      bar->SetWidth(int32_t(x - start));
      return bar->GetBarline(false);
    }
    start += width;
  }
  return nullptr;
}

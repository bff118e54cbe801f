/*
 * Runs one bar of a part: a row of measure slots, one per staff, with links to its barlines and
 * time signature. The bar deletes the measures in its slots, while barlines and signature can be
 * shared with other bars and are only told when it goes. Undoable edits pass operations to the
 * operation manager; plain setters change the fields at once. Loading takes two steps: ReadBody
 * keeps ids and empty slots, then Link fills in the pointers. SetMeasure, TakeMeasure and
 * ReorderMeasures mark the settled duration as stale, which MeasureDurationChanged relies on.
 */
#include "model/system.h"

#include <algorithm>
#include <map>
#include <utility>

#include "history/operation_manager.h"
#include "history/staff_operations.h"
#include "history/system_operations.h"
#include "history/time_signature_operations.h"
#include "model/bar_spacing.h"
#include "model/measure.h"
#include "model/measure_layout.h"
#include "model/midi_services.h"
#include "model/part.h"
#include "model/paste_options.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/time_signature_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
// Reference groups of a loaded bar.
constexpr size_t kSystemMeasureGroup = 0;
constexpr size_t kSystemPartGroup = 1;
constexpr size_t kBarlineGroup = 2;  // start, end
constexpr size_t kTimeSignatureGroup = 3;
// Link checks the group count before it looks into the barline or measure group, since a bar not
// read from a file may have no groups.
constexpr size_t kSystemGroupCount = 4;

// Null for a bar outside any score as well as for a score without MIDI services, so callers need
// only one test.
IMidiServices* BarMidiServices(const CSystem& bar) {
  const CScore* score = bar.GetScore();
  return score ? score->GetMidiServices() : nullptr;
}
}  // namespace

// Makes one empty slot per staff; the measures come later through SetMeasure or an Init method. A
// negative staff count gives a bar without slots.
CSystem::CSystem(ObjectId id, int staffCount, CSystemManager* manager, int index)
    : CScoreObject(tags::kSystem, id),
      m_index(index),
      m_pManager(manager),
      m_measures(static_cast<size_t>(std::max(staffCount, 0)), nullptr) {}

CSystem::~CSystem() {
  // The pointer is cleared before the signature hears of the end, so the bar no longer names it
  // while that call runs.
  if (CTimeSignatureChunk* signature = std::exchange(m_pTimeSignature, nullptr))
    signature->ForgetDestroyedBar(this);
  // Barlines are told, not deleted, because each may still bound the neighbouring bar.
  if (CBarlineChunk* start = m_pStartBarline) start->DetachSystem(this, nullptr);
  if (CBarlineChunk* end = m_pEndBarline) end->DetachSystem(this, nullptr);
  // The slots own their measures, so one that must outlive the bar has to leave its slot first, as
  // TakeMeasure does.
  for (CMeasure* measure : m_measures) delete measure;
}

CPart* CSystem::GetPart() const {
  return m_pManager ? m_pManager->GetPart() : nullptr;
}

CScore* CSystem::GetScore() const {
  CPart* part = GetPart();
  return part ? part->GetScore() : nullptr;
}

bool CSystem::IsFirstSystem() const {
  return m_pManager && m_pManager->GetFirstSystem() == this;
}

CSystem* CSystem::GetNextSystem() const {
  // If there is an end barline, its answer stands, even a null one; the manager's list is asked
  // only when there is none.
  if (m_pEndBarline) return m_pEndBarline->GetBarAfter();
  return m_pManager ? m_pManager->GetSystem(m_index + 1) : nullptr;
}

CSystem* CSystem::GetPrevSystem() const {
  if (m_pStartBarline) return m_pStartBarline->GetBarBefore();
  return m_pManager ? m_pManager->GetSystem(m_index - 1) : nullptr;
}

bool CSystem::StartsWithPageBreak() const {
  return m_pStartBarline && m_pStartBarline->GetParam(CBarlineChunk::kParamBreak) == kBreakPage;
}

// Joined means that no line may break at the start barline, the same setting that makes
// GetTotalWidth add bars together.
bool CSystem::StartsJoined() const {
  return m_pStartBarline && m_pStartBarline->GetParam(CBarlineChunk::kParamBreak) == kBreakNever;
}

// ---------------------------------------------------------------- measures

CMeasure* CSystem::GetMeasure(int staffIndex) const {
  if (staffIndex < 0 || staffIndex >= GetSlotCount()) return nullptr;
  return m_measures[static_cast<size_t>(staffIndex)];
}

void CSystem::SetMeasure(int staffIndex, CMeasure* measure) {
  if (staffIndex < 0) return;
  // The row grows when needed, with empty slots in between: index 5 in a bar of 3 slots makes 6,
  // of which 3 and 4 stay null.
  if (staffIndex >= GetSlotCount()) m_measures.resize(static_cast<size_t>(staffIndex) + 1);
  // A measure that stood here is neither deleted nor told, so it must be taken out first if it is
  // still wanted or has to be freed.
  m_measures[static_cast<size_t>(staffIndex)] = measure;
  // The longest measure may just have come or gone, so the next duration change has to look at all
  // slots.
  m_durationSettled = false;
  if (measure) measure->SetBar(this, measure->IsShown());
}

// Empties the slot and hands the measure to the caller, who owns it from then on. The measure's
// own link to this bar is not touched here.
CMeasure* CSystem::TakeMeasure(int staffIndex) {
  if (staffIndex < 0 || staffIndex >= GetSlotCount()) return nullptr;
  m_durationSettled = false;
  return std::exchange(m_measures[static_cast<size_t>(staffIndex)], nullptr);
}

int CSystem::FindMeasure(const CMeasure* measure) const {
  if (!measure) return -1;
  auto it = std::find(m_measures.begin(), m_measures.end(), measure);
  return it == m_measures.end() ? -1 : static_cast<int>(it - m_measures.begin());
}

CMeasure* CSystem::FindMeasureById(ObjectId id, int* index) const {
  for (int i = 0; i < GetSlotCount(); ++i) {
    CMeasure* measure = m_measures[static_cast<size_t>(i)];
    if (measure && measure->GetId() == id) {
      if (index) *index = i;
      return measure;
    }
  }
  // Not found is reported as the slot count, one past the last slot; GetNormalMeasure does the
  // same.
  if (index) *index = GetSlotCount();
  return nullptr;
}

CMeasure* CSystem::GetMeasureBelowOf(const CMeasure* measure, bool shownOnly) const {
  const int slot = FindMeasure(measure);
  // FindMeasure answers -1 for a measure of another bar; without this test the walk would start at
  // slot 0 and answer the top measure.
  if (slot < 0) return nullptr;
  for (int i = slot + 1; i < GetSlotCount(); ++i)
    if (CMeasure* below = GetMeasure(i); below && (!shownOnly || below->IsShown())) return below;
  return nullptr;
}

CMeasure* CSystem::GetMeasureAboveOf(const CMeasure* measure, bool shownOnly) const {
  // No such test is needed going up: from -1 the walk starts at -2 and ends at once.
  for (int i = FindMeasure(measure) - 1; i >= 0; --i)
    if (CMeasure* above = GetMeasure(i); above && (!shownOnly || above->IsShown())) return above;
  return nullptr;
}

CMeasure* CSystem::GetNormalMeasure(int n, int* slot) const {
  for (int i = 0; i < GetSlotCount(); ++i) {
    CMeasure* measure = GetMeasure(i);
    // The countdown is the last test, so empty slots and ossia measures do not use up n. With
    // slots normal, ossia, normal, n = 1 gives slot 2.
    if (!measure || measure->IsOnOssiaStaff() || n-- != 0) continue;
    if (slot) *slot = i;
    return measure;
  }
  if (slot) *slot = GetSlotCount();
  return nullptr;
}

CStaff* CSystem::GetMeasureStaff(int staffIndex) const {
  const CMeasure* measure = GetMeasure(staffIndex);
  return measure ? measure->GetStaff() : nullptr;
}

int CSystem::CountShownNormalMeasures() const {
  return static_cast<int>(
      std::count_if(m_measures.begin(), m_measures.end(),
                    [](const CMeasure* m) { return m && m->IsShown() && !m->IsOnOssiaStaff(); }));
}

bool CSystem::HasShownMeasureFrom(int staffIndex) const {
  // A start below zero counts as the top slot; a start past the last slot finds nothing.
  for (int i = std::max(staffIndex, 0); i < GetSlotCount(); ++i)
    if (const CMeasure* measure = GetMeasure(i); measure && measure->IsShown()) return true;
  return false;
}

bool CSystem::IsAllHidden() const {
  return !HasShownMeasureFrom(0);
}

CMeasure* CSystem::FindFirstShownMeasure() const {
  for (CMeasure* measure : m_measures)
    if (measure && measure->IsShown()) return measure;
  return nullptr;
}

CMeasure* CSystem::FindLastShownMeasure() const {
  for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it)
    if (*it && (*it)->IsShown()) return *it;
  return nullptr;
}

bool CSystem::IsAnyMeasureWholeSelected() const {
  return std::any_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return m && m->IsWholeSelected(); });
}

// A staff index of -1 takes the measures of all staves. The list is added to, not emptied, so
// several bars can fill the same one.
void CSystem::CollectStaffMeasures(std::vector<CMeasure*>& list, int staffIndex) const {
  for (int i = 0; i < GetSlotCount(); ++i)
    if (CMeasure* measure = GetMeasure(i); measure && (staffIndex == -1 || staffIndex == i))
      list.push_back(measure);
}

// Puts the measures in the order of a new staff list, one slot per staff; a staff without a
// measure here gets a null slot. A measure without a staff, or whose staff is not in the list, is
// deleted.
void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves) {
  std::vector<CMeasure*> reordered(staves.size(), nullptr);
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    // A staff knows its place in the list (the list confirms it), so that a
    // part of thousands of staves is not searched for each measure.
    const CStaff* staff = measure->GetStaff();
    const int numbered = staff ? staff->GetIndex() : -1;
    // Stays one past the end unless the staff turns up in the list, and that value is what sends
    // the measure to deletion below.
    size_t at = staves.size();
    if (numbered >= 0 && static_cast<size_t>(numbered) < staves.size() &&
        staves[static_cast<size_t>(numbered)] == staff)
      at = static_cast<size_t>(numbered);
    else if (staff)
      at = static_cast<size_t>(std::find(staves.begin(), staves.end(), staff) - staves.begin());
    if (at < staves.size())
      reordered[at] = measure;
    else
      delete measure;
  }
  m_measures = std::move(reordered);
  m_durationSettled = false;
}

// Fills the bar with a fresh, shown measure for each staff. Each goes into its slot before its
// staff takes it, so it already knows its bar by then. Measures that were in the slots before are
// dropped without being deleted.
void CSystem::InitFromStaves(CSystemManager* manager, const std::vector<CStaff*>& staves, int index,
                             int32_t width) {
  m_pManager = manager;
  m_index = index;
  SetWidth(width);
  m_measures.assign(staves.size(), nullptr);
  for (size_t i = 0; i < staves.size(); ++i) {
    auto* measure = new CMeasure(manager->NewId());
    SetMeasure(static_cast<int>(i), measure);
    measure->SetShown(true);
    staves[i]->InsertMeasureAt(index, measure);
  }
}

// The same for a bar of one staff at index 0, with a measure id chosen by the caller instead of a
// new one from the manager.
void CSystem::InitSingleStaff(CSystemManager* manager, CStaff* staff, ObjectId measureId,
                              int32_t width) {
  m_pManager = manager;
  m_index = 0;
  SetWidth(width);
  m_measures.assign(1, nullptr);
  auto* measure = new CMeasure(measureId);
  SetMeasure(0, measure);
  measure->SetShown(true);
  staff->InsertMeasureAt(0, measure);
}

bool CSystem::IsEmpty() const {
  // Only the first bar under a signature counts as holding it; a later bar that merely shares it
  // can still be empty.
  if (OwnsTimeSignature()) return false;
  return std::all_of(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* m) { return !m || m->IsEmpty(); });
}

bool CSystem::IsEmptyToEnd() const {
  for (const CSystem* bar = this; bar; bar = bar->GetNextSystem())
    if (!bar->IsEmpty()) return false;
  return true;
}

bool CSystem::IsEmptyToStart() const {
  for (const CSystem* bar = this; bar; bar = bar->GetPrevSystem())
    if (!bar->IsEmpty()) return false;
  return true;
}

// ---------------------------------------------------------------- width

void CSystem::SetWidth(int32_t width) {
  // A real resize sets both widths, so later scaling starts from the new value. Zero or less
  // becomes 1.
  m_storedWidth = m_currentWidth = std::max(width, 1);
}

void CSystem::ScaleWidth(double factor) {
  // Scaling starts from the stored width, so calls do not add up: a stored 1000 gives 1200 for 1.2
  // and then 900 for 0.9, not 1080.
  double width = m_storedWidth * factor;
  if (!(width == width)) width = 0;  // not a number
  // Converting a double outside the range of int32_t is undefined. Clamping would let a
  // not-a-number through, which is why that is dealt with first.
  width = std::clamp(width, double{INT32_MIN}, double{INT32_MAX});
  m_currentWidth = static_cast<int32_t>(width);
}

void CSystem::ResizeUndoable(COperationManager& manager, int32_t width) {
  manager.Apply(new COpSystemResize(this, width));
}

int64_t CSystem::GetTotalWidth() const {
  // Stored widths count here, not scaled ones, and 64 bits leave room for a long chain. If bars of
  // 300 and 200 are joined and the second may end a line, the first answers 500 and the second
  // 200.
  int64_t total = 0;
  // A chain of bars that may not end a line counts as one; a chain running
  // round in a damaged part stops where it started.
  for (const CSystem* bar = this; bar;) {
    total += bar->m_storedWidth;
    const CBarlineChunk* end = bar->m_pEndBarline;
    if (!end || end->GetParam(CBarlineChunk::kParamBreak) != kBreakNever) break;
    bar = end->GetBarAfter();
    if (bar == this) break;
  }
  return total;
}

int32_t CSystem::GetTimeSignatureSpace(int32_t unit) const {
  // Only the bar where the signature starts needs room for it: 20 for a unit of 10.
  return OwnsTimeSignature() ? 2 * unit : 0;
}

void CSystem::ShowNormalMeasures(COperationManager& manager) {
  // Walks a copy of the row, so that an edit which changes the slots cannot upset the loop.
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures))
    if (measure && !measure->IsOnOssiaStaff()) measure->ShowHide(manager, true);
}

void CSystem::ShowMeasuresShownIn(COperationManager& manager, const CSystem& model) {
  // Measures are matched by slot, and only where both bars have one. Nothing is hidden: a measure
  // hidden in the model stays as it is here.
  const int slots = std::min(GetSlotCount(), model.GetSlotCount());
  for (int i = 0; i < slots; ++i) {
    CMeasure* measure = GetMeasure(i);
    const CMeasure* shown = model.GetMeasure(i);
    if (measure && shown && shown->IsShown() && !measure->IsShown())
      measure->ShowHide(manager, true);
  }
}

// ---------------------------------------------------------------- values

int32_t CSystem::GetParam(int index) const {
  // The nominal length flag lives outside the array, and its index is the upper bound for the
  // array's own, so it is answered first. An unknown index reads as 0.
  if (index == kParamNominalLength) return m_nominalLength;
  if (index < 0 || index >= kParamNominalLength) return 0;
  return m_params[static_cast<size_t>(index)];
}

void CSystem::SetParam(int index, int32_t value) {
  if (index == kParamNominalLength) {
    // Any value but 0 is kept as 1, and the MIDI side is told right away.
    m_nominalLength = value != 0 ? 1 : 0;
    UpdateMidiNominalLength();
  } else if (index == kParamSystemSpacing) {
    // Stored in 16 bits: a value beyond them would come back as another
    // one after saving.
    m_params[0] = std::clamp(value, kMinSystemSpacing, kMaxSystemSpacing);
  } else if (index > 0 && index < kParamNominalLength) {
    // Kept as given; an index outside the known range matches no branch and changes nothing.
    m_params[static_cast<size_t>(index)] = value;
  }
}

void CSystem::SetParamUndoable(COperationManager& manager, int index, int32_t value) {
  manager.Apply(new COpSystemFavSysParam(this, index, value));
}

bool CSystem::GetUseNominalLength() const {
  const CScore* score = GetScore();
  // A score played as written overrules the bar's own flag. A bar outside any score goes by the
  // flag alone.
  if (score && score->IsPlayedAsWritten()) return false;
  return m_nominalLength != 0;
}

void CSystem::UpdateMidiNominalLength() {
  if (!GetMidiSystem()) return;
  if (IMidiServices* midi = BarMidiServices(*this))
    midi->SetMidiBarNominalLength(*this, GetUseNominalLength());
}

void CSystem::SetMeasureCount(int32_t count) {
  m_multiRestCount = count;
  // Done before the MIDI test, so the bars are renumbered even when this one has no MIDI bar.
  if (m_pManager) m_pManager->RenumberBars();
  if (!GetMidiSystem()) return;
  if (IMidiServices* midi = BarMidiServices(*this)) midi->SetMidiBarCount(*this, count);
}

// ---------------------------------------------------------------- time signature

void CSystem::SetTimeSignature(CTimeSignatureChunk* signature) {
  // Replacing one signature by another tells the old one that this bar has left, with the pointer
  // emptied beforehand so that the bar no longer names it during the call. Setting null, or the
  // same signature again, tells nobody.
  if (m_pTimeSignature && signature && m_pTimeSignature != signature) {
    CTimeSignatureChunk* old = std::exchange(m_pTimeSignature, nullptr);
    old->DetachSystem(this, true);
  }
  m_pTimeSignature = signature;
}

bool CSystem::OwnsTimeSignature() const {
  // A signature can govern several bars. Its first holder counts as the owner, and that decides
  // which bar writes, moves or deletes it.
  return m_pTimeSignature && m_pTimeSignature->IsFirstHolder(this);
}

CTimeSignatureChunk* CSystem::ChangeTimeSignature(COperationManager& manager, int32_t numerator,
                                                  int32_t denominator) {
  // Values equal to those already in force leave everything as it is, with no operation made.
  if (m_pTimeSignature && m_pTimeSignature->GetNumerator() == numerator &&
      m_pTimeSignature->GetStoredDenominator() == denominator)
    return m_pTimeSignature;
  // A bar that only shares an earlier bar's signature first gets one of its own; otherwise the
  // change below would reach back to the bars before it.
  if (!OwnsTimeSignature()) InsertTimeSignatureWithUndo(manager, this, manager.NewObjectId());
  if (m_pTimeSignature) m_pTimeSignature->SetWithUndo(manager, numerator, denominator, true);
  return m_pTimeSignature;
}

void CSystem::ReapplyTimeSignature(COperationManager& manager) {
  if (!OwnsTimeSignature()) return;
  CTimeSignatureChunk& signature = *m_pTimeSignature;
  // Sends the signature's own values through the edit once more. Sharing bars returned above, so
  // this runs only from the owner.
  signature.SetWithUndo(manager, signature.GetNumerator(), signature.GetStoredDenominator(),
                        signature.IsCourtesy());
}

// ---------------------------------------------------------------- edits

void CSystem::InsertMultiRest(COperationManager& manager, int32_t count) {
  // Begin and End hold the deletions and the new count together under one name. A count of 0
  // leaves the events alone.
  manager.Begin(IDS_INSERT_MULTI_REST);
  // A bar standing for several bars holds no events of its own.
  if (count != 0)
    for (CMeasure* measure : m_measures)
      if (measure) measure->DeleteVerticalEvents(manager);
  manager.Apply(new COpSystemSetMultiRest(this, count));
  manager.End();
}

void CSystem::CopyParamsTo(CSystem& target, COperationManager& manager, bool keepTopOffset) {
  // The two bars may differ in slots, so only the staves both have are copied.
  const int slots = std::min(GetSlotCount(), target.GetSlotCount());
  for (int i = 0; i < slots; ++i) {
    const CMeasure* measure = GetMeasure(i);
    CMeasure* targetMeasure = target.GetMeasure(i);
    if (measure && targetMeasure) measure->CopyLayoutTo(*targetMeasure, manager, keepTopOffset);
  }
  for (int index = kParamSystemSpacing; index <= kParamVerticalOffset; ++index)
    target.SetParamUndoable(manager, index, GetParam(index));
  if (!keepTopOffset) target.SetParamUndoable(manager, kParamTopOffset, GetParam(kParamTopOffset));
}

CSystem* CSystem::SplitAt(int32_t x, COperationManager& manager) {
  if (!m_pManager) return nullptr;
  // Read before the resize below, so that the two parts add up to the old width: 1000 split at 400
  // gives 400 and 600.
  const int32_t width = m_currentWidth;
  CSystem* next = m_pManager->InsertSystemUndoable(manager, m_index + 1, /*before=*/true);
  if (!next) return nullptr;
  // The measures are split while this bar still has its full width; the widths and layout values
  // follow.
  for (int i = 0; i < std::min(GetSlotCount(), next->GetSlotCount()); ++i)
    if (CMeasure* measure = GetMeasure(i); measure && next->GetMeasure(i))
      measure->SplitInto(x, *next->GetMeasure(i), manager);
  ResizeUndoable(manager, x);
  next->ResizeUndoable(manager, width - x);
  CopyParamsTo(*next, manager, /*keepTopOffset=*/true);
  return next;
}

// Brings over contents only: the next bar stays in the part, and removing it is left to the
// caller.
void CSystem::MergeMeasuresFrom(CSystem& next, COperationManager& manager, bool keepPositions) {
  for (int i = 0; i < std::min(GetSlotCount(), next.GetSlotCount()); ++i)
    if (CMeasure* measure = GetMeasure(i); measure && next.GetMeasure(i))
      measure->MergeFrom(*next.GetMeasure(i), manager, keepPositions);
}

void CSystem::RecomputeTiming() {
  for (CMeasure* measure : m_measures)
    if (measure) measure->ComputeTiming(false);
}

void CSystem::AutoBeamMeasures(COperationManager& manager) {
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures))
    if (measure && !measure->IsOnOssiaStaff()) TMeasureLayout::Refresh(*measure, manager);
}

void CSystem::UpdateSpacing(COperationManager& manager) {
  // Timing is recomputed first, so that the spacing run works from the present contents.
  RecomputeTiming();
  TBarSpacing(*this, manager).Run();
}

void CSystem::UpdateDuration() {
  // The bar lasts as long as its longest measure, or 0 without measures. The result then counts as
  // settled until a measure is put in or taken out.
  uint32_t duration = 0;
  for (const CMeasure* measure : m_measures)
    if (measure) duration = std::max(duration, measure->GetDuration());
  m_duration = duration;
  m_durationSettled = true;
}

// While no measure came or went since the duration was last the longest
// measure's, one measure's change decides it alone unless the longest one
// got shorter: filling a bar of thousands of staves stays linear.
void CSystem::MeasureDurationChanged(const CMeasure& measure, uint32_t before) {
  const CStaff* staff = measure.GetStaff();
  const int slot = staff ? staff->GetIndex() : -1;
  // The staff's number gives the slot without a search, but counts only if this very measure
  // stands there; otherwise all slots are looked at.
  const bool inSlot =
      slot >= 0 && slot < GetSlotCount() && m_measures[static_cast<size_t>(slot)] == &measure;
  const uint32_t after = measure.GetDuration();
  // Take a bar of 960. A measure going from 960 to 480 forces a new look at all, since another may
  // or may not still last 960. One going from 480 to 720 leaves 960, and one growing to 1200 makes
  // it 1200.
  if (!m_durationSettled || !inSlot || (after < m_duration && before >= m_duration))
    UpdateDuration();
  else
    m_duration = std::max(m_duration, after);
}

bool CSystem::HasTimingErrorBefore(int count) const {
  // A count above the number of slots is cut to it; zero or less checks nothing.
  for (int i = 0; i < std::min(count, GetSlotCount()); ++i)
    if (const CMeasure* measure = GetMeasure(i); measure && measure->HasTimingError()) return true;
  return false;
}

void CSystem::MarkAllTimingErrors() {
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetTimingError(true);
}

void CSystem::Remove(bool keepRightBarline, ScoreObjectList* collector) {
  if (m_pManager) m_pManager->RemoveSystem(this, keepRightBarline, collector);
  // The list is filled while the measures and the signature can still be reached through the bar,
  // as the last step destroys it.
  if (collector) {
    collector->push_back(this);
    for (CMeasure* measure : m_measures)
      if (measure) collector->push_back(measure);
    // A signature that governs this bar alone goes with it.
    if (m_pTimeSignature && m_pTimeSignature->GetBars().size() == 1)
      collector->push_back(m_pTimeSignature);
  }
  // Must stay the last statement: no member may be touched after it.
  delete this;
}

bool CSystem::RemoveIfEmpty(ScoreObjectList* collector, bool checkNeighbours) {
  if (!IsEmpty()) return false;
  // With the neighbour test, an empty bar goes only if it belongs to an empty run at the start or
  // end of the part. In the row empty, notes, empty, notes, the first bar goes and the third
  // stays.
  if (checkNeighbours && !IsEmptyToEnd() && !IsEmptyToStart()) return false;
  Remove(/*keepRightBarline=*/false, collector);
  return true;
}

void CSystem::Delete(COperationManager& manager) {
  // What must hold on past this bar is carried to the next one first, while it still exists here.
  if (CSystem* next = GetNextSystem()) CarryOverTo(manager, *next);
  const bool withHistory = manager.GetHistory() != nullptr;
  if (withHistory) {
    // Each set to what a re-created bar has, so that undo restores them.
    for (int i = 0; i < kParamNominalLength; ++i) SetParamUndoable(manager, i, 0);
    SetParamUndoable(manager, kParamNominalLength, 1);
    if (m_multiRestCount != 0) manager.Add(new COpSystemSetMultiRest(this, 0));
  }
  // Again a copy of the row, so that deleting measures cannot disturb the loop.
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures))
    if (measure) measure->Delete(manager);
  ClearForDelete(manager);
  // The removal itself comes last, once contents and signs are cleared. Without a history the bar
  // is removed directly and no operation is made for it.
  if (withHistory)
    manager.Add(new COpSystemDel(this, /*startSide=*/true));
  else
    DeleteBarDirect(this, /*startSide=*/true);
}

void CSystem::MoveOwnTimeSignatureTo(COperationManager& manager, CSystem& target) {
  // A signature the target already owns wins, and this bar's then stays where it is.
  if (OwnsTimeSignature() && !target.OwnsTimeSignature()) {
    const CTimeSignatureChunk& signature = *m_pTimeSignature;
    // The values are copied out before the deletion, because the chunk behind the reference is not
    // to be read after it.
    const int32_t numerator = signature.GetNumerator();
    const int32_t denominator = signature.GetStoredDenominator();
    const bool courtesy = signature.IsCourtesy();
    m_pTimeSignature->DeleteWithUndo(manager);
    if (CTimeSignatureChunk* moved =
            InsertTimeSignatureWithUndo(manager, &target, manager.NewObjectId()))
      moved->SetWithUndo(manager, numerator, denominator, courtesy);
  }
}

// The signature goes over only if the next bar owns none. The measures are then matched by slot,
// and each hands over to its follower itself.
void CSystem::CarryOverTo(COperationManager& manager, CSystem& next) {
  MoveOwnTimeSignatureTo(manager, next);
  const int staves = std::min(GetSlotCount(), next.GetSlotCount());
  for (int i = 0; i < staves; ++i) {
    CMeasure* measure = GetMeasure(i);
    CMeasure* following = next.GetMeasure(i);
    if (measure && following) measure->CarryOverTo(manager, *following);
  }
}

// Empties the bar through undoable steps: width, barlines, jumps, signature and contents. Delete
// calls it before it removes the bar, so that these steps come earlier in the history than the
// removal.
void CSystem::ClearForDelete(COperationManager& manager) {
  ResizeUndoable(manager, m_storedWidth);
  for (CBarlineChunk* barline : {m_pStartBarline, m_pEndBarline})
    if (barline) barline->RecordForUndo(manager);
  // The start barline leaves with the bar; its jumps go as edits so that
  // undo brings them back with it.
  if (m_pStartBarline) m_pStartBarline->DeleteJumpsWithUndo(manager);
  if (OwnsTimeSignature()) m_pTimeSignature->DeleteWithUndo(manager);
  for (CMeasure* measure : m_measures)
    if (measure) measure->ClearContent(manager, false);
}

// Moves the time signature, keys and clefs that open this bar to the start of the target, each
// only where the target has none of its own. Staves are matched by slot.
void CSystem::MoveOpeningSignsTo(COperationManager& manager, CSystem& target) {
  MoveOwnTimeSignatureTo(manager, target);
  const int staves = std::min(GetSlotCount(), target.GetSlotCount());
  for (int i = 0; i < staves; ++i) {
    CMeasure* measure = GetMeasure(i);
    CMeasure* opening = target.GetMeasure(i);
    if (!measure || !opening) continue;
    if (measure->OwnsKeySignature() && !opening->OwnsKeySignature()) {
      const CKeySignatureChunk& key = *measure->GetKeySignature();
      // Copied out first, since the reference points into the chunk that is deleted next.
      const int32_t count = key.GetCount();
      const uint8_t kind = key.GetKind();
      const bool courtesy = key.IsCourtesy();
      measure->GetKeySignature()->DeleteWithUndo(manager);
      // The insertion gives the measure a key chunk; count, kind and courtesy are set on it
      // afterwards.
      if (InsertKeySignatureWithUndo(manager, manager.NewObjectId(), opening))
        if (CKeySignatureChunk* moved = opening->GetKeySignature())
          moved->SetKeyWithUndo(manager, count, kind, courtesy);
    }
    if (CClefChunk* clef = measure->GetClefAtStart(); clef && !opening->GetClefAtStart()) {
      // The same order as for the key: read, delete, insert, then set. Position 0 puts the new
      // clef at the opening of the measure.
      const int32_t kind = clef->GetKind();
      const bool hidden = clef->IsHidden();
      clef->DeleteWithUndo(manager);
      if (CClefChunk* moved = InsertClefWithUndo(manager, opening, 0, manager.NewObjectId())) {
        moved->SetKindWithUndo(manager, kind);
        if (hidden) moved->HideWithUndo(manager, true);
      }
    }
  }
}

// Finds the topmost slot that lies below both the last shown measure and the given staff, or else
// adds a staff. With 5 slots of which 0 to 2 are shown, after = -1 gives slot 3, after = 3 gives
// slot 4, and after = 4 makes a new staff.
CStaff* CSystem::GetOrCreateSpareStaff(COperationManager& manager, int after, bool& created) {
  created = false;
  int first = GetSlotCount();
  while (first > after + 1) {
    const CMeasure* measure = GetMeasure(first - 1);
    if (measure && measure->IsShown()) break;
    --first;
  }
  if (first < GetSlotCount()) return GetMeasureStaff(first);
  if (!m_pManager || !m_pManager->CanAddStaff()) return nullptr;
  // The id ties two steps together: the operation inserts the staff under it, and the measures are
  // then made for the staff of that same id.
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpStaffIns(GetPart(), m_pManager->GetStaffCount(), id, CStaff::kNormal));
  created = true;
  return m_pManager->CreateMeasuresForStaff(manager, id, nullptr);
}

bool CSystem::MoveShownMeasuresTo(CSystem& target, COperationManager& manager) {
  // Both bars must belong to one manager, as the swap works on staves that run through both of
  // them.
  if (!m_pManager || &target == this || target.m_pManager != m_pManager) return false;
  int lastSpare = -1;
  // Goes down to the last shown measure and takes the hidden ones in between along, so the staves
  // keep their order in the target.
  for (int i = 0; HasShownMeasureFrom(i); ++i) {
    bool created = false;
    CStaff* spare = target.GetOrCreateSpareStaff(manager, lastSpare, created);
    CStaff* source = GetMeasureStaff(i);
    if (!spare) return false;
    // The next search starts below this staff. Without that, a hidden measure just moved here
    // would make the staff look spare again.
    lastSpare = spare->GetIndex();
    if (!source) continue;
    manager.Apply(new COpSwapMeasures(spare, &target, source, this));
    // A staff that was there already keeps its bracket and template; only a new one takes them
    // from the staff it stands in for.
    if (created) {
      spare->SetBracketingUndoable(manager, source->GetBracketing());
      spare->SetTemplateUndoable(manager, source->GetTemplate());
    }
  }
  // The MIDI bars are merged while both bars still exist, as Delete then removes this one.
  if (IMidiServices* midi = BarMidiServices(*this)) midi->MergeMidiBars(*this, target);
  Delete(manager);
  return true;
}

bool CSystem::TakeShownMeasuresFrom(CSystem& source, COperationManager& manager) {
  return source.MoveShownMeasuresTo(*this, manager);
}

void CSystem::SwapPlaces(COperationManager& manager, CStaff* a, CStaff* b) {
  if (!a || !b || a == b) return;
  manager.Apply(new COpSwapMeasures(a, this, b, this));
  // The ossia measures go along with the staff they belong to.
  SwapOssiaMeasures(manager, a, this, b, this);
}

void CSystem::RearrangeStaves(const std::vector<int>& order, COperationManager& manager, int mode) {
  const int count = static_cast<int>(order.size());
  // Only a full permutation is accepted: one entry for each shown normal measure, each from 0 to
  // count - 1 and none twice. Anything else leaves the bar as it is.
  if (count != CountShownNormalMeasures()) return;
  std::vector<bool> seen(order.size(), false);
  for (int place : order) {
    if (place < 0 || place >= count || seen[static_cast<size_t>(place)]) return;
    seen[static_cast<size_t>(place)] = true;
  }
  // The staves holding the places, and the moves still to make: place p
  // holds (at first) the measure that must go to moves[p].
  std::vector<CStaff*> placeStaves;
  for (CMeasure* measure : m_measures)
    if (measure && measure->IsShown() && !measure->IsOnOssiaStaff())
      placeStaves.push_back(measure->GetStaff());
  std::map<int, int> moves;
  for (int i = 0; i < count; ++i)
    if (order[static_cast<size_t>(i)] != i) moves[i] = order[static_cast<size_t>(i)];
  // Each swap brings one measure straight to its final place: the measure
  // at place p goes to its target t, and the one that was at t, now at p,
  // is handled next from p.
  while (!moves.empty()) {
    // Traced for the order 1, 2, 0: places 0 and 1 are swapped, which settles place 1 and leaves
    // the measure meant for 2 at place 0. Then 0 and 2 are swapped and both are settled, so two
    // swaps serve three measures.
    auto it = moves.begin();
    const int from = it->first;
    const int to = it->second;
    SwapPlaces(manager, placeStaves[static_cast<size_t>(from)],
               placeStaves[static_cast<size_t>(to)]);
    moves.erase(it);
    auto next = moves.find(to);
    if (next == moves.end()) continue;
    const int onward = next->second;
    moves.erase(next);
    // If the measure already belongs where the swap put it, the circle is closed and nothing more
    // is queued.
    if (onward != from) moves[from] = onward;
  }
  // The next bar is called with mode 0, so the order goes one bar further and no more. It is
  // checked there against that bar's own shown measures.
  if (mode == kRearrangeWithNext)
    if (CSystem* next = GetNextSystem()) next->RearrangeStaves(order, manager, 0);
}

void SwapOssiaMeasures(COperationManager& manager, CStaff* staffA, CSystem* barA, CStaff* staffB,
                       CSystem* barB) {
  if (!staffA || !staffB || !barA || !barB) return;
  // The larger count decides, so each ossia staff finds a counterpart: with 2 against 1, the
  // second one is created on the other side. The count is taken before the loop, which may add
  // staves.
  const int above = std::max(staffA->GetOssiaAboveCount(), staffB->GetOssiaAboveCount());
  for (int i = 0; i < above; ++i) {
    CStaff* a = staffA->GetOrCreateOssiaAbove(manager, i, staffB->GetOssiaAbove(i));
    CStaff* b = staffB->GetOrCreateOssiaAbove(manager, i, staffA->GetOssiaAbove(i));
    if (a && b) manager.Apply(new COpSwapMeasures(a, barA, b, barB));
  }
  // The staves below are counted and paired separately, in the same way.
  const int below = std::max(staffA->GetOssiaBelowCount(), staffB->GetOssiaBelowCount());
  for (int i = 0; i < below; ++i) {
    CStaff* a = staffA->GetOrCreateOssiaBelow(manager, i, staffB->GetOssiaBelow(i));
    CStaff* b = staffB->GetOrCreateOssiaBelow(manager, i, staffA->GetOssiaBelow(i));
    if (a && b) manager.Apply(new COpSwapMeasures(a, barA, b, barB));
  }
}

// ---------------------------------------------------------------- paste

CSystem* CSystem::PasteTo(CSystemManager& target, int& index, COperationManager& manager,
                          CPasteAssociationsMap* associations, TPasteOptions* options) const {
  // An insertion makes a new bar. Otherwise the bar at the index is pasted over, and once the part
  // has run out of bars, new ones are added at its end.
  CSystem* bar = options && options->insert ? nullptr : target.GetSystem(index);
  if (!bar) {
    const int at = options && options->insert ? index : target.GetSystemCount();
    bar = target.InsertSystemUndoable(manager, at,
                                      options && options->insert && options->beforeBarline);
    if (!bar) return nullptr;
    bar->ResizeUndoable(manager, m_storedWidth);
  }
  // The caller's index moves on only after a bar was found or made, ready for the next copied bar.
  ++index;
  // Without options everything is pasted. So wherever this is false, options cannot be null, which
  // the tests below depend on.
  const bool pasteAll = !options || options->pasteEverything;

  // How many staves of each template are taken is counted afresh for each bar;
  // FindOrCreatePasteMeasure picks by these counts.
  if (options) options->usedTemplates.fill(0);
  const TPasteFilter filter = options ? TPasteFilter::From(*options) : TPasteFilter{};
  for (const CMeasure* measure : m_measures) {
    if (!measure || (!pasteAll && !options->pasteHiddenMeasures && !measure->IsShown())) continue;
    const CStaff* staff = measure->GetStaff();
    // With options the target goes by staff template; without them, or for a measure without a
    // staff, by the same slot as here.
    CMeasure* into = options && staff ? bar->FindOrCreatePasteMeasure(*staff, manager, *options)
                                      : bar->GetMeasure(FindMeasure(measure));
    if (!into) continue;
    if (options && options->replace) into->ClearContent(manager, false);
    measure->PasteTo(*into, manager, associations, options ? &filter : nullptr, 0);
  }

  if (pasteAll || (options->insert && options->barAttributes)) {
    if (OwnsTimeSignature()) {
      m_pTimeSignature->PasteInto(*bar, manager, associations);
    } else if (!bar->GetTimeSignature()) {
      // No signature before the target: the first one after it moves there.
      for (const CSystem* later = bar->GetNextSystem(); later; later = later->GetNextSystem()) {
        CTimeSignatureChunk* moved = later->GetTimeSignature();
        if (!moved) continue;
        moved->PasteInto(*bar, manager, associations);
        // Deleted only after its values were pasted into the target bar.
        manager.Apply(new COpTimeSignatureDel(moved));
        break;
      }
    }
    bar->SetParamUndoable(manager, kParamSystemSpacing, GetParam(kParamSystemSpacing));
    bar->SetParamUndoable(manager, kParamVerticalOffset, GetParam(kParamVerticalOffset));
    // The line's indents: the copied bar's, or those of the bar's new
    // neighbours when only part of a line comes.
    const CSystem* model = pasteAll ? this : bar->GetNextSystem();
    if (!model) model = bar->GetPrevSystem();
    if (model) {
      bar->SetParamUndoable(manager, kParamLeftIndent, model->GetParam(kParamLeftIndent));
      bar->SetParamUndoable(manager, kParamSecondOffset, model->GetParam(kParamSecondOffset));
    }
  }

  if (!pasteAll) {
    // An insertion before a barline takes over the properties of the start barline, any other
    // partial paste those of the end barline.
    const bool start = options->insert && options->beforeBarline;
    const CBarlineChunk* from = GetBarline(start);
    CBarlineChunk* to = bar->GetBarline(start);
    if (from && to) from->CopyPropertiesTo(*to, manager);
  }
  // Comes after the measures because a count other than 0 also deletes the target's events, pasted
  // ones included. A count of 0 makes a reused multi-rest bar a normal one again.
  bar->InsertMultiRest(manager, m_multiRestCount);
  return bar;
}

// Finds the measure that stands for a copied staff. The map turns the copied template into one of
// the target's, and the second copied staff with that result goes to the second such staff here.
// If there are too few, a staff is added at the end.
CMeasure* CSystem::FindOrCreatePasteMeasure(const CStaff& source, COperationManager& manager,
                                            TPasteOptions& options) {
  const int32_t copied = source.GetTemplate();
  // A template out of range, or mapped out of range, answers null, and PasteTo then leaves that
  // staff out.
  if (copied < 0 || copied >= TPasteOptions::kTemplateCount) return nullptr;
  const int32_t templateIndex = options.templateMap[static_cast<size_t>(copied)];
  if (templateIndex < 0 || templateIndex >= TPasteOptions::kTemplateCount) return nullptr;
  int32_t& used = options.usedTemplates[static_cast<size_t>(templateIndex)];
  int32_t skip = used;
  for (CMeasure* measure : m_measures) {
    const CStaff* staff = measure ? measure->GetStaff() : nullptr;
    // The skip count is the last test, so it falls only at staves of the right template. With 1
    // used, the first match is passed over and the second taken.
    if (!staff || staff->GetTemplate() != templateIndex || skip-- > 0) continue;
    ++used;
    return measure;
  }
  if (!m_pManager || !m_pManager->CanAddStaff()) return nullptr;
  CStaff* staff =
      m_pManager->InsertStaffUndoable(manager, CStaff::kNormal, m_pManager->GetStaffCount());
  if (!staff) return nullptr;
  // The template is what lets the next pasted bar find this staff again instead of adding another.
  staff->SetTemplateUndoable(manager, templateIndex);
  staff->SetNamesUndoable(manager, source.GetDisplayName(), source.GetDisplayShortName());
  staff->SetBracketingUndoable(manager, source.GetBracketing());
  ++used;
  return GetMeasure(staff->GetIndex());
}

// ---------------------------------------------------------------- walkers

void CSystem::DeselectMeasures() {
  for (CMeasure* measure : m_measures)
    if (measure) measure->DeselectWhole();
}

// Bits are set but not cleared, so calls for several bars gather the staves shown in at least one
// of them. A vector that is too short grows to the slot count.
void CSystem::AddShownStaves(std::vector<bool>& bits) const {
  if (bits.size() < m_measures.size()) bits.resize(m_measures.size(), false);
  for (size_t i = 0; i < m_measures.size(); ++i)
    if (m_measures[i] && m_measures[i]->IsShown()) bits[i] = true;
}

void CSystem::ShiftRecogPages(int32_t delta) {
  for (CMeasure* measure : m_measures) {
    // A measure without a page is left alone, so the shift cannot give it one.
    if (!measure || !measure->GetRecogRect().HasPage()) continue;
    CRecogRect rect = measure->GetRecogRect();
    rect.page += delta;
    measure->SetRecogRect(rect);
  }
}

void CSystem::LayoutTexts(const ITextMeasure& measure) {
  for (CMeasure* each : m_measures)
    if (each) each->LayoutTexts(measure);
}

void CSystem::UnmarkAll() {
  Unmark();
  for (CMeasure* measure : m_measures) {
    if (!measure) continue;
    measure->Unmark();
    measure->UnmarkAll();
  }
  // A barline between two bars is unmarked as the end of the earlier one; the first bar has no bar
  // before it to do that.
  if (IsFirstSystem() && m_pStartBarline) m_pStartBarline->Unmark();
  if (m_pEndBarline) m_pEndBarline->Unmark();
  if (m_pTimeSignature) m_pTimeSignature->Unmark();
}

// ---------------------------------------------------------------- legacy

void CSystem::EnsureLegacyGroups() {
  // Gives the groups the shape that ReadBody gives them, so that Link can serve both. Ids already
  // stored stay, and those not yet set read as 0.
  if (m_refGroups.size() < kSystemGroupCount) m_refGroups.resize(kSystemGroupCount);
  m_refGroups[kSystemPartGroup].resize(1, 0);
  m_refGroups[kBarlineGroup].resize(2, 0);
  m_refGroups[kTimeSignatureGroup].resize(1, 0);
}

void CSystem::SetLegacyPartId(ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kSystemPartGroup][0] = id;
}

void CSystem::AppendLegacyMeasureId(ObjectId id) {
  EnsureLegacyGroups();
  // Id and slot are added together, because Link takes the position of an id in this group as the
  // slot of its measure.
  m_refGroups[kSystemMeasureGroup].push_back(id);
  m_measures.push_back(nullptr);
}

void CSystem::SetLegacyBarlineId(bool start, ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kBarlineGroup][start ? 0 : 1] = id;
}

void CSystem::SetLegacyTimeSignatureId(ObjectId id) {
  EnsureLegacyGroups();
  m_refGroups[kTimeSignatureGroup][0] = id;
}

// ---------------------------------------------------------------- objects

void CSystem::SetCopyMark(bool value) {
  CScoreObject::SetCopyMark(value);
  for (CMeasure* measure : m_measures)
    if (measure) measure->SetCopyMark(value);
  if (m_pTimeSignature) m_pTimeSignature->SetCopyMark(value);
}

bool CSystem::UpdateCopyMark() {
  // The mark is worked out from the contents: one marked measure or a marked signature is enough.
  // The rest are still asked after the first hit, because the call updates their own marks too.
  m_copyMark = 0;
  for (CMeasure* measure : m_measures)
    if (measure && measure->UpdateCopyMark()) m_copyMark = 1;
  if (m_pTimeSignature && m_pTimeSignature->UpdateCopyMark()) m_copyMark = 1;
  return m_copyMark != 0;
}

void CSystem::CollectObjects(ScoreObjectList& list) {
  for (CMeasure* measure : m_measures)
    if (measure) measure->CollectObjects(list);
  // Listed by its owner only, so a signature over several bars does not turn up once for each. The
  // bar itself follows its contents.
  if (OwnsTimeSignature()) m_pTimeSignature->CollectObjects(list);
  list.push_back(this);
}

void CSystem::PrefetchMeasures() const {
  for (const CMeasure* measure : m_measures)
    if (measure) measure->PrefetchChunks();
}

std::vector<const CMeasure*> CSystem::MeasuresToWrite(const CVazWriter& writer) const {
  // A selection lists only the staves it copies; the bar's slots must line
  // up with them, or a copied lower staff would take the measures of the
  // staves above it.
  std::vector<const CMeasure*> measures;
  // An empty slot stays in the list as null even for a selection, and a measure without a staff is
  // kept as well.
  for (const CMeasure* measure : m_measures)
    if (!writer.IsSelectionOnly() || !measure || !measure->GetStaff() ||
        measure->GetStaff()->IsCopyMarked())
      measures.push_back(measure);
  return measures;
}

void CSystem::Write(CVazWriter& writer) const {
  // The bar's own record goes first. The measures then pass through the same filter as the ids
  // inside that record, so each measure listed there is also written.
  WriteRecord(writer);
  for (const CMeasure* measure : MeasuresToWrite(writer))
    if (measure) measure->Write(writer);
  if (OwnsTimeSignature() && (!writer.IsSelectionOnly() || m_pTimeSignature->IsCopyMarked()))
    m_pTimeSignature->Write(writer);
}

// Order and size of the fields must match ReadBody exactly, since nothing in the data names them.
// Links go out as ids, with 0 for none.
void CSystem::WriteBody(CVazWriter& writer) const {
  const CPart* part = GetPart();
  writer.WriteU32(part ? part->GetId() : 0);
  writer.WriteU32(m_pStartBarline ? m_pStartBarline->GetId() : 0);
  writer.WriteU32(m_pEndBarline ? m_pEndBarline->GetId() : 0);
  writer.WriteU32(m_pTimeSignature ? m_pTimeSignature->GetId() : 0);
  writer.WriteI32(m_multiRestCount);
  std::vector<ObjectId> measureIds;
  for (const CMeasure* measure : MeasuresToWrite(writer))
    measureIds.push_back(measure ? measure->GetId() : 0);
  writer.WriteIdList(measureIds);
  writer.WriteI32(m_storedWidth);
  // SetParam keeps this value within 16 bits, so nothing is lost here; the other parameters take
  // 32.
  writer.WriteI16(static_cast<int16_t>(m_params[0]));
  for (size_t i = 1; i < m_params.size(); ++i) writer.WriteI32(m_params[i]);
  writer.WriteU8(m_nominalLength);
}

// Reads the fields in the order WriteBody puts them out. Ids go into the reference groups, and the
// pointers are filled in later by Link.
void CSystem::ReadBody(CVazReader& reader) {
  m_refGroups.assign(kSystemGroupCount, {});
  m_refGroups[kSystemPartGroup] = {reader.ReadU32()};
  const ObjectId start = reader.ReadU32();
  m_refGroups[kBarlineGroup] = {start, reader.ReadU32()};
  m_refGroups[kTimeSignatureGroup] = {reader.ReadU32()};
  m_multiRestCount = std::min(reader.ReadI32(), kMaxMultiRestCount);
  reader.ReadIdList(m_refGroups[kSystemMeasureGroup]);
  // One empty slot per id, so that the position of an id is also the slot of its measure.
  m_measures.assign(m_refGroups[kSystemMeasureGroup].size(), nullptr);
  SetWidth(reader.ReadI32());
  m_params[0] = reader.ReadI16();
  for (size_t i = 1; i < m_params.size(); ++i) m_params[i] = reader.ReadI32();
  m_nominalLength = reader.ReadU8() != 0 ? 1 : 0;
}

// Takes one loaded object and uses its tag to choose the link it may fill. An object whose id is
// not among the stored ones changes nothing.
void CSystem::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  const ChunkTag tag = target->GetTag();
  if (tag == tags::kBarline && m_refGroups.size() > kBarlineGroup) {
    const auto& ids = m_refGroups[kBarlineGroup];
    auto* barline = static_cast<CBarlineChunk*>(target);
    // Two separate tests, so a barline whose id is stored for both ends fills both links.
    if (ids.size() > 0 && ids[0] == id) m_pStartBarline = barline;
    if (ids.size() > 1 && ids[1] == id) m_pEndBarline = barline;
  } else if (tag == tags::kMeasure && m_refGroups.size() > kSystemMeasureGroup) {
    const auto& ids = m_refGroups[kSystemMeasureGroup];
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
      SetMeasure(static_cast<int>(it - ids.begin()), static_cast<CMeasure*>(target));
  } else if (tag == tags::kPart && HasReference(kSystemPartGroup, id)) {
    m_pManager = static_cast<CPart*>(target)->GetSystemManager();
  } else if (tag == tags::kTimeSignature && HasReference(kTimeSignatureGroup, id)) {
    // The link is left to the signature, which keeps its own list of the bars it governs.
    static_cast<CTimeSignatureChunk*>(target)->AttachLoadedSystem(this);
  }
}

// Drops the pointers without deleting or telling anyone. A destructor run after this has no
// measures to free and no barlines or signature to notify, so the measures must be freed
// elsewhere.
void CSystem::ForgetLinks() {
  m_measures.clear();
  m_pStartBarline = nullptr;
  m_pEndBarline = nullptr;
  m_pTimeSignature = nullptr;
  m_pManager = nullptr;
}

/*
 * Models a pedal line as an ordered list of steps instead of a start and end marker, draws it bar
 * by bar and turns its steps into sustain controller events. The list is kept by bar and position,
 * and much hangs on that order: the front and back steps give the span, and a step's place decides
 * its handles, its notch in the bracket and its events. LayoutSegments hands the steps out to the
 * segments, which hold plain pointers to them for drawing and handles, so a step leaving the line
 * must leave the segments too. Edits go through operations on the manager, and new objects are
 * looked up by id afterwards.
 */
#include "notation/pedal_chunk_data.h"

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/midi_services.h"
#include "model/paste_options.h"
#include "model/staff.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/tempo_mark_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kPedalSegmentTag = MakeTag("ped~");
// Each step repeats its controller events for this many voices, so the event counts below are
// multiples of it.
constexpr int32_t kVoices = 4;

// Handle kinds of a step, a bit set: 1 moves the step, 2 sets the base
// height, 4 the extra value.
constexpr int32_t kMoveHandle = 1;
constexpr int32_t kBaseHandle = 2;
constexpr int32_t kTopHandle = 4;

// The x of a measure position inside the measure's bar.
int32_t XInMeasure(const CMeasure& measure, MeasurePos position) {
  // The product is taken in 64 bits before the division. Position 0 falls on the content offset,
  // and half of kMeasureEnd falls on the offset plus half the content width.
  return SaturateToInt32(measure.GetContentOffset() +
                         int64_t{position} * measure.GetContentWidth() / kMeasureEnd);
}

// Bar index decides first, then the position inside the bar. A step without a measure counts as
// bar -1 and so goes ahead of the steps in bar 0 and later.
bool StepBefore(const CLongPedalStepChunk* a, const CLongPedalStepChunk* b) {
  const CMeasure* ma = a->GetMeasure();
  const CMeasure* mb = b->GetMeasure();
  const int ia = ma ? ma->GetBarIndex() : -1;
  const int ib = mb ? mb->GetBarIndex() : -1;
  if (ia != ib) return ia < ib;
  return a->GetPosition() < b->GetPosition();
}
}  // namespace

// ---------------------------------------------------------------- line

CLongPedalChunkData::CLongPedalChunkData(ObjectId id, int32_t kind)
    : CLongChunkData(MakeTag("ped-"), id), m_kind(kind) {}

CLongPedalChunkData::~CLongPedalChunkData() {
  std::vector<CLongPedalStepChunk*> steps;
  // The list is emptied before a step is touched, so a call back into the line during the teardown
  // finds no steps to work on.
  steps.swap(m_steps);
  for (CLongPedalStepChunk* step : steps) {
    // The link is cut first, so the step no longer refers to a line that is being destroyed.
    step->SetData(nullptr);
    if (CMeasure* measure = step->GetMeasure())
      step->DetachFromMeasure(measure, true, nullptr);
    else
      delete step;
  }
}

CLongChunk* CLongPedalChunkData::CreateSegment(ObjectId id) {
  return new CLongPedalChunk(id, this);
}

void CLongPedalChunkData::SortSteps() {
  // Stable, so steps at the same bar and position keep their relative order, and with it their
  // roles as first or last step.
  std::stable_sort(m_steps.begin(), m_steps.end(), StepBefore);
}

// A step already in the line is not added twice, but the list is sorted again, which makes this
// usable after a step has moved. SetPedal comes last, when the step's place in the order is
// settled.
void CLongPedalChunkData::AddStep(CLongPedalStepChunk* step) {
  if (!step) return;
  if (std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end()) m_steps.push_back(step);
  SortSteps();
  step->SetPedal(this);
}

void CLongPedalChunkData::RemoveStep(CLongPedalStepChunk* step) {
  if (!step || std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end()) return;
  // SetPedal runs first to drop the step's events and mark its measure changed; DetachEnd then
  // only has to take the step out of the lists.
  step->SetPedal(nullptr);
  DetachEnd(step);
}

void CLongPedalChunkData::AssociateStepWithUndo(COperationManager& manager,
                                                CLongPedalStepChunk* step) {
  if (step) manager.Apply(new COpLongChunkAssociate(this, step));
}

void CLongPedalChunkData::DeassociateStepWithUndo(COperationManager& manager,
                                                  CLongPedalStepChunk* step) {
  if (step) manager.Apply(new COpLongChunkDeassociate(this, step));
}

// Markers of another tag are ignored, and a step is taken only if LinkLoadedStep finds its id
// among the line's references.
void CLongPedalChunkData::AttachEnd(CLongChunkEnd* marker) {
  if (marker && marker->GetTag() == tags::kPedalStep)
    LinkLoadedStep(static_cast<CLongPedalStepChunk*>(marker));
}

void CLongPedalChunkData::DetachEnd(CLongChunkEnd* marker) {
  auto it = std::find(m_steps.begin(), m_steps.end(), marker);
  if (it == m_steps.end()) return;
  m_steps.erase(it);
  // Segments keep raw pointers to their steps until the next layout, so each one must drop this
  // step now. The casts hold because CreateSegment makes nothing but CLongPedalChunk.
  for (CLongChunk* segment : GetSegments())
    static_cast<CLongPedalChunk*>(segment)->ForgetStep(static_cast<CLongPedalStepChunk*>(marker));
  if (marker->GetData() == this) marker->SetData(nullptr);
}

// Front and back are the outermost steps only while the list is sorted. A line without steps spans
// no measure and returns null.
CMeasure* CLongPedalChunkData::GetFirstSpannedMeasure() const {
  return m_steps.empty() ? nullptr : m_steps.front()->GetMeasure();
}

CMeasure* CLongPedalChunkData::GetLastSpannedMeasure() const {
  return m_steps.empty() ? nullptr : m_steps.back()->GetMeasure();
}

int32_t CLongPedalChunkData::GetStartX() const {
  return m_steps.empty() ? 0 : m_steps.front()->GetX();
}

int32_t CLongPedalChunkData::GetEndX() const {
  return m_steps.empty() ? 0 : m_steps.back()->GetX();
}

void CLongPedalChunkData::RebuildSegments() {
  // Sorted before the base class runs, so that the first and last spanned measures are right if a
  // step has moved since the last sort.
  SortSteps();
  CLongChunkData::RebuildSegments();
}

void CLongPedalChunkData::LayoutSegments() {
  if (GetSegments().empty()) return;
  CLongChunkData::LayoutSegments();
  DistributeSteps();
}

// Walks steps and segments together, both in bar order. With segments in bars 4, 5 and 6 and steps
// in bars 4, 6 and 6, the first step goes to the first segment, bar 5 is passed over and the last
// two share the third. The segment lists are cleared first, so a repeated layout does not add a
// step twice.
void CLongPedalChunkData::DistributeSteps() {
  SortSteps();
  for (CLongChunk* segment : GetSegments()) static_cast<CLongPedalChunk*>(segment)->ClearSteps();
  auto segment = GetSegments().begin();
  for (CLongPedalStepChunk* step : m_steps) {
    while (segment != GetSegments().end() && (*segment)->GetMeasure() != step->GetMeasure())
      ++segment;
    // A step whose measure has no segment from here on uses up the segments, and it and the steps
    // after it are left undistributed.
    if (segment == GetSegments().end()) break;
    static_cast<CLongPedalChunk*>(*segment)->AddStep(step);
  }
}

// The line's own mark is reset on each call and set again only if the line is selected, in which
// case its steps are marked with it. The qualified calls go straight to the CScoreObject version,
// past any override.
bool CLongPedalChunkData::UpdateCopyMark() {
  m_copyMark = 0;
  if (IsSelected()) {
    for (CLongPedalStepChunk* step : m_steps) step->CScoreObject::SetCopyMark(true);
    CScoreObject::SetCopyMark(true);
  }
  return m_copyMark != 0;
}

bool CLongPedalChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_PEDAL);
  if (manager.GetHistory()) {
    // Setting the height and extra value to what they already are puts them on record before the
    // line goes, so that undo can restore them on the re-created line.
    SetBasePitchWithUndo(manager, m_baseHeight);
    SetExtraValueWithUndo(manager, m_extraValue);
    // A re-created line is shown: the flag would otherwise be lost.
    HideWithUndo(manager, false);
  }
  // Takes the front step anew each round, since a deletion shrinks the list and would invalidate
  // an iterator. The size comparison keeps the loop from running forever.
  while (!m_steps.empty()) {
    const size_t before = m_steps.size();
    m_steps.front()->DeleteWithUndo(manager);
    // A step that could not leave the line must not stop the deletion.
    if (m_steps.size() == before) DetachEnd(m_steps.front());
  }
  bool result = true;
  if (manager.GetHistory())
    result = manager.Add(new COpLongChunkDel(this));
  else
    DeleteLongChunkData(this);
  // The line may no longer exist here, so only the manager and the local result are used.
  manager.End();
  return result;
}

// Creates a line of the same kind in the target staff under a new id, gives it this line's
// heights, then makes a new step for each step whose measure has a counterpart. Steps without one
// are left out.
void CLongPedalChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                    const CPasteAssociationsMap* associations,
                                    const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(&target, GetTag(), id, m_kind));
  auto* copy = dynamic_cast<CLongPedalChunkData*>(target.FindLongChunkData(id));
  if (!copy) return;
  copy->CopyPropertiesFromWithUndo(manager, *this);
  for (const CLongPedalStepChunk* step : std::vector<CLongPedalStepChunk*>(m_steps)) {
    const CMeasure* source = step->GetMeasure();
    if (!associations || !source) continue;
    CMeasure* measure = associations->FindAt(source->GetId(), step->GetPosition());
    int64_t position = int64_t{offset} + step->GetPosition();
    // Carries an offset past the bar's end into the following measures: a step three quarters
    // through a bar, moved by half a bar, lands a quarter into the next. Exactly kMeasureEnd stays
    // in the same bar, and running out of measures drops the step.
    while (position > kMeasureEnd && measure) {
      measure = measure->GetNextMeasure();
      position -= kMeasureEnd;
    }
    if (measure) CreatePedalStepWithUndo(manager, measure, static_cast<MeasurePos>(position), copy);
  }
}

void CLongPedalChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                     const CLongChunkData& other) {
  // Accepts only another pedal line as source. The kind is not copied here; PasteInto passes it
  // when it creates the line.
  if (!dynamic_cast<const CLongPedalChunkData*>(&other)) return;
  manager.Apply(new COpLongChunkBasePitchEx(this, other.GetBasePitch()));
  SetExtraValueWithUndo(manager, other.GetExtraValue());
}

void CLongPedalChunkData::InitReferenceIds() {
  CLongChunkData::InitReferenceIds();
  m_refGroups[kExtraGroup].clear();
}

void CLongPedalChunkData::WriteBody(CVazWriter& writer) const {
  CLongChunkData::WriteBody(writer);
  writer.WriteU16(static_cast<uint16_t>(m_kind));
  writer.WriteU32(m_baseHeight);
  writer.WriteU32(static_cast<uint32_t>(m_extraValue));
  writer.WriteU16(static_cast<uint16_t>(m_steps.size()));
  for (const CLongPedalStepChunk* step : m_steps) writer.WriteU32(step->GetId());
}

// Reads the fields in the order and widths WriteBody uses, so a change to one needs the same
// change to the other.
void CLongPedalChunkData::ReadBody(CVazReader& reader) {
  CLongChunkData::ReadBody(reader);
  m_kind = reader.ReadU16();
  m_baseHeight = reader.ReadU32();
  m_extraValue = static_cast<int32_t>(reader.ReadU32());
  const uint16_t count = reader.ReadU16();
  // The count is checked against ids of 4 bytes each before any of them is read; a failed check
  // ends the read here.
  if (!reader.CheckCount(count, 4)) return;
  auto ids = m_refGroups[kExtraGroup];
  ids.resize(count);
  for (ObjectId& id : ids) id = reader.ReadU32();
}

void CLongPedalChunkData::LinkLoadedStep(CLongPedalStepChunk* step) {
  // Refuses a step unless the reference groups are set up and the extra group lists its id.
  if (m_refGroups.size() != kGroupCount || !HasReference(kExtraGroup, step->GetId())) return;
  if (std::find(m_steps.begin(), m_steps.end(), step) != m_steps.end()) return;
  // A step belongs to one line at a time, so the previous line lets go of it, segments included,
  // before this one takes it.
  if (CLongChunkData* previous = step->GetData(); previous && previous != this)
    previous->DetachEnd(step);
  const auto& ids = m_refGroups[kExtraGroup];
  // Ranks a step by its index in the stored id list, so arrival order does not matter. With ids 7,
  // 3, 9 and arrivals 9, 7, 3 the list grows from 9 to 7, 9 and then to 7, 3, 9.
  auto order = [&ids](const CLongPedalStepChunk* s) {
    return std::find(ids.begin(), ids.end(), s->GetId()) - ids.begin();
  };
  auto at = std::find_if(m_steps.begin(), m_steps.end(),
                         [&](const CLongPedalStepChunk* s) { return order(s) > order(step); });
  m_steps.insert(at, step);
  step->SetData(this);
}

void CLongPedalChunkData::Link(CScoreObject* target) {
  if (target->GetTag() == tags::kPedalStep) {
    LinkLoadedStep(static_cast<CLongPedalStepChunk*>(target));
    return;
  }
  CLongChunkData::Link(target);
}

void CLongPedalChunkData::ForgetLinks() {
  // Iterates over a copy because DetachEnd erases from m_steps.
  for (CLongPedalStepChunk* step : std::vector<CLongPedalStepChunk*>(m_steps)) DetachEnd(step);
  CLongChunkData::ForgetLinks();
}

CLongPedalChunkData* CreatePedalLineWithUndo(COperationManager& manager, int32_t kind,
                                             CMeasure* firstMeasure, MeasurePos firstPosition,
                                             CMeasure* lastMeasure, MeasurePos lastPosition) {
  CStaff* staff = firstMeasure ? firstMeasure->GetStaff() : nullptr;
  // Checked before anything is applied, so a missing measure or staff returns null without leaving
  // a half-made line behind.
  if (!staff || !lastMeasure) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpLongChunkCreate(staff, MakeTag("ped-"), id, kind));
  auto* line = dynamic_cast<CLongPedalChunkData*>(staff->FindLongChunkData(id));
  if (!line) return nullptr;
  CreatePedalStepWithUndo(manager, firstMeasure, firstPosition, line);
  CreatePedalStepWithUndo(manager, lastMeasure, lastPosition, line);
  return line;
}

CLongPedalStepChunk* CreatePedalStepWithUndo(COperationManager& manager, CMeasure* measure,
                                             MeasurePos position, CLongPedalChunkData* line) {
  if (!measure) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpMeasureChunkIns(measure, tags::kPedalStep, position, id, 0));
  // The insert gives back no chunk, so the step is found by its id. A missing chunk or another tag
  // means it was not made, and null is returned.
  CChunk* found = measure->FindChunkById(id);
  if (!found || found->GetTag() != tags::kPedalStep) return nullptr;
  auto* step = static_cast<CLongPedalStepChunk*>(found);
  if (line) line->AssociateStepWithUndo(manager, step);
  return step;
}

// ---------------------------------------------------------------- segment

CLongPedalChunk::CLongPedalChunk(ObjectId id, CLongPedalChunkData* data)
    : CLongChunk(id, kPedalSegmentTag, data) {}

void CLongPedalChunk::ForgetStep(const CLongPedalStepChunk* step) {
  // Only the pointer is dropped; the step itself is not deleted here.
  m_steps.erase(std::remove(m_steps.begin(), m_steps.end(), step), m_steps.end());
}

int32_t CLongPedalChunk::GetToolId() const {
  return GetData()->GetKind() == CLongPedalChunkData::kPlainLine ? kPlainTool : kNotchedTool;
}

bool CLongPedalChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  // The tests run in order of precedence: a secondary hit wins over any mode or tool.
  if (extra & kSecondaryHit) return true;
  if ((modeFlags & kDeleteByGroupMode) &&
      (toolId == 0 || toolId == kNotchedTool || toolId == kPlainTool))
    return true;
  const bool insert = (modeFlags & kInsertMode) != 0;
  // Decided before select mode is looked at: with the notched tool in insert mode, a plain line
  // answers false whatever the other flags say.
  if (insert && toolId == kNotchedTool)
    return GetData()->GetKind() == CLongPedalChunkData::kNotchedLine;
  if (modeFlags & kSelectMode) return true;
  return insert && (modeFlags & kNoActiveTool) && toolId == 0;
}

void CLongPedalChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                         std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  AddDisplayItem(pool, list, xOffset, unit, base, base + GetData()->GetExtraValue());
}

void CLongPedalChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                           const CRect* clip) const {
  (void)clip;
  const CLongPedalChunkData* line = GetPedal();
  if (line->IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, -1, 0);
  const int32_t x0 = item.left - GetBeforeWidth();
  const int32_t x3 = item.right + GetAfterWidth();
  const uint32_t base = line->GetBasePitch();
  const uint32_t top = base + static_cast<uint32_t>(line->GetExtraValue());
  if (line->GetKind() == CLongPedalChunkData::kPlainLine) {
    painter.DrawPedalLine(x0, item.left, item.right, x3, base, top);
  } else {
    // Collects the pedal changes as distances from the segment's start: a step at x 140 in a
    // segment starting at 100 gives 40. The line's first and last steps are left out, as they are
    // its ends and not changes.
    std::vector<int32_t> changes;
    for (const CLongPedalStepChunk* step : m_steps)
      if (!step->IsFirstStep() && !step->IsLastStep())
        changes.push_back(step->GetStepX() - GetStartX());
    painter.DrawPedalBracket(x0, item.left, item.right, x3, base, top, changes.data(),
                             static_cast<int32_t>(changes.size()));
  }
  painter.PopDrawState(1);
}

void CLongPedalChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                    const TDisplayListItem& item) {
  // Covers the steps that the last layout gave to this segment, so each step's handles are made by
  // the segment of its own bar.
  for (CLongPedalStepChunk* step : m_steps) step->CreateHandles(pool, list, item);
}

// ---------------------------------------------------------------- step

CLongPedalStepChunk::CLongPedalStepChunk(ObjectId id) : CLongChunkEnd(id, tags::kPedalStep) {}

CLongPedalStepChunk::~CLongPedalStepChunk() {
  // Events still attached are released before the step goes, so they are not left tied to a
  // destroyed step.
  m_events.DetachAll();
}

void CLongPedalStepChunk::SetPedal(CLongPedalChunkData* line) {
  // The events follow the step's place in its line: they are made anew.
  m_events.DetachAll();
  SetData(line);
  CMeasure* measure = GetMeasure();
  if (!measure) return;
  // Marked after the new line is set, so that events made afresh see the step's new membership. A
  // step outside a measure has nothing to mark.
  if (IMidiServices* midi = measure->GetMidiServices()) midi->MarkMeasureChanged(*measure);
}

// Compares against the front of the sorted list. A step alone in its line is both first and last,
// and callers that test for the first step before the last treat it as first.
bool CLongPedalStepChunk::IsFirstStep() const {
  const CLongPedalChunkData* line = GetPedal();
  return line && !line->GetSteps().empty() && line->GetSteps().front() == this;
}

bool CLongPedalStepChunk::IsLastStep() const {
  const CLongPedalChunkData* line = GetPedal();
  return line && !line->GetSteps().empty() && line->GetSteps().back() == this;
}

int32_t CLongPedalStepChunk::GetStepX() const {
  const CMeasure* measure = GetMeasure();
  return measure ? XInMeasure(*measure, GetPosition()) : 0;
}

void CLongPedalStepChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                        const TDisplayListItem& item) {
  const CLongPedalChunkData* line = GetPedal();
  const CMeasure* measure = GetMeasure();
  if (!line || !measure) return;
  const int32_t x = measure->GetX() + GetStepX();
  const int32_t base = static_cast<int32_t>(line->GetBasePitch());
  const int32_t extra = line->GetExtraValue();
  auto add = [&](int32_t y, int32_t direction, int32_t kind) {
    const int32_t index = pool.Acquire();
    TDragHandle* handle = pool.Get(index);
    handle->Bind(x, y, direction, this, kind);
    handle->staffLine = item.staffLine;
    handle->flags |= TDragHandle::kSpannerHandle;
    list.push_back(index);
  };
  // An end step gets two handles, one at each height, which also move it sideways; a step between
  // gets one halfway up that only moves it. With base 1000 and extra value 200 they sit at 1000
  // and 1200, or at 1100.
  if (IsFirstStep() || IsLastStep()) {
    add(base, 3, kMoveHandle | kBaseHandle);
    add(base + extra, 3, kMoveHandle | kTopHandle);
  } else {
    add(base + extra / 2, 2, kMoveHandle);
  }
}

void CLongPedalStepChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                          COperationManager& manager) {
  CLongPedalChunkData* line = GetPedal();
  if (line && (handle.kind & kBaseHandle))
    manager.Apply(new COpLongChunkBasePitchEx(line, static_cast<uint32_t>(value)));
  // The dragged value is an absolute height while the line stores a difference: a base of 1000 and
  // a drag to 1300 give an extra value of 300. The subtraction is done in 64 bits and then
  // saturated.
  if (line && (handle.kind & kTopHandle))
    line->SetExtraValueWithUndo(
        manager, SaturateToInt32(int64_t{value} - static_cast<int32_t>(line->GetBasePitch())));
  if (handle.kind & kMoveHandle) DragToX(x - handle.chunkData1, handle.staffLine, manager);
}

bool CLongPedalStepChunk::DeleteWithUndo(COperationManager& manager) {
  // The step leaves its line first, while it still exists; the line's own DeleteWithUndo counts on
  // its list getting shorter here.
  if (CLongPedalChunkData* line = GetPedal()) line->DeassociateStepWithUndo(manager, this);
  if (manager.GetHistory()) return manager.Add(new COpMeasureChunkDel(this));
  if (CMeasure* measure = GetMeasure()) return DetachFromMeasure(measure, true, nullptr);
  // A step without a measure and without history deletes itself, so a caller must not use it after
  // this returns.
  delete this;
  return true;
}

// Per voice the first step has two events, the last one and a step between three, which makes 8, 4
// and 12. Without a line there are none. GetEventVoice and GetValue must split the index the same
// way.
int32_t CLongPedalStepChunk::GetEventCount() const {
  if (!GetPedal()) return 0;
  return IsFirstStep() ? 2 * kVoices : IsLastStep() ? kVoices : 3 * kVoices;
}

// The events of one voice lie next to each other: in a middle step, indices 6 to 8 belong to voice
// 2.
int32_t CLongPedalStepChunk::GetEventVoice(int32_t index) const {
  if (IsFirstStep()) return (index / 2) % kVoices;
  if (IsLastStep()) return index % kVoices;
  return (index / 3) % kVoices;
}

int32_t CLongPedalStepChunk::GetController(int32_t index) const {
  (void)index;
  return kSustainController;
}

// A first step sends released then pressed, a middle step released twice then pressed, and the
// last step released only. Index 7 of a middle step is therefore a release and index 8 the press.
int32_t CLongPedalStepChunk::GetValue(int32_t index) const {
  if (IsFirstStep()) return index % 2 == 1 ? kPressed : kReleased;
  if (IsLastStep()) return kReleased;
  return index % 3 == 2 ? kPressed : kReleased;
}

// Does nothing, because an event's value follows from the step's place in the line and is not
// stored.
void CLongPedalStepChunk::SetValueWithUndo(COperationManager& manager, int32_t index,
                                           int32_t value) {
  (void)manager, (void)index, (void)value;
}

// The step's events share one time, so only their index tells them apart in order.
ScoreTime CLongPedalStepChunk::GetTime(int32_t index) const {
  (void)index;
  return GetTimeInBar();
}

void CLongPedalStepChunk::ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                                        int64_t scoreTime) {
  (void)index;
  // Retiming any one event moves the whole step, and the other events follow through GetTime.
  ApplyMidiTimeToChunk(*this, manager, bar, SaturateToInt32(scoreTime));
}

void CLongPedalStepChunk::AddMidiEvent(IControlChangeEvent* event, int32_t index) {
  m_events.Add(*this, event, index);
}

void CLongPedalStepChunk::RemoveMidiEvent(IControlChangeEvent* event) {
  m_events.Remove(event);
}

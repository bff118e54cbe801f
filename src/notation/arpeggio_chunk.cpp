/*
 * Handles an event's arpeggio and the chains that join arpeggios of several staves into one line.
 * An arpeggio points to its event and to its direct neighbours above and below, and these point
 * back. Selection, play style and deletion spread from neighbour to neighbour, while the bottom
 * member draws the whole line. Changes that affect the sound mark the measures concerned. On
 * loading, ids are read first, Link turns them into pointers, and RepairAfterLink drops the
 * one-sided ones.
 */
#include "notation/arpeggio_chunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "history/arpeggio_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "notation/duration_chunk.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// Indexes of the id groups that ReadBody fills and Link resolves.
constexpr size_t kEventGroup = 0;
constexpr size_t kNeighbourGroup = 1;  // above, below
constexpr int32_t kVerticalDirection = 1;
constexpr int32_t kHighestHandle = 0;
constexpr int32_t kLowestHandle = 1;

// A pitch word one step beyond the pitch, as a position (x 256); the
// default range reaches beyond what a position holds and is kept to it.
int32_t PitchEdge(int32_t pitch, int32_t step) {
  // Widened to 64 bits before the step is added, so neither the sum nor the product can overflow
  // ahead of the clamp. Pitch 100 with step 1 gives 101 * 256 = 25856.
  const int64_t edge = (int64_t{pitch} + step) * 256;
  return static_cast<int32_t>(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX));
}

// The program option decides the style of a new arpeggio; a negative setting, or no options at
// all, falls back to the default.
uint8_t NewPlayStyle() {
  const IPropertiesOwner* options = GetProgramOptions();
  const int32_t style = options ? options->GetSettingInt(nv::opt::kArpeggioPlayStyle) : -1;
  return style < 0 ? CArpeggioChunk::kDefaultPlayStyle : static_cast<uint8_t>(style);
}

}  // namespace

CArpeggioChunk::CArpeggioChunk(ObjectId id, int32_t arrow)
    : CChunk(tags::kArpeggio, id), m_arrow(arrow), m_playStyle(NewPlayStyle()) {}

CArpeggioChunk::~CArpeggioChunk() {
  UnlinkNeighbours();
  // The event is cleared only if it still names this arpeggio, since another one may have taken
  // the place.
  if (m_pVe && m_pVe->GetArpeggio() == this) m_pVe->SetArpeggio(nullptr);
}

const CArpeggioChunk* CArpeggioChunk::GetTop() const {
  const CArpeggioChunk* top = this;
  // A damaged chain could loop: it has at most one arpeggio per staff.
  for (int guard = 0; top->m_pAbove && top->m_pAbove != this && guard < 1000; ++guard)
    top = top->m_pAbove;
  // An arpeggio with nothing above it is its own top. The walk also ends before coming back to its
  // start, and the guard stops a loop that doesn't contain the start.
  return top;
}

const CArpeggioChunk* CArpeggioChunk::GetBottom() const {
  const CArpeggioChunk* bottom = this;
  for (int guard = 0; bottom->m_pBelow && bottom->m_pBelow != this && guard < 1000; ++guard)
    bottom = bottom->m_pBelow;
  return bottom;
}

void CArpeggioChunk::AttachToVe(CVerticalEventChunk* ve) {
  if (m_pVe == ve) return;
  if (m_pVe && m_pVe->GetArpeggio() == this) m_pVe->SetArpeggio(nullptr);
  // The old measure is fetched before m_pVe changes, because MarkMidiChanged below sees only the
  // new event.
  CMeasure* left = m_pVe ? m_pVe->GetMeasure() : nullptr;
  m_pVe = ve;
  if (ve) ve->SetArpeggio(this);
  if (left) left->MarkMidiChanged();
  MarkMidiChanged();
}

void CArpeggioChunk::DetachFromVe(bool deleteIt) {
  CMeasure* left = m_pVe ? m_pVe->GetMeasure() : nullptr;
  if (m_pVe && m_pVe->GetArpeggio() == this) m_pVe->SetArpeggio(nullptr);
  m_pVe = nullptr;
  // After this line no member may be touched, so the measure was fetched into a local first. With
  // m_pVe already null, the destructor leaves the event alone.
  if (deleteIt) delete this;
  // The event's notes play unspread again.
  if (left) left->MarkMidiChanged();
}

void CArpeggioChunk::SetPitchesWithUndo(COperationManager& manager, int32_t highest,
                                        int32_t lowest) {
  manager.Apply(new COpArpeggioChangePitches(this, highest, lowest));
}

void CArpeggioChunk::SetPitchRange(int32_t highest, int32_t lowest) {
  m_highest = highest;
  m_lowest = lowest;
  // The neighbours' measures are marked as well, since the joined arpeggios sound as one spread.
  MarkMidiChanged();
}

void CArpeggioChunk::MarkMidiChanged() const {
  for (const CArpeggioChunk* arpeggio : {this, static_cast<const CArpeggioChunk*>(m_pAbove),
                                         static_cast<const CArpeggioChunk*>(m_pBelow)})
    if (CMeasure* measure = arpeggio && arpeggio->m_pVe ? arpeggio->m_pVe->GetMeasure() : nullptr)
      measure->MarkMidiChanged();
}

void CArpeggioChunk::SetPlayStyle(uint8_t style) {
  // Set before the neighbours are visited: they find the style already here and don't call back,
  // which also ends the recursion in a looped chain. The spreading stops at a neighbour that
  // already has the style.
  m_playStyle = style;
  MarkMidiChanged();
  if (m_pAbove && m_pAbove->m_playStyle != style) m_pAbove->SetPlayStyle(style);
  if (m_pBelow && m_pBelow->m_playStyle != style) m_pBelow->SetPlayStyle(style);
}

void CArpeggioChunk::SetPlayStyleWithUndo(COperationManager& manager, uint8_t style) {
  manager.Apply(new COpArpeggioProperty(this, style));
}

// A null argument cuts the link downward. With bothWays the partners' pointers are kept in step
// too; without it only this side changes. If A is joined to B and C to D, connecting A to D both
// ways leaves B with nothing above and C with nothing below.
void CArpeggioChunk::ConnectTo(CArpeggioChunk* below, bool bothWays) {
  if (m_pBelow == below) return;
  CArpeggioChunk* old = m_pBelow;
  // The old neighbour's pointer is cleared only if it really leads back here.
  if (bothWays && m_pBelow && m_pBelow->m_pAbove == this) m_pBelow->m_pAbove = nullptr;
  m_pBelow = below;
  if (bothWays && below) {
    if (below->m_pAbove && below->m_pAbove->m_pBelow == below) below->m_pAbove->m_pBelow = nullptr;
    below->m_pAbove = this;
  }
  // The arpeggios joining or leaving the chain play anew.
  MarkMidiChanged();
  // The old neighbour can no longer be reached through m_pBelow, so it is marked separately.
  if (old) old->MarkMidiChanged();
}

// The mirror of ConnectTo: the same steps with above and below exchanged.
void CArpeggioChunk::ConnectAbove(CArpeggioChunk* above, bool bothWays) {
  if (m_pAbove == above) return;
  CArpeggioChunk* old = m_pAbove;
  if (bothWays && m_pAbove && m_pAbove->m_pBelow == this) m_pAbove->m_pBelow = nullptr;
  m_pAbove = above;
  if (bothWays && above) {
    if (above->m_pBelow && above->m_pBelow->m_pAbove == above) above->m_pBelow->m_pAbove = nullptr;
    above->m_pBelow = this;
  }
  MarkMidiChanged();
  if (old) old->MarkMidiChanged();
}

void CArpeggioChunk::ConnectWithUndo(COperationManager& manager, CArpeggioChunk* below) {
  if (below) manager.Apply(new COpArpeggioConnect(this, below, true));
}

void CArpeggioChunk::DisconnectWithUndo(COperationManager& manager, CArpeggioChunk* neighbour) {
  if (!neighbour) return;
  // The operation takes the upper arpeggio first, so the side on which the neighbour lies decides
  // the order of arguments. One that is on neither side is ignored.
  if (neighbour == m_pAbove)
    manager.Apply(new COpArpeggioConnect(neighbour, this, false));
  else if (neighbour == m_pBelow)
    manager.Apply(new COpArpeggioConnect(this, neighbour, false));
}

bool CArpeggioChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_ARPEGGIO);
  // Recorded ahead of the deletion, so undo reaches these operations after the arpeggio exists
  // again and can give it back its range and play style.
  if (manager.GetHistory()) {
    SetPitchesWithUndo(manager, m_highest, m_lowest);
    SetPlayStyleWithUndo(manager, kDefaultPlayStyle);
  }
  // The neighbours belong to the one line: they go with it.
  for (CArpeggioChunk* neighbour : {m_pAbove, m_pBelow}) {
    if (!neighbour) continue;
    // The link has to go before the recursive call, or the neighbour would find this arpeggio in
    // its own loop and delete back. Deleting B in the chain A, B, C removes A, then C, then B. The
    // loop runs over copies of the two pointers, so clearing the members doesn't disturb it.
    DisconnectWithUndo(manager, neighbour);
    neighbour->DeleteWithUndo(manager);
  }
  manager.Apply(new COpArpeggioDel(this));
  manager.End();
  return true;
}

// Opens no step of its own, unlike DeleteWithUndo, so the caller's step holds these operations.
// The neighbours stay but aren't joined to each other: taking B out of A, B, C leaves A and C
// unconnected.
void CArpeggioChunk::DeleteAloneWithUndo(COperationManager& manager) {
  if (manager.GetHistory()) {
    SetPitchesWithUndo(manager, m_highest, m_lowest);
    SetPlayStyleWithUndo(manager, kDefaultPlayStyle);
  }
  for (CArpeggioChunk* neighbour : {m_pAbove, m_pBelow}) DisconnectWithUndo(manager, neighbour);
  manager.Apply(new COpArpeggioDel(this));
}

CArpeggioChunk* CArpeggioChunk::CopyToWithUndo(CVerticalEventChunk& ve, COperationManager& manager,
                                               CPasteAssociationsMap* associations) const {
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpArpeggioIns(&ve, id, m_arrow));
  CArpeggioChunk* copy = ve.GetArpeggio();
  // The id shows whether the event now holds the arpeggio just inserted; if it has none or a
  // different one, nothing more is copied.
  if (!copy || copy->GetId() != id) return nullptr;
  copy->SetPitchesWithUndo(manager, m_highest, m_lowest);
  copy->SetPlayStyleWithUndo(manager, m_playStyle);
  if (!associations) return copy;
  // Registered under the original's id, which is how a neighbour pasted later finds this copy.
  associations->Associate(GetId(), copy);
  // Whichever of two neighbours is pasted second makes the connection.
  const auto pastedCopy = [&](const CArpeggioChunk* neighbour) -> CArpeggioChunk* {
    // The tag is checked before the cast because the map hands out general score objects. With A
    // above B, pasting A first finds no copy of B; pasting B then finds A's copy and connects the
    // two.
    CScoreObject* found = neighbour ? associations->Find(neighbour->GetId()) : nullptr;
    return found && found->GetTag() == tags::kArpeggio ? static_cast<CArpeggioChunk*>(found)
                                                       : nullptr;
  };
  // A copy that already has a neighbour on that side keeps it.
  if (CArpeggioChunk* above = pastedCopy(m_pAbove); above && !above->m_pBelow)
    above->ConnectWithUndo(manager, copy);
  if (CArpeggioChunk* below = pastedCopy(m_pBelow); below && !below->m_pAbove)
    copy->ConnectWithUndo(manager, below);
  return copy;
}

// This arpeggio comes first, then those above from near to far, then those below. For B in the
// chain A, B, C with both flags set, the result is B, A, C.
std::vector<const CArpeggioChunk*> CArpeggioChunk::ChainMembers(bool up, bool down) const {
  std::vector<const CArpeggioChunk*> members{this};
  // As in GetTop: a damaged chain could loop.
  const auto walk = [&](CArpeggioChunk* CArpeggioChunk::*next) {
    const CArpeggioChunk* a = this->*next;
    for (int guard = 0; a && a != this && guard < 1000; ++guard, a = a->*next) members.push_back(a);
  };
  if (up) walk(&CArpeggioChunk::m_pAbove);
  if (down) walk(&CArpeggioChunk::m_pBelow);
  return members;
}

// One refusal is enough to refuse the position for the whole selection of members; those without
// an event have no say. The alternative position an event may offer isn't passed on.
bool CArpeggioChunk::ChainAcceptsPosition(MeasurePos position, bool up, bool down) const {
  MeasurePos alternative = 0;
  for (const CArpeggioChunk* a : ChainMembers(up, down))
    if (a->m_pVe && !a->m_pVe->AcceptsPositionAlone(position, alternative)) return false;
  return true;
}

// Events already at the position are skipped, so no needless move is recorded. Whether the events
// accept the position isn't tested here; ChainAcceptsPosition answers that.
void CArpeggioChunk::ChainSetPositionWithUndo(COperationManager& manager, MeasurePos position,
                                              bool up, bool down) {
  for (const CArpeggioChunk* a : ChainMembers(up, down))
    if (a->m_pVe && a->m_pVe->GetPosition() != position)
      a->m_pVe->MoveAloneWithUndo(manager, position);
}

void CArpeggioChunk::Select() {
  // This one is selected before its neighbours, so that they find it selected and the recursion
  // doesn't turn back. Deselect works the same way.
  CChunk::Select();
  for (CArpeggioChunk* neighbour : {m_pAbove, m_pBelow})
    if (neighbour && !neighbour->IsSelected()) neighbour->Select();
}

void CArpeggioChunk::Deselect() {
  CChunk::Deselect();
  for (CArpeggioChunk* neighbour : {m_pAbove, m_pBelow})
    if (neighbour && neighbour->IsSelected()) neighbour->Deselect();
}

bool CArpeggioChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  using namespace chunk_tools;
  // A secondary hit is accepted in any mode and with any tool.
  if (extra & kSecondaryHit) return true;
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || toolId == kToolId)) return true;
  if (modeFlags & (kSelectMode | kPropertiesMode)) return true;
  // In insert mode the arpeggio answers only while no tool is active.
  return (modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0;
}

// The widest accidental width among the event's voices, in quarters of a note head; 0 without an
// event or accidentals.
int32_t CArpeggioChunk::GetAccidentalQuarters() const {
  int32_t widest = 0;
  if (m_pVe)
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
      if (const CDurationChunk* voice = m_pVe->GetVoiceChunk(slot))
        widest = std::max(widest, voice->GetAccidentalWidth());
  return widest;
}

void CArpeggioChunk::CreateDisplayItems(TDisplayItemPool& pool, const TDisplayListItem& eventItem,
                                        int32_t unit, std::vector<int32_t>& list) {
  // Room for the widest accidentals of the whole line, so that it stays
  // straight.
  int32_t quarters = GetAccidentalQuarters() + 2;
  for (const CArpeggioChunk* a = GetTop(); a; a = a->m_pBelow) {
    quarters = std::max(quarters, a->GetAccidentalQuarters() + 2);
    // Ends the walk if a damaged chain leads back to its top.
    if (a->m_pBelow == GetTop()) break;
  }
  const int32_t head = unit * 9 / 8;
  // With unit 16 a head is 18 wide. Accidentals of 4 quarters plus the 2 of spare room make 18 * 6
  // / 4 = 27, so for an event at 200 the item runs from 155 to 173.
  const int32_t before = head * quarters / 4;
  const int32_t right = eventItem.left - before;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, right - head, PitchEdge(m_highest, 1), right, PitchEdge(m_lowest, -1),
                       right);
  list.push_back(index);
}

void CArpeggioChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                   const TDisplayListItem& item) {
  const int32_t x = (item.left + item.right) / 2;
  auto add = [&](int32_t pitch, int32_t kind) {
    const int32_t index = pool.Acquire();
    pool.Get(index)->Bind(x, PitchEdge(pitch, 0), kVerticalDirection, this, kind);
    list.push_back(index);
  };
  // Only the outer ends of the chain can be dragged: a lone arpeggio gets both handles, a middle
  // member none.
  if (!m_pAbove) add(m_highest, kHighestHandle);
  if (!m_pBelow) add(m_lowest, kLowestHandle);
}

void CArpeggioChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                     COperationManager& manager) {
  (void)x;
  // Undoes the factor of 256 from PitchEdge, rounding down: 25700 becomes pitch 100.
  const int32_t pitch = value >> 8;
  // The other end is pushed along when the dragged one passes it, so highest never falls below
  // lowest. Dragging the top to 90 while the lowest is 95 sets both to 90.
  if (handle.kind == kHighestHandle)
    SetPitchesWithUndo(manager, pitch, std::min(pitch, m_lowest));
  else if (handle.kind == kLowestHandle)
    SetPitchesWithUndo(manager, std::max(pitch, m_highest), pitch);
}

void CArpeggioChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                          const CRect* clip) const {
  const CArpeggioChunk* bottom = GetBottom();
  // Any other member hands the drawing to the bottom one, with that one's own display item; if the
  // bottom has no item, nothing is drawn.
  if (bottom != this) {
    if (const TDisplayListItem* own = bottom->GetFirstDisplayItem())
      bottom->Draw(painter, *own, flags, clip);
    return;
  }
  const CArpeggioChunk* top = GetTop();
  const TDisplayListItem* topItem = top->GetFirstDisplayItem();
  // Without an item for the top member the line is drawn from this item alone.
  if (!topItem) topItem = &item;
  painter.PushDrawState(m_pAbove ? flags | ISymbolPainter::kActiveStaffLine : flags, -1, 0);
  painter.DrawArpeggio(item.value, topItem->staffLine, topItem->bottom, item.staffLine, item.top,
                       m_arrow == 1);
  painter.PopDrawState(1);
}

void CArpeggioChunk::WriteBody(CVazWriter& writer) const {
  CChunk::WriteBody(writer);
  // An id of 0 stands for no event or no neighbour.
  writer.WriteU32(m_pVe ? m_pVe->GetId() : 0);
  writer.WriteU32(m_pAbove ? m_pAbove->GetId() : 0);
  writer.WriteU32(m_pBelow ? m_pBelow->GetId() : 0);
  writer.WriteU8(static_cast<uint8_t>(m_arrow));
  writer.WriteI32(m_highest);
  writer.WriteI32(m_lowest);
  writer.WriteU8(m_playStyle);
}

void CArpeggioChunk::ReadBody(CVazReader& reader) {
  CChunk::ReadBody(reader);
  m_refGroups[kEventGroup] = {reader.ReadU32()};
  // A braced list is evaluated from left to right, so the id above is read before the one below,
  // as WriteBody stored them. The pointers stay unset until Link.
  m_refGroups[kNeighbourGroup] = {reader.ReadU32(), reader.ReadU32()};
  m_arrow = reader.ReadU8();
  m_highest = reader.ReadI32();
  m_lowest = reader.ReadI32();
  m_playStyle = reader.ReadU8();
}

void CArpeggioChunk::SetLegacyEventId(ObjectId id) {
  // Creates the id groups, so this call has to come before SetLegacyNeighbourId, which does
  // nothing without them.
  InitReferenceIds();
  m_refGroups[kEventGroup] = {id};
  m_refGroups[kNeighbourGroup] = {0, 0};
}

void CArpeggioChunk::SetLegacyNeighbourId(bool above, ObjectId id) {
  if (m_refGroups.size() <= kNeighbourGroup) return;
  // Makes sure both places exist before one is written; index 0 is above, 1 below.
  m_refGroups[kNeighbourGroup].resize(2, 0);
  m_refGroups[kNeighbourGroup][above ? 0 : 1] = id;
}

// Offered one loaded object at a time, it keeps those whose id was read for the event or a
// neighbour. The tag is tested before each cast, and an arpeggio can't become its own neighbour.
void CArpeggioChunk::Link(CScoreObject* target) {
  const ObjectId id = target->GetId();
  if (target->GetTag() == tags::kVerticalEvent && HasReference(kEventGroup, id)) {
    m_pVe = static_cast<CVerticalEventChunk*>(target);
  } else if (target->GetTag() == tags::kArpeggio && target != this &&
             m_refGroups.size() > kNeighbourGroup) {
    const auto& ids = m_refGroups[kNeighbourGroup];
    auto* other = static_cast<CArpeggioChunk*>(target);
    if (ids.size() > 0 && ids[0] == id) m_pAbove = other;
    if (ids.size() > 1 && ids[1] == id) m_pBelow = other;
  }
}

// Needs the links of all arpeggios to be set, because a partner not yet linked looks one-sided. If
// A names B below but B names another above, A gives up its link.
void CArpeggioChunk::RepairAfterLink() {
  if (m_pAbove && m_pAbove->m_pBelow != this) m_pAbove = nullptr;
  if (m_pBelow && m_pBelow->m_pAbove != this) m_pBelow = nullptr;
}

// Both sides are cleared, so no neighbour keeps a pointer to an arpeggio about to go. Measures
// aren't marked here.
void CArpeggioChunk::UnlinkNeighbours() {
  if (m_pAbove && m_pAbove->m_pBelow == this) m_pAbove->m_pBelow = nullptr;
  if (m_pBelow && m_pBelow->m_pAbove == this) m_pBelow->m_pAbove = nullptr;
  m_pAbove = nullptr;
  m_pBelow = nullptr;
}

void CArpeggioChunk::ForgetLinks() {
  UnlinkNeighbours();
  // The event may be gone before this arpeggio (objects nobody owns after
  // a load).
  m_pVe = nullptr;
}

CArpeggioChunk* InsertArpeggioWithUndo(COperationManager& manager, CVerticalEventChunk* ve,
                                       int32_t arrow) {
  // Without an event nothing is applied and no id is used up.
  if (!ve) return nullptr;
  const ObjectId id = manager.NewObjectId();
  manager.Apply(new COpArpeggioIns(ve, id, arrow));
  // Looked up by the new id, so an arpeggio the event had before isn't mistaken for the new one; a
  // failed insertion gives null.
  return dynamic_cast<CArpeggioChunk*>(ve->FindChildById(id));
}

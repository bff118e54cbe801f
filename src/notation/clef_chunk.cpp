/*
 * Turns a clef's kind into what is drawn and how staff steps map to pitches, and carries out the
 * clef's edits. The kind selects one row of a fixed table, which supplies glyph, tool, anchor and
 * middle C together. Links run both ways: measures and events point at the clef and the clef lists
 * them, so destroying it or moving it to another measure must also clear their side. Edits go
 * through the operation manager; pasting combines an insertion with a change of kind, since a new
 * clef starts as treble.
 */
#include "notation/clef_chunk.h"

#include <algorithm>
#include <array>

#include "history/clef_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/paste_options.h"
#include "model/system.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/ve_base_chunk.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

struct TClefKindRow {
  int32_t kind;
  int32_t toolId;
  int32_t glyph;
  uint32_t anchorStep;
  uint32_t middleCStep;
};

// Kinds 1 to 10; any other kind is drawn and reported like the first.
constexpr std::array<TClefKindRow, 10> kClefKinds = {{
    {CClefChunk::kTreble, nv::kToolTrebleClef, 1, 0x8002, 0x7ffe},
    {CClefChunk::kBass, nv::kToolBassClef, 2, 0x8006, 0x800a},
    {CClefChunk::kMezzoSoprano, nv::kToolMezzosopranoClef, 4, 0x8002, 0x8002},
    {CClefChunk::kAlto, nv::kToolAltoClef, 4, 0x8004, 0x8004},
    {CClefChunk::kTenor, nv::kToolTenorClef, 4, 0x8006, 0x8006},
    {CClefChunk::kTrebleOctaveUp, nv::kToolTrebleClefOttavaAlta, 6, 0x8002, 0x7ff7},
    {CClefChunk::kTrebleOctaveDown, nv::kToolTrebleClefOttavaBassa, 7, 0x8002, 0x8005},
    {CClefChunk::kBassOctaveUp, nv::kToolBassClefOttavaAlta, 8, 0x8006, 0x8003},
    {CClefChunk::kBassOctaveDown, nv::kToolBassClefOttavaBassa, 9, 0x8006, 0x8011},
    {CClefChunk::kPercussion, nv::kToolPercussionClef, 10, 0x8004, 0},
}};

// Kinds such as 0 or 11 have no row and get the treble one, while m_kind itself keeps its value.
const TClefKindRow& ClefKindRow(int32_t kind) {
  for (const TClefKindRow& row : kClefKinds)
    if (row.kind == kind) return row;
  return kClefKinds.front();
}

// The handle sits on the middle line; it moves the clef sideways.
constexpr int32_t kClefHandleY = 0x800400;
constexpr int32_t kSidewaysDirection = 2;

}  // namespace

CClefChunk::~CClefChunk() {
  // These loops walk the live lists, so ForgetClef must not call back into RemoveMeasure or
  // RemoveUser, which would erase from the list being walked.
  for (CMeasure* measure : m_startHolders) measure->ForgetClef(this);
  for (CMeasure* measure : m_endHolders) measure->ForgetClef(this);
  for (CVeBaseChunk* ve : m_users) ve->ForgetClef(this);
}

void CClefChunk::SetKindWithUndo(COperationManager& manager, int32_t kind) {
  manager.Apply(new COpClefChg(this, kind));
}

int32_t CClefChunk::GetGlyph() const {
  return ClefKindRow(m_kind).glyph;
}
uint32_t CClefChunk::GetAnchorStep() const {
  return ClefKindRow(m_kind).anchorStep;
}
uint32_t CClefChunk::GetMiddleCStep() const {
  return ClefKindRow(m_kind).middleCStep;
}

// For treble, middle C is at 0x7ffe, so step 0x8002 gives 4 + 35 = 39, the G above it.
int32_t CClefChunk::StepToDiatonic(uint32_t step) const {
  return static_cast<int32_t>(step) - static_cast<int32_t>(GetMiddleCStep()) + kMiddleCDiatonic;
}

// Only index % 7, the note within the octave, is used; the octave comes separately. For treble,
// index 39 in octave 5 gives 0x7ffe + 0 + 4 = 0x8002, undoing StepToDiatonic.
uint32_t CClefChunk::DiatonicToStep(int32_t index, int32_t octave) const {
  return static_cast<uint32_t>(static_cast<int32_t>(GetMiddleCStep()) + (octave - 5) * 7 +
                               index % 7);
}

void CClefChunk::AddMeasure(CMeasure* measure, int which) {
  if (!measure) return;
  CMeasure::InsertInBarOrder(which == kStartHolder ? m_startHolders : m_endHolders, measure);
}

void CClefChunk::RemoveMeasure(CMeasure* measure, int which) {
  auto& list = which == kStartHolder ? m_startHolders : m_endHolders;
  auto it = std::find(list.begin(), list.end(), measure);
  // What is left of a list in bar order stays in bar order.
  if (it != list.end()) list.erase(it);
}

void CClefChunk::AddUser(CVeBaseChunk* ve) {
  if (ve && std::find(m_users.begin(), m_users.end(), ve) == m_users.end()) m_users.push_back(ve);
}

void CClefChunk::RemoveUser(CVeBaseChunk* ve) {
  m_users.erase(std::remove(m_users.begin(), m_users.end(), ve), m_users.end());
}

// Drops the lists without telling the measures or events, unlike the destructor.
void CClefChunk::ForgetLinks() {
  CMeasureChunk::ForgetLinks();
  m_startHolders.clear();
  m_endHolders.clear();
  m_users.clear();
}

bool CClefChunk::AttachToMeasure(CMeasure* measure) {
  if (!measure || measure == GetMeasure()) return false;
  // The measures and events of the old place let go of the clef; the staff
  // links it anew where it now stands.
  for (CMeasure* holder : std::vector<CMeasure*>(m_startHolders)) holder->SetStartClef(nullptr);
  // Copies are walked because a holder that lets go can take itself off the member list during the
  // loop.
  for (CMeasure* holder : std::vector<CMeasure*>(m_endHolders)) holder->SetEndClef(nullptr);
  for (CVeBaseChunk* ve : std::vector<CVeBaseChunk*>(m_users)) ve->SetClef(nullptr);
  return CMeasureChunk::AttachToMeasure(measure);
}

void CClefChunk::SetPositionWithUndo(COperationManager& manager, MeasurePos position) {
  // Position 0 is kept for a clef already there: one at 0x2000 moved to -5 ends at 1, while one at
  // 0 passes through unchanged.
  if (GetPosition() != 0 && position <= 0) position = 1;
  CMeasureChunk::SetPositionWithUndo(manager, position);
}

bool CClefChunk::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(IDS_DELETE_CLEF);
  if (manager.GetHistory()) {
    // Undo runs backwards: the clef comes back as a visible treble, then these two steps restore
    // its visibility and kind. They are pointless without a history.
    SetKindWithUndo(manager, kTreble);
    HideWithUndo(manager, false);
  }
  const bool deleted = manager.Apply(new COpClefDel(this));
  manager.End();
  return deleted;
}

void CClefChunk::PasteInto(CMeasure& measure, COperationManager& manager,
                           CPasteAssociationsMap* associations, const TPasteFilter* filter,
                           MeasurePos offset) const {
  if (filter && !filter->AllowsSigns()) return;
  const ObjectId id = manager.NewObjectId();
  // Summed in 64 bits so that a large offset cannot overflow before the loop brings it down.
  int64_t position = int64_t{offset} + GetPosition();
  CMeasure* target = &measure;
  // A position exactly at the end stays in its measure. With an end of 0x8000, 0x11000 goes to
  // 0x9000 and then 0x1000, two measures on.
  while (target && position > kMeasureEnd) {
    target = target->GetNextMeasure();
    position -= kMeasureEnd;
  }
  if (!target) return;
  CClefChunk* clef = InsertClefWithUndo(manager, target, static_cast<MeasurePos>(position), id);
  if (!clef) return;
  if (associations) associations->Associate(GetId(), clef);
  clef->SetKindWithUndo(manager, m_kind);
}

bool CClefChunk::UpdateCopyMark() {
  m_copyMark = 1;
  return IsSelected();
}

int32_t CClefChunk::GetToolId() const {
  return ClefKindRow(m_kind).toolId;
}

bool CClefChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  // The range test relies on no other tool having an id between the first and last clef tool; the
  // final false leaves properties mode out.
  return chunk_tools::AcceptsSignTool(
      modeFlags, toolId, extra,
      [](int32_t tool) { return tool >= kFirstToolId && tool <= kLastToolId; }, false);
}

void CClefChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  const bool atLineStart = (layoutFlags & TDisplayListItem::kAtLineStart) != 0;
  if (!atLineStart && (layoutFlags & TDisplayListItem::kSkipAtPositionZero) && GetPosition() == 0)
    return;
  // At a line start the clef stands at the offset itself with full width; elsewhere its own x is
  // added and it is half as wide. A unit of 8 gives 28 and 14.
  const int32_t x = atLineStart ? xOffset : GetX() + xOffset;
  const int32_t width = GetWidth(unit, !atLineStart);
  AddStaffSpanItem(pool, this, x, width, layoutFlags, list);
}

void CClefChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  if (item.layoutFlags & TDisplayListItem::kAtLineStart) return;
  const int32_t x = item.value;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind(x, kClefHandleY, kSidewaysDirection, this, kHorizontalHandle);
  list.push_back(index);
}

void CClefChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  (void)clip;
  painter.PushDrawState(flags, -1, 0);
  painter.DrawClef(GetGlyph(), item.left, GetAnchorStep(),
                   (item.layoutFlags & TDisplayListItem::kAtLineStart) != 0);
  painter.PopDrawState(1);
}

void CClefChunk::WriteBody(CVazWriter& writer) const {
  CMeasureChunk::WriteBody(writer);
  writer.WriteU8(static_cast<uint8_t>(m_kind));
  writer.WriteU8(HiddenByte());
}

void CClefChunk::ReadBody(CVazReader& reader) {
  CMeasureChunk::ReadBody(reader);
  // The fields must be read in the order WriteBody writes them.
  m_kind = reader.ReadU8();
  SetHidden(reader.ReadU8() != 0);
}

CClefChunk* InsertClefWithUndo(COperationManager& manager, CMeasure* measure, MeasurePos position,
                               ObjectId id) {
  if (!measure) return nullptr;
  manager.Apply(new COpClefIns(measure, position, id));
  // The operation makes the clef, so it is fetched by id; the cast yields null when nothing, or
  // another kind of chunk, has that id.
  return dynamic_cast<CClefChunk*>(measure->FindChunkById(id));
}

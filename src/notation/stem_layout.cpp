// The geometry of a stem: which heads stand left and right of the stem line,
// where the line, heads, dots and articulations go, its rectangles and the
// order in which it asks the painter to draw.
#include <algorithm>
#include <climits>

#include "model/measure.h"
#include "notation/beam_chunk_data.h"
#include "notation/item_pools.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

namespace {

constexpr int32_t kLayoutStep = 256;

int PartOfPlacement(uint32_t placement) {
  if (placement & kStaffAbove) return CStemChunk::kPartAbove;
  if (placement & kStaffBelow) return CStemChunk::kPartBelow;
  return CStemChunk::kPartOwn;
}

// Index of a column value: per part highest and lowest of column A, then
// of column B.
size_t ColumnIndex(int part, bool right, bool lowest) {
  return static_cast<size_t>(part * 4 + (right ? 2 : 0) + (lowest ? 1 : 0));
}

// Handles that move only up and down.
constexpr int32_t kVerticalDirection = 1;
// Articulation rectangles above and below a chord or rest.
constexpr int32_t kStemAboveItem = 512;
constexpr int32_t kStemBelowItem = 1024;

}  // namespace

void CStemChunk::ClearColumns() {
  for (int part = 0; part < 3; ++part)
    for (bool right : {false, true}) {
      m_columns[ColumnIndex(part, right, false)] = 0;
      m_columns[ColumnIndex(part, right, true)] = INT_MAX;
    }
}

void CStemChunk::LayoutNoteHeads() {
  ArrangeNoteHeads();
  // The other voices of the event make room for the heads as they now stand.
  if (CVerticalEventChunk* ve = GetVe()) ve->Relayout();
}

void CStemChunk::ArrangeNoteHeads() {
  m_articulations[TStemArticulations::kLayoutFlag] = 0;
  ClearColumns();
  // Stem up: from the lowest head upwards normal heads stand left of the
  // line; a second above a normal head moves to the right. Stem down (or
  // none): from the highest head downwards, mirrored.
  const bool up = GetDurationCode() >= 3 && GetStemHeight() > 0;
  uint32_t previous = 0;
  bool previousDisplaced = false;
  const size_t count = m_notes.size();
  for (size_t k = 0; k < count; ++k) {
    CNoteChunk* note = m_notes[up ? k : count - 1 - k];
    const uint32_t pitch = note->GetPitch();
    const uint32_t gap = pitch > previous ? pitch - previous : previous - pitch;
    const bool normal = k == 0 || gap > 1 || previousDisplaced;
    const bool left = up == normal;
    note->SetLeftOfStem(left);
    if (!normal) m_articulations[TStemArticulations::kLayoutFlag] = 1;
    const int part = PartOfPlacement(note->GetPlacement());
    const int32_t step = static_cast<int32_t>(note->GetStep());
    int32_t& top = m_columns[ColumnIndex(part, !left, false)];
    int32_t& bottom = m_columns[ColumnIndex(part, !left, true)];
    top = std::max(top, step);
    bottom = std::min(bottom, step);
    previous = pitch;
    previousDisplaced = !normal;
  }
}

int32_t CStemChunk::GetColumnTop(int part, bool right) const {
  return part >= 0 && part < 3 ? m_columns[ColumnIndex(part, right, false)] : 0;
}

int32_t CStemChunk::GetColumnBottom(int part, bool right) const {
  return part >= 0 && part < 3 ? m_columns[ColumnIndex(part, right, true)] : INT_MAX;
}

bool CStemChunk::HasHeadsLeftOfStem() const {
  return std::any_of(m_notes.begin(), m_notes.end(),
                     [](const CNoteChunk* note) { return note->IsLeftOfStem(); });
}

bool CStemChunk::HasHeadsRightOfStem() const {
  return std::any_of(m_notes.begin(), m_notes.end(),
                     [](const CNoteChunk* note) { return !note->IsLeftOfStem(); });
}

int32_t CStemChunk::HeadWidth(int32_t unit) const {
  return IsGrace() ? unit * 9 / 16 : unit * 9 / 8;
}

int32_t CStemChunk::StemXAt(int32_t eventX, int32_t headWidth) const {
  // Positions of crafted bars may stand at the end of the 32-bit range.
  return SaturateToInt32(int64_t{eventX} + (HasHeadsLeftOfStem() ? headWidth : 0) +
                         int64_t{headWidth} * GetHorizontalOffset() / 4);
}

int32_t CStemChunk::GetStemX(int32_t headWidth) const {
  if (headWidth < 0) {
    const CMeasure* measure = GetVe() ? GetVe()->GetMeasure() : nullptr;
    const int32_t space = !measure ? 0
                          : measure->GetEffectiveLineDistance() > 0
                              ? measure->GetEffectiveLineDistance()
                              : measure->GetParam(CMeasure::kParamLineDistance);
    headWidth = HeadWidth(space);
  }
  return StemXAt(GetVe() ? GetVe()->GetX() : 0, headWidth);
}

// ---------------------------------------------------------------- extent

int32_t CStemChunk::GetTopPosition(bool ignoreBeam) const {
  // Pitch words and heights of crafted files may reach past the 32-bit range.
  const int64_t top = int64_t{m_topPitch} * kLayoutStep;
  if (GetDurationCode() < 3) return SaturateToInt32(top);
  const int32_t h = ignoreBeam ? m_height : GetStemHeight();
  return SaturateToInt32(h > 0 ? top + h : top);
}

int32_t CStemChunk::GetBottomPosition(bool ignoreBeam) const {
  const int64_t bottom = int64_t{m_bottomPitch} * kLayoutStep;
  if (GetDurationCode() < 3) return SaturateToInt32(bottom);
  const int32_t h = ignoreBeam ? m_height : GetStemHeight();
  return SaturateToInt32(h <= 0 ? bottom + h : bottom);
}

int32_t CStemChunk::GetStemEnd() const {
  const int32_t bottom = static_cast<int32_t>(m_bottomPitch) * kLayoutStep;
  if (GetDurationCode() < 3) return bottom;
  return GetStemHeight() > 0 ? static_cast<int32_t>(m_topPitch) * kLayoutStep + m_height
                             : bottom + m_height;
}

int32_t CStemChunk::GetFlagTop() const {
  if (GetDurationCode() < 5) return 0;
  if (GetStemHeight() > 0) return GetTopPosition(false);
  return GetBottomPosition(true) + (GetDurationCode() + 1) * kLayoutStep;
}

int32_t CStemChunk::GetFlagBottom() const {
  if (GetDurationCode() < 5) return 0;
  if (GetStemHeight() > 0) return GetTopPosition(false) - (GetDurationCode() + 1) * kLayoutStep;
  return GetBottomPosition(true);
}

void CStemChunk::SetBeamEnd(int32_t y) {
  const bool up = GetDurationCode() >= 3 && GetStemHeight() > 0;
  // A damaged file's beam line may lie beyond the 32-bit range from the head.
  const int64_t head = int64_t{static_cast<int32_t>(up ? m_topPitch : m_bottomPitch)} * kLayoutStep;
  m_beamHeight = SaturateToInt32(int64_t{y} - head);
  LayoutNoteHeads();
  const CStemChunk* first = m_pBeam ? m_pBeam->GetFirstStem() : nullptr;
  if (!first || first == this || (first->GetStemHeight() > 0) == up) return;
  // A stem on the other side of its beam reaches past the beam line.
  const int32_t code = GetDurationCode();
  int32_t extra = (code < 5 ? 0 : code - 4) * 375 - 188;
  if (IsGrace()) extra /= 2;
  m_beamHeight = SaturateToInt32(int64_t{m_beamHeight} + (up ? extra : -extra));
}

bool CStemChunk::IsInStaffAbove() const {
  return (m_bottomPitch & kStaffAbove) != 0;
}

bool CStemChunk::IsInStaffBelow() const {
  return (m_topPitch & kStaffBelow) != 0;
}

bool CStemChunk::IsWithinOwnStaff() const {
  return (m_bottomPitch & kOwnStaff) != 0 && (m_topPitch & kOwnStaff) != 0;
}

int32_t CStemChunk::GetAccidentalWidth() const {
  int32_t widest = 0;
  for (const CNoteChunk* note : m_notes) {
    if (note->GetAccidental() == 0) continue;
    const TAccidentalExtent extent = GetAccidentalExtent(note->GetAccidental());
    widest = std::max(widest, extent.width - note->GetAccidentalOffset());
  }
  return widest;
}

int32_t CStemChunk::GetExtraWidth() const {
  const bool flag = GetDurationCode() >= 5 && !IsBeamed();
  return GetHorizontalOffset() + (HasHeadsLeftOfStem() ? 4 : 0) +
         (HasHeadsRightOfStem() || flag ? 4 : 0);
}

// ---------------------------------------------------------------- display items

void CStemChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                                    std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t w = HeadWidth(unit);
  const int32_t stemX = StemXAt(x, w);
  const bool flag = GetDurationCode() >= 5 && !IsBeamed();
  const int32_t left = HasHeadsLeftOfStem() ? stemX - w : stemX;
  const int32_t right = HasHeadsRightOfStem() || flag ? stemX + w : stemX;
  const int32_t top = GetTopPosition(false);
  const int32_t bottom = GetBottomPosition(true);
  int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  item->Set(this, left, top, right, bottom, stemX);
  // The staff space goes with the item: the drawing derives its offsets.
  item->extra = unit;
  list.push_back(index);
  for (CNoteChunk* note : m_notes) note->CreateDisplayItems(pool, x, stemX, unit, list);
  const bool fermataAbove = GetFermata() < 0;
  const bool fermataBelow = GetFermata() > 0;
  if (m_articulations.AnyAbove() || fermataAbove) {
    index = pool.Acquire();
    pool.Get(index)->Set(this, left, top + 512, right, top + 1536, kStemAboveItem);
    list.push_back(index);
  }
  if (m_articulations.AnyBelow() || fermataBelow) {
    index = pool.Acquire();
    pool.Get(index)->Set(this, left, bottom - 1280, right, bottom - 256, kStemBelowItem);
    list.push_back(index);
  }
}

std::vector<uint32_t> CStemChunk::GetDotSteps() const {
  std::vector<uint32_t> steps;
  for (const CNoteChunk* note : m_notes) {
    const uint32_t step = note->GetPitch() & 0xffff;
    // A head on a line puts its dot in the space above.
    const uint32_t dot = (step & 1) == 0 ? step + 1 : step;
    if (steps.empty() || steps.back() != dot) steps.push_back(dot);
  }
  return steps;
}

void CStemChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                      const CRect* clip) const {
  // Only the stem's own item draws; the articulation rectangles are hit
  // areas.
  if (item.value == kStemAboveItem || item.value == kStemBelowItem) return;
  flags = WithOwnDrawFlags(flags);
  painter.PushDrawState(flags, GetVoice(), 0);
  const int32_t stemX = item.value;
  const int32_t unit = item.extra;
  const int32_t code = GetDurationCode();
  const int32_t height = code < 3 ? 0 : GetStemHeight();
  const bool beamCovers = m_pBeam && m_pBeam->GetStems().size() > 1;
  // The ledger lines go under the heads, in the stem's colour, on whichever
  // staff each head stands.
  DrawLedgerLines(painter);
  painter.DrawStem(stemX, beamCovers ? 4 : code, m_bottomPitch, m_topPitch, height, IsGrace(),
                   m_articulations[TStemArticulations::kTremolo]);
  if (m_articulations.AnyAbove() || m_articulations.AnyBelow() || GetFermata() != 0) {
    const int32_t x = HasHeadsLeftOfStem() ? stemX - unit * 9 / 16 : stemX + unit * 9 / 16;
    const int32_t up = std::max(height, 0);
    const int32_t down = std::max(-height, 0);
    painter.DrawArticulations(x, static_cast<int32_t>(m_topPitch) + up / kLayoutStep + 3,
                              static_cast<int32_t>(m_bottomPitch) - down / kLayoutStep - 3,
                              &m_articulations, GetFermata());
  }
  for (const CNoteChunk* note : m_notes)
    if (const TDisplayListItem* own = note->GetFirstDisplayItem())
      note->Draw(painter, *own, flags, clip);
  if (GetDots() > 0) {
    const std::vector<uint32_t> steps = GetDotSteps();
    const int32_t x = stemX + unit * 3 / 4 + (HasHeadsRightOfStem() ? unit : 0);
    painter.DrawDots(x, GetDots(), steps.data(), static_cast<int32_t>(steps.size()));
  }
  DrawVoiceLines(painter, item, flags);
  painter.PopDrawState(1);
}

const CDurationChunk* CStemChunk::GetVoiceNeighbour(bool next) const {
  const CVerticalEventChunk* ve = GetVe();
  const CMeasure* measure = ve ? ve->GetMeasure() : nullptr;
  if (!measure) return nullptr;
  for (const CVerticalEventChunk* other = ve;;) {
    other = next ? measure->GetNextVerticalEvent(other) : measure->GetPrevVerticalEvent(other);
    if (!other) return nullptr;
    if (const CDurationChunk* chunk = other->GetVoiceChunk(GetVoice())) return chunk;
  }
}

void CStemChunk::DrawVoiceLines(ISymbolPainter& painter, const TDisplayListItem& item,
                                uint32_t flags) const {
  // A beam already shows where a voice goes; an unbeamed chord written
  // wholly on the neighbouring staff is joined to the notes of its voice
  // that stay on their own staff.
  const bool above = IsInStaffAbove();
  if (m_pBeam || !(above || IsInStaffBelow())) return;
  const CMeasure* measure = GetMeasure();
  const IPropertiesOwner* options = measure ? measure->GetPropertyOwner() : nullptr;
  const bool dashed = options && options->GetPrefInt(nv::opt::kCrossStaffLineStyle) != 0;
  // Each end stands 512 inside its item, on the side that faces the other
  // staff (an item's top is its lowest position).
  constexpr int32_t kInside = 512;
  const auto facing = [](const TDisplayListItem& end, bool lowSide) {
    return static_cast<uint32_t>(lowSide ? end.top + kInside : end.bottom - kInside);
  };
  const uint32_t own = facing(item, above);
  for (bool next : {false, true}) {
    const CDurationChunk* neighbour = GetVoiceNeighbour(next);
    if (!neighbour || !neighbour->IsWithinOwnStaff()) continue;
    const TDisplayListItem* other = neighbour->GetFirstDisplayItem();
    if (!other) continue;
    const uint32_t theirs = facing(*other, !above);
    if (next)
      painter.DrawVoiceLine(item.left, own, other->right, theirs, dashed, GetVoice(), flags);
    else
      painter.DrawVoiceLine(other->left, theirs, item.right, own, dashed, GetVoice(), flags);
  }
}

void CStemChunk::DrawLedgerLines(ISymbolPainter& painter) const {
  for (int32_t staffPart : {-1, 0, 1}) DrawLedgerLines(painter, staffPart);
}

void CStemChunk::DrawLedgerLines(ISymbolPainter& painter, int32_t staffPart) const {
  const TDisplayListItem* item = GetFirstDisplayItem();
  if (m_notes.empty() || !item) return;
  const int part = staffPart < 0 ? kPartAbove : staffPart > 0 ? kPartBelow : kPartOwn;
  const int32_t kind = IsGrace() ? 1 : GetDurationCode() >= 3 ? 0 : 2;
  const int32_t w = HeadWidth(item->extra);
  for (bool right : {false, true}) {
    const int32_t lowest = GetColumnBottom(part, right);
    const int32_t highest = GetColumnTop(part, right);
    if (lowest > highest) continue;  // no head in the column
    painter.DrawLedgerLines(right ? item->value : item->value - w, w, staffPart,
                            static_cast<uint32_t>(lowest), static_cast<uint32_t>(highest), kind);
  }
}

// ---------------------------------------------------------------- handle

void CStemChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  if (IsBeamed() || GetDurationCode() < 3 || &item != GetFirstDisplayItem()) return;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Bind(item.value, GetStemEnd(), kVerticalDirection, this, kStemEndHandle);
  list.push_back(index);
}

void CStemChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  (void)x;
  if (handle.kind != kStemEndHandle) return;
  const int32_t bottom = static_cast<int32_t>(m_bottomPitch) * kLayoutStep;
  const int32_t top = static_cast<int32_t>(m_topPitch) * kLayoutStep;
  // A drop inside the chord's range changes nothing.
  if (value < bottom)
    SetStemHeightWithUndo(manager, value - bottom);
  else if (value > top)
    SetStemHeightWithUndo(manager, value - top);
}

/*
 * Collects recognised symbols as owned items and passes them on in two ways: to the score builder
 * as pixel boxes and to the erase mask as rectangles. The adding methods append to one list;
 * EmitAll sorts it through the virtual Compare and Swap, seeks the builder to each item's stave
 * and hands the item to the virtual EmitItem. Derived managers append their own item types and
 * cast back to them without a check, so a list must hold the type its manager's EmitItem and
 * EraseRegions expect. Sorting and removing change indexes, so an index taken before either may
 * name another item afterwards.
 */
#include "recognition/freesymbols/loc_managers.h"

#include <algorithm>
#include <utility>

#include "recognition/control/score_builder.h"
#include "recognition/shapes/loc_exc.h"

TPixelBox PixelBoxOf(const CRect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

int CLocMgr::Compare(int i, int j) const {
  const TLocMgrData& a = *GetItem(i);
  const TLocMgrData& b = *GetItem(j);
  if (a.stave < b.stave || (a.stave == b.stave && a.rect.left > b.rect.left)) return -1;
  return a.stave == b.stave || a.rect.left == b.rect.left ? 0 : 1;
}

// The two GetItem calls serve as range checks, since indexing the vector does not check. The
// owning pointers change places, not the items, so a pointer got from GetItem still leads to the
// same item after a sort.
void CLocMgr::Swap(int i, int j) {
  GetItem(i);
  GetItem(j);
  std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(j)]);
}

// Sorting brings the items of a stave together, so the builder is sought once per run: for staves
// 0, 0, 2 it happens at i = 0 and i = 2, and the answer holds for the whole run.
void CLocMgr::EmitAll(CScoreBuilder& builder, int slot) {
  SortItems();
  bool placed = false;
  for (int i = 0; i < GetCount(); ++i) {
    if (i == 0 || GetItem(i)->stave != GetItem(i - 1)->stave)
      placed = builder.SeekStaffByIndex(slot, GetItem(i)->stave);
    // Without its staff an item would land in whatever staff the cursor
    // held before.
    if (placed) EmitItem(i, builder, slot);
  }
}

// The list keeps ownership; the pointer is good until its item is removed.
TLocMgrData* CLocMgr::GetItem(int i) const {
  if (i < 0 || i >= static_cast<int>(m_items.size())) throw CLocExc_BadNum(i);
  return m_items[static_cast<size_t>(i)].get();
}

void CLocMgr::AddItem(int32_t stave, const CRect& rect, int32_t value) {
  auto item = std::make_unique<TLocMgrValue>();
  item->stave = stave;
  item->rect = rect;
  item->value = value;
  Append(std::move(item));
}

void CLocMgr::AddRegion(int32_t stave, const CRect& rect) {
  auto item = std::make_unique<TLocMgrData>();
  item->stave = stave;
  item->rect = rect;
  Append(std::move(item));
}

// Items are tested whatever their stave, so one on a neighbouring stave can refuse the box too.
int CLocMgr::AddItemIfFree(int32_t stave, const CRect& rect, int32_t value) {
  for (const auto& item : m_items) {
    CRect overlap;
    if (overlap.IntersectRect(item->rect, rect)) return 1;
  }
  AddItem(stave, rect, value);
  return 0;
}

// GetItem throws before erase could get an iterator outside the list. Later items move down by
// one, so a loop that removes must look at the same index again.
void CLocMgr::RemoveAt(int i) {
  GetItem(i);
  m_items.erase(m_items.begin() + i);
}

// The stave plays no part. An item whose right edge is 20 meets a rectangle whose left edge is 20;
// when nothing meets it, the rectangle is left unchanged.
bool CLocMgr::FindOverlap(CRect& rect) const {
  for (const auto& item : m_items) {
    const CRect& r = item->rect;
    if (r.top <= rect.bottom && rect.top <= r.bottom && rect.left <= r.right &&
        r.left <= rect.right) {
      rect = r;
      return true;
    }
  }
  return false;
}

// A negative Compare alone moves an item forward, so results 0 and 1 count alike here. Swapping
// over a distance can change the order of equal items.
int CLocMgr::SortItems() {
  const int count = GetCount();
  for (int i = 0; i + 1 < count; ++i) {
    int best = i;
    for (int j = i + 1; j < count; ++j)
      if (Compare(j, best) < 0) best = j;
    if (best != i) Swap(best, i);
  }
  return count;
}

// Fields are copied one by one into the base type, so what a derived item adds is left out and the
// copies outlive the manager.
std::vector<TLocMgrData> CLocMgr::Items() const {
  std::vector<TLocMgrData> items;
  for (const auto& item : m_items) {
    TLocMgrData copy;
    copy.stave = item->stave;
    copy.rect = item->rect;
    items.push_back(copy);
  }
  return items;
}

void CLocMgrGuitar::AddFrame(int32_t stave, const CRect& rect) {
  AddRegion(stave, CRect(rect.left, rect.top, rect.right + 3, rect.bottom + 3));
}

void CLocMgrGuitarChord::AddChord(int32_t stave, const CRect& rect, const CGuitarChunkData& chord) {
  auto item = std::make_unique<TLocGuitarChordData>();
  item->stave = stave;
  item->rect = rect;
  item->chord = chord;
  Append(std::move(item));
}

// The cast needs items added by AddChord.
void CLocMgrGuitarChord::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocGuitarChordData*>(GetItem(i));
  builder.AddGuitarChord(slot, PixelBoxOf(item->rect), item->chord, false, TPixelBox{});
}

// The cast needs items made by AddItem or AddItemIfFree; AddRegion makes a base item without a
// value.
void CLocMgrClef::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
  builder.AddClef(slot, PixelBoxOf(item->rect), item->value);
}

void CLocMgrKeySign::AddKeySignature(int32_t stave, bool flats, int32_t count,
                                     const TShortRect* accidentals) {
  auto item = std::make_unique<TLocKeySignData>();
  item->stave = stave;
  item->kind = flats ? 1 : 0;
  const auto toRect = [](const TShortRect& r) { return CRect(r.left, r.top, r.right, r.bottom); };
  // Set before the loop so that a signature with a count of 0 still has a place to be sorted and
  // emitted at. With a null array the rectangle keeps its default.
  if (accidentals) item->rect = toRect(accidentals[0]);
  // The item's own count ends at eight, so a count of 10 stores eight boxes and the union covers
  // those eight.
  for (int32_t i = 0; accidentals && i < count && item->count < TLocKeySignData::kMostAccidentals;
       ++i) {
    const CRect box = toRect(accidentals[i]);
    item->accidental[item->count++] = box;
    if (i == 0) {
      item->rect = box;
    } else {
      item->rect =
          CRect(std::min(item->rect.left, box.left), std::min(item->rect.top, box.top),
                std::max(item->rect.right, box.right), std::max(item->rect.bottom, box.bottom));
    }
  }
  Append(std::move(item));
}

// First means first in list order, which is left to right once the list has been sorted.
bool CLocMgrKeySign::MarkCourtesy(int32_t stave) {
  for (int i = 0; i < GetCount(); ++i)
    if (auto* item = static_cast<TLocKeySignData*>(GetItem(i)); item->stave == stave) {
      item->courtesy = true;
      return true;
    }
  return false;
}

// One key goes per call; to clear everything from x on, call it until it returns false.
bool CLocMgrKeySign::RemoveFrom(int32_t stave, int x) {
  for (int i = 0; i < GetCount(); ++i)
    if (const TLocMgrData* item = GetItem(i); item->stave == stave && item->rect.left >= x) {
      RemoveAt(i);
      return true;
    }
  return false;
}

void CLocMgrKeySign::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocKeySignData*>(GetItem(i));
  builder.AddKeySignature(slot, PixelBoxOf(item->rect), item->kind != 0, item->count,
                          item->courtesy);
}

// Reverses the base order within a stave: of left edges 10 and 200, the one at 10 goes first.
int CLocMgrKeySign::Compare(int i, int j) const {
  const TLocMgrData& a = *GetItem(i);
  const TLocMgrData& b = *GetItem(j);
  if (a.stave < b.stave || (a.stave == b.stave && a.rect.left < b.rect.left)) return -1;
  return a.stave == b.stave || a.rect.left == b.rect.left ? 0 : 1;
}

void CLocMgrTimeSign::AddDigit(bool newSignature, int32_t stave, const CRect& rect,
                               int32_t numerator, int32_t denominator) {
  Add(newSignature, stave, rect, numerator, denominator, false);
}

void CLocMgrTimeSign::AddUnreadDigits(bool newSignature, int32_t stave, const CRect& rect,
                                      int32_t numerator, int32_t denominator) {
  Add(newSignature, stave, rect, numerator, denominator, true);
}

// Boxes can join the last item alone, so a signature's boxes must arrive one after another, before
// a sort moves the items. After a 3/4 item another 3/4 box joins it, while a 4/4 box without
// newSignature is dropped. The item keeps the stave of its first box.
void CLocMgrTimeSign::Add(bool newSignature, int32_t stave, const CRect& rect, int32_t numerator,
                          int32_t denominator, bool unread) {
  if (newSignature || GetCount() == 0) {
    auto item = std::make_unique<TLocTimeSignData>();
    item->stave = stave;
    item->rect = rect;
    item->numerator = numerator;
    item->denominator = denominator;
    item->unread = unread;
    item->digit[item->count++] = rect;
    Append(std::move(item));
    return;
  }
  auto* last = static_cast<TLocTimeSignData*>(GetItem(GetCount() - 1));
  if (last->numerator != numerator || last->denominator != denominator || last->unread != unread)
    return;
  // A full item also leaves its rectangle alone, which keeps it the union of the stored boxes.
  if (last->count >= TLocTimeSignData::kMostDigits) return;
  last->digit[last->count++] = rect;
  const CRect& r = last->rect;
  last->rect = CRect(std::min(r.left, rect.left), std::min(r.top, rect.top),
                     std::max(r.right, rect.right), std::max(r.bottom, rect.bottom));
}

void CLocMgrTimeSign::EmitItem(int i, CScoreBuilder& builder, int slot) {
  const auto* item = static_cast<const TLocTimeSignData*>(GetItem(i));
  if (item->unread)
    builder.MarkUnreadTimeSignature(slot, PixelBoxOf(item->rect),
                                    {item->numerator, item->denominator});
  else
    builder.AddTimeSignature(slot, PixelBoxOf(item->rect), item->numerator, item->denominator);
}

void CLocMgr::EraseRegions(ILocEraseTarget& mask) {
  for (int i = 0; i < GetCount(); ++i) mask.AddRect(GetItem(i)->rect);
}

void CLocMgrClef::EraseRegions(ILocEraseTarget& mask) {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = static_cast<const TLocMgrValue*>(GetItem(i));
    CRect rect = item->rect;
    // The low four bits hold the kind, so 0x01 grows and 0x81 does not. A box from 100 to 160
    // grows by 10 each way, to 90 and 170; the item itself is unchanged because rect is a copy.
    if ((item->value & 0x0f) == 1 && (item->value & 0x80) == 0) {
      const int grow = (rect.bottom - rect.top) / 6;
      rect.top -= grow;
      rect.bottom += grow;
    }
    mask.AddRect(rect);
  }
}

void CLocMgrKeySign::EraseRegions(ILocEraseTarget& mask) {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = static_cast<const TLocKeySignData*>(GetItem(i));
    for (int k = 0; k < item->count; ++k) mask.AddRect(item->accidental[k]);
  }
}

void CLocMgrTimeSign::EraseRegions(ILocEraseTarget& mask) {
  for (int i = 0; i < GetCount(); ++i) {
    const auto* item = static_cast<const TLocTimeSignData*>(GetItem(i));
    // Unread digits add nothing to the mask, though the builder is still told of them in EmitItem.
    if (item->unread) continue;
    for (int k = 0; k < item->count; ++k) mask.AddRect(item->digit[k]);
  }
}

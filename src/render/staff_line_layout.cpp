/*
 * Lays out one staff across one line of the score: its measures become display items and drag
 * handles, which serve hit testing and painting. The records live in shared pools, and the staff
 * line keeps lists of pool indices that it must release. Item x counts from 0 at the line's start,
 * so page positions have m_left taken off first, and item heights are position words that grow
 * upwards. Draw builds the items on first need and refreshes the geometry; the separate item
 * painters and the hit tests read the lists as they are, so they depend on an earlier build. Edits
 * go to the measures through the operation manager and leave the lists alone.
 */
#include "render/staff_line_layout.h"

#include <algorithm>
#include <array>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/layout_pools.h"
#include "notation/measure_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "render/display_list.h"
#include "render/layout_edit_context.h"
#include "render/layout_options.h"
#include "render/layout_painter.h"
#include "render/system_line_layout.h"

namespace {
// A barline's items reach from below the staff's bottom line to above its
// top line.
constexpr uint32_t kBarlineItemTop = 0x8800900;
// Position words grow upwards, so the bottom is the smaller number. Each end lies 0x100 beyond the
// staff's outer line.
constexpr uint32_t kBarlineItemBottom = 0x87FFF00;

// The span of the five lines of the own staff, as position words.
constexpr int32_t kStaffBottomWord = 0x8800000;
// The four spaces cover 0x800, so one staff space is 0x200 position words.
constexpr int32_t kStaffTopWord = 0x8800800;
// Measure parameter 3: where the lyric line stands.
constexpr int kParamLyricLine = 3;
// Draw flags of the measures and items.
constexpr uint32_t kPlainBlack = 0x80;
// These three are separate bits, because GetDrawFlags may combine them.
constexpr uint32_t kActiveStaffLine = 0x8;
constexpr uint32_t kNudgeExtents = 0x1000;
constexpr uint32_t kTextExtents = 0x2000;
// Lyrics shown and printed (document option 8247).
constexpr int32_t kLyricsShown = 0;
// One verse line of lyrics, as position words (two staff steps).
constexpr int32_t kLyricLineWord = 0x400;
// Sorting by area counts every side as at most this long.
constexpr int64_t kLongestSide = 65535;
// What moves to another staff when a staff is deleted in a line.
constexpr std::array<ChunkTag, 2> kTextTags = {MakeTag("temk"), MakeTag("text")};

// The sides are widened to 64 bits before subtracting, so extreme coordinates cannot overflow. Two
// sides at the cap give 65535 * 65535 = 4294836225, which is also more than a 32-bit int holds.
int64_t ItemArea(const TDisplayListItem& item) {
  const int64_t width = std::min<int64_t>(int64_t{item.right} - item.left, kLongestSide);
  const int64_t height = std::min<int64_t>(int64_t{item.bottom} - item.top, kLongestSide);
  return width * height;
}

// A display item for a sign that is not one of the measure's chunks.
void AddSignItem(TDisplayItemPool& pool, std::vector<int32_t>& list, CChunk* chunk, int32_t x,
                 int32_t width, uint32_t layoutFlags, int32_t extra) {
  // The list keeps the pool index rather than the pointer, which serves just to fill the record
  // here.
  const int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  // The box takes the full height of the staff whatever the sign's shape. The last argument equals
  // the left edge here, while a barline stroke passes its middle.
  item->Set(chunk, x, kStaffBottomWord, x + width, kStaffTopWord, x);
  item->layoutFlags = layoutFlags;
  // Key signatures carry the clef kind here and time signatures pass 0.
  item->extra = extra;
  list.push_back(index);
}

// Where a key signature's accidentals stand depends on the clef, so key items carry its kind
// along. A measure without a start clef gives 0.
int32_t ClefKindOf(const CMeasure& measure) {
  const CClefChunk* clef = measure.GetStartClef();
  return clef ? clef->GetKind() : 0;
}

}  // namespace

// A null staff is accepted and counts as having no bracketing. The line is stored unchecked, and
// Arrange and Draw use it without a test.
CStaffLineLayout::CStaffLineLayout(CStaff* staff, CSystemLineLayout* line, TLayoutPools& pools)
    : m_pools(pools), m_pStaff(staff), m_pLine(line) {
  m_groupFlags =
      static_cast<int32_t>(staff ? staff->GetBracketing() : 0) | CSystemLineLayout::kBarlineGroup;
}

// The pools are held by reference and must outlive this object, since the held indices are given
// back here. ReleaseItems(false) includes the lyric items.
CStaffLineLayout::~CStaffLineLayout() {
  ReleaseItems(false);
  ReleaseHandles();
  ReleaseVelocityItems();
  ReleaseTempoItems();
}

// A staff line without a staff counts as normal.
bool CStaffLineLayout::IsOssia() const {
  return m_pStaff && !m_pStaff->IsNormal();
}

// ---------------------------------------------------------------- measures

void CStaffLineLayout::AddMeasure(CMeasure* measure) {
  if (!measure) return;
  // The first measure added sets the distances for the whole line, so the order of adding matters.
  // Later measures have their effective line distance overridden with this staff space, whatever
  // their own parameter says.
  if (m_measures.empty()) {
    m_spaceAbove = measure->GetParam(CMeasure::kParamTopDistance);
    m_spaceBelow = measure->GetParam(CMeasure::kParamBottomDistance);
    // The floor of 1 keeps widths derived from the staff space above zero, such as the 2 *
    // m_staffSpace of a time signature.
    m_staffSpace = std::max(1, measure->GetParam(CMeasure::kParamLineDistance));
  }
  m_measures.push_back(measure);
  measure->SetEffectiveLineDistance(m_staffSpace);
}

CMeasure* CStaffLineLayout::GetFirstMeasure() const {
  return m_measures.empty() ? nullptr : m_measures.front();
}

CMeasure* CStaffLineLayout::GetLastMeasure() const {
  return m_measures.empty() ? nullptr : m_measures.back();
}

// Takes x from the line's start and adds up bar widths until x falls inside one. With widths 100
// and 150, x = 120 gives the second measure and offset 20, and x = 100 already belongs to the
// second. When null is returned, offset is left as it was.
CMeasure* CStaffLineLayout::FindMeasureAtOffset(int32_t x, int32_t& offset, bool clamp) const {
  if (m_measures.empty()) return nullptr;
  if (x < 0) {
    if (!clamp) return nullptr;
    // A clamped x left of the line yields a negative offset into the first measure.
    offset = x;
    return m_measures.front();
  }
  int32_t sum = 0;
  for (CMeasure* measure : m_measures) {
    const int32_t width = measure->GetBarWidth();
    if (x < sum + width) {
      offset = x - sum;
      return measure;
    }
    sum += width;
  }
  if (!clamp) return nullptr;
  // The offset counts from the last bar's start and may exceed its width: with widths 100 and 150,
  // x = 300 gives 300 - (250 - 150) = 200.
  offset = x - (sum - m_measures.back()->GetBarWidth());
  return m_measures.back();
}

CMeasure* CStaffLineLayout::FindMeasureAtX(int32_t x, int32_t& offset, bool clamp) const {
  return FindMeasureAtOffset(x - m_left, offset, clamp);
}

// The reverse of a search by x: the caller names the measure and x is a page position. The offset
// is not limited to the bar, so it can be negative or beyond its width. For a measure outside this
// line the result is false and offset stays unset.
bool CStaffLineLayout::OffsetInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const {
  int32_t sum = 0;
  for (const CMeasure* each : m_measures) {
    if (each == measure) {
      offset = x - m_left - sum;
      return true;
    }
    sum += each->GetBarWidth();
  }
  return false;
}

// The first measure's value holds for the whole line, so all lyric items share one baseline.
int32_t CStaffLineLayout::GetLyricPosition() const {
  return m_measures.empty() ? 0 : m_measures.front()->GetParam(kParamLyricLine);
}

CVerticalEventChunk* CStaffLineLayout::FirstVerticalEvent() const {
  return static_cast<CVerticalEventChunk*>(NextChunk(nullptr, tags::kVerticalEvent));
}

// Walks chunks of one tag across bar boundaries; passing null starts at the line's first measure.
// Null comes back at the end, and also when the given chunk's measure is not in this line.
CMeasureChunk* CStaffLineLayout::NextChunk(const CMeasureChunk* after, ChunkTag tag) const {
  auto from = m_measures.begin();
  if (after) {
    from = std::find(m_measures.begin(), m_measures.end(), after->GetMeasure());
    if (from == m_measures.end()) return nullptr;
    // The rest of the chunk's own measure comes first; after that, each later measure is searched
    // from its beginning.
    if (CMeasureChunk* next = (*from)->GetNextChunk(after, tag)) return next;
    ++from;
  }
  for (; from != m_measures.end(); ++from)
    if (CMeasureChunk* first = (*from)->GetNextChunk(nullptr, tag)) return first;
  return nullptr;
}

bool CStaffLineLayout::HasVoice(int voice) const {
  for (const CMeasureChunk* chunk = NextChunk(nullptr, tags::kVerticalEvent); chunk;
       chunk = NextChunk(chunk, tags::kVerticalEvent))
    if (static_cast<const CVerticalEventChunk*>(chunk)->GetVoiceChunk(voice)) return true;
  return false;
}

// Returns the pool index, not the place in m_chunkItems, or -1. It finds nothing until the display
// list has been built.
int32_t CStaffLineLayout::IndexOfVerticalEventItem(const CVerticalEventChunk* ve) const {
  for (int32_t index : m_chunkItems)
    if (m_pools.items.Get(index)->chunk == ve) return index;
  return -1;
}

// ---------------------------------------------------------------- geometry

void CStaffLineLayout::UpdateGeometry(const ILayoutPainter& painter) {
  int32_t y = 0;
  int32_t space = m_staffSpace;
  // Without a row from the painter, top and bottom keep their earlier values, while left and right
  // still follow the origin.
  if (painter.GetStaffRow(this, y, space)) {
    // The floor prevents a division by zero. At zoom 200, a five-line staff with y = 400 and space
    // = 10 gets top 400 * 100 / 200 = 200 and bottom 440 * 100 / 200 = 220.
    const double zoom = std::max(0.01, painter.GetZoomPercent());
    m_top = static_cast<int32_t>(y * 100.0 / zoom);
    m_bottom = static_cast<int32_t>((y + double{kStaffLineCount - 1} * space) * 100.0 / zoom);
  }
  // The right edge starts at the left one; Draw moves it to the end of the last bar once the
  // widths are added up.
  m_left = m_right = painter.GetOriginX();
}

void CStaffLineLayout::Arrange(ILayoutPainter& painter, const std::vector<TBarEntry>&) const {
  TStaffRow row;
  row.staffLine = this;
  row.ossia = IsOssia();
  // Inner means neither first nor last in the barline group. A staff line with both bits set gets
  // false for all three of these values.
  row.innerOfBarlineGroup =
      (m_groupFlags & (CSystemLineLayout::kGroupFirst | CSystemLineLayout::kGroupLast)) == 0;
  row.notFirstOfBarlineGroup = (m_groupFlags & CSystemLineLayout::kGroupFirst) == 0;
  row.notLastOfBarlineGroup = (m_groupFlags & CSystemLineLayout::kGroupLast) == 0;
  row.lineStaffCount = static_cast<int32_t>(m_pLine->GetStaffLines().size());
  row.staffLineCount = kStaffLineCount;
  row.staffIndex = m_pStaff ? m_pStaff->GetIndex() : 0;
  row.spaceAbove = m_spaceAbove;
  row.spaceBelow = m_spaceBelow;
  row.staffSpace = m_staffSpace;
  row.leftIndent = m_pLine->GetLeftIndent();
  row.firstOfLine = m_pLine->GetFirstStaffLine() == this;
  row.lastOfLine = m_pLine->GetLastStaffLine() == this;
  painter.RegisterStaffRow(row);
}

// ---------------------------------------------------------------- lists

TDisplayListItem* CStaffLineLayout::GetItem(int32_t index) const {
  return m_pools.items.Get(index);
}

TDragHandle* CStaffLineLayout::GetHandle(int32_t index) const {
  return m_pools.handles.Get(index);
}

void CStaffLineLayout::ReleaseList(std::vector<int32_t>& list, TDisplayItemPool& pool) {
  // The records tell the staff line when they go: the list is emptied
  // first so that each release finds nothing left to remove.
  std::vector<int32_t> taken;
  // An index for which the pool returns no record is passed over.
  taken.swap(list);
  for (int32_t index : taken)
    if (TDisplayListItem* item = pool.Get(index)) item->Release();
}

// With lyricsOnly the other lists and m_itemsBuilt stay untouched, so lyrics can be rebuilt alone.
// A full release clears the flag, which makes the next Draw build again.
void CStaffLineLayout::ReleaseItems(bool lyricsOnly) {
  if (!lyricsOnly) {
    ReleaseList(m_chunkItems, m_pools.items);
    ReleaseList(m_barlineItems, m_pools.items);
    ReleaseList(m_barlineStrokeItems, m_pools.items);
    m_ossiaRanges.clear();
    m_itemsBuilt = false;
  }
  ReleaseList(m_lyricItems, m_pools.items);
}

void CStaffLineLayout::ReleaseHandles() {
  std::vector<int32_t> taken;
  // Swapped out first for the same reason as in ReleaseList: a RemoveHandle call during the loop
  // then finds an empty list.
  taken.swap(m_handles);
  for (int32_t index : taken)
    if (TDragHandle* handle = m_pools.handles.Get(index)) handle->Release();
  m_handlesBuilt = false;
}

void CStaffLineLayout::ReleaseVelocityItems() {
  ReleaseList(m_velocityItems, m_pools.velocityItems);
  m_velocityItemsBuilt = false;
}

void CStaffLineLayout::ReleaseTempoItems() {
  ReleaseList(m_tempoItems, m_pools.tempoItems);
  m_tempoItemsBuilt = false;
  m_accelerandoBars[0] = m_accelerandoBars[1] = -1;
}

// Takes a released record's index out of its list. The flags are tested in a fixed order and the
// first match decides; an item with none of them belongs to the chunk items. An index that is not
// listed is ignored.
void CStaffLineLayout::RemoveDisplayItem(int32_t index, uint8_t kindFlags) {
  std::vector<int32_t>& list = (kindFlags & TDisplayListItem::kVelocityItem)  ? m_velocityItems
                               : (kindFlags & TDisplayListItem::kTempoItem)   ? m_tempoItems
                               : (kindFlags & TDisplayListItem::kLyricItem)   ? m_lyricItems
                               : (kindFlags & TDisplayListItem::kBarlineItem) ? m_barlineItems
                                                                              : m_chunkItems;
  if (auto at = std::find(list.begin(), list.end(), index); at != list.end()) list.erase(at);
  // Jump items and barline strokes both carry kBarlineItem, so the flag cannot tell their lists
  // apart and both are searched.
  if (kindFlags & TDisplayListItem::kBarlineItem) std::erase(m_barlineStrokeItems, index);
}

void CStaffLineLayout::RemoveHandle(int32_t index) {
  if (auto at = std::find(m_handles.begin(), m_handles.end(), index); at != m_handles.end())
    m_handles.erase(at);
}

// The line's first bar shows its clef and key signature without asking whether it owns them, so
// what is in force is repeated at the start of each line. The entry's columns place the clef at
// edgeGap and the key at clefEnd.
void CStaffLineLayout::CreateLineStartItems(CMeasure& measure, const TBarEntry& entry) {
  TDisplayItemPool& pool = m_pools.items;
  const int32_t x = measure.GetX();
  if (CClefChunk* clef = measure.GetStartClef(); clef && !clef->IsHidden())
    clef->CreateDisplayItems(pool, x + entry.edgeGap, m_staffSpace, m_chunkItems,
                             TDisplayListItem::kAtLineStart);
  if (CKeySignatureChunk* key = measure.GetKeySignature(); key && !key->IsHidden()) {
    // A key that takes no width gets no item, which also keeps empty boxes out of the hit tests.
    if (const int32_t width = key->GetWidth(m_staffSpace, false); width > 0)
      AddSignItem(pool, m_chunkItems, key, x + entry.clefEnd, width, TDisplayListItem::kAtLineStart,
                  ClefKindOf(measure));
  }
}

void CStaffLineLayout::CreateClefChangeItem(CMeasure& measure, const TBarEntry& entry) {
  // Handles a clef at the very start of a later bar. The chunk pass in BuildDisplayList uses
  // kSkipAtPositionZero, so this clef is not placed twice.
  CClefChunk* clef = measure.GetClefAtStart();
  if (!clef || clef->IsHidden()) return;
  // The column ends half a space before the key, and starts no earlier
  // than the edge gap.
  const int32_t column =
      entry.clefEnd - m_staffSpace / 2 - CClefChunk::GetWidth(m_staffSpace, true);
  // With clefEnd 60, staff space 10 and a clef width of 20, the column is 60 - 5 - 20 = 35. With
  // clefEnd 30 it would be 5, and an edge gap of 8 wins.
  const int32_t start = std::max(entry.edgeGap, column);
  // The clef places itself at its own x plus the offset given.
  clef->CreateDisplayItems(m_pools.items, measure.GetX() + start - clef->GetX(), m_staffSpace,
                           m_chunkItems, 0);
}

void CStaffLineLayout::CreateLyricItems(CMeasure& measure, int32_t x) {
  const int32_t baseline = GetLyricPosition();
  for (CMeasureChunk* chunk : measure.GetChunks()) {
    if (chunk->GetTag() != tags::kVerticalEvent) continue;
    const auto* ve = static_cast<const CVerticalEventChunk*>(chunk);
    int32_t verses = 0;
    // Two staff spaces are the least width, so a very short syllable still has a box of useful
    // size.
    int32_t width = 2 * m_staffSpace;
    for (const TLyric& lyric : ve->GetLyrics()) {
      // Empty verses are counted too: an event with an empty first verse and a filled second one
      // still gets two lines of height.
      ++verses;
      width = std::max(width, lyric.width);
    }
    // all_of is true for an empty list, so events without any lyrics are skipped here as well.
    if (std::all_of(ve->GetLyrics().begin(), ve->GetLyrics().end(),
                    [](const TLyric& lyric) { return lyric.empty; }))
      continue;
    // One item per event across all its verses, one line of steps each.
    const int32_t left = chunk->GetX() + x;
    const int32_t index = m_pools.items.Acquire();
    TDisplayListItem* item = m_pools.items.Get(index);
    // The box runs from the baseline down by one line per verse: three verses reach baseline - 3 *
    // 0x400 = baseline - 0xC00.
    item->Set(chunk, left, baseline, left + width, baseline - verses * kLyricLineWord, left);
    item->kindFlags = TDisplayListItem::kLyricItem;
    m_lyricItems.push_back(index);
  }
}

// Places the courtesy signs that announce, before the closing barline, what the next bar changes.
// Their columns are measured back from the bar's end: with barEnd 500 and courtesyKeyEnd 40 the
// key starts at 460.
void CStaffLineLayout::CreateBarEndItems(CMeasure& measure, const TBarEntry& entry,
                                         int32_t barEnd) {
  // Without a courtesy column in the entry there is no room for these signs, so none are made.
  if (entry.courtesyEnd <= 0) return;
  CSystem* bar = measure.GetBar();
  CSystem* next = bar ? bar->GetNextSystem() : nullptr;
  if (!next) return;
  TDisplayItemPool& pool = m_pools.items;
  CMeasure* following = measure.GetNextMeasure();
  CKeySignatureChunk* key = following ? following->GetKeySignature() : nullptr;
  // The key is announced when the next measure owns it, it differs from the current chunk, is
  // marked as courtesy and is not hidden. It stands in this bar, so it takes this measure's clef,
  // not the next one's.
  if (key && key != measure.GetKeySignature() && following->OwnsKeySignature() &&
      key->IsCourtesy() && !key->IsHidden())
    AddSignItem(pool, m_chunkItems, key, barEnd - entry.courtesyKeyEnd,
                key->GetWidth(m_staffSpace, true), 0, ClefKindOf(measure));
  CTimeSignatureChunk* time = next->GetTimeSignature();
  // The chunks are compared by pointer: when both bars refer to the same time signature, nothing
  // changes and no sign is due.
  if (time && time != bar->GetTimeSignature() && time->IsCourtesy() && !time->IsHidden())
    AddSignItem(pool, m_chunkItems, time, barEnd - entry.courtesyTimeEnd, 2 * m_staffSpace, 0, 0);
}

void CStaffLineLayout::CreateJumpItems(CBarlineChunk* barline, int32_t x, bool atLineStart,
                                       bool atLineEnd) {
  if (!barline) return;
  // The list may already hold items from earlier bars; remembering its size limits the flagging
  // below to the new ones. RemoveDisplayItem needs that flag to find the right list.
  const size_t first = m_barlineItems.size();
  barline->CreateJumpDisplayItems(m_pools.items, x, m_staffSpace, m_barlineItems, atLineStart,
                                  atLineEnd);
  for (size_t i = first; i < m_barlineItems.size(); ++i)
    m_pools.items.Get(m_barlineItems[i])->kindFlags |= TDisplayListItem::kBarlineItem;
}

void CStaffLineLayout::CreateBarlineItems(CBarlineChunk* barline, int32_t x, bool atLineStart,
                                          bool atLineEnd) {
  if (!barline || barline->IsHidden()) return;
  // Half a space to either side of the line makes the stroke easy to hit: with staff space 9, a
  // barline at 200 covers 196 to 204. The floor of 1 keeps the box from having no width at staff
  // space 1.
  const int32_t half = std::max(1, m_staffSpace / 2);
  const auto add = [&](int32_t at, uint32_t layoutFlags) {
    const int32_t index = m_pools.items.Acquire();
    TDisplayListItem* item = m_pools.items.Get(index);
    item->Set(barline, at - half, kBarlineItemBottom, at + half, kBarlineItemTop, at);
    item->kindFlags |= TDisplayListItem::kBarlineItem;
    item->layoutFlags = layoutFlags | TDisplayListItem::kBarlineStroke;
    // Strokes go into their own list, apart from the jump items, because DrawBarlineItems paints
    // just the latter.
    m_barlineStrokeItems.push_back(index);
  };
  add(x, (atLineStart ? TDisplayListItem::kLineStartBarline : 0) |
             (atLineEnd ? TDisplayListItem::kLineEndBarline : 0));
  // The repeat and final kinds have a second stroke beside the first,
  // inwards from the line's ends.
  const int32_t kind = barline->GetKind();
  // With staff space 10, an end barline at 500 gets its second stroke at 490, and a start barline
  // at 0 gets it at 10.
  if (kind == CBarlineChunk::kLeftRepeat || kind == CBarlineChunk::kDoubleRepeat ||
      kind == CBarlineChunk::kLeftRepeatDoubleAtEnd || kind == CBarlineChunk::kLeftRepeatFinalAtEnd)
    add(atLineStart ? x + m_staffSpace : x - m_staffSpace, TDisplayListItem::kSecondBarlineStroke);
}

// Rebuilds the items from left to right with a running x, then sorts them, sets their owner and,
// on an ossia staff, drops what lies outside its segments. With lyricsOnly just the lyric items
// are replaced.
void CStaffLineLayout::BuildDisplayList(const std::vector<TBarEntry>& bars, bool lyricsOnly) {
  ReleaseItems(lyricsOnly);
  const CScore* score = m_pStaff ? m_pStaff->GetScore() : nullptr;
  const bool lyricsShown =
      layout::GetDocumentOption(score, nv::opt::kLyricAppearance, kLyricsShown) == kLyricsShown;
  // The old lyric items are already released at this point, so switching lyrics off leaves an
  // empty list.
  if (lyricsOnly && !lyricsShown) return;
  TDisplayItemPool& pool = m_pools.items;
  int32_t x = 0;
  // Stands in for measures beyond the end of bars, so a short list is not read past its end.
  const TBarEntry none;
  // Jump signs and words stand above the line's first normal staff.
  const bool carriesJumps = m_pLine && m_pLine->GetFirstNormalStaffLine() == this;
  for (size_t i = 0; i < m_measures.size(); ++i) {
    CMeasure& measure = *m_measures[i];
    const TBarEntry& entry = i < bars.size() ? bars[i] : none;
    if (!lyricsOnly) {
      // This must precede the creation of items, since the clef and key helpers read the position
      // back through GetX.
      measure.SetX(x);
      if (i == 0) {
        CreateLineStartItems(measure, entry);
      } else {
        CreateClefChangeItem(measure, entry);
      }
      // Signs a later bar writes stand in its own columns.
      if (i > 0 && measure.OwnsKeySignature()) {
        // The first bar is left out because CreateLineStartItems has placed its key already.
        CKeySignatureChunk* key = measure.GetKeySignature();
        if (!key->IsHidden())
          if (const int32_t width = key->GetWidth(m_staffSpace, true); width > 0)
            AddSignItem(pool, m_chunkItems, key, x + entry.clefEnd, width, 0, ClefKindOf(measure));
      }
      // A time signature is drawn just where its bar owns it, the line's first bar included;
      // unlike clef and key it is not repeated on later lines.
      if (CSystem* bar = measure.GetBar(); bar && bar->OwnsTimeSignature()) {
        CTimeSignatureChunk* time = bar->GetTimeSignature();
        if (!time->IsHidden())
          AddSignItem(pool, m_chunkItems, time, x + entry.keyEnd, 2 * m_staffSpace, 0, 0);
      }
      // A clef at the bar's start was placed in the clef column above.
      const uint32_t flags = TDisplayListItem::kSkipAtPositionZero;
      // The loop runs over a copy, so a change to the measure's chunk list during these calls
      // cannot invalidate it.
      for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(measure.GetChunks()))
        if (!chunk->IsHidden())
          chunk->CreateDisplayItems(pool, x, m_staffSpace, m_chunkItems, flags);
    }
    CreateLyricItems(measure, x);
    // From here on x is the bar's right edge, which the courtesy signs and end barlines below rely
    // on.
    x += measure.GetBarWidth();
    if (!lyricsOnly && i + 1 == m_measures.size()) CreateBarEndItems(measure, entry, x);
    if (!lyricsOnly)
      if (CSystem* bar = measure.GetBar()) {
        // Neighbouring bars share a barline, so a start barline is drawn for the line's first bar
        // alone. The strokes are made on every staff line, whereas the jump signs below need
        // carriesJumps.
        if (i == 0) CreateBarlineItems(bar->GetBarline(true), 0, true, false);
        CreateBarlineItems(bar->GetBarline(false), x, false, i + 1 == m_measures.size());
      }
    if (!lyricsOnly && carriesJumps) {
      if (CSystem* bar = measure.GetBar()) {
        // A barline is shared by the bars on both sides: the line's first
        // start barline, then every bar's end barline.
        if (i == 0) CreateJumpItems(bar->GetBarline(true), 0, true, false);
        CreateJumpItems(bar->GetBarline(false), x, false, i + 1 == m_measures.size());
      }
    }
  }
  if (!lyricsOnly) {
    SortChunkItemsByArea();
    // The owner has to be set before the ossia filter runs: a released record reports to its staff
    // line, and that is how its index leaves the list.
    for (int32_t index : m_chunkItems) pool.Get(index)->staffLine = this;
    for (int32_t index : m_barlineItems) pool.Get(index)->staffLine = this;
    for (int32_t index : m_barlineStrokeItems) pool.Get(index)->staffLine = this;
  }
  for (int32_t index : m_lyricItems) pool.Get(index)->staffLine = this;
  if (!lyricsOnly && IsOssia()) FilterToOssiaRanges();
  // A lyrics-only pass must not set this, because the other items may not exist yet and Draw would
  // then never build them.
  if (!lyricsOnly) m_itemsBuilt = true;
}

// FindItemAt returns its first hit, so this order decides which of several overlapping symbols is
// picked. Equal areas keep their order of creation. DrawChunkItems paints in the same order, so
// larger items come later.
void CStaffLineLayout::SortChunkItemsByArea() {
  std::vector<std::pair<int64_t, int32_t>> keyed;
  keyed.reserve(m_chunkItems.size());
  for (int32_t index : m_chunkItems) keyed.emplace_back(ItemArea(*m_pools.items.Get(index)), index);
  // Hit tests meet small symbols before the large ones around them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) m_chunkItems[i] = keyed[i].second;
}

void CStaffLineLayout::FilterToOssiaRanges() {
  m_ossiaRanges.clear();
  // The segments are collected in a pass of their own, because after sorting by area they can
  // stand anywhere in the list. Their extra value is kept for FindOssiaAt.
  for (int32_t index : m_chunkItems) {
    const TDisplayListItem& item = *m_pools.items.Get(index);
    if (item.chunk && item.chunk->GetTag() == tags::kOssiaSegment)
      m_ossiaRanges.push_back({item.left, item.right, item.extra});
  }
  // An ossia staff shows only what lies under its segments.
  for (int32_t index : std::vector<int32_t>(m_chunkItems)) {
    // Releasing an item removes its index from m_chunkItems, hence the loop over a copy.
    TDisplayListItem& item = *m_pools.items.Get(index);
    if (item.chunk && item.chunk->GetTag() == tags::kOssiaSegment) continue;
    // Touching edges count: an item from 0 to 50 meets a segment from 50 to 120. With no segments
    // at all, every item is released.
    const bool meets = std::any_of(m_ossiaRanges.begin(), m_ossiaRanges.end(), [&](const auto& r) {
      return item.left <= r.right && item.right >= r.left;
    });
    if (!meets) item.Release();
  }
}

// Expects x counted from the line's start, without the m_left correction that FindItemAt makes.
// Both ends of a segment belong to it, the first match wins, and 0 means that no segment covers x.
int32_t CStaffLineLayout::FindOssiaAt(int32_t x) const {
  for (const TOssiaRange& range : m_ossiaRanges)
    if (x >= range.left && x <= range.right) return range.value;
  return 0;
}

// Handles are made from the display items, so those must be built first; with empty lists this
// yields no handles and still sets the flag.
void CStaffLineLayout::BuildHandles() {
  ReleaseHandles();
  THandlePool& handles = m_pools.handles;
  auto make = [&](const std::vector<int32_t>& items, bool barlines) {
    for (int32_t index : std::vector<int32_t>(items)) {
      const TDisplayListItem* item = m_pools.items.Get(index);
      // An ossia staff gets no handles for its barlines or jump signs.
      if (!item || !item->chunk || (barlines && IsOssia())) continue;
      item->chunk->CreateHandles(handles, m_handles, *item);
    }
  };
  make(m_chunkItems, false);
  make(m_barlineItems, true);
  make(m_barlineStrokeItems, true);
  // One handle moves the lyric baseline of the whole line.
  if (!m_lyricItems.empty())
    if (const TDisplayListItem* first = m_pools.items.Get(m_lyricItems.front());
        first && first->chunk && first->chunk->GetTag() == tags::kVerticalEvent)
      static_cast<CVerticalEventChunk*>(first->chunk)->CreateLyricHandle(handles, m_handles, *this);
  for (int32_t index : m_handles) handles.Get(index)->staffLine = this;
  m_handlesBuilt = true;
}

// ---------------------------------------------------------------- hit tests

int32_t CStaffLineLayout::FindItemAt(int32_t x, int32_t y, uint32_t modeFlags, int32_t toolId,
                                     uint32_t flags) const {
  // x is a page position while items count from the line's start; y is already a position word.
  const int32_t relative = x - m_left;
  // The order of the lists sets the priority: a symbol lying over a barline is found before the
  // jump signs, and those before the strokes. Lyric items are not searched.
  for (const std::vector<int32_t>* list : {&m_chunkItems, &m_barlineItems, &m_barlineStrokeItems})
    for (int32_t index : *list) {
      const TDisplayListItem& item = *m_pools.items.Get(index);
      if (layout::Contains(item, relative, y) &&
          layout::IsSelectable(item, modeFlags, toolId, flags))
        return index;
    }
  return -1;
}

std::vector<int32_t> CStaffLineLayout::FindItemsInRect(const CRect& rect, uint32_t modeFlags,
                                                       int32_t toolId, uint32_t flags) const {
  const CRect relative(rect.left - m_left, rect.top, rect.right - m_left, rect.bottom);
  std::vector<int32_t> found;
  // Searches the chunk items alone, so a selection rectangle does not pick up barlines, jump signs
  // or lyrics. Results come smallest first, as the list is sorted.
  for (int32_t index : m_chunkItems) {
    const TDisplayListItem& item = *m_pools.items.Get(index);
    if (layout::IsSelectable(item, modeFlags, toolId, flags) && layout::Intersects(item, relative))
      found.push_back(index);
  }
  return found;
}

std::vector<CMeasure*> CStaffLineLayout::FindMeasuresInRect(const CRect& rect) const {
  std::vector<CMeasure*> found;
  // The corners are put in order first, so the rectangle may have been dragged in any direction.
  const int32_t top = std::min(rect.top, rect.bottom);
  const int32_t bottom = std::max(rect.top, rect.bottom);
  const int32_t left = std::min(rect.left, rect.right) - m_left;
  const int32_t right = std::max(rect.left, rect.right) - m_left;
  // The vertical test compares position words, so a rectangle in page units has to pass through
  // ToPositionWords first.
  if (bottom < kStaffBottomWord || top > kStaffTopWord) return found;
  int32_t x = 0;
  for (CMeasure* measure : m_measures) {
    const int32_t width = measure->GetBarWidth();
    // Both edges count: with bars from 0 to 100 and 100 to 250, a rectangle starting at 100
    // catches both.
    if (left <= x + width && right >= x) found.push_back(measure);
    x += width;
  }
  return found;
}

// Converts the vertical sides from page units to position words and passes x through unchanged, so
// m_left is still included as the rectangle searches expect.
bool CStaffLineLayout::ToPositionWords(const CRect& rect, CRect& words) const {
  const int64_t height = int64_t{m_bottom} - m_top;
  // Fails, leaving words as it was, while the staff has no height, as before UpdateGeometry has
  // received a row.
  if (height <= 0) return false;
  // The staff's four spaces span the words of its bottom to its top line.
  const auto word = [&](int32_t y) {
    // Page y grows downwards and position words upwards, hence bottom minus y. With top 200 and
    // bottom 220, y = 210 gives 10 * 2048 / 20 = 1024, the middle line at 0x8800400. Multiplying
    // in 64 bits avoids overflow for points far from the staff.
    const int64_t up = (int64_t{m_bottom} - y) * (kStaffTopWord - kStaffBottomWord) / height;
    return static_cast<int32_t>(std::clamp<int64_t>(kStaffBottomWord + up, INT32_MIN, INT32_MAX));
  };
  words = CRect(rect.left, word(rect.top), rect.right, word(rect.bottom));
  return true;
}

// Handles are tested in device coordinates, so m_left is not subtracted here.
int32_t CStaffLineLayout::FindHandleAt(CPoint devicePoint) const {
  for (int32_t index : m_handles)
    if (layout::IsHandleAt(*m_pools.handles.Get(index), devicePoint)) return index;
  return -1;
}

// Finds a handle by chunk, value and kind, because pool indices can differ after BuildHandles has
// run again.
int32_t CStaffLineLayout::FindHandleByKey(ObjectId chunkId, int32_t value, int32_t kind) const {
  const layout::THandleKey key{chunkId, value, kind};
  for (int32_t index : m_handles)
    if (layout::GetKey(*m_pools.handles.Get(index)) == key) return index;
  return -1;
}

// ---------------------------------------------------------------- drawing

uint32_t CStaffLineLayout::GetDrawFlags(const ILayoutEditContext* context) const {
  // Pictures, full page previews and drawing without a context get plain black and none of the
  // editing marks.
  if (!context || context->IsRenderingPicture() || context->IsFullPagePreview()) return kPlainBlack;
  uint32_t flags = 0;
  if (context->IsActiveStaffLine(this)) flags |= kActiveStaffLine;
  if (context->GetModeWord() & ILayoutEditContext::kNudgeMode) flags |= kNudgeExtents;
  if (context->GetModeWord() & ILayoutEditContext::kTextExtentsMode) flags |= kTextExtents;
  return flags;
}

// Prepares the staff line and draws its handle links and staff lines. Symbols, barline items,
// lyrics and handles have their own methods, which rely on the items built here.
void CStaffLineLayout::Draw(ILayoutPainter& painter, const ILayoutEditContext* context,
                            const CRect*) {
  const int32_t origin = painter.GetOriginX();
  if (!m_itemsBuilt) {
    // Building comes before the ossia clip below, because the clip uses the ranges found by the
    // build.
    BuildDisplayList(m_pLine->GetBarEntries(), false);
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const TOssiaRange& range : m_ossiaRanges) ranges.emplace_back(range.left, range.right);
    painter.SetOssiaRanges(this, ranges);
  }
  UpdateGeometry(painter);
  if (IsOssia()) painter.ClipToOssiaRanges(this);
  // The links appear just in nudge mode and on the current staff line. They are drawn before the
  // staff lines, which therefore lie over them.
  if (context && (context->GetModeWord() & ILayoutEditContext::kNudgeMode) &&
      context->GetCurrentStaffLine() == this) {
    if (!m_handlesBuilt) BuildHandles();
    for (int32_t index : m_handles) {
      // If handles 4 and 9 are partners, the link is drawn at 4 and skipped at 9.
      const TDragHandle& handle = *m_pools.handles.Get(index);
      // Each linked pair once.
      if (handle.partner > index)
        if (const TDragHandle* partner = m_pools.handles.Get(handle.partner))
          painter.DrawHandleLink(handle, *partner);
    }
  }
  int32_t x = origin;
  const uint32_t flags = GetDrawFlags(context);
  for (size_t i = 0; i < m_measures.size(); ++i) {
    const CMeasure* measure = m_measures[i];
    painter.DrawStaffLines(this, measure, x, measure->GetBarWidth(), flags, i == 0,
                           i + 1 == m_measures.size());
    x += measure->GetBarWidth();
  }
  m_right = x;
  // Puts the origin back where it stood on entry, so the next staff line starts from the same x.
  painter.SetOriginX(origin);
  // Ends the clip set above; left in place, it would also cut off whatever is painted next.
  if (IsOssia()) painter.RestoreClip();
}

void CStaffLineLayout::DrawHandles(ILayoutPainter& painter) {
  if (!m_handlesBuilt) BuildHandles();
  for (int32_t index : m_handles) painter.DrawHandle(*m_pools.handles.Get(index));
}

// Nothing is built here: before the first Draw the list is empty and nothing is painted.
void CStaffLineLayout::DrawChunkItems(ILayoutPainter& painter, uint32_t flags,
                                      const CRect* clip) const {
  ISymbolPainter& symbols = painter.Symbols();
  // The cast is needed because this method is const while SetCurrentStaff takes a plain pointer.
  symbols.SetCurrentStaff(const_cast<CStaffLineLayout*>(this));
  for (int32_t index : m_chunkItems) m_pools.items.Get(index)->Draw(symbols, flags, clip);
}

void CStaffLineLayout::DrawBarlineItems(ILayoutPainter& painter, const CRect* clip) const {
  ISymbolPainter& symbols = painter.Symbols();
  symbols.SetCurrentStaff(const_cast<CStaffLineLayout*>(this));
  // Marked for the screen when drawn into a clip, else for printing.
  const uint32_t flags = clip ? kActiveStaffLine : kPlainBlack;
  // These are the jump signs and words; the strokes in m_barlineStrokeItems are not painted here.
  for (int32_t index : m_barlineItems) m_pools.items.Get(index)->Draw(symbols, flags, clip);
}

void CStaffLineLayout::DrawLyricItems(ILayoutPainter& painter) const {
  ISymbolPainter& symbols = painter.Symbols();
  symbols.SetCurrentStaff(const_cast<CStaffLineLayout*>(this));
  int32_t lineEnd = 0;  // where the last bar ends, in the items' x
  for (const CMeasure* measure : m_measures) lineEnd += measure->GetBarWidth();
  // In list order, each syllable knowing its neighbours for hyphens and
  // extender lines.
  for (size_t i = 0; i < m_lyricItems.size(); ++i) {
    const TDisplayListItem* item = m_pools.items.Get(m_lyricItems[i]);
    // An item whose chunk is not a vertical event is skipped, yet it still counts as a neighbour
    // for the items beside it.
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(item->chunk);
    if (!event) continue;
    // Neighbours are sought within this line alone, so the first syllable has no previous and the
    // last no next item. lineEnd tells the latter where the line stops.
    const TDisplayListItem* previous = i > 0 ? m_pools.items.Get(m_lyricItems[i - 1]) : nullptr;
    const TDisplayListItem* next =
        i + 1 < m_lyricItems.size() ? m_pools.items.Get(m_lyricItems[i + 1]) : nullptr;
    event->DrawLyrics(symbols, *item, previous, next, lineEnd, event->GetEditedVerse());
  }
}

// ---------------------------------------------------------------- edits

void CStaffLineLayout::SetParamAll(COperationManager& manager, int param, int32_t value) {
  // Opens no operation of its own, unlike DeleteStaffInLine. The distances cached in this object
  // are not changed either: AddMeasure reads them from the first measure when a line is filled.
  for (CMeasure* measure : m_measures) measure->SetParamUndoable(manager, param, value);
}

void CStaffLineLayout::SetSpaceAboveAll(COperationManager& manager, int32_t value) {
  SetParamAll(manager, CMeasure::kParamTopDistance, value);
}

void CStaffLineLayout::SetSpaceBelowAll(COperationManager& manager, int32_t value) {
  SetParamAll(manager, CMeasure::kParamBottomDistance, value);
}

void CStaffLineLayout::SetStaffSpaceAll(COperationManager& manager, int32_t value) {
  SetParamAll(manager, CMeasure::kParamLineDistance, value);
}

// Texts move to the measure with the same index and keep their position in the bar. That pairing
// needs equally many measures on both sides, so otherwise nothing is moved.
void CStaffLineLayout::MoveTextsTo(COperationManager& manager, CStaffLineLayout& other) {
  if (other.m_measures.size() != m_measures.size()) return;
  for (size_t i = 0; i < m_measures.size(); ++i) {
    // Moving a chunk takes it out of the list being walked, hence the copy.
    for (CMeasureChunk* chunk : std::vector<CMeasureChunk*>(m_measures[i]->GetChunks()))
      if (std::find(kTextTags.begin(), kTextTags.end(), chunk->GetTag()) != kTextTags.end())
        chunk->MoveToWithUndo(manager, other.m_measures[i], chunk->GetPosition());
  }
}

// Empties the staff within this line and keeps the staff itself. Everything between Begin and End
// forms one undo step, so no path may return in between.
void CStaffLineLayout::DeleteStaffInLine(COperationManager& manager) {
  manager.Begin(IDS_DELETE_STAFF);
  const auto& staffLines = m_pLine->GetStaffLines();
  const int at = m_pLine->IndexOfStaffLine(this);
  const int count = static_cast<int>(staffLines.size());
  CStaffLineLayout* target = nullptr;
  // The texts go to the nearest normal staff below, passing over ossia staves. Just the bottom
  // staff line looks upwards instead.
  for (int i = at + 1; i < count && !target; ++i)
    if (!staffLines[static_cast<size_t>(i)]->IsOssia())
      target = staffLines[static_cast<size_t>(i)].get();
  if (at == count - 1)
    for (int i = at - 1; i >= 0 && !target; --i)
      if (!staffLines[static_cast<size_t>(i)]->IsOssia())
        target = staffLines[static_cast<size_t>(i)].get();
  // This has to happen before the measures are cleared, or the texts would be deleted with the
  // rest.
  if (target) MoveTextsTo(manager, *target);
  auto clearAll = [&](CStaffLineLayout& staffLine) {
    for (CMeasure* measure : staffLine.m_measures) measure->ClearContent(manager, true);
  };
  for (int i = at - 1; i >= 0; --i) {
    CStaffLineLayout& above = *staffLines[static_cast<size_t>(i)];
    // The walk goes outwards and ends at the first staff that is not an ossia above, so just the
    // ossias directly attached to this staff are cleared. The loop below does the same downwards.
    if (!above.m_pStaff || above.m_pStaff->GetKind() != CStaff::kOssiaAbove) break;
    clearAll(above);
  }
  for (int i = at + 1; i < count; ++i) {
    CStaffLineLayout& below = *staffLines[static_cast<size_t>(i)];
    if (!below.m_pStaff || below.m_pStaff->GetKind() != CStaff::kOssiaBelow) break;
    clearAll(below);
  }
  for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
    // Carrying over comes before clearing, and bars go from left to right. In a line of bars 5 to
    // 8, bar 5 hands on to 6 before 6 is handled in turn, and 8 hands on to 9, which lies outside
    // the line and is not cleared.
    if (CMeasure* next = measure->GetNextMeasure()) measure->CarryOverTo(manager, *next);
    measure->ClearContent(manager, true);
  }
  // The moved texts and carried signs change what the staves play: every
  // measure of the part is timed again (each staff from its first).
  if (CSystemManager* bars = m_pStaff ? m_pStaff->GetSystemManager() : nullptr)
    if (CSystem* first = bars->GetFirstSystem())
      for (int slot = 0; slot < first->GetSlotCount(); ++slot)
        if (CMeasure* measure = first->GetMeasure(slot)) measure->Invalidate(manager, false, false);
  manager.End();
}

// Deletes the whole staff when nothing else depends on it, and otherwise falls back to emptying it
// in this line. Without a staff or its system manager nothing happens.
void CStaffLineLayout::DeleteStaffUndoable(COperationManager& manager) {
  CSystemManager* bars = m_pStaff ? m_pStaff->GetSystemManager() : nullptr;
  if (!bars) return;
  bool usedElsewhere = false;
  for (int bar = 0; bar < m_pStaff->GetMeasureSlotCount() && !usedElsewhere; ++bar) {
    const CMeasure* measure = m_pStaff->GetMeasure(bar);
    // Empty slots and the measures of this line do not count, since losing these is what the user
    // asked for.
    if (!measure || std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end())
      continue;
    // One measure elsewhere that is shown or holds content is enough to keep the staff, and it
    // ends the loop.
    usedElsewhere = measure->IsShown() || !measure->IsEmpty();
  }
  // At least one normal staff has to remain. For an ossia staff this and the next test are both
  // false, so they do not stop its deletion.
  const bool lastNormal = m_pStaff->IsNormal() && bars->GetNormalStaffCount() < 2;
  // Deleting a normal staff takes its ossia staves along, whatever they hold.
  const bool hasOssias = m_pStaff->IsNormal() &&
                         (m_pStaff->GetOssiaAboveCount() > 0 || m_pStaff->GetOssiaBelowCount() > 0);
  // Any single reason is enough for the fallback, including spanners still attached to the staff.
  if (usedElsewhere || lastNormal || hasOssias || !bars->CanDeleteStaff() ||
      !m_pStaff->GetSpanners().empty())
    DeleteStaffInLine(manager);
  else
    m_pStaff->Delete(manager);
}

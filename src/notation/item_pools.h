#pragma once
// The records through which chunks are drawn, hit and dragged, and the pools
// that hold them. A laid-out line of music shows each chunk through one or
// more display-list items (a rectangle on one staff line) and lets the user
// drag it by handles. Records are not allocated one by one: they live in
// pools that grow by blocks, and everybody refers to a record by its pool and
// index, never by address, because growing a pool moves the records.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

class CChunk;
class CMeasure;
class ISymbolPainter;
class TDisplayItemPool;
class THandlePool;

// A laid-out staff across one line of music, as the records and the chunks
// see it; the layout's staff line implements it. It keeps the indices of the
// items and handles that stand on it.
class IStaffLine {
 public:
  virtual ~IStaffLine() = default;
  // The item (kind flags tell its list) or handle left the staff line.
  virtual void RemoveDisplayItem(int32_t index, uint8_t kindFlags) = 0;
  virtual void RemoveHandle(int32_t index) = 0;
  // The first and last measure of the staff on the line; null when none.
  virtual CMeasure* GetFirstMeasure() const = 0;
  virtual CMeasure* GetLastMeasure() const = 0;
  // The line's width from its x origin to its right end; 0 when unknown.
  virtual int32_t GetWidth() const { return 0; }
};

// One display-list rectangle of a laid-out line. x is in layout units from
// the staff line's left edge, y a position word.
struct TDisplayListItem {
  // Kind flags: which list of the staff line holds the item.
  static constexpr uint8_t kLyricItem = 0x10;
  static constexpr uint8_t kBarlineItem = 0x20;
  // Lane points: they live in pools of their own and are not attached to
  // their chunk, whose item list refers to the display item pool.
  static constexpr uint8_t kVelocityItem = 0x40;
  static constexpr uint8_t kTempoItem = 0x80;
  // Layout flags handed to CMeasureChunk::CreateDisplayItems.
  static constexpr uint32_t kAtLineStart = 1;
  static constexpr uint32_t kSkipAtPositionZero = 2;
  // Layout flags of a barline's own items: at the line's start or end,
  // the stroke, the second stroke of the repeat and final kinds.
  static constexpr uint32_t kLineStartBarline = 4;
  static constexpr uint32_t kLineEndBarline = 8;
  static constexpr uint32_t kBarlineStroke = 32;
  static constexpr uint32_t kSecondBarlineStroke = 64;

  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  IStaffLine* staffLine = nullptr;
  CChunk* chunk = nullptr;
  TDisplayItemPool* pool = nullptr;  // null: the record is free
  int32_t index = -1;
  int32_t value = 0;  // where the chunk is drawn (its x)
  uint8_t kindFlags = 0;
  uint32_t layoutFlags = 0;
  int32_t extra = 0;  // chunk-defined (a key signature keeps the clef in effect)

  // Clears the record and binds it to its place in the pool.
  void Init(TDisplayItemPool* owner, int32_t at);
  // The rectangle of the two corners, normalised, with the value; the chunk
  // attaches the item.
  void Set(CChunk* owner, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x);
  void SetChunk(CChunk* owner);
  // The chunk lets go of the item, the staff line forgets it and the record
  // returns to its pool's free stack. Nothing for a free record.
  void Release();
  CRect GetRect() const { return {left, top, right, bottom}; }
  // Draws the chunk at the item, the draw flags completed with the chunk's
  // selection (1), second display flag (2) and hidden flag (0x10); nothing
  // without a chunk or when a clip rectangle is given that the item misses.
  void Draw(ISymbolPainter& painter, uint32_t flags, const CRect* clip) const;
};

// One drag handle: where it is (x in layout units, y a position word), what
// it moves (its chunk and a chunk-defined kind handed back to the chunk's
// ApplyHandleDrag) and a chunk-defined value (the direction code).
struct TDragHandle {
  static constexpr uint32_t kBeamHandle = 1;
  static constexpr uint32_t kSpannerHandle = 2;

  THandlePool* pool = nullptr;  // null: the record is free
  int32_t index = -1;
  IStaffLine* staffLine = nullptr;
  CChunk* chunk = nullptr;
  int32_t kind = 0;
  int32_t value = 0;
  int32_t partner = -1;  // index of a linked handle
  int32_t x = 0;
  int32_t y = 0;
  int32_t chunkData1 = 0;
  int32_t chunkData2 = 0;
  uint32_t flags = 0;
  int32_t deviceX = 0;
  int32_t deviceY = 0;

  // Clears the record and binds it to its place in the pool.
  void Reset(THandlePool* owner, int32_t at);
  // Fills the handle and registers it with its chunk (CChunk::AttachHandle).
  void Bind(int32_t atX, int32_t atY, int32_t directionCode, CChunk* owner, int32_t handleKind);
  // The two handles become each other's partners, leaving earlier partners.
  void Link(int32_t other);
  // The chunk lets go of the handle, the staff line forgets it, a partner's
  // link back is cleared and the record returns to its pool's free stack.
  // Nothing for a free record.
  void Release();
};

// Records of one kind with a stack of free indices. Taking a record from an
// empty stack first grows the pool by kGrowth records, whose indices are
// pushed in ascending order: the highest free index is taken first.
template <typename Record, typename Pool>
class TRecordPool {
 public:
  static constexpr int32_t kGrowth = 1000;

  // Pops a free index (growing first when none is left), resets the record
  // and answers the index.
  int32_t Acquire();
  // Enlarges the pool to the new size (nothing when it is not larger), the
  // old records kept at their indices and the new indices made free.
  void Grow(int32_t newSize);
  // The record at the index; null outside the pool.
  Record* Get(int32_t index);
  const Record* Get(int32_t index) const;
  int32_t GetSize() const { return static_cast<int32_t>(m_records.size()); }
  int32_t GetFreeCount() const { return static_cast<int32_t>(m_free.size()); }
  // The index goes back on the free stack (called by the record's release).
  void PushFree(int32_t index) { m_free.push_back(index); }

 private:
  std::vector<Record> m_records;
  std::vector<int32_t> m_free;
};

class TDisplayItemPool : public TRecordPool<TDisplayListItem, TDisplayItemPool> {};
class THandlePool : public TRecordPool<TDragHandle, THandlePool> {};

// Signs drawn across the staff (clefs, key and time signatures, barlines)
// take one item from half a space below the bottom line to half a space
// above the top line (these position words), x to x + width, with the value
// x and the layout flags; answers the item, whose index is appended to the
// list.
inline constexpr uint32_t kStaffSpanTopWord = 0x8800900;
inline constexpr uint32_t kStaffSpanBottomWord = 0x87fff00;
TDisplayListItem* AddStaffSpanItem(TDisplayItemPool& pool, CChunk* chunk, int32_t x, int32_t width,
                                   uint32_t layoutFlags, std::vector<int32_t>& list);

template <typename Record, typename Pool>
int32_t TRecordPool<Record, Pool>::Acquire() {
  if (m_free.empty()) Grow(GetSize() + kGrowth);
  const int32_t index = m_free.back();
  m_free.pop_back();
  Record& record = m_records[static_cast<size_t>(index)];
  // Display items call their reset Init, drag handles Reset.
  if constexpr (requires { record.Reset(static_cast<Pool*>(this), index); })
    record.Reset(static_cast<Pool*>(this), index);
  else
    record.Init(static_cast<Pool*>(this), index);
  return index;
}

template <typename Record, typename Pool>
void TRecordPool<Record, Pool>::Grow(int32_t newSize) {
  const int32_t oldSize = GetSize();
  if (newSize <= oldSize) return;
  m_records.resize(static_cast<size_t>(newSize));
  for (int32_t index = oldSize; index < newSize; ++index) m_free.push_back(index);
}

template <typename Record, typename Pool>
Record* TRecordPool<Record, Pool>::Get(int32_t index) {
  return index >= 0 && index < GetSize() ? &m_records[static_cast<size_t>(index)] : nullptr;
}

template <typename Record, typename Pool>
const Record* TRecordPool<Record, Pool>::Get(int32_t index) const {
  return index >= 0 && index < GetSize() ? &m_records[static_cast<size_t>(index)] : nullptr;
}

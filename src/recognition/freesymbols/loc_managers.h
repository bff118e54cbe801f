#pragma once
// The result managers: each collects the recognised occurrences of one kind
// of symbol on the page (an item with its stave and rectangle, plus fields
// of its kind), answers whether a rectangle lies on one of them, and at the
// end of the page sorts its items (stave ascending, right to left) and
// emits them into the score builder. A manager owns its items: whatever
// ends a page, destroying the manager frees them.
#include <cstdint>
#include <memory>
#include <vector>

#include "notation/guitar_chord_chunk.h"
#include "platform/geometry.h"
#include "recognition/control/run_image.h"
#include "recognition/shapes/loc_erase_mask.h"

class CScoreBuilder;
struct TPixelBox;

// The builder's box for a located rectangle, edges as they are.
TPixelBox PixelBoxOf(const CRect& rect);

struct TLocMgrData {
  virtual ~TLocMgrData() = default;
  int32_t stave = 0;
  CRect rect;
};

// The item of the managers that keep one value (a clef value, a rest count,
// a staff position ...).
struct TLocMgrValue : TLocMgrData {
  int32_t value = 0;
};

class CLocMgr {
 public:
  CLocMgr() = default;
  CLocMgr(const CLocMgr&) = delete;
  CLocMgr& operator=(const CLocMgr&) = delete;
  virtual ~CLocMgr() = default;

  // -1 when item i goes before item j (lower stave, or the same stave and
  // further right); 0 for the same stave or the same left edge; else 1.
  virtual int Compare(int i, int j) const;
  virtual void Swap(int i, int j);
  virtual int GetCount() const { return static_cast<int>(m_items.size()); }
  virtual void EmitItem(int /*i*/, CScoreBuilder& /*builder*/, int /*slot*/) {}
  virtual void RemoveAll() { m_items.clear(); }
  virtual void Sort() { SortItems(); }
  // Sorts, then emits every item into its stave; the items of a stave the
  // builder has no staff for are left out.
  virtual void EmitAll(CScoreBuilder& builder, int slot);
  // Every item's rectangle, in item order.
  virtual void EraseRegions(ILocEraseTarget& mask);

  // CLocExc_BadNum unless 0 <= i < count.
  TLocMgrData* GetItem(int i) const;
  void AddItem(int32_t stave, const CRect& rect, int32_t value);
  void AddItem(int32_t stave, const TShortRect& rect, int32_t value) {
    AddItem(stave, CRect(rect.left, rect.top, rect.right, rect.bottom), value);
  }
  void AddRegion(int32_t stave, const CRect& rect);
  // Nonzero (refused) when the rectangle overlaps an item's.
  int AddItemIfFree(int32_t stave, const CRect& rect, int32_t value);
  void RemoveAt(int i);
  // The first item meeting the rectangle (edges count): the rectangle
  // becomes the item's.
  bool FindOverlap(CRect& rect) const;
  // Selection sort through Compare and Swap; the count.
  int SortItems();
  // Copies of the items' common fields, in item order.
  std::vector<TLocMgrData> Items() const;

 protected:
  void Append(std::unique_ptr<TLocMgrData> item) { m_items.push_back(std::move(item)); }

 private:
  std::vector<std::unique_ptr<TLocMgrData>> m_items;
};

// The boxes the erase pass whitens without emitting them: the naturals that
// cancel a key. Their order does not matter.
class CLocMgrTrash : public CLocMgr {
 public:
  void Sort() override {}
};

// Text regions, kept only to be erased.
class CLocMgrText : public CLocMgr {
 public:
  void Sort() override {}
};

// Guitar chord frames: regions the note scanner and other passes avoid.
class CLocMgrGuitar : public CLocMgr {
 public:
  // The frame's right and bottom edges move out by 3 pixels.
  void AddFrame(int32_t stave, const CRect& rect);
  void Sort() override {}
};

// Clefs: the value is the clef kind, with bit 0x80 for a change placed at
// its x inside a measure.
class CLocMgrClef : public CLocMgr {
 public:
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
  // A treble clef at a stave start reaches beyond its measured box above
  // and below: its box grows by a sixth of its height each way.
  void EraseRegions(ILocEraseTarget& mask) override;
};

// A key signature: the union of its accidentals, and each accidental's
// box (at most eight).
struct TLocKeySignData : TLocMgrData {
  static constexpr int kMostAccidentals = 8;
  int32_t kind = 0;  // 0 sharps, 1 flats
  int32_t count = 0;
  CRect accidental[kMostAccidentals];
  // The line before draws this key at its end.
  bool courtesy = false;
};

class CLocMgrKeySign : public CLocMgr {
 public:
  // Keeps the first min(count, 8) boxes; the item's rectangle is their
  // union (the first box alone when there are none).
  void AddKeySignature(int32_t stave, bool flats, int32_t count, const TShortRect* accidentals);
  // The stave's first key (the one at its start) is also drawn as a
  // courtesy key at the end of the line before; false without one.
  bool MarkCourtesy(int32_t stave);
  // Drops the stave's first key that starts at or right of x; false when
  // there is none.
  bool RemoveFrom(int32_t stave, int x);
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
  // Each accidental, not the space between them.
  void EraseRegions(ILocEraseTarget& mask) override;
  // Left to right within a stave: a key inserted into a measure reaches
  // over the measures after it, so a later change must come after it.
  int Compare(int i, int j) const override;
};

// A time signature: one item per system on its first stave, holding the
// signature's box at every stave of the system (at most 100).
struct TLocTimeSignData : TLocMgrData {
  static constexpr int kMostDigits = 100;
  int32_t numerator = 0;
  int32_t denominator = 0;
  // Digits seen but not both read: numerator and denominator hold the
  // half that was read, if either.
  bool unread = false;
  int32_t count = 0;
  CRect digit[kMostDigits];
};

class CLocMgrTimeSign : public CLocMgr {
 public:
  // A new item when `newSignature` is set or there is none yet; else the
  // box joins the last item when its numbers agree, and is dropped when
  // they do not. For a symbol the numerator is 0 and the denominator is
  // the symbol code.
  void AddDigit(bool newSignature, int32_t stave, const CRect& rect, int32_t numerator,
                int32_t denominator);
  // The same for digits seen but not both read, with the half that was
  // read (0 for a half not read): the bars' contents settle the rest.
  void AddUnreadDigits(bool newSignature, int32_t stave, const CRect& rect, int32_t numerator,
                       int32_t denominator);
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
  // The signature's box at every stave of its system.
  void EraseRegions(ILocEraseTarget& mask) override;

 private:
  void Add(bool newSignature, int32_t stave, const CRect& rect, int32_t numerator,
           int32_t denominator, bool unread);
};

// A chord read from a guitar frame: its frame rectangle and the chord
// record the frame reader filled.
struct TLocGuitarChordData : TLocMgrData {
  CGuitarChunkData chord;
};

class CLocMgrGuitarChord : public CLocMgr {
 public:
  void AddChord(int32_t stave, const CRect& rect, const CGuitarChunkData& chord);
  // The chord at the frame's centre, kept out of the builder's library.
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
};

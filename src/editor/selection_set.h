#pragma once
// The score editor's selection set: the display items a rubber band hit,
// the chunks behind them, the measures involved and the band it came from.
// The set owns its lists, not what they point to. The page-level collection
// of what lies under a band is at the end.
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

class CChunk;
class CMeasure;
class CScorePageLayout;
class CSelectionRect;
class CSystemManager;
struct TDisplayListItem;

namespace nv {
class CPaletteSet;
}

// What the editor does to show a set as highlighted (the editor implements
// it; the mode of an item highlight is the editor's).
class ISelectionHighlighter {
 public:
  virtual ~ISelectionHighlighter() = default;
  virtual void HighlightItem(TDisplayListItem& item, bool on, int mode) = 0;
  virtual void HighlightMeasure(CMeasure& measure, bool on) = 0;
};

class TListTriple {
 public:
  static constexpr int kNoBarIndex = INT_MAX;
  // Answers of GetCommonVoice besides a voice.
  static constexpr int32_t kNoChunks = -2;
  static constexpr int32_t kMixedVoices = -1;

  // The band is remembered, not owned; its start and current device points
  // are copied as the band rectangle. Null keeps the rectangle.
  void SetBand(const CSelectionRect* band);
  const CSelectionRect* GetBand() const { return m_band; }
  const CRect& GetBandRect() const { return m_bandRect; }

  void AddItem(TDisplayListItem* item) { m_items.push_back(item); }
  void AddChunk(CChunk* chunk) { m_chunks.push_back(chunk); }
  void SetBandRect(const CRect& rect) { m_bandRect = rect; }
  // Appends the measure unless the set holds it already.
  void AddMeasure(CMeasure* measure);
  void ClearItems() { m_items.clear(); }
  void ClearChunks() { m_chunks.clear(); }
  bool IsEmpty() const { return m_items.empty() && m_chunks.empty() && m_measures.empty(); }
  const std::vector<TDisplayListItem*>& GetItems() const { return m_items; }
  const std::vector<CChunk*>& GetChunks() const { return m_chunks; }
  const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

  // The chunks of the items that react to the palettes' current tool in
  // their edit mode, once per item.
  void CollectChunks(const nv::CPaletteSet& palettes);
  // The measures of the measure chunks and of the stems' events, each once.
  void CollectMeasures();
  // The measure of a measure chunk or a stem's event, unless held already.
  void AddMeasureOf(const CChunk& chunk);
  // The measures become the full block of staves by bars they span, in
  // staff then bar order, each marked.
  void FillMeasureBlock(const CSystemManager& manager);
  // Every chunk selected and every measure selected whole.
  void SelectAll() const;
  void Highlight(ISelectionHighlighter& editor, bool on) const;

  // The measure of the lowest staff (of the staff given, with -1 any) and
  // within it of the lowest bar; the first found wins ties. Null when none.
  CMeasure* GetFirstMeasure(int staffIndex) const;
  // kNoBarIndex, resp. -1, without measures.
  int GetFirstBarIndex() const;
  int GetLastBarIndex() const;
  // The voice all chunks share; kNoChunks, kMixedVoices otherwise.
  int32_t GetCommonVoice() const;
  // This set's items and measures the other lacks, in this set's order;
  // no chunks, no band.
  TListTriple Difference(const TListTriple& other) const;

 private:
  std::vector<TDisplayListItem*> m_items;
  std::vector<CChunk*> m_chunks;
  std::vector<CMeasure*> m_measures;
  const CSelectionRect* m_band = nullptr;
  CRect m_bandRect;
};

// The rectangle the band spans on the page, in document units, from its
// start to its current point.
CRect GetBandDocumentRect(const CSelectionRect& band);
// Every item on the page's staff lines inside the band's rectangle that
// reacts to the tool in the mode is added to the set's items.
void SelectItemsInRect(const CScorePageLayout& page, TListTriple& selection, uint32_t modeFlags,
                       int32_t toolId);
// Every measure on the page whose area meets the band's rectangle is added
// to the set's measures.
void CollectMeasuresInRect(const CScorePageLayout& page, TListTriple& selection);

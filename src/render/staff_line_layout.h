#pragma once
// One staff across one system line: the staff's measures in the line's
// bars, side by side, and the lists of display items, handles and lane
// points that show and edit them. The records live in the score's pools;
// the lists hold their indexes.
#include <cstdint>
#include <vector>

#include "model/score_types.h"
#include "notation/item_pools.h"

class CBarlineChunk;
class CMeasure;
class CMeasureChunk;
class COperationManager;
class CStaff;
class CSystemLineLayout;
class CVerticalEventChunk;
class ILayoutEditContext;
class ILayoutPainter;
struct TBarEntry;
struct TLayoutPools;

class CStaffLineLayout : public IStaffLine {
 public:
  // The extent of one ossia segment on the line.
  struct TOssiaRange {
    int32_t left = 0;
    int32_t right = 0;
    int32_t value = 0;
  };
  static constexpr int32_t kStaffLineCount = 5;

  CStaffLineLayout(CStaff* staff, CSystemLineLayout* line, TLayoutPools& pools);
  // Gives every item, handle and lane point back to its pool.
  ~CStaffLineLayout() override;
  CStaffLineLayout(const CStaffLineLayout&) = delete;
  CStaffLineLayout& operator=(const CStaffLineLayout&) = delete;

  CStaff* GetStaff() const { return m_pStaff; }
  CSystemLineLayout* GetLine() const { return m_pLine; }
  bool IsOssia() const;
  int32_t GetGroupFlags() const { return m_groupFlags; }
  void SetGroupFlags(int32_t flags) { m_groupFlags = flags; }

  // --- Measures
  // Appends; the first sets the spaces (a staff space below 1 becomes 1);
  // every measure is told the staff space.
  void AddMeasure(CMeasure* measure);
  const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
  CMeasure* GetFirstMeasure() const override;
  CMeasure* GetLastMeasure() const override;
  // The measure whose span of laid-out widths holds x (x from the line's
  // first bar), with x within it. With clamp, x before the line gives the
  // first measure and x past it the last; without, null.
  CMeasure* FindMeasureAtOffset(int32_t x, int32_t& offset, bool clamp) const;
  // The same with x measured from the staff line's left edge.
  CMeasure* FindMeasureAtX(int32_t x, int32_t& offset, bool clamp) const;
  // x - left - the widths of the measures before it; false when the
  // measure is not on the line.
  bool OffsetInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const;

  // --- Spaces (from the first measure)
  int32_t GetSpaceAbove() const { return m_spaceAbove; }
  int32_t GetSpaceBelow() const { return m_spaceBelow; }
  int32_t GetStaffSpace() const { return m_staffSpace; }
  void SetSpaces(int32_t above, int32_t below) {
    m_spaceAbove = above;
    m_spaceBelow = below;
  }
  int32_t GetStaffHeight() const { return (kStaffLineCount - 1) * m_staffSpace; }
  int32_t GetLyricPosition() const;

  // --- Chunks of the line's measures
  CVerticalEventChunk* FirstVerticalEvent() const;
  // The next chunk with the tag (0: any) after the given one (none: from
  // the start), on into the following measures of the line.
  CMeasureChunk* NextChunk(const CMeasureChunk* after, ChunkTag tag) const;
  // Some vertical event of the line's measures holds the voice (0-3).
  bool HasVoice(int voice) const;
  // The chunk item that shows the vertical event; -1 when none.
  int32_t IndexOfVerticalEventItem(const CVerticalEventChunk* ve) const;

  // --- Extent as last drawn or arranged
  int32_t GetLeft() const { return m_left; }
  int32_t GetTop() const { return m_top; }
  int32_t GetRight() const { return m_right; }
  int32_t GetBottom() const { return m_bottom; }
  void UpdateGeometry(const ILayoutPainter& painter);
  // Registers the staff row with the painter.
  void Arrange(ILayoutPainter& painter, const std::vector<TBarEntry>& bars) const;

  // --- Lists
  // Releases and rebuilds the chunk and barline items (or, lyricsOnly, the
  // lyric items alone) over the bars of the line.
  void BuildDisplayList(const std::vector<TBarEntry>& bars, bool lyricsOnly);
  void ReleaseItems(bool lyricsOnly);
  void BuildHandles();
  void ReleaseHandles();
  void ReleaseVelocityItems();
  void ReleaseTempoItems();
  bool AreItemsBuilt() const { return m_itemsBuilt; }
  bool AreHandlesBuilt() const { return m_handlesBuilt; }
  const std::vector<int32_t>& GetChunkItems() const { return m_chunkItems; }
  const std::vector<int32_t>& GetBarlineItems() const { return m_barlineItems; }
  // The barlines' own items, which the clicks on a barline meet.
  const std::vector<int32_t>& GetBarlineStrokeItems() const { return m_barlineStrokeItems; }
  const std::vector<int32_t>& GetLyricItems() const { return m_lyricItems; }
  const std::vector<int32_t>& GetHandles() const { return m_handles; }
  const std::vector<TOssiaRange>& GetOssiaRanges() const { return m_ossiaRanges; }
  // The ossia value of the range that holds x; 0 when none.
  int32_t FindOssiaAt(int32_t x) const;
  TLayoutPools& GetPools() const { return m_pools; }
  TDisplayListItem* GetItem(int32_t index) const;
  TDragHandle* GetHandle(int32_t index) const;

  void RemoveDisplayItem(int32_t index, uint8_t kindFlags) override;
  void RemoveHandle(int32_t index) override;

  // --- Hit tests (x from the staff line's left edge in layout units, y a
  // position word)
  // The first chunk item, then barline item, that holds the point and
  // reacts to the tool; -1 when none.
  int32_t FindItemAt(int32_t x, int32_t y, uint32_t modeFlags, int32_t toolId,
                     uint32_t flags) const;
  // The chunk items in the rectangle that react to the tool.
  std::vector<int32_t> FindItemsInRect(const CRect& rect, uint32_t modeFlags, int32_t toolId,
                                       uint32_t flags) const;
  // The measures whose area (bar width by the staff's five lines) meets the
  // rectangle.
  std::vector<CMeasure*> FindMeasuresInRect(const CRect& rect) const;
  // The rectangle with its y (document units) turned into position words
  // on this staff as last drawn; false before the staff was drawn.
  bool ToPositionWords(const CRect& rect, CRect& words) const;
  // The first handle within 4 pixels of the device point; -1 when none.
  int32_t FindHandleAt(CPoint devicePoint) const;
  int32_t FindHandleByKey(ObjectId chunkId, int32_t value, int32_t kind) const;

  // --- Drawing
  void Draw(ILayoutPainter& painter, const ILayoutEditContext* context, const CRect* clip);
  // The flags the measures and chunk items are drawn with.
  uint32_t GetDrawFlags(const ILayoutEditContext* context) const;
  void DrawChunkItems(ILayoutPainter& painter, uint32_t flags, const CRect* clip) const;
  // The jump signs and words attached to the line's barlines.
  void DrawBarlineItems(ILayoutPainter& painter, const CRect* clip) const;
  // The syllables of the lyric items (built only while lyrics are shown).
  void DrawLyricItems(ILayoutPainter& painter) const;
  // Every handle, built first when needed.
  void DrawHandles(ILayoutPainter& painter);

  // --- Velocity and tempo lanes (x from the staff line's left edge, y lane
  // words: a step 256, the bottom line 0x800000)
  // One velocity item left of every vertical event with note heads.
  void BuildVelocityItems();
  // The tempo points of the system line's tempo marks, sorted by x.
  void BuildTempoItems();
  const std::vector<int32_t>& GetVelocityItems() const { return m_velocityItems; }
  const std::vector<int32_t>& GetTempoItems() const { return m_tempoItems; }
  // The events' velocities, those under a hairpin as it shapes them.
  void DrawVelocityLane(ILayoutPainter& painter);
  // The tempo as a step line from the line's start to its end.
  void DrawTempoLane(ILayoutPainter& painter);
  // The velocity pen: every event whose mark lies on the pen's span takes
  // the velocity of the line there; true when any changed.
  bool SetVelocitiesAlongLine(COperationManager& manager, int32_t x1, uint32_t y1, int32_t x2,
                              uint32_t y2);
  // Deletes the metronome marks of the line's measures strictly past x1 up
  // to x2 (either order); true when any went.
  bool RemoveTempoMarksBetween(COperationManager& manager, int32_t x1, int32_t x2);

  // --- Staff edits, each adding to the caller's open edit
  void SetSpaceAboveAll(COperationManager& manager, int32_t value);
  void SetSpaceBelowAll(COperationManager& manager, int32_t value);
  void SetStaffSpaceAll(COperationManager& manager, int32_t value);
  // With as many measures on both lines, the tempo marks and texts of each
  // measure go to the other line's measure of the same bar.
  void MoveTextsTo(COperationManager& manager, CStaffLineLayout& other);
  // Step "Delete staff" in this line: texts go to a neighbouring normal
  // staff line, the measures (and those of the ossia staves around) are
  // cleared and hidden.
  void DeleteStaffInLine(COperationManager& manager);
  // What "Delete staff" does with the staff line: a staff that shows and
  // holds nothing outside this line, and is not the part's last normal
  // staff, is deleted (step "Delete staff"); any other is deleted in this
  // line only.
  void DeleteStaffUndoable(COperationManager& manager);

 private:
  void SetParamAll(COperationManager& manager, int param, int32_t value);
  // The line-start signs of the first measure, each bar's chunks and the
  // courtesy signs at the line's end.
  void CreateLineStartItems(CMeasure& measure, const TBarEntry& entry);
  // A clef at position 0 of a later bar, in that bar's clef column.
  void CreateClefChangeItem(CMeasure& measure, const TBarEntry& entry);
  void CreateBarEndItems(CMeasure& measure, const TBarEntry& entry, int32_t barEnd);
  // One lyric item for every vertical event with syllables, on the lyric
  // line.
  void CreateLyricItems(CMeasure& measure, int32_t x);
  // Items of the jumps attached to the barline at x, kept with the barline
  // items.
  void CreateJumpItems(CBarlineChunk* barline, int32_t x, bool atLineStart, bool atLineEnd);
  void CreateBarlineItems(CBarlineChunk* barline, int32_t x, bool atLineStart, bool atLineEnd);
  void FilterToOssiaRanges();
  void SortChunkItemsByArea();
  void ReleaseList(std::vector<int32_t>& list, TDisplayItemPool& pool);

  std::vector<CMeasure*> m_measures;
  std::vector<TOssiaRange> m_ossiaRanges;
  TLayoutPools& m_pools;
  CStaff* m_pStaff;
  int32_t m_spaceAbove = 0;
  int32_t m_spaceBelow = 0;
  int32_t m_staffSpace = 1;
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
  CSystemLineLayout* m_pLine;
  int32_t m_groupFlags = 0;
  std::vector<int32_t> m_velocityItems;
  std::vector<int32_t> m_tempoItems;
  std::vector<int32_t> m_chunkItems;
  std::vector<int32_t> m_barlineItems;
  std::vector<int32_t> m_barlineStrokeItems;
  std::vector<int32_t> m_lyricItems;
  std::vector<int32_t> m_handles;
  bool m_itemsBuilt = false;
  bool m_handlesBuilt = false;
  bool m_tempoItemsBuilt = false;
  bool m_velocityItemsBuilt = false;
  int32_t m_accelerandoBars[2] = {-1, -1};
};

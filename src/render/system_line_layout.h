#pragma once
// One line of music on a page: a run of consecutive bars of one part, laid
// out across the staves shown in them. The line justifies its bars to its
// width, computes the columns of clefs, key and time signatures at the start
// of each bar and the room for courtesy signatures at its end, builds one
// staff line per shown staff, and knows its height, its group marks and
// where every staff of the part stands.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"

class CBarlineChunk;
class CMeasure;
class COperationManager;
class CScorePageLayout;
class CStaff;
class CStaffLineLayout;
class CSystem;
class ILayoutEditContext;
class ILayoutPainter;
struct TLayoutPools;

// One bar of a line with its columns; x values from the bar's left edge.
struct TBarEntry {
  CSystem* bar = nullptr;
  int32_t edgeGap = 0;
  int32_t clefEnd = 0;
  int32_t keyEnd = 0;
  int32_t timeEnd = 0;
  int32_t contentStart = 0;
  int32_t courtesyTimeEnd = 0;
  int32_t courtesyKeyEnd = 0;
  int32_t courtesyEnd = 0;
  int32_t endReserve = 0;
};

class CSystemLineLayout {
 public:
  // Staff group bits of a staff's flag word: member, first and last of a
  // barline group, a bracket group and a brace group.
  static constexpr int32_t kBarlineGroup = 0x1;
  static constexpr int32_t kBracketGroup = 0x10;
  static constexpr int32_t kBraceGroup = 0x100;
  static constexpr int32_t kGroupFirst = 0x2;  // shifted like the member bit
  static constexpr int32_t kGroupLast = 0x4;
  static constexpr int32_t kBracketBits = 0x70;
  // Barline kinds that carry repeat dots.
  static bool HasRepeatDots(int32_t barlineKind);
  // Room added before and after a split barline.
  static constexpr int32_t kSplitGap = 1800;

  explicit CSystemLineLayout(TLayoutPools& pools);
  // Gives the staff placement records back and deletes the staff lines.
  ~CSystemLineLayout();
  CSystemLineLayout(const CSystemLineLayout&) = delete;
  CSystemLineLayout& operator=(const CSystemLineLayout&) = delete;

  // --- Filling
  void AddBar(CSystem* bar);
  // Justifies the bars: every laid-out width is the natural width scaled
  // to the width left after the indents.
  void SetLineWidth(int32_t availableWidth);
  void BuildStaffLines();
  int32_t GetHeight();
  // Shrinks the spaces around the staves by the excess; nothing when they
  // are smaller than it.
  void Compress(int32_t excess);
  void ComputeBarColumns();
  void ComputeEndColumns();
  bool StartsWithPageBreak() const;
  // Bar and end columns again, then every staff line rebuilds its display
  // list (lyricsOnly: its lyric items only).
  void LayoutStaffLines(bool lyricsOnly);
  // Bar and end columns again, then every list of every staff line rebuilt.
  void RebuildItems();

  // --- Placement
  CScorePageLayout* GetPage() const { return m_pPage; }
  void SetPage(CScorePageLayout* page) { m_pPage = page; }
  void Arrange(ILayoutPainter& painter);
  void Draw(ILayoutPainter& painter, const ILayoutEditContext* context, const CRect* clip);

  // --- Queries
  const std::vector<TBarEntry>& GetBarEntries() const { return m_bars; }
  const TBarEntry* GetBarEntry(int index) const;
  int GetBarCount() const { return static_cast<int>(m_bars.size()); }
  CSystem* GetFirstBar() const;
  CSystem* GetLastBar() const;
  int32_t GetBarsWidth() const { return m_barsWidth; }
  int32_t GetContentWidth() const { return m_contentWidth; }
  // The stored indent of the first bar, or more where the staff labels
  // need it (BuildStaffLines).
  int32_t GetLeftIndent() const { return m_leftIndent; }
  int32_t GetRightIndent() const { return m_rightIndent; }
  int32_t GetLabelX() const { return m_labelX; }
  // Where the staff labels end, from the page's left margin: one staff
  // space left of the brackets and braces before the staves.
  int32_t GetLabelEnd() const;
  // How far the brackets and braces reach left of the staves.
  int32_t GetGroupMarkReach() const;
  int32_t GetLineMargin() const { return m_lineMargin; }
  int32_t GetSpaceAbove() const { return m_spaceAbove; }
  const std::vector<bool>& GetShownStaves() const { return m_shownStaves; }
  const std::vector<std::unique_ptr<CStaffLineLayout>>& GetStaffLines() const {
    return m_staffLines;
  }
  CStaffLineLayout* GetFirstStaffLine() const;
  CStaffLineLayout* GetLastStaffLine() const;
  int IndexOfStaffLine(const CStaffLineLayout* staffLine) const;
  CStaffLineLayout* FindStaffLine(const CStaff* staff) const;
  int CountNormalStaffLines() const;
  // The staff lines that show at least one of their measures.
  int CountVisibleStaffLines() const;
  CStaffLineLayout* GetNthNormalStaffLine(int n) const;
  CStaffLineLayout* GetFirstNormalStaffLine() const { return GetNthNormalStaffLine(0); }
  bool IsFirstLineOfPart() const;
  bool IsLastOnPage() const;
  CSystemLineLayout* GetPreviousLine(bool acrossPages) const;
  CSystemLineLayout* GetNextLine(bool acrossPages) const;
  int32_t GetLineTop() const;
  int32_t GetStaffLineTop(const CStaffLineLayout* staffLine) const;
  // The y of every staff of the part from the line's first staff (ossia
  // staves left out), as the staff map holds it after Arrange.
  std::vector<std::pair<const CStaff*, int32_t>> GetStaffMap() const;
  // The staff whose placement's device rectangle holds the point; null when
  // none.
  const CStaff* FindStaffMarkAt(CPoint point) const;
  // The label a staff line shows by the part-names option; empty for none.
  std::string GetStaffLabel(const CStaffLineLayout& staffLine, int32_t option) const;

  // --- Edits, each adding to the caller's open edit
  void SetLineMargin(COperationManager& manager, int32_t value, bool toEnd);
  void SetSpaceAboveFirstBar(COperationManager& manager, int32_t value);
  void SetSpaceAbove(COperationManager& manager, int32_t value);
  void SetLabelX(COperationManager& manager, int32_t value);
  void SetLeftIndent(COperationManager& manager, int32_t value);
  void SetRightIndent(COperationManager& manager, int32_t value);
  void NormalizeBarParams(COperationManager& manager);
  void FixBarWidths(COperationManager& manager);
  void ScaleBarWidths(COperationManager& manager, int32_t delta);
  void SetStaffShown(COperationManager& manager, int staffIndex, bool toEnd);
  void ClearStaffWithOssia(COperationManager& manager, int staffIndex, bool toEnd);
  void SetStaffSpacing(COperationManager& manager, int staffLineIndex, int32_t spaceAbove,
                       int32_t spaceBelow, int32_t staffSpace, bool toEnd);
  // Splits the line at the barline, x from the line's content start: the
  // bars after it start a line of their own that begins at x.
  void SplitAtBarline(COperationManager& manager, const CBarlineChunk* barline, int32_t x);
  // A staff (kind 0 normal, 1 ossia above, 2 ossia below) above or below
  // the staff line's staff, made as step "Create staff" unless a staff
  // hidden in this line can be shown instead; x tells whether an ossia
  // staff there already has a segment. Answers the staff.
  CStaff* InsertStaff(COperationManager& manager, const CStaffLineLayout& staffLine, bool below,
                      int32_t kind, int32_t x);
  // Which voices the staves of the line use: entry staff index x 4 + voice,
  // for staves below the part's staff limit. The table is cleared first.
  static constexpr int kVoiceUsageStaves = 100;
  using VoiceUsage = std::array<bool, kVoiceUsageStaves * 4>;
  void GetVoiceUsage(VoiceUsage& usage) const;
  // The bars the merge of two lines needs: as many on the neighbour as here.
  // Else the message the user is shown, as a resource string id; 0 when the
  // merge can go on.
  uint32_t CheckMergeWithPrevious() const;
  uint32_t CheckMergeWithNext() const;

 private:
  // The bars of the line, or from its first bar to the end of the part.
  std::vector<CSystem*> BarsTo(bool toEnd) const;
  // The measures of one staff in those bars.
  std::vector<CMeasure*> MeasuresOf(int staffIndex, bool toEnd) const;
  void SetBarParam(COperationManager& manager, int param, int32_t value, bool toEnd);
  void SetStaffConnections();
  // The labels stand in a column left of the staves and their marks that
  // starts no further left than the stored label x (nor left of the
  // margin): the indent grows to hold it.
  void FitIndentToLabels();
  std::string GetStaffLabel(const CStaffLineLayout& staffLine, int32_t option,
                            bool firstLineOfPart) const;
  // From the top line of the first staff line to the bottom line of the
  // last, as the lines are stacked.
  int32_t GetSpan(size_t first, size_t last) const;
  int32_t GetLargestStaffSpace() const;
  void ReleaseStaffMap();
  void BuildStaffMap();
  uint32_t CheckMergeWith(const CSystemLineLayout* neighbour) const;

  std::vector<std::unique_ptr<CStaffLineLayout>> m_staffLines;
  std::vector<TBarEntry> m_bars;
  CScorePageLayout* m_pPage = nullptr;
  TLayoutPools& m_pools;
  std::vector<int32_t> m_staffMap;
  int32_t m_height = 0;
  int32_t m_barsWidth = 0;
  int32_t m_contentWidth = 0;
  int32_t m_leftIndent = 0;
  int32_t m_rightIndent = 0;
  int32_t m_labelX = -100;
  int32_t m_lineMargin = 0;
  int32_t m_spaceAbove = 0;
  std::vector<bool> m_shownStaves;
};

// Whether the staff line is hidden in its line: none of its measures shows.
// Hidden staff lines keep their place in the line's list; the text tool,
// the staff counts and the dialogs' staff lists pass them over.
bool IsLayoutEntryFlagged(const CStaffLineLayout& staffLine);

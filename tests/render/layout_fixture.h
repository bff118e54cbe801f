/*
 * Lets a test build a small score with known sizes and read back what the layout does with it.
 * LayoutTest makes parts, bars and single lines, and AddBox places box chunks in their measures.
 * The edit context answers questions about editor state from fields that the test sets. Box chunks
 * supply display items and handles from the chosen rectangle, while the recording painter turns
 * furniture calls into strings kept in call order. A staff row has to be registered with that
 * painter before GetStaffRow can find it.
 */
#pragma once
// Small parts built in code for the layout tests, a painter that records
// what the layout asks of it, and chunks whose rectangles and handles the
// tests choose.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/layout_pools.h"
#include "notation/measure_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "render/layout_edit_context.h"
#include "render/layout_painter.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace nv::test {

// A measure chunk with a rectangle of the test's choosing (x relative to
// its measure) and one handle, that records the drags it is given.
class CBoxChunk : public CMeasureChunk {
 public:
  CBoxChunk(ObjectId id, CRect box, ChunkTag tag = MakeTag("box "))
      : CMeasureChunk(tag, id), box(box) {}
  // Draws nothing, so a box leaves no entry in the symbol painter; it shows up through its display
  // items, handles and drags.
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  int32_t GetToolId() const override { return 1; }
  // Accepts just the id that GetToolId returns, whatever the other two arguments are.
  bool AcceptsTool(uint32_t, int32_t toolId, uint32_t) const override { return toolId == 1; }
  // Makes one item per call and appends its pool index to the list. Only the horizontal edges move
  // by xOffset; top and bottom stay as the test gave them. A box from 10 to 30 with an offset of
  // 100 becomes an item from 110 to 130.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t,
                          std::vector<int32_t>& list, uint32_t) override {
    const int32_t index = pool.Acquire();
    pool.Get(index)->Set(this, box.left + xOffset, box.top, box.right + xOffset, box.bottom,
                         box.left + xOffset);
    pool.Get(index)->extra = ossiaValue;
    list.push_back(index);
  }
  // Places the handle at the top left corner of the item, which already includes the x offset from
  // CreateDisplayItems, so it follows the laid out position and not the raw box.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override {
    const int32_t index = pool.Acquire();
    pool.Get(index)->Bind(item.left, item.top, 0, this, handleKind);
    list.push_back(index);
  }
  // Only records the drag and leaves the box and the score as they were. The value argument ends
  // up in the y field of TDrag.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager&) override {
    drags.push_back({handle.kind, x, value});
  }

  struct TDrag {
    int32_t kind, x, y;
    // Memberwise comparison, so a test can compare recorded drags with expected ones directly.
    bool operator==(const TDrag&) const = default;
  };
  // Read anew by each CreateDisplayItems call, so a change made by a test shows up in items
  // created after it.
  CRect box;
  int32_t handleKind = 1;
  // Copied into the item's extra field when the item is created, so it has to be set before that.
  int32_t ossiaValue = 0;
  std::vector<TDrag> drags;
};

// The new id comes from the counter of the measure's score, so the measure must already belong to
// a score. The returned pointer lets the test change the chunk or read its drags after it is
// attached.
inline CBoxChunk* AddBox(CMeasure& measure, CRect box, ChunkTag tag = MakeTag("box ")) {
  auto* chunk = new CBoxChunk(measure.GetScore()->GetIdCounter()->NewId(), box, tag);
  chunk->AttachToMeasure(&measure);
  return chunk;
}

// Records the furniture calls as text, one entry per call; the chunks draw
// through the shared recording symbol painter.
class CRecordingLayoutPainter : public ILayoutPainter {
 public:
  ISymbolPainter& Symbols() override { return symbols; }
  // Restarts the vertical position for each page but keeps the rows of earlier pages.
  void RegisterPage(const TPageSheet&) override { y = 0; }
  int32_t GetY() const override { return y; }
  void AdvanceY(int32_t dy) override { y = SaturateToInt32(int64_t{y} + dy); }
  void RegisterStaffRow(const TStaffRow& row) override {
    // Damaged files carry spaces that add up past the 32-bit range.
    y = SaturateToInt32(int64_t{y} + row.spaceAbove);
    rows[row.staffLine] = {y, row.staffSpace};
    y = SaturateToInt32(int64_t{y} + int64_t{row.staffLineCount - 1} * row.staffSpace +
                        row.spaceBelow);
  }
  // Returns false for a line that was not registered and leaves both outputs untouched.
  bool GetStaffRow(const IStaffLine* staffLine, int32_t& rowY, int32_t& space) const override {
    auto found = rows.find(staffLine);
    if (found == rows.end()) return false;
    rowY = found->second.first;
    space = found->second.second;
    return true;
  }
  double GetZoomPercent() const override { return 100.0; }
  int32_t GetOriginX() const override { return originX; }
  void SetOriginX(int32_t x) override { originX = x; }
  void DrawPageSheet() override { calls.push_back("sheet"); }
  void DrawMarginFrame(const CRect&) override { calls.push_back("margins"); }
  void DrawPageNumber(const std::string& text, TTextAlign align, int32_t, int32_t,
                      int32_t atY) override {
    // The alignment's numeric value is the index here, so the order of the words must match the
    // enumerators and the value must lie in 0 to 2.
    const char* where[] = {"left", "right", "centre"};
    calls.push_back("number " + text + " " + where[static_cast<int>(align)] + " " +
                    std::to_string(atY));
  }
  void DrawTitle(const std::string& text, int style, int32_t atY) override {
    calls.push_back("title " + text + " " + std::to_string(style) + " " + std::to_string(atY));
  }
  void DrawComposer(const std::string& text, int style, int32_t, int32_t atY) override {
    calls.push_back("composer " + text + " " + std::to_string(style) + " " + std::to_string(atY));
  }
  void DrawLineMark(int mark, int32_t, int32_t) override {
    calls.push_back("mark " + std::to_string(mark));
  }
  void DrawBracket(const IStaffLine* first, const IStaffLine* last) override {
    calls.push_back("bracket " + Name(first) + "-" + Name(last));
  }
  void DrawBrace(const IStaffLine* first, const IStaffLine* last, bool withBracket) override {
    calls.push_back("brace " + Name(first) + "-" + Name(last) + (withBracket ? " +" : ""));
  }
  // The x goes into labelEnds and not into the text, so label texts can be compared without
  // knowing where the labels stand.
  void DrawStaffLabel(const IStaffLine*, const std::string& text, int32_t x, bool) override {
    calls.push_back("label " + text);
    labelEnds.push_back(x);
  }
  // Leaves no entry, so staff lines do not appear among the recorded calls.
  void DrawStaffLines(const IStaffLine*, const CMeasure*, int32_t, int32_t, uint32_t, bool,
                      bool) override {}
  // Ranges 10 to 20 and 30 to 40 on staff 1 give "ossia 1 10-20 30-40"; an empty list gives just
  // "ossia 1".
  void SetOssiaRanges(const IStaffLine* staffLine,
                      const std::vector<std::pair<int32_t, int32_t>>& ranges) override {
    std::string text = "ossia " + Name(staffLine);
    for (const auto& [left, right] : ranges)
      text += " " + std::to_string(left) + "-" + std::to_string(right);
    calls.push_back(text);
  }
  void ClipToOssiaRanges(const IStaffLine* staffLine) override {
    calls.push_back("clip " + Name(staffLine));
  }
  void RestoreClip() override { calls.push_back("unclip"); }
  void DrawVelocityMark(const IStaffLine* staffLine, int32_t x, int32_t laneY) override {
    calls.push_back("velocity " + Name(staffLine) + " " + std::to_string(x) + " " +
                    std::to_string(laneY));
  }
  // Lists the points in the order given: (5, 7) and (9, 11) on staff 0 become "tempo 0 5,7 9,11".
  void DrawTempoLine(const IStaffLine* staffLine, const std::vector<CPoint>& points) override {
    std::string text = "tempo " + Name(staffLine);
    for (const CPoint& point : points)
      text += " " + std::to_string(point.x) + "," + std::to_string(point.y);
    calls.push_back(text);
  }
  void DrawHandle(TDragHandle& handle) override {
    calls.push_back("handle " + std::to_string(handle.index));
  }
  void DrawHandleLink(const TDragHandle& first, const TDragHandle& second) override {
    calls.push_back("link " + std::to_string(first.index) + "-" + std::to_string(second.index));
  }

  // Staff lines are named by their staff's index.
  static std::string Name(const IStaffLine* staffLine) {
    const auto* layout = static_cast<const CStaffLineLayout*>(staffLine);
    return layout && layout->GetStaff() ? std::to_string(layout->GetStaff()->GetIndex()) : "?";
  }
  // The calls that start with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }

  CRecordingPainter symbols;
  // For each staff line, the y of its top line and its staff space. Registering the same line
  // again replaces the pair.
  std::map<const IStaffLine*, std::pair<int32_t, int32_t>> rows;
  std::vector<std::string> calls;
  std::vector<int32_t> labelEnds;  // the x of every label drawn
  int32_t y = 0;
  int32_t originX = 0;
};

// An editor's context with the answers the test sets.
class CTestEditContext : public ILayoutEditContext {
 public:
  const CScorePageLayout* GetCurrentPage() const override { return page; }
  const CSystemLineLayout* GetCurrentLine() const override { return line; }
  const CStaffLineLayout* GetCurrentStaffLine() const override { return staffLine; }
  uint32_t GetModeWord() const override { return mode; }
  // Indexes the two flags directly, so mark must be 0 or 1.
  bool HasLineMark(int mark) const override { return marks[mark]; }
  bool IsRenderingPicture() const override { return picture; }
  bool IsFullPagePreview() const override { return preview; }
  // Compares addresses, so the test must set staffLine to the very object that the layout holds.
  bool IsActiveStaffLine(const CStaffLineLayout* s) const override { return s == staffLine; }
  bool ShowsMargins() const override { return margins; }
  bool ShowsVelocityLane() const override { return velocityLane; }
  bool ShowsTempoLane() const override { return tempoLane; }

  const CScorePageLayout* page = nullptr;
  const CSystemLineLayout* line = nullptr;
  const CStaffLineLayout* staffLine = nullptr;
  uint32_t mode = 0;
  bool marks[2] = {false, false};
  bool picture = false;
  bool preview = false;
  bool margins = false;
  bool velocityLane = false;
  bool tempoLane = false;
};

// A score with the page layout installed.
class LayoutTest : public ScoreTest {
 public:
  LayoutTest() { layout::InstallPageLayout(); }
  // Runs before the ScoreTest part of the fixture is destroyed, so the layouter is cleared before
  // the base class tears down, and it does not carry over into later tests.
  ~LayoutTest() override { nv::SetPartLayouter(nullptr); }

  TLayoutPools& pools() { return score().GetLayoutPools(); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  // A part of that many normal staves whose bars have the natural widths,
  // on Letter pages with half-inch margins: 68580 across and 91440 down
  // for the lines.
  CPart* MakePart(int staves, const std::vector<int32_t>& widths) {
    CPart* part = AddPart(score(), staves, static_cast<int>(widths.size()));
    for (size_t i = 0; i < widths.size(); ++i) {
      CSystem* bar = part->GetSystemManager()->GetSystem(static_cast<int>(i));
      bar->SetWidth(widths[i]);
      for (int staff = 0; staff < staves; ++staff) bar->GetMeasure(staff)->SetShown(true);
    }
    SetHalfInchMargins(part->GetPageFormats());
    return part;
  }
  // Gives every page position the same format, so the usable area does not depend on which
  // position a page takes.
  static void SetHalfInchMargins(TPageFormatList& formats) {
    for (int i = 0; i < TPageFormatList::kPositionCount; ++i) {
      TPageFormat format = formats.GetPositionFormat(i);
      // Sizes count 9144 units to the inch: 8.5 inches make 77724, 11 inches make 100584 and the
      // half-inch margins 4572.
      format.width = 77724;
      format.height = 100584;
      format.leftMargin = format.rightMargin = format.topMargin = format.bottomMargin = 4572;
      formats.SetPositionFormat(i, format);
    }
  }
  // One line over the bars from..to of the part, its staff lines built.
  std::unique_ptr<CSystemLineLayout> MakeLine(CPart& part, int from, int to) {
    auto line = std::make_unique<CSystemLineLayout>(pools());
    for (int i = from; i <= to; ++i) line->AddBar(part.GetSystemManager()->GetSystem(i));
    line->BuildStaffLines();
    return line;
  }
  // The part must already have its pages, since the result of GetPartPages is used without a
  // check.
  static const PageList& Pages(const CPart& part) { return GetPartPages(part)->GetPages(); }
  // The indexes of the first bar of every line, page by page.
  static std::vector<std::vector<int>> LineStarts(const CPart& part) {
    std::vector<std::vector<int>> pages;
    for (const auto& page : Pages(part)) {
      auto& starts = pages.emplace_back();
      for (const auto& line : page->GetLines()) starts.push_back(line->GetFirstBar()->GetIndex());
    }
    return pages;
  }
};

}  // namespace nv::test

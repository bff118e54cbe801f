// The rubber band and the selection set: when a band counts as large, the
// band rectangles of a drag, the chunks and measures a set collects from
// what the band hit, the block of measures it spans, and the queries and
// comparisons the editor makes on sets; and what a band selects on a
// laid-out page.
#include "editor/selection_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/palette_set.h"
#include "editor/selection_rect.h"
#include "notation/edit_mode_bits.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "render/layout_fixture.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddPart;

TScaledPoint At(int32_t deviceX, int32_t deviceY, int32_t docX = 0, int32_t docY = 0) {
  TScaledPoint point;
  point.scaled = CPoint(deviceX, deviceY);
  point.point = CPoint(docX, docY);
  return point;
}

TEST(SelectionRect, ABandIsLargeOnceItLeavesFortyPixelsInEitherDirection) {
  struct TCase {
    CPoint to;
    bool large;
  };
  const TCase cases[] = {
      {{141, 100}, true},  {{59, 100}, true}, {{100, 141}, true},  {{100, 59}, true},
      {{140, 140}, false}, {{60, 60}, false}, {{100, 100}, false},
  };
  for (const TCase& c : cases) {
    CSelectionRect band;
    band.Init(At(100, 100));
    band.Update(At(c.to.x, c.to.y));
    EXPECT_EQ(band.IsLarge(), c.large) << c.to.x << "," << c.to.y;
  }
}

TEST(SelectionRect, TheDirectionIsUpwardOnlyAboveTheStart) {
  CSelectionRect band;
  band.Init(At(10, 50));
  for (const auto& [y, upward] :
       std::vector<std::pair<int32_t, bool>>{{49, true}, {50, false}, {51, false}, {0, true}}) {
    band.Update(At(10, y));
    band.UpdateDirection();
    EXPECT_EQ(band.IsUpward(), upward) << y;
  }
}

TEST(SelectionRect, DragRectsGoFromThePreviousBandToTheNewOneAndFollowTheScroll) {
  CSelectionRect band;
  band.Init(At(10, 20));
  band.Update(At(30, 40));
  const CRect clip(0, 0, 100, 100);
  // Nothing was drawn before the first call.
  TDragRects first = band.GetDragRects(clip, 0, 0);
  EXPECT_EQ(first.band, CRect(10, 20, 30, 40));
  EXPECT_FALSE(first.previousBand.has_value());
  EXPECT_EQ(first.movedClip, clip);

  band.Update(At(50, 60));
  TDragRects second = band.GetDragRects(clip, 5, 7);
  EXPECT_EQ(second.band, CRect(10, 20, 50, 60));
  ASSERT_TRUE(second.previousBand.has_value());
  EXPECT_EQ(*second.previousBand, CRect(10, 20, 30, 40));
  // The view scrolled by (5, 7): what was drawn lies that much further up.
  EXPECT_EQ(second.movedClip, CRect(-5, -7, 95, 93));
  EXPECT_EQ(band.GetDragRects(clip, 5, 7).movedClip, clip);

  // A new press keeps the previous band: the empty one at the start.
  band.Init(At(70, 80));
  TDragRects again = band.GetDragRects(clip, 5, 7);
  ASSERT_TRUE(again.previousBand.has_value());
  EXPECT_EQ(*again.previousBand, CRect(70, 80, 70, 80));
}

// A measure chunk in a voice that answers the tool it is told to and
// remembers the mode it was asked in.
class CVoiceChunk : public CMeasureChunk {
 public:
  CVoiceChunk(ObjectId id, int32_t voice) : CMeasureChunk(MakeTag("vbox"), id), voice(voice) {}
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
  int32_t GetToolId() const override { return kTool; }
  int32_t GetVoice() const override { return voice; }
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override {
    askedMode = modeFlags;
    return toolId == kTool && extra == 0;
  }
  static constexpr int32_t kTool = nv::kToolBreveNote;
  int32_t voice;
  mutable uint32_t askedMode = 0;
};

class SelectionSet : public nv::test::ScoreTest {
 public:
  // Five staves by ten bars.
  SelectionSet() : part(AddPart(score(), 5, 10)) {}
  CSystemManager& Manager() { return *part->GetSystemManager(); }
  CMeasure* Measure(int staff, int bar) { return Manager().GetSystem(bar)->GetMeasure(staff); }
  CVoiceChunk* AddVoiceChunk(CMeasure& measure, int32_t voice) {
    auto* chunk = new CVoiceChunk(score().GetIdCounter()->NewId(), voice);
    chunk->AttachToMeasure(&measure);
    return chunk;
  }
  TDisplayListItem* Item(CChunk* chunk) {
    items.push_back(std::make_unique<TDisplayListItem>());
    items.back()->chunk = chunk;
    return items.back().get();
  }
  // The measures as (staff, bar) pairs.
  static std::vector<std::pair<int, int>> Cells(const std::vector<CMeasure*>& measures) {
    std::vector<std::pair<int, int>> cells;
    for (const CMeasure* m : measures)
      cells.emplace_back(m->GetStaff()->GetIndex(), m->GetBar()->GetIndex());
    return cells;
  }
  TListTriple SetOf(const std::vector<std::pair<int, int>>& cells) {
    TListTriple set;
    for (const auto& [staff, bar] : cells) set.AddMeasure(Measure(staff, bar));
    return set;
  }

  CPart* part;
  std::vector<std::unique_ptr<TDisplayListItem>> items;
};

TEST_F(SelectionSet, ABandOverTwoCornersFillsTheBlockOfMeasuresBetweenThem) {
  // Touching staves 2 and 4 in bars 3 and 5 (counted from 1) marks the
  // nine measures of staves 2-4 by bars 3-5, staff by staff.
  TListTriple set = SetOf({{3, 4}, {1, 2}});
  set.FillMeasureBlock(Manager());
  EXPECT_EQ(Cells(set.GetMeasures()),
            (std::vector<std::pair<int, int>>{
                {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}}));
  int marked = 0;
  for (int staff = 0; staff < 5; ++staff)
    for (int bar = 0; bar < 6; ++bar) marked += Measure(staff, bar)->IsFlagged() ? 1 : 0;
  EXPECT_EQ(marked, 9);
  for (const CMeasure* measure : set.GetMeasures()) EXPECT_TRUE(measure->IsFlagged());

  TListTriple empty;
  empty.FillMeasureBlock(Manager());
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(SelectionSet, FirstMeasureAndBarRangeFollowStaffThenBar) {
  const TListTriple set = SetOf({{1, 7}, {0, 9}, {0, 2}});
  struct TCase {
    int staff;
    std::pair<int, int> first;  // (-1, -1): none
  };
  const TCase cases[] = {{-1, {0, 2}}, {0, {0, 2}}, {1, {1, 7}}, {2, {-1, -1}}};
  for (const TCase& c : cases) {
    const CMeasure* first = set.GetFirstMeasure(c.staff);
    const std::pair<int, int> got =
        first ? std::pair{first->GetStaff()->GetIndex(), first->GetBar()->GetIndex()}
              : std::pair{-1, -1};
    EXPECT_EQ(got, c.first) << "staff " << c.staff;
  }
  EXPECT_EQ(set.GetFirstBarIndex(), 2);
  EXPECT_EQ(set.GetLastBarIndex(), 9);

  // The lower staff wins over an earlier bar; the first found wins ties.
  const TListTriple other = SetOf({{1, 0}, {0, 3}, {0, 1}});
  EXPECT_EQ(other.GetFirstMeasure(-1), Measure(0, 1));
  const TListTriple none;
  EXPECT_EQ(none.GetFirstMeasure(-1), nullptr);
  EXPECT_EQ(none.GetFirstBarIndex(), TListTriple::kNoBarIndex);
  EXPECT_EQ(none.GetLastBarIndex(), -1);
}

TEST_F(SelectionSet, ChunksComeFromTheItemsThatTakeTheToolAndGiveTheCommonVoice) {
  nv::CPaletteSet palettes;
  ASSERT_TRUE(palettes.SelectTool(CVoiceChunk::kTool));
  ASSERT_EQ(palettes.GetCurrentTool(), CVoiceChunk::kTool);
  // Automatic spacing is no edit mode: the chunks are never asked with it.
  palettes.SetModeFlags(0xFFFFFFFF, nv::edit_mode::kSelect | nv::edit_mode::kAutoSpacing);

  CVoiceChunk* first = AddVoiceChunk(*Measure(0, 0), 1);
  CVoiceChunk* second = AddVoiceChunk(*Measure(0, 1), 1);
  CVoiceChunk* third = AddVoiceChunk(*Measure(1, 1), 2);
  TListTriple set;
  set.AddItem(Item(first));
  set.AddItem(Item(nullptr));  // an item without a chunk takes no tool
  set.AddItem(Item(second));
  set.AddItem(Item(first));  // a chunk hit twice counts twice
  set.CollectChunks(palettes);
  EXPECT_EQ(set.GetChunks(), (std::vector<CChunk*>{first, second, first}));
  EXPECT_EQ(first->askedMode, nv::edit_mode::kSelect);
  EXPECT_EQ(set.GetCommonVoice(), 1);

  set.AddItem(Item(third));
  set.CollectChunks(palettes);
  EXPECT_EQ(set.GetCommonVoice(), TListTriple::kMixedVoices);
  set.ClearChunks();
  EXPECT_EQ(set.GetCommonVoice(), TListTriple::kNoChunks);

  // Another tool: nothing reacts, and the earlier chunks are gone.
  palettes.SelectTool(nv::kToolWholeNote);
  set.CollectChunks(palettes);
  EXPECT_TRUE(set.GetChunks().empty());
}

TEST_F(SelectionSet, MeasuresComeFromMeasureChunksAndStemsOnce) {
  COperationManager& manager = *doc.GetOperationManager();
  manager.Begin(1);
  CStemChunk* stem = nv::test::AddChord(manager, *Measure(2, 3), 0, 0, 4, {{2}});
  manager.End();
  nv::CPaletteSet palettes;
  palettes.SelectTool(CVoiceChunk::kTool);
  palettes.SetModeFlags(0xFFFFFFFF, nv::edit_mode::kSelect);

  TListTriple set;
  set.AddMeasure(Measure(4, 5));  // measures of an earlier collection go
  for (CChunk* chunk : std::vector<CChunk*>{AddVoiceChunk(*Measure(1, 1), 0), stem,
                                            AddVoiceChunk(*Measure(1, 1), 0)})
    set.AddItem(Item(chunk));
  set.CollectChunks(palettes);
  ASSERT_EQ(set.GetChunks().size(), 3u) << "every chunk takes the select mode";
  set.CollectMeasures();
  EXPECT_EQ(Cells(set.GetMeasures()), (std::vector<std::pair<int, int>>{{1, 1}, {2, 3}}));
}

// Records the editor's highlight calls.
class CRecordingHighlighter : public ISelectionHighlighter {
 public:
  void HighlightItem(TDisplayListItem&, bool on, int mode) override {
    calls.push_back(std::string("item ") + (on ? "on " : "off ") + std::to_string(mode));
  }
  void HighlightMeasure(CMeasure& measure, bool on) override {
    calls.push_back(std::string("measure ") + (on ? "on " : "off ") +
                    std::to_string(measure.GetBar()->GetIndex()));
  }
  std::vector<std::string> calls;
};

TEST_F(SelectionSet, SelectingHighlightingAndComparingSets) {
  nv::CPaletteSet palettes;
  palettes.SelectTool(CVoiceChunk::kTool);
  CVoiceChunk* chunk = AddVoiceChunk(*Measure(0, 0), 0);
  TListTriple set = SetOf({{0, 0}, {0, 2}});
  set.AddItem(Item(chunk));
  set.CollectChunks(palettes);
  set.SelectAll();
  EXPECT_TRUE(chunk->IsSelected());
  EXPECT_TRUE(Measure(0, 0)->IsWholeSelected());
  EXPECT_TRUE(Measure(0, 2)->IsWholeSelected());
  EXPECT_FALSE(Measure(0, 1)->IsWholeSelected());

  CRecordingHighlighter editor;
  set.Highlight(editor, true);
  set.Highlight(editor, false);
  EXPECT_EQ(editor.calls,
            (std::vector<std::string>{"item on 1", "measure on 0", "measure on 2", "item off 1",
                                      "measure off 0", "measure off 2"}));

  EXPECT_TRUE(set.Difference(set).IsEmpty());
  TListTriple other = SetOf({{0, 0}, {0, 4}});
  const TListTriple difference = set.Difference(other);
  EXPECT_EQ(Cells(difference.GetMeasures()), (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(difference.GetItems(), set.GetItems());
  EXPECT_TRUE(difference.GetChunks().empty());
  EXPECT_FALSE(set.Difference(TListTriple()).IsEmpty());

  CSelectionRect band;
  band.Init(At(5, 6));
  band.Update(At(-7, 8));
  set.SetBand(&band);
  EXPECT_EQ(set.GetBandRect(), CRect(5, 6, -7, 8));
  set.SetBand(nullptr);
  EXPECT_EQ(set.GetBandRect(), CRect(5, 6, -7, 8));
  set.ClearItems();
  set.ClearChunks();
  EXPECT_FALSE(set.IsEmpty());
}

// Two staves over two bars on one line of a laid-out page, arranged by a
// painter that puts the staves below each other.
class PageSelection : public nv::test::LayoutTest {
 public:
  PageSelection() : part(MakePart(2, {20000, 20000})) {}
  void LayOut() {
    score().RelayoutParts(part);
    page = Pages(*part)[0].get();
    page->LayoutSystemLines();
    page->Arrange(painter);
    page->UpdateStaffLineGeometry(painter);
  }
  const CStaffLineLayout& Staff(int i) const {
    return *page->GetLines()[0]->GetStaffLines()[static_cast<size_t>(i)];
  }
  CMeasure* Measure(int staff, int bar) {
    return part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  // A set whose band runs between the document points.
  TListTriple Band(CPoint from, CPoint to) {
    band.Init(At(0, 0, from.x, from.y));
    band.Update(At(0, 0, to.x, to.y));
    TListTriple set;
    set.SetBand(&band);
    return set;
  }

  CPart* part;
  CScorePageLayout* page = nullptr;
  nv::test::CRecordingLayoutPainter painter;
  CSelectionRect band;
};

TEST_F(PageSelection, ABandSelectsTheItemsUnderItOnTheirOwnStaff) {
  // From the bottom line to the middle line of the lower staff.
  nv::test::CBoxChunk* box = nv::test::AddBox(*Measure(1, 1), {100, 0x8800000, 300, 0x8800400});
  nv::test::AddBox(*Measure(0, 1), {100, 0x8800000, 300, 0x8800400});
  LayOut();
  const TDisplayListItem* item = box->FindDisplayItemOnStaff(&Staff(1));
  ASSERT_NE(item, nullptr);
  const int32_t x = Staff(1).GetLeft() + (item->left + item->right) / 2;
  const int32_t top = Staff(1).GetTop();
  const int32_t middle = (Staff(1).GetTop() + Staff(1).GetBottom()) / 2;
  struct TCase {
    const char* name;
    CPoint from, to;
    int tool;
    bool hit;
  };
  const TCase cases[] = {
      {"top half of the staff", {x - 10, top}, {x + 10, middle - 5}, 1, false},
      {"down past the middle line", {x - 10, top}, {x + 10, middle + 5}, 1, true},
      {"dragged upwards", {x + 10, middle + 5}, {x - 10, top}, 1, true},
      {"left of the box", {x - 400, top}, {x - 200, Staff(1).GetBottom()}, 1, false},
      {"another tool", {x - 10, top}, {x + 10, middle + 5}, 2, false},
  };
  for (const TCase& c : cases) {
    TListTriple set = Band(c.from, c.to);
    SelectItemsInRect(*page, set, 0, c.tool);
    EXPECT_EQ(set.GetItems().size(), c.hit ? 1u : 0u) << c.name;
    if (c.hit && !set.GetItems().empty()) EXPECT_EQ(set.GetItems()[0]->chunk, box) << c.name;
  }
  // Both staves' boxes under a band over the whole line.
  TListTriple all = Band({x - 10, Staff(0).GetTop()}, {x + 10, Staff(1).GetBottom()});
  SelectItemsInRect(*page, all, 0, 1);
  EXPECT_EQ(all.GetItems().size(), 2u);
}

TEST_F(PageSelection, ABandCollectsTheMeasuresWhoseAreaItMeets) {
  LayOut();
  const int32_t left = Staff(0).GetLeft();
  const int32_t secondBar = left + Measure(0, 0)->GetBarWidth() + 10;
  struct TCase {
    const char* name;
    CPoint from, to;
    std::vector<CMeasure*> measures;
  };
  const TCase cases[] = {
      {"upper staff, both bars",
       {left + 10, Staff(0).GetTop() + 5},
       {secondBar, Staff(0).GetTop() + 10},
       {Measure(0, 0), Measure(0, 1)}},
      {"second bar, both staves",
       {secondBar, Staff(1).GetBottom()},
       {secondBar + 5, Staff(0).GetBottom()},
       {Measure(0, 1), Measure(1, 1)}},
      {"between the staves",
       {left, Staff(0).GetBottom() + 5},
       {secondBar, Staff(1).GetTop() - 5},
       {}},
  };
  for (const TCase& c : cases) {
    TListTriple set = Band(c.from, c.to);
    CollectMeasuresInRect(*page, set);
    EXPECT_EQ(set.GetMeasures(), c.measures) << c.name;
  }
  // Measures the set holds already are not added twice.
  TListTriple twice =
      Band({secondBar, Staff(1).GetBottom()}, {secondBar + 5, Staff(0).GetBottom()});
  CollectMeasuresInRect(*page, twice);
  CollectMeasuresInRect(*page, twice);
  EXPECT_EQ(twice.GetMeasures().size(), 2u);
}

}  // namespace

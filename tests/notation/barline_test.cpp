// Barlines and jump symbols as chunks: tools, acceptance, the jumps'
// rectangles on the lines a barline ends and starts, the ending walks and
// the bodies of older files.
#include <gtest/gtest.h>

#include "notation/item_pools.h"
#include "notation/jump_chunk.h"
#include "notation/palette_tools.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"
#include "vazfile/vaz_versions.h"

namespace {

// Kinds 7 and 8 share the tool of kind 4. Kinds outside 1 to 8, tried here with 0 and 9, fall back
// to the plain barline tool instead of failing.
TEST(Barline, KindsGiveTheirTools) {
  const std::pair<int32_t, int32_t> cases[] = {
      {1, nv::kToolBarline},    {2, nv::kToolDoubleBarline}, {3, nv::kToolEndingBarline},
      {4, nv::kToolLeftRepeat}, {5, nv::kToolRightRepeat},   {6, nv::kToolDoubleRepeat},
      {7, nv::kToolLeftRepeat}, {8, nv::kToolLeftRepeat},    {0, nv::kToolBarline},
      {9, nv::kToolBarline}};
  for (auto [kind, tool] : cases) {
    CBarlineChunk barline(1, nullptr, kind);
    EXPECT_EQ(barline.GetToolId(), tool) << "kind " << kind;
  }
}

// Widths are counted in staff spaces, here 10, from the jump's own x: the 1000 passed in plus the
// placement's 30. Kind 1 thus runs from 1030 - 90 = 940 to 1030 + 10 = 1040. The vertical extent
// is the same for each kind, from 256 less than the placement height to 1024 more.
TEST(Barline, JumpKindsGiveTheirToolsAndRectangles) {
  struct Case {
    int32_t kind;
    int32_t tool;
    int32_t left;  // units left of the jump's x
    int32_t right;
  };
  const Case cases[] = {
      {1, nv::kToolDaCapoAlCoda, 9, 1},   {2, nv::kToolDalSegnoAlCoda, 9, 1},
      {3, nv::kToolDaCapoAlFine, 9, 1},   {4, nv::kToolDaCapoAlSegno, 9, 1},
      {5, nv::kToolFine, 2, 2},           {6, nv::kToolSegno, 1, 1},
      {7, nv::kToolDalSegnoAlFine, 9, 1}, {8, nv::kToolCoda, 1, 1},
      {9, nv::kToolToCoda, 7, 3},         {10, nv::kToolRepeatLastMeasure, 1, 1},
      {11, nv::kToolDaCapo, 2, 2},        {12, nv::kToolDalSegno, 2, 2},
      {13, nv::kToolSegno, 1, 1},
  };
  TDisplayItemPool pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CJumpChunk jump(1, c.kind);
    jump.SetPlacement(0x8801000, 30);
    EXPECT_EQ(jump.GetToolId(), c.tool);
    std::vector<int32_t> list;
    jump.CreateDisplayItems(pool, 1000, 10, list, false, false);
    ASSERT_EQ(list.size(), 1u);
    const TDisplayListItem& item = *pool.Get(list[0]);
    EXPECT_EQ(item.left, 1030 - 10 * c.left);
    EXPECT_EQ(item.right, 1030 + 10 * c.right);
    EXPECT_EQ(item.top, 0x8801000 - 256);
    EXPECT_EQ(item.bottom, 0x8801000 + 1024);
    EXPECT_EQ(item.value, 1030);
    // The jump ends with this pass of the loop while the pool lives on, so the item has to be
    // given back first.
    item.chunk->DetachDisplayItem(list[0], true);
  }
}

TEST(Barline, TextJumpsShowAtTheLineEndAndSignsAtTheLineStart) {
  TDisplayItemPool pool;
  // Counts the items a jump makes at the start or the end of a line. The items are detached before
  // the local jump is destroyed; the list keeps its length, so the count stays right.
  auto itemsAt = [&](int32_t kind, bool atStart, bool atEnd) {
    CJumpChunk jump(1, kind);
    std::vector<int32_t> list;
    jump.CreateDisplayItems(pool, 0, 10, list, atStart, atEnd);
    for (int32_t index : list) jump.DetachDisplayItem(index, true);
    return list.size();
  };
  for (int32_t kind : {1, 2, 3, 4, 5, 7, 9, 11, 12}) {
    EXPECT_EQ(itemsAt(kind, true, false), 0u) << kind;
    EXPECT_EQ(itemsAt(kind, false, true), 1u) << kind;
  }
  for (int32_t kind : {CJumpChunk::kSegno, CJumpChunk::kCoda}) {
    EXPECT_EQ(itemsAt(kind, true, false), 1u) << kind;
    EXPECT_EQ(itemsAt(kind, false, true), 0u) << kind;
  }
  // The repeat sign belongs to neither group and is shown at both places.
  EXPECT_EQ(itemsAt(CJumpChunk::kRepeatLastMeasure, true, false), 1u);
  EXPECT_EQ(itemsAt(CJumpChunk::kRepeatLastMeasure, false, true), 1u);
}

// A part of one staff and four bars, where each bar has a start and an end barline of its own,
// counted from 0.
class BarlineInPart : public nv::test::ScoreTest {
 public:
  BarlineInPart() { part = nv::test::AddPart(score(), 1, 4); }
  CBarlineChunk* Start(int bar) {
    return part->GetSystemManager()->GetSystem(bar)->GetBarline(true);
  }
  CBarlineChunk* End(int bar) {
    return part->GetSystemManager()->GetSystem(bar)->GetBarline(false);
  }
  CPart* part = nullptr;
};

// For group deletion a barline answers by what it carries. The plain barline tool, or no tool at
// all, needs a bar before it unless the hit is a secondary one, and the tools for alternatives
// need the matching mark. Setting the ending mask therefore opens the start tool but not the end
// tool.
TEST_F(BarlineInPart, DeletionByGroupNeedsBothBarsOrTheMarkOfTheTool) {
  constexpr uint32_t kDelete = chunk_tools::kDeleteByGroupMode;
  EXPECT_FALSE(Start(0)->AcceptsTool(kDelete, nv::kToolBarline, 0));  // no bar before
  EXPECT_TRUE(Start(1)->AcceptsTool(kDelete, nv::kToolBarline, 0));
  EXPECT_TRUE(Start(1)->AcceptsTool(kDelete, 0, 0));
  EXPECT_FALSE(Start(1)->AcceptsTool(kDelete, nv::kToolStartOfAlternative, 0));
  Start(1)->SetEndingMask(1);
  EXPECT_TRUE(Start(1)->AcceptsTool(kDelete, nv::kToolStartOfAlternative, 0));
  EXPECT_FALSE(Start(1)->AcceptsTool(kDelete, nv::kToolEndOfAlternative, 0));
  EXPECT_TRUE(Start(0)->AcceptsTool(kDelete, nv::kToolBarline, chunk_tools::kSecondaryHit));
  EXPECT_TRUE(Start(0)->AcceptsTool(chunk_tools::kInsertMode, nv::kToolDaCapo, 0));
  EXPECT_FALSE(Start(0)->AcceptsTool(chunk_tools::kInsertMode, nv::kToolArpeggio, 0));
  EXPECT_TRUE(Start(0)->AcceptsTool(chunk_tools::kPropertiesMode, 0, 0));
}

TEST_F(BarlineInPart, EndingsAreFoundFromEitherEnd) {
  // The ending of bars 1 and 2 starts at bar 1 and ends after bar 2.
  Start(1)->SetEndingMask(0x02);
  End(2)->SetEndsEnding(true);
  CBarlineChunk* start = nullptr;
  // The walk goes back from the barline that ends the ending to the nearest one with a mask, and
  // returns that mask together with the barline.
  EXPECT_EQ(End(2)->FindEndingStart(&start), 0x02);
  EXPECT_EQ(start, Start(1));
  EXPECT_EQ(Start(1)->FindEndingEnd(), End(2));
  // Another ending starting in between cuts both walks.
  Start(2)->SetEndingMask(0x04);
  EXPECT_EQ(Start(1)->FindEndingEnd(), nullptr);
  // The nearest start wins: the mask 0x04 on bar 2 hides the 0x02 on bar 1.
  EXPECT_EQ(End(2)->FindEndingStart(&start), 0x04);
  // A barline that ends nothing starts no walk.
  EXPECT_EQ(End(1)->FindEndingStart(&start), 0);
  // The pointer still held a barline from the calls above, so a walk that finds nothing must reset
  // it to null.
  EXPECT_EQ(start, nullptr);
}

TEST_F(BarlineInPart, MergingBarlinesCombinesMarksAndTakesTheJumps) {
  CBarlineChunk& a = *Start(1);
  CBarlineChunk& b = *Start(2);
  a.SetEndingMask(0x01);
  b.SetEndingMask(0x04);
  b.SetEndsEnding(true);
  b.SetParam(CBarlineChunk::kParamRepeatCount, 4);
  (new CJumpChunk(900, CJumpChunk::kFine))->AttachToBarline(&b);
  // The masks are joined bit by bit, 0x01 | 0x04 = 0x05, and the ending mark and repeat count come
  // over from b. The jump itself moves: a finds it under the same id, it points back to a, and b
  // keeps none.
  a.MergeFrom(b);
  EXPECT_EQ(a.GetEndingMask(), 0x05);
  EXPECT_TRUE(a.EndsEnding());
  EXPECT_EQ(a.GetParam(CBarlineChunk::kParamRepeatCount), 4);
  ASSERT_NE(a.FindJump(900), nullptr);
  EXPECT_EQ(a.FindJump(900)->GetBarline(), &a);
  EXPECT_TRUE(b.GetJumps().empty());
  // Indexed by jump kind and zeroed first, since the checks below rely on unmarked kinds reading
  // 0. Sixteen entries leave room for the highest kind used here, 13.
  std::array<uint8_t, 16> kinds{};
  a.MarkJumpKinds(kinds.data(), kinds.size());
  EXPECT_EQ(kinds[CJumpChunk::kFine], 1);
  EXPECT_EQ(kinds[CJumpChunk::kSegno], 0);
}

TEST(Barline, OlderFilesHaveNoRepeatCount) {
  CBarlineChunk written(5, nullptr, CBarlineChunk::kRightRepeat);
  written.SetParam(CBarlineChunk::kParamRepeatCount, 6);
  written.SetParam(CBarlineChunk::kParamBreak, 1);
  CVazWriter writer;
  written.WriteBody(writer);
  std::vector<uint8_t> bytes = writer.Bytes();
  // The same body as a version-517 file holds it: no repeat count byte
  // between the ending end and the break.
  std::vector<uint8_t> old = bytes;
  // The repeat count is the third byte from the end of the body, so only that byte goes and the
  // two behind it stay.
  old.erase(old.end() - 3);
  for (auto [version, body, count] : {std::tuple{vaz::kBarlineRepeatCount, bytes, 6},
                                      std::tuple{uint16_t(vaz::kBarlineRepeatCount - 1), old, 2}}) {
    CVazReader reader(body, nullptr);
    reader.SetVersion(version);
    CBarlineChunk read(5);
    read.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(read.GetKind(), CBarlineChunk::kRightRepeat);
    // Without the stored byte the count stays at its default of 2 instead of the 6 that was
    // written. The break read next shows that the reader did not take a later byte for the count.
    EXPECT_EQ(read.GetParam(CBarlineChunk::kParamRepeatCount), count) << version;
    EXPECT_EQ(read.GetParam(CBarlineChunk::kParamBreak), 1) << version;
  }
}

}  // namespace

// The pools of display items and drag handles, and how chunks hold their
// records in them.
#include "notation/item_pools.h"

#include <gtest/gtest.h>

#include "support/test_chunks.h"

namespace {

using nv::test::CRecordingPainter;
using nv::test::CTestMeasureChunk;
using nv::test::CTestStaffLine;

// Blocks hold 1000 records. A fresh pool hands out 999, then 998; once the block is used up, the
// next one covers 1000 to 1999 and its top index comes first.
TEST(ItemPools, GrowByBlocksAndHandOutTheHighestFreeIndexFirst) {
  TDisplayItemPool items;
  EXPECT_EQ(items.Acquire(), 999);
  EXPECT_EQ(items.GetSize(), 1000);
  EXPECT_EQ(items.GetFreeCount(), 999);
  EXPECT_EQ(items.Acquire(), 998);

  THandlePool handles;
  for (int i = 0; i < 1000; ++i) handles.Acquire();
  EXPECT_EQ(handles.GetFreeCount(), 0);
  // The 1001st record grows the pool by another block.
  EXPECT_EQ(handles.Acquire(), 1999);
  EXPECT_EQ(handles.GetSize(), 2000);
  // Indices outside the pool, on either side, give null and do not grow it.
  EXPECT_EQ(handles.Get(2000), nullptr);
  EXPECT_EQ(handles.Get(-1), nullptr);
}

TEST(ItemPools, AnIndexKeepsItsRecordAcrossGrowth) {
  TDisplayItemPool pool;
  CTestMeasureChunk chunk(1);
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(&chunk, 10, 50, 5, 20, 7);
  // With the first one this makes 1501 records in use, which forces a second block. The record is
  // then looked up again by its index.
  for (int i = 0; i < 1500; ++i) pool.Acquire();
  ASSERT_GE(pool.GetSize(), 2000);
  const TDisplayListItem& item = *pool.Get(index);
  EXPECT_EQ(item.chunk, &chunk);
  EXPECT_EQ(item.index, index);
  EXPECT_EQ(item.pool, &pool);
  // The corners are normalised.
  EXPECT_EQ(item.GetRect(), CRect(5, 20, 10, 50));
  EXPECT_EQ(item.value, 7);
  // Set also enters the item in the chunk's own list, so the link runs both ways.
  EXPECT_EQ(chunk.GetFirstDisplayItem(), &item);
}

TEST(ItemPools, AReleasedIndexComesBackReset) {
  TDisplayItemPool pool;
  CTestMeasureChunk chunk(1);
  CTestStaffLine line;
  const int32_t index = pool.Acquire();
  TDisplayListItem* item = pool.Get(index);
  // The item reaches its staff line through this field, and Release uses it to tell the line which
  // index went away.
  item->staffLine = &line;
  item->kindFlags = TDisplayListItem::kBarlineItem;
  item->Set(&chunk, 0, 0, 10, 10, 0);
  item->Release();
  EXPECT_TRUE(chunk.GetDisplayItems().empty());
  EXPECT_EQ(line.removedItems, std::vector<int32_t>{index});
  EXPECT_EQ(pool.GetFreeCount(), 1000);
  // Releasing twice frees nothing twice.
  item->Release();
  EXPECT_EQ(pool.GetFreeCount(), 1000);

  // The freed index is the next one handed out. The old item pointer can still be read here
  // because the pool has not grown in between, and it shows the chunk, line and flags cleared but
  // pool and index set again.
  EXPECT_EQ(pool.Acquire(), index);
  EXPECT_EQ(item->chunk, nullptr);
  EXPECT_EQ(item->staffLine, nullptr);
  EXPECT_EQ(item->kindFlags, 0);
  EXPECT_EQ(item->pool, &pool);
  EXPECT_EQ(item->index, index);
}

TEST(ItemPools, HandlesBindToTheirChunkAndLinkInPairs) {
  THandlePool pool;
  CTestStaffLine line;
  CTestMeasureChunk chunk(1);
  const int32_t a = pool.Acquire();
  const int32_t b = pool.Acquire();
  const int32_t c = pool.Acquire();
  pool.Get(a)->Bind(100, 0x800400, 2, &chunk, 1);
  pool.Get(b)->Bind(200, 0x800400, 2, &chunk, 1);
  EXPECT_EQ(chunk.GetHandles(), (std::vector<int32_t>{a, b}));
  EXPECT_EQ(pool.Get(a)->x, 100);
  EXPECT_EQ(pool.Get(a)->y, 0x800400);
  EXPECT_EQ(pool.Get(a)->value, 2);
  EXPECT_EQ(pool.Get(a)->kind, 1);

  pool.Get(a)->Link(b);
  EXPECT_EQ(pool.Get(a)->partner, b);
  EXPECT_EQ(pool.Get(b)->partner, a);
  // A new partner takes the place of the old one on both sides.
  pool.Get(a)->Link(c);
  // Without this reset b would still name a as its partner although a now belongs with c.
  // Releasing a must clear c's side for the same reason.
  EXPECT_EQ(pool.Get(b)->partner, -1);
  EXPECT_EQ(pool.Get(c)->partner, a);

  pool.Get(a)->staffLine = &line;
  pool.Get(a)->Release();
  EXPECT_EQ(chunk.GetHandles(), std::vector<int32_t>{b});
  EXPECT_EQ(pool.Get(c)->partner, -1);
  EXPECT_EQ(line.removedHandles, std::vector<int32_t>{a});
}

// The pools and the staff line are declared outside the inner block so that they outlive the
// chunk, whose destruction has to hand back both kinds of record while they still exist.
TEST(ItemPools, AChunkGoingAwayReleasesItsRecords) {
  TDisplayItemPool items;
  THandlePool handles;
  CTestStaffLine line;
  int32_t item = 0;
  int32_t handle = 0;
  {
    CTestMeasureChunk chunk(1);
    std::vector<int32_t> list;
    chunk.CreateDisplayItems(items, 0, 100, list, 0);
    ASSERT_EQ(list.size(), 1u);
    item = list.front();
    items.Get(item)->staffLine = &line;
    handle = handles.Acquire();
    handles.Get(handle)->Bind(0, 0, 1, &chunk, 1);
  }
  // A null pool marks a record as free; the record itself can still be looked up by index.
  EXPECT_EQ(items.Get(item)->pool, nullptr);
  EXPECT_EQ(handles.Get(handle)->pool, nullptr);
  EXPECT_EQ(items.GetFreeCount(), 1000);
  EXPECT_EQ(handles.GetFreeCount(), 1000);
  EXPECT_EQ(line.removedItems, std::vector<int32_t>{item});
}

TEST(ItemPools, DetachingAnItemUnbindsItAndReleasesOnlyWhenAsked) {
  TDisplayItemPool pool;
  CTestMeasureChunk chunk(1);
  const int32_t kept = pool.Acquire();
  const int32_t freed = pool.Acquire();
  pool.Get(kept)->SetChunk(&chunk);
  pool.Get(freed)->SetChunk(&chunk);
  // With false the record loses its chunk but stays acquired, so whoever asked for this must
  // release it later. With true it goes back to the pool at once.
  chunk.DetachDisplayItem(kept, false);
  EXPECT_EQ(pool.Get(kept)->chunk, nullptr);
  EXPECT_EQ(pool.Get(kept)->pool, &pool);
  chunk.DetachDisplayItem(freed, true);
  EXPECT_EQ(pool.Get(freed)->pool, nullptr);
  EXPECT_TRUE(chunk.GetDisplayItems().empty());
  // An index the chunk does not list changes nothing.
  chunk.DetachDisplayItem(kept, true);
  // The earlier call already took this item off the chunk's list, so asking for a release now must
  // not free a record that someone else may hold.
  EXPECT_EQ(pool.Get(kept)->pool, &pool);
}

// Items draw with the chunk's own flags added; the staff line they stand on
// decides the active-line flag, and the painter's staff comes back after.
TEST(ItemPools, ChunksDrawTheirItemsOnTheirStaffLines) {
  TDisplayItemPool pool;
  CTestStaffLine upper;
  CTestStaffLine lower;
  CTestMeasureChunk chunk(1);
  for (CTestStaffLine* line : {&upper, &lower}) {
    const int32_t index = pool.Acquire();
    pool.Get(index)->staffLine = line;
    pool.Get(index)->Set(&chunk, 0, 0, 10, 10, line == &upper ? 1 : 2);
  }
  chunk.Select();
  chunk.SetHidden(true);
  CRecordingPainter painter;
  CTestStaffLine before;
  painter.current = &before;

  // The upper item gets 0x40 + 0x10 + 1 = 81; the lower one stands on the given line and adds 8,
  // making 89. The last number of each push is the item's value, 1 or 2.
  chunk.DrawDisplayItems(painter, &lower, 0x40, nullptr);
  using Calls = std::vector<std::string>;
  // 0x40 passes through; 1 selected, 0x10 hidden, 8 on the given line.
  EXPECT_EQ(painter.calls, (Calls{"push 81 -1 1", "pop 1", "push 89 -1 2", "pop 1"}));
  EXPECT_EQ(painter.current, &before);

  painter.calls.clear();
  // With no line given, each item counts as being on the active line: 0x10 + 8 + 1 = 25 for both.
  chunk.DrawDisplayItems(painter, nullptr, 0, nullptr);
  EXPECT_EQ(painter.calls, (Calls{"push 25 -1 1", "pop 1", "push 25 -1 2", "pop 1"}));

  painter.calls.clear();
  // The caller passes 8, but the item stands on upper while lower is the active line, so the flag
  // is taken out again and 0x10 + 1 = 17 remains.
  chunk.DrawDisplayItemsOnStaff(&upper, painter, &lower, 8, nullptr);
  EXPECT_EQ(painter.calls, (Calls{"push 17 -1 1", "pop 1"}));

  // Outside the clip rectangle nothing is drawn.
  painter.calls.clear();
  const CRect clip(50, 50, 60, 60);
  chunk.DrawDisplayItems(painter, nullptr, 0, &clip);
  EXPECT_TRUE(painter.calls.empty());

  EXPECT_EQ(chunk.FindDisplayItemOnStaff(&lower)->value, 2);
  // A null line matches any item, so the first in the list is returned; a line without items gives
  // null.
  EXPECT_EQ(chunk.FindDisplayItemOnStaff(nullptr)->value, 1);
  CTestStaffLine other;
  EXPECT_EQ(chunk.FindDisplayItemOnStaff(&other), nullptr);
}

}  // namespace

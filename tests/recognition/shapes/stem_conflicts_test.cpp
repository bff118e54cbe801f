// Stems that claim the same heads: the head layout a stem's direction
// allows, and how two stems divide a shared head.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

struct THeadAt {
  int position;
  bool left;
};

// A stem 3 wide at x from y = 250 down to below its lowest head, with
// 22-pixel heads beside it, in the slots as the head search leaves them:
// the heads left of the stem first, each side from the highest down.
CLocStem MakeStem(int x, int direction, std::vector<THeadAt> heads) {
  std::stable_sort(heads.begin(), heads.end(), [](const THeadAt& a, const THeadAt& b) {
    return a.left != b.left ? a.left : a.position > b.position;
  });
  CLocStem stem;
  stem.direction = direction;
  int bottom = 0;
  for (const THeadAt& h : heads) {
    CLocNote& note = stem.notes[static_cast<size_t>(stem.noteCount++)];
    note.position = h.position;
    note.leftOfStem = h.left ? 1 : 0;
    note.filled = 1;
    note.keep = 1;
    const int y = Page::PositionY(h.position);
    note.headRect = h.left ? CRect(x - 22, y - 9, x, y + 9) : CRect(x + 3, y - 9, x + 25, y + 9);
    bottom = std::max(bottom, y + 9);
  }
  stem.stemRect = CRect(x, 250, x + 3, bottom);
  stem.UpdateChordRect(true);
  return stem;
}

std::vector<int> Positions(CLocStem& stem) {
  std::vector<int> positions;
  for (int i = 0; i < stem.noteCount; ++i) positions.push_back(stem.Ordered(i).position);
  return positions;
}

TEST(StemConflicts, ThinNoteheadsKeepsTheLayoutOfTheDirection) {
  struct Case {
    const char* what;
    int direction;
    std::vector<THeadAt> heads;
    bool thinned;
    std::vector<int> kept;  // top down
  };
  const Case cases[] = {
      {"up: 130 left, 131 right, 133 left", 0, {{130, true}, {131, false}, {133, true}}, false, {133, 131, 130}},
      {"up: 130 twice", 0, {{130, true}, {130, true}}, true, {130}},
      {"up: a third on the wrong side", 0, {{130, true}, {132, false}}, true, {130}},
      {"up: a second on the same side", 0, {{130, true}, {131, true}}, true, {130}},
      {"down: one head left of the stem", 1, {{132, true}}, true, {}},
      {"down: one head right of it", 1, {{132, false}}, false, {132}},
  };
  for (const Case& c : cases) {
    CLocStem stem = MakeStem(500, c.direction, c.heads);
    EXPECT_EQ(stem.ThinNoteheads(nullptr), c.thinned) << c.what;
    EXPECT_EQ(Positions(stem), c.kept) << c.what;
  }
  // Heads without a marker stay whatever their place.
  CLocStem stem = MakeStem(500, 0, {{130, true}, {130, true}});
  const int8_t markers[nv::recognition::kStemNoteSlots] = {};
  EXPECT_FALSE(stem.ThinNoteheads(markers));
  EXPECT_EQ(stem.noteCount, 2);
}

TEST(StemConflicts, TwoStemsDivideASharedHead) {
  Page page;
  CLocStemStore& store = page.Encode();
  const CLocStaveParams& params = store.Params();
  {
    // Two up stems of equal standing sharing the head 130: the left one
    // gives up its head right of the stem.
    CLocStem left = MakeStem(500, 0, {{129, true}, {130, false}});
    CLocStem right = MakeStem(525, 0, {{130, true}});
    int loser = -1;
    EXPECT_FALSE(left.ResolveConflict(right, loser, params));
    EXPECT_EQ(Positions(left), std::vector<int>{129});
    EXPECT_EQ(Positions(right), std::vector<int>{130});
  }
  {
    // One stroke found twice: the same head on both; the left one goes.
    CLocStem a = MakeStem(500, 0, {{130, true}});
    CLocStem b = MakeStem(501, 0, {{130, true}});
    int loser = -1;
    EXPECT_TRUE(a.ResolveConflict(b, loser, params));
    EXPECT_EQ(loser, 1);
  }
  {
    // Stems apart whose heads do not meet have nothing to settle.
    CLocStem a = MakeStem(500, 0, {{130, true}});
    CLocStem b = MakeStem(600, 0, {{130, true}});
    int loser = -1;
    EXPECT_FALSE(a.ResolveConflict(b, loser, params));
    EXPECT_EQ(a.noteCount + b.noteCount, 2);
  }
}

}  // namespace
}  // namespace nv

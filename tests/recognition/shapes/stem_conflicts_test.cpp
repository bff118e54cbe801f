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
      {"up: 130 left, 131 right, 133 left",
       0,
       {{130, true}, {131, false}, {133, true}},
       false,
       {133, 131, 130}},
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

// A stem at x over rows top..bottom with the heads given, set up as the
// head search leaves it.
CLocStem StemOver(int x, int top, int bottom, int direction, std::vector<THeadAt> heads) {
  CLocStem stem = MakeStem(x, direction, std::move(heads));
  stem.stemRect = CRect(x, top, x + 3, bottom);
  stem.UpdateChordRect(true);
  return stem;
}

TEST(StemConflicts, TwoVoicesOnOneStrokeAreCutApartAtItsBreak) {
  // An up and a down stem read from one line, both holding the second
  // 130/131, of equal standing: only a break in the stroke can part them.
  struct Case {
    const char* what;
    bool broken;
    bool decided;
    std::vector<int> up, down;  // heads left, top down
    int upBottom;
  };
  const Case cases[] = {
      // Cut at the break below the heads: the down stem keeps no head.
      {"broken below the heads", true, true, {131, 130}, {131, 130}, 395},
      // No break: the shared heads are divided, the down stem taking the
      // highest.
      {"whole", false, false, {130}, {131}, 450},
  };
  for (const Case& c : cases) {
    Page page;
    if (c.broken) {
      page.Stem(500, 230, 395);
      page.Stem(500, 401, 450);
    } else {
      page.Stem(500, 230, 450);
    }
    const CLocStaveParams& params = page.Encode().Params();
    CLocStem up = StemOver(500, 230, 450, 0, {{130, true}, {131, false}});
    CLocStem down = StemOver(500, 230, 450, 1, {{130, true}, {131, false}});
    up.SetLocalizer(&page.engine->PageLocalizer());
    down.SetLocalizer(&page.engine->PageLocalizer());
    int loser = -1;
    EXPECT_EQ(up.ResolveConflict(down, loser, params), c.decided) << c.what;
    if (c.decided) {
      EXPECT_EQ(loser, 0) << c.what;
      EXPECT_EQ(down.noteCount, 0) << c.what;
    } else {
      EXPECT_EQ(Positions(down), c.down) << c.what;
    }
    EXPECT_EQ(Positions(up), c.up) << c.what;
    EXPECT_EQ(up.stemRect.bottom, c.upBottom) << c.what;
  }
}

TEST(StemConflicts, ALineOfTwoVoicesSplitsIntoAnUpAndADownStem) {
  struct Case {
    const char* what;
    std::vector<THeadAt> heads;
    std::vector<bool> hollow;  // in the order of `heads`
    bool brokenAt350;
    std::vector<int> upper, lower;
  };
  const Case cases[] = {
      // Evenly spaced heads part between the first two closest.
      {"140, 134, 128", {{140, true}, {134, true}, {128, false}}, {}, false, {140}, {134, 128}},
      // The head both voices share: the head right of the stem goes down.
      {"shared 132",
       {{136, true}, {132, true}, {132, false}, {128, false}},
       {},
       false,
       {136, 132},
       {132, 128}},
      // A break in the stroke below the middle head: that head stays up.
      {"broken", {{136, true}, {134, true}, {128, false}}, {}, true, {136, 134}, {128}},
      // A hollow voice left of the stem above a filled one right of it.
      {"by fill",
       {{136, true}, {134, true}, {130, false}},
       {true, true, false},
       false,
       {136, 134},
       {130}},
  };
  for (const Case& c : cases) {
    Page page;
    if (c.brokenAt350) {
      page.Stem(500, 200, 348);
      page.Stem(500, 354, 470);
    } else {
      page.Stem(500, 200, 470);
    }
    page.Encode();
    CLocStem stem = StemOver(500, 200, 470, 0, c.heads);
    stem.SetLocalizer(&page.engine->PageLocalizer());
    for (size_t i = 0; i < c.hollow.size(); ++i)
      for (int k = 0; k < stem.noteCount; ++k)
        if (stem.notes[static_cast<size_t>(k)].position == c.heads[i].position &&
            (stem.notes[static_cast<size_t>(k)].leftOfStem != 0) == c.heads[i].left)
          stem.notes[static_cast<size_t>(k)].filled = c.hollow[i] ? 0 : 1;
    stem.end[1].leftCount = 2;  // the bottom end's beam goes with the lower voice
    CLocStem lower;
    ASSERT_TRUE(stem.SplitByPosition(lower)) << c.what;
    EXPECT_EQ(Positions(stem), c.upper) << c.what;
    EXPECT_EQ(Positions(lower), c.lower) << c.what;
    EXPECT_EQ(stem.direction, 0) << c.what;
    EXPECT_EQ(lower.direction, 1) << c.what;
    EXPECT_EQ(lower.end[1].leftCount, 2) << c.what;
    EXPECT_EQ(stem.end[1].leftCount, 0) << c.what;
    EXPECT_LT(stem.stemRect.bottom, lower.stemRect.top + 2) << c.what;
    EXPECT_EQ(lower.stemRect.bottom, 470) << c.what;
  }
}

TEST(StemConflicts, NeedsSplitForHeadsOnBothSidesOfALongLineOrBeamsAtBothEnds) {
  Page page;
  const CLocStaveParams& params = page.Encode().Params();  // stave height 80: 3/8 is 30
  struct Case {
    const char* what;
    int top, bottom;
    std::vector<THeadAt> heads;
    bool beamsAtBothEnds;
    bool split;
  };
  // Heads 134 and 130 span rows 312..370.
  const Case cases[] = {
      {"both sides, 30 beyond both ends", 282, 400, {{134, true}, {130, false}}, false, true},
      {"both sides, 29 beyond the top", 283, 400, {{134, true}, {130, false}}, false, false},
      {"one side", 200, 470, {{134, true}, {130, true}}, false, false},
      {"beams at both ends", 300, 380, {{134, true}, {130, true}}, true, true},
      {"one head", 200, 470, {{132, true}}, true, false},
  };
  for (const Case& c : cases) {
    CLocStem stem = StemOver(500, c.top, c.bottom, 0, c.heads);
    if (c.beamsAtBothEnds) stem.end[0].rightCount = stem.end[1].leftCount = 1;
    EXPECT_EQ(stem.NeedsSplit(params), c.split) << c.what;
  }
}

TEST(StemConflicts, TheFinalCheckDropsStrokesThatCannotBeStems) {
  Page page;
  const CLocStaveParams& params = page.Encode().Params();  // stave height 80
  struct Case {
    const char* what;
    int top, bottom, direction;
    std::vector<THeadAt> heads;
    bool rejected;
    int trimmedBottom;
  };
  // Head 130 spans rows 352..370.
  const Case cases[] = {
      {"up stem, head at its foot", 270, 375, 0, {{130, true}}, false, 370},
      {"up stem, head touching its top", 350, 440, 0, {{130, true}}, true, 0},
      {"short down stem, its head at the foot", 320, 375, 1, {{130, false}}, true, 0},
      {"stroke not taller than 3/8 of the stave",
       342,
       370,
       0,
       {{130, true}, {131, false}},
       true,
       0},
  };
  for (const Case& c : cases) {
    CLocStem stem = StemOver(500, c.top, c.bottom, c.direction, c.heads);
    stem.SetLocalizer(&page.engine->PageLocalizer());
    EXPECT_EQ(stem.CheckAndFinish(params), c.rejected ? 1 : 0) << c.what;
    if (!c.rejected) EXPECT_EQ(stem.stemRect.bottom, c.trimmedBottom) << c.what;
  }
  // Hollow heads among filled ones are strays of the filled chord.
  CLocStem mixed = StemOver(500, 220, 375, 0, {{130, true}, {134, true}});
  mixed.notes[1].filled = 0;
  mixed.SetLocalizer(&page.engine->PageLocalizer());
  EXPECT_EQ(mixed.CheckAndFinish(params), 0);
  EXPECT_EQ(mixed.noteCount, 1);
  EXPECT_EQ(mixed.blackHeads, 1);
}

TEST(StemConflicts, HeadsInTheNeighbouringStaveTakeItsPlacementAndPositions) {
  Page page;
  const CLocStaveParams& above = page.Encode().Params();  // the stave above: lines 301..381
  // A down stem from the stave above into a lower stave, its heads 20
  // apart from y 341 down to y 461; the other stave's copy names the
  // first head 131.
  CLocStem stem;
  CLocStem other;
  for (int k = 0; k < 4; ++k) {
    CLocNote& note = stem.notes[static_cast<size_t>(stem.noteCount++)];
    note.position = 120 - k;
    note.headRect = CRect(503, 332 + 40 * k, 525, 350 + 40 * k);
  }
  CLocNote& named = other.notes[static_cast<size_t>(other.noteCount++)];
  named.position = 131;
  named.headRect = CRect(503, 333, 525, 351);
  CLocNote& last = other.notes[static_cast<size_t>(other.noteCount++)];
  last.position = 100;
  last.headRect = CRect(503, 452, 525, 470);
  stem.OrderNoteheads();
  other.OrderNoteheads();
  stem.taken = 1;
  stem.PlaceCrossStaffHeads(other, above, true);
  EXPECT_EQ(stem.taken, 0);
  // Top down: read from the other copy; worked out from the lines (the
  // head on the bottom line is 128); the third lies outside the stave and
  // the last stays in the lower stave in any case.
  const int positions[] = {131, 128, 118, 117};
  const int placements[] = {-1, -1, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(stem.Ordered(k).position, positions[k]) << k;
    EXPECT_EQ(stem.Ordered(k).placement, placements[k]) << k;
  }
}

}  // namespace
}  // namespace nv

// The inter-staff pass: how profiles are cut into boxes and how boxes that
// touch are joined.
#include "recognition/freesymbols/lost_localizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"

namespace nv {
namespace {

TShortRect Box(int l, int t, int r, int b) {
  TShortRect box;
  box.Set(l, t, r, b);
  return box;
}

TEST(LostLocalizer, DifferenceRunsAndSegments) {
  struct Case {
    std::vector<int16_t> in, out;
  };
  const Case runs[] = {
      {{1, 2, 3, 0, -1, -2, 0}, {6, 0, 0, 0, 0, -3, 0}},
      {{2, -1, 3, -4}, {2, -1, 3, -4}},  // every sign change starts a run
      {{0, 0, 5, 5, -5, -5}, {0, 0, 10, 0, 0, -10}},
  };
  for (const Case& c : runs) {
    std::vector<int16_t> d = c.in;
    CLocLostLocalizer::MergeDifferenceRuns(d.data(), static_cast<int>(d.size()));
    EXPECT_EQ(d, c.out);
  }
  const int16_t counts[] = {0, 1, 3, 2, 1, 0, 0, 2, 2};
  struct Segment {
    int from, level, start, end;
  };
  // A segment starts above the level and ends before the first count
  // below it; without a start both are the count's length.
  const Segment segments[] = {{0, 1, 2, 5}, {5, 1, 7, 9}, {0, 2, 2, 4}, {3, 3, 9, 9}};
  for (const Segment& s : segments) {
    int start = -1;
    EXPECT_EQ(CLocLostLocalizer::FindSegment(counts, s.from, 9, s.level, start), s.end)
        << s.from << " " << s.level;
    EXPECT_EQ(start, s.start) << s.from << " " << s.level;
  }
}

TEST(LostLocalizer, BoxesJoinWhenOneHoldsACornerOfTheOther) {
  CRecogEngine engine;
  TStaveTable table;
  CLocLostLocalizer pass(engine.RunImage(), table, engine.PageLocalizer());
  struct Case {
    const char* what;
    std::vector<TShortRect> added;
    std::vector<TShortRect> kept;
  };
  const Case cases[] = {
      {"apart", {Box(0, 0, 10, 10), Box(20, 0, 30, 10)}, {Box(0, 0, 10, 10), Box(20, 0, 30, 10)}},
      {"a held corner", {Box(0, 0, 10, 10), Box(5, 5, 20, 20)}, {Box(0, 0, 20, 20)}},
      {"edges meeting", {Box(0, 0, 10, 10), Box(10, 10, 20, 20)}, {Box(0, 0, 20, 20)}},
      // A cross: neither holds a corner of the other.
      {"crossing outlines",
       {Box(0, 10, 30, 20), Box(10, 0, 20, 30)},
       {Box(0, 10, 30, 20), Box(10, 0, 20, 30)}},
      // The union absorbs what it then touches.
      {"a chain", {Box(0, 0, 10, 10), Box(30, 0, 40, 10), Box(8, 8, 32, 12)}, {Box(0, 0, 40, 12)}},
  };
  for (const Case& c : cases) {
    CLocLostLocalizer fresh(engine.RunImage(), table, engine.PageLocalizer());
    for (const TShortRect& box : c.added) fresh.MergeBox(box);
    ASSERT_EQ(fresh.Boxes().size(), c.kept.size()) << c.what;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      const TShortRect& got = fresh.Boxes()[i].rect;
      const TShortRect& want = c.kept[i];
      EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                  got.bottom == want.bottom)
          << c.what << " box " << i;
    }
  }
  // A page without staves has no line gap to measure by: nothing runs.
  pass.MergeBox(Box(0, 0, 10, 10));
  pass.Run();
  EXPECT_EQ(pass.Boxes().size(), 1u);
  EXPECT_FALSE(pass.Boxes()[0].taken);
}

}  // namespace
}  // namespace nv

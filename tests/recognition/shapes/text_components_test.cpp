// Text regions cut into components and lines: the flood fill, the speck
// limit, the pieces of one character joined (among specks too), and lines
// in reading order.
#include "recognition/shapes/text_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "recognition/shapes/bilevel_image.h"

namespace nv::recognition {
namespace {

struct TInkBox {
  int x, y, w, h;
};

std::unique_ptr<CImage> RegionWith(const std::vector<TInkBox>& boxes, int width = 120,
                                   int height = 80) {
  auto image = std::make_unique<CImage>(width, height);
  for (const TInkBox& b : boxes)
    for (int j = 0; j < b.h; ++j)
      for (int i = 0; i < b.w; ++i) image->SetPixel(b.x + i, b.y + j, 1);
  return image;
}

std::vector<TInkBox> BoxesOf(const std::vector<TComponent>& components) {
  std::vector<TInkBox> boxes;
  for (const TComponent& c : components) boxes.push_back({c.x, c.y, c.w, c.h});
  return boxes;
}

void ExpectBoxes(const std::vector<TComponent>& components, const std::vector<TInkBox>& expected) {
  const std::vector<TInkBox> boxes = BoxesOf(components);
  ASSERT_EQ(boxes.size(), expected.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(boxes[k].x, expected[k].x);
    EXPECT_EQ(boxes[k].y, expected[k].y);
    EXPECT_EQ(boxes[k].w, expected[k].w);
    EXPECT_EQ(boxes[k].h, expected[k].h);
  }
}

TEST(TextComponents, FloodFillFindsEightConnectedPiecesAndClearsTheInk) {
  // An L of two bars, a diagonal pair touching only at a corner, and a
  // lone pixel at the image's last corner.
  auto image = RegionWith(
      {{2, 2, 2, 6}, {4, 6, 4, 2}, {20, 3, 1, 1}, {21, 4, 1, 1}, {39, 19, 1, 1}}, 40, 20);
  const std::vector<TComponent> components = ExtractConnectedComponents(*image);
  ExpectBoxes(components, {{2, 2, 6, 6}, {20, 3, 2, 2}, {39, 19, 1, 1}});
  EXPECT_EQ(components[0].pixels, 12 + 8);
  EXPECT_EQ(components[1].pixels, 2);
  // The component's own pixels are clear, the rest of its box set.
  const CImage& ell = *components[0].image;
  EXPECT_EQ(ell.GetPixel(0, 0), 0);
  EXPECT_EQ(ell.GetPixel(5, 5), 0);
  EXPECT_EQ(ell.GetPixel(5, 0), 1);
  EXPECT_EQ(components[1].image->GetPixel(1, 0), 1);
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x) ASSERT_EQ(image->GetPixel(x, y), 0) << x << "," << y;
}

std::vector<TComponent> AllLineComponents(const TComponentSet& set) {
  std::vector<TComponent> all;
  for (const auto& line : set.Lines()) {
    EXPECT_EQ(line->set, &set);
    all.insert(all.end(), line->components.begin(), line->components.end());
  }
  return all;
}

TEST(TextComponents, SpecksBelowNinePixelsOfBoxAreDropped) {
  struct TSpeckCase {
    TInkBox speck;
    bool kept;
  };
  const TSpeckCase cases[] = {
      {{30, 10, 2, 4}, false}, {{30, 10, 4, 2}, false}, {{30, 10, 1, 8}, false},
      {{30, 10, 3, 3}, true},  {{30, 10, 1, 9}, true},
  };
  for (const TSpeckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speck.w << " x " << c.speck.h);
    TComponentSet set;
    set.SetImage(RegionWith({{2, 2, 8, 12}, c.speck}));
    set.Build();
    std::vector<TInkBox> expected = {{2, 2, 8, 12}};
    if (c.kept) expected.push_back(c.speck);
    std::vector<TComponent> all = AllLineComponents(set);
    all.insert(all.end(), set.Leftovers().begin(), set.Leftovers().end());
    ExpectBoxes(all, expected);
  }
}

TEST(TextComponents, AnEmptyRegionHasNoLine) {
  TComponentSet set;
  set.Build();
  EXPECT_TRUE(set.Lines().empty());
  set.SetImage(RegionWith({}));
  set.Build();
  EXPECT_TRUE(set.Lines().empty());
  EXPECT_TRUE(set.Leftovers().empty());
}

// "n i n n" on one line, "n n" on a second: letters 8 x 12, the i a 3 x 12
// stem with a 3 x 3 dot two rows above it.
TEST(TextComponents, JoinsAnIsDotButNotLettersSideBySideAndReadsLinesInOrder) {
  TComponentSet set;
  set.SetImage(RegionWith({{28, 10, 8, 12},
                           {0, 10, 8, 12},
                           {11, 10, 3, 12},
                           {11, 5, 3, 3},
                           {17, 10, 8, 12},
                           {9, 40, 8, 12},
                           {20, 41, 8, 12}}));
  set.Build();
  ASSERT_EQ(set.Lines().size(), 2u);
  ExpectBoxes(set.Lines()[0]->components,
              {{0, 10, 8, 12}, {11, 5, 3, 17}, {17, 10, 8, 12}, {28, 10, 8, 12}});
  ExpectBoxes(set.Lines()[1]->components, {{9, 40, 8, 12}, {20, 41, 8, 12}});
  const TComponent& i = set.Lines()[0]->components[1];
  EXPECT_EQ(i.pixels, 36 + 9);
  EXPECT_EQ(i.image->GetPixel(1, 1), 0);   // the dot
  EXPECT_EQ(i.image->GetPixel(1, 3), 1);   // the gap under it
  EXPECT_EQ(i.image->GetPixel(1, 16), 0);  // the stem's foot
  EXPECT_TRUE(set.Leftovers().empty());
}

// A worn region: specks of 3 x 3 (kept, above the speck limit) outnumber
// the letters; the sizes that decide a merge are still the letters', so the
// i keeps its dot.
TEST(TextComponents, SpecksOutnumberingTheLettersLeaveAnIsDotJoined) {
  std::vector<TInkBox> boxes = {{0, 10, 8, 12}, {11, 10, 3, 12}, {11, 5, 3, 3}, {17, 10, 8, 12}};
  for (int k = 0; k < 12; ++k) boxes.push_back({4 + 9 * k, 60, 3, 3});
  TComponentSet set;
  set.SetImage(RegionWith(boxes));
  set.Build();
  ASSERT_FALSE(set.Lines().empty());
  ExpectBoxes(set.Lines()[0]->components, {{0, 10, 8, 12}, {11, 5, 3, 17}, {17, 10, 8, 12}});
}

TEST(TextComponents, ASmallMarkFarBelowALetterStaysApart) {
  // A dot 3 x 3 under a letter, its union with the letter taller than one
  // and a half letters: a mark of its own. A bar as wide as the letter at
  // the same place joins it.
  struct TMarkCase {
    TInkBox mark;
    size_t components;
  };
  const TMarkCase cases[] = {{{4, 36, 3, 3}, 2}, {{0, 36, 12, 3}, 1}};
  for (const TMarkCase& c : cases) {
    SCOPED_TRACE(c.mark.w);
    TComponentSet set;
    set.SetImage(RegionWith({{0, 10, 12, 18}, {30, 10, 12, 18}, {60, 10, 12, 18}, c.mark}));
    set.Build();
    size_t count = AllLineComponents(set).size() + set.Leftovers().size();
    EXPECT_EQ(count, c.components + 2);
  }
}

// A title's i over a line of smaller text: the stem (28 x 61, as the clean
// song page draws it) and its dot (20 x 20, 11 rows above) together are
// more than twice the region's median height (the lower line's 36), yet
// they are one letter. A note's hairline stem under a dot is no i and stays
// apart.
TEST(TextComponents, ATitlesIKeepsItsDotOverSmallerTextButAStemDoesNot) {
  struct TStemCase {
    const char* what;
    TInkBox stem;
    TInkBox dot;
    bool joined;
  };
  const TStemCase cases[] = {
      {"title i", {213, 31, 28, 61}, {226, 0, 20, 20}, true},
      {"hairline", {213, 31, 3, 61}, {212, 20, 6, 6}, false},
  };
  for (const TStemCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TInkBox> boxes = {c.stem, c.dot};
    for (int k = 0; k < 9; ++k) boxes.push_back({20 * k, 110, 16, 36});
    TComponentSet set;
    set.SetImage(RegionWith(boxes, 300, 150));
    set.Build();
    std::vector<TComponent> all = AllLineComponents(set);
    all.insert(all.end(), set.Leftovers().begin(), set.Leftovers().end());
    const int left = std::min(c.stem.x, c.dot.x);
    const int right = std::max(c.stem.x + c.stem.w, c.dot.x + c.dot.w);
    const TInkBox joined = {left, c.dot.y, right - left, c.stem.y + c.stem.h - c.dot.y};
    const bool found = std::ranges::any_of(all, [&](const TComponent& x) {
      return x.x == joined.x && x.y == joined.y && x.w == joined.w && x.h == joined.h;
    });
    EXPECT_EQ(found, c.joined);
    EXPECT_EQ(all.size(), c.joined ? 10u : 11u);
  }
}

}  // namespace
}  // namespace nv::recognition

// What the character reader decides without its classifier: low marks as
// dots, dashes or nothing, the gap and height clusters of a line, and the
// tidying of finished words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/ocr_clusters.h"
#include "recognition/shapes/ocr_component_triage.h"
#include "recognition/shapes/ocr_words.h"

namespace nv::recognition {
namespace {

// Each case draws a single mark, solid or as a one-pixel outline, and checks the class it gets
// from its shape alone. Neighbouring cases stand on either side of a limit: a solid 3 x 3 is
// ignored while 4 x 4 is a dot, and 12 x 12 is a dot while 13 x 12 goes on to the classifier.
TEST(OcrTriage, SortsLowMarksBySizeAndFill) {
  struct TTriageCase {
    const char* name;
    int width, height;
    bool hollow;  // only the outline inked
    TOcrTriage expected;
  };
  // Fill counts as well as size: a solid 10 x 3 bar is a dash, but its outline inks only 22 of the
  // 30 pixels and is ignored.
  const TTriageCase cases[] = {
      {"one row", 30, 1, false, TOcrTriage::kIgnore},
      {"two rows: an underscore", 30, 2, false, TOcrTriage::kDash},
      {"two rows, 3 wide: a speck", 3, 2, false, TOcrTriage::kIgnore},
      {"three rows: a lyric hyphen", 10, 3, false, TOcrTriage::kDash},
      {"three rows, an outline", 10, 3, true, TOcrTriage::kIgnore},
      {"solid 4 x 4", 4, 4, false, TOcrTriage::kDot},
      {"solid 3 x 3", 3, 3, false, TOcrTriage::kIgnore},
      {"solid 12 x 12", 12, 12, false, TOcrTriage::kDot},
      {"solid 13 x 12, too wide for a dot", 13, 12, false, TOcrTriage::kClassify},
      {"bar 20 x 4", 20, 4, false, TOcrTriage::kDash},
      {"ring 7 x 7", 7, 7, true, TOcrTriage::kIgnore},
      {"ring 10 x 10", 10, 10, true, TOcrTriage::kClassify},
      {"7 high, neither", 3, 7, false, TOcrTriage::kIgnore},
      {"8 high, neither", 3, 8, false, TOcrTriage::kClassify},
      {"13 high", 3, 13, false, TOcrTriage::kClassify},
  };
  for (const TTriageCase& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // In a mark one or two pixels wide or high every pixel lies on the edge, so `hollow` makes
        // a difference only from 3 x 3 up.
        const bool edge = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
        image.SetPixel(x, y, !c.hollow || edge ? 1 : 0);
      }
    EXPECT_EQ(TriageOcrComponent(image), c.expected);
  }
}

// The first value opens the high cluster, and low stays 0 with count 0 until a different value
// arrives. A value outside both means is compared with the gap between them: if it lies farther
// off than that gap, the two old clusters merge and it starts a new one.
TEST(OcrClusters, SplitsValuesIntoTwoRunningMeans) {
  struct TClusterCase {
    const char* name;
    std::vector<int> values;
    int low, lowCount, high, highCount;
  };
  // Means drop their fraction. In {2, 10, 4, 9}, 4 joins 2 to give 3, then 9 joins 10 and 9.5
  // becomes 9. In {2, 4, 20}, 20 is 16 above high while the gap is 2, so 2 and 4 merge into low 3
  // with count 2.
  const TClusterCase cases[] = {
      {"first value is high", {5}, 0, 0, 5, 1},
      {"equal values stay high", {5, 5, 5}, 0, 0, 5, 3},
      {"a larger second value takes high", {3, 9}, 3, 1, 9, 1},
      {"a smaller second value is low", {9, 3}, 3, 1, 9, 1},
      {"values between join the nearer", {2, 10, 4, 9}, 3, 2, 9, 2},
      {"a value halfway joins high", {2, 10, 6}, 2, 1, 8, 2},
      {"far above: both become low", {2, 4, 20}, 3, 2, 20, 1},
      {"near above joins high", {2, 6, 9}, 2, 1, 7, 2},
      {"near below joins low", {6, 10, 4}, 5, 2, 10, 1},
      {"far below: both become high", {8, 10, 2}, 2, 1, 9, 2},
  };
  for (const TClusterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOcrClusters clusters;
    for (int v : c.values) clusters.Add(v);
    EXPECT_EQ(clusters.Low(), c.low);
    EXPECT_EQ(clusters.LowCount(), c.lowCount);
    EXPECT_EQ(clusters.High(), c.high);
    EXPECT_EQ(clusters.HighCount(), c.highCount);
  }
}

TEST(OcrWords, ReadsOAsZeroBesideDigitsAndDropsMarklessWords) {
  struct TWordCase {
    std::string text;
    bool kept;
    std::string tidied;
  };
  // A lone "o" and the one in "ro" have no digit beside them and stay letters. A dash alone is
  // enough to keep a word, dots or blanks alone are not, and a dropped word keeps its text
  // unchanged.
  const TWordCase cases[] = {
      {"1o", true, "10"}, {"2OO4", true, "2004"}, {"Opus", true, "Opus"}, {"o", true, "o"},
      {"ro", true, "ro"}, {"   ", false, "   "},  {".", false, "."},      {"...", false, "..."},
      {"-", true, "-"},   {"f.", true, "f."},     {"", false, ""},
  };
  for (const TWordCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The word is tidied in place, so each case works on a copy.
    std::string text = c.text;
    EXPECT_EQ(TidyOcrWord(text), c.kept);
    EXPECT_EQ(text, c.tidied);
  }
}

}  // namespace
}  // namespace nv::recognition

// The small bilevel image, the normalised 64 x 64 picture with its decimal
// carry rounding, the 183 shape features and the linear three-class score
// of the trained symbol classifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/image.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/feature_extractor.h"
#include "recognition/shapes/linear_symbol_classifier.h"
#include "recognition/shapes/picture_interface.h"

namespace nv {
namespace {

using namespace recognition;

TEST(BilevelImage, RowsAreStoredBottomUpInWholeWords) {
  CImage image(9, 3);
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(GetImageStride(image.Image()), 4);
  EXPECT_EQ(image.GetRowStep(), -4);
  image.SetPixel(8, 0, 1);
  // Row 0 is the last stored row; x = 8 is the top bit of its second byte.
  const uint8_t* stored = GetImageBits(image.Image());
  EXPECT_EQ(stored[2 * 4 + 1], 0x80);
  EXPECT_EQ(image.GetRow(0), stored + 2 * 4);
  for (int y = 0; y + 1 < 3; ++y)
    EXPECT_EQ(image.GetRow(y + 1), image.GetRow(y) + image.GetRowStep());

  image.SetPixel(0, 0, 1);
  EXPECT_EQ(image.GetPixel(0, 0), 1);
  EXPECT_EQ(image.GetPixel(0, 2), 0);
  image.SetPixel(0, 0, 0);
  EXPECT_EQ(image.GetPixel(0, 0), 0);
  image.Fill(1);
  EXPECT_EQ(image.GetPixel(4, 2), 1);
}

TEST(BilevelImage, AccessOutsideTheImageReadsZeroAndWritesNothing) {
  CImage image(8, 8);
  const std::vector<uint8_t> before(GetImageBits(image.Image()), GetImageBits(image.Image()) + 32);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {100000, 3}, {3, -100000}}) {
    image.SetPixel(x, y, 1);
    EXPECT_EQ(image.GetPixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(std::vector<uint8_t>(GetImageBits(image.Image()), GetImageBits(image.Image()) + 32),
            before);
}

TEST(BilevelImage, PasteCopiesOnlyTheOverlapOnEverySide) {
  struct Case {
    int x, y;
    int inkCount;  // pixels of the 8 x 8 target that receive the 10 x 10 source
  };
  const Case cases[] = {{5, 5, 9}, {0, 0, 64}, {-7, -7, 9}, {-7, 5, 9}, {8, 0, 0}, {-10, 0, 0}};
  CImage source(10, 10);
  source.Fill(1);
  for (const Case& c : cases) {
    CImage target(8, 8);
    target.Paste(c.x, c.y, source);
    int ink = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.x && y >= c.y && x < c.x + 10 && y < c.y + 10;
        EXPECT_EQ(target.GetPixel(x, y), inside ? 1 : 0) << c.x << "," << c.y;
        ink += target.GetPixel(x, y);
      }
    EXPECT_EQ(ink, c.inkCount) << c.x << "," << c.y;
  }
}

TEST(BilevelImage, ACopyOfAPageImageKeepsItsPixels) {
  TImagePtr page(CreateBilevelImage(20, 30));
  FillImageRect(page.get(), 3, 4, 2, 1, 1);
  CImage copy(page.get());
  EXPECT_EQ(copy.Width(), 30);
  EXPECT_EQ(copy.Height(), 20);
  EXPECT_EQ(copy.GetPixel(3, 4), 1);
  EXPECT_EQ(copy.GetPixel(4, 4), 1);
  EXPECT_EQ(copy.GetPixel(5, 4), 0);
  EXPECT_EQ(copy.GetPixel(3, 5), 0);
  const int live = CImage::LiveCount();
  {
    CImage more(4, 4);
    EXPECT_EQ(CImage::LiveCount(), live + 1);
  }
  EXPECT_EQ(CImage::LiveCount(), live);
}

TEST(RoundOcrValue, HundredthsCarryIntoTenthsAndTenthsIntoUnits) {
  const std::pair<double, int> cases[] = {{17.6, 18}, {17.5, 17}, {12.66, 13}, {12.34, 12},
                                          {2.99, 3},  {0.0, 0},   {64.0, 64},  {0.56, 1}};
  for (auto [x, expected] : cases) EXPECT_EQ(RoundOcrValue(x), expected) << x;
}

TEST(NormalizedPicture, TheGridSamplesTheBox) {
  // A 2 x 100 image with ink in its right column only.
  CImage narrow(2, 100);
  for (int y = 0; y < 100; ++y) narrow.SetPixel(1, y, 1);
  CNormalizedPictureInterface picture;
  picture.SetImage(&narrow);
  // x1 - x0 = 1: the left half of the grid reads column 0, the right half
  // column 1.
  EXPECT_EQ(picture.GetPixel(0, 10), 0);
  EXPECT_EQ(picture.GetPixel(40, 10), 1);
  EXPECT_EQ(picture.GetPixel(64, 0), -1);
  EXPECT_EQ(picture.GetPixel(0, -1), -1);
  EXPECT_EQ(picture.GetWidth(), 64);
  picture.SetNormalized(false);
  EXPECT_EQ(picture.GetWidth(), 1);
  EXPECT_EQ(picture.GetHeight(), 99);
  EXPECT_EQ(picture.GetPixel(1, 0), 1);
  EXPECT_EQ(picture.GetPixel(2, 0), -1);

  // A one-pixel-wide box repeats one column.
  CImage single(1, 5);
  single.SetPixel(0, 2, 1);
  picture.SetImage(&single);
  picture.SetNormalized(true);
  for (int x : {0, 31, 63}) {
    EXPECT_EQ(picture.GetPixel(x, 0), 0);
    EXPECT_EQ(picture.GetPixel(x, 32), 1);
  }
}

TEST(NormalizedPicture, TrimBoxDropsThinRowsAtTopAndBottom) {
  CImage image(20, 20);
  for (int x = 0; x < 20; ++x)
    for (int y = 5; y < 12; ++y) image.SetPixel(x, y, 1);
  image.SetPixel(3, 1, 1);  // a speck above: one pixel, below the tenth
  CNormalizedPictureInterface picture;
  picture.SetImage(&image);
  picture.TrimBox();
  EXPECT_EQ(picture.Y0(), 5);
  EXPECT_EQ(picture.Y1(), 11);

  CImage blank(20, 20);
  picture.SetImage(&blank);
  picture.TrimBox();
  EXPECT_GT(picture.Y0(), picture.Y1());
}

TEST(BilevelImageIterator, WalksBitsAcrossBytesAndRows) {
  CImage image(20, 3);
  CBilevelImageIterator it(image);
  it.MoveTo(7, 1);
  it.SetValue(0);
  it.NextX();
  it.SetValue(100);
  it.NextY();
  it.SetValue(200);
  EXPECT_EQ(image.GetPixel(7, 1), 1);
  EXPECT_EQ(image.GetPixel(8, 1), 1);
  EXPECT_EQ(image.GetPixel(8, 2), 0);
  it.PrevY();
  EXPECT_EQ(it.GetValue(), 0);
  it.PrevX();
  it.PrevX();
  EXPECT_EQ(it.X(), 6);
  EXPECT_EQ(it.GetValue(), 255);
}

// The features of a picture of the image.
CVector FeaturesOf(const CImage& image, int32_t& width, int32_t& height) {
  CNormalizedPictureInterface picture;
  picture.SetImage(&image);
  CFeatureExtractor extractor;
  extractor.SetPicture(&picture);
  extractor.Prepare();
  CVector features;
  extractor.Extract(kShapeFeatureCount, features, width, height);
  EXPECT_TRUE(picture.IsNormalized());
  return features;
}

TEST(FeatureExtractor, EmptyAndFullGrids) {
  int32_t width = 0, height = 0;
  CImage blank(30, 30);
  const CVector empty = FeaturesOf(blank, width, height);
  ASSERT_EQ(empty.GetCount(), kShapeFeatureCount);
  EXPECT_EQ(empty.GetAt(0), 10);  // a square box
  for (int k = 1; k <= 118; ++k) EXPECT_EQ(empty.GetAt(k), 0) << k;
  for (int k = 119; k <= 150; ++k) EXPECT_EQ(empty.GetAt(k), 64) << k;
  for (int k = 151; k <= 182; ++k) EXPECT_EQ(empty.GetAt(k), 0) << k;

  CImage ink(30, 30);
  ink.Fill(1);
  const CVector full = FeaturesOf(ink, width, height);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(full.GetAt(k), 64) << k;
  for (int k = 101; k <= 116; ++k) EXPECT_EQ(full.GetAt(k), 100) << k;
  EXPECT_EQ(full.GetAt(117), 64);  // one run per row
  EXPECT_EQ(full.GetAt(118), 64);
  for (int k = 119; k <= 150; ++k) EXPECT_EQ(full.GetAt(k), 64) << k;
  for (int k = 151; k <= 182; ++k) EXPECT_EQ(full.GetAt(k), 64) << k;
  // Every pixel's vertical and horizontal runs are 64 long: the vertical
  // comes first.
  for (int k = 69; k <= 100; k += 4) EXPECT_EQ(full.GetAt(k), 100) << k;
}

TEST(FeatureExtractor, AspectOfTheRawBox) {
  struct Case {
    int width, height;
    double aspect;
  };
  // Widths and heights of the box are one less than the image's.
  const Case cases[] = {{11, 11, 10}, {2, 11, 99},  {11, 100, 99}, {11, 99, 98},
                        {21, 11, 5},  {101, 11, 1}, {1, 5, 40}};
  for (const Case& c : cases) {
    CImage image(c.width, c.height);
    int32_t width = 0, height = 0;
    const CVector features = FeaturesOf(image, width, height);
    EXPECT_EQ(features.GetAt(0), c.aspect) << c.width << "x" << c.height;
    EXPECT_EQ(width, std::max(c.width - 1, 1));
  }
}

TEST(FeatureExtractor, AVerticalBarReadsAsVerticalStrokes) {
  // A bar over the middle eighth of the width, full height.
  CImage image(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 28; x < 36; ++x) image.SetPixel(x, y, 1);
  int32_t width = 0, height = 0;
  const CVector f = FeaturesOf(image, width, height);
  EXPECT_EQ(f.GetAt(1), 64);    // the longest vertical run
  EXPECT_LE(f.GetAt(2), 9);     // horizontal runs are the bar's width
  EXPECT_EQ(f.GetAt(117), 64);  // one run per row
  // One run per grid column that samples the bar: 8 or 9 of them.
  EXPECT_GE(f.GetAt(118), 8);
  EXPECT_LE(f.GetAt(118), 9);
  EXPECT_EQ(f.GetAt(69), 100);  // every inked pixel's longest run is vertical
  EXPECT_EQ(f.GetAt(72), 0);
  // From the left edge the background runs to the bar, from the right edge
  // likewise; the bar sits in the middle bands of the column projection.
  EXPECT_NEAR(f.GetAt(135), 28, 1);
  EXPECT_NEAR(f.GetAt(143), 28, 1);
  EXPECT_EQ(f.GetAt(151), 0);
  EXPECT_EQ(f.GetAt(158), 64);
}

// A table that weighs only feature 0 with the given per-class weights.
TLinearSymbolTable TableOnFeatureZero(double w0, double w1, double w2, double b0 = 0, double b1 = 0,
                                      double b2 = 0) {
  TLinearSymbolTable table{};
  table.scale[0] = 1;
  table.weights[0] = w0;
  table.weights[1] = w1;
  table.weights[2] = w2;
  table.bias = {b0, b1, b2};
  return table;
}

TEST(LinearSymbolClassifier, ScoreKeepsTheEarlierOfEqualScores) {
  struct Case {
    const char* what;
    TLinearSymbolTable table;
    int best, second;
    double score;
  };
  const Case cases[] = {
      {"all at or below zero", TableOnFeatureZero(-1, 0, -2), -1, -1, 0},
      {"a tie of the first two", TableOnFeatureZero(2, 2, 1), 0, 1, 2},
      {"a tie of the last two", TableOnFeatureZero(1, 3, 3), 1, 2, 3},
      {"the bias subtracts", TableOnFeatureZero(2, 2, 2, 0, -1, 3), 1, 0, 3},
      {"only one above zero", TableOnFeatureZero(1, -5, 0), 0, -1, 1},
  };
  CVector features(kShapeFeatureCount);
  features.SetAt(0, 1);
  for (const Case& c : cases) {
    CLinearSymbolClassifier classifier(c.table, {'a', 'b', 'c'}, '?');
    double best = -1;
    int second = -5;
    EXPECT_EQ(classifier.Score(features, best, second), c.best) << c.what;
    EXPECT_EQ(second, c.second) << c.what;
    EXPECT_DOUBLE_EQ(best, c.score) << c.what;
  }
}

TEST(LinearSymbolClassifier, NoWinningClassGivesTheNoClassCharacter) {
  // A table under which every score is below 0.
  TLinearSymbolTable table{};
  table.bias = {1, 1, 1};
  CImage crop(10, 20);
  CGraceNoteClassifier grace;
  CJumpSignClassifier jump;
  CLinearSymbolClassifier noGrace(table, {'0', '1', '2'}, ' ');
  CLinearSymbolClassifier noJump(table, {'C', 'S', '0'}, '0');
  EXPECT_EQ(noGrace.Classify(crop), ' ');
  EXPECT_EQ(noJump.Classify(crop), '0');
  // The grace-note answers: the blank of no class is no grace note.
  const std::pair<char, bool> answers[] = {{'0', false}, {'1', true}, {'2', true}, {' ', false}};
  for (auto [answer, isGrace] : answers)
    EXPECT_EQ(CGraceNoteClassifier::IsGraceNote(answer), isGrace) << answer;
  // The shipped classes carry their labels.
  EXPECT_EQ(std::string({grace.Label(0), grace.Label(1), grace.Label(2), grace.NoClass()}), "012 ");
  EXPECT_EQ(std::string({jump.Label(0), jump.Label(1), jump.Label(2), jump.NoClass()}), "CS00");
}

TEST(LinearSymbolClassifier, ShippedTablesAreSharedNotCopied) {
  CGraceNoteClassifier a, b;
  CImage crop(10, 20);
  crop.Fill(1);
  EXPECT_EQ(a.Classify(crop), b.Classify(crop));
  EXPECT_EQ(&GraceNoteTable(), &GraceNoteTable());
  EXPECT_NE(&GraceNoteTable(), &JumpSignTable());
}

}  // namespace
}  // namespace nv

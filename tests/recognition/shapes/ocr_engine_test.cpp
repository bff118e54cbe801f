// The character reader around its classifier: low marks by size, lines and
// their geometry rules (commas, capitals), words from the gap clusters,
// strokes at a region's edge, and the two-class decision functions.
#include "recognition/shapes/ocr_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/ocr_character_tables.h"
#include "recognition/shapes/ocr_line.h"

namespace nv::recognition {
namespace {

TOcrItem Char(const char* text, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TOcrItem item;
  item.left = left;
  item.top = top;
  item.right = right;
  item.bottom = bottom;
  item.text = text;
  return item;
}

std::vector<std::string> WordsOf(COcrEngine& engine) {
  std::vector<std::string> words;
  for (const TOcrTextLine& line : engine.TextLines())
    for (const TOcrItem& word : line.words) words.push_back(word.text);
  return words;
}

TEST(OcrEngine, ReadsLowMarksBySize) {
  struct TMarkCase {
    const char* name;
    int width, height;
    const char* expected;  // null: nothing read
  };
  const TMarkCase cases[] = {
      {"one row", 20, 1, nullptr},
      {"two rows", 20, 2, "-"},
      {"solid 4 x 4", 4, 4, "."},
      {"solid 3 x 3", 3, 3, nullptr},
      {"bar 20 x 4", 20, 4, "-"},
      {"bar 8 x 3, a thin hyphen", 8, 3, "-"},
      {"bar 2 x 3, too narrow for a dash", 2, 3, nullptr},
  };
  for (const TMarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image(c.width, c.height);
    image.Fill(1);
    COcrEngine engine;
    engine.AddComponent(image, {100, 200, 100 + c.width - 1, 200 + c.height - 1});
    if (!c.expected) {
      EXPECT_TRUE(engine.Characters().empty());
      continue;
    }
    ASSERT_EQ(engine.Characters().size(), 1u);
    EXPECT_EQ(engine.Characters()[0].text, c.expected);
    EXPECT_EQ(engine.Characters()[0].left, 100);
    EXPECT_EQ(engine.Characters()[0].bottom, 200 + c.height - 1);
  }
}

// Music between the staves that the text regions take in: neither a
// bracket nor a note on its ledger lines is a letter. Their split parts are
// flat strokes (a bracket's line) and a head cut off its stem; the thin
// letters' aspect ranges must not take them in.
TEST(OcrEngine, BracketsAndLedgerNotesReadNoLetter) {
  // A triplet bracket's half: a line two rows high with a hook at each end.
  CImage bracket(144, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 144; ++x) bracket.SetPixel(x, y, y < 2 || x < 2 || x > 141);
  // A head over the staff between two ledger lines, its stem running down
  // to the region's edge (from a drawn page).
  const char* const head[] = {
      "....................#######..........", ".................############........",
      "...............###############.......", ".............##################......",
      "............###################......", "...........#####################.....",
      "..........######################.....", ".........#######################.....",
      "#####################################", "#####################################",
      ".......########################......", ".......########################......",
      ".......#######################.......", ".......######################........",
      ".......######################........", ".......#####################.........",
      ".......####################..........", ".......##################............",
      ".......#################.............", ".......#..############...............",
      ".......#...########..................", ".......#.............................",
      ".......#.............................", ".......#.............................",
      ".......#.............................", ".......#.............................",
      ".......#.............................", "#####################################",
      "#####################################",
  };
  CImage note(37, 46);
  for (int32_t y = 0; y < 46; ++y)
    for (int32_t x = 0; x < 37; ++x) note.SetPixel(x, y, y < 29 ? head[y][x] == '#' : x == 7);
  for (const CImage* image : {&bracket, &note}) {
    COcrEngine engine;
    engine.AddComponent(*image, {500, 200, 500 + image->Width() - 1, 200 + image->Height() - 1});
    for (const TOcrItem& item : engine.Characters())
      EXPECT_EQ(item.text.find_first_not_of(" .-_"), std::string::npos) << item.text;
  }
}

// A short "l" that reaches below the baseline is a comma, whether the line
// has two baseline points, one, or none (a descender letter sets none).
TEST(OcrLine, CommaRuleReadsTheBaselineTheLineHas) {
  struct TCommaCase {
    const char* name;
    std::vector<TOcrItem> line;
    int32_t points;
  };
  const TCommaCase cases[] = {
      {"no point", {Char("g", 0, 100, 20, 130)}, 0},
      {"one point", {Char("a", 0, 100, 20, 130)}, 1},
      {"two points", {Char("a", 0, 100, 20, 130), Char("b", 30, 100, 50, 130)}, 2},
  };
  for (const TCommaCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOcrLine line(1);
    std::vector<TOcrItem> items = c.line;
    line.Init(items[0]);
    for (size_t i = 1; i < items.size(); ++i) line.AddChar(items[i]);
    EXPECT_EQ(line.BaselinePoints(), c.points);
    TOcrItem below = Char("l", 60, 120, 64, 140);
    line.PostProcess(below);
    EXPECT_EQ(below.text, ",");
    TOcrItem onBaseline = Char("l", 60, 110, 64, 131);
    line.PostProcess(onBaseline);
    EXPECT_EQ(onBaseline.text, "l");
  }
}

TEST(OcrLine, CaseAlikeLettersAreCapitalsByTheLinesHeights) {
  struct TCaseCase {
    const char* name;
    std::vector<TOcrItem> line;
    int32_t height;  // of the "o" read
    const char* expected;
  };
  const std::vector<TOcrItem> fiveCapitals = {
      Char("A", 0, 100, 20, 130), Char("B", 30, 100, 50, 130), Char("E", 60, 100, 80, 130),
      Char("F", 90, 100, 110, 130), Char("H", 120, 100, 140, 130)};
  const std::vector<TOcrItem> twoHeights = {Char("n", 0, 110, 20, 130), Char("h", 30, 100, 50, 130),
                                            Char("n", 60, 110, 80, 130)};
  const TCaseCase cases[] = {
      {"one capital, heights alike", {Char("A", 0, 100, 20, 130)}, 30, "O"},
      {"small letters only", {Char("a", 0, 110, 20, 130), Char("e", 30, 110, 50, 130)}, 20, "o"},
      {"one height cluster, no capital",
       {Char("a", 0, 110, 20, 130), Char("e", 30, 110, 50, 130), Char("n", 60, 110, 80, 130)},
       20,
       "o"},
      {"nearer the tall cluster", twoHeights, 29, "O"},
      {"nearer the small cluster", twoHeights, 21, "o"},
      {"five capitals, nine tenths tall", fiveCapitals, 27, "O"},
      {"five capitals, shorter", fiveCapitals, 26, "o"},
  };
  for (const TCaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOcrLine line(1);
    std::vector<TOcrItem> items = c.line;
    line.Init(items[0]);
    for (size_t i = 1; i < items.size(); ++i) line.AddChar(items[i]);
    TOcrItem o = Char("o", 200, 130 - c.height, 220, 130);
    line.PostProcess(o);
    EXPECT_EQ(o.text, c.expected);
  }
}

TEST(OcrEngine, WordsFollowTheGapClusters) {
  struct TGapCase {
    const char* name;
    std::vector<int32_t> gaps;
    std::vector<std::string> words;
  };
  const TGapCase cases[] = {
      {"gaps alike: one word", {7, 8, 7}, {"abde"}},
      {"one wide gap among narrow ones", {2, 15, 2}, {"ab", "de"}},
      {"every gap narrow", {1, 2, 1}, {"abde"}},
  };
  for (const TGapCase& c : cases) {
    SCOPED_TRACE(c.name);
    COcrEngine engine;
    const char* letters[] = {"a", "b", "d", "e"};
    int32_t left = 50;
    for (size_t i = 0; i < 4; ++i) {
      engine.InsertItem(Char(letters[i], left, 100, left + 10, 120));
      if (i < c.gaps.size()) left += 10 + c.gaps[i];
    }
    engine.Finish();
    EXPECT_EQ(WordsOf(engine), c.words);
  }
}

TEST(OcrEngine, DigitsTurnOsIntoZerosAndLinesWithoutLettersGo) {
  COcrEngine engine;
  // "2oo" on one line, a row of dashes and dots on another far below.
  engine.InsertItem(Char("2", 50, 100, 60, 120));
  engine.InsertItem(Char("o", 62, 106, 72, 120));
  engine.InsertItem(Char("o", 74, 106, 84, 120));
  engine.InsertItem(Char("-", 50, 300, 60, 303));
  engine.InsertItem(Char(".", 64, 300, 67, 303));
  engine.InsertItem(Char("-", 70, 300, 80, 303));
  engine.Finish();
  EXPECT_EQ(WordsOf(engine), std::vector<std::string>{"200"});
  ASSERT_EQ(engine.TextLines().size(), 1u);
  const int32_t key = engine.TextLines()[0].words[0].lineKey;
  EXPECT_EQ(engine.GetLineAnchorY(key), 100);
  EXPECT_GT(engine.GetLineHeight(key), 0);
  EXPECT_EQ(engine.GetLineHeight(999), 0);
  EXPECT_EQ(engine.GetLineAnchorY(999), -1);
}

// A lyric's extender, a text underscore two rows thin, lies wholly under
// the baseline of the syllable it follows. Other strokes that thin (a
// ledger line, a piece of a staff line) are read as nothing, and thicker
// strokes that low stay off the line.
TEST(OcrEngine, ThinStrokesAreUnderscoresUnderALineOrNothing) {
  struct TStrokeCase {
    const char* name;
    int32_t top, bottom;
    std::vector<std::string> words;
  };
  // The letters stand on row 117, 17 rows high.
  const TStrokeCase cases[] = {
      {"two rows, four under the letters", 121, 122, {"ne_"}},
      {"three rows, four under the letters", 121, 123, {"ne_"}},
      {"two rows level with the letters' middle", 108, 109, {"ne"}},
      {"five rows, four under the letters: a turned staff line's piece", 121, 125, {"ne"}},
      {"two rows, a line space under the letters", 130, 131, {"ne"}},
  };
  for (const TStrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    COcrEngine engine;
    engine.InsertItem(Char("n", 50, 100, 66, 117));
    engine.InsertItem(Char("e", 68, 100, 83, 117));
    engine.InsertItem(Char("-", 86, c.top, 300, c.bottom));
    engine.Finish();
    EXPECT_EQ(WordsOf(engine), c.words);
  }
  // A ledger line alone in a text region.
  COcrEngine engine;
  engine.InsertItem(Char("-", 86, 300, 126, 301));
  engine.Finish();
  EXPECT_TRUE(WordsOf(engine).empty());
}

TEST(OcrEngine, EndRegionBlanksStrokesCutByItsEdge) {
  COcrEngine engine;
  engine.InsertItem(Char("l", 10, 100, 13, 130));  // starts at the region's top
  engine.InsertItem(Char("a", 20, 100, 30, 130));  // touches too, but no stroke
  engine.InsertItem(Char("l", 40, 150, 43, 180));  // inside
  engine.InsertItem(Char("-", 50, 296, 60, 299));  // at the bottom
  engine.InsertItem(Char("i", 70, 150, 80, 180));  // a letter inside
  engine.InsertItem(Char("i", 90, 270, 99, 299));  // a dot over a stem end at the bottom
  engine.EndRegion({0, 98, 500, 300});
  const std::vector<std::string> expected = {" ", "a", "l", " ", "i", " "};
  ASSERT_EQ(engine.Characters().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(engine.Characters()[i].text, expected[i]) << i;
    EXPECT_EQ(engine.Characters()[i].IsValid(), expected[i] != " ") << i;
  }
}

TEST(OcrClassifiers, TwoClassAndDiscriminantEdges) {
  TTwoClassTable table{};
  table.scale[0] = 2;
  table.offset[0] = 1;
  table.fallback[0] = 0.25;
  table.weight[0] = 4;
  table.bias = 1;
  table.threshold = 1;
  struct TTwoClassCase {
    double input;
    double score;
    int cls;
  };
  const TTwoClassCase cases[] = {
      {0.75, 1, 2},           // exactly the threshold: class 2
      {0.5, -1, 1},           // below
      {kMissingInput, 0, 1},  // the default, not the scaled value
  };
  for (const TTwoClassCase& c : cases) {
    double out = 0;
    ClassifyTwoClass(table, 1, &c.input, &out, 1);
    EXPECT_DOUBLE_EQ(out, c.score) << c.input;
    ClassifyTwoClass(table, 1, &c.input, &out, 0);
    EXPECT_EQ(out, c.cls) << c.input;
  }
  double zero = 7;
  ClassifyTwoClass(table, 1, &cases[0].input, &zero, 3);
  EXPECT_EQ(zero, 0);

  CVector features(kShapeFeatureCount);
  features.SetAt(2, 3);
  const int32_t listed[] = {5};  // reads feature 2
  const double sumZero[] = {-6, 2};
  const double sumAbove[] = {-5.5, 2};
  EXPECT_TRUE(EvaluateDiscriminant(features, listed, sumZero, 1));
  EXPECT_FALSE(EvaluateDiscriminant(features, listed, sumAbove, 1));
}

}  // namespace
}  // namespace nv::recognition

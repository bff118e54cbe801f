// The shipped character tables on characters they were not trained on:
// other sizes and other noise than the training program's, cut into
// single components and read one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/feature_extractor.h"
#include "recognition/shapes/ocr_character_tables.h"
#include "recognition/shapes/ocr_engine.h"
#include "recognition/shapes/picture_interface.h"

namespace nv::recognition {
namespace {

// Measured with the tables of tools/recogtrain (292 of 297); a slip in the
// features, the scores or the checks shows as a drop below it.
constexpr double kHeldOutFloor = 0.98;

struct THeldOut {
  char wanted = 0;
  std::unique_ptr<CImage> image;
};

// `ocr_heldout.txt`: characters labelled with what they are;
// `ocr_letter_heldout.txt`: m, d and J, and touching letters the linear
// model reads as an "m", labelled "_".
std::vector<THeldOut> ReadHeldOut(const char* name = "ocr_heldout.txt") {
  std::vector<THeldOut> characters;
  std::ifstream in(std::filesystem::path(NV_TEST_DATA_DIR) / "recognition" / name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    THeldOut c;
    int width = 0, height = 0;
    if (!(head >> c.wanted >> width >> height)) break;
    c.image = std::make_unique<CImage>(width, height);
    for (int y = 0; y < height; ++y) {
      if (!std::getline(in, line)) return characters;
      for (int x = 0; x < width; ++x) {
        const char digit = line.at(static_cast<size_t>(x / 4));
        const int nibble =
            std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : digit - 'a' + 10;
        c.image->SetPixel(x, y, (nibble >> (3 - x % 4)) & 1);
      }
    }
    characters.push_back(std::move(c));
  }
  return characters;
}

TEST(OcrHeldOut, ShippedTablesReadCharactersOfOtherSizesAndNoise) {
  const std::vector<THeldOut> characters = ReadHeldOut();
  int total = 0, right = 0;
  for (const THeldOut& c : characters) {
    COcrEngine engine;
    engine.AddComponent(*c.image, {0, 0, c.image->Width() - 1, c.image->Height() - 1});
    ++total;
    right += !engine.Characters().empty() && engine.Characters()[0].text == std::string(1, c.wanted)
                 ? 1
                 : 0;
  }
  ASSERT_GT(total, 50) << "held-out characters missing";
  EXPECT_GE(static_cast<double>(right) / total, kHeldOutFloor) << right << " of " << total;
}

// The trained letter tests on held-out characters: a letter handed to its
// discriminant stays itself, and the character it is confused with, read as
// the letter, is turned back (the share measured when they were trained).
// Each letter and its result are counted once, however many tests decide
// between them.
TEST(OcrLetterTests, HeldOutLettersStayAndTheirConfusionsTurn) {
  // Measured 24 of 49 with the shipped tests: over the URW faces as well,
  // the few features of a test part fewer of its confusions.
  constexpr double kTurnedFloor = 0.45;
  std::vector<std::pair<char, char>> pairs;
  for (const TOcrLetterTestTerms& terms : kOcrLetterTestTerms)
    if (std::find(pairs.begin(), pairs.end(), std::pair(terms.letter, terms.result)) == pairs.end())
      pairs.emplace_back(terms.letter, terms.result);
  int turned = 0, confusions = 0, letters = 0;
  for (const THeldOut& c : ReadHeldOut()) {
    const CVector features = ExtractImageFeatures(*c.image);
    for (const auto& [letter, result] : pairs) {
      const std::string wantedResult = result ? std::string(1, result) : std::string();
      std::string text(1, letter);
      RefineLetter(features, text);
      if (c.wanted == letter) {
        ++letters;
        EXPECT_NE(text, wantedResult) << letter << " turned into '" << text << "'";
      } else if (result && c.wanted == result) {
        ++confusions;
        turned += text == wantedResult ? 1 : 0;
      }
    }
  }
  ASSERT_GT(letters, 10);
  ASSERT_GT(confusions, 10);
  EXPECT_GE(static_cast<double>(turned) / confusions, kTurnedFloor)
      << turned << " of " << confusions;
}

// The letter tests that choose between two readings by a selector: what
// the linear model read as an "m" or a "d", from crops of what was
// printed. Touching letters (rn, nn, ri ...) lose the "m" and go on to the
// split, and a J taken for a "d" is turned back, while printed m's and d's
// stay. Each case is the share of its crops that must end as it says.
TEST(OcrLetterTests, SelectorTestsTurnTheirConfusionsAndKeepTheirLetters) {
  struct TLetterCase {
    char printed;  // "_" for touching letters
    const char* read;
    const char* refined;
    double floor;
  };
  // Measured with the shipped tests: 33 of 87 touching letters lose the
  // "m", 22 of 24 J's are turned; no m or d is changed.
  const TLetterCase cases[] = {
      {'m', "m", "m", 1.0},
      {'_', "m", "", 0.35},
      {'d', "d", "d", 1.0},
      {'J', "d", "J", 0.9},
  };
  const std::vector<THeldOut> crops = ReadHeldOut("ocr_letter_heldout.txt");
  for (const TLetterCase& c : cases) {
    int count = 0, asCase = 0;
    for (const THeldOut& crop : crops) {
      if (crop.wanted != c.printed) continue;
      std::string text = c.read;
      RefineLetter(ExtractImageFeatures(*crop.image), text);
      ++count;
      asCase += text == c.refined ? 1 : 0;
    }
    ASSERT_GT(count, 10) << c.printed;
    EXPECT_GE(static_cast<double>(asCase) / count, c.floor)
        << c.printed << " read as " << c.read << ": " << asCase << " of " << count;
  }
}

}  // namespace
}  // namespace nv::recognition

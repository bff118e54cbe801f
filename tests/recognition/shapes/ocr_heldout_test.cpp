// The shipped character tables on characters they were not trained on:
// other sizes and other noise than the training program's, cut into
// single components and read one by one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

std::vector<THeldOut> ReadHeldOut() {
  std::vector<THeldOut> characters;
  std::ifstream in(std::filesystem::path(NV_TEST_DATA_DIR) / "recognition" / "ocr_heldout.txt");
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
TEST(OcrLetterTests, HeldOutLettersStayAndTheirConfusionsTurn) {
  // Measured 29 of 59 with the shipped tests: over the URW faces as well,
  // the few features of a test part fewer of its confusions.
  constexpr double kTurnedFloor = 0.45;
  int turned = 0, confusions = 0, letters = 0;
  for (const THeldOut& c : ReadHeldOut()) {
    CNormalizedPictureInterface picture;
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    picture.SetNormalized(true);
    picture.SetImage(c.image.get());
    extractor.Prepare();
    CVector features(kShapeFeatureCount);
    int32_t w = 0, h = 0;
    extractor.Extract(kShapeFeatureCount, features, w, h);
    picture.SetImage(nullptr);
    for (const TOcrLetterTestTerms& terms : kOcrLetterTestTerms) {
      std::string text(1, terms.letter);
      RefineLetter(features, text);
      if (c.wanted == terms.letter) {
        ++letters;
        EXPECT_NE(text, std::string(1, terms.result)) << terms.letter << " turned into " << text;
      } else if (c.wanted == terms.result) {
        ++confusions;
        turned += text == std::string(1, terms.result) ? 1 : 0;
      }
    }
  }
  ASSERT_GT(letters, 10);
  ASSERT_GT(confusions, 10);
  EXPECT_GE(static_cast<double>(turned) / confusions, kTurnedFloor)
      << turned << " of " << confusions;
}

}  // namespace
}  // namespace nv::recognition

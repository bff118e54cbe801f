// The shipped character tables on characters they were not trained on:
// other sizes and other noise than the training program's, cut into
// single components and read one by one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/ocr_engine.h"

namespace nv::recognition {
namespace {

// Measured with the tables of tools/recogtrain; a slip in the features, the
// scores or the checks shows as a drop below it.
constexpr double kHeldOutFloor = 0.95;

TEST(OcrHeldOut, ShippedTablesReadCharactersOfOtherSizesAndNoise) {
  std::ifstream in(std::filesystem::path(NV_TEST_DATA_DIR) / "recognition" / "ocr_heldout.txt");
  ASSERT_TRUE(in) << "held-out characters missing";
  std::string line;
  int total = 0, right = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    char wanted = 0;
    int width = 0, height = 0;
    ASSERT_TRUE(head >> wanted >> width >> height) << line;
    CImage image(width, height);
    for (int y = 0; y < height; ++y) {
      ASSERT_TRUE(std::getline(in, line));
      for (int x = 0; x < width; ++x) {
        const char digit = line.at(static_cast<size_t>(x / 4));
        const int nibble =
            std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : digit - 'a' + 10;
        image.SetPixel(x, y, (nibble >> (3 - x % 4)) & 1);
      }
    }
    COcrEngine engine;
    engine.AddComponent(image, {0, 0, width - 1, height - 1});
    ++total;
    right += !engine.Characters().empty() && engine.Characters()[0].text == std::string(1, wanted)
                 ? 1
                 : 0;
  }
  ASSERT_GT(total, 50);
  EXPECT_GE(static_cast<double>(right) / total, kHeldOutFloor) << right << " of " << total;
}

}  // namespace
}  // namespace nv::recognition

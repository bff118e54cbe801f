// The trill sign of a music font over a staff, read through the text
// regions: one piece or its two letters apart it reads as the word "tr";
// letters and marks are none; and neither a sign standing just over a
// staff line nor a staccato dot over a head cut by the line read as text.
#include "recognition/shapes/trill_sign.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/text_recognizer.h"
#include "support/qt_app.h"

namespace nv::recognition {
namespace {

using TPicture = std::vector<const char*>;

// Trill signs as two engravers print them at 300 dpi: a t whose
// cross-stroke curls back to the left, joined to an r whose arm ends in a
// ball.
const TPicture kSlantedSign = {
    ".............######..................", ".............#####...................",
    ".............#####...................", "............######...................",
    "............######...................", "............#####....................",
    "............#####....................", "...........######....................",
    "..#######..#####......######...#####.", ".###############....########..######.",
    ".##......#######..####.#####.##..####", "##........######.###...#######...####",
    "##........#####.###....######...#####", "##........#######.....######.....####",
    "##.......#######......######.....##..", ".#.......######.......#####..........",
    ".###....########......#####..........", "..##############.....######..........",
    "....###.#####..##....#####...........", "........#####...#....#####...........",
    ".......######...#...######...........", ".......#####....##..######...........",
    ".......#####....##..#####............", ".......#####....##..#####............",
    "......######....##.######............", "......#####....###.#####.............",
    "......#####....##..#####.............", "......#####...###..#####.............",
    ".......#####.###..######.............", "........#######......................",
    "..........####.......................",
};
const TPicture kBallSign = {
    ".....................#.....................", "....................##.....................",
    "................######.....................", "................######.....................",
    "...............######......................", "...............######......................",
    "...............######......................", "...............######......................",
    "...............######......................", "..............######.......................",
    "..............######.......................", "..............######.......................",
    "..............######.......................", "..............######.......................",
    ".............######........##.......###....", ".............######.....########..#######..",
    ".....####....######...####################.", "...#########.######.####...#######.....###.",
    "..###...##############.....#######...######", ".##........#########.......######...#######",
    "##..........#######........######...#######", "##..........######.........######..#######.",
    "##.........#######.........######..#######.", "###....###########.........#####...#######.",
    ".#########.########.......######....#####..", "..#####....#########......######.....###...",
    "...........######.##......######...........", "...........######.###.....######...........",
    "...........######..##....#####............",  "..........######...##....######............",
    "..........######...##....######............", "..........######...##....######............",
    "..........######...##....######............", "..........######...##....#####.............",
    "..........######..##....######.............", "...........#########....######.............",
    "...........########.....######.............", "............######......######.............",
    ".............###...........................",
};
// The sign with a ball from a worn page turned and levelled again: its
// strokes ragged, the r's top risen a row over the cross-stroke.
const TPicture kWornBallSign = {
    "......................#....................", "....................###....................",
    ".................######....................", ".................######....................",
    "................######.....................", "................######.....................",
    "................######.....................", "................######.....................",
    "................######.....................", "...............######......................",
    "...............######......................", "...............######......................",
    "...............######......................", "...............######.......###............",
    "..............#######......######....###...", "..............######.....################..",
    "...######....######...####################.", ".#######################..#########..######",
    "######################....########...######", "##.........##########......######...#######",
    "##..........#######........######..########", "###.........######.........######..########",
    "###.......########.........######..#######.", ".###...###########........#######..#######.",
    "..#################.......######....#####..", "....####..##########......######.....###...",
    "...........#########......######...........", "...........##########.....######...........",
    "...........######..##....######............", "..........######...##....######............",
    "..........######...##....######............", "..........######...##....######............",
    "..........######...##....#######...........", "...........######...##...######............",
    "...........#######.##....######............", "...........##########....######............",
    "............########.....######............", "............#######......##................",
    "..............###..........................",
};
// A stem crossed by a thin stroke, from a worn page: an upright over the
// left and an arm at the top right, but no second letter beside it.
const TPicture kCrossedStem = {
    "...###............", "...###............", "...###............", "...###............",
    "...###.##.........", "#################.", ".#######..########", "....###...........",
    "....###...........", "....###...........", "....###...........", "....###...........",
    "....###...........", "....###...........", "....###...........",
};
// The top of a head over the staff, under its staccato dot; the staff's
// top line cuts it off at the bottom.
const TPicture kDotOverHead = {
    "...............#................", ".............#####..............",
    "............#######.............", "............########............",
    "...........#########............", "............########............",
    "............#######.............", ".............#####..............",
    "..............###...............", "................................",
    "................................", "................................",
    "..............#########.........", "...........##############.......",
    "..........#################.....", "........###################.....",
    ".......#####################....", "......######################....",
    ".....########################...", ".....########################...",
    "....#########################...", "...##########################...",
    "...#########################....", "...#########################....",
    "..##########################....", "..#########################.....",
    "..########################......", "..########################......",
    "..#######################.......", "..######################........",
    "..####################..........", "..###################...........",
    "..#################.............",
};

int32_t PictureWidth(const TPicture& picture) {
  return static_cast<int32_t>(std::string(picture.front()).size());
}

// Ink set where the picture has '#', from (left, top) of the image.
void Paint(CImage& image, const TPicture& picture, int32_t left, int32_t top) {
  for (size_t y = 0; y < picture.size(); ++y)
    for (int32_t x = 0; picture[y][x] != '\0'; ++x)
      if (picture[y][x] == '#') image.SetPixel(left + x, top + static_cast<int32_t>(y), 1);
}

std::unique_ptr<CImage> PictureImage(const TPicture& picture) {
  auto image =
      std::make_unique<CImage>(PictureWidth(picture), static_cast<int32_t>(picture.size()));
  Paint(*image, picture, 0, 0);
  return image;
}

// One character in a text font, cut to its ink.
std::unique_ptr<CImage> Letter(const char* text, bool italic) {
  test::QtApp<QGuiApplication>();
  QImage canvas(120, 120, QImage::Format_Grayscale8);
  canvas.fill(255);
  {
    QPainter painter(&canvas);
    QFont font("Liberation Serif");
    font.setPixelSize(50);
    font.setItalic(italic);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(30, 80, QString::fromUtf8(text));
  }
  int32_t left = 120, top = 120, right = -1, bottom = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if (canvas.pixelColor(x, y).value() < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  auto image = std::make_unique<CImage>(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (canvas.pixelColor(x, y).value() < 128) image->SetPixel(x - left, y - top, 1);
  return image;
}

std::vector<std::string> WordsRead(std::unique_ptr<CImage> region) {
  CTextRecognizer text(nullptr);
  const int32_t w = region->Width(), h = region->Height();
  text.ReadRegion(std::move(region), CRect(200, 300, 200 + w, 300 + h), 2480);
  text.FinishReading();
  std::vector<std::string> words;
  for (const TOcrTextLine& line : text.Ocr().TextLines())
    for (const TOcrItem& word : line.words) words.push_back(word.text);
  return words;
}

TEST(TrillSign, MusicFontSignsAreTrillsAndLettersAndMarksAreNot) {
  EXPECT_TRUE(IsTrillSign(*PictureImage(kSlantedSign)));
  EXPECT_TRUE(IsTrillSign(*PictureImage(kBallSign)));
  EXPECT_TRUE(IsTrillSign(*PictureImage(kWornBallSign)));
  // A speck over the sign that the text stage joined to it, as an i's dot
  // to its stem.
  {
    const int32_t height = static_cast<int32_t>(kSlantedSign.size());
    CImage specked(PictureWidth(kSlantedSign), height + 14);
    Paint(specked, kSlantedSign, 0, 14);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 20; x < 25; ++x) specked.SetPixel(x, y, 1);
    EXPECT_TRUE(IsTrillSign(specked));
  }
  EXPECT_FALSE(IsTrillSign(*PictureImage(kCrossedStem)));
  // Letters with an upright over the left, or an arm at the right, and an
  // accent: each fails one part of the sign.
  for (const char* text : {"t", "h", "k", "b", "d", "f", "r", "n", "fr", "th", "ti", ">"}) {
    for (const bool italic : {false, true}) {
      SCOPED_TRACE(std::string(text) + (italic ? " italic" : " upright"));
      EXPECT_FALSE(IsTrillSign(*Letter(text, italic)));
    }
  }
}

// Each case a region of its own: the sign stands a row over the edge of
// a staff line that the region's bottom rows hold, between two stems cut
// by the region's top, as over a staff of notes.
TEST(TrillSign, RegionsReadTheSignAsTheWordTrOnePieceOrTwo) {
  struct TSignCase {
    const char* name;
    const TPicture* sign;
    // A column left blank, which parts the t from the r (0: none).
    int32_t cut;
  };
  const TSignCase cases[] = {
      {"slanted, one piece", &kSlantedSign, 0},
      {"with a ball, one piece", &kBallSign, 0},
      // Worn thin where the t's cross-stroke meets the r.
      {"with a ball, t and r apart", &kBallSign, 20},
  };
  for (const TSignCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t height = static_cast<int32_t>(c.sign->size());
    const int32_t line = 20 + height + 1;
    auto region = std::make_unique<CImage>(1400, line + 2);
    const std::unique_ptr<CImage> sign = PictureImage(*c.sign);
    for (int32_t y = 0; y < sign->Height(); ++y)
      for (int32_t x = 0; x < sign->Width(); ++x)
        if (x != c.cut && sign->GetPixel(x, y) != 0) region->SetPixel(600 + x, 20 + y, 1);
    for (int32_t y = line; y < line + 2; ++y)
      for (int32_t x = 0; x < region->Width(); ++x) region->SetPixel(x, y, 1);
    for (const int32_t stem : {100, 1200})
      for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = stem; x < stem + 3; ++x) region->SetPixel(x, y, 1);
    EXPECT_EQ(WordsRead(std::move(region)), std::vector<std::string>{"tr"});
  }
}

// Ink close beside the sign (the next note's head and dot) is neither
// read into its word nor taken into its box: the trill spans what its box
// spans.
TEST(TrillSign, TheSignIsAWordOfItsOwn) {
  const int32_t signWidth = PictureWidth(kSlantedSign);
  auto region = std::make_unique<CImage>(1400, 100);
  Paint(*region, kSlantedSign, 600, 20);
  Paint(*region, kDotOverHead, 600 + signWidth + 3, 10);
  CTextRecognizer text(nullptr);
  text.ReadRegion(std::move(region), CRect(200, 300, 1600, 400), 2480);
  text.FinishReading();
  ASSERT_FALSE(text.Ocr().TextLines().empty());
  const TOcrItem& first = text.Ocr().TextLines().front().words.front();
  EXPECT_EQ(first.text, "tr");
  EXPECT_EQ(first.left, 800);
  EXPECT_EQ(first.right, 800 + signWidth - 1);
}

TEST(TrillSign, AStaccatoDotOverAHeadCutByTheStaffLineIsNoLetter) {
  const int32_t height = static_cast<int32_t>(kDotOverHead.size());
  auto region = std::make_unique<CImage>(600, height + 30);
  Paint(*region, kDotOverHead, 300, 30);
  EXPECT_TRUE(WordsRead(std::move(region)).empty());
}

}  // namespace
}  // namespace nv::recognition

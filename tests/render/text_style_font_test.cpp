/*
 * Puts CTextStyleFont through its size, width, hit-test and drawing duties on a 300 by 200 white
 * image. The fixture starts a QGuiApplication first, since Qt fonts need one, then stores a style
 * at index 1, which the text blocks name by number. The tests wrap the image in a CDC, build the
 * font from block and style at scale 2.0, and compare the numbers it returns or the pixels it
 * leaves.
 */
#include "render/text_style_font.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <stdexcept>

#include "model/text_style_mgr.h"
#include "notation/text_chunk.h"
#include "support/qt_app.h"

namespace text_style_font_test {
namespace {

class TextStyleFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QGuiApplication>();
    tagETextStyle style;
    style.SetName("Test");
    style.font.lfHeight = -20;
    style.font.SetFaceName("Arial");
    styles_.SetAt(1, style);
    image_.fill(Qt::white);
  }
  CETextStyleMgr styles_;
  QImage image_{300, 200, QImage::Format_RGB32};
};

TEST_F(TextStyleFontTest, TheStyleFontIsScaledAndABadStyleIsRefused) {
  CDC dc(&image_);
  const TTextBlock block{{"one", "two", "three"}, 1};
  CTextStyleFont font(&dc, block, styles_, 2.0, false);
  EXPECT_EQ(font.GetLogFont().lfHeight, -38);  // -20 x 127 x 2 x 0.0075, truncated
  EXPECT_EQ(font.GetLogFont().FaceName(), "Arial");
  EXPECT_EQ(font.GetBlockHeight(), 3 * 38);
  // SetUp stored a style at index 1 only, so 9 lies beyond the styles and the constructor must
  // throw.
  const TTextBlock outside{{"x"}, 9};
  EXPECT_THROW(CTextStyleFont(&dc, outside, styles_, 2.0, false), std::invalid_argument);
}

TEST_F(TextStyleFontTest, WidthsAddUpAndHitTestsFindTheCharacterUnderX) {
  CDC dc(&image_);
  const TTextBlock block{{"Wide", "é", ""}, 1};
  CTextStyleFont font(&dc, block, styles_, 2.0, false);
  const int w = font.GetPrefixWidth(0, 1);
  const int wi = font.GetPrefixWidth(0, 2);
  EXPECT_GT(w, 10);
  EXPECT_GT(wi, w);
  // 99 is past the four characters of "Wide", so the prefix is cut to the whole line.
  EXPECT_EQ(font.GetPrefixWidth(0, 99), font.GetLineWidth(0));
  EXPECT_NEAR(font.GetLineWidth(0), font.GetLineExtent(0), 3);
  EXPECT_EQ(font.GetMaxLineWidth(), font.GetLineWidth(0));
  // "é" is two bytes in memory and one character of the font.
  EXPECT_GT(font.GetPrefixWidth(1, 2), 0);
  // One byte covers just half of "é", yet the width already counts the whole character.
  EXPECT_EQ(font.GetPrefixWidth(1, 1), font.GetPrefixWidth(1, 2));
  struct Case {
    int x, y;
    int character, line;
  };
  const Case cases[] = {
      {0, 5, -1, 0},                      // left of the text
      {1, 5, 0, 0},                       // inside the first character
      {w, 5, 0, 0},                       // on its right edge
      {w + 1, 5, 1, 0},                   // into the second
      {500, 5, 4, 0},                     // beyond the end: the length
      {500, 40, 2, 1},                    // the second line, in bytes
      {5, 39, 0, 1},    {5, 1000, 0, 2},  // below the block: the last line (empty)
  };
  for (const Case& c : cases) {
    int character = 0, line = 0;
    font.HitTest(c.x, c.y, character, line);
    EXPECT_EQ(line, c.line) << c.x << "," << c.y;
    EXPECT_EQ(character, c.character) << c.x << "," << c.y;
  }
}

TEST_F(TextStyleFontTest, LinesRunDownFromTheTopAndTheCaretCancelsWhenDrawnTwice) {
  const TTextBlock block{{"Top", "Under"}, 1};
  {
    // The inner scope ends the font and the CDC before the pixels are read.
    CDC dc(&image_);
    CTextStyleFont font(&dc, block, styles_, 2.0, false);
    font.Draw(20, 30);
    EXPECT_EQ(dc.CurrentLogFont().lfHeight, dc.StockFont()->LogFont().lfHeight);
  }
  int firstInk = -1, lastInk = -1;
  for (int y = 0; y < image_.height(); ++y)
    for (int x = 0; x < image_.width(); ++x)
      if (qGray(image_.pixel(x, y)) < 128) {
        if (firstInk < 0) firstInk = y;
        lastInk = y;
      }
  EXPECT_GE(firstInk, 30);
  // Ink below 68 shows that the second line was drawn, and 106 is where that line ends.
  EXPECT_GT(lastInk, 30 + 38);
  EXPECT_LE(lastInk, 30 + 2 * 38);

  // copy() makes a deep copy, so the caret drawn below cannot reach it.
  const QImage before = image_.copy();
  CDC dc(&image_);
  CTextStyleFont font(&dc, block, styles_, 2.0, false);
  font.DrawCaret(20, 30, 1, 1);
  EXPECT_NE(image_, before);
  font.DrawCaret(20, 30, 1, 1);
  EXPECT_EQ(image_, before);
  EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
}

}  // namespace
}  // namespace text_style_font_test

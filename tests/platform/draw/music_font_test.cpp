#include "platform/draw/music_font.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "platform/draw/dc.h"

namespace music_font_test {
namespace {

// Every byte code the painters write, by family.
const std::vector<std::pair<const char*, std::vector<int>>> kCodeFamilies = {
    {"digits", {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39}},
    {"heads", {0x45, 0x44, 0x4F, 0x4D, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0x5B}},
    {"flags", {0x46, 0x47, 0x48, 0x49, 0x4A, 0x54, 0x55, 0x56, 0x57, 0x58}},
    {"grace flags", {0x3A, 0xB4, 0xB6, 0x3B, 0xB5, 0xB7}},
    {"tremolo strokes", {0x8F, 0x90, 0x91, 0x92}},
    {"clefs", {0x6F, 0x70, 0x71, 0xB3, 0x6C, 0x6D, 0x6E, 0xB2}},
    {"accidentals", {0x72, 0x73, 0x74, 0x75, 0x76, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4,
                     0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE}},
    {"time", {0x6A, 0x6B}},
    {"rests", {0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69}},
    {"articulations", {0x42, 0x50, 0x53, 0x51, 0x52, 0x77, 0x78, 0x79, 0xB1, 0xB2, 0x7C, 0x7A}},
    {"trills and waves", {0x9B, 0x9C, 0x9D, 0x9E, 0x5E, 0x60}},
    {"signs", {0x21, 0x4B, 0x59, 0x7E, 0x7D, 0x8B, 0x7B, 0x24, 0x25}},
    {"rehearsal marks", {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
                         0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3}},
    {"metronome notes", {0x44, 0x40, 0x3E}},
};

TEST(MusicFont, EveryCodeMapsToAGlyphOfTheInstalledFontOrADrawnShape) {
  ASSERT_TRUE(nv::IsMusicFontPresent()) << nv::MusicFontError();
  std::map<int, const nv::TMusicFontEntry*> byCode;
  for (const nv::TMusicFontEntry& e : nv::MusicFontMap()) byCode[e.code] = &e;
  const auto& drawn = nv::MusicFontDrawnShapes();
  for (const auto& [family, codes] : kCodeFamilies) {
    for (int code : codes) {
      SCOPED_TRACE(std::string(family) + " code " + std::to_string(code));
      auto found = byCode.find(code);
      ASSERT_NE(found, byCode.end());
      const nv::TMusicFontEntry& entry = *found->second;
      if (entry.drawn.empty()) {
        for (const nv::TMusicGlyphPart& part : entry.glyphs)
          EXPECT_TRUE(nv::MusicFontHasGlyph(part.name)) << part.name;
      } else {
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), entry.drawn), drawn.end());
      }
      QPainterPath path;
      double advance = 0;
      EXPECT_TRUE(nv::AddMusicGlyph(static_cast<uint8_t>(code), 10, 0, 0, path, &advance));
      EXPECT_FALSE(path.isEmpty());
      EXPECT_GT(advance, 0);
    }
  }
}

TEST(MusicFont, MalformedMapRowsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"# comment\n4D\tnoteheads.s2\tc\t0\n", "line 2: expected code, glyphs, anchor, dx and dy"},
      {"4G\tnoteheads.s2\tc\t0\t0\n", "line 1: bad code"},
      {"100\tnoteheads.s2\tc\t0\t0\n", "line 1: bad code"},
      {"4D\tnoteheads.s2\tc\t0\t0\n4D\tnoteheads.s1\tc\t0\t0\n", "line 2: code given twice"},
      {"4D\tdrawn:teapot\tc\t0\t0\n", "line 1: unknown drawn shape"},
      {"4D\tnoteheads.s2@0\tc\t0\t0\n", "line 1: bad glyph \"noteheads.s2@0\""},
      {"4D\tnoteheads.s2\tx\t0\t0\n", "line 1: anchor must be o, b, c or t"},
      {"4D\tnoteheads.s2>left\tc\t0\t0\n", "line 1: bad glyph \"noteheads.s2>left\""},
      {"4D\tnoteheads.s2\tc\t0\tup\n", "line 1: bad offset"},
  };
  for (const auto& c : kCases) {
    std::vector<nv::TMusicFontEntry> entries;
    std::string error;
    EXPECT_FALSE(nv::ParseMusicFontMap(c.text, entries, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(entries.empty());
  }
  std::vector<nv::TMusicFontEntry> entries;
  ASSERT_TRUE(nv::ParseMusicFontMap(
      "9C\tscripts.trill+accidentals.sharp@60^1.2>-0.5\tb\t0.5\t-1\r\n", entries, nullptr));
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].glyphs.size(), 2u);
  EXPECT_DOUBLE_EQ(entries[0].glyphs[1].scale, 0.6);
  EXPECT_DOUBLE_EQ(entries[0].glyphs[1].raise, 1.2);
  EXPECT_DOUBLE_EQ(entries[0].glyphs[1].shift, -0.5);
  EXPECT_EQ(entries[0].anchor, 'b');
  EXPECT_DOUBLE_EQ(entries[0].dy, -1);
}

// Draws the code at (50, 60) with a staff space of 10 and answers the ink's
// bounds.
QRect InkOf(uint8_t code, uint32_t align) {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    CDC dc(&image);
    CFont font;
    LOGFONTA lf;
    lf.lfHeight = 10 * 480 / 75;
    lf.SetFaceName(nv::kMusicFontFace);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(align);
    dc.TextOut(50, 60, std::string(1, static_cast<char>(code)));
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST(MusicFont, GlyphsSitOnTheBaselineAsThePaintersPlaceThem) {
  // A black head is a staff space high and sits half a space above its
  // baseline; a right-aligned one ends at the reference x.
  const QRect head = InkOf(0x4D, TA_BASELINE | TA_RIGHT);
  EXPECT_NEAR(head.center().y(), 55, 1);
  EXPECT_NEAR(head.height(), 11, 1);
  EXPECT_NEAR(head.right(), 49, 1);
  // A flag on a stem up hangs from three spaces above the baseline.
  EXPECT_NEAR(InkOf(0x46, TA_BASELINE).top(), 30, 1);
  // A tenuto stands on the baseline, centred on x.
  const QRect tenuto = InkOf(0x50, TA_BASELINE | TA_CENTER);
  EXPECT_NEAR(tenuto.bottom(), 59, 1);
  EXPECT_NEAR(tenuto.center().x(), 50, 1);
  // The glyph metrics agree with the drawing.
  QImage image(1, 1, QImage::Format_RGB32);
  CDC dc(&image);
  CFont font;
  LOGFONTA lf;
  lf.lfHeight = 64;
  lf.SetFaceName(nv::kMusicFontFace);
  font.CreateFontIndirect(&lf);
  dc.SelectObject(&font);
  GLYPHMETRICS m;
  ASSERT_TRUE(dc.GetGlyphMetrics(0x4D, &m));
  EXPECT_NEAR(m.gmBlackBoxY, 11, 1);
  EXPECT_NEAR(m.gmptGlyphOrigin.y, 10, 1);
  EXPECT_NEAR(m.gmCellIncX, m.gmBlackBoxX, 1);
  EXPECT_FALSE(dc.GetGlyphMetrics(0x01, &m));
  EXPECT_EQ(dc.GetTextExtent(std::string(3, '^')).cx, 3 * dc.GetTextExtent("^").cx);
}

// The multi-measure rest's serifs cross its bar: where they meet is ink,
// so that each serif stands unbroken from the second line to the fourth.
TEST(MusicFont, TheMultiRestSerifsRunThroughTheBar) {
  QPainterPath path;
  double advance = 0;
  ASSERT_TRUE(nv::AddMusicGlyph(0x7B, 20, 0, 0, path, &advance));
  const double serif = 0.06 * 20, end = 3.94 * 20;
  for (const double x : {serif, end}) {
    EXPECT_TRUE(path.contains(QPointF(x, -30))) << x;  // above the bar
    EXPECT_TRUE(path.contains(QPointF(x, -15))) << x;  // across it
    EXPECT_TRUE(path.contains(QPointF(x, 0))) << x;    // below it
  }
  EXPECT_TRUE(path.contains(QPointF(40, -15)));
  EXPECT_FALSE(path.contains(QPointF(40, -30)));
}

// The painters stack arpeggio periods one black box apart: stacked so, the
// wave runs on without a white row between two periods.
TEST(MusicFont, ArpeggioPeriodsStackedABoxApartLeaveNoGap) {
  constexpr double kSpace = 40;
  QPainterPath period;
  double advance = 0;
  ASSERT_TRUE(nv::AddMusicGlyph(0x60, kSpace, 0, 0, period, &advance));
  const QRectF box = period.boundingRect();
  EXPECT_NEAR(box.height(), kSpace, 0.5);
  QPainterPath wave = period;
  wave.addPath(period.translated(0, -box.height()));
  for (double y = box.bottom() - 0.25; y > box.top() - box.height() + 0.25; y -= 0.25) {
    bool ink = false;
    for (double x = box.left(); x <= box.right() && !ink; x += 0.25)
      ink = wave.contains(QPointF(x, y));
    EXPECT_TRUE(ink) << "a white row at " << y;
  }
}

// A whole or half rest is written at the left edge of its item, two head
// widths (9/8 of a space each) wide, and a fermata over it at the item's
// middle: the rest's ink is centred there, so the fermata stands over it.
TEST(MusicFont, WholeAndHalfRestsAreCentredInTheirTwoHeadWidths) {
  constexpr double kSpace = 40;
  for (const uint8_t code : {uint8_t{0x61}, uint8_t{0x63}}) {
    QPainterPath path;
    double advance = 0;
    ASSERT_TRUE(nv::AddMusicGlyph(code, kSpace, 0, 0, path, &advance));
    EXPECT_NEAR(path.boundingRect().center().x(), 2 * kSpace * 9 / 8 / 2, kSpace / 20) << +code;
  }
}

// The soft accent is an open wedge: tip up ('^') above the notes, tip down
// ('V') below them, two thin arms apart in the middle, as recognition
// looks for it.
TEST(MusicFont, SoftAccentsAreOpenWedgesPointingAwayFromTheNotes) {
  constexpr double kSpace = 40;
  for (const auto& [code, tipUp] : {std::pair{0x51, true}, std::pair{0x52, false}}) {
    SCOPED_TRACE(code);
    QPainterPath path;
    double advance = 0;
    ASSERT_TRUE(nv::AddMusicGlyph(static_cast<uint8_t>(code), kSpace, 0, 0, path, &advance));
    const QRectF box = path.boundingRect();
    EXPECT_GT(box.height(), kSpace / 2);
    // The columns of ink on the row a share of the way down the glyph.
    const auto inkAt = [&](double share) {
      std::vector<double> xs;
      for (double x = box.left(); x <= box.right(); x += 0.25)
        if (path.contains(QPointF(x, box.top() + share * box.height()))) xs.push_back(x);
      return xs;
    };
    const auto width = [](const std::vector<double>& xs) {
      return xs.empty() ? 0 : xs.back() - xs.front();
    };
    const double top = width(inkAt(0.1)), bottom = width(inkAt(0.9));
    EXPECT_LT(2 * (tipUp ? top : bottom), tipUp ? bottom : top);
    const std::vector<double> middle = inkAt(0.5);
    ASSERT_FALSE(middle.empty());
    EXPECT_FALSE(path.contains(QPointF((middle.front() + middle.back()) / 2, box.center().y())));
  }
}

// The pedal-down sign is the word "Ped" with its closing dot, about three
// spaces wide and two high; the P's stem is its tallest stroke and stands
// in the left third, and past the d only the low dot follows.
TEST(MusicFont, ThePedalSignsTallestStrokeIsTheStemOfItsP) {
  constexpr double kSpace = 40, kStep = 0.25;
  QPainterPath path;
  double advance = 0;
  ASSERT_TRUE(nv::AddMusicGlyph(0x4B, kSpace, 0, 0, path, &advance));
  const QRectF box = path.boundingRect();
  EXPECT_GE(box.width(), 2.9 * kSpace);
  EXPECT_LE(box.width(), 3.8 * kSpace);
  EXPECT_GE(box.height(), 1.62 * kSpace);
  EXPECT_LE(box.height(), 2.3 * kSpace);
  // The ink of each column, in staff spaces.
  std::vector<double> columns;
  for (double x = box.left() + kStep / 2; x < box.right(); x += kStep) {
    int ink = 0;
    for (double y = box.top() + kStep / 2; y < box.bottom(); y += kStep)
      ink += path.contains(QPointF(x, y)) ? 1 : 0;
    columns.push_back(ink * kStep / kSpace);
  }
  const auto tallest = std::max_element(columns.begin(), columns.end());
  EXPECT_LT(tallest - columns.begin(), static_cast<std::ptrdiff_t>(columns.size() / 3));
  const auto leftThird = columns.begin() + static_cast<std::ptrdiff_t>(columns.size() / 3);
  EXPECT_GT(*tallest, *std::max_element(leftThird, columns.end()) + 0.02);
  // The dot: the last fifth of a space of columns holds less than half a
  // space of ink each.
  const size_t dot = static_cast<size_t>(0.2 * kSpace / kStep);
  for (size_t i = columns.size() - dot; i < columns.size(); ++i) EXPECT_LT(columns[i], 0.5) << i;
}

}  // namespace
}  // namespace music_font_test

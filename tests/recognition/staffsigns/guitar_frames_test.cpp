// Guitar chord frames drawn above a stave at 300 dpi: which frames are
// accepted for the wanted string count, the chord record read from the
// grid (dots, marks over the top line, a barre bracket or arc), the rejections,
// the regular spacing of grid lines, and the chord put into the score.
#include "recognition/staffsigns/guitar_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/guitar_chord_chunk.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/note_pages.h"
#include "support/staff_page.h"

namespace nv {
namespace {

constexpr int32_t kGap = 20, kStaffTop = 600, kLeft = 200, kRight = 2300;

// A frame's drawing: strings `spacing` apart, fret lines `fretGap` apart,
// dots (string, cell from 1), open-string rings and a barre over strings
// first..last: a bracket, or an arc as our own diagrams draw it.
struct TFrameDrawing {
  int32_t left = 600;
  int32_t top = kStaffTop - 140;
  int strings = 6;
  int lines = 5;
  int32_t spacing = 20;
  int32_t fretGap = 24;
  std::vector<std::pair<int, int>> dots;
  std::vector<int> rings;
  int barreFrom = -1, barreTo = -1;
  bool barreArc = false;
  int missing = -1;  // a string left out
  int32_t stringWidth = 3;
  // Fret lines under the first a pixel thick, stepping a row down halfway
  // across, as on a page turned a little.
  bool steppedLines = false;
};

void DrawRing(TImage* page, int32_t cx, int32_t cy, int32_t r) {
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx) {
      const int32_t d2 = dx * dx + dy * dy;
      if (d2 <= r * r && d2 >= (r - 2) * (r - 2)) FillImageRect(page, cx + dx, cy + dy, 1, 1, 1);
    }
}

void DrawFrame(TImage* page, const TFrameDrawing& f) {
  const int32_t width = (f.strings - 1) * f.spacing + 3, height = (f.lines - 1) * f.fretGap + 3;
  for (int k = 0; k < f.strings; ++k)
    FillImageRect(page, f.left + k * f.spacing, f.top, f.stringWidth, height, 1);
  for (int j = 0; j < f.lines; ++j) {
    const int32_t y = f.top + j * f.fretGap;
    if (j == 0 || !f.steppedLines) {
      FillImageRect(page, f.left, y, width, 3, 1);
    } else {
      FillImageRect(page, f.left, y, width / 2, 1, 1);
      FillImageRect(page, f.left + width / 2, y + 1, width - width / 2, 1, 1);
    }
  }
  for (const auto& [string, cell] : f.dots)
    test::FillEllipse(page, f.left + string * f.spacing + 1,
                      f.top + (cell - 1) * f.fretGap + f.fretGap / 2 + 1, 6, 6);
  for (const int string : f.rings) DrawRing(page, f.left + string * f.spacing + 1, f.top - 12, 6);
  if (f.barreFrom >= 0 && f.barreArc) {
    // Its ends stand over the outer strings; its flat top spans only the
    // middle ones.
    const int32_t x0 = f.left + f.barreFrom * f.spacing, x1 = f.left + f.barreTo * f.spacing + 3;
    const double half = (x1 - x0) / 2.0;
    int32_t previous = -1;
    for (int32_t x = x0; x < x1 - 2; ++x) {
      const double t = (x + 1 - x0 - half) / half;
      const auto y = static_cast<int32_t>(f.top - 12 - 14 * std::sqrt(std::max(0.0, 1 - t * t)));
      const int32_t from = previous < 0 ? y : std::min(y, previous);
      FillImageRect(page, x, from, 3, std::max(y, previous) - from + 3, 1);
      previous = y;
    }
  } else if (f.barreFrom >= 0) {
    const int32_t x0 = f.left + f.barreFrom * f.spacing, x1 = f.left + f.barreTo * f.spacing + 3,
                  y = f.top - 20;
    FillImageRect(page, x0, y, x1 - x0, 3, 1);
    FillImageRect(page, x0, y, 3, 9, 1);
    FillImageRect(page, x1 - 3, y, 3, 9, 1);
  }
}

TImagePtr StaffPage() {
  TImagePtr page = test::BlankPage(2480, 1200);
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  test::DrawStaff(page.get(), kLeft, kStaffTop, kRight, kGap);
  test::DrawBarline(page.get(), kLeft, kStaffTop, test::StaffBottom(kStaffTop, kGap));
  test::DrawBarline(page.get(), kRight - 3, kStaffTop, test::StaffBottom(kStaffTop, kGap));
  return page;
}

struct TFramesFound {
  std::vector<TShortRect> frames;
  std::vector<CGuitarChunkData> chords;
};

// Prepares the page, finds its stave and searches above it.
class GuitarFrames : public ::testing::Test {
 protected:
  bool Prepare(const TImage* page) {
    if (!test::PreparePage(engine_, page) || !engine_.FindStaves() ||
        engine_.StaveTable()->count != 1)
      return false;
    engine_.SetStaveNeighbours(*engine_.StaveTable(), 0);
    return engine_.GetInterStaveZone(*engine_.StaveTable(), zone_) != 0;
  }
  TFramesFound Search(int strings) {
    TFramesFound found;
    found.frames =
        CGuitarFrameSearch(engine_, *engine_.StaveTable(), strings).RecognizeGuitarFrames(zone_);
    const auto& chords = engine_.PageLocalizer().GuitarChords();
    for (int i = 0; i < chords.GetCount(); ++i)
      found.chords.push_back(static_cast<const TLocGuitarChordData*>(chords.GetItem(i))->chord);
    return found;
  }

  CRecogEngine engine_;
  TStaveZone zone_;
};

TEST_F(GuitarFrames, TheWantedStringCountDecides) {
  struct TCase {
    const char* name;
    int drawn;
    int wanted;
    int strings;  // of the chord read, 0 when none is
    int lines = 5;
    int missing = -1;
    int32_t stringWidth = 3;
  };
  const TCase cases[] = {
      {"six of six", 6, 6, 6},
      {"five of six", 5, 6, 0},
      {"five of any", 5, 0, 5},
      {"four of any", 4, -1, 4},
      {"four of four", 4, 4, 4},
      {"the second string missing counts as two gaps", 6, 6, 6, 5, 1},
      // A string drawn a pixel wide rises and falls at the same column.
      {"strings a pixel wide", 6, 6, 6, 5, -1, 1},
      // The record keeps 15 lines at most.
      {"seventeen fret lines", 6, 6, 0, 17},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.PageLocalizer().Reset();
    TImagePtr page = StaffPage();
    TFrameDrawing frame;
    frame.strings = c.drawn;
    frame.missing = c.missing;
    frame.lines = c.lines;
    frame.stringWidth = c.stringWidth;
    if (c.lines > 6) {
      frame.fretGap = 8;
      frame.top = kStaffTop - 150;
    }
    DrawFrame(page.get(), frame);
    ASSERT_TRUE(Prepare(page.get()));
    const TFramesFound found = Search(c.wanted);
    ASSERT_EQ(found.chords.size(), c.strings > 0 ? 1u : 0u);
    EXPECT_EQ(engine_.PageLocalizer().GuitarFrames().GetCount(), c.strings > 0 ? 1 : 0);
    if (c.strings > 0) {
      EXPECT_EQ(found.chords[0].GetStringCount(), c.strings);
      EXPECT_EQ(found.chords[0].GetFretCount(), c.lines);
      // The frame is kept from the other searches.
      CRect inside(frame.left + 10, frame.top + 10, frame.left + 12, frame.top + 12);
      EXPECT_TRUE(engine_.PageLocalizer().IsOnGuitarFrame(inside));
    }
  }
}

TEST_F(GuitarFrames, TheRecordHoldsDotsMarksAndTheBarre) {
  struct TCase {
    const char* name;
    TFrameDrawing frame;
    std::vector<uint16_t> strings;
  };
  TFrameDrawing dot;
  dot.dots = {{2, 2}};
  TFrameDrawing chordC;  // x32010 with open strings marked
  chordC.dots = {{1, 3}, {2, 2}, {4, 1}};
  chordC.rings = {3, 5};
  TFrameDrawing barre;  // a barre over all six strings and two dots
  barre.dots = {{2, 2}, {3, 2}};
  barre.barreFrom = 0;
  barre.barreTo = 5;
  TFrameDrawing arc = barre;
  arc.barreArc = true;
  const TCase cases[] = {
      {"one dot", dot, {0, 0, 0x12, 0, 0, 0}},
      {"dots and open strings", chordC, {0, 0x13, 0x12, 0x10, 0x11, 0x10}},
      {"barre", barre, {0x80 | (5 << 12), 0, 0x12, 0x12, 0, 0}},
      {"barre arc", arc, {0x80 | (5 << 12), 0, 0x12, 0x12, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.PageLocalizer().Reset();
    TImagePtr page = StaffPage();
    DrawFrame(page.get(), c.frame);
    ASSERT_TRUE(Prepare(page.get()));
    const TFramesFound found = Search(6);
    ASSERT_EQ(found.chords.size(), 1u);
    const CGuitarChunkData& chord = found.chords[0];
    EXPECT_EQ(chord.stringsAndFrets, 0x65);
    for (size_t k = 0; k < c.strings.size(); ++k)
      EXPECT_EQ(chord.strings[k], c.strings[k]) << "string " << k;
  }
}

TEST_F(GuitarFrames, AThinFretLineSteppingARowIsOneLine) {
  // Each half of such a line holds less of a row than a fret line needs;
  // rows of dots in one cell, over the same columns in both rows, are no
  // line.
  TFrameDrawing stepped;
  stepped.steppedLines = true;
  stepped.stringWidth = 1;
  stepped.dots = {{0, 2}, {2, 2}, {3, 2}, {5, 2}};
  TFrameDrawing halves = stepped;  // a line's left half twice, its right half missing
  halves.dots.clear();
  halves.lines = 4;
  struct TCase {
    const char* name;
    TFrameDrawing frame;
    uint8_t count;
    std::vector<uint16_t> strings;
  };
  const TCase cases[] = {
      {"stepped lines", stepped, 0x65, {0x12, 0, 0x12, 0x12, 0, 0x12}},
      {"half a line in two rows", halves, 0x64, {0, 0, 0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.PageLocalizer().Reset();
    TImagePtr page = StaffPage();
    DrawFrame(page.get(), c.frame);
    if (c.frame.lines == 4) {
      // The strings run on a cell to the half line.
      const int32_t width = 5 * c.frame.spacing + 3, y = c.frame.top + 4 * c.frame.fretGap;
      FillImageRect(page.get(), c.frame.left, y, width / 2, 2, 1);
      for (int k = 0; k < c.frame.strings; ++k)
        FillImageRect(page.get(), c.frame.left + k * c.frame.spacing, y - c.frame.fretGap, 1,
                      c.frame.fretGap + 2, 1);
    }
    ASSERT_TRUE(Prepare(page.get()));
    const TFramesFound found = Search(6);
    ASSERT_EQ(found.chords.size(), 1u);
    EXPECT_EQ(found.chords[0].stringsAndFrets, c.count);
    for (size_t k = 0; k < c.strings.size(); ++k)
      EXPECT_EQ(found.chords[0].strings[k], c.strings[k]) << "string " << k;
  }
}

TEST_F(GuitarFrames, AFrameReachingIntoTheStaffIsRefused) {
  // Six fret lines, the last 10 rows under the top staff line.
  TImagePtr page = StaffPage();
  TFrameDrawing frame;
  frame.top = kStaffTop - 110;
  frame.lines = 6;
  DrawFrame(page.get(), frame);
  ASSERT_TRUE(Prepare(page.get()));
  CGuitarFrameSearch search(engine_, *engine_.StaveTable(), 6);
  const int right = frame.left + 5 * frame.spacing + 3;
  TShortRect above, into;
  above.Set(frame.left, frame.top, right, kStaffTop - 6);
  into.Set(frame.left, frame.top, right, kStaffTop + 2 * kGap + 3);
  CGuitarChunkData chord;
  EXPECT_TRUE(search.ReadGuitarFrame(above, frame.spacing, &chord));
  EXPECT_EQ(chord.stringsAndFrets, 0x65);
  EXPECT_FALSE(search.ReadGuitarFrame(into, frame.spacing, &chord))
      << "its last line is below the second staff line";
}

TEST_F(GuitarFrames, SixStringsFollowedByAnotherFrameEndWhereNoFretLineCrosses) {
  // Two six-string frames one string spacing apart, any string count
  // wanted: the gap between them is crossed by no fret line.
  TImagePtr page = StaffPage();
  TFrameDrawing first, second;
  second.left = first.left + 6 * first.spacing;
  DrawFrame(page.get(), first);
  DrawFrame(page.get(), second);
  ASSERT_TRUE(Prepare(page.get()));
  const TFramesFound found = Search(0);
  ASSERT_EQ(found.chords.size(), 2u);
  for (const CGuitarChunkData& chord : found.chords) EXPECT_EQ(chord.stringsAndFrets, 0x65);
}

TEST_F(GuitarFrames, ARowBandWithShouldersOnBothSidesIsNoFretLine) {
  // One gap under the fifth fret line, a band as wide as the frame whose
  // rows narrow step by step above and below it (as a blot does), with the
  // strings reaching past it. Strings 30 pixels apart: a row of the frame
  // counts 153 pixels, a fret line's rows at least 96 of them.
  TImagePtr page = StaffPage();
  TFrameDrawing frame;
  frame.top = kStaffTop - 180;
  frame.spacing = 30;
  DrawFrame(page.get(), frame);
  const int32_t width = 5 * frame.spacing + 3, band = frame.top + 5 * frame.fretGap;
  for (int k = 0; k < frame.strings; ++k)
    FillImageRect(page.get(), frame.left + k * frame.spacing, frame.top, 3, 6 * frame.fretGap + 8,
                  1);
  // Rows of 93 and of 72 pixels (the strings beyond the rectangles count 9).
  FillImageRect(page.get(), frame.left, band - 3, 84, 3, 1);
  FillImageRect(page.get(), frame.left, band, width, 3, 1);
  FillImageRect(page.get(), frame.left, band + 3, 84, 2, 1);
  FillImageRect(page.get(), frame.left, band + 5, 63, 2, 1);
  ASSERT_TRUE(Prepare(page.get()));
  CGuitarFrameSearch search(engine_, *engine_.StaveTable(), 6);
  TShortRect rect;
  rect.Set(frame.left, frame.top, frame.left + width, frame.top + 6 * frame.fretGap + 8);
  CGuitarChunkData chord;
  ASSERT_TRUE(search.ReadGuitarFrame(rect, frame.spacing, &chord));
  EXPECT_EQ(chord.stringsAndFrets, 0x65);
}

TEST(GuitarFrameLines, RegularizeKeepsTheSpacingEven) {
  const auto lines = [](std::initializer_list<int> centres) {
    std::vector<TGridLine> v;
    for (const int c : centres) v.push_back({c - 1, c + 2});
    return v;
  };
  struct TCase {
    const char* name;
    std::vector<TGridLine> in, out;
  };
  const TCase cases[] = {
      {"even", lines({100, 120, 140, 160, 180}), lines({100, 120, 140, 160, 180})},
      {"a missing line put back", lines({100, 120, 160, 180, 200}),
       lines({100, 120, 140, 160, 180, 200})},
      {"a stray line between two", lines({100, 120, 131, 140, 160, 180}),
       lines({100, 120, 140, 160, 180})},
      {"three crowded at the start", lines({96, 99, 100, 120, 140, 160}),
       lines({100, 120, 140, 160})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TGridLine> v = c.in;
    CGuitarFrameSearch::RegularizeLines(v, 4);
    ASSERT_EQ(v.size(), c.out.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i].Centre(), c.out[i].Centre(), 1) << i;
  }
}

TEST(GuitarFramePage, TheChordGoesIntoTheScoreAboveItsStaff) {
  auto fixture = std::make_unique<test::BuilderFixture>();
  TImagePtr page = test::DrawKnownBarsPage(2550, 3300);
  TFrameDrawing frame;
  frame.left = 900;
  frame.top = 500 - 140;
  frame.dots = {{2, 2}};
  DrawFrame(page.get(), frame);
  Invert(page.get());
  TRecogPage record = test::PageRecordOf(page.get(), 1);
  CRecogEngine engine;
  TRecogOptions options;
  options.Set(513, 6);
  engine.SetRecognitionOptions(options);
  engine.SetBuilder(fixture->builder.get());
  test::CCountingProgress progress;
  ASSERT_TRUE(engine.RecognizePage(record, progress));
  struct TFound {
    int bar, staff;
    const CGuitarChordChunk* chord;
  };
  std::vector<TFound> chords;
  CSystemManager& bars = *fixture->Part().GetSystemManager();
  for (int bar = 0; bar < bars.GetSystemCount(); ++bar)
    for (int staff = 0; CMeasure* measure = bars.GetSystem(bar)->GetMeasure(staff); ++staff)
      for (CMeasureChunk* chunk : measure->GetChunks())
        if (chunk->GetTag() == tags::kGuitarChord)
          chords.push_back({bar, staff, static_cast<const CGuitarChordChunk*>(chunk)});
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(chords[0].chord->GetChord().stringsAndFrets, 0x65);
  EXPECT_EQ(chords[0].chord->GetChord().strings[2], 0x12);
  EXPECT_EQ(chords[0].bar, 1) << "the bar from 700 to 1100";
  EXPECT_EQ(chords[0].staff, 0);
}

}  // namespace
}  // namespace nv

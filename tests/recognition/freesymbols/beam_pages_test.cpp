// Beams drawn over stems on a small stave: the pieces measured at the stem
// ends, the beams the search joins from them, and the durations their line
// counts give the stems.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

struct TBeamCase {
  const char* what;
  int lines;     // beam lines drawn
  double slope;  // rise per column (y grows downwards)
  bool up;       // stems up, beam at their tops
  int stems;
  int expectedCode;  // duration code of every stem
};

constexpr int kFirstStemX = 400, kStemSpacing = 70, kBeamThickness = 10, kBeamSpacing = 15;

// Draws `stems` filled heads in the third space with stems reaching a beam
// of `lines` lines; returns the stem rectangles.
std::vector<CRect> DrawBeamGroup(Page& page, const TBeamCase& c) {
  std::vector<CRect> rects;
  const int headY = Page::PositionY(133);
  // The outer edge at the first stem; stems grow with the beam's lines.
  const int length = 75 + (c.lines - 1) * kBeamSpacing;
  const int beamY0 = c.up ? headY - length : headY + length;
  const int lastX = kFirstStemX + (c.stems - 1) * kStemSpacing;
  for (int x = kFirstStemX; x <= lastX + 2; ++x) {
    const int outer = beamY0 + static_cast<int>(std::lround((x - kFirstStemX) * c.slope));
    for (int k = 0; k < c.lines; ++k) {
      const int top = c.up ? outer + k * kBeamSpacing : outer - k * kBeamSpacing - kBeamThickness;
      page.Box(x, top, x + 1, top + kBeamThickness);
    }
  }
  for (int i = 0; i < c.stems; ++i) {
    const int x = kFirstStemX + i * kStemSpacing;
    const int outer = beamY0 + static_cast<int>(std::lround((x - kFirstStemX) * c.slope));
    if (c.up) {
      page.FilledHead(x - 10, headY);
      page.Stem(x, outer, headY + 2);
      rects.emplace_back(x, outer, x + 3, headY + 2);
    } else {
      page.FilledHead(x + 13, headY);
      page.Stem(x, headY - 2, outer);
      rects.emplace_back(x, headY - 2, x + 3, outer);
    }
  }
  return rects;
}

TEST(BeamPages, DrawnBeamsGiveTheirStemsDurations) {
  const TBeamCase cases[] = {
      {"eighths, stems up", 1, 0, true, 3, 5},
      {"eighths, stems down", 1, 0, false, 3, 5},
      {"sixteenths, stems up", 2, 0, true, 4, 6},
      {"sixteenths, stems down, rising", 2, -0.15, false, 3, 6},
      {"thirty-seconds, falling", 3, 0.12, true, 4, 7},
      {"two eighths", 1, 0.2, true, 2, 5},
  };
  for (const TBeamCase& c : cases) {
    Page page;
    const std::vector<CRect> rects = DrawBeamGroup(page, c);
    CLocStemStore& store = page.Encode();
    for (const CRect& rect : rects) {
      CLocStem& stem = store.AddNew();
      stem.stemRect = stem.chordRect = rect;
    }
    CLocPageLocalizer& localizer = page.engine->PageLocalizer();
    localizer.RunStemPassA();
    localizer.SortBeams();
    localizer.RunStemPassB();
    localizer.RunNotePass();
    CLocMgrBeam& beams = localizer.Beams();
    ASSERT_EQ(beams.GetBeamCount(), 1) << c.what;
    EXPECT_EQ(beams.GetStemRefCount(0), c.stems) << c.what;
    int end = -1;
    EXPECT_EQ(beams.GetMainStave(0, end), 0) << c.what;
    EXPECT_EQ(end, c.up ? 0 : 1) << c.what;
    for (int i = 0; i < store.GetCount(); ++i)
      EXPECT_EQ(store.GetAt(i).DurationCode(end), c.expectedCode) << c.what << " stem " << i;
  }
}

// The note pass ends with the final check of every stem: a stroke whose
// single head reaches nearly to its top is no up stem and goes.
TEST(NotePass, StemsFailingTheFinalCheckAreDropped) {
  Page page;
  const int headY = Page::PositionY(133);
  struct TStroke {
    int x, top;
  };
  const TStroke strokes[] = {{400, headY - 75}, {600, headY - 25}};
  for (const TStroke& s : strokes) {
    page.FilledHead(s.x - 10, headY);
    page.Stem(s.x, s.top, headY + 2);
  }
  CLocStemStore& store = page.Encode();
  for (const TStroke& s : strokes) {
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = CRect(s.x, s.top, s.x + 3, headY + 2);
  }
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  localizer.RunStemPassA();
  localizer.SortBeams();
  localizer.RunStemPassB();
  ASSERT_EQ(store.GetAt(1).noteCount, 1);
  localizer.RunNotePass();
  ASSERT_EQ(store.GetCount(), 1);
  EXPECT_EQ(store.GetAt(0).stemRect.left, 400);
  EXPECT_EQ(store.GetAt(0).noteCount, 1);
}

}  // namespace
}  // namespace nv

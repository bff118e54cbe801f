// The note-zone scanner on drawn strokes: what counts as a stem, bridged
// gaps, the width limit, the regions it keeps out of, its box list; and the
// stave zones between two staves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/staffsigns/loc_note_scanner.h"

namespace nv {
namespace {

using namespace recognition;
using Page = test::TNoteTestPage;

std::vector<TShortRect> Scan(Page& page,
                             const std::function<void(CLocPageLocalizer&)>& regions = {}) {
  page.Encode();
  CLocPageLocalizer& localizer = page.engine->PageLocalizer();
  if (regions) regions(localizer);
  CLocNoteScanner scanner(page.engine->RunImage(), &localizer);
  scanner.SetStave(0);
  scanner.SetRegions(&localizer.GuitarFrames(), &localizer.Clefs());
  TStaveZone zone;
  zone.above.Set(400, 140, 700, 301);
  zone.stave.Set(400, 261, 700, 421);
  zone.below.Set(400, 381, 700, 541);
  std::vector<int16_t> profile(2000), measure(2000);
  scanner.ScanZone(nullptr, &page.stave, nullptr, profile.data(), measure.data(), zone);
  scanner.MergeBoxes();
  std::vector<TShortRect> boxes;
  for (int i = 0; i < scanner.GetBoxCount(); ++i) boxes.push_back(scanner.GetBox(i));
  return boxes;
}

TEST(NoteScanner, StrokesThatCountAsStems) {
  struct Case {
    const char* what;
    std::vector<CRect> strokes;
    std::vector<std::array<int, 4>> boxes;  // left, top, right, bottom
  };
  // A line gap of 20: gaps of 6 are bridged, 7 are not; strokes must be
  // narrower than 6 and taller than 20.
  const Case cases[] = {
      {"a stem", {CRect(500, 250, 503, 350)}, {{500, 250, 503, 350}}},
      {"a gap of 0.3 line gaps",
       {CRect(500, 250, 503, 290), CRect(500, 296, 503, 350)},
       {{500, 250, 503, 350}}},
      {"a longer gap",
       {CRect(500, 250, 503, 290), CRect(500, 297, 503, 350)},
       {{500, 297, 503, 350}, {500, 250, 503, 290}}},
      {"five wide", {CRect(500, 250, 505, 350)}, {{500, 250, 505, 350}}},
      {"six wide", {CRect(500, 250, 506, 350)}, {}},
      {"not taller than a line gap", {CRect(500, 430, 503, 450)}, {}},
      // On a turned page a thin stem steps a column aside, to either side;
      // the piece beyond the step may be shorter than a line gap.
      {"a thin stem stepping left",
       {CRect(500, 285, 501, 300), CRect(501, 300, 502, 350)},
       {{500, 285, 502, 350}}},
      {"a thin stem stepping right",
       {CRect(501, 285, 502, 300), CRect(500, 300, 501, 350)},
       {{500, 285, 501, 350}}},
      {"a thin stem worn through where it steps",
       {CRect(500, 250, 501, 300), CRect(501, 303, 502, 350)},
       {{500, 250, 501, 350}}},
      // Turned, a thin stem may meet its head only at the head's rim a
      // column aside; it runs on into the head for a quarter line gap.
      {"a thin stem ending at the rim of its head",
       {CRect(500, 250, 501, 330), CRect(470, 330, 500, 350)},
       {{500, 250, 501, 335}}},
      {"a thin stem ending a worn gap before the rim of its head",
       {CRect(500, 250, 501, 330), CRect(470, 333, 500, 350)},
       {{500, 250, 501, 338}}},
      // The piece beyond a step may cross a staff line in its middle, or
      // run into the head the stem steps into.
      {"a thin stem stepping right across a staff line",
       {CRect(500, 240, 501, 311), CRect(501, 311, 502, 330)},
       {{500, 240, 501, 330}}},
      {"a thin stem stepping left into its head",
       {CRect(500, 240, 501, 330), CRect(499, 330, 500, 334), CRect(479, 334, 500, 351)},
       {{499, 240, 501, 351}}},
      {"a thin stem stepping right into its head past a worn gap",
       {CRect(500, 200, 501, 280), CRect(501, 185, 502, 197), CRect(502, 186, 522, 194)},
       {{500, 185, 501, 280}}},
      // A thin down stem stepping right where it meets its head (a block
      // here), above a beam: the two pieces, with the head and the beam
      // beside them, give no column that falls off, so the stroke measures
      // as wide as the head. The lower piece alone is a stroke; the upper
      // one is taken on after it, and the stem runs on along the head's
      // rim.
      {"a thin stem stepping right at its head, above a beam",
       {CRect(502, 400, 523, 412), CRect(501, 400, 502, 417), CRect(500, 419, 501, 449),
        CRect(500, 442, 560, 449)},
       {{500, 400, 502, 449}}},
      {"two stems, right to left",
       {CRect(450, 250, 453, 350), CRect(600, 330, 603, 420)},
       {{600, 330, 603, 420}, {450, 250, 453, 350}}},
  };
  for (const Case& c : cases) {
    Page page;
    for (const CRect& r : c.strokes) page.Box(r.left, r.top, r.right, r.bottom);
    std::vector<std::array<int, 4>> boxes;
    for (const TShortRect& b : Scan(page)) boxes.push_back({b.left, b.top, b.right, b.bottom});
    EXPECT_EQ(boxes, c.boxes) << c.what;
  }
}

TEST(NoteScanner, StrokesKeepOutOfClefsAndGuitarFrames) {
  struct Case {
    const char* what;
    std::function<void(CLocPageLocalizer&)> regions;
    std::vector<int> tops, bottoms;
  };
  const Case cases[] = {
      {"into a clef from above",
       [](CLocPageLocalizer& l) { l.Clefs().AddItem(0, CRect(480, 320, 560, 400), 1); },
       {250},
       {320}},
      {"out of a clef below",
       [](CLocPageLocalizer& l) { l.Clefs().AddItem(0, CRect(480, 200, 560, 280), 1); },
       {280},
       {350}},
      {"inside a guitar frame",
       [](CLocPageLocalizer& l) { l.AddGuitarFrame(0, CRect(480, 240, 560, 350)); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    Page page;
    page.Box(500, 250, 503, 350);
    std::vector<int> tops, bottoms;
    for (const TShortRect& b : Scan(page, c.regions))
      tops.push_back(b.top), bottoms.push_back(b.bottom);
    EXPECT_EQ(tops, c.tops) << c.what;
    EXPECT_EQ(bottoms, c.bottoms) << c.what;
  }
}

TEST(NoteScanner, BoxListKeepsOrderMergesAndStopsAtAThousand) {
  Page page;
  page.Encode();
  CLocNoteScanner scanner(page.engine->RunImage(), nullptr);
  const auto box = [](int l, int t, int r, int b) {
    TShortRect x;
    x.Set(l, t, r, b);
    return x;
  };
  ASSERT_TRUE(scanner.AddBox(box(100, 50, 103, 120)));
  ASSERT_TRUE(scanner.AddBox(box(300, 50, 303, 120)));
  ASSERT_TRUE(scanner.AddBox(box(101, 100, 104, 200)));  // the same stroke further down
  ASSERT_EQ(scanner.GetBoxCount(), 2);
  EXPECT_EQ(scanner.GetBox(0).left, 300);
  EXPECT_EQ(scanner.GetBox(1).top, 50);
  EXPECT_EQ(scanner.GetBox(1).bottom, 200);
  EXPECT_EQ(scanner.GetBox(1).right, 103);

  scanner.Reset();
  for (int i = 0; i < kScannerBoxes; ++i)
    ASSERT_TRUE(scanner.AddBox(box(30000 - 20 * i, 0, 30003 - 20 * i, 50))) << i;
  EXPECT_FALSE(scanner.AddBox(box(5, 0, 8, 50))) << "the 1001st box";
  EXPECT_EQ(scanner.GetBoxCount(), kScannerBoxes);
}

// Pieces of one worn stem a column apart, as the scanner leaves them in its
// list, are joined by the merge; strokes further apart or too wide together
// stay two.
TEST(NoteScanner, PiecesOfAWornStemAColumnApartBecomeOneStroke) {
  struct Case {
    const char* what;
    std::array<int, 4> upper, lower;  // left, top, right, bottom
    int boxes;
  };
  // A line gap of 20: gaps up to 6 are bridged, strokes are narrower than 6.
  const Case cases[] = {
      {"overlapping where the stem steps left", {501, 250, 503, 330}, {499, 320, 501, 350}, 1},
      {"overlapping where the stem steps right", {499, 250, 501, 330}, {501, 320, 503, 350}, 1},
      {"a bridged gap between them", {501, 250, 503, 330}, {499, 336, 501, 350}, 1},
      {"a gap too long", {501, 250, 503, 330}, {499, 337, 501, 350}, 2},
      {"two columns apart", {502, 250, 504, 330}, {499, 320, 500, 350}, 2},
      {"too wide together", {502, 250, 505, 330}, {499, 320, 502, 350}, 2},
  };
  for (const Case& c : cases) {
    Page page;
    page.Encode();
    CLocNoteScanner scanner(page.engine->RunImage(), nullptr);
    scanner.SetSizes(page.stave);
    const auto box = [](const std::array<int, 4>& r) {
      TShortRect b;
      b.Set(r[0], r[1], r[2], r[3]);
      return b;
    };
    ASSERT_TRUE(scanner.AddBox(box(c.upper)));
    ASSERT_TRUE(scanner.AddBox(box(c.lower)));
    ASSERT_EQ(scanner.GetBoxCount(), 2) << c.what << ": the list keeps both";
    scanner.MergeBoxes();
    ASSERT_EQ(scanner.GetBoxCount(), c.boxes) << c.what;
    if (c.boxes == 1) {
      const TShortRect& b = scanner.GetBox(0);
      EXPECT_EQ(b.top, 250) << c.what;
      EXPECT_EQ(b.bottom, 350) << c.what;
      EXPECT_EQ(b.left, std::min(c.upper[0], c.lower[0])) << c.what;
    }
  }
}

TEST(NoteScanner, ABoxBetweenStavesBelongsToTheNearerOne) {
  Page page;
  page.Encode();
  TStaveRecord below = page.stave;
  for (auto& sample : below.samples)
    for (int& y : sample.y) y += 200;
  struct Case {
    int top, bottom;
    bool withBelow, belongs;
  };
  // This stave's lines at 301..381, the one below at 501..581.
  const Case cases[] = {{400, 440, true, true}, {450, 490, true, false}, {450, 490, false, true},
                        {320, 360, true, true}, {420, 440, true, true},  {430, 470, true, false}};
  for (const Case& c : cases) {
    CLocNoteScanner scanner(page.engine->RunImage(), nullptr);
    std::vector<int16_t> buffer(2000);
    scanner.ScanZone(nullptr, &page.stave, c.withBelow ? &below : nullptr, buffer.data(),
                     buffer.data(), TStaveZone{});
    TShortRect box;
    box.Set(500, c.top, 503, c.bottom);
    EXPECT_EQ(scanner.BelongsToStave(box), c.belongs)
        << c.top << ".." << c.bottom << " " << c.withBelow;
  }
}

// Two staves of line gap 20 (stave height 80) whose facing lines are 1, 1.5
// and 3 stave heights apart: the bands of each reach no further than a
// quarter of the way towards the other.
TEST(StaveZones, BandsBetweenTwoStavesStayApart) {
  struct Case {
    double apart;
    int upperStaveBottom, upperBelowBottom, lowerAboveTop, lowerStaveTop;
  };
  const Case cases[] = {
      {1, 400, 440, 400, 420}, {1.5, 410, 480, 400, 460}, {3, 420, 540, 460, 580}};
  for (const Case& c : cases) {
    TStaveTable table;
    table.count = 2;
    const int lowerTop = 380 + static_cast<int>(c.apart * 80);
    for (int s = 0; s < 2; ++s) {
      TStaveRecord& r = table.records[s];
      r.lineGap = 20;
      r.left = 200;
      r.right = 2000;
      r.sampleCount = 2;
      r.samples[0].x = 200;
      r.samples[1].x = 2000;
      for (auto& sample : r.samples)
        for (int line = 0; line < 5; ++line) sample.y[line] = (s == 0 ? 300 : lowerTop) + 20 * line;
    }
    Page page(2480, 3508);
    page.Encode();
    CRecogEngine& engine = *page.engine;
    TBarlineRow row{};
    TStaveZone upper, lower;
    table.previous = -1, table.current = 0, table.next = 1;
    ASSERT_EQ(engine.GetStaveZone(0, table, row, upper), 1);
    table.previous = 0, table.current = 1, table.next = -1;
    ASSERT_EQ(engine.GetStaveZone(0, table, row, lower), 1);
    EXPECT_EQ(upper.stave.bottom, c.upperStaveBottom) << c.apart;
    EXPECT_EQ(upper.below.bottom, c.upperBelowBottom) << c.apart;
    EXPECT_EQ(lower.above.top, c.lowerAboveTop) << c.apart;
    EXPECT_EQ(lower.stave.top, c.lowerStaveTop) << c.apart;
    EXPECT_LE(upper.stave.bottom, lower.stave.top) << "the stave bands do not overlap";
    EXPECT_EQ(upper.above.top, 140) << "two stave heights above the top line";
    EXPECT_EQ(upper.stave.left, 200 + engine.Unit());
    EXPECT_EQ(upper.stave.right, 2000 - engine.Unit());
    EXPECT_EQ(lower.below.bottom, lowerTop + 80 + 160);
  }
}

TEST(StaveZones, ABarlineClosingTheStaveEndsTheZones) {
  Page page(2480, 3508);
  page.Encode();
  TStaveTable table;
  table.count = 1;
  table.records[0] = page.stave;
  table.previous = table.next = -1;
  TBarlineRow row{};
  row.SetCount(3);
  row[1] = {600, 300, 603, 381, 0};
  row[2] = {static_cast<int16_t>(Page::kRight - 15), 300, static_cast<int16_t>(Page::kRight - 12),
            381, 0};
  TStaveZone zone;
  CRecogEngine& engine = *page.engine;
  ASSERT_EQ(engine.GetStaveZone(0, table, row, zone), 1);
  EXPECT_EQ(zone.stave.right, 600 - engine.Unit());
  ASSERT_EQ(engine.GetStaveZone(1, table, row, zone), 1);
  EXPECT_EQ(zone.stave.left, 603 + engine.Unit());
  EXPECT_EQ(zone.stave.right, Page::kRight - 15 - engine.Unit());
  EXPECT_EQ(engine.GetStaveZone(2, table, row, zone), 0) << "within a line gap of the stave's end";
}

}  // namespace
}  // namespace nv

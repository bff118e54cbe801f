// The zone searches of the localiser on drawn pages: multi-measure rests
// between two end strokes, ossia staves added to the stave table, and
// segno and coda candidates judged by a classifier.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_table.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/loc_test_symbols.h"
#include "recognition/freesymbols/localizer_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using namespace recognition;

// A page with one level stave, lines 2 rows thick and 20 apart from y = 100,
// and a localiser reading it.
struct TZonePage : test::TLocalizerTestPage {
  TSymbolPassBuffers buffers;

  TZonePage() : TLocalizerTestPage(600, 400) {}
  TStaveZone Zone(int left, int right) const {
    TStaveZone zone;
    zone.stave.Set(left, Line(1) - 10, right, Line(5) + 10);
    zone.above.Set(left, 0, right, Line(1) - 10);
    return zone;
  }
};

TEST(MultiMeasureRest, TwoEvenEndStrokesAndAThickBar) {
  // Strokes 5 columns wide from `top` to just past the fourth line; bars
  // from the middle line to the fourth, between neighbouring strokes.
  struct Case {
    const char* what;
    std::vector<int> strokes;  // left columns
    std::vector<int> tops;     // the top row of each stroke
    int found;
  };
  const int l2 = TZonePage::Line(2), l4 = TZonePage::Line(4);
  const Case cases[] = {
      {"one rest", {100, 200}, {l2, l2}, 1},
      {"heights 4.5 % apart", {100, 200}, {l2, l2 - 2}, 1},
      {"heights 10 % apart or more", {100, 200}, {l2, l2 - 5}, 0},
      // The right stroke of the first rest is the left of the second.
      {"two in a zone", {100, 200, 300}, {l2, l2, l2}, 2},
      // The refused right stroke pairs with the next one.
      {"a refused pair's right stroke starts the next", {100, 200, 300}, {l2, l2 - 5, l2 - 5}, 1},
      {"strokes short of 93 %", {100, 200}, {l2 + 8, l2 + 8}, 0},
  };
  for (const Case& c : cases) {
    TZonePage page;
    for (size_t i = 0; i < c.strokes.size(); ++i) {
      page.Fill(c.strokes[i], c.tops[i], c.strokes[i] + 5, l4 + 2);
      if (i > 0) page.Fill(c.strokes[i - 1] + 5, TZonePage::Line(3), c.strokes[i], l4 + 2);
    }
    ASSERT_TRUE(page.Encode());
    page.Localizer().FindMultiMeasureRest(page.Zone(50, 450), page.buffers, 0);
    const CLocMgrMultiMeasureRests& rests = page.Localizer().MultiMeasureRests();
    ASSERT_EQ(rests.GetCount(), c.found) << c.what;
    for (int i = 0; i < rests.GetCount(); ++i)
      EXPECT_EQ(static_cast<const TLocMgrValue*>(rests.GetItem(i))->value, kMultiMeasureRestCount)
          << c.what;
    if (c.found == 1 && c.strokes.size() == 2) {
      const CRect& r = rests.GetItem(0)->rect;
      // Between the strokes, as high as the right one.
      EXPECT_EQ(r.left, c.strokes[0] + 4 + 2) << c.what;
      EXPECT_EQ(r.right, c.strokes[1] - 2) << c.what;
      EXPECT_EQ(r.top, c.tops[1]) << c.what;
      EXPECT_EQ(r.bottom, l4 + 2) << c.what;
    }
  }
}

// The bar as printed: centred on the middle line, half a gap thick, well
// clear of the fourth line; end strokes through it from line 2 to line 4.
TEST(MultiMeasureRest, ABarCentredOnTheMiddleLineIsFound) {
  const int l2 = TZonePage::Line(2), l3 = TZonePage::Line(3), l4 = TZonePage::Line(4);
  for (const int halfThickness : {5, 3}) {  // 0.5 and 0.3 gaps
    TZonePage page;
    page.Fill(100, l2, 102, l4 + 2);
    page.Fill(200, l2, 202, l4 + 2);
    page.Fill(102, l3 + 1 - halfThickness, 200, l3 + 1 + halfThickness);
    ASSERT_TRUE(page.Encode());
    page.Localizer().FindMultiMeasureRest(page.Zone(50, 450), page.buffers, 0);
    EXPECT_EQ(page.Localizer().MultiMeasureRests().GetCount(), halfThickness == 5 ? 1 : 0)
        << halfThickness;
  }
}

// On a turned page the lines at the zone's left edge lie rows away from
// those at the rest: the strokes stand on their own fourth line, which at
// the box's left edge runs below their feet.
TEST(MultiMeasureRest, OnARisingStaveTheStrokesStandOnTheirOwnLines) {
  for (const int rise : {0, 6, 8}) {  // rows over the stave's length
    TZonePage page;
    page.Fill(0, 0, 600, 400, false);
    TStaveRecord& stave = page.table.records[0];
    for (int line = 0; line < recognition::kStaffLines; ++line) stave.Last().y[line] -= rise;
    auto lineAt = [&stave](int x, int n) {
      int32_t v[6] = {x};
      TStaveTableRef::GetStaffLinesAt(v, stave);
      return static_cast<int>(v[n]);
    };
    for (int x = stave.left; x < stave.right; ++x)
      for (int n = 1; n <= recognition::kStaffLines; ++n)
        page.Fill(x, lineAt(x, n), x + 1, lineAt(x, n) + 2);
    for (const int x : {300, 380}) page.Fill(x, lineAt(x, 2), x + 2, lineAt(x, 4) + 2);
    for (int x = 302; x < 380; ++x) page.Fill(x, lineAt(x, 3) - 5, x + 1, lineAt(x, 3) + 5);
    ASSERT_TRUE(page.Encode());
    page.Localizer().FindMultiMeasureRest(page.Zone(50, 450), page.buffers, 0);
    const CLocMgrMultiMeasureRests& rests = page.Localizer().MultiMeasureRests();
    ASSERT_EQ(rests.GetCount(), 1) << rise;
    EXPECT_EQ(rests.GetItem(0)->rect.top, lineAt(380, 2)) << rise;
  }
}

TEST(MultiMeasureRest, AThinBarOrNoneIsNoRest) {
  const int l2 = TZonePage::Line(2), l4 = TZonePage::Line(4);
  for (int barTop : {l4 - 4, l4 + 2}) {  // a bar 0.3 gaps thick, and none
    TZonePage page;
    page.Fill(100, l2, 105, l4 + 2);
    page.Fill(200, l2, 205, l4 + 2);
    if (barTop < l4 + 2) page.Fill(105, barTop, 200, l4 + 2);
    ASSERT_TRUE(page.Encode());
    page.Localizer().FindMultiMeasureRest(page.Zone(50, 450), page.buffers, 0);
    EXPECT_EQ(page.Localizer().MultiMeasureRests().GetCount(), 0) << barTop;
  }
}

// An ossia of five lines 2 rows thick from x = 100 to 299 above the stave.
void DrawOssia(TZonePage& page, const std::vector<int>& lines) {
  for (int y : lines) page.Fill(100, y, 300, y + 2);
}

TEST(OssiaStave, FiveEvenLinesBecomeANewRecordInFront) {
  struct Case {
    const char* what;
    std::vector<int> lines;
    bool found;
  };
  const Case cases[] = {
      {"five even lines", {20, 32, 44, 56, 68}, true},
      {"one spacing 17 % off", {18, 30, 42, 56, 68}, true},
      {"only four lines", {20, 32, 44, 56}, false},
      {"one spacing 25 % off", {20, 32, 44, 59, 71}, false},
  };
  for (const Case& c : cases) {
    TZonePage page;
    DrawOssia(page, c.lines);
    ASSERT_TRUE(page.Encode());
    page.table.records[0].braceFlags = 5;
    page.table.records[0].systemFlags = 0;
    TShortRect box;
    box.Set(120, 0, 280, 90);
    int reached = 0;
    const bool found = page.Localizer().FindOssiaStave(page.Zone(120, 280), page.buffers, box,
                                                       reached, page.table, 0, true);
    ASSERT_EQ(found, c.found) << c.what;
    if (!found) {
      EXPECT_EQ(page.table.count, 1) << c.what;
      continue;
    }
    ASSERT_EQ(page.table.count, 2);
    const TStaveRecord& ossia = page.table.records[0];
    EXPECT_EQ(ossia.ossia, 1);
    EXPECT_EQ(ossia.left, 100);
    EXPECT_EQ(ossia.right, 299);
    EXPECT_EQ(reached, 299);
    EXPECT_EQ(ossia.lineGap, c.lines[4] - c.lines[3]);
    EXPECT_EQ(ossia.lineInk, 2);
    EXPECT_EQ(ossia.sampleCount, 2);
    EXPECT_EQ(ossia.samples[1].y[4], c.lines[4]);
    // Nothing of the displaced stave comes along, and the two are joined.
    EXPECT_EQ(ossia.braceFlags, 0);
    EXPECT_EQ(ossia.systemFlags, kJoinedToNext);
    EXPECT_EQ(page.table.records[1].braceFlags, 5);
    EXPECT_EQ(page.table.records[1].systemFlags, kJoinedToPrevious);
  }
}

TEST(OssiaStave, AppendedRecordsStartFromZeroAndTheTableHoldsThirtySix) {
  for (int count : {1, 35, 36}) {
    TZonePage page;
    DrawOssia(page, {20, 32, 44, 56, 68});
    ASSERT_TRUE(page.Encode());
    for (int i = 1; i < count; ++i) page.table.records[i] = page.table.records[0];
    page.table.count = count;
    // What the table held beyond its count.
    if (count < kMaxStaves) std::memset(&page.table.records[count], 0x5a, sizeof(TStaveRecord));
    const TStaveTable before = page.table;
    TShortRect box;
    box.Set(120, 0, 280, 90);
    int reached = 0;
    const bool found = page.Localizer().FindOssiaStave(page.Zone(120, 280), page.buffers, box,
                                                       reached, page.table, count, false);
    if (count == kMaxStaves) {
      EXPECT_FALSE(found);
      EXPECT_EQ(std::memcmp(&before, &page.table, sizeof before), 0);
      continue;
    }
    ASSERT_TRUE(found) << count;
    EXPECT_EQ(page.table.count, count + 1);
    const TStaveRecord& ossia = page.table.records[count];
    EXPECT_EQ(ossia.systemFlags, kJoinedToPrevious);
    EXPECT_EQ(ossia.value6, 0);
    EXPECT_EQ(ossia.drift, 0);
    EXPECT_EQ(ossia.samples[5].x, 0);
  }
}

// A ring 60 pixels square, 4 thick, at (200, 160); with `stroke` a vertical
// bar through its middle from top to bottom.
void DrawRing(TZonePage& page, int left, int top, int size, bool stroke) {
  page.Fill(left, top, left + size, top + 4);
  page.Fill(left, top + size - 4, left + size, top + size);
  page.Fill(left, top, left + 4, top + size);
  page.Fill(left + size - 4, top, left + size, top + size);
  if (stroke) page.Fill(left + size / 2 - 2, top, left + size / 2 + 2, top + size);
}

// An ossia standing inside a line has no zone of its own between the
// barlines of its stave, so nothing is scanned on it: it takes no stems,
// not those the scanner still holds from the stave scanned before it.
TEST(OssiaStave, AStaveWithNothingScannedTakesNoStemsOfTheStaveBefore) {
  TZonePage page;
  page.Fill(300, TZonePage::Line(1) - 30, 303, TZonePage::Line(5) - 5);
  ASSERT_TRUE(page.Encode());
  TStaveRecord ossia = page.table.records[0];
  for (auto& sample : ossia.samples)
    for (int& y : sample.y) y += 200;
  ossia.ossia = 1;
  page.table.records[1] = ossia;
  page.table.count = 2;
  CLocPageLocalizer& localizer = page.Localizer();
  localizer.ScanNoteZone(page.Zone(200, 400), page.buffers, page.Zone(200, 400).stave, 0);
  for (int stave : {0, 1}) {
    localizer.SetStaveGeometry(stave, page.table.records[stave], page.info, 20, 22);
    localizer.ImportStaveCandidates(stave, page.buffers);
  }
  EXPECT_GT(localizer.GetStave(0).GetCount(), 0);
  EXPECT_EQ(localizer.GetStave(1).GetCount(), 0);
}

TEST(JumpSign, TheClassifierTheStrokeAndTheLargerBox) {
  struct Case {
    const char* what;
    char answer;
    bool stroke;
    int earlierSize;  // a jump item found before, overlapping; 0 for none
    int kept;         // items after the call
    char code;        // of the last item
  };
  const Case cases[] = {
      {"a segno", 'S', false, 0, 1, 'S'},
      {"a coda with its stroke", 'C', true, 0, 1, 'C'},
      {"a coda without a stroke", 'C', false, 0, 0, 0},
      {"nothing", '0', true, 0, 0, 0},
      {"the no-class answer", ' ', true, 0, 0, 0},
      {"a larger sign found before stays", 'S', false, 80, 1, 'C'},
      {"a smaller sign found before goes", 'S', false, 40, 1, 'S'},
      {"an equal one goes too", 'S', false, 59, 1, 'S'},
  };
  for (const Case& c : cases) {
    TZonePage page;
    DrawRing(page, 300, 250, 60, c.stroke);
    ASSERT_TRUE(page.Encode());
    CLocPageLocalizer& localizer = page.Localizer();
    localizer.SetJumpClassifier([&c](const CImage&, const CRect&) { return c.answer; });
    if (c.earlierSize > 0)
      localizer.Jumps().AddJump(0, CRect(290, 240, 290 + c.earlierSize, 240 + c.earlierSize), 'C');
    TShortRect box;
    box.Set(300, 250, 359, 309);
    localizer.ClassifyJumpSign(box, page.table.records[0], 0);
    ASSERT_EQ(localizer.Jumps().GetCount(), c.kept) << c.what;
    if (c.kept > 0) EXPECT_EQ(localizer.Jumps().Code(c.kept - 1), c.code) << c.what;
  }
}

TEST(JumpSign, ASignReadFromAChordOrABeamGoes) {
  // The sign's box is (300, 250) to (340, 300). A chord is one filled head
  // with its stem up from the head's right side.
  struct Case {
    const char* what;
    int headX, headY;    // the head's centre; 0 for no chord
    int beamX0, beamX1;  // a level beam at row 270; equal for none
    bool stays;
  };
  const Case cases[] = {
      {"two heads of a second inside the box", 320, 275, 0, 0, false},
      {"a beam across the box", 0, 0, 280, 380, false},
      {"a chord beside the box", 380, 275, 0, 0, true},
      {"a stem up through the box from a head below it", 330, 330, 0, 0, true},
      {"a beam further right", 0, 0, 360, 460, true},
  };
  for (const Case& c : cases) {
    TZonePage page;
    ASSERT_TRUE(page.Encode());
    CLocPageLocalizer& localizer = page.Localizer();
    localizer.Jumps().AddJump(0, CRect(300, 250, 340, 300), 'C');
    if (c.headX > 0) {
      CLocStem stem = test::ChordWithStemUp(c.headX, c.headY);
      stem.UpdateHeadRects();
      localizer.GetStave(0).InsertAt(0, stem);
    }
    if (c.beamX1 > c.beamX0)
      localizer.Beams().NewBeam(test::BeamLine(c.beamX0, 270, c.beamX1, 270, 8), 0, 0, 0);
    localizer.DropJumpSignsOnNotes();
    EXPECT_EQ(localizer.Jumps().GetCount(), c.stays ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace nv

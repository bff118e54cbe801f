// The page layout editor's rules: units, paper presets and orientation,
// spins, the preview's geometry and margin drags, and a page that stays
// printable whatever is typed or dragged.
#include "dialogs/page_layout_form.h"

#include <gtest/gtest.h>

namespace {

using namespace nv::page_layout;

// Lengths are stored in one fine unit whatever is displayed: 9144 to the inch and 3600 to the
// centimetre. A Letter width of 77724 is thus 8.5 inches or 21.59 cm.
constexpr int kInchUnits = 0, kCmUnits = 1;

// The defaults go in first, since they would overwrite the paper and orientation set after them.
// The result is 77724 by 100584 with margins of 4572, half an inch, and the expected numbers below
// build on it.
TPageFormat Letter() {
  TPageFormat format;
  format.SetDefaultValues();
  format.paper = TPageFormat::kLetter;
  format.orientation = TPageFormat::kPortrait;
  return format;
}

TEST(PageLayoutForm, ShowsValuesAndSpinPositionsInTheChosenUnit) {
  struct Case {
    int units;
    int field;
    int32_t value;
    const char* shown;
    int position;
  };
  const Case cases[] = {
      {kCmUnits, kWidth, 77724, "21.6", 216},   {kInchUnits, kWidth, 77724, "8.5", 85},
      {kInchUnits, kTop, 7200, "0.8", 8},       {kCmUnits, kTop, 7200, "2.0", 20},
      {kCmUnits, kHeight, 100584, "27.9", 279},
  };
  // Text and spin position are both in tenths of the chosen unit, rounded to the nearest: 7200 is
  // 0.787 inches, shown as "0.8" with the spin at 8.
  for (const Case& k : cases) {
    TPageFormat format = Letter();
    format.topMargin = 7200;
    const CPageLayoutForm form(format, k.units);
    EXPECT_EQ(form.FormatValue(k.field), k.shown) << k.field << " in units " << k.units;
    EXPECT_EQ(form.GetSpinPosition(k.field), k.position) << k.field << " in units " << k.units;
  }
  const CPageLayoutForm cm(Letter(), kCmUnits), inches(Letter(), kInchUnits);
  // Spin limits are tenths as well: a page side goes from 10 to 40 cm or from 4 inches up, and a
  // margin may start at 0.
  EXPECT_EQ(cm.GetSpinMin(kWidth), 100);
  EXPECT_EQ(cm.GetSpinMax(kHeight), 400);
  EXPECT_EQ(inches.GetSpinMin(kHeight), 40);
  EXPECT_EQ(inches.GetSpinMax(kLeft), 160);
  EXPECT_EQ(inches.GetSpinMin(kRight), 0);
}

TEST(PageLayoutForm, PapersAndOrientationsSetTheSize) {
  CPageLayoutForm form(Letter(), kInchUnits);
  EXPECT_FALSE(form.IsSizeEditable());
  struct Step {
    const char* what;
    int32_t paper, orientation;  // -1: not changed
    int32_t width, height;
    bool editable;
  };
  // The steps run on one form, each starting from the size the step before left behind, so their
  // order matters. Legal follows the return to portrait and comes out upright, while Letter comes
  // after Custom landscape and so has its sides swapped.
  const Step steps[] = {
      {"A4", TPageFormat::kA4, -1, 75600, 106920, false},
      {"A4 landscape", -1, TPageFormat::kLandscape, 106920, 75600, false},
      {"back to portrait", -1, TPageFormat::kPortrait, 75600, 106920, false},
      {"Legal keeps the orientation", TPageFormat::kLegal, -1, 77724, 128016, false},
      {"Custom keeps the size", TPageFormat::kCustom, -1, 77724, 128016, true},
      {"Custom landscape", -1, TPageFormat::kLandscape, 128016, 77724, true},
      {"Letter in landscape", TPageFormat::kLetter, -1, 100584, 77724, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.paper >= 0) form.SetPaper(step.paper);
    if (step.orientation >= 0) form.SetOrientation(step.orientation);
    EXPECT_EQ(form.GetFormat().width, step.width);
    EXPECT_EQ(form.GetFormat().height, step.height);
    EXPECT_EQ(form.IsSizeEditable(), step.editable);
  }
}

TEST(PageLayoutForm, TypedAndSpunValuesAreStoredWithinThePage) {
  struct Case {
    const char* what;
    int units;
    int field;
    const char* typed;  // null: spin by delta instead
    int delta;
    bool spun;
    int32_t stored;
  };
  // Typed values out of range are pulled to the nearest allowed one, while a spin step out of
  // range is refused and changes nothing. A step moves the rounded tenths and converts back
  // without rounding up: 0.5 inches plus one step is 0.6, or 5486.4, stored as 5486. The 27.94 cm
  // height steps from 27.9 to 27.8, which is 100080.
  const Case cases[] = {
      {"inches truncate", kInchUnits, kTop, "1.25", 0, true, 11430},
      {"centimetres", kCmUnits, kLeft, "2.5", 0, true, 9000},
      {"text after the number", kCmUnits, kLeft, "3cm", 0, true, 10800},
      {"not a number reads 0", kInchUnits, kBottom, "abc", 0, true, 0},
      {"a negative margin becomes 0", kInchUnits, kRight, "-1", 0, true, 0},
      {"a margin past the width leaves the other side at its place", kInchUnits, kLeft, "9", 0,
       true, 77724 - 4572 - 1},
      {"a margin past the height", kCmUnits, kBottom, "30", 0, true, 100584 - 4572 - 1},
      {"a width of 0 is raised to the smallest page", kInchUnits, kWidth, "0", 0, true, 36576},
      {"a width past the range", kCmUnits, kWidth, "55", 0, true, 144000},
      {"a spin step", kInchUnits, kTop, nullptr, 1, true, 5486},
      {"a spin step in cm", kCmUnits, kHeight, nullptr, -1, true, 100080},
      {"a spin step below its range changes nothing", kInchUnits, kLeft, nullptr, -6, false, 4572},
      {"a spin step above its range changes nothing", kCmUnits, kWidth, nullptr, 300, false, 77724},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TPageFormat format = Letter();
    // Custom is the paper whose width and height can be edited, which the size rows need.
    format.paper = TPageFormat::kCustom;
    CPageLayoutForm form(format, k.units);
    if (k.typed)
      form.OnTyped(k.field, k.typed);
    else
      EXPECT_EQ(form.OnSpin(k.field, k.delta), k.spun);
    EXPECT_EQ(form.GetValue(k.field), k.stored);
    const TPageFormat& f = form.GetFormat();
    EXPECT_GE(f.leftMargin, 0);
    EXPECT_GE(f.topMargin, 0);
    // The margins together must stay below the page size, so at least one unit of printable space
    // remains. That is where the -1 in the table comes from: 9 inches typed for the left margin
    // ends at 77724 - 4572 - 1 = 73151.
    EXPECT_LT(f.leftMargin + f.rightMargin, f.width);
    EXPECT_LT(f.topMargin + f.bottomMargin, f.height);
  }
}

TEST(PageLayoutForm, ANarrowerPageTakesTheMarginsIn) {
  TPageFormat format = Letter();
  format.paper = TPageFormat::kCustom;
  format.leftMargin = 30000;
  format.rightMargin = 30000;
  CPageLayoutForm form(format, kInchUnits);
  form.OnTyped(kWidth, "4");
  EXPECT_EQ(form.GetFormat().width, 36576);
  EXPECT_EQ(form.GetFormat().leftMargin, 30000);
  // When the page shrinks, the left margin keeps its value and the right one gives way, down to
  // 6575.
  EXPECT_EQ(form.GetFormat().rightMargin, 36576 - 30000 - 1);

  // A damaged stored layout opens as a page.
  TPageFormat damaged = Letter();
  damaged.width = 0;
  damaged.topMargin = -5;
  damaged.paper = 9;
  const CPageLayoutForm opened(damaged, kCmUnits);
  // The constructor does the repair, before any edit. The smallest width depends on the unit: 10
  // cm is 36000 here, while the 4 inches above are 36576.
  EXPECT_EQ(opened.GetFormat().width, 36000);
  EXPECT_EQ(opened.GetFormat().topMargin, 0);
  EXPECT_EQ(opened.GetFormat().paper, TPageFormat::kCustom);
}

TEST(PageLayoutForm, PreviewPlacesThePageAndItsMarginLines) {
  TPageFormat format = Letter();  // 77724 x 100584, margins 4572
  const TPreviewGeometry g(200, 200, format);
  // The page is scaled to 95 percent of the client side that limits it. Letter is taller than
  // wide, so the height decides: 190 of 200 pixels, with 5 left over above and below.
  EXPECT_DOUBLE_EQ(g.scale, 200.0 / 100584 * 0.95);
  EXPECT_DOUBLE_EQ(g.height, 190.0);
  EXPECT_DOUBLE_EQ(g.top, 5.0);
  EXPECT_DOUBLE_EQ(g.left, (200 - g.width) / 2);
  EXPECT_DOUBLE_EQ(g.LeftLine(format), g.left + g.scale * 4572);
  EXPECT_DOUBLE_EQ(g.BottomLine(format), g.top + g.height - g.scale * 4572);
  double x = 0, y = 0;
  // ToPage undoes the scale and the offset, turning a client point back into page units. The
  // comparison allows for floating-point error.
  g.ToPage(g.left + g.scale * 1000, g.top + g.scale * 2000, x, y);
  EXPECT_NEAR(x, 1000, 1e-6);
  EXPECT_NEAR(y, 2000, 1e-6);
  format.rightMargin = 200000;  // a line past the page stays on its edge
  EXPECT_DOUBLE_EQ(TPreviewGeometry(200, 200, format).RightLine(format), g.left);
  // With a client or page side of 0 the scale is 0, so there is no division by zero and no page to
  // draw.
  for (const auto& [w, h, width] : {std::tuple{0, 100, 77724}, {100, 100, 0}}) {
    TPageFormat empty = Letter();
    empty.width = width;
    EXPECT_EQ(TPreviewGeometry(w, h, empty).scale, 0) << "an empty client or page draws nothing";
  }
}

TEST(PageLayoutForm, MarginsAreHitDraggedAndKeptOnThePage) {
  struct Hit {
    double x, y;
    int state;
    TDragCursor cursor;
  };
  // Letter: lines at x 4572 and 73152, y 4572 and 96012; tolerance 9715.5.
  const Hit hits[] = {
      {4572, 50000, kDragLeft, TDragCursor::kSizeWE},
      {73152, 50000, kDragRight, TDragCursor::kSizeWE},
      {40000, 4572, kDragTop, TDragCursor::kSizeNS},
      {40000, 96012, kDragBottom, TDragCursor::kSizeNS},
      {4572, 4572, kDragLeft | kDragTop, TDragCursor::kSizeNWSE},
      {73152, 96012, kDragRight | kDragBottom, TDragCursor::kSizeNWSE},
      {73152, 4572, kDragRight | kDragTop, TDragCursor::kSizeNESW},
      {4572, 96012, kDragLeft | kDragBottom, TDragCursor::kSizeNESW},
      {40000, 50000, 0, TDragCursor::kDefault},
      {4572, 120000, 0, TDragCursor::kDefault},
  };
  const CPageLayoutForm letter(Letter(), kInchUnits);
  // Points are in page units, not pixels. Near a corner two lines are within reach and their bits
  // combine, and the cursor follows the diagonal: left with top and right with bottom share one,
  // the other two corners share the other. The last point lies on the left line's x but below the
  // page, so it hits nothing.
  for (const Hit& hit : hits) {
    EXPECT_EQ(letter.HitTest(hit.x, hit.y), hit.state) << hit.x << "," << hit.y;
    EXPECT_EQ(CursorForDragState(hit.state), hit.cursor) << hit.state;
  }

  struct Drag {
    const char* what;
    int state;
    double x, y;
    std::array<int32_t, 4> margins;  // top, bottom, left, right
  };
  // Right and bottom margins are measured from the far edge: dragging to x 70000 gives 77724 -
  // 70000 = 7724, and y 90000 gives 10584. The dragged margin yields to the opposite one, which
  // keeps its 4572, and a drag off the near edge stops at 0.
  const Drag drags[] = {
      {"top and left", kDragTop | kDragLeft, 9000, 8000, {8000, 4572, 9000, 4572}},
      {"bottom and right", kDragBottom | kDragRight, 70000, 90000, {4572, 10584, 4572, 7724}},
      {"left past the right margin", kDragLeft, 90000, 0, {4572, 4572, 77724 - 4572 - 1, 4572}},
      {"top above the page", kDragTop, 0, -3000, {0, 4572, 4572, 4572}},
      {"bottom past the top", kDragBottom, 0, -50000, {4572, 100584 - 4572 - 1, 4572, 4572}},
  };
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.what);
    CPageLayoutForm form(Letter(), kCmUnits);
    // Only the sides named in the state move; the other coordinate is ignored. The position is
    // stored as it is, not rounded to the tenths that the fields show.
    form.DragTo(drag.state, drag.x, drag.y);
    const TPageFormat& f = form.GetFormat();
    EXPECT_EQ((std::array{f.topMargin, f.bottomMargin, f.leftMargin, f.rightMargin}), drag.margins);
  }
}

}  // namespace

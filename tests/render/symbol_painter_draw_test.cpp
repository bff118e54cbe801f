// Draws of the symbol painter into an image, checking where the pixels
// land. Scale 1: a layout staff space of 1000 is 10 pixels; thin lines,
// stems and ledger lines are one pixel, thick barlines three.
#include <gtest/gtest.h>

#include <QImage>

#include "notation/item_pools.h"
#include "platform/draw/dc.h"
#include "platform/draw/music_font.h"
#include "render/layout_painter.h"
#include "render/symbol_painter.h"

namespace {

class CPlainStaffLine : public IStaffLine {
 public:
  void RemoveDisplayItem(int32_t, uint8_t) override {}
  void RemoveHandle(int32_t) override {}
  CMeasure* GetFirstMeasure() const override { return nullptr; }
  CMeasure* GetLastMeasure() const override { return nullptr; }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

COLORREF At(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return RGB(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
             static_cast<uint8_t>(qBlue(c)));
}

// Two staves of one system line: A from y 40 to 80, B from 110 to 150.
class SymbolPainterDrawTest : public ::testing::Test {
 protected:
  void Register(bool oneBarlineGroup, bool lowerIsOssia = false) {
    painter.SetScale(1.0);
    painter.Reset(CSymbolPainter::kPrinting);
    TPageSheet sheet;
    sheet.width = 20000;
    sheet.height = 20000;
    painter.AddPageRow(sheet, true);
    TStaffRow row;
    row.staffLine = &upper;
    row.lineStaffCount = 2;
    row.spaceAbove = 4000;
    row.staffSpace = 1000;
    row.spaceBelow = 2000;
    row.firstOfLine = true;
    row.notLastOfBarlineGroup = oneBarlineGroup;
    painter.AddStaffRow(row);
    row.staffLine = &lower;
    row.staffIndex = 1;
    row.spaceAbove = 1000;
    row.firstOfLine = false;
    row.lastOfLine = true;
    row.notLastOfBarlineGroup = false;
    row.notFirstOfBarlineGroup = oneBarlineGroup;
    row.ossia = lowerIsOssia;
    painter.AddStaffRow(row);
  }
  void SetUp() override {
    image.fill(Qt::white);
    Register(true);
  }
  void Begin() {
    painter.BeginDraw(&dc, true);
    painter.SetCurrentStaff(&upper);
    painter.UseCurrentStaffRow();
    painter.PushDrawState(CSymbolPainter::kPlainBlack, -1, 0);
  }
  void End() {
    painter.PopDrawState(1);
    painter.EndDraw();
  }
  COLORREF Pixel(int x, int y) const { return At(image, x, y); }

  QImage image{200, 200, QImage::Format_RGB32};
  CDC dc{&image};
  CPlainStaffLine upper, lower;
  CSymbolPainter painter;
};

TEST_F(SymbolPainterDrawTest, BarlineJoinsTheStavesOfItsGroup) {
  Begin();
  painter.SetOriginX(5000);
  painter.DrawBarline(1, false, false);
  End();
  EXPECT_EQ(Pixel(50, 40), kBlack);
  EXPECT_EQ(Pixel(50, 95), kBlack);  // between the staves
  EXPECT_EQ(Pixel(50, 149), kBlack);
  EXPECT_EQ(Pixel(50, 39), kWhite);
  EXPECT_EQ(Pixel(51, 60), kWhite);
}

TEST_F(SymbolPainterDrawTest, SeparateGroupsJoinOnlyAtTheLineStart) {
  Register(false);
  Begin();
  painter.SetOriginX(5000);
  painter.DrawBarline(1, false, false);
  painter.SetOriginX(2000);
  painter.DrawBarline(1, true, false);
  End();
  EXPECT_EQ(Pixel(50, 60), kBlack);
  EXPECT_EQ(Pixel(50, 95), kWhite);
  EXPECT_EQ(Pixel(50, 130), kBlack);
  EXPECT_EQ(Pixel(20, 95), kBlack);
}

TEST_F(SymbolPainterDrawTest, HiddenOssiaStaffGetsNoBarline) {
  Register(true, true);
  painter.SetStaffRanges(&lower, {{0, 3000}});
  Begin();
  painter.SetOriginX(5000);
  painter.DrawBarline(1, false, false);
  painter.SetOriginX(2000);
  painter.DrawBarline(1, false, false);
  End();
  EXPECT_EQ(Pixel(50, 60), kBlack);
  EXPECT_EQ(Pixel(50, 130), kWhite);
  EXPECT_EQ(Pixel(20, 130), kBlack);
  EXPECT_EQ(Pixel(20, 95), kBlack);
}

// An ossia staff with two stretches on a line shows its lines over each
// of them and nowhere else, also not over the bars between them.
TEST_F(SymbolPainterDrawTest, AnOssiaStaffsLinesStayInsideEachOfItsStretches) {
  Register(true, true);
  const std::vector<std::pair<int32_t, int32_t>> stretches = {{1000, 4000}, {12000, 15000}};
  painter.SetStaffRanges(&lower, stretches);
  Begin();
  painter.SetCurrentStaff(&lower);
  painter.UseCurrentStaffRow();
  painter.ClipToColumns(stretches);
  painter.SetOriginX(0);
  painter.DrawMeasureStaff(18000, false, false, false, false);
  painter.ResetClip();
  End();
  for (const int y : {110, 130, 150}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Pixel(5, y), kWhite);
    EXPECT_EQ(Pixel(25, y), kBlack);
    EXPECT_EQ(Pixel(80, y), kWhite);
    EXPECT_EQ(Pixel(130, y), kBlack);
    EXPECT_EQ(Pixel(170, y), kWhite);
  }
}

TEST_F(SymbolPainterDrawTest, FinalBarlineAndItsLineEndForm) {
  Begin();
  painter.SetOriginX(5000);
  painter.DrawBarline(3, false, false);
  painter.SetOriginX(15000);
  painter.DrawBarline(4, false, true);
  End();
  // Thick 48..50, gap 47, thin 46.
  for (int x : {46, 48, 49, 50}) EXPECT_EQ(Pixel(x, 60), kBlack) << x;
  for (int x : {45, 47, 51}) EXPECT_EQ(Pixel(x, 60), kWhite) << x;
  // A start repeat ending a line is one thin stroke.
  EXPECT_EQ(Pixel(150, 60), kBlack);
  EXPECT_EQ(Pixel(148, 60), kWhite);
  EXPECT_EQ(Pixel(151, 60), kWhite);
}

TEST_F(SymbolPainterDrawTest, LedgerLineBelowTheStaff) {
  Begin();
  painter.DrawLedgerLineColumns(10000, 0x87FFD, 0x88000, 0x87FFD, 0x88000, 0);
  End();
  // One line one space below the bottom line (y 90), 15 pixels each side.
  EXPECT_EQ(Pixel(85, 90), kBlack);
  EXPECT_EQ(Pixel(114, 90), kBlack);
  EXPECT_EQ(Pixel(84, 90), kWhite);
  EXPECT_EQ(Pixel(115, 90), kWhite);
  EXPECT_EQ(Pixel(100, 100), kWhite);
}

TEST_F(SymbolPainterDrawTest, StemRunsFromTheHeadToItsLength) {
  Begin();
  painter.DrawStem(10000, 4, 0x88000, 0x88000, 7 * 256, false, 0);
  painter.DrawStem(12000, 2, 0x88000, 0x88000, 7 * 256, false, 0);
  End();
  EXPECT_EQ(Pixel(100, 45), kBlack);
  EXPECT_EQ(Pixel(100, 79), kBlack);
  EXPECT_EQ(Pixel(100, 44), kWhite);
  EXPECT_EQ(Pixel(101, 60), kWhite);
  // A whole note has no stem.
  EXPECT_EQ(Pixel(120, 60), kWhite);
}

TEST_F(SymbolPainterDrawTest, SelectedBarHasItsBackgroundBehindTheLines) {
  Begin();
  TSymbolColours colours = painter.GetColours();
  colours.selectedMeasure = RGB(200, 220, 255);
  painter.SetColours(colours);
  painter.DrawMeasureStaff(5000, false, true, false, false);
  End();
  for (int y : {40, 50, 60, 70, 80}) EXPECT_EQ(Pixel(10, y), kBlack) << y;
  EXPECT_EQ(Pixel(10, 45), RGB(200, 220, 255));
  EXPECT_EQ(Pixel(50, 40), kBlack);  // the lines reach one pixel beyond
  EXPECT_EQ(Pixel(51, 40), kWhite);
  EXPECT_EQ(Pixel(10, 85), kWhite);
}

TEST_F(SymbolPainterDrawTest, EndingBracketsOpenAndClose) {
  Begin();
  painter.SetOriginX(5000);
  painter.DrawEndings(false, false, 1, false);
  End();
  // The hook rises from y 38 to 17 and runs right two spaces.
  EXPECT_EQ(Pixel(50, 30), kBlack);
  EXPECT_EQ(Pixel(65, 17), kBlack);
  EXPECT_EQ(Pixel(40, 17), kWhite);
  image.fill(Qt::white);
  Begin();
  painter.SetOriginX(5000);
  painter.DrawEndings(false, false, 0, true);
  End();
  EXPECT_EQ(Pixel(49, 30), kBlack);
  EXPECT_EQ(Pixel(35, 17), kBlack);
  EXPECT_EQ(Pixel(60, 17), kWhite);
}

TEST_F(SymbolPainterDrawTest, NothingIsDrawnWithoutAContext) {
  painter.SetCurrentStaff(&upper);
  painter.UseCurrentStaffRow();
  painter.DrawBarline(1, false, false);
  painter.DrawMeasureStaff(5000, false, true, false, true);
  for (int y = 0; y < 200; y += 5) EXPECT_EQ(Pixel(0, y), kWhite);
}

}  // namespace

namespace {

int CountBlack(const QImage& image, const CRect& r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(image.width(), r.right); ++x)
      n += At(image, x, y) != kWhite;
  return n;
}

TEST_F(SymbolPainterDrawTest, NoteHeadAndAccidentalSitOnTheirStep) {
  if (!nv::IsMusicFontPresent()) GTEST_SKIP() << "music font not installed";
  Begin();
  painter.DrawHead(10000, 4, 0x88004, false, 0);  // middle line, y 60
  painter.DrawAccidental(9000, 0x88004, 0x80);    // a sharp ending at x 90
  End();
  const int total = CountBlack(image, CRect(0, 0, 200, 200));
  // The head lies right of the stem line, about one space wide and high.
  const int head = CountBlack(image, CRect(99, 53, 116, 68));
  EXPECT_GT(head, 40);
  // The sharp ends at its x and reaches above and below the step.
  const int sharp = CountBlack(image, CRect(78, 40, 92, 80));
  EXPECT_GT(sharp, 20);
  EXPECT_EQ(head + sharp, total);
  EXPECT_EQ(CountBlack(image, CRect(92, 0, 99, 200)), 0);
}

}  // namespace

namespace {

TEST_F(SymbolPainterDrawTest, LaterTremoloStrokesAreThinnerAndShorter) {
  Begin();
  painter.DrawTremoloBeams(2, 5000, 0, 5000, 5000, 10000, 0x8800000, false);
  End();
  // The first stroke hangs from the bottom line (y 80 to 84) over the whole
  // clip; the second, a beam distance lower (y 88 to 90), stops half a
  // space short of each end.
  EXPECT_EQ(CountBlack(image, CRect(52, 81, 53, 84)), 3);
  EXPECT_EQ(CountBlack(image, CRect(50, 86, 55, 92)), 0);
  EXPECT_EQ(CountBlack(image, CRect(96, 86, 100, 92)), 0);
  EXPECT_GT(CountBlack(image, CRect(60, 88, 61, 90)), 0);
  EXPECT_EQ(CountBlack(image, CRect(60, 91, 61, 200)), 0);
}

}  // namespace

namespace {

TEST_F(SymbolPainterDrawTest, HeadColumnLedgerLinesAreCentredOnTheColumn) {
  Begin();
  // A column from x 90 to 100: the line reaches half a space beyond it.
  painter.DrawLedgerLines(9000, 1000, 0, 0x7FFD, 0x7FFD, 0);
  // Heads of the part on the staff below get their lines there (y 160).
  painter.DrawLedgerLines(9000, 1000, 1, 0x7FFE, 0x7FFE, 0);
  End();
  EXPECT_EQ(CountBlack(image, CRect(0, 90, 200, 91)), 20);
  EXPECT_EQ(Pixel(85, 90), kBlack);
  EXPECT_EQ(Pixel(104, 90), kBlack);
  EXPECT_EQ(CountBlack(image, CRect(0, 160, 200, 161)), 20);
  EXPECT_EQ(CountBlack(image, CRect(0, 91, 200, 160)), 0);
}

}  // namespace

namespace {

TEST_F(SymbolPainterDrawTest, DownStemFlagHangsAtTheFarEndUnlessBeamed) {
  if (!nv::IsMusicFontPresent()) GTEST_SKIP() << "music font not installed";
  Begin();
  // Stems down from the middle line (y 60) to y 95: an eighth at x 100, a
  // beamed eighth (drawn as a quarter) at x 150.
  painter.DrawStem(10000, 5, 0x88004, 0x88004, -7 * 256, false, 0);
  painter.DrawStem(15000, 4, 0x88004, 0x88004, -7 * 256, false, 0);
  End();
  EXPECT_EQ(Pixel(100, 94), kBlack);
  EXPECT_EQ(Pixel(150, 94), kBlack);
  EXPECT_GT(CountBlack(image, CRect(101, 62, 112, 100)), 10);
  EXPECT_EQ(CountBlack(image, CRect(101, 0, 112, 62)), 0);
  EXPECT_EQ(CountBlack(image, CRect(151, 0, 162, 200)), 0);
}

}  // namespace

namespace {

TEST_F(SymbolPainterDrawTest, NotePreviewDrawnTwiceLeavesNothing) {
  painter.BeginDraw(&dc, false);
  // A marker two spaces below the upper staff (y 100): ledger lines and a
  // head, drawn by exclusive or.
  CSymbolPainter::TNotePreview marker{100, 10000, 0};
  painter.DrawNotePreview(marker, 0, &upper);
  const int drawn = CountBlack(image, CRect(0, 0, 200, 200));
  EXPECT_GT(drawn, 30);
  EXPECT_GT(CountBlack(image, CRect(80, 89, 120, 92)), 10);  // the ledger line at y 90
  painter.DrawNotePreview(marker, 0, &upper);
  EXPECT_EQ(CountBlack(image, CRect(0, 0, 200, 200)), 0);
  // Far below the staff the marker only counts down its skips.
  CSymbolPainter::TNotePreview far{190, 10000, 2};
  painter.DrawNotePreview(far, 0, &upper);
  EXPECT_EQ(far.skip, 1);
  EXPECT_EQ(CountBlack(image, CRect(0, 0, 200, 200)), 0);
  painter.EndDraw();
}

}  // namespace

// Drawing code selects its own pen over the painter's and restores the one it
// was handed back: that must still be the painter's pen, alive and unchanged.
TEST_F(SymbolPainterDrawTest, APenSelectedOverThePaintersOwnIsHandedBackAlive) {
  constexpr COLORREF kRed = RGB(255, 0, 0);
  Begin();
  painter.PushPen(kRed, 3, PS_SOLID);
  painter.PushBrush(kRed);
  CPen ownPen(PS_SOLID, 1, kBlack);
  CBrush ownBrush(kBlack);
  CPen* previousPen = dc.SelectObject(&ownPen);
  CBrush* previousBrush = dc.SelectObject(&ownBrush);
  ASSERT_NE(previousPen, nullptr);
  ASSERT_NE(previousBrush, nullptr);
  dc.SelectObject(previousBrush);
  dc.SelectObject(previousPen);
  EXPECT_EQ(dc.CurrentPen().Color(), kRed);
  EXPECT_EQ(dc.CurrentPen().Width(), 3);
  EXPECT_EQ(dc.CurrentBrush().Color(), kRed);
  End();
}

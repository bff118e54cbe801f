// Breaking parts into lines and pages: where lines and pages break, the
// bands of the first page, and what the pages draw of their furniture.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "layout_fixture.h"
#include "model/page_format_list.h"
#include "notation/barline_chunk.h"
#include "options/option_ids.h"

namespace {

using nv::test::LayoutTest;

// The default page leaves 68580 across for the bars and 91440 down; a line
// of one default staff is 7008 high.
constexpr int32_t kBar = 21336;  // three fit on a line, four do not

// The mode goes on the barline at the start of the bar: kBreakPage on bar 4 makes bar 4 the first
// of a new page, and kBreakNever on bar 1 keeps it on the line of bar 0.
void SetBreak(CPart& part, int bar, int32_t mode) {
  part.GetSystemManager()->GetSystem(bar)->GetBarline(true)->SetParam(CBarlineChunk::kParamBreak,
                                                                      mode);
}

TEST_F(LayoutTest, BreaksLinesAndPagesWhereTheBarsAndMarksSay) {
  struct Case {
    const char* name;
    std::vector<int32_t> widths;
    std::function<void(CPart&)> setUp;
    bool singleLine;
    // Bars count from 0 and each inner list is a page: {{0, 3}} is one page with lines starting at
    // bars 0 and 3, {{0}, {4}} is two pages of one line each.
    std::vector<std::vector<int>> lineStarts;  // first bar of each line, per page
  };
  // Three of these take 64008 of the 68580 across and a fourth would need 85344, so five bars make
  // a line of three and a line of two.
  const std::vector<int32_t> five(5, kBar);
  // All eight together take 64000 and fit on one line, so only a break mark can part them.
  const std::vector<int32_t> eight(8, 8000);
  const std::vector<int32_t> wide = {50000, 30000, 10000};
  const Case cases[] = {
      {"all bars on one line", {10000, 10000, 10000}, nullptr, false, {{0}}},
      {"a bar wider than the page is a line of its own",
       {10000, 80000, 10000},
       nullptr,
       false,
       {{0, 1, 2}}},
      {"a line breaks before the bar that overflows it", five, nullptr, false, {{0, 3}}},
      {"bars of 50000 and 30000 need two lines", wide, nullptr, false, {{0, 1}}},
      {"a barline that never breaks keeps the overflowing bar on the line",
       wide,
       [](CPart& p) { SetBreak(p, 1, CSystem::kBreakNever); },
       false,
       {{0, 2}}},
      {"a bar that cannot end a line is measured with the next",
       five,
       [](CPart& p) { SetBreak(p, 3, CSystem::kBreakNever); },
       false,
       {{0, 2}}},
      {"a chain of such barlines makes a line wider than the page",
       five,
       [](CPart& p) {
         // None of bars 1 to 4 may start a line, so all five stay together although they need
         // 106680.
         for (int bar = 1; bar < 5; ++bar) SetBreak(p, bar, CSystem::kBreakNever);
       },
       false,
       {{0}}},
      {"a page break ends the line and starts the next page",
       eight,
       [](CPart& p) { SetBreak(p, 4, CSystem::kBreakPage); },
       false,
       {{0}, {4}}},
      {"a page break on the first line of a page opens no new page",
       eight,
       [](CPart& p) { SetBreak(p, 0, CSystem::kBreakPage); },
       false,
       {{0}}},
      {"one line in single-line mode, page breaks ignored",
       eight,
       [](CPart& p) { SetBreak(p, 4, CSystem::kBreakPage); },
       true,
       {{0}}},
      {"a full page passes its lines on",
       std::vector<int32_t>(14, 60000),
       nullptr,
       false,
       {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {13}}},
  };
  // In the last case each bar of 60000 needs a line of its own. Thirteen lines of 7008 take 91104
  // of the 91440 down and a fourteenth would need 98112, so bar 13 opens the second page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPart* part = MakePart(1, c.widths);
    if (c.setUp) c.setUp(*part);
    // Set for each case, since the loop shares one score: the single-line case would otherwise
    // leave its mode on for the case after it.
    score().SetViewMode(c.singleLine ? CScore::kLongView : CScore::kVertical);
    score().RelayoutParts(part);
    EXPECT_EQ(LineStarts(*part), c.lineStarts);
    // A line that doesn't fit on a full page is passed on to the next, and its page pointer has to
    // follow it.
    for (const auto& page : Pages(*part))
      for (const auto& line : page->GetLines()) EXPECT_EQ(line->GetPage(), page.get());
  }
}

TEST_F(LayoutTest, SingleLineModeFitsThePageToTheBarsAndItsLine) {
  CPart* part = MakePart(1, {10000, 20000, 30000});
  score().SetViewMode(CScore::kLongView);
  const CScorePageLayout& page = *Pages(*part).front();
  // The staff label widens the line's indent: the page grows with it.
  const int32_t indent = page.GetLines().front()->GetLeftIndent();
  EXPECT_GT(indent, 0);
  EXPECT_EQ(page.width, 4572 + 4572 + indent + 60000);
  EXPECT_EQ(page.height, 4572 + 4572 + 7008);
  // The bars keep their natural widths on the line.
  EXPECT_EQ(part->GetSystemManager()->GetSystem(2)->GetCurrentWidth(), 30000);
  // Bars wider together than a page width can say make the widest page
  // there is (not one of a negative width), and break where it ends.
  CPart* huge = MakePart(1, {2000000000, 2000000000});
  score().RelayoutParts(huge);
  EXPECT_EQ(Pages(*huge).front()->width, INT32_MAX);
  // The first bar alone is still narrower than INT32_MAX, but both together need 4000000000, so
  // the second takes a line of its own on the same page.
  EXPECT_EQ(LineStarts(*huge), (std::vector<std::vector<int>>{{0, 1}}));
}

TEST_F(LayoutTest, APartThatChangesScoreLetsItsPagesGo) {
  CPart* part = MakePart(1, {10000});
  score().RelayoutParts(part);
  ASSERT_NE(part->GetLayoutPages(), nullptr);
  // Taken while the part still has its pages; giving them up must not leave fewer free records
  // than this.
  const int32_t free = pools().items.GetFreeCount();
  // Its pages hold records of this score's pools: they go back there.
  CScore other;
  part->SetScore(&other);
  EXPECT_EQ(part->GetLayoutPages(), nullptr);
  EXPECT_GE(pools().items.GetFreeCount(), free);
  // The part goes back before other is destroyed at the end of the test, or it would be left
  // pointing at a dead score.
  part->SetScore(&score());
}

TEST_F(LayoutTest, OnlyTheFirstPageCarriesTheTitleAndComposerBands) {
  CPart* part = MakePart(1, std::vector<int32_t>(14, 60000));
  // Set before the layout, because the bands take room from the lines: 91440 less 7620 leaves
  // 83820, where eleven lines need 77088 and twelve would need 84096.
  part->SetParam(CScorePageLayout::kPartShowTitle, 1);
  part->SetParam(CScorePageLayout::kPartShowComposer, 1);
  score().RelayoutParts(part);
  // The bands take 7620 of the first page: eleven lines fit there.
  ASSERT_EQ(LineStarts(*part),
            (std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13}}));
  const CScorePageLayout& first = *Pages(*part)[0];
  const CScorePageLayout& second = *Pages(*part)[1];
  EXPECT_EQ(first.GetTitleHeight(), 4572);
  EXPECT_EQ(first.GetComposerHeight(), 3048);
  EXPECT_EQ(first.GetLineTop(first.GetLines()[0].get()), 4572 + 4572 + 3048);
  EXPECT_EQ(second.GetTitleHeight() + second.GetComposerHeight(), 0);
  EXPECT_EQ(second.GetLineTop(second.GetLines()[0].get()), 4572);
  EXPECT_EQ(second.GetLineTop(second.GetLines()[2].get()), 4572 + 2 * 7008);
}

TEST_F(LayoutTest, ARefusedLineKeepsCollectingBarsOnAWiderPage) {
  CPart* part = MakePart(1, std::vector<int32_t>(5, kBar));
  TPageFormatList& formats = part->GetPageFormats();
  formats.SetLayoutKind(TPageFormatList::kLooseLeafWithHeader);
  // A header page with room for one bar across and one line down.
  TPageFormat header = formats.GetPositionFormat(TPageFormatList::kCentered);
  // Leaves 25000 across, enough for one bar of 21336 but not for two. The height set next leaves
  // 10000 between the margins, enough for one line of 7008 but not for a second.
  header.leftMargin = header.width - header.rightMargin - 25000;
  header.height = 4572 + 4572 + 10000;
  formats.SetPositionFormat(TPageFormatList::kHeader, header);
  score().RelayoutParts(part);
  // The line begun with bar 1 finds no height left on the header page. On the next page it has
  // 68580 across instead of 25000, so it goes on to take bars 2 and 3 as well, 64008 in all, and
  // bar 4 starts another line. With only the bars that fitted the narrow page it would hold bar 1
  // alone.
  EXPECT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0}, {1, 4}}));
  EXPECT_EQ(Pages(*part)[1]->GetLines()[0]->GetBarCount(), 3);
}

// Sharing lines out as the bar-width command defines it: the bars of the
// line holding bar c get an equal share of it, the part is laid out again,
// and c moves count bars on, the line found afresh each time.
void ShareOutWithARelayoutPerLine(CPart& part, COperationManager& manager, int first, int last,
                                  int count) {
  // INT_MAX stands for "up to the last bar". Without this limit the loop would ask for bars past
  // the end of the part.
  last = std::min(last, part.GetSystemCount() - 1);
  for (int c = first; c <= last; c += count) {
    CSystem* wanted = part.GetSystemManager()->GetSystem(c);
    CSystem* lineStart = nullptr;
    for (const std::vector<CSystem*>& line : part.GetLayoutPages()->GetLineBars())
      if (std::find(line.begin(), line.end(), wanted) != line.end()) lineStart = line.front();
    // A fatal check returns from this helper alone; the calling test still goes on to its
    // comparisons.
    ASSERT_NE(lineStart, nullptr);
    // Read before any of the bars is resized. A content width of 68580 shared by four bars gives
    // 17145 each; a remainder is dropped.
    const int32_t width = part.GetLayoutPages()->GetContentWidthOfBar(lineStart) / count;
    // Sharing starts at the line's first bar, even when c is further along. It may also run on
    // into the next line: with bars of 80000 and a count of 2, a line holds one bar, yet two are
    // resized. It stops early at the end of the part.
    CSystem* bar = lineStart;
    for (int n = 0; n < count && bar; ++n, bar = bar->GetNextSystem())
      bar->ResizeUndoable(manager, width);
    part.Relayout();
  }
}

TEST_F(LayoutTest, BarsAreSharedOutInOnePassAsARelayoutPerLineWould) {
  struct Case {
    const char* name;
    std::vector<int32_t> widths;
    int first, last, count;
    std::function<void(CPart&)> setUp;
  };
  // Takes 20000 off the width of the header page, so its lines have less to share out than those
  // of the pages after it.
  const auto narrowHeaderPage = [](CPart& part) {
    TPageFormatList& formats = part.GetPageFormats();
    formats.SetLayoutKind(TPageFormatList::kLooseLeafWithHeader);
    TPageFormat header = formats.GetPositionFormat(TPageFormatList::kCentered);
    header.leftMargin += 20000;
    formats.SetPositionFormat(TPageFormatList::kHeader, header);
  };
  const Case cases[] = {
      {"four bars to a line", std::vector<int32_t>(30, 10000), 0, INT_MAX, 4, nullptr},
      {"from a bar in the middle of a line to a bar before the end",
       std::vector<int32_t>(30, 10000), 5, 17, 2, nullptr},
      {"lines over many pages, the first narrower", std::vector<int32_t>(100, 9000), 0, INT_MAX, 3,
       narrowHeaderPage},
      {"an indented first line", std::vector<int32_t>(12, 10000), 0, INT_MAX, 3,
       [](CPart& part) {
         part.GetSystemManager()->GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 9000);
       }},
      {"a bar to a line", std::vector<int32_t>(9, 10000), 0, INT_MAX, 1, nullptr},
      {"bars wider than the page", std::vector<int32_t>(7, 80000), 0, INT_MAX, 2, nullptr},
      {"a page break", std::vector<int32_t>(40, 10000), 0, INT_MAX, 4,
       [](CPart& part) { SetBreak(part, 9, CSystem::kBreakPage); }},
      {"bars that may not end a line", std::vector<int32_t>(16, 10000), 0, INT_MAX, 3,
       [](CPart& part) { SetBreak(part, 4, CSystem::kBreakNever); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two equal parts: one is shared out in a single call, the other line by line through the
    // helper above, which serves as the model.
    CPart* shared = MakePart(2, c.widths);
    CPart* expected = MakePart(2, c.widths);
    for (CPart* part : {shared, expected}) {
      if (c.setUp) c.setUp(*part);
      // The helper reads the laid-out lines at once, so the marks, indents and page formats of
      // setUp have to be in them already.
      part->Relayout();
    }
    shared->DistributeBarWidths(manager(), c.first, c.last, c.count);
    ShareOutWithARelayoutPerLine(*expected, manager(), c.first, c.last, c.count);
    EXPECT_EQ(LineStarts(*shared), LineStarts(*expected));
    // Equal line starts don't prove equal widths, so each bar's stored width is compared too.
    for (int bar = 0; bar < shared->GetSystemCount(); ++bar)
      EXPECT_EQ(shared->GetSystemManager()->GetSystem(bar)->GetStoredWidth(),
                expected->GetSystemManager()->GetSystem(bar)->GetStoredWidth())
          << "bar " << bar;
  }
}

TEST_F(LayoutTest, PagesAndLinesFindTheirNeighboursAndBars) {
  CPart* part = MakePart(1, std::vector<int32_t>(14, 60000));
  score().RelayoutParts(part);
  const PageList& pages = Pages(*part);
  const CScorePageLayout& first = *pages[0];
  const CScorePageLayout& second = *pages[1];
  // Thirteen lines fill the first page, so this is the line of bar 12, and the second page holds
  // bar 13 alone.
  CSystemLineLayout* last = first.GetLines().back().get();
  CSystemLineLayout* next = second.GetLines().front().get();
  // The flag lets the search go over to the neighbouring page; without it the last line of a page
  // has no next line.
  EXPECT_EQ(first.GetNextLine(last, true), next);
  EXPECT_EQ(first.GetNextLine(last, false), nullptr);
  EXPECT_EQ(second.GetPreviousLine(next, true), last);
  EXPECT_TRUE(first.IsFirstPage());
  EXPECT_FALSE(second.IsFirstPage());
  EXPECT_EQ(first.GetNextPage(), &second);
  EXPECT_EQ(second.GetPreviousPage(), &first);
  // A page searches its own lines only, so the first page doesn't find bar 13 even though the part
  // has it.
  EXPECT_EQ(second.FindLineByBarIndex(13), next);
  EXPECT_EQ(first.FindLineByBarIndex(13), nullptr);
  EXPECT_EQ(first.FindLineOfBar(part->GetSystemManager()->GetSystem(12)), last);
  EXPECT_EQ(first.GetPageIndex(), 0);
  EXPECT_EQ(second.GetPageIndex(), 1);
  EXPECT_EQ(first.GetPaperSize(), CSize(77724, 100584));
  part->SetPageImage(0, "scan1.tif", 3, "");
  std::string name;
  int32_t page = -1;
  ASSERT_TRUE(first.GetPageImage(name, page));
  EXPECT_EQ(name, "scan1.tif");
  EXPECT_EQ(page, 2);  // page numbers count from 1
  EXPECT_FALSE(second.GetPageImage(name, page));
  // The score numbers the pages of all its parts in part order.
  CPart* other = MakePart(1, {1000});
  // With a null part the whole score is laid out. The first part has pages 0 and 1, so the single
  // page of the other is number 2.
  score().RelayoutParts(nullptr);
  EXPECT_EQ(Pages(*other)[0]->GetScorePageIndex(), 2);
  EXPECT_EQ(Pages(*part)[1]->GetScorePageIndex(), 1);
}

TEST(PageNumber, IsPlacedByTheOptionsAndThePageRole) {
  struct Case {
    // As the cases have it, page counts from 0. A show of 0 prints the number on page 0 too, 1
    // leaves it out there, and 2 hides it on page 1 as well. For horizontal, 0 is left, 1 right, 2
    // centre, 3 inside and 4 outside, and a value such as 7 falls back to centre. For vertical, 0
    // is the top and 1 the bottom.
    int32_t show, horizontal, vertical, page, role;
    bool shown;
    TTextAlign align;
    bool atTop;
  };
  const Case cases[] = {
      {0, 0, 0, 0, TPageFormat::kRoleNotSet, true, TTextAlign::kLeft, true},
      {0, 1, 1, 3, TPageFormat::kRoleNotSet, true, TTextAlign::kRight, false},
      {0, 2, 1, 0, TPageFormat::kRoleNotSet, true, TTextAlign::kCentre, false},
      {0, 7, 1, 0, TPageFormat::kRoleNotSet, true, TTextAlign::kCentre, false},
      {1, 2, 1, 0, TPageFormat::kRoleNotSet, false, TTextAlign::kCentre, false},
      {1, 2, 1, 1, TPageFormat::kRoleNotSet, true, TTextAlign::kCentre, false},
      {2, 2, 1, 1, TPageFormat::kRoleNotSet, false, TTextAlign::kCentre, false},
      // Inside: at the right margin of a left page, else at the left.
      {0, 3, 1, 1, TPageFormat::kRoleLeft, true, TTextAlign::kRight, false},
      {0, 3, 1, 2, TPageFormat::kRoleRight, true, TTextAlign::kLeft, false},
      {0, 3, 1, 2, TPageFormat::kRoleNotSet, true, TTextAlign::kLeft, false},
      // Outside: the reverse.
      {0, 4, 1, 1, TPageFormat::kRoleLeft, true, TTextAlign::kLeft, false},
      {0, 4, 1, 2, TPageFormat::kRoleHeader, true, TTextAlign::kRight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.show << " " << c.horizontal << " " << c.page << " " << c.role);
    const TPageNumberPlacement placement =
        GetPageNumberPlacement(c.show, c.horizontal, c.vertical, c.page, c.role);
    EXPECT_EQ(placement.shown, c.shown);
    // A hidden number has no place to compare, so align and atTop in those cases don't count.
    if (!c.shown) continue;
    EXPECT_EQ(placement.align, c.align);
    EXPECT_EQ(placement.atTop, c.atTop);
  }
}

TEST_F(LayoutTest, PagesDrawTheirNumberTitleAndComposer) {
  score().SetTitle("Sonata");
  score().SetComposer("Anon");
  CPart* part = MakePart(1, std::vector<int32_t>(14, 60000));
  part->SetName("Flute");
  part->SetParam(CScorePageLayout::kPartShowTitle, 1);
  part->SetParam(CScorePageLayout::kPartShowComposer, 1);
  // Shows in the title's expected height: top margin 4572, title band 4572 and this 100 make 9244.
  part->SetParam(CScorePageLayout::kPartTitleOffset, 100);
  MakePart(1, {1000});
  doc.SetPrefInt(nv::opt::kPageNumberShow, CScorePageLayout::kWithoutFirstPage);
  score().RelayoutParts(nullptr);
  nv::test::CRecordingLayoutPainter first;
  Pages(*part)[0]->Draw(first, nullptr, nullptr);
  EXPECT_EQ(first.Calls("number"), std::vector<std::string>{});
  EXPECT_EQ(first.Calls("title"), std::vector<std::string>{"title Sonata - Flute 2 9244"});
  // The composer stands at the lower end of its band: 4572 + 4572 + 3048 = 12192.
  EXPECT_EQ(first.Calls("composer"), std::vector<std::string>{"composer Anon 3 12192"});
  nv::test::CRecordingLayoutPainter second;
  Pages(*part)[1]->Draw(second, nullptr, nullptr);
  // Page index 1 prints as 2, and the number stands one margin above the end of the sheet: 100584
  // - 4572 = 96012.
  EXPECT_EQ(second.Calls("number"), std::vector<std::string>{"number 2 centre 96012"});
  EXPECT_EQ(second.Calls("title"), std::vector<std::string>{});
  EXPECT_EQ(second.GetOriginX(), 4572);
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheEditorsContextDecidesTheSheetMarginsAndLineMarks) {
  // Together the bars need 70000, more than the 68580 across, so the page gets the second line
  // that the mark check below uses.
  CPart* part = MakePart(1, {10000, 60000});
  score().RelayoutParts(part);
  CScorePageLayout& page = *Pages(*part)[0];
  struct Case {
    const char* name;
    bool margins, preview, picture, centred;
    // Whether the margin frame is expected. Rendering a picture and previewing loose leaves both
    // drop it even with margins on; the preview with kCenterOnPage draws it even with margins off.
    bool frame;
  };
  const Case cases[] = {
      {"margins shown", true, false, false, false, true},
      {"margins hidden", false, false, false, false, false},
      {"rendering a picture", true, false, true, false, false},
      {"full-page preview of loose leaves", true, true, false, false, false},
      {"full-page preview centred on the page", false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    part->GetPageFormats().SetLayoutKind(c.centred ? TPageFormatList::kCenterOnPage
                                                   : TPageFormatList::kLooseLeaf);
    nv::test::CTestEditContext context;
    context.margins = c.margins;
    context.preview = c.preview;
    context.picture = c.picture;
    nv::test::CRecordingLayoutPainter painter;
    page.Draw(painter, &context, nullptr);
    EXPECT_EQ(painter.Calls("sheet").size(), 1u);
    EXPECT_EQ(painter.Calls("margins").size(), c.frame ? 1u : 0u);
  }
  // Without a context (printing) neither sheet nor frame is drawn; the
  // current line carries the marks the context asks for.
  nv::test::CRecordingLayoutPainter printed;
  page.Draw(printed, nullptr, nullptr);
  EXPECT_TRUE(printed.Calls("sheet").empty());
  nv::test::CTestEditContext context;
  context.page = &page;
  context.line = page.GetLines()[1].get();
  context.marks[1] = true;
  nv::test::CRecordingLayoutPainter marked;
  page.Draw(marked, &context, nullptr);
  EXPECT_EQ(marked.Calls("mark"), std::vector<std::string>{"mark 1"});
}

TEST_F(LayoutTest, PagesFindTheStaffLineAtOrNearestToAPoint) {
  CPart* part = MakePart(2, {60000, 60000});
  score().RelayoutParts(part);
  CScorePageLayout& page = *Pages(*part)[0];
  nv::test::CRecordingLayoutPainter painter;
  // The staff lines get their tops and bottoms from the painter's rows, so the page is arranged
  // and the geometry updated before any search by point.
  page.Arrange(painter);
  page.UpdateStaffLineGeometry(painter);
  const CStaffLineLayout& lower = *page.GetLines()[0]->GetStaffLines()[1];
  const CStaffLineLayout& second = *page.GetLines()[1]->GetStaffLines()[0];
  // The painter's rows put the staves below each other; x is the origin.
  EXPECT_EQ(page.FindStaffLineAt({0, lower.GetTop() + 10}), &lower);
  EXPECT_EQ(page.FindStaffLineAt({0, lower.GetBottom() + 10}), nullptr);
  // The same point as above, in the gap between two lines: the exact search finds nothing there,
  // while this one takes the closer staff.
  EXPECT_EQ(page.FindNearestStaffLine({0, lower.GetBottom() + 10}), &lower);
  EXPECT_EQ(page.FindNearestStaffLine({0, second.GetTop() - 10}), &second);
  EXPECT_EQ(page.FindNearestStaffLine({0, 1000000}), page.GetLines()[1]->GetStaffLines()[1].get());
}

}  // namespace

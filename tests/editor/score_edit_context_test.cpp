// The score editor's current position, navigation, hover, scrolling, the
// bar-width snapshot and the dialog commands, over small parts laid out on
// Letter pages (68580 across for the bars).
#include "editor/score_edit_context.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>
#include <functional>

#include "../render/layout_fixture.h"
#include "editor/bar_width_snapshot.h"
#include "editor/insert_guide.h"
#include "editor/palette_set.h"
#include "editor/property_dialogs.h"
#include "editor/score_edit_view.h"
#include "editor/stem_voice_commands.h"
#include "model/bracket_table.h"
#include "notation/barline_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/rest_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"
#include "platform/profile_store.h"
#include "support/note_builder.h"

namespace {

using nv::test::LayoutTest;
using nv::test::SaveBytes;

// ScrollTo() only records the wish: visible stays as the test set it, so the scroll arithmetic
// works on fixed numbers. OpenNewWindow() hands out whatever context a test has put in newWindow,
// null by default.
class CFakeView : public IScoreEditView {
 public:
  CRect GetVisibleRect() const override { return visible; }
  void ScrollTo(CPoint point) override { scrolls.push_back(point); }
  bool IsImagePane() const override { return imagePane; }
  bool HasTwin() const override { return false; }
  bool IsPreviewActive() const override { return false; }
  void RepaintOverlay() override { ++overlayRepaints; }
  void Refresh() override {}
  void UpdateAllViews() override {}
  CScoreEditContext* OpenNewWindow() override { return newWindow; }

  CRect visible{0, 0, 800, 600};
  CScoreEditContext* newWindow = nullptr;
  std::vector<CPoint> scrolls;
  bool imagePane = false;
  int overlayRepaints = 0;
};

// Answers each dialog with the next script of its kind (Cancel when none
// is left) and keeps what it was shown.
class CScriptedDialogs : public IEditDialogs {
 public:
  template <class Form>
  using Script = std::function<bool(Form&)>;

  bool RunSliderProperties(TSliderPropertiesForm& form) override { return Run(sliders, form); }
  bool RunKeySignatureProperties(TKeySignatureForm& form) override { return Run(keys, form); }
  bool RunTimeSignatureProperties(TTimeSignatureForm& form) override { return Run(times, form); }
  bool RunBarlineProperties(TBarlineForm& form) override { return Run(barlines, form); }
  bool RunTupletProperties(TTupletForm& form) override { return Run(tuplets, form); }
  bool RunStaffProperties(TStaffPropertiesForm& form) override { return Run(staves, form); }
  bool RunGoTo(TGoToForm& form) override { return Run(goTos, form); }
  bool RunAddEmptyPages(TAddEmptyPagesForm& form) override { return Run(addPages, form); }
  bool RunDurationProperties(TDurationPropertiesForm& form) override {
    return Run(durations, form);
  }
  bool RunExpression(TExpressionForm& form) override { return Run(expressions, form); }
  bool RunBracketing(TBracketTable& table) override { return Run(brackets, table); }

  std::deque<Script<TSliderPropertiesForm>> sliders;
  std::deque<Script<TKeySignatureForm>> keys;
  std::deque<Script<TTimeSignatureForm>> times;
  std::deque<Script<TBarlineForm>> barlines;
  std::deque<Script<TTupletForm>> tuplets;
  std::deque<Script<TStaffPropertiesForm>> staves;
  std::deque<Script<TGoToForm>> goTos;
  std::deque<Script<TAddEmptyPagesForm>> addPages;
  std::deque<Script<TDurationPropertiesForm>> durations;
  std::deque<Script<TExpressionForm>> expressions;
  std::deque<Script<TBracketTable>> brackets;
  // Only these four kinds of form are logged; the other dialogs run their scripts without leaving
  // a copy.
  std::vector<TDurationPropertiesForm> shownDurations;
  std::vector<TSliderPropertiesForm> shownSliders;
  std::vector<TBarlineForm> shownBarlines;
  std::vector<TGoToForm> shownGoTos;

 private:
  // The form is logged before the script changes it, and also when no script is left, so a
  // cancelled run still shows what the dialog was given. The script is taken off the queue before
  // it runs; each one answers a single dialog.
  template <class Form>
  bool Run(std::deque<Script<Form>>& scripts, Form& form) {
    Remember(form);
    if (scripts.empty()) return false;
    Script<Form> script = std::move(scripts.front());
    scripts.pop_front();
    return script(form);
  }
  void Remember(const TSliderPropertiesForm& form) { shownSliders.push_back(form); }
  void Remember(const TBarlineForm& form) { shownBarlines.push_back(form); }
  void Remember(const TGoToForm& form) { shownGoTos.push_back(form); }
  void Remember(const TDurationPropertiesForm& form) { shownDurations.push_back(form); }
  // The catch-all for forms without a log: overload resolution prefers the plain functions above
  // where the type matches, so a new log needs a new overload here, or its forms are dropped
  // silently.
  template <class Form>
  void Remember(const Form&) {}
};

// A box that reacts to every tool.
class CAnyToolBox : public nv::test::CBoxChunk {
 public:
  using CBoxChunk::CBoxChunk;
  bool AcceptsTool(uint32_t, int32_t, uint32_t) const override { return true; }
};

// Gives each test its own options store, a file named after the test, so tests that change
// settings do not read each other's values, even in parallel runs. The score editor's context is
// built on first use and shares the fixture's palettes, dialogs, options and view.
class EditContextTest : public LayoutTest {
 public:
  EditContextTest()
      : storeFile_(std::filesystem::path(NV_TEST_BINARY_DIR) /
                   ("edit_context_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    ".conf")),
        store_(storeFile_),
        options_(store_) {
    RegisterProgramOptions(options_);
  }

  // A context over the score at zoom 100 (device = layout units).
  CScoreEditContext& Context() {
    // Built on the first call and kept, so a test can create its parts before the context exists;
    // later calls return the same object with its position and touched item.
    if (!context_) {
      context_ = std::make_unique<CScoreEditContext>(score(), manager(), &view);
      context_->SetPalettes(&palettes);
      context_->SetSettings(&options_);
      context_->SetDialogs(&dialogs);
      context_->SetZoom(100.0);
    }
    return *context_;
  }
  // Two wide bars, the first holding a box that takes any tool at its left
  // end; the context resolved on them and its line's staves laid out.
  CAnyToolBox* AddToolBoxAndResolve() {
    // The box covers the first 4000 units of the bar at full height, so hovering within them hits
    // it at whatever height.
    CPart* part = MakePart(1, {20000, 20000});
    auto* box = new CAnyToolBox(score().GetIdCounter()->NewId(), CRect(0, 0, 4000, INT_MAX));
    box->AttachToMeasure(part->GetSystemManager()->GetSystem(0)->GetMeasure(0));
    CScoreEditContext& context = Context();
    // Null means that no position was found; callers check for it before they use the staff lines.
    if (!context.EnsurePositionCurrent()) return nullptr;
    // The context hands out const lines; the staff lines are laid out here because the tests ask
    // for their rectangles next.
    const_cast<CSystemLineLayout*>(context.GetCurrentLine())->LayoutStaffLines(false);
    return box;
  }
  // Lines per page of the part, as laid out.
  static std::vector<int> LinesPerPage(const CPart& part) {
    std::vector<int> lines;
    for (const auto& page : Pages(part)) lines.push_back(static_cast<int>(page->GetLines().size()));
    return lines;
  }
  // The part's bars with a barline-free item for the staff line: its
  // rectangle is the line's first item.
  TDisplayListItem ItemFor(CChunk* chunk) {
    TDisplayListItem item;
    item.chunk = chunk;
    // Uses the current staff line, so the context's position must be resolved first; the tests
    // call EnsurePositionCurrent() before Touch().
    item.staffLine = const_cast<CStaffLineLayout*>(Context().GetCurrentStaffLine());
    return item;
  }
  int UndoSteps() { return doc.GetUndoHistory().CountUndoSteps(); }

  CFakeView view;
  CScriptedDialogs dialogs;
  nv::CPaletteSet palettes;

 protected:
  ~EditContextTest() override {
    context_.reset();
    std::error_code error;
    // The error_code form does not throw when the file cannot be removed, and an exception leaving
    // a destructor would end the program.
    std::filesystem::remove(storeFile_, error);
  }
  // The order matters: store_ is built from storeFile_ and options_ from store_, and the context,
  // declared last, goes before what it points to.
  std::filesystem::path storeFile_;
  nv::CProfileStore store_;
  IPropertiesOwner options_;
  std::unique_ptr<CScoreEditContext> context_;
};

// Fourteen bars that each fill a line: two pages.
constexpr int32_t kWholeLine = 60000;

TEST_F(EditContextTest, PositionClampsIntoAShrunkenLayout) {
  CPart* part = MakePart(1, std::vector<int32_t>(14, kWholeLine));
  part->Relayout();
  ASSERT_EQ(LinesPerPage(*part).size(), 2u);
  CScoreEditContext& context = Context();
  context.GoTo(CScoreEditContext::kGoToBar, 13);
  ASSERT_EQ(context.GetCurrentPageIndex(), 1);
  const int lastLine = LinesPerPage(*part).back() - 1;
  ASSERT_EQ(context.GetCurrentLineIndex(), lastLine);

  // The current line goes: its bar joins the line before it.
  part->GetSystemManager()->GetSystem(13)->SetWidth(1000);
  // 60000 + 1000 fits in the 68580 of a line, so bars 12 and 13 now share one and the context's
  // stored line index points past the last line until it is resolved again.
  part->Relayout();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const std::vector<int> lines = LinesPerPage(*part);
  EXPECT_EQ(context.GetCurrentPageIndex(), static_cast<int>(lines.size()) - 1);
  EXPECT_EQ(context.GetCurrentLineIndex(), lines.back() - 1);
  EXPECT_EQ(context.GetCurrentLine()->GetLastBar()->GetIndex(), 13);

  // A score whose pages all went leaves the position unresolved.
  CScore empty;
  // A score without parts has no page to clamp to: resolving fails, the page name falls back to
  // "?" and the current page is null.
  CScoreEditContext none(empty, manager(), nullptr);
  none.SetPalettes(&palettes);
  EXPECT_FALSE(none.EnsurePositionCurrent());
  EXPECT_EQ(none.GetPageName(), "?");
  EXPECT_EQ(none.GetCurrentPage(), nullptr);
}

TEST_F(EditContextTest, NavigationMovesAndEnablesByPosition) {
  CPart* first = MakePart(1, std::vector<int32_t>(14, kWholeLine));
  MakePart(1, {kWholeLine, kWholeLine});
  first->Relayout();
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const int firstPageLines = LinesPerPage(*first)[0];
  // Page indices run over all parts, so the count of the first part's pages is also the index of
  // the second part's first page.
  const int firstPartPages = static_cast<int>(LinesPerPage(*first).size());

  struct Case {
    const char* name;
    std::function<void()> go;
    int page, line;
    // previous/next system, page, part
    bool canPrevSystem, canNextSystem, canPrevPage, canNextPage, prevPart, nextPart;
  };
  const Case cases[] = {
      {"start", [] {}, 0, 0, false, true, false, true, false, true},
      {"next system", [&] { context.GoNextSystem(); }, 0, 1, true, true, false, true, false, true},
      {"previous system from a page's first line lands on the last line before",
       [&] {
         context.GoNextPage();
         context.GoPreviousSystem();
       },
       0, firstPageLines - 1, true, true, false, true, false, true},
      {"next system from a page's last line", [&] { context.GoNextSystem(); }, 1, 0, true, true,
       true, true, false, true},
      {"next part", [&] { context.GoNextPart(); }, firstPartPages, 0, true, true, true, false, true,
       false},
      {"last line of the last part", [&] { context.GoNextSystem(); }, firstPartPages, 1, true,
       false, true, false, true, false},
      {"previous part lands on its last page", [&] { context.GoPreviousPart(); },
       firstPartPages - 1, 0, true, true, true, true, false, true},
      {"go to the second part", [&] { context.GoTo(CScoreEditContext::kGoToPart, 1); },
       firstPartPages, 0, true, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.go();
    EXPECT_EQ(context.GetCurrentPageIndex(), c.page);
    EXPECT_EQ(context.GetCurrentLineIndex(), c.line);
    EXPECT_EQ(context.CanGoPreviousSystem(), c.canPrevSystem);
    EXPECT_EQ(context.CanGoNextSystem(), c.canNextSystem);
    EXPECT_EQ(context.CanGoPreviousPage(), c.canPrevPage);
    EXPECT_EQ(context.CanGoNextPage(), c.canNextPage);
    EXPECT_EQ(context.HasPreviousPart(), c.prevPart);
    EXPECT_EQ(context.HasNextPart(), c.nextPart);
  }
  // Every move scrolled to its line.
  EXPECT_GE(view.scrolls.size(), 7u);

  // Stepping past the last page leaves the index high until it resolves.
  context.GoTo(CScoreEditContext::kGoToPage, context.GetScorePageCount() - 1);
  EXPECT_TRUE(context.IsLastPage());
  // NextPage() only raises the index; the clamp is in EnsurePositionCurrent(), so between the two
  // calls the index equals the page count and must not be used to look up a page.
  context.NextPage();
  EXPECT_EQ(context.GetCurrentPageIndex(), context.GetScorePageCount());
  context.EnsurePositionCurrent();
  EXPECT_EQ(context.GetCurrentPageIndex(), context.GetScorePageCount() - 1);
}

TEST_F(EditContextTest, PagesStandWhereTheViewArrangesThem) {
  MakePart(1, std::vector<int32_t>(14, kWholeLine));
  MakePart(1, {kWholeLine});
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  // A second arrangement, built here from the same page sizes as a view would do; the context's
  // painter has to agree with it, or clicks would land on another page than the one drawn.
  nv::CScorePageArrangement viewArrangement;
  viewArrangement.Arrange(nv::CollectPageSizes(score()));
  ASSERT_EQ(viewArrangement.GetPages().size(), 3u);
  // SelectPageAt() returns whether the current page changed, hence false for page 0, which is
  // current from the start; the loop then leaves page 2 current for the checks below.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CRect rect = viewArrangement.GetPages()[static_cast<size_t>(i)].rect;
    EXPECT_EQ(context.GetPainter().GetRowRect(i), rect);
    EXPECT_EQ(context.GetScorePages()[static_cast<size_t>(i)]->GetScorePageIndex(), i);
    // A click in the page makes it current; the page origin follows.
    EXPECT_EQ(context.SelectPageAt(rect.CenterPoint()), i != 0);
    EXPECT_EQ(context.GetCurrentPageIndex(), i);
    EXPECT_EQ(context.GetPageOrigin(), rect.TopLeft());
  }
  EXPECT_EQ(context.GetCurrentPartIndex(), 1);
  EXPECT_FALSE(context.SelectPageAt({0, 0}));  // the grey around the pages
  EXPECT_EQ(context.GetCurrentPageIndex(), 2);
}

TEST_F(EditContextTest, ScrollToLineKeepsWhatIsVisibleAndCentresTheRest) {
  MakePart(2, std::vector<int32_t>(14, kWholeLine));
  CScoreEditContext& context = Context();
  context.GoTo(CScoreEditContext::kGoToBar, 5);
  const CRect line = context.GetLineRect();
  ASSERT_FALSE(line.IsRectEmpty());
  // Without a visible rectangle: the line's corner, offset across.
  CPoint target;
  ASSERT_TRUE(context.ComputeLineScroll(1000, nullptr, target));
  EXPECT_EQ(target, CPoint(line.left + 1000, line.top));

  // The view is three lines high, so two line heights are free; a sixth of that, a third of a
  // line, is what stands above a line that had to be scrolled to.
  const int32_t height = 3 * line.Height();
  const int32_t width = 20000;
  struct Case {
    const char* name;
    CRect visible;
    bool scrolls;
    CPoint target;
  };
  const int32_t keptLeft = line.left - 5000;
  const int32_t newLeft = line.left - width / 10;
  // Across and down are decided apart: a view starting 5000 left of the line keeps its left edge
  // even when it has to move down, and one that lies wholly to the left moves to a tenth of its
  // width (2000) before the line while its top stays. When nothing moves, the target is the
  // present corner and the result is false. The last view is half a line high, so no free height
  // can be shared out and the line's top goes to the view's top.
  const Case cases[] = {
      {"the line stands in the view",
       {keptLeft, line.top - 10, keptLeft + width, line.top - 10 + height},
       false,
       {keptLeft, line.top - 10}},
      {"the line is below the view: a sixth of the free height above it",
       {keptLeft, line.top - 2 * height, keptLeft + width, line.top - height},
       true,
       {keptLeft, line.top - (height - line.Height()) / 6}},
      {"the view is left of the line: its left edge moves",
       {line.left - 3 * width, line.top - 10, line.left - 2 * width, line.top - 10 + height},
       true,
       {newLeft, line.top - 10}},
      {"a view lower than the line shows its top",
       {keptLeft, line.bottom + 10, keptLeft + width, line.bottom + 10 + line.Height() / 2},
       true,
       {keptLeft, line.top}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPoint at;
    EXPECT_EQ(context.ComputeLineScroll(0, &c.visible, at), c.scrolls);
    EXPECT_EQ(at, c.target);
  }
}

TEST_F(EditContextTest, HoverTouchesTheItemUnderThePointer) {
  CAnyToolBox* box = AddToolBoxAndResolve();
  ASSERT_NE(box, nullptr);
  CScoreEditContext& context = Context();
  const CRect staff = context.GetStaffLineRect(context.GetCurrentStaffLine());
  ASSERT_FALSE(staff.IsRectEmpty());
  // At zoom 100 device and layout coordinates are the same, so the points can be taken straight
  // from the staff rectangle.
  auto at = [](int32_t x, int32_t y) {
    TScaledPoint point;
    point.SetFromDevice({x, y}, 100.0);
    return point;
  };
  const TScaledPoint onBox = at(staff.left + 2000, staff.top + 1);
  const TScaledPoint empty = at(staff.left + 30000, staff.top + 1);

  struct Case {
    const char* name;
    std::function<void()> setUp;
    TScaledPoint point;
    bool touched;
  };
  // The rows share one context, so what is touched, the tool and the mode carry over: empty space
  // drops the box in the second row, but with the Cluster tool in Insert mode the box from the row
  // before stays touched.
  const Case cases[] = {
      {"over the item", [] {}, onBox, true},
      {"over empty staff space", [] {}, empty, false},
      {"back over the item", [] {}, onBox, true},
      {"empty space keeps the note for the Cluster tool in Insert mode",
       [&] { palettes.SelectTool(nv::kToolCluster); }, empty, true},
      {"and drops it in another mode",
       [&] { palettes.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kSelect); }, empty,
       false},
      {"nothing is touched while the velocity graph is edited",
       [&] {
         context.ShowVelocityController();
         // ASSERT returns from this lambda alone; the loop goes on with the row's checks after a
         // failure.
         ASSERT_TRUE(context.IsOverController());
       },
       onBox, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    context.TrackHover(c.point, false, 0);
    EXPECT_EQ(context.GetTouchedItem() != nullptr, c.touched);
    if (c.touched) {
      EXPECT_EQ(context.GetTouchedItem()->chunk, box);
    }
  }
  // The image pane tracks nothing.
  view.imagePane = true;
  EXPECT_FALSE(context.TrackHover(onBox, true, 0));
}

// Records what the overlay paints.
class CRecordingCanvas : public IOverlayCanvas {
 public:
  // Each call is logged as a short word, with a width or a colour where it matters, so a test can
  // compare the kind and the order of what was painted in one go.
  void FrameRect(const CRect& rect, uint32_t, bool dotted) override {
    calls.push_back(std::string(dotted ? "band " : "frame ") + std::to_string(rect.Width()));
  }
  void Ellipse(const CRect&, uint32_t colour) override {
    calls.push_back("ghost " + std::to_string(colour));
  }
  void Line(CPoint, CPoint, uint32_t) override { calls.push_back("ledger"); }
  std::vector<std::string> calls;
};

TEST_F(EditContextTest, OverlayShowsTouchedItemGuideAndRubberBand) {
  CAnyToolBox* box = AddToolBoxAndResolve();
  ASSERT_NE(box, nullptr);
  CScoreEditContext& context = Context();
  const CRect staff = context.GetStaffLineRect(context.GetCurrentStaffLine());
  TScaledPoint point;
  point.SetFromDevice({staff.left + 2000, staff.top + 1}, 100.0);
  context.TrackHover(point, false, 0);
  ASSERT_NE(context.GetTouchedItem(), nullptr);

  CRecordingCanvas touched;
  context.PaintOverlay(touched);
  // 4000 is the width of the box: the frame goes around the touched item, not around its staff
  // line.
  EXPECT_EQ(touched.calls, std::vector<std::string>{"frame 4000"});

  // Takes the frame away first, so the second canvas holds only the guide and the rubber band.
  context.HighlightItem(context.GetTouchedItem(), false);
  context.GetInsertGuide().SetOn(true);
  context.GetInsertGuide().SetEraseSkip(0);
  context.GetInsertGuide().Move({staff.left, staff.top, 12});  // two ledger lines above
  context.SetRubberBand({10, 10, 110, 60});
  CRecordingCanvas rest;
  context.PaintOverlay(rest);
  // The ghost is painted before its ledger lines and the band last, on top. Step 12 needs ledger
  // lines at 10 and 12, 8421504 is the grey 0x808080, and 110 - 10 gives the band's 100.
  EXPECT_EQ(rest.calls,
            (std::vector<std::string>{"ghost 8421504", "ledger", "ledger", "band 100"}));
  const int repaints = view.overlayRepaints;
  context.ClearRubberBand();
  EXPECT_EQ(view.overlayRepaints, repaints + 1);
}

TEST_F(EditContextTest, BarWidthSnapshotScalesByTheLineAndStopsAtTheLastBar) {
  // Without staff labels the lines keep the page's whole width.
  doc.SetPrefInt(nv::opt::kPartNames, 3);
  // Line 1: 1001 + 59000; the page keeps 68580 for the bars.
  CPart* part = MakePart(1, {1001, 59000, kWholeLine, kWholeLine});
  // 1001 + 59000 = 60001 fits in a line and another 60000 does not, so the four bars make three
  // lines.
  CBarWidthSnapshot snapshot(nullptr, *part);
  snapshot.Capture();
  ASSERT_EQ(snapshot.GetLines().size(), 3u);
  const int32_t lineWidth = snapshot.GetLines()[0].lineWidth;
  ASSERT_GT(lineWidth, 0);
  const int32_t laidOut = snapshot.GetLines()[0].barWidths[0];

  // Unchanged lines: every bar is resized to its own width all the same.
  manager().Begin(1);
  // The result counts the lines that were rescaled, not their bars: 3 for four bars.
  EXPECT_EQ(snapshot.Rescale(manager()), 3);
  manager().End();
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(part->GetSystemManager()->GetSystem(0)->GetStoredWidth(), laidOut);

  // Two bars that fill the line exactly keep their widths when laid out;
  // the line then halves (its second bar moves to a line of its own) and
  // each bar gets half its width, truncated, never rounded.
  CPart* exact = MakePart(1, {1001, 67579});
  CBarWidthSnapshot halves(nullptr, *exact);
  halves.Capture();
  ASSERT_EQ(halves.GetLines().size(), 1u);
  EXPECT_EQ(halves.GetLines()[0].lineWidth, 68580);
  EXPECT_EQ(halves.GetLines()[0].barWidths, (std::vector<int32_t>{1001, 67579}));
  // Half of 68580 goes to the right margin at each page position, so the line is 34290 wide
  // wherever the page falls.
  for (int i = 0; i < TPageFormatList::kPositionCount; ++i) {
    TPageFormat format = exact->GetPageFormats().GetPositionFormat(i);
    format.rightMargin += 68580 / 2;
    exact->GetPageFormats().SetPositionFormat(i, format);
  }
  manager().Begin(1);
  halves.Rescale(manager());
  manager().End();
  // 1001 * 34290 / 68580 = 500.5 and 67579 halves to 33789.5; the two stored widths lose one unit
  // together, so they do not add up to the new line.
  EXPECT_EQ(exact->GetSystemManager()->GetSystem(0)->GetStoredWidth(), 500);
  EXPECT_EQ(exact->GetSystemManager()->GetSystem(1)->GetStoredWidth(), 33789);

  // Fewer bars than recorded: the records past the last bar are dropped.
  CBarWidthSnapshot shrinking(nullptr, *part);
  shrinking.Capture();
  manager().Begin(1);
  // Deleted from the back, so index 2 still names the same bar after the first deletion. Bars 2
  // and 3 had a line each, and their records have no bar left to write to.
  part->GetSystemManager()->GetSystem(3)->Delete(manager());
  part->GetSystemManager()->GetSystem(2)->Delete(manager());
  EXPECT_EQ(shrinking.Rescale(manager()), static_cast<int>(shrinking.GetLines().size()));
  manager().End();
  EXPECT_EQ(part->GetSystemManager()->GetSystemCount(), 2);
}

TEST_F(EditContextTest, InsertGuideShowsOnlyNearTheStaffAndHonoursItsSkips) {
  TInsertGuide guide;
  EXPECT_FALSE(guide.Draw({0, 0, 4}));  // off
  guide.SetOn(true);
  struct Case {
    int32_t step;
    bool shown;
    std::vector<int32_t> ledgers;
  };
  // The staff's lines stand at steps 0 to 8, and the ghost shows up to 11 steps beyond either end:
  // -11 and 19 are in, -12 and 20 are out. LedgerSteps() has no such limit and lists the even
  // steps from the staff outwards, so 19 stops at 18.
  const Case cases[] = {{-12, false, {-2, -4, -6, -8, -10, -12}},
                        {-11, true, {-2, -4, -6, -8, -10}},
                        {4, true, {}},
                        {19, true, {10, 12, 14, 16, 18}},
                        {20, false, {10, 12, 14, 16, 18, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    guide.SetEraseSkip(0);
    guide.Move({10, 10, c.step});
    EXPECT_EQ(guide.IsShown(), c.shown);
    EXPECT_EQ(TInsertGuide::LedgerSteps(c.step), c.ledgers);
  }
  // A button down skips one erase; a button up skips three draws' worth of
  // erasing before the ghost comes and goes again.
  guide.SetEraseSkip(1);
  EXPECT_FALSE(guide.Erase());
  EXPECT_EQ(guide.GetEraseSkip(), 0);
  guide.SetDrawSkip(2);
  // Each refused draw uses up one skip: with 2 set, two calls return false and the third draws.
  EXPECT_FALSE(guide.Draw({0, 0, 2}));
  EXPECT_FALSE(guide.Draw({0, 0, 2}));
  EXPECT_TRUE(guide.Draw({0, 0, 2}));
  guide.SetOn(false);
  EXPECT_FALSE(guide.IsShown());
}

// ------------------------------------------------------------- commands

class EditCommandTest : public EditContextTest {
 public:
  // Runs the command: with the dialog answered, one step whose undo and
  // redo give the saved bytes of before and after; cancelled, no step.
  void CheckOneStep(const char* name, const std::function<void()>& script,
                    const std::function<void()>& command) {
    SCOPED_TRACE(name);
    const int steps = UndoSteps();
    const nv::test::Bytes before = SaveBytes(score());
    command();  // no script queued: the dialog is cancelled
    EXPECT_EQ(UndoSteps(), steps) << "cancelled";
    EXPECT_EQ(SaveBytes(score()), before);
    // Queues the answer for the second run. The command runs twice in total, so the logs of shown
    // forms hold two entries and front() is the one from the cancelled run.
    script();
    command();
    ASSERT_EQ(UndoSteps(), steps + 1);
    const nv::test::Bytes after = SaveBytes(score());
    EXPECT_NE(after, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "") << "undo";
    // The step is left redone, so a caller can check the new values right after this returns, and
    // the next call adds to this one's result.
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), after), "") << "redo";
  }
  // SelectItem() is given a pointer to the member item_, so the item outlives this call; the next
  // Touch() overwrites it in place.
  void Touch(CChunk* chunk) {
    item_ = ItemFor(chunk);
    Context().SelectItem(&item_);
  }

 protected:
  TDisplayListItem item_;
};

TEST_F(EditCommandTest, PropertyDialogsShowTheirObjectAndWriteOneStep) {
  CPart* part = MakePart(1, {20000, 20000});
  CMeasure* measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  CMeasure* next = part->GetSystemManager()->GetSystem(1)->GetMeasure(0);
  manager().Begin(1);
  CHairpinChunkData* decrescendo =
      CreateHairpinWithUndo(manager(), measure, 0, next, 0x1000, CDynamicsChunkData::kDiminuendo);
  CHairpinChunkData* crescendo =
      CreateHairpinWithUndo(manager(), next, 0, next, 0x4000, CDynamicsChunkData::kCrescendo);
  CSlurChunkData* slur = CreateSlurWithUndo(manager(), measure, 0, next, 0x2000);
  manager().End();
  ASSERT_TRUE(decrescendo && crescendo && slur);
  ASSERT_TRUE(Context().EnsurePositionCurrent());

  Touch(decrescendo->GetStartMarker());
  CheckOneStep(
      "decrescendo hairpin",
      [&] {
        dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
          form.start = 90;
          form.end = 40;
          return true;
        });
      },
      [&] { Context().EditHairpinProperties(); });
  // The reference points into shownSliders and ends with the clear() further down; it is read only
  // before that.
  const TSliderPropertiesForm& shown = dialogs.shownSliders.front();
  // A falling hairpin offers its range from high to low, 105 to 50; the rising one uses the same
  // two settings the other way round, 50 to 105.
  EXPECT_EQ(shown.factoryStart, 105);
  EXPECT_EQ(shown.factoryEnd, 50);
  EXPECT_EQ(shown.larger, TSliderPropertiesForm::kStartLarger);
  EXPECT_EQ(shown.minimum, 10);
  EXPECT_EQ(shown.maximum, 127);
  EXPECT_EQ(decrescendo->GetBeginVelocity(), 90);
  EXPECT_EQ(decrescendo->GetEndVelocity(), 40);
  EXPECT_NE(crescendo->GetBeginVelocity(), 90);  // not applied to all

  Touch(slur->GetStartMarker());
  dialogs.shownSliders.clear();
  CheckOneStep(
      "slur",
      [&] {
        dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
          form.end = 40;
          return true;
        });
      },
      [&] { Context().EditSlurProperties(); });
  // A slur uses the end slider alone, with no label for the start, and offers to change all slurs
  // from the outset.
  EXPECT_TRUE(dialogs.shownSliders.front().applyAll);
  EXPECT_EQ(dialogs.shownSliders.front().startLabel, 0u);
  EXPECT_EQ(slur->GetExtensionPercent(), 40);

  // Reset and "for all future files" together: the entered values win.
  Touch(crescendo->GetStartMarker());
  dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
    form.start = 30;
    form.end = 120;
    form.reset = true;
    form.forFutureFiles = true;
    form.applyAll = true;
    return true;
  });
  Context().EditHairpinProperties();
  // A holds the low end and B the high end: the rising hairpin writes its start 30 to A and its
  // end 120 to B. The reset flag is set too but does not bring back the 50 and 105 it gives when
  // it stands alone below.
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityA), 30);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityB), 120);
  EXPECT_EQ(crescendo->GetBeginVelocity(), 30);
  EXPECT_EQ(decrescendo->GetBeginVelocity(), 90);  // another kind
  dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
    form.reset = true;
    return true;
  });
  Context().EditHairpinProperties();
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityA), 50);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityB), 105);

  // A falling hairpin keeps its range for future files the way it reads it
  // back: its start in the setting a rising one ends at.
  Touch(decrescendo->GetStartMarker());
  dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
    form.start = 100;
    form.end = 30;
    form.forFutureFiles = true;
    return true;
  });
  Context().EditHairpinProperties();
  // The falling hairpin writes crosswise: start 100 to B, end 30 to A. Read back, it gets 100 and
  // 30 again, and the rising one 30 and 100 from the same settings.
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityB), 100);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kDynamicsSpannerVelocityA), 30);
  dialogs.shownSliders.clear();
  // The order of this list is the order of shownSliders: index 0 is the falling hairpin, 1 the
  // rising one.
  for (CHairpinChunkData* hairpin : {decrescendo, crescendo}) {
    Touch(hairpin->GetStartMarker());
    Context().EditHairpinProperties();  // cancelled
  }
  ASSERT_EQ(dialogs.shownSliders.size(), 2u);
  EXPECT_EQ(dialogs.shownSliders[0].savedStart, 100);
  EXPECT_EQ(dialogs.shownSliders[0].savedEnd, 30);
  EXPECT_EQ(dialogs.shownSliders[1].savedStart, 30);
  EXPECT_EQ(dialogs.shownSliders[1].savedEnd, 100);
}

TEST_F(EditCommandTest, SymbolAndSignatureDialogsWriteOneStep) {
  CPart* part = MakePart(1, {20000, 20000, 20000});
  CSystemManager& bars = *part->GetSystemManager();
  CMeasure* measure = bars.GetSystem(0)->GetMeasure(0);
  // Both get symbol 10 but stand in different bars, so applying to all has to go beyond the
  // touched bar.
  auto* forte = new CDynaSymbolChunk(score().GetIdCounter()->NewId(), 10);
  forte->AttachToMeasure(measure);
  auto* otherForte = new CDynaSymbolChunk(score().GetIdCounter()->NewId(), 10);
  otherForte->AttachToMeasure(bars.GetSystem(1)->GetMeasure(0));
  auto* allegro = new CTempoSymbolChunk(score().GetIdCounter()->NewId(), 5);
  allegro->AttachToMeasure(measure);
  manager().Begin(1);
  CKeySignatureChunk* key = InsertKeySignatureWithUndo(manager(), manager().NewObjectId(),
                                                       bars.GetSystem(1)->GetMeasure(0));
  CTimeSignatureChunk* time =
      InsertTimeSignatureWithUndo(manager(), bars.GetSystem(1), manager().NewObjectId());
  CTupletChunkData* tuplet = CreateTupletWithUndo(manager(), measure, 0, measure, 0x2000);
  manager().End();
  ASSERT_TRUE(key && time && tuplet);
  ASSERT_TRUE(Context().EnsurePositionCurrent());

  struct Case {
    const char* name;
    CChunk* touched;
    std::function<void()> script;
    std::function<void()> command;
    std::function<void()> check;
  };
  // The expectations inside the scripts run while the dialog is open, so they see the form as the
  // command filled it in. check() runs after CheckOneStep() has redone the step and reads the new
  // values.
  const Case cases[] = {
      {"dynamic symbol, applied to every forte", forte,
       [&] {
         dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
           EXPECT_TRUE(form.applyAll);
           EXPECT_EQ(form.factoryEnd, 115);
           EXPECT_TRUE(form.showUncommonName);
           form.end = 100;
           form.uncommonName = "f!";
           return true;
         });
       },
       [&] { Context().EditDynamicProperties(); },
       [&] {
         EXPECT_EQ(forte->GetVolume(), 100);
         EXPECT_EQ(otherForte->GetVolume(), 100);
         EXPECT_EQ(forte->GetUncommonName(), "f!");
       }},
      {"tempo word set to none", allegro,
       [&] {
         dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
           EXPECT_EQ(form.factoryEnd, 150);
           EXPECT_EQ(form.minimum, 20);
           EXPECT_EQ(form.maximum, 400);
           form.none = true;
           form.forFutureFiles = true;
           return true;
         });
       },
       [&] { Context().EditTempoProperties(); },
       [&] {
         EXPECT_EQ(allegro->GetTempo(), 0);
         EXPECT_EQ(options_.GetSettingInt(nv::opt::kTempoWordFirst + 5), 0);
       }},
      {"key signature: three flats without courtesy", key,
       [&] {
         dialogs.keys.push_back([](TKeySignatureForm& form) {
           // Index 4 of the list comes out as 3 accidentals of kind 32, the flats.
           form.index = 4;
           form.hideCourtesy = true;
           return true;
         });
       },
       [&] { Context().EditKeySignatureProperties(); },
       [&] {
         EXPECT_EQ(key->GetCount(), 3);
         EXPECT_EQ(key->GetKind(), 32);
         EXPECT_FALSE(key->IsCourtesy());
       }},
      {"time signature", time,
       [&] {
         dialogs.times.push_back([](TTimeSignatureForm& form) {
           form.numerator = 3;
           form.denominator = 8;
           return true;
         });
       },
       [&] { Context().EditTimeSignatureProperties(); },
       [&] { EXPECT_EQ(time->GetNumerator(), 3); }},
      {"tuplet: a ratio below 1 becomes 1, the number alone", tuplet->GetStartMarker(),
       [&] {
         // 5 in the time of 0 is not kept: the 0 is raised to 1. With the number alone the label
         // is "5" and not a ratio.
         dialogs.tuplets.push_back([](TTupletForm& form) {
           form.count = 5;
           form.inTheTimeOf = 0;
           form.hideNumber = true;
           form.hideSymbol = true;
           return true;
         });
       },
       [&] { Context().EditTupletProperties(); },
       [&] {
         EXPECT_EQ(tuplet->GetCount(), 5);
         EXPECT_EQ(tuplet->GetInTheTimeOf(), 1);
         EXPECT_EQ(tuplet->GetLabel(), "5");
         EXPECT_TRUE(tuplet->IsHidden());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Touch(c.touched);
    CheckOneStep(c.name, c.script, c.command);
    c.check();
  }
  // A stored "None" is the tempo word's default again; "a tempo" resets to
  // "None" rather than to a number.
  auto* aTempo = new CTempoSymbolChunk(score().GetIdCounter()->NewId(), 9);
  aTempo->AttachToMeasure(measure);
  // Word 9 reads and writes this setting: 140 comes back as savedEnd, and its reset stores 0,
  // which stands for none.
  options_.SetSettingInt(nv::opt::kLastTempoWordKind, 140);
  Touch(allegro);
  dialogs.shownSliders.clear();
  Context().EditTempoProperties();  // cancelled
  Touch(aTempo);
  dialogs.sliders.push_back([](TSliderPropertiesForm& form) {
    form.reset = true;
    return true;
  });
  Context().EditTempoProperties();
  // Index 0 is allegro from the cancelled run, index 1 the other word. Allegro's stored 0 reads
  // back as savedNone, though its factory value is a number, 150.
  ASSERT_EQ(dialogs.shownSliders.size(), 2u);
  EXPECT_TRUE(dialogs.shownSliders[0].savedNone);
  EXPECT_FALSE(dialogs.shownSliders[0].factoryNone);
  EXPECT_FALSE(dialogs.shownSliders[1].savedNone);
  EXPECT_EQ(dialogs.shownSliders[1].savedEnd, 140);
  EXPECT_TRUE(dialogs.shownSliders[1].factoryNone);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kLastTempoWordKind), 0);

  // Nothing touched: nothing opens.
  Context().SelectItem(nullptr);
  // Two ways to have nothing: no item at all, and an item whose chunk is null. The commands must
  // cope with the second without looking into the chunk.
  Touch(nullptr);
  Context().EditTupletProperties();
  Context().EditDynamicProperties();
  EXPECT_TRUE(dialogs.sliders.empty());
}

// Four bars: the touched 3:2 tuplet in bar 1, a 5:4 one in bar 2, a 3:2
// one in bar 4 past an empty bar, and a 3:2 one inserted last but standing
// first, in bar 0.
TEST_F(EditCommandTest, TupletPropertiesReachOnlyTupletsOfTheNewRatio) {
  // Five bars are made; bar 3 holds no tuplet, so reaching the one in bar 4 means going on past an
  // empty bar.
  CPart* part = MakePart(1, std::vector<int32_t>(5, 12000));
  CSystemManager& bars = *part->GetSystemManager();
  auto at = [&](int bar) { return bars.GetSystem(bar)->GetMeasure(0); };
  manager().Begin(1);
  CTupletChunkData* touched = CreateTupletWithUndo(manager(), at(1), 0, at(1), 0x2000);
  CTupletChunkData* quintuplet = CreateTupletWithUndo(manager(), at(2), 0, at(2), 0x2000);
  CTupletChunkData* later = CreateTupletWithUndo(manager(), at(4), 0, at(4), 0x2000);
  // Created last but placed in bar 0, so the order of creation and the order in the score
  // disagree; a reach "from here on" must follow the score.
  CTupletChunkData* earlier = CreateTupletWithUndo(manager(), at(0), 0, at(0), 0x2000);
  manager().End();
  ASSERT_TRUE(touched && quintuplet && later && earlier);
  for (CTupletChunkData* tuplet : {touched, later, earlier}) tuplet->SetRatio(3, 2, "3:2");
  quintuplet->SetRatio(5, 4, "5:4");
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  Touch(touched->GetStartMarker());

  // Same ratio, number alone, hidden from here on.
  CheckOneStep(
      "relabel and hide the later ones",
      [&] {
        // The two reach fields are independent and 1 does not mean the same in both: ratioApply 1
        // takes in the whole score, so the tuplet in bar 0 is relabelled too, while hiddenApply 1
        // goes from the touched one onwards and leaves bar 0 visible.
        dialogs.tuplets.push_back([](TTupletForm& form) {
          form.hideNumber = true;
          form.hideSymbol = true;
          form.ratioApply = 1;
          form.hiddenApply = 1;
          return true;
        });
      },
      [&] { Context().EditTupletProperties(); });
  struct Expected {
    CTupletChunkData* tuplet;
    int32_t count;
    const char* label;
    bool hidden;
  };
  auto check = [](std::initializer_list<Expected> rows) {
    for (const Expected& row : rows) {
      SCOPED_TRACE(row.label);
      EXPECT_EQ(row.tuplet->GetCount(), row.count);
      EXPECT_EQ(row.tuplet->GetLabel(), row.label);
      EXPECT_EQ(row.tuplet->IsHidden(), row.hidden);
    }
  };
  check({{touched, 3, "3", true},
         {later, 3, "3", true},
         {earlier, 3, "3", false},
         {quintuplet, 5, "5:4", false}});

  // A new ratio with "All symbols" changes this tuplet alone and relabels
  // the ones that already had it.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  // The undo took the labels back to "3:2" and "5:4", so the check below can tell which tuplets
  // were relabelled.
  Touch(touched->GetStartMarker());
  dialogs.tuplets.push_back([](TTupletForm& form) {
    form.count = 5;
    form.inTheTimeOf = 4;
    form.hideNumber = true;
    form.ratioApply = 1;
    return true;
  });
  Context().EditTupletProperties();
  // The reach goes by the ratio just entered, not by the old one: the 5:4 tuplet in bar 2 is
  // relabelled "5", and the 3:2 tuplets, which matched the touched one before, keep "3:2".
  check({{touched, 5, "5", false},
         {quintuplet, 5, "5", false},
         {later, 3, "3:2", false},
         {earlier, 3, "3:2", false}});
}

TEST_F(EditCommandTest, BarlineRowsFollowTheKind) {
  CPart* part = MakePart(1, {20000, 20000});
  CBarlineChunk* barline = part->GetSystemManager()->GetSystem(0)->GetBarline(false);
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  Touch(barline);
  struct Case {
    int32_t kind;
    bool repeatEnabled;
  };
  // Kinds 4, 6 and 8 offer the repeat fields and 1 and 5 do not. The kind is set directly and
  // stays at 8 after the loop, so the step below edits a barline with the repeat fields enabled.
  for (const Case& c :
       {Case{1, false}, Case{4, true}, Case{5, false}, Case{6, true}, Case{8, true}}) {
    SCOPED_TRACE(c.kind);
    barline->SetParam(CBarlineChunk::kParamKind, c.kind);
    dialogs.shownBarlines.clear();
    Context().EditBarlineProperties();  // cancelled
    ASSERT_EQ(dialogs.shownBarlines.size(), 1u);
    EXPECT_EQ(dialogs.shownBarlines[0].repeatEnabled, c.repeatEnabled);
  }
  CheckOneStep(
      "barline",
      [&] {
        dialogs.barlines.push_back([](TBarlineForm& form) {
          form.invisible = true;
          // The index chosen in the list is stored as it is, 2 for 2, in the break parameter.
          form.pageLayoutIndex = 2;
          return true;
        });
      },
      [&] { Context().EditBarlineProperties(); });
  EXPECT_EQ(barline->GetParam(CBarlineChunk::kParamHidden), 1);
  EXPECT_EQ(barline->GetParam(CBarlineChunk::kParamBreak), 2);
}

TEST_F(EditCommandTest, StaffPropertiesActOnTheChosenRange) {
  CPart* part = MakePart(2, std::vector<int32_t>(6, 10000));
  CSystemManager& bars = *part->GetSystemManager();
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  auto run = [&] {
    CScoreEditContext& context = Context();
    part->Relayout();  // as the view does after undo and redo
    ASSERT_TRUE(context.EnsurePositionCurrent());
    // Taken after the relayout, because a line or staff line pointer from an earlier layout may no
    // longer be valid.
    CSystemLineLayout* line = const_cast<CSystemLineLayout*>(context.GetCurrentLine());
    context.EditStaffProperties(bars.GetStaff(1), line->GetStaffLines()[1].get(), line);
  };
  CheckOneStep(
      "two bars a line in the whole part",
      [&] {
        dialogs.staves.push_back([](TStaffPropertiesForm& form) {
          // The command was given a staff line, so the form reports a hit; two bars a line over
          // the entire part turn six bars into lines starting at 0, 2 and 4.
          EXPECT_TRUE(form.staffLineHit);
          form.range = TStaffPropertiesForm::kEntirePart;
          form.setMeasureCount = true;
          form.measureCount = 2;
          return true;
        });
      },
      run);
  part->Relayout();
  EXPECT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0, 2, 4}}));

  CheckOneStep(
      "the staff hidden in the current line",
      [&] {
        dialogs.staves.push_back([](TStaffPropertiesForm& form) {
          form.range = TStaffPropertiesForm::kCurrentLine;
          form.visibility = TStaffPropertiesForm::kHidden;
          return true;
        });
      },
      run);
  // The current line holds bars 0 and 1 since the step before, so only those two go, and only in
  // the second staff.
  const std::vector<bool> shown = {false, false, true, true, true, true};
  for (int bar = 0; bar < 6; ++bar) {
    EXPECT_EQ(bars.GetStaff(1)->GetMeasure(bar)->IsShown(), shown[static_cast<size_t>(bar)]) << bar;
    EXPECT_TRUE(bars.GetStaff(0)->GetMeasure(bar)->IsShown()) << bar;
  }
}

TEST_F(EditCommandTest, OssiaInsertsAStaffWithARegionInTheClickedBar) {
  CPart* part = MakePart(1, {20000, 20000});
  CSystemManager& bars = *part->GetSystemManager();
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CRect staff = context.GetStaffLineRect(context.GetCurrentStaffLine());
  // Three quarters across two equal bars falls in the middle of the second one.
  TScaledPoint inSecondBar;
  inSecondBar.SetFromDevice({staff.left + staff.Width() * 3 / 4, staff.top + 2}, 100.0);

  const nv::test::Bytes before = SaveBytes(score());
  const int steps = UndoSteps();
  ASSERT_TRUE(context.OnCommand(33213, 0, &inSecondBar));
  ASSERT_EQ(UndoSteps(), steps + 1);
  ASSERT_EQ(bars.GetStaffCount(), 2);
  // The new staff may come before or after the normal one, so it is found by its kind and not by
  // an index.
  const CStaff* ossia =
      bars.GetStaff(0)->GetKind() == CStaff::kOssiaAbove ? bars.GetStaff(0) : bars.GetStaff(1);
  EXPECT_EQ(ossia->GetKind(), CStaff::kOssiaAbove);
  ASSERT_EQ(ossia->GetSpanners().size(), 1u);
  const CLongChunkData& region = *ossia->GetSpanners()[0];
  ASSERT_TRUE(region.GetStartMarker() && region.GetEndMarker());
  EXPECT_EQ(region.GetStartMarker()->GetMeasure()->GetBarIndex(), 1);
  EXPECT_TRUE(ossia->GetMeasure(1)->IsShown());
  const nv::test::Bytes after = SaveBytes(score());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "") << "undo";
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), after), "") << "redo";

  // "Remove" at a point of the ossia staff line takes the region and, with
  // its last region, the staff; at the normal staff it is not offered.
  part->Relayout();
  // The layout has to be renewed before the search: the ossia staff line exists only in a layout
  // made after the insertion.
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CStaffLineLayout* ossiaLine = nullptr;
  for (const auto& staffLine : context.GetCurrentLine()->GetStaffLines())
    if (staffLine->IsOssia()) ossiaLine = staffLine.get();
  ASSERT_NE(ossiaLine, nullptr);
  const CRect ossiaRect = context.GetStaffLineRect(ossiaLine);
  TScaledPoint onRegion;
  onRegion.SetFromDevice({ossiaRect.left + ossiaRect.Width() * 3 / 4, ossiaRect.top + 2}, 100.0);
  ASSERT_TRUE(context.OnCommand(33215, 0, &onRegion));
  // The insertion is in place again after the redo and counts as one; the removal of region and
  // staff adds a single step.
  EXPECT_EQ(UndoSteps(), steps + 2);
  EXPECT_EQ(bars.GetStaffCount(), 1);
  // Starts true so that the false below must have been written by the call.
  bool enabled = true;
  ASSERT_TRUE(context.OnUpdateCommand(33215, enabled));
  EXPECT_FALSE(enabled);
}

TEST_F(EditCommandTest, AddEmptyPagesAppendsLinesOfEqualBars) {
  CPart* part = MakePart(1, {20000, 20000});
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  CheckOneStep(
      "add empty pages",
      [&] {
        dialogs.addPages.push_back([](TAddEmptyPagesForm& form) {
          EXPECT_EQ(form.systems, 1);
          EXPECT_EQ(form.measuresPerSystem, 2);
          form.systems = 2;
          form.measuresPerSystem = 4;
          return true;
        });
      },
      [&] { Context().AddEmptyPages(); });
  // 2 bars were there and 2 lines of 4 are added, which makes 10; the new ones are 2 to 9, each
  // 68580 / 4 = 17145 wide.
  ASSERT_EQ(part->GetSystemCount(), 10);
  part->Relayout();
  // Each new line's width shared by four bars.
  const int32_t width = 68580 / 4;
  for (int bar = 2; bar < 10; ++bar)
    EXPECT_EQ(part->GetSystemManager()->GetSystem(bar)->GetStoredWidth(), width) << bar;
}

TEST_F(EditCommandTest, SelectionCommandsActOnTheCurrentPart) {
  MakePart(1, {20000});
  CPart* second = MakePart(1, {20000});
  CScoreEditContext& context = Context();
  context.GoTo(CScoreEditContext::kGoToPart, 1);
  ASSERT_EQ(context.GetCurrentPart(), second);
  const int steps = UndoSteps();
  // Flip stems with nothing selected: taken, and no step is left.
  EXPECT_TRUE(context.OnCommand(32837));
  EXPECT_EQ(UndoSteps(), steps);
  // The return value says that the command belongs to the editor, not that it did something: the
  // flip above gave true without a step.
  EXPECT_FALSE(context.OnCommand(32777)) << "not a command of the editor";
}

TEST_F(EditCommandTest, GoToDialogOffersEveryChoiceAndPresetsTheStatusBarOne) {
  MakePart(1, std::vector<int32_t>(14, kWholeLine));
  MakePart(1, {kWholeLine});
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  dialogs.goTos.push_back([](TGoToForm& form) {
    // The form counts from 1 and the context from 0: page 3 is index 2, the single page of the
    // second part, so the current part changes as well.
    form.value = 3;
    return true;
  });
  context.ShowGoToDialog(TGoToForm::kPage);
  ASSERT_EQ(dialogs.shownGoTos.size(), 1u);
  const TGoToForm& shown = dialogs.shownGoTos[0];
  EXPECT_EQ(shown.choice, TGoToForm::kPage);
  // The three entries are the part, the page and the bar. The upper bounds are 2 parts, 3 pages
  // over the whole score and 14 bars, those of the current part alone, not all 15.
  EXPECT_EQ(shown.current, (std::array<int32_t, 3>{1, 1, 1}));
  EXPECT_EQ(shown.upper, (std::array<int32_t, 3>{2, 3, 14}));
  EXPECT_TRUE(shown.newWindowAvailable) << "a window with a view can open another";
  EXPECT_EQ(context.GetCurrentPageIndex(), 2);
  EXPECT_EQ(context.GetCurrentPartIndex(), 1);
  // Without a preset the dialog opens on the last choice.
  context.ShowGoToDialog();
  EXPECT_EQ(dialogs.shownGoTos.back().choice, TGoToForm::kPage);
  // The status bar's panes post the command with their choice in the
  // flags; the choice is remembered even when the dialog is cancelled.
  for (const auto& [flags, choice] : {std::pair{0x100u, 0}, {0x200u, 1}, {0x300u, 2}, {0u, 2}}) {
    SCOPED_TRACE(flags);
    // The choice is in the second byte, one higher than its index: 0x100 gives 0, 0x200 gives 1
    // and 0x300 gives 2. 0 means no choice was sent, so the last one, 2, opens again.
    EXPECT_TRUE(context.OnCommand(32876, flags));
    EXPECT_EQ(dialogs.shownGoTos.back().choice, choice);
  }
  // A second window: the dialog's new-window box runs the Go To there.
  CScoreEditContext other(score(), manager(), nullptr);
  view.newWindow = &other;
  dialogs.goTos.push_back([](TGoToForm& form) {
    form.choice = TGoToForm::kPart;
    form.value = 2;
    form.newWindow = true;
    return true;
  });
  // Brings the first window back to part 0; it stood in the second part after the jump to page 3,
  // and the last check could not tell whether it had moved.
  context.GoTo(CScoreEditContext::kGoToPage, 0);
  context.ShowGoToDialog();
  EXPECT_EQ(other.GetCurrentPartIndex(), 1);
  EXPECT_EQ(context.GetCurrentPartIndex(), 0);
}

TEST_F(EditCommandTest, DurationPropertiesShowTheObjectAndWriteOneStep) {
  CPart* part = MakePart(1, {20000, 20000});
  CMeasure& measure = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CStemChunk* eighth = nv::test::AddChord(direct, measure, 0, 0, 5, {{4}});
  CStemChunk* quarter = nv::test::AddChord(direct, measure, 0x2000, 0, 4, {{2}});
  CRestChunk* rest = nv::test::AddRest(direct, measure, 0x4000, 0, 4);
  ASSERT_TRUE(eighth && quarter && rest);
  // The staccato flag is set on the eighth only, so its dialog has that tab present, and the
  // quarter shows later that "apply to all" also reaches stems without the mark.
  TStemArticulations record = eighth->GetArticulations();
  record[TStemArticulations::kStaccato] = 1;
  eighth->SetArticulations(record);
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  using Tab = TDurationPropertiesForm::TTab;

  Touch(eighth->GetNotes().front());
  CheckOneStep(
      "note: quarter, dotted, staccato shorter, a sharp above",
      [&] {
        dialogs.durations.push_back([](TDurationPropertiesForm& form) {
          // The form's note values are one below the stem's codes: the eighth with code 5 is shown
          // as 4, and 3 here gives code 4, a quarter.
          form.duration = 3;
          form.dots = 1;
          form.tabs[Tab::kStaccato].value = 70;
          form.tabs[Tab::kStaccato].forFutureFiles = true;
          form.accidentalUp = 1;
          return true;
        });
      },
      [&] { Context().EditDurationProperties(); });
  // The form of the cancelled run, before the script changed it; the reference ends at the clear()
  // below.
  const TDurationPropertiesForm& note = dialogs.shownDurations.front();
  EXPECT_TRUE(note.isNote);
  EXPECT_TRUE(note.showHeadStyle);
  EXPECT_EQ(note.duration, 4);
  EXPECT_TRUE(note.tabs[Tab::kStaccato].present);
  EXPECT_FALSE(note.tabs[Tab::kTenuto].present);
  EXPECT_EQ(note.tabs[Tab::kStaccato].factory, 50);
  EXPECT_EQ(note.tabs[Tab::kTenuto].factory, 30);
  EXPECT_EQ(note.tabs[Tab::kTenuto].minimum, 105);
  EXPECT_EQ(eighth->GetDurationCode(), 4);
  EXPECT_EQ(eighth->GetDots(), 1);
  EXPECT_EQ(eighth->GetProperty(CStemChunk::kPropStaccatoLength), 70);
  // accidentalUp ends up in the articulation record as kOrnamentAbove, not in a property of its
  // own.
  EXPECT_EQ(eighth->GetArticulations()[TStemArticulations::kOrnamentAbove], 1);
  EXPECT_EQ(options_.GetSettingInt(nv::opt::kStemArticulation1), 70);

  // A rest offers the fermata tab alone; an absent articulation is not
  // written even when its slider moved.
  dialogs.shownDurations.clear();
  Touch(rest);
  const int steps = UndoSteps();
  dialogs.durations.push_back([](TDurationPropertiesForm& form) {
    form.tabs[Tab::kFermata].value = 80;
    return true;
  });
  Context().EditDurationProperties();
  const TDurationPropertiesForm& shownRest = dialogs.shownDurations.front();
  EXPECT_FALSE(shownRest.isNote);
  EXPECT_FALSE(shownRest.showHeadStyle);
  EXPECT_TRUE(shownRest.tabs[Tab::kFermata].shown);
  for (int kind : {Tab::kStaccato, Tab::kTenuto, Tab::kAccents})
    EXPECT_FALSE(shownRest.tabs[static_cast<size_t>(kind)].shown) << kind;
  EXPECT_NE(rest->GetProperty(CDurationChunk::kPropFermataTempo), 80);
  EXPECT_EQ(UndoSteps(), steps) << "nothing changed, no step";

  // Apply to all: every stem of the score takes the staccato length.
  Touch(eighth->GetNotes().front());
  dialogs.durations.push_back([](TDurationPropertiesForm& form) {
    form.tabs[Tab::kStaccato].value = 40;
    form.tabs[Tab::kStaccato].applyAll = true;
    return true;
  });
  Context().EditDurationProperties();
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(quarter->GetProperty(CStemChunk::kPropStaccatoLength), 40);
  EXPECT_EQ(eighth->GetProperty(CStemChunk::kPropStaccatoLength), 40);
}

TEST_F(EditCommandTest, DurationChangeRebeamsItsMeasureInTheSameStepWithAutoBeaming) {
  CPart* part = MakePart(1, {21000});
  CMeasure& measure = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  std::vector<CStemChunk*> eighths;
  for (MeasurePos position : {0, 0x2000, 0x4000, 0x6000})
    eighths.push_back(nv::test::AddChord(direct, measure, position, 0, 5, {{4}}));
  manager().Begin(1);
  // Beams the four eighths beforehand, which gives the dialog's command an existing beam to break
  // up.
  RunRhythmFollowUps(manager(), measure, nv::edit_mode::kAutoBeaming);
  manager().End();
  ASSERT_NE(eighths[1]->GetBeam(), nullptr);
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  // The command reads automatic beaming from the palettes' mode; the mask limits the change to
  // that bit.
  palettes.SetModeFlags(nv::edit_mode::kAutoBeaming, nv::edit_mode::kAutoBeaming);
  Touch(eighths[1]->GetNotes().front());
  CheckOneStep(
      "the second eighth a quarter",
      [&] {
        dialogs.durations.push_back([](TDurationPropertiesForm& form) {
          form.duration = 3;
          return true;
        });
      },
      [&] { Context().EditDurationProperties(); });
  // The quarter cannot carry a beam and leaves the first eighth without a neighbour, so both lose
  // theirs; the last two remain joined.
  EXPECT_EQ(eighths[1]->GetBeam(), nullptr);
  EXPECT_EQ(eighths[0]->GetBeam(), nullptr);
  ASSERT_NE(eighths[2]->GetBeam(), nullptr);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_NE(eighths[1]->GetBeam(), nullptr) << "undo gives the beam back";
}

TEST_F(EditCommandTest, ExpressionDialogInsertsOrChangesTheText) {
  CPart* part = MakePart(1, {20000, 20000});
  CMeasure* second = part->GetSystemManager()->GetSystem(1)->GetMeasure(0);
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  // Reads the bar afresh on each call, so it shows what the bar holds after undo and redo.
  auto expressions = [&] {
    std::vector<CExpressionChunk*> found;
    for (CMeasureChunk* chunk : second->GetChunks())
      if (auto* expression = dynamic_cast<CExpressionChunk*>(chunk)) found.push_back(expression);
    return found;
  };
  CheckOneStep(
      "new expression in the second bar",
      [&] {
        dialogs.expressions.push_back([](TExpressionForm& form) {
          EXPECT_EQ(form.text, "");
          form.text = "dolce";
          return true;
        });
      },
      [&] {
        // Three quarters along the line (zoom 100: device = layout).
        const CRect staff = Context().GetStaffLineRect(Context().GetCurrentStaffLine());
        // 3/4 of the width falls in the second of two equal bars. Null asks for a new expression,
        // a chunk for a change of that one.
        Context().EditExpression(staff.Width() * 3 / 4, nullptr);
      });
  ASSERT_EQ(expressions().size(), 1u);
  CExpressionChunk* dolce = expressions()[0];
  EXPECT_EQ(dolce->GetUncommonName(), "dolce");
  CheckOneStep(
      "the text changed",
      [&] {
        dialogs.expressions.push_back([](TExpressionForm& form) {
          EXPECT_EQ(form.text, "dolce");
          form.text = "espressivo";
          return true;
        });
      },
      [&] { Context().EditExpression(0, dolce); });
  EXPECT_EQ(dolce->GetUncommonName(), "espressivo");
  // An emptied text changes nothing.
  const int steps = UndoSteps();
  dialogs.expressions.push_back([](TExpressionForm& form) {
    form.text.clear();
    return true;
  });
  Context().EditExpression(0, dolce);
  EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(EditCommandTest, BracketingDialogWritesTheChangedStavesAsOneStep) {
  CPart* part = MakePart(3, {20000});
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  CheckOneStep(
      "brace the lower two staves",
      [&] {
        dialogs.brackets.push_back([](TBracketTable& table) {
          EXPECT_EQ(table.GetCount(), 3);
          // OR keeps the flags that are already there. 0x700 masks the three bits in play: 0x300
          // on the upper staff of the brace and 0x500 on the lower share 0x100, and staff 0 has
          // none.
          table.SetFlags(1, table.GetFlags(1) | 0x300);
          table.SetFlags(2, table.GetFlags(2) | 0x500);
          return true;
        });
      },
      [&] { Context().OnCommand(32945); });
  EXPECT_EQ(part->GetSystemManager()->GetStaff(1)->GetBracketing() & 0x700, 0x300u);
  EXPECT_EQ(part->GetSystemManager()->GetStaff(2)->GetBracketing() & 0x700, 0x500u);
  EXPECT_EQ(part->GetSystemManager()->GetStaff(0)->GetBracketing() & 0x700, 0u);
}

// The structure commands reach their command functions through the
// editor's dispatch: each is one step and enabled as the position allows.
TEST_F(EditCommandTest, StructureCommandsAreRoutedAndEnabledByThePosition) {
  CPart* first = MakePart(1, {20000, 20000});
  CPart* second = MakePart(2, {20000, 20000, 20000});
  CScoreEditContext& context = Context();
  context.GoTo(CScoreEditContext::kGoToPart, 1);
  ASSERT_EQ(context.GetCurrentPart(), second);
  auto enabled = [&](uint32_t command) {
    // Starts false, so a command the editor does not know fails twice: by the return value and by
    // staying off.
    bool on = false;
    EXPECT_TRUE(context.OnUpdateCommand(command, on)) << command;
    return on;
  };
  struct Case {
    uint32_t command;
    const char* name;
    std::function<void()> check;
  };
  // Each row counts from the same three bars and two staves, since the loop undoes each command
  // before the next.
  const Case cases[] = {
      {32830, "insert system below", [&] { EXPECT_EQ(second->GetSystemCount(), 4); }},
      {32827, "insert system above", [&] { EXPECT_EQ(second->GetSystemCount(), 4); }},
      {32833, "remove the line", [&] { EXPECT_EQ(second->GetSystemCount(), 1); }},
      {32917, "insert staff above",
       [&] { EXPECT_EQ(second->GetSystemManager()->GetStaffCount(), 3); }},
      {32919, "insert staff below",
       [&] { EXPECT_EQ(second->GetSystemManager()->GetStaffCount(), 3); }},
      {32921, "remove staff",
       [&] {
         // Counts the staves shown in bar 0 instead of the staves of the part, as removing a staff
         // may leave it in place hidden.
         int shown = 0;
         for (int s = 0; s < second->GetSystemManager()->GetStaffCount(); ++s)
           shown += second->GetSystemManager()->GetStaff(s)->GetMeasure(0)->IsShown() ? 1 : 0;
         EXPECT_EQ(shown, 1);
       }},
  };
  for (const Case& c : cases) {
    // Each row starts at the second part, wherever the row before left the position.
    context.GoTo(CScoreEditContext::kGoToPart, 1);
    EXPECT_TRUE(enabled(c.command)) << c.name;
    SCOPED_TRACE(c.name);
    const nv::test::Bytes before = SaveBytes(score());
    const int steps = UndoSteps();
    EXPECT_TRUE(context.OnCommand(c.command));
    ASSERT_EQ(UndoSteps(), steps + 1);
    c.check();
    const nv::test::Bytes after = SaveBytes(score());
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "") << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), after), "") << "redo";
    // Undone for the second time so that the next row starts from the original score; the layout
    // is rebuilt to match.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    score().RelayoutParts(nullptr);
  }
  EXPECT_FALSE(enabled(33215)) << "not an ossia staff";
  EXPECT_TRUE(enabled(32831)) << "two parts";
  // The part goes; the one before it becomes current, and a single part
  // cannot go.
  const int steps = UndoSteps();
  EXPECT_TRUE(context.OnCommand(32831));
  EXPECT_EQ(UndoSteps(), steps + 1);
  ASSERT_EQ(score().GetPartCount(), 1);
  EXPECT_EQ(context.GetCurrentPart(), first);
  EXPECT_EQ(context.GetCurrentPartIndex(), 0);
  EXPECT_FALSE(enabled(32831));
  EXPECT_FALSE(enabled(32921)) << "one staff shown";
  // Disabled commands can still arrive: the call is accepted as the editor's own but changes
  // nothing and leaves no step.
  EXPECT_TRUE(context.OnCommand(32921));
  EXPECT_EQ(UndoSteps(), steps + 1);
}

TEST_F(EditCommandTest, SelectionCloneAndPageImageCache) {
  CPart* part = MakePart(1, {20000, 20000});
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  EXPECT_EQ(context.CloneSelection(), nullptr) << "nothing selected";
  CMeasure* measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  context.GetSelection()->AddMeasure(measure);
  std::unique_ptr<TListTriple> copy = context.CloneSelection();
  ASSERT_NE(copy, nullptr);
  context.GetSelection()->AddMeasure(part->GetSystemManager()->GetSystem(1)->GetMeasure(0));
  EXPECT_EQ(copy->GetMeasures(), std::vector<CMeasure*>{measure}) << "a copy, not the selection";

  // A page image that cannot be found is cached as its placeholder, and
  // only by the image pane.
  part->SetPageImage(0, "missing-page.tif", 0, "");
  // Without the image pane the reset fills no cache, although the part has a page image.
  context.Reset();
  EXPECT_TRUE(context.GetPageImageCache().empty());
  view.imagePane = true;
  context.SetZoom(50.0);
  // The cache is indexed by part and then by page: one part with one page gives [0][0]. Setting
  // the zoom is what refills it, and once the pane is off the next SetZoom() empties it.
  ASSERT_EQ(context.GetPageImageCache().size(), 1u);
  ASSERT_EQ(context.GetPageImageCache()[0].size(), 1u);
  EXPECT_FALSE(context.GetPageImageCache()[0][0].IsEmpty());
  view.imagePane = false;
  context.SetZoom(100.0);
  EXPECT_TRUE(context.GetPageImageCache().empty());
}

// The image pane draws each page's sheet in the "Image page background"
// colour, framed and shadowed like a score page; the image's paper lets the
// colour through and only its ink covers it (the placeholder of an image
// that cannot be found is a black frame with its message).
TEST_F(EditContextTest, ImagePagesShowTheImagePageBackgroundThroughTheirPaper) {
  CPart* part = MakePart(1, {20000});
  part->SetPageImage(0, "missing-page.tif", 0, "");
  const COLORREF background = RGB(200, 230, 250);
  DefineProgramPreferencesTree(options_);
  options_.SetPrefDword(nv::opt::kColourImageBackground, background);
  view.imagePane = true;
  CScoreEditContext& context = Context();
  // Zoom 100 is one device pixel per layout unit, so 1 shrinks the page a hundredfold and the
  // picture stays small enough to draw in memory.
  context.SetZoom(1.0);
  ASSERT_TRUE(context.EnsurePositionCurrent());
  ASSERT_FALSE(context.GetArrangement().GetPages().empty());
  const CRect page = nv::ScaleToDevice(context.GetArrangement().GetPages()[0].rect, 1.0);
  ASSERT_GT(page.Width(), 40);
  // 40 pixels more on each far side leave room for the shadow outside the page.
  QImage image(page.right + 40, page.bottom + 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The block ends the CDC before the image's pixels are read.
    CDC dc(&image);
    context.DrawPageImages(dc, CRect(0, 0, image.width(), image.height()));
  }
  // COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the colour is rebuilt from
  // its parts and not copied as a number.
  const QRgb paper = qRgb(GetRValue(background), GetGValue(background), GetBValue(background));
  // Just inside the frame, above the message.
  EXPECT_EQ(image.pixel(page.left + 3, page.top + 3), paper);
  // right and bottom are the first pixels outside the rectangle: right - 4 is the mirror of left +
  // 3, and page.right itself already belongs to the shadow checked below.
  EXPECT_EQ(image.pixel(page.right - 4, page.top + 3), paper);
  // The placeholder's frame is ink.
  EXPECT_EQ(image.pixel(page.left + page.Width() / 2, page.top), qRgb(0, 0, 0));
  // The shadow below and right of the sheet.
  EXPECT_EQ(image.pixel(page.right, page.top + page.Height() / 2), qRgb(0x88, 0x88, 0x88));
  EXPECT_EQ(image.pixel(page.left + page.Width() / 2, page.bottom), qRgb(0x88, 0x88, 0x88));
}

// RunWithProgress() returns 0 without running the work, and questions are answered with no; a
// command under test with this host gets nothing done through either.
class CFakeHost : public IEditHost {
 public:
  void ShowMessage(uint32_t stringId) override { messages.push_back(stringId); }
  bool AskYesNo(uint32_t) override { return false; }
  int RunWithProgress(const std::function<int(IProgress&)>&) override { return 0; }
  std::vector<uint32_t> messages;
};

TEST_F(EditCommandTest, AutoBeamingWithoutSelectedMeasuresSaysSoAndLeavesNoStep) {
  MakePart(1, {20000, 20000});
  CFakeHost host;
  CScoreEditContext& context = Context();
  context.SetHost(&host);
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const int steps = UndoSteps();
  for (uint32_t command : {63546u, 63545u}) {
    SCOPED_TRACE(command);
    // Cleared for each command, so the one message must come from that command alone.
    host.messages.clear();
    EXPECT_TRUE(context.OnCommand(command));
    EXPECT_EQ(host.messages, std::vector<uint32_t>{44196});
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_TRUE(context.EnsurePositionCurrent()) << "the position follows the new layout";
  }
}

TEST_F(EditCommandTest, InsertCursorStemSideFlipsAtTheMiddleLine) {
  MakePart(1, {20000});
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CRect staff = context.GetStaffLineRect(context.GetCurrentStaffLine());
  int32_t top = 0;
  int32_t spacing = 0;
  // The row's top and the gap between lines give the five lines: the middle one is top + 2 *
  // spacing and the bottom one top + 4 * spacing.
  ASSERT_TRUE(context.GetPainter().GetStaffRow(context.GetCurrentStaffLine(), top, spacing));
  const int32_t middle = top + 2 * spacing;
  using namespace nv::edit_mode;
  struct Case {
    const char* name;
    int32_t y;
    uint32_t flip;
    bool stemDown;
  };
  // The middle line itself counts with the lower half and gives stem up; half a space higher turns
  // it down. The flip bit reverses the outcome, so the bottom line gives stem down.
  const Case cases[] = {
      {"top line: stem down", top, 0, true},
      {"on the middle line: stem up", middle, 0, false},
      {"the space above the middle line: stem down", middle - spacing / 2, 0, true},
      {"bottom line with the flip bit: stem down", top + 4 * spacing, kStemFlip, true},
      {"top line with the flip bit: stem up", top, kStemFlip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    palettes.SetModeFlags(kStemFlip, c.flip);
    context.TrackStemSide(c.y);
    EXPECT_EQ((palettes.GetModeFlags() & kStemFlipCursor) != 0, c.stemDown);
  }
  // Not while the hand is on.
  palettes.SetModeFlags(kModeMask | kStemFlip, kHand);
  // The hand mode was set with the flip bit in the mask, so the bit left by the last row is gone;
  // both halves of the staff must leave the flags as they are from here.
  const uint32_t before = palettes.GetModeFlags();
  EXPECT_FALSE(context.TrackStemSide(staff.bottom));
  EXPECT_FALSE(context.TrackStemSide(top));
  EXPECT_EQ(palettes.GetModeFlags(), before);
}

TEST(PaletteToolRangeTest, TheIdPastTheToolTableIsNoTool) {
  nv::CPaletteSet palettes;
  // kLastTool is itself a tool, so the range includes both ends. An id outside it selects nothing
  // and reads as state 0 instead of indexing past the table.
  for (int id : {nv::kFirstTool - 1, nv::kLastTool + 1, 16600}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(nv::CPaletteSet::IsTool(id));
    EXPECT_FALSE(palettes.SelectTool(id));
    EXPECT_EQ(palettes.GetToolState(id), 0);
    EXPECT_FALSE(palettes.IsToolSelected(id));
  }
  EXPECT_TRUE(nv::CPaletteSet::IsTool(nv::kLastTool));
}

}  // namespace

// The page driver and the symbol pass on drawn pages and on tables written
// straight into an engine: the barline hand-over, the work buffers, the
// progress steps, cancels, and the clean-up on every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_ops.h"
#include "model/part.h"
#include "model/system_manager.h"
#include "platform/progress.h"
#include "platform/string_ids.h"
#include "recognition/control/recog_controller.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/loc_mgr_barline.h"
#include "recognition/shapes/loc_exc.h"

namespace nv {
namespace {

using namespace recognition;

using test::CCountingProgress;

// The known-bars page as scanned at 1 / `divisor` of its resolution.
TImagePtr ScaledKnownBarsPage(int divisor) {
  TImagePtr drawn = test::DrawKnownBarsPage();
  TImagePtr page(CreateScaledBilevelImage(drawn.get(), GetImageWidth(drawn.get()) / divisor,
                                          GetImageHeight(drawn.get()) / divisor, 200));
  SetImageXDpi(page.get(), 300 / divisor);
  SetImageYDpi(page.get(), 300 / divisor);
  return page;
}

// Ruled paper: long single lines, far apart, never five to a stave.
TImagePtr DrawRuledPage() {
  TImagePtr page(CreateBilevelImage(1800, 2480));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  for (int32_t y = 200; y < 1700; y += 120) FillImageRect(page.get(), 200, y, 2080, 3, 1);
  return page;
}

// What a photograph of a textured thing shows made bilevel: rows of ink as
// long as staff lines, five to a group, with the rows between them inked
// for two fifths of their length.
TImagePtr DrawTexturedPage() {
  constexpr int32_t gap = 20, left = 200, right = 2300;
  TImagePtr page(CreateBilevelImage(1800, 2480));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  for (const int32_t top : {400, 900}) {
    test::DrawStaff(page.get(), left, top, right, gap);
    for (int32_t space = 0; space < 4; ++space)
      for (int32_t x = left; x + 8 <= right; x += 20)
        FillImageRect(page.get(), x, top + space * gap + 6, 8, gap - 9, 1);
  }
  return page;
}

// A page of two systems of four staves, the staves joined at their left
// ends and barred through.
TImagePtr DrawTallSystemsPage() {
  constexpr int32_t gap = 20, left = 200, right = 2300;
  TImagePtr page(CreateBilevelImage(3000, 2480));
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  for (const int32_t top : {300, 1600}) {
    const int32_t bottom = test::StaffBottom(top + 3 * 200, gap);
    for (int32_t staff = 0; staff < 4; ++staff)
      test::DrawStaff(page.get(), left, top + 200 * staff, right, gap);
    for (const int32_t x : {left, 900, 1600, right - 3})
      test::DrawBarline(page.get(), x, top, bottom);
  }
  return page;
}

// A drawn page handed to the driver the way a worker hands it: the paper as
// set bits, the resolution in the header.
class PageDriverTest : public ::testing::Test {
 protected:
  void Load(TImagePtr inkPage) {
    page_ = std::move(inkPage);
    Invert(page_.get());
    record_ = TRecogPage{};
    record_.fileName = "page.tif";
    record_.pageNumber = 1;
    record_.pageImage = GetImageDib(page_.get());
    record_.bits = GetImageBits(page_.get());
    record_.firstAttempt = 1;
  }
  bool Recognise(CCountingProgress& progress, bool text = false, bool ossias = false) {
    TRecogOptions options;
    options.Set(515, text ? 1 : 0);
    options.Set(529, ossias ? 1 : 0);
    engine_.SetRecognitionOptions(options);
    engine_.SetBuilder(fixture_->builder.get());
    return engine_.RecognizePage(record_, progress);
  }

  TImagePtr page_;
  TRecogPage record_;
  CRecogEngine engine_;
  std::unique_ptr<test::BuilderFixture> fixture_ = std::make_unique<test::BuilderFixture>();
};

TEST_F(PageDriverTest, APageGoesThroughEveryStageInTwelveStepsAndLeavesNothingBehind) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Load(test::DrawKnownBarsPage(2550, 3300));
    CCountingProgress progress;
    ASSERT_TRUE(Recognise(progress, text));
    // The text stage reads one region more than there are staves, in a
    // range of its own inside the pass's first step.
    const int regions = text ? test::kKnownBarsPageStaves + 1 : 0;
    EXPECT_EQ(progress.ranges, (text ? std::vector<int>{12, regions} : std::vector<int>{12}));
    EXPECT_EQ(progress.done, 12 + regions);
    EXPECT_EQ(progress.pops, text ? 2 : 1);
    // The grand staff's row holds the header and five barlines (the
    // opening one, three bar ends and the final one): 6 + 3 levels.
    EXPECT_EQ(engine_.LastSignBufferBytes(), 9u * 7800);
    EXPECT_EQ(engine_.LastStaveCount(), test::kKnownBarsPageStaves);
    EXPECT_EQ(fixture_->Part().GetSystemManager()->GetSystemCount(), test::kKnownBarsPageBars);
    EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "the page is closed";
    EXPECT_TRUE(engine_.PageLocalizer().IsEmpty());
    EXPECT_EQ(engine_.StaveTable(), nullptr) << "page buffers freed";
    EXPECT_EQ(engine_.LastFailureReason(), 0u);
  }
}

// A page that fails says why, in words the user can act on.
TEST_F(PageDriverTest, AFailedPageKnowsWhy) {
  struct Case {
    const char* what;
    TImagePtr (*page)();
    int32_t dpi;  // 0: as drawn
    bool withImage;
    uint32_t reason;
    const char* text;
  };
  const Case cases[] = {
      {"blank paper", [] { return TImagePtr(CreateBilevelImage(1650, 1275)); }, 0, true,
       IDS_PAGE_FAILED_NO_STAVES, "no staves were found on it"},
      {"a resolution beyond use", [] { return test::DrawKnownBarsPage(); }, 9600, true,
       IDS_PAGE_FAILED_RESOLUTION, "its resolution cannot be used"},
      {"no image", [] { return test::DrawKnownBarsPage(); }, 0, false, IDS_PAGE_FAILED_NO_IMAGE,
       "its image could not be read"},
      {"blank paper scanned coarsely", [] { return TImagePtr(CreateBilevelImage(1100, 850)); }, 100,
       true, IDS_PAGE_FAILED_RESOLUTION, "resolution too low: 100 dpi; scan the page at 300 dpi"},
      {"staves too small to read even enlarged", [] { return ScaledKnownBarsPage(4); }, 75, true,
       IDS_PAGE_FAILED_RESOLUTION, "resolution too low: 75 dpi; scan the page at 300 dpi"},
      {"long lines that never make a stave", DrawRuledPage, 0, true, IDS_PAGE_FAILED_NO_STAVES,
       "staff lines too broken"},
      {"a photograph's texture", DrawTexturedPage, 0, true, IDS_PAGE_FAILED_NO_STAVES,
       "no staves were found on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Load(c.page());
    if (c.dpi != 0) {
      SetImageXDpi(page_.get(), c.dpi);
      SetImageYDpi(page_.get(), c.dpi);
    }
    if (!c.withImage) record_.bits = nullptr;
    CCountingProgress progress;
    EXPECT_FALSE(Recognise(progress));
    EXPECT_EQ(engine_.LastFailureReason(), c.reason);
    EXPECT_EQ(engine_.LastFailureText(), c.text);
  }
  // The next page starts without the last one's reason.
  fixture_ = std::make_unique<test::BuilderFixture>();
  Load(test::DrawKnownBarsPage());
  CCountingProgress progress;
  EXPECT_TRUE(Recognise(progress));
  EXPECT_EQ(engine_.LastFailureReason(), 0u);
}

TEST_F(PageDriverTest, ACancelEndsThePageClosedAndEmpty) {
  // Cancelled after the second stage: the check after the arcs ends it.
  for (const int cancelAfter : {1, 3, 10}) {
    SCOPED_TRACE(cancelAfter);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Load(test::DrawKnownBarsPage());
    CCountingProgress progress;
    progress.cancelAfter = cancelAfter;
    EXPECT_FALSE(Recognise(progress));
    EXPECT_EQ(record_.skew, 0);
    EXPECT_EQ(progress.pops, 1);
    EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun);
    EXPECT_TRUE(engine_.PageLocalizer().IsEmpty());
    EXPECT_EQ(engine_.StaveTable(), nullptr);
  }
}

TEST_F(PageDriverTest, StavesTooSmallToReadAskOnceForThePageEnlarged) {
  // Scanned at 150 dpi, the lines of a stave lie 10 rows apart: the first
  // attempt asks for the page at a resolution that spaces them as a
  // 300-dpi scan does, and says why should that fail.
  Load(ScaledKnownBarsPage(2));
  CCountingProgress progress;
  EXPECT_FALSE(Recognise(progress));
  EXPECT_EQ(engine_.LastFailureText(), "resolution too low: 150 dpi; scan the page at 300 dpi");
  EXPECT_NEAR(record_.enlargeTo, 285, 30);
  EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "no page was opened";
  // Once enlarged, a page is read as it comes.
  record_.enlargeTo = 0;
  record_.scanWidth = record_.enlargedWidth = GetImageWidth(page_.get());
  EXPECT_TRUE(Recognise(progress));
  EXPECT_EQ(record_.enlargeTo, 0);
}

TEST_F(PageDriverTest, ATurnIsLevelledOnlyWhereThePassesCannotReadThroughIt) {
  struct Case {
    const char* what;
    TImagePtr (*draw)();
    double degrees;
    bool levelled;
  };
  // Turned by 0.4 degree, the staves drift less than their own measure
  // takes for a turn: the barlines of a two-staff system lean by two
  // pixels and are read as they stand, those of four staves lean by a unit
  // and the page is levelled. Turned by 2.5 degrees, every page is.
  const Case cases[] = {
      {"two staves, 0.4 degree", [] { return test::DrawKnownBarsPage(); }, 0.4, false},
      {"two staves, -0.4 degree", [] { return test::DrawKnownBarsPage(); }, -0.4, false},
      {"four staves, 0.4 degree", DrawTallSystemsPage, 0.4, true},
      {"four staves, -0.4 degree", DrawTallSystemsPage, -0.4, true},
      {"two staves, 2.5 degrees", [] { return test::DrawKnownBarsPage(); }, 2.5, true},
      {"level", DrawTallSystemsPage, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture_ = std::make_unique<test::BuilderFixture>();
    TImagePtr drawn = c.draw();
    Load(c.degrees == 0 ? std::move(drawn) : test::TurnPage(drawn.get(), c.degrees));
    CCountingProgress progress;
    EXPECT_EQ(Recognise(progress), !c.levelled);
    EXPECT_EQ(record_.skew != 0, c.levelled);
  }
}

TEST_F(PageDriverTest, ASkewedPageStopsOnlyOnItsFirstAttempt) {
  Load(test::TurnPage(test::DrawKnownBarsPage().get(), -2.0));
  CCountingProgress progress;
  EXPECT_FALSE(Recognise(progress));
  EXPECT_NE(record_.skew, 0);
  EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "no page was opened";
  EXPECT_TRUE(progress.ranges.empty());
  record_.firstAttempt = 0;
  record_.skew = 0;
  EXPECT_TRUE(Recognise(progress));
  EXPECT_EQ(record_.skew, 0);
}

TEST_F(PageDriverTest, AWornPageTooTurnedForItsStavesIsMeasuredByItsRowsAndRecognisedLevelled) {
  // Thin staff lines worn into dashes and turned by two degrees or more cross
  // no row far enough for a stave to be found; the page's turn is measured
  // all the same, and the page turned level by it is recognised.
  TImagePtr drawn = test::DrawWornThinStavesPage();
  for (const double angle : {2.0, 2.5, -2.5}) {
    SCOPED_TRACE(angle);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Load(test::TurnPage(drawn.get(), angle));
    CCountingProgress progress;
    EXPECT_FALSE(Recognise(progress));
    EXPECT_EQ(engine_.LastStaveCount(), 0);
    ASSERT_NE(record_.skew, 0);
    EXPECT_NEAR(record_.skew, 1 / std::tan(angle * M_PI / 180), 1);
    EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "no page was opened";

    Load(test::TurnPage(drawn.get(), angle + LevellingAngle(record_.skew)));
    record_.firstAttempt = 0;
    EXPECT_TRUE(Recognise(progress));
    EXPECT_EQ(engine_.LastStaveCount(), test::kWornThinStavesPageStaves);
    EXPECT_EQ(fixture_->Part().GetSystemManager()->GetSystemCount(), test::kWornThinStavesPageBars);
  }
}

// Progress that throws a recognition exception from inside the symbol pass,
// once, at the given step: the way a failing stage leaves it.
class CThrowingProgress : public CCountingProgress {
 public:
  CThrowingProgress(int at, void (*raise)()) : m_at(at), m_raise(raise) {}
  void Step(int steps) override {
    CCountingProgress::Step(steps);
    if (done == m_at && m_raise) std::exchange(m_raise, nullptr)();
  }

 private:
  int m_at;
  void (*m_raise)();
};

TEST_F(PageDriverTest, ARecognitionExceptionFailsThePageClosedAndEmpty) {
  struct Case {
    const char* what;
    void (*raise)();
    uint32_t reason;
  };
  const Case cases[] = {
      {"item unusable", [] { throw CLocExc(); }, IDS_PAGE_FAILED_SYMBOLS},
      {"index outside a table", [] { throw CLocExc_BadNum(37); }, IDS_PAGE_FAILED_SYMBOLS},
      {"work buffer lost", [] { throw CLocLostLocalizerAllocateError(); }, IDS_PAGE_FAILED_MEMORY},
      {"out of memory", [] { throw std::bad_alloc(); }, IDS_PAGE_FAILED_MEMORY},
  };
  for (const Case& c : cases) {
    for (const int at : {2, 11}) {
      SCOPED_TRACE(testing::Message() << c.what << " at step " << at);
      fixture_ = std::make_unique<test::BuilderFixture>();
      Load(test::DrawKnownBarsPage());
      CThrowingProgress progress(at, c.raise);
      EXPECT_FALSE(Recognise(progress));
      EXPECT_EQ(progress.done, at) << "nothing after the failing stage";
      EXPECT_EQ(engine_.LastFailureReason(), c.reason);
      EXPECT_EQ(progress.pops, 1);
      EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "the page is closed";
      EXPECT_TRUE(engine_.PageLocalizer().IsEmpty()) << "the handed-over barlines are gone";
      EXPECT_EQ(engine_.StaveTable(), nullptr) << "page buffers freed";
      EXPECT_EQ(engine_.BarlineTable(), nullptr);
    }
  }
}

TEST_F(PageDriverTest, AFailedBarlineSearchStillBuildsTheSystemsAndEndsThePage) {
  Load(test::DrawKnownBarsPage());
  engine_.FailNextBarlineSearch();
  CCountingProgress progress;
  EXPECT_FALSE(Recognise(progress));
  const TRecogMessages messages = engine_.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front().textId, IDS_GET_BARLINES_NO_MEMORY);
  EXPECT_EQ(engine_.LastFailureReason(), IDS_PAGE_FAILED_MEMORY);
  EXPECT_TRUE(progress.ranges.empty()) << "no symbol pass";
  EXPECT_EQ(fixture_->builder->GetState(), CScoreBuilder::kPartBegun) << "the page is closed";
  EXPECT_GT(fixture_->Part().GetSystemManager()->GetSystemCount(), 0) << "the systems were built";
  EXPECT_TRUE(engine_.PageLocalizer().IsEmpty());
  EXPECT_EQ(engine_.StaveTable(), nullptr);

  // The failure was for that page only.
  fixture_ = std::make_unique<test::BuilderFixture>();
  Load(test::DrawKnownBarsPage());
  EXPECT_TRUE(Recognise(progress));
}

TEST_F(PageDriverTest, TheOssiaSearchTakesBuffersOnlyWhenAskedFor) {
  for (const bool ossias : {false, true}) {
    SCOPED_TRACE(ossias);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Load(test::DrawKnownBarsPage());
    CCountingProgress progress;
    ASSERT_TRUE(Recognise(progress, false, ossias));
    EXPECT_EQ(engine_.LastOssiaBufferBytes() > 0, ossias);
    EXPECT_EQ(fixture_->Part().GetSystemManager()->GetSystemCount(), test::kKnownBarsPageBars);
    EXPECT_EQ(engine_.StaveTable(), nullptr);
  }
}

// Space barlines within 2 x unit of a barline's left edge, on either side,
// go to the localiser with it, in the order of stave and left edge.
TEST(PageDriver, SpaceBarlinesNearABarlineAreHandedOverWithIt) {
  CRecogEngine engine;
  TImagePtr blank = test::BlankPage();
  test::PreparePage(engine, blank.get());  // 297 dpi: unit 4
  ASSERT_EQ(engine.Unit(), 4);
  TStaveTable& table = *engine.StaveTable();
  table.count = 2;
  const auto row = [](TBarlineRow& r, std::vector<int> lefts) {
    r = TBarlineRow{};
    r.SetCount(static_cast<int>(lefts.size()) + 1);
    for (size_t i = 0; i < lefts.size(); ++i) {
      const auto left = static_cast<int16_t>(lefts[i]);
      r[static_cast<int>(i) + 1] = {left, 100, static_cast<int16_t>(left + 3), 180, kBarlineThin};
    }
  };
  row(engine.BarlineTable()->rows[0], {1000});
  row(engine.SpaceBarlineTable()->rows[0], {991, 992, 1008, 1009});
  row(engine.BarlineTable()->rows[1], {500, 1500});
  row(engine.SpaceBarlineTable()->rows[1], {1496});
  engine.HandOverBarlines(table);
  std::vector<std::pair<int, int>> items;
  for (const CLocMgrBarline::TItem& item : engine.PageLocalizer().Barlines().Items())
    items.emplace_back(item.stave, item.rect.left);
  EXPECT_EQ(items, (std::vector<std::pair<int, int>>{
                       {0, 992}, {0, 1000}, {0, 1008}, {1, 500}, {1, 1496}, {1, 1500}}));
}

TEST(PageDriver, BarlineManagerKeepsStaveThenLeftEdgeOrder) {
  CLocMgrBarline manager;
  const std::vector<std::pair<int, int>> added = {{1, 50}, {0, 70}, {1, 20},
                                                  {0, 70}, {2, 5},  {0, 10}};
  for (const auto& [stave, left] : added) {
    TShortRect rect;
    rect.Set(left, stave * 100, left + 3, stave * 100 + 80);
    manager.AddBarline(stave, rect, 0);
  }
  std::vector<std::pair<int, int>> order;
  for (const auto& item : manager.Items()) order.emplace_back(item.stave, item.rect.left);
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                       {0, 10}, {0, 70}, {0, 70}, {1, 20}, {1, 50}, {2, 5}}));
}

TEST(SymbolPass, BuffersFollowTheBarlinesAndThePage) {
  struct Case {
    int barlineCount, width, height;
    size_t signBytes, profileBytes;
  };
  const Case cases[] = {
      {5, 2550, 3300, 62400, 26400}, {0, 3300, 2550, 23400, 26400}, {12, 100, 100, 117000, 800}};
  for (const Case& c : cases) {
    TSymbolPassBuffers buffers;
    ASSERT_TRUE(buffers.AllocateSigns(c.barlineCount));
    ASSERT_TRUE(buffers.AllocateChords(c.width, c.height));
    EXPECT_EQ(buffers.SignBytes(), c.signBytes);
    EXPECT_EQ(buffers.chord[4].size(), c.profileBytes);
    EXPECT_EQ(buffers.chord[5].size(), c.profileBytes);
    EXPECT_EQ(buffers.chord[8].size(), 204800u);
    EXPECT_EQ(buffers.chord[9].size(), 206848u);
    EXPECT_EQ(buffers.Level(c.barlineCount + 3), nullptr);
  }
}

// The sign levels are sized from the first staves of the systems; a later
// stave with more barlines stops at the last level instead of writing past
// it.
TEST(SymbolPass, AStaveWithMoreBarlinesThanTheFirstStavesStaysInsideTheLevels) {
  test::BuilderFixture fixture;
  std::vector<TStaveRecord> staves = {test::Stave(300, 20, true), test::Stave(500, 20, false)};
  fixture.Build(staves);
  CRecogEngine engine;
  TImagePtr blank = test::BlankPage();
  test::PreparePage(engine, blank.get());
  *engine.StaveTable() = *fixture.table;
  TBarlineRow& first = engine.BarlineTable()->rows[0];
  first.SetCount(2);
  first[1] = {1000, 300, 1003, 380, kBarlineThin};
  TBarlineRow& second = engine.BarlineTable()->rows[1];
  second.SetCount(40);
  for (int i = 1; i < 40; ++i)
    second[i] = {static_cast<int16_t>(250 + 50 * i), 500, static_cast<int16_t>(253 + 50 * i), 580,
                 kBarlineThin};
  engine.SetBuilder(fixture.builder.get());
  TRecogPage page;
  CCountingProgress progress;
  EXPECT_EQ(engine.RecognizeSigns(*engine.StaveTable(), *engine.BarlineTable(), page, progress), 1);
  EXPECT_EQ(engine.LastSignBufferBytes(), 5u * 7800);
  EXPECT_TRUE(engine.PageLocalizer().IsEmpty());
}

}  // namespace
}  // namespace nv

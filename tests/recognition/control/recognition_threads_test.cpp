// Two workers recognising two pages at the same time, each on its own
// engine, find what one worker finds page after page.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "imaging/image_ops.h"
#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

// Holds copies of all that is compared for one page, so that it stays valid after the engine that
// found it has released its buffers or gone.
struct TResult {
  bool prepared = false;
  TStaveTable table;
  std::vector<TBarlineRow> barlines;
  std::vector<std::string> messages;
};

// Works for a fresh engine and for one that has already done other pages. Barlines are sought only
// on a prepared page, and stay empty when that search fails.
TResult Recognize(CRecogEngine& engine, const TImage* page) {
  TResult result;
  result.prepared = test::PreparePage(engine, page);
  if (result.prepared && engine.GetBarlines())
    result.barlines.assign(std::begin(engine.BarlineTable()->rows),
                           std::end(engine.BarlineTable()->rows));
  if (engine.StaveTable()) result.table = *engine.StaveTable();
  for (const TRecogMessage& message : engine.TakeMessages())
    result.messages.push_back(message.text);
  // Everything wanted must be copied out before this call. The single-threaded pass then hands the
  // same engine its next page.
  engine.FreePageBuffers();
  return result;
}

TEST(RecognitionThreads, TwoPagesAtOnceGiveTheStaveTablesOfOneThread) {
  constexpr int kPages = 3;
  TImagePtr pages[kPages];
  pages[0] = test::DrawMusicPage(23);
  // A grand-staff page, turned slightly, and past the stave limit.
  pages[1] = test::BlankPage(2480, 4700);
  // The last of the 37 staves starts at 100 + 120 * 36 = 4420, hence the page height of 4700 in
  // place of the default 3508.
  for (int s = 0; s < 37; ++s) test::DrawStaff(pages[1].get(), 200, 100 + 120 * s, 2300, 16);
  TImage turned;
  ASSERT_EQ(RotateAnyAngle(1, &turned, pages[1].get(), 0.8), 0);
  TImagePtr turnedPage(AllocImage());
  ASSERT_EQ(CopyImage(turnedPage.get(), &turned), 0);
  FreeImageDib(&turned);
  pages[1] = std::move(turnedPage);
  // Braced grand staves whose barlines cross the gap.
  pages[2] = test::BlankPage();
  for (int top : {400, 1400}) {
    const int bottom = test::StaffBottom(top + 300, 20);
    for (int staff : {top, top + 300}) test::DrawStaff(pages[2].get(), 200, staff, 2300, 20);
    for (int x : {200, 900, 1500, 2297}) test::DrawBarline(pages[2].get(), x, top, bottom);
    test::DrawBrace(pages[2].get(), 192, top, bottom);
  }

  TResult alone[kPages];
  {
    CRecogEngine engine;
    for (int p = 0; p < kPages; ++p) alone[p] = Recognize(engine, pages[p].get());
  }
  // These checks keep the comparison from passing on empty results: the pages must really yield
  // staves, several barlines, a skew and a brace.
  ASSERT_GT(alone[0].table.count, 0);
  ASSERT_GT(alone[0].barlines.at(0).Count(), 1);
  ASSERT_NE(alone[1].table.skew, 0);
  ASSERT_NE(alone[2].table.records[0].braceFlags, 0);

  for (int round = 0; round < 2; ++round) {
    TResult together[kPages];
    std::thread workers[kPages];
    for (int p = 0; p < kPages; ++p)
      workers[p] = std::thread([&, p] {
        // Each worker has its own engine and writes only its own slot of the results, while the
        // pages are only read. The index is captured by value because the loop goes on changing
        // it.
        CRecogEngine engine;
        together[p] = Recognize(engine, pages[p].get());
      });
    // All workers must have finished before their results are read and before the arrays they
    // refer to go out of scope.
    for (auto& worker : workers) worker.join();
    for (int p = 0; p < kPages; ++p) {
      EXPECT_EQ(together[p].prepared, alone[p].prepared) << p;
      // Compares every byte of the table, padding included, which is stricter than comparing its
      // fields.
      EXPECT_EQ(std::memcmp(&together[p].table, &alone[p].table, sizeof(TStaveTable)), 0) << p;
      EXPECT_EQ(together[p].messages, alone[p].messages) << p;
      ASSERT_EQ(together[p].barlines.size(), alone[p].barlines.size()) << p;
      if (!alone[p].barlines.empty())
        EXPECT_EQ(std::memcmp(together[p].barlines.data(), alone[p].barlines.data(),
                              sizeof(TBarlineTable)),
                  0)
            << p;
    }
  }
}

}  // namespace
}  // namespace nv

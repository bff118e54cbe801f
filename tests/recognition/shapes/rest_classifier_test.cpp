// The rest classifier on blocks drawn around one stave: whole rests hang
// under the second line or from a ledger line above, half rests sit on the
// middle line or on a ledger line below, and boxes that are no rest.
#include "recognition/shapes/rest_classifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv {
namespace {

using namespace recognition;

// A white page with one level stave: lines 2 rows thick, 20 rows apart,
// the top line at y = 200.
struct TRestPage : test::TBilevelTestPage {
  static constexpr int kWidth = 400, kHeight = 500, kTop = 200, kGap = 20;
  TStaveTable table;

  TRestPage() : TBilevelTestPage(kWidth, kHeight) {
    table.count = 1;
    table.records[0] = test::LevelStave(2, 10, kWidth - 10, kTop, kGap, 10);
    DrawStave(table.records[0], 2);
  }
  static int Line(int n) { return kTop + kGap * (n - 1); }
};

TEST(RestClassifier, BlocksAtTheLinesAreWholeAndHalfRests) {
  struct Case {
    const char* what;
    int left, top, right, bottom;  // the block drawn and offered
    int ledgerY;                   // a ledger line 2 rows thick, 0 for none
    bool rest;
    int code;
  };
  const int g = TRestPage::kGap;
  const Case cases[] = {
      {"under the second line", 100, TRestPage::Line(2), 130, TRestPage::Line(2) + g / 2, 0, true,
       kRestWholeCode},
      {"on the middle line", 100, TRestPage::Line(3) - g / 2, 130, TRestPage::Line(3) + 2, 0, true,
       kRestHalfCode},
      {"from a ledger line above", 100, TRestPage::Line(1) - 2 * g, 130,
       TRestPage::Line(1) - 2 * g + g / 2, TRestPage::Line(1) - 2 * g, true, kRestWholeCode},
      {"on a ledger line below", 100, TRestPage::Line(5) + 2 * g - g / 2, 130,
       TRestPage::Line(5) + 2 * g + 2, TRestPage::Line(5) + 2 * g, true, kRestHalfCode},
      // The same block in a space, in no line's reach: no rest.
      {"in the third space", 100, TRestPage::Line(3) + 5, 130, TRestPage::Line(3) + 5 + g / 2, 0,
       false, 0},
      // A tall block is no whole or half rest, and far off the stave it is
      // no rest at all.
      {"far below the stave", 100, TRestPage::Line(5) + 5 * g, 120,
       TRestPage::Line(5) + 5 * g + 2 * g, 0, false, 0},
      // Too narrow and too light for a block.
      {"a thin stroke under the second line", 100, TRestPage::Line(2), 104,
       TRestPage::Line(2) + g / 2, 0, false, 0},
  };
  for (const Case& c : cases) {
    TRestPage page;
    page.Fill(c.left, c.top, c.right, c.bottom);
    if (c.ledgerY != 0) page.Fill(c.left - g / 2, c.ledgerY, c.right + g / 2, c.ledgerY + 2);
    ASSERT_TRUE(page.Encode());
    CRestClassifier classifier(page.image, page.table);
    TShortRect box;
    box.Set(c.left, std::min(c.top, c.ledgerY != 0 ? c.ledgerY : c.top), c.right,
            std::max(c.bottom, c.ledgerY != 0 ? c.ledgerY + 2 : c.bottom));
    int code = -1;
    EXPECT_EQ(classifier.Classify(box, 0, code), c.rest) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

TEST(RestClassifier, AStaveOutsideTheTableIsNoRest) {
  TRestPage page;
  page.Fill(100, TRestPage::Line(2), 130, TRestPage::Line(2) + 10);
  ASSERT_TRUE(page.Encode());
  CRestClassifier classifier(page.image, page.table);
  for (int stave : {-1, 1, 36}) {
    TShortRect box;
    box.Set(100, TRestPage::Line(2), 130, TRestPage::Line(2) + 10);
    int code = -1;
    EXPECT_FALSE(classifier.Classify(box, stave, code)) << stave;
    EXPECT_EQ(code, 0) << stave;
  }
}

}  // namespace
}  // namespace nv

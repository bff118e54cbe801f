// The shipped grace-note and jump-sign tables on crops their training never
// saw: the free-symbols page and a page of flagged notes (crops of no grace
// note) worn half way with a seed other than the training seeds, the crops
// labelled by the pages' truth. The floors are what the tables reach today.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <array>
#include <span>
#include <string>

#include "recognition/shapes/linear_symbol_classifier.h"
#include "support/qt_app.h"
#include "symbol_crops.h"

namespace nv::recogtrain {
namespace {

constexpr uint32_t kHeldOutSeeds[] = {101};
constexpr int kHeldOutWear[] = {2};
constexpr const char* kHeldOutScores[] = {"grand-staff-free-symbols", "single-bass-flags"};

TEST(ShippedSymbolTables, SortHeldOutCropsAtLeastAsWellAsMeasured) {
  test::QtApp<QGuiApplication>();
  TSymbolCrops crops;
  for (const char* score : kHeldOutScores)
    ASSERT_TRUE(HarvestScore(std::string(NV_TEST_DATA_DIR) + "/recognition/" + score + ".vaz",
                             kHeldOutWear, kHeldOutSeeds, crops))
        << score;
  struct Row {
    const char* what;
    const std::vector<TSample>& samples;
    const nv::recognition::TLinearSymbolTable& table;
    const char (&labels)[3];
    char noClass;
    std::array<int, 3> leastCrops;    // so that the floors mean something
    std::array<double, 3> recall;     // of each class
    std::array<double, 3> precision;  // of each class given at least once
  };
  const Row rows[] = {
      {"grace",
       crops.grace,
       nv::recognition::GraceNoteTable(),
       kGraceLabels,
       kGraceNoClass,
       {15, 1, 0},
       {1.0, 1.0, 0},
       {1.0, 1.0, 0}},
      {"jump",
       crops.jump,
       nv::recognition::JumpSignTable(),
       kJumpLabels,
       kJumpNoClass,
       {1, 1, 1},
       {1.0, 1.0, 1.0},
       {1.0, 1.0, 1.0}},
  };
  for (const Row& row : rows) {
    const TClassTally t = TallyClasses(row.table, row.samples, row.labels, row.noClass);
    for (size_t c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(row.what) + " class " + row.labels[c]);
      EXPECT_GE(t.crops[c], row.leastCrops[c]);
      if (t.crops[c] > 0) EXPECT_GE(static_cast<double>(t.right[c]) / t.crops[c], row.recall[c]);
      if (t.given[c] > 0) EXPECT_GE(static_cast<double>(t.right[c]) / t.given[c], row.precision[c]);
    }
  }
}

}  // namespace
}  // namespace nv::recogtrain

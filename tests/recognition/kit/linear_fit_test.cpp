// Fitting the trained tables: the classes come apart, a class without
// samples never wins, and the written table holds the fitted numbers.
#include "linear_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace nv::recogtrain {
namespace {

using nv::recognition::kShapeFeatureCount;

// Feature 5 tells class 1 (high) from class 0 (low); feature 9 is noise
// on a scale of its own; every other feature is constant.
std::vector<TSample> Clusters() {
  std::vector<TSample> samples;
  for (int i = 0; i < 40; ++i) {
    TSample s;
    s.features.assign(kShapeFeatureCount, 3.0);
    s.label = i % 4 == 0 ? 1 : 0;  // the grace notes are the rarer class
    s.features[5] = s.label == 1 ? 40.0 + i % 3 : 10.0 + i % 5;
    s.features[9] = 1000.0 * ((i * 7) % 11);
    samples.push_back(s);
  }
  return samples;
}

TEST(LinearFit, SeparatesTheClassesAndAClassWithoutSamplesNeverWins) {
  const std::vector<TSample> samples = Clusters();
  const nv::recognition::TLinearSymbolTable table = FitLinearTable(samples);
  // The normalisation maps each feature's range onto 0 .. 1.
  EXPECT_NEAR(10.0 * table.scale[5] + table.offset[5], 0.0, 1e-12);
  EXPECT_NEAR(42.0 * table.scale[5] + table.offset[5], 1.0, 1e-12);
  EXPECT_EQ(table.scale[0], 0.0);
  CLinearSymbolClassifier classifier(table, {'0', '1', '2'}, ' ');
  for (const TSample& s : samples) {
    CVector features;
    features.Assign(kShapeFeatureCount, s.features.data());
    double best = 0;
    int second = -1;
    EXPECT_EQ(classifier.Score(features, best, second), s.label) << s.features[5];
  }
  // Fitting again gives the same table.
  const nv::recognition::TLinearSymbolTable again = FitLinearTable(samples);
  EXPECT_EQ(again.weights, table.weights);
  EXPECT_EQ(again.bias, table.bias);
  EXPECT_GT(table.bias[2], 0.0);
}

TEST(LinearFit, TheWrittenTableHoldsTheNumbersInTheirOrder) {
  const nv::recognition::TLinearSymbolTable table = FitLinearTable(Clusters());
  const std::string text = FormatTable(table, "// fitted\n");
  ASSERT_EQ(text.rfind("// fitted\n{{{", 0), 0u);
  std::vector<double> numbers;
  for (const char* p = text.c_str() + 10; *p;) {
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end != p) {
      numbers.push_back(value);
      p = end;
    } else {
      ++p;
    }
  }
  const size_t n = kShapeFeatureCount;
  ASSERT_EQ(numbers.size(), 2 * n + 3 + 3 * n);
  EXPECT_NEAR(numbers[5], table.scale[5], 1e-9 * std::abs(table.scale[5]));
  EXPECT_NEAR(numbers[n + 5], table.offset[5], 1e-9 * std::abs(table.offset[5]) + 1e-12);
  EXPECT_NEAR(numbers[2 * n + 1], table.bias[1], 1e-8 * std::abs(table.bias[1]));
  EXPECT_NEAR(numbers[2 * n + 3 + 16], table.weights[16],
              1e-8 * std::abs(table.weights[16]) + 1e-12);
}

}  // namespace
}  // namespace nv::recogtrain

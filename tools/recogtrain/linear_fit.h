#pragma once
// Fitting the trained tables of the linear symbol classifiers: a min-max
// normalisation of the features, then one linear score per class, each
// fitted as that class against the others by weighted logistic regression
// (classes weighted to equal shares, so that rare symbols count as much as
// the many crops of nothing). Full-batch gradient descent from zero: the
// same samples give the same table.
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/shapes/linear_symbol_classifier.h"

namespace nv::recogtrain {

struct TSample {
  std::vector<double> features;  // kShapeFeatureCount raw features
  int label = 0;                 // 0 .. kSymbolClasses - 1
};

struct TFitSettings {
  int iterations = 1500;
  double step = 2.0;
  double ridge = 1e-4;  // L2 weight
};

// The table for the samples. A class without samples never scores above 0.
nv::recognition::TLinearSymbolTable FitLinearTable(const std::vector<TSample>& samples,
                                                   const TFitSettings& settings = {});

// The table as the build embeds it (resources/recognition/*.inc), under a
// comment that says where it came from.
std::string FormatTable(const nv::recognition::TLinearSymbolTable& table, const std::string& comment);

}  // namespace nv::recogtrain

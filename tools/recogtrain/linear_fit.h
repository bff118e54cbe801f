#pragma once
// Fitting the trained tables of the linear symbol classifiers: a min-max
// normalisation of the features, then one linear score per class, each
// fitted as that class against the others by weighted logistic regression
// (classes weighted to equal shares, so that rare symbols count as much as
// the many crops of nothing). Full-batch gradient descent from zero: the
// same samples give the same table.
#include <algorithm>
#include <cstddef>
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

// Min-max normalisation onto 0 .. 1 of `count` features over `samples`
// samples, `feature(i, k)` giving feature k of sample i: value * scale +
// offset; a feature that never changes scales to 0.
template <class Feature>
void FitMinMax(size_t samples, size_t count, Feature&& feature, double* scale, double* offset) {
  for (size_t k = 0; k < count; ++k) {
    double low = 0, high = 0;
    for (size_t i = 0; i < samples; ++i) {
      const double v = feature(i, k);
      low = i == 0 ? v : std::min(low, v);
      high = i == 0 ? v : std::max(high, v);
    }
    scale[k] = high > low ? 1.0 / (high - low) : 0.0;
    offset[k] = high > low ? -low * scale[k] : 0.0;
  }
}

// The table for the samples. A class without samples never scores above 0.
nv::recognition::TLinearSymbolTable FitLinearTable(const std::vector<TSample>& samples,
                                                   const TFitSettings& settings = {});

// The table as the build embeds it (resources/recognition/*.inc), under a
// comment that says where it came from.
std::string FormatTable(const nv::recognition::TLinearSymbolTable& table,
                        const std::string& comment);

}  // namespace nv::recogtrain

/*
 * Trains one linear score per symbol class and prints the result as text. FitLinearTable scales
 * the features to 0 .. 1, then fits each class on its own against the rest, so classes share only
 * the scaled samples. FormatTable turns the finished table into nested braces for the build to
 * embed.
 */
#include "linear_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nv::recogtrain {

using nv::recognition::kShapeFeatureCount;
using nv::recognition::kSymbolClasses;
using nv::recognition::TLinearSymbolTable;

namespace {

constexpr size_t kFeatures = static_cast<size_t>(kShapeFeatureCount);
constexpr size_t kClasses = static_cast<size_t>(kSymbolClasses);
// The bias of a class without samples: its score stays below 0.
constexpr double kNeverBias = 1.0;

double Sigmoid(double z) {
  return 1.0 / (1.0 + std::exp(-z));
}

}  // namespace

TLinearSymbolTable FitLinearTable(const std::vector<TSample>& samples,
                                  const TFitSettings& settings) {
  TLinearSymbolTable table{};
  // A feature that never changes becomes 0 in every sample, so its gradient is 0 and its weight
  // stays at the starting 0.
  FitMinMax(
      samples.size(), kFeatures, [&](size_t i, size_t k) { return samples[i].features[k]; },
      table.scale.data(), table.offset.data());
  std::vector<std::vector<double>> x(samples.size(), std::vector<double>(kFeatures));
  for (size_t i = 0; i < samples.size(); ++i)
    for (size_t k = 0; k < kFeatures; ++k)
      x[i][k] = samples[i].features[k] * table.scale[k] + table.offset[k];

  for (size_t c = 0; c < kClasses; ++c) {
    const auto positives =
        static_cast<size_t>(std::count_if(samples.begin(), samples.end(), [&](const TSample& s) {
          return s.label == static_cast<int>(c);
        }));
    const size_t negatives = samples.size() - positives;
    // With one side empty its share would divide by zero. The weights stay 0, so the bias alone
    // decides: 1 gives a score of -1, and -1 gives 1.
    if (positives == 0 || negatives == 0) {
      table.bias[c] = positives == 0 ? kNeverBias : -kNeverBias;
      continue;
    }
    // Each side weighs half of the whole.
    const double positiveWeight = 0.5 / static_cast<double>(positives);
    // With 10 positives among 1000 samples, a positive weighs 0.05 and a negative about 0.0005.
    const double negativeWeight = 0.5 / static_cast<double>(negatives);
    std::vector<double> w(kFeatures, 0.0), gradient(kFeatures);
    double b = 0;  // the score is w.x + b; the table keeps -b
    for (int iteration = 0; iteration < settings.iterations; ++iteration) {
      std::fill(gradient.begin(), gradient.end(), 0.0);
      double biasGradient = 0;
      for (size_t i = 0; i < samples.size(); ++i) {
        const bool positive = samples[i].label == static_cast<int>(c);
        double z = b;
        for (size_t k = 0; k < kFeatures; ++k) z += w[k] * x[i][k];
        // The slope of the weighted log loss by z; times x it gives the slope by each weight.
        const double error =
            (Sigmoid(z) - (positive ? 1.0 : 0.0)) * (positive ? positiveWeight : negativeWeight);
        for (size_t k = 0; k < kFeatures; ++k) gradient[k] += error * x[i][k];
        biasGradient += error;
      }
      // The weights move only after the full pass, so sample order matters only to rounding. The
      // ridge pulls on the weights but not on b.
      for (size_t k = 0; k < kFeatures; ++k)
        w[k] -= settings.step * (gradient[k] + settings.ridge * w[k]);
      b -= settings.step * biasGradient;
    }
    // The classes of one feature lie side by side.
    for (size_t k = 0; k < kFeatures; ++k) table.weights[kClasses * k + c] = w[k];
    table.bias[c] = -b;
  }
  return table;
}

std::string FormatTable(const TLinearSymbolTable& table, const std::string& comment) {
  // The comment goes in verbatim, so it must bring its own comment marks and line end.
  std::string text = comment;
  const auto row = [&text](const double* values, size_t count) {
    text += "{{";
    for (size_t i = 0; i < count; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", values[i]);
      text += number;
    }
    text += "}}";
  };
  // The rows carry no names, so their order is part of the format.
  text += "{";
  row(table.scale.data(), table.scale.size());
  text += ",\n";
  row(table.offset.data(), table.offset.size());
  text += ",\n";
  row(table.bias.data(), table.bias.size());
  text += ",\n";
  row(table.weights.data(), table.weights.size());
  text += "}\n";
  return text;
}

}  // namespace nv::recogtrain

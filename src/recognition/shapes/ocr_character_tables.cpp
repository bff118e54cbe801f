/*
 * Holds the trained tables as compile-time constants and runs the two-class classifiers and the
 * letter discriminants on a character's shape features. A two-class call first packs the features
 * into a dense array without the ones its classifier skips, then scores that array against its
 * table. The discriminants read the feature vector directly, through listed indexes that lie 3
 * above the feature number. RefineLetter ties both kinds together: it takes the linear model's
 * one-letter answer and runs the tests that belong to that letter. Nothing here keeps state
 * between calls.
 */
#include "recognition/shapes/ocr_character_tables.h"

#include <algorithm>

namespace nv::recognition {
namespace {

// Written by tools/recogtrain.
constexpr TOcrCharacterTable kOcrCharacterTable =
#include "recognition/ocr_character_table.inc"
    ;

constexpr TTwoClassTable kOcrItalicTable =
#include "recognition/ocr_italic_table.inc"
    ;

constexpr TTwoClassTable kOcrLetterCTable =
#include "recognition/ocr_letter_c_table.inc"
    ;

constexpr TOcrLetterTestCoefficients kOcrLetterTestCoefficients =
#include "recognition/ocr_letter_tests.inc"
    ;

// The features each two-class classifier leaves out of its inputs.
constexpr std::array<int, 1> kOcrItalicSkipped = {146};
constexpr std::array<int, 9> kOcrLetterCSkipped = {4, 13, 15, 20, 54, 109, 125, 127, 154};

// Packs the kept features in ascending order, so each slot after a skipped feature moves down:
// with 146 left out, feature 147 lands in slot 146. The classifier tables are indexed by slot, not
// by feature number, so a skipped list and its table have to change together.
template <std::size_t N>
int OcrGatherInputs(const CVector& features, const std::array<int, N>& skipped, double* inputs) {
  int n = 0;
  for (int k = 0; k < kShapeFeatureCount; ++k)
    if (std::find(skipped.begin(), skipped.end(), k) == skipped.end())
      inputs[n++] = features.GetAt(k);
  return n;
}

// 183 - 1 = 182 inputs here and 183 - 9 = 174 for the "c" test; both must equal the count
// OcrGatherInputs writes.
constexpr int kOcrItalicInputs = kShapeFeatureCount - static_cast<int>(kOcrItalicSkipped.size());
constexpr int kOcrLetterCInputs = kShapeFeatureCount - static_cast<int>(kOcrLetterCSkipped.size());

// The "n" read for an "H": the listed indexes 175 .. 181 read features
// 172 .. 178 (projections of the lower rows).
constexpr std::array<int32_t, 7> kOcrNToHListed = {175, 176, 177, 178, 179, 180, 181};
constexpr std::array<double, 8> kOcrNToHCoefficients = {0.040006,  0.000936, 0.001238, -0.003371,
                                                        -0.002606, 0.002276, 0.000593, 0.000591};
// A tall "o" is a zero; an "r" with a long right profile low down is an L.
constexpr double kOcrOToZeroAspect = 15;
// These are plain feature numbers, without the shift of 3 that the listed indexes carry.
constexpr int kOcrRToLUpperProfile = 143;
constexpr int kOcrRToLLowerProfile = 150;

}  // namespace

void ClassifyTwoClass(const TTwoClassTable& table, int inputCount, const double* inputs,
                      double* output, int mode) {
  if (mode == 3) {
    output[0] = 0;
    return;
  }
  // The weights fill inputCount doubles, so the output must be that long in this mode; the other
  // modes write a single value.
  if (mode == 2) {
    std::copy_n(table.weight.begin(), inputCount, output);
    return;
  }
  double s = 0;
  for (int i = 0; i < inputCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // The fallback replaces the normalised value, so it is already on that scale. Otherwise a
    // value of 10 with scale 0.5 and offset 2 gives 3. The offset is subtracted here, whereas the
    // 53-class model in the engine adds its own.
    const double z = inputs[i] == kMissingInput ? table.fallback[k]
                                                : table.scale[k] * inputs[i] - table.offset[k];
    s += z * table.weight[k];
  }
  s -= table.bias;
  output[0] = mode == 1 ? s : (s >= table.threshold ? 2 : 1);
}

const TOcrCharacterTable& OcrCharacterTable() {
  return kOcrCharacterTable;
}
const TTwoClassTable& ItalicTable() {
  return kOcrItalicTable;
}
const TTwoClassTable& LetterCTable() {
  return kOcrLetterCTable;
}

void ClassifyCharacterFeatures(const double* inputs, double* output, int mode) {
  ClassifyTwoClass(kOcrItalicTable, kOcrItalicInputs, inputs, output, mode);
}

void ClassifySymbolFeatures(const double* inputs, double* output, int mode) {
  ClassifyTwoClass(kOcrLetterCTable, kOcrLetterCInputs, inputs, output, mode);
}

int IsItalicCharacter(const CVector& features) {
  std::array<double, kShapeFeatureCount> inputs{};
  OcrGatherInputs(features, kOcrItalicSkipped, inputs.data());
  double cls = 1;
  ClassifyCharacterFeatures(inputs.data(), &cls, 0);
  // Classes 1 and 2 become 0 and 1, which lets the engine add the answers up over a word.
  return static_cast<int>(cls) - 1;
}

bool IsLetterC(const CVector& features, std::string& text) {
  std::array<double, kShapeFeatureCount> inputs{};
  OcrGatherInputs(features, kOcrLetterCSkipped, inputs.data());
  double cls = 2;
  ClassifySymbolFeatures(inputs.data(), &cls, 0);
  // Class 1 is "c"; on class 2 the caller's text stays as it was.
  if (cls != 1) return false;
  text = "c";
  return true;
}

bool EvaluateDiscriminant(const CVector& features, const int32_t* listed,
                          const double* coefficients, int32_t n) {
  double sum = coefficients[0];
  // Listed index 175 reads feature 172. The constant takes slot 0, so term j pairs with
  // coefficient j + 1 and the array must hold n + 1 values.
  for (int32_t j = 0; j < n; ++j) sum += coefficients[j + 1] * features.GetAt(listed[j] - 3);
  return sum <= 0;
}

const TOcrLetterTestCoefficients& OcrLetterTestCoefficients() {
  return kOcrLetterTestCoefficients;
}

bool FiresLetterTest(const CVector& features, EOcrLetterTest test) {
  // The enum value indexes both the terms and the coefficients, so the three must keep the same
  // order.
  const auto i = static_cast<std::size_t>(test);
  return EvaluateDiscriminant(features, kOcrLetterTestTerms[i].listed.data(),
                              kOcrLetterTestCoefficients[i].data(), kOcrLetterTestTerms[i].n);
}

// Makes one pass only: an "h" turned into "b" does not go on to the tests of "b". Text that is not
// exactly one character long is left alone.
void RefineLetter(const CVector& features, std::string& text) {
  using enum EOcrLetterTest;
  const auto fires = [&](EOcrLetterTest test) { return FiresLetterTest(features, test); };
  if (text.size() != 1) return;
  switch (text[0]) {
    case 'n':
      if (EvaluateDiscriminant(features, kOcrNToHListed.data(), kOcrNToHCoefficients.data(),
                               static_cast<int32_t>(kOcrNToHListed.size())))
        text = "H";
      break;
    case 'u':
      if (fires(kUToH)) text = "H";
      break;
    case 'o':
      if (fires(kOToQ))
        text = "Q";
      else if (features.GetAt(0) >= kOcrOToZeroAspect)
        text = "0";
      break;
    case 'l':
      if (fires(kLToI)) text = "I";
      break;
    case 'a':
      if (fires(kAToJ)) text = "J";
      break;
    case 'd':
      // One firing is enough: the plain test, or else whichever further test the selector picks.
      if (fires(kDToJ) || fires(fires(kDToJSelector) ? kDToJFirstFurther : kDToJSecondFurther))
        text = "J";
      break;
    case 'y':
      if (fires(kYToJFirst) && fires(kYToJSecond)) text = "J";
      break;
    case 'h':
      if (fires(kHToB)) text = "b";
      break;
    case 'b':
      // The tests here speak for the "b": it stays when either one fires.
      if (!fires(kBToHFirst) && !fires(kBToHSecond)) text = "h";
      break;
    case 'r':
      if (fires(kRToT))
        text = "T";
      else if (features.GetAt(kOcrRToLUpperProfile) >= 4 &&
               features.GetAt(kOcrRToLLowerProfile) <= 3)
        text = "L";
      break;
    case 'w':
      if (fires(kWToNFirst) && fires(kWToNSecond)) text = "N";
      break;
    case 'c':
      if (fires(kCToL)) text = "L";
      break;
    // Touching letters (rn, nn ...) read as an "m" fail these: the
    // runner-up or the split reads them instead.
    case 'm':
      if (!fires(kMKeep) || !fires(fires(kMSelector) ? kMFirstFurther : kMSecondFurther))
        text.clear();
      break;
    case 'e': IsLetterC(features, text); break;
    default: break;
  }
}

}  // namespace nv::recognition

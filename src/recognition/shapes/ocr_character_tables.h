#pragma once
// The trained tables of the character reader: the 53-class linear model on
// the 183 shape features, the feature ranges of every class and of the
// punctuation classes, the two-class italic and "c"-or-"e" classifiers and
// the letter discriminants that mend frequent confusions of the linear
// model. All are constants written by tools/recogtrain and shared read-only
// by every thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recognition/shapes/feature_extractor.h"

class CVector;

namespace nv::recognition {

// Class k reads as character k; upper-case C, O, P, S, U, V, W, X and Z
// share the class of their lower-case letter.
inline constexpr std::string_view kOcrAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABDEFGHIJKLMNQRTY";
inline constexpr int kOcrClasses = 53;
// Classes 53 .. 63.
inline constexpr std::string_view kOcrPunctuation = "()?!/=:;#$&";
inline constexpr int kOcrPunctuationClasses = 11;

struct TOcrCharacterTable {
  std::array<double, kShapeFeatureCount> scale;
  std::array<double, kShapeFeatureCount> offset;
  std::array<double, kOcrClasses> bias;
  // Feature by feature: entry 53 k + j is feature k's weight for class j.
  std::array<double, kShapeFeatureCount * kOcrClasses> weights;
  // Class by class: entry 183 j + k is feature k's range in class j.
  std::array<int32_t, kShapeFeatureCount * kOcrClasses> rangeMin;
  std::array<int32_t, kShapeFeatureCount * kOcrClasses> rangeMax;
  std::array<int32_t, kShapeFeatureCount * kOcrPunctuationClasses> punctuationMin;
  std::array<int32_t, kShapeFeatureCount * kOcrPunctuationClasses> punctuationMax;
};

const TOcrCharacterTable& OcrCharacterTable();

// A two-class decision on normalised inputs: z_i = scale_i x value - offset_i
// (the default when the value is kMissingInput), s = sum z_i weight_i - bias;
// class 2 when s reaches the threshold, else class 1.
inline constexpr double kMissingInput = -9999;

struct TTwoClassTable {
  std::array<double, kShapeFeatureCount> scale;
  std::array<double, kShapeFeatureCount> offset;
  std::array<double, kShapeFeatureCount> fallback;
  std::array<double, kShapeFeatureCount> weight;
  double bias;
  double threshold;
};

const TTwoClassTable& ItalicTable();
const TTwoClassTable& LetterCTable();

// mode 0 writes the class (1 or 2), 1 the score, 2 the weights, 3 zero.
void ClassifyTwoClass(const TTwoClassTable& table, int inputCount, const double* inputs,
                      double* output, int mode);
void ClassifyCharacterFeatures(const double* inputs, double* output, int mode);
void ClassifySymbolFeatures(const double* inputs, double* output, int mode);

// 1 when the character whose features these are is slanted.
int IsItalicCharacter(const CVector& features);
// True (and the text "c") when the "c"-or-"e" classifier says "c".
bool IsLetterC(const CVector& features, std::string& text);
// Fires when c_0 plus the sum of coefficient j times feature
// (listed index j - 3) is 0 or below; coefficients[0] is c_0.
bool EvaluateDiscriminant(const CVector& features, const int32_t* listed,
                          const double* coefficients, int32_t n);
// The linear model's one-letter answer mended by the discriminant of its
// letter, when one fires.
void RefineLetter(const CVector& features, std::string& text);

// The trained letter tests of the discriminants: each reads the features
// of its listed indexes (minus 3) and fires as EvaluateDiscriminant does.
// Where a selector picks one of two further tests, firing picks the first.
enum class EOcrLetterTest {
  kUToH,
  kOToQ,
  kLToI,
  kAToJ,
  kDToJ,
  kDToJSelector,
  kDToJFirstFurther,
  kDToJSecondFurther,
  kYToJFirst,
  kYToJSecond,
  kHToB,
  kBToHFirst,
  kBToHSecond,
  kRToT,
  kWToNFirst,
  kWToNSecond,
  kCToL,
  kMKeep,
  kMSelector,
  kMFirstFurther,
  kMSecondFurther,
};
inline constexpr int kOcrLetterTests = 21;
inline constexpr int kMostLetterTestTerms = 20;

struct TOcrLetterTestTerms {
  char letter;
  // '\0' for the empty text: what was read as the letter is no character.
  char result;
  int32_t n;
  std::array<int32_t, kMostLetterTestTerms> listed;
};

inline constexpr std::array<TOcrLetterTestTerms, kOcrLetterTests> kOcrLetterTestTerms = {{
    {'u', 'H', 7, {175, 176, 177, 178, 179, 180, 181}},
    {'o', 'Q', 20, {68,  69,  70,  71,  104, 105, 106, 107, 108, 109,
                    110, 111, 112, 113, 114, 115, 116, 117, 118, 119}},
    {'l', 'I', 15, {3, 46, 47, 50, 51, 53, 54, 55, 57, 58, 60, 61, 66, 68, 71}},
    {'a', 'J', 2, {15, 129}},
    {'d', 'J', 6, {123, 124, 125, 170, 171, 172}},
    {'d', 'J', 6, {123, 124, 125, 170, 171, 172}},
    {'d', 'J', 6, {123, 124, 125, 170, 171, 172}},
    {'d', 'J', 6, {123, 124, 125, 170, 171, 172}},
    {'y', 'J', 4, {4, 5, 6, 7}},
    {'y', 'J', 4, {4, 5, 6, 7}},
    {'h', 'b', 12, {61, 64, 65, 66, 67, 68, 69, 70, 71, 101, 102, 103}},
    {'b', 'h', 12, {61, 64, 65, 66, 67, 68, 69, 70, 71, 101, 102, 103}},
    {'b', 'h', 12, {61, 64, 65, 66, 67, 68, 69, 70, 71, 101, 102, 103}},
    {'r', 'T', 16, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {'w', 'N', 5, {3, 4, 5, 6, 7}},
    {'w', 'N', 5, {3, 4, 5, 6, 7}},
    {'c', 'L', 15, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    {'m', '\0', 15, {120, 121, 154, 156, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 169}},
    {'m', '\0', 15, {120, 121, 154, 156, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 169}},
    {'m', '\0', 15, {120, 121, 154, 156, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 169}},
    {'m', '\0', 15, {120, 121, 154, 156, 157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 169}},
}};

// Per test, c_0 then the coefficients of its terms.
using TOcrLetterTestCoefficients =
    std::array<std::array<double, kMostLetterTestTerms + 1>, kOcrLetterTests>;
const TOcrLetterTestCoefficients& OcrLetterTestCoefficients();
bool FiresLetterTest(const CVector& features, EOcrLetterTest test);

}  // namespace nv::recognition

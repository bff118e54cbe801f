#pragma once
// The trained linear classifiers of cropped symbols: the crop is resampled
// into the 64 x 64 grid, its 183 shape features are scaled by a min-max
// normalisation learnt in training, and three linear class scores are
// compared. The grace-note classifier judges the area left of a chord, the
// jump-sign classifier a candidate segno or coda. Their trained tables are
// constants shared read-only by every instance and thread.
#include <array>
#include <cstdint>

#include "recognition/shapes/feature_extractor.h"
#include "recognition/shapes/picture_interface.h"

class CImage;

namespace nv::recognition {

inline constexpr int kSymbolClasses = 3;

struct TLinearSymbolTable {
  std::array<double, kShapeFeatureCount> scale;
  std::array<double, kShapeFeatureCount> offset;
  std::array<double, kSymbolClasses> bias;
  // Feature by feature: entry 3 k + j is feature k's weight for class j.
  std::array<double, kShapeFeatureCount * kSymbolClasses> weights;
};

// The shipped tables, written by the training program.
const TLinearSymbolTable& GraceNoteTable();
const TLinearSymbolTable& JumpSignTable();

}  // namespace nv::recognition

class CLinearSymbolClassifier : public CNormalizedPictureInterface {
 public:
  // `labels` are the characters of classes 0, 1 and 2; `noClass` the one
  // given when no class scores above 0.
  CLinearSymbolClassifier(const nv::recognition::TLinearSymbolTable& table, const char (&labels)[3],
                          char noClass);
  CLinearSymbolClassifier(const CLinearSymbolClassifier&) = delete;
  CLinearSymbolClassifier& operator=(const CLinearSymbolClassifier&) = delete;

  // The crop's class character (ink is set bits).
  char Classify(const CImage& image);
  // The best class of raw features (-1 when none scores above 0); ties keep
  // the lower class. `second` is the runner-up, -1 when none.
  int Score(const CVector& features, double& best, int& second);
  // The features of the last crop.
  const CVector& Features() const { return m_features; }
  const CVector& NormalizedFeatures() const { return m_normalized; }
  char Label(int cls) const { return m_labels[static_cast<std::size_t>(cls)]; }
  char NoClass() const { return m_noClass; }

 private:
  CFeatureExtractor m_extractor;
  const nv::recognition::TLinearSymbolTable& m_table;
  std::array<char, 3> m_labels;
  char m_noClass;
  CVector m_features{nv::recognition::kShapeFeatureCount};
  double m_bestScore = 0;
  int32_t m_secondClass = -1;
  CVector m_normalized{nv::recognition::kShapeFeatureCount};
};

// "0" no grace note, "1" and "2" the two kinds of grace note; " " when no
// class wins.
class CGraceNoteClassifier : public CLinearSymbolClassifier {
 public:
  CGraceNoteClassifier();
  // Only a winning class 1 or 2 is a grace note.
  static bool IsGraceNote(char answer) { return answer == '1' || answer == '2'; }
};

// "C" coda, "S" segno, "0" nothing (also when no class wins).
class CJumpSignClassifier : public CLinearSymbolClassifier {
 public:
  CJumpSignClassifier();
};

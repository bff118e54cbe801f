/*
 * Classifies a symbol crop by comparing three linear scores of its shape features. Classify runs
 * the image through the extractor, which reads it back through the classifier itself as the
 * picture, and hands the raw features to Score. Score normalises them, picks the winner and
 * records the runner-up. The two derived classes differ only in their table and labels.
 */
#include "recognition/shapes/linear_symbol_classifier.h"

#include "recognition/shapes/bilevel_image.h"

using namespace nv::recognition;

namespace {

// Written by tools/recogtrain.
constexpr TLinearSymbolTable kGraceNoteTable =
#include "recognition/grace_note_table.inc"
    ;

constexpr TLinearSymbolTable kJumpSignTable =
#include "recognition/jump_sign_table.inc"
    ;

}  // namespace

const TLinearSymbolTable& nv::recognition::GraceNoteTable() {
  return kGraceNoteTable;
}
const TLinearSymbolTable& nv::recognition::JumpSignTable() {
  return kJumpSignTable;
}

// The table is held by reference and must outlive the classifier.
CLinearSymbolClassifier::CLinearSymbolClassifier(const TLinearSymbolTable& table,
                                                 const char (&labels)[3], char noClass)
    : m_table(table), m_labels{labels[0], labels[1], labels[2]}, m_noClass(noClass) {
  // The extractor keeps a pointer to this very object, so a copied classifier would have an
  // extractor reading the wrong picture.
  m_extractor.SetPicture(this);
}

char CLinearSymbolClassifier::Classify(const CImage& image) {
  SetImage(&image);
  SetNormalized(true);
  m_extractor.Prepare();
  int32_t width = 0, height = 0;
  m_extractor.Extract(kShapeFeatureCount, m_features, width, height);
  double best = 0;
  int second = -1;
  const int cls = Score(m_features, best, second);
  // The image is the caller's and goes after the call: nothing may read it
  // through this picture afterwards.
  m_image = nullptr;
  m_imageWidth = m_imageHeight = 0;
  return cls < 0 ? m_noClass : Label(cls);
}

// The vector must hold at least 183 values, as GetAt does not check its index.
int CLinearSymbolClassifier::Score(const CVector& features, double& best, int& second) {
  for (int k = 0; k < kShapeFeatureCount; ++k) {
    const auto i = static_cast<size_t>(k);
    m_normalized.SetAt(k, features.GetAt(k) * m_table.scale[i] + m_table.offset[i]);
  }
  // Starting from 0 means a class must score above 0 to be either winner or runner-up.
  double bestScore = 0, secondScore = 0;
  int bestClass = -1, secondClass = -1;
  for (int j = 0; j < kSymbolClasses; ++j) {
    double s = -m_table.bias[static_cast<size_t>(j)];
    for (int k = 0; k < kShapeFeatureCount; ++k)
      s += m_normalized.GetAt(k) * m_table.weights[static_cast<size_t>(kSymbolClasses * k + j)];
    // The old winner becomes the runner-up. Scores 0.4, 0.9 and 0.6 make class 1 the best, with
    // class 0 second until class 2 replaces it.
    if (s > bestScore) {
      secondScore = bestScore;
      secondClass = bestClass;
      bestScore = s;
      bestClass = j;
    } else if (s > secondScore) {
      secondScore = s;
      secondClass = j;
    }
  }
  m_bestScore = bestScore;
  m_secondClass = secondClass;
  best = bestScore;
  second = secondClass;
  return bestClass;
}

CGraceNoteClassifier::CGraceNoteClassifier()
    : CLinearSymbolClassifier(GraceNoteTable(), {'0', '1', '2'}, ' ') {}

// The no-class answer equals the third label, so the result does not tell a win of class 2 from no
// winner.
CJumpSignClassifier::CJumpSignClassifier()
    : CLinearSymbolClassifier(JumpSignTable(), {'C', 'S', '0'}, '0') {}

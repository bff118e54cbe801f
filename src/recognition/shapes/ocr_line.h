#pragma once
// The character reader's items (a character, later a word) and the running
// statistics of one text line: gap and height clusters, mean sizes, the
// baseline through two bottom centres, the anchor. The line decides which
// characters belong to it and mends characters by its geometry.
#include <cstdint>
#include <string>
#include <string_view>

#include "recognition/shapes/ocr_clusters.h"

namespace nv::recognition {

struct TOcrItem {
  static constexpr int32_t kValid = 1;
  static constexpr int32_t kInvalid = -1;

  // Page rectangle, edges included.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  std::string text;
  std::string alternative;
  int32_t state = kValid;
  int32_t lineKey = 0;
  // Position of the line in reading order, from 101.
  int32_t lineOrder = 0;
  // 1 for a slanted character; for a word the count of its slanted ones.
  int32_t italic = 0;
  bool used = false;

  // One less than the pixel width and height.
  int32_t W() const { return right - left; }
  int32_t H() const { return bottom - top; }
  bool IsValid() const { return state == kValid; }
  bool Has(std::string_view chars) const { return text.find_first_of(chars) != std::string::npos; }
};

class TOcrLine {
 public:
  explicit TOcrLine(int32_t key) : m_key(key) {}

  // Starts the line with its first character.
  void Init(TOcrItem& item);
  // Takes a further character (which may become an apostrophe or comma).
  void AddChar(TOcrItem& item);
  // Whether the character lies on this line, by height and overlap.
  bool Fits(const TOcrItem& item) const;
  // A small character hanging at the line's top right (an accent, an
  // apostrophe) that fits no line.
  bool IsNear(const TOcrItem& item) const;
  // Mends one character by the line's geometry: low dashes, stray dots,
  // commas, blanks for small marks, capitals.
  void PostProcess(TOcrItem& item) const;

  // The printed character height and the line's anchor y.
  int32_t LineHeight() const;
  int32_t AnchorY() const { return m_anchorY >= 0 ? m_anchorY : m_top; }

  int32_t Key() const { return m_key; }
  int32_t Top() const { return m_top; }
  int32_t Bottom() const { return m_bottom; }
  int32_t Right() const { return m_right; }
  const std::string& LastText() const { return m_lastText; }
  int32_t MeanWidth() const { return m_meanWidth; }
  int32_t MeanHeight() const { return m_meanHeight; }
  int32_t GapLow() const { return m_gaps.Low(); }
  int32_t GapHigh() const { return m_gaps.High(); }
  // The y of the first baseline point: the line's sort key.
  int32_t FirstBaselineY() const { return m_base1Y; }
  // 0, 1 or 2 points through which the baseline runs.
  int32_t BaselinePoints() const { return m_basePoints; }
  int32_t CapitalCount() const { return m_capitalCount; }

 private:
  void AddBaselinePoint(const TOcrItem& item);
  void CountCapital(const TOcrItem& item);
  // Baseline y at x: through both points, or the one point's y; the line
  // bottom without a point.
  int32_t BaselineY(int32_t x) const;
  // Whether a low mark (a dash, a dot) sits on the baseline.
  bool SitsOnBaseline(const TOcrItem& item, bool dot) const;
  void ApostropheOrComma(TOcrItem& item) const;

  int32_t m_key;
  TOcrClusters m_gaps;
  int32_t m_x = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
  std::string m_lastText;
  int32_t m_meanWidth = 0;
  TOcrClusters m_heights;
  int32_t m_fullCount = 0;
  int32_t m_meanHeight = 0;
  int32_t m_capitalSum = 0;
  int32_t m_capitalCount = 0;
  int32_t m_smallSum = 0;
  int32_t m_smallCount = 0;
  int32_t m_base1X = 0;
  int32_t m_base1Y = 0;
  int32_t m_base2X = 0;
  int32_t m_base2Y = 0;
  int32_t m_basePoints = 0;
  int32_t m_anchorX = -1;
  int32_t m_anchorY = -1;
};

}  // namespace nv::recognition

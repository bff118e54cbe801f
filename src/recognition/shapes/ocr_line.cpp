#include "recognition/shapes/ocr_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "recognition/shapes/picture_interface.h"

namespace nv::recognition {
namespace {

constexpr std::string_view kLineDescenders = "qypjgJQ";
constexpr std::string_view kLineCapitals = "ABEFGHKMNRTY";
constexpr std::string_view kLineSmallLetters = "aemn";
// Marks that never start a line's statistics nor set its anchor.
constexpr std::string_view kLineLowMarks = " .,-_";
constexpr std::string_view kLinePunctuationMarks = "-_,.";
// An underscore may lie up to the letters' mean height over this under them.
constexpr int32_t kLineUnderscoreDrop = 3;
// Dashes this low (bottom - top) are underscores or nothing.
constexpr int32_t kLineMinDashExtent = 2;
// Strokes this low (bottom - top) have no inside row: an underscore's.
constexpr int32_t kLineThinStroke = 2;
constexpr std::string_view kLineNoHeightMarks = " _-.,'";
constexpr std::string_view kLineBrackets = "()?!/=:;#$&";
// Narrow or low characters that leave the mean size alone.
constexpr std::string_view kLineNotFullHeight = "iIl -.',";
constexpr std::string_view kLineCaseAlike = "cosuvxzw";
constexpr std::string_view kLineShortStrokes = "LtlI";
// Heights below this stay out of the height clusters.
constexpr int32_t kLineClusterMinHeight = 8;
// Gaps are clustered up to this many pixels.
constexpr int32_t kLineGapCap = 20;
constexpr int32_t kLineFarGap = 40;

bool LineTextHas(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

}  // namespace

void TOcrLine::CountCapital(const TOcrItem& item) {
  if (item.Has(kLineCapitals)) {
    m_capitalSum += item.H();
    ++m_capitalCount;
  } else if (item.Has(kLineSmallLetters)) {
    m_smallSum += item.H();
    ++m_smallCount;
  }
}

void TOcrLine::AddBaselinePoint(const TOcrItem& item) {
  const int32_t x = (item.left + item.right) / 2;
  if (m_base1X == m_base2X) {
    m_base1X = x;
    m_base1Y = item.bottom;
    m_basePoints = std::max(m_basePoints, 1);
  } else {
    m_base2X = x;
    m_base2Y = item.bottom;
    m_basePoints = 2;
  }
}

void TOcrLine::Init(TOcrItem& item) {
  m_x = item.left;
  m_top = item.top;
  m_right = item.right;
  m_bottom = item.bottom;
  m_lastText = item.text;
  m_gaps = TOcrClusters();
  m_base1X = m_base2X = m_base2Y = 0;
  m_basePoints = 0;
  m_base1Y = item.bottom;
  item.lineKey = m_key;
  if (item.Has(kLineLowMarks)) {
    m_meanHeight = m_meanWidth = 0;
    m_anchorX = m_anchorY = -1;
    return;
  }
  if (!item.IsValid()) return;
  m_meanHeight = item.H();
  m_meanWidth = item.W();
  m_fullCount = 1;
  m_anchorX = item.left;
  m_anchorY = item.top;
  if (!item.Has(kLineDescenders)) AddBaselinePoint(item);
  CountCapital(item);
}

void TOcrLine::ApostropheOrComma(TOcrItem& item) const {
  const int32_t m = (item.top + item.bottom) / 2;
  const int32_t d = std::abs(m - (m_top + m_bottom) / 2);
  const int32_t h = item.H();
  const int32_t w = item.W();
  const bool small = h <= 0.8 * m_meanHeight;
  if (std::abs(m - m_top) < d && h > 1.5 * w && small) {
    item.text = "'";
    item.state = TOcrItem::kValid;
  } else if (std::abs(m - m_bottom) < d && h >= 1.5 * w && small) {
    item.text = ",";
    item.state = TOcrItem::kValid;
  }
}

void TOcrLine::AddChar(TOcrItem& item) {
  ApostropheOrComma(item);
  item.lineKey = m_key;
  if (!item.IsValid() || item.text == " ") {
    m_right = item.right;
    return;
  }
  m_lastText = item.text;
  if (!item.Has(kLineNoHeightMarks) && !item.Has(kLineBrackets)) {
    if (item.H() >= kLineClusterMinHeight) m_heights.Add(item.H());
    if (!item.Has(kLineDescenders)) AddBaselinePoint(item);
  }
  const int32_t gap = item.left - m_right;
  if (gap > 0) m_gaps.Add(std::min(gap, kLineGapCap));
  m_right = std::max(m_right, item.right);
  CountCapital(item);
  if (!item.Has(kLineNotFullHeight) && item.H() > 4) {
    m_meanHeight = (m_meanHeight * m_fullCount + item.H()) / (m_fullCount + 1);
    m_meanWidth = (m_meanWidth * m_fullCount + item.W()) / (m_fullCount + 1);
    m_top = item.top;
    m_bottom = item.bottom;
    ++m_fullCount;
  }
  if (m_anchorY < 0 && !item.Has(kLineLowMarks)) {
    m_anchorX = item.left;
    m_anchorY = item.top;
  }
}

bool TOcrLine::Fits(const TOcrItem& item) const {
  const bool markHere =
      item.Has(kLinePunctuationMarks) || LineTextHas(m_lastText, kLinePunctuationMarks);
  if (m_right - item.right > 2 && !item.Has(",.") && !LineTextHas(m_lastText, " ")) return false;
  const int32_t h = item.H();
  if (h == 0) return false;
  const double r = static_cast<double>(m_meanHeight) / h;
  int32_t c = static_cast<int32_t>(0.35 * std::min(h, m_bottom - m_top));
  if ((r < 0.5 || r > 2) && item.left - m_right > kLineFarGap && !markHere) return false;
  if (markHere) c -= 2;
  // An underscore lies wholly under the baseline, in a text face at 300 dpi
  // four to six rows under the letters' bottom: a thin flat stroke may
  // stand that far below the line it follows. Thicker strokes there are
  // pieces of a turned staff line.
  const bool underscore = item.text == "-" && h <= kLineThinStroke;
  const int32_t below = underscore ? m_meanHeight / kLineUnderscoreDrop : 0;
  return m_bottom + below >= item.top + c && item.bottom >= m_top + c;
}

bool TOcrLine::IsNear(const TOcrItem& item) const {
  const int32_t lineHeight = m_bottom - m_top;
  if (m_right >= item.right || item.bottom < m_top || item.top >= m_top) return false;
  if (item.H() >= 0.75 * lineHeight) return false;
  return item.H() <= 19 || item.left - m_right < 2 * item.W();
}

int32_t TOcrLine::BaselineY(int32_t x) const {
  if (m_basePoints >= 2 && m_base2X != m_base1X)
    return static_cast<int32_t>(static_cast<int64_t>(m_base2Y - m_base1Y) * (x - m_base1X) /
                                    (m_base2X - m_base1X) +
                                m_base1Y);
  if (m_basePoints >= 1) return m_base1Y;
  return m_bottom;
}

bool TOcrLine::SitsOnBaseline(const TOcrItem& item, bool dot) const {
  if (m_basePoints > 0) return BaselineY((item.left + item.right) / 2) - item.H() < item.bottom;
  const int32_t centre = (item.top + item.bottom) / 2;
  const bool nearerBottom = std::abs(centre - m_bottom) < std::abs(centre - (m_top + m_bottom) / 2);
  if (!nearerBottom) return dot;
  return std::abs(item.bottom - m_bottom) < item.H();
}

void TOcrLine::PostProcess(TOcrItem& item) const {
  const int32_t h = item.H();
  if (item.text == "-") {
    // A stroke two rows thin is read only as an underscore: off the
    // baseline it is a ledger line or a piece of a staff line.
    if (SitsOnBaseline(item, false))
      item.text = "_";
    else if (h < kLineMinDashExtent)
      item.text = " ";
  } else if (item.text == ".") {
    if (!SitsOnBaseline(item, true)) item.text = " ";
  }
  if (!item.IsValid()) {
    item.text = " ";
    return;
  }
  const int32_t baseline = BaselineY((item.left + item.right) / 2);
  if (item.Has("l") && h <= 0.8 * m_meanHeight && baseline + 0.3 * h < item.bottom) {
    item.text = ",";
    return;
  }
  if (!(h >= 0.4 * m_meanHeight || item.Has("._-',"))) {
    item.text = " ";
    return;
  }
  if (item.Has(kLineShortStrokes)) {
    const int32_t cap = m_capitalCount >= 2 ? m_capitalSum / m_capitalCount : m_heights.High();
    if (std::ceil(2.0 / 3.0 * cap) >= h) item.text = " ";
  } else if (item.text == "p") {
    const bool onBaseline =
        m_basePoints > 0 ? item.bottom < baseline + 5 : std::abs(item.bottom - m_bottom) < 0.1 * h;
    if (m_fullCount >= 2 && onBaseline) item.text = "P";
  }
  if (item.Has(kLineCaseAlike)) {
    bool upper = false;
    if (m_capitalCount >= 5) {
      upper = h >= 0.9 * m_capitalSum / m_capitalCount;
    } else {
      const int32_t low = m_heights.Low();
      const int32_t high = m_heights.High();
      // Two clusters only when both hold heights: a line of one height
      // (small letters alone) is no reason to read capitals.
      const bool separated = m_heights.LowCount() > 0 && high - low > 0.25 * low;
      if (separated)
        upper = std::abs(h - high) < std::abs(h - low);
      else
        upper = m_capitalCount >= 1;
    }
    if (upper)
      std::transform(item.text.begin(), item.text.end(), item.text.begin(), [](char ch) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      });
  }
}

int32_t TOcrLine::LineHeight() const {
  double height = 0;
  if (m_capitalCount > 0 && m_capitalSum / m_capitalCount < 2 * m_heights.High())
    height = m_capitalSum / m_capitalCount;
  else if (m_heights.HighCount() > 0 && m_heights.High() > 1.2 * m_heights.Low())
    height = m_heights.High();
  else
    height = m_meanHeight * 1.029 + 0.2;
  return RoundOcrValue(height);
}

}  // namespace nv::recognition

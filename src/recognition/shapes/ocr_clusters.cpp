/*
 * Splits a stream of whole numbers into a low and a high running mean without storing the values.
 * A value joins the nearer cluster, or, when it lies at least the current spread outside both,
 * founds a new one while the two old ones merge. The result therefore depends on the order in
 * which the values arrive.
 */
#include "recognition/shapes/ocr_clusters.h"

#include <cstdint>

namespace nv::recognition {
namespace {

int32_t WeightedMean(int32_t a, int32_t aCount, int32_t b, int32_t bCount) {
  // 64 bits keep the count and the products from overflowing; the division drops the fraction.
  const int64_t total = static_cast<int64_t>(aCount) + bCount;
  if (total <= 0) return a;
  return static_cast<int32_t>(
      (static_cast<int64_t>(a) * aCount + static_cast<int64_t>(b) * bCount) / total);
}

}  // namespace

void TOcrClusters::JoinLow(int32_t value) {
  m_low = WeightedMean(m_low, m_lowCount, value, 1);
  ++m_lowCount;
}

void TOcrClusters::JoinHigh(int32_t value) {
  m_high = WeightedMean(m_high, m_highCount, value, 1);
  ++m_highCount;
}

void TOcrClusters::Add(int32_t value) {
  if (m_highCount == 0) {
    m_high = value;
    m_highCount = 1;
    return;
  }
  if (m_lowCount == 0) {
    // Repeats of the first value only raise its count; the low cluster stays empty until a
    // different value comes.
    if (value == m_high) {
      ++m_highCount;
    } else if (value > m_high) {
      m_low = m_high;
      m_lowCount = m_highCount;
      m_high = value;
      m_highCount = 1;
    } else {
      m_low = value;
      m_lowCount = 1;
    }
    return;
  }
  const int32_t spread = m_high - m_low;
  if (value < m_low) {
    if (m_low - value < spread) {
      JoinLow(value);
    } else {
      // A new lowest value far below: the two clusters so far become the
      // high one.
      m_high = WeightedMean(m_low, m_lowCount, m_high, m_highCount);
      m_highCount = m_highCount > INT32_MAX / 2 ? INT32_MAX : m_highCount * 2;
      m_low = value;
      m_lowCount = 1;
    }
  } else if (value <= m_high) {
    if (value - m_low < m_high - value)
      JoinLow(value);
    else
      JoinHigh(value);
  } else if (value - m_high >= spread) {
    // With one value each at 4 and 10, a 16 lies a full spread above: low becomes 7 with count 2,
    // high becomes 16.
    m_low = WeightedMean(m_low, m_lowCount, m_high, m_highCount);
    m_lowCount += m_highCount;
    m_high = value;
    m_highCount = 1;
  } else {
    JoinHigh(value);
  }
}

}  // namespace nv::recognition

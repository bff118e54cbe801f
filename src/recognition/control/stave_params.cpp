/*
 * Keeps one stave's measurements as integer totals and counts, so that each sample yields a newly
 * rounded mean without piling up rounding errors. Init overwrites those totals and must therefore
 * come before the samples; the work buffers are attached separately, survive Init and are dropped
 * by Reset. The fuzzy score works only on the table it is given.
 */
#include "recognition/control/stave_params.h"

#include <algorithm>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

namespace {

// A ramp narrower than this counts as half way.
constexpr double kNarrowRamp = 0.00001;

// Adding half the count rounds to nearest: a total of 20 from one sample plus a width of 23 gives
// (43 + 1) / 2 = 22.
int RunningMean(int& total, int& count, int width) {
  total += width;
  ++count;
  return (total + count / 2) / count;
}

// Rises from zeroBelow to oneFrom and falls from oneTo to zeroAbove: with 2 and 4 as the rising
// corners, a value of 3 gives 0.5.
double Membership(const TFuzzyFeature& f) {
  const double x = f.value;
  if (x < f.zeroBelow || x > f.zeroAbove) return 0;
  if (x >= f.oneFrom && x <= f.oneTo) return 1;
  if (x < f.oneFrom) {
    const double ramp = f.oneFrom - f.zeroBelow;
    return ramp < kNarrowRamp ? 0.5 : (x - f.zeroBelow) / ramp;
  }
  const double ramp = f.zeroAbove - f.oneTo;
  return ramp < kNarrowRamp ? 0.5 : (f.zeroAbove - x) / ramp;
}

}  // namespace

void CLocStaveParams::Reset() {
  m_valid = 0;
  m_stave = nullptr;
  m_page = nullptr;
  m_workBuffers = nullptr;
  m_height = 0;
  m_meanA = m_countA = m_totalA = 0;
  m_meanB = m_countB = m_totalB = 0;
  m_cut = m_cutWeight = m_cutTotal = 0;
}

void CLocStaveParams::Init(const TStaveRecord* stave, const TPageBitmapInfo* page, int g, int h,
                           bool heavyBeams) {
  m_valid = 1;
  m_stave = stave;
  m_page = page;
  const bool sampled =
      stave && stave->sampleCount > 0 && stave->sampleCount <= nv::recognition::kMaxSamples;
  if (sampled) {
    const TStaveSample& middle = stave->samples[stave->sampleCount / 2];
    m_height = middle.y[4] - middle.y[0];
  } else {
    m_height = 4 * g;
  }
  const int ink = stave ? stave->lineInk : 0;
  // Height 80 and ink 10 give the parts 6 and 10, so (6 + 10 + 2) / 2 = 9; heavy beams make that
  // 11.
  m_cut = ((3 * std::max(ink, (m_height + 5) / 10) + 2) / 5 + (m_height + 4) / 8 + 2) / 2;
  if (heavyBeams) m_cut = m_cut * 13 / 10;
  m_drift = 0;
  m_meanB = m_totalB = h;
  m_countB = 1;
  m_cutWeight = 1;
  m_cutTotal = m_cut;
  m_meanA = m_totalA = g;
  m_countA = 1;
  // A slope needs two samples. A null stave also ends here, before the lines below read it.
  if (!sampled || stave->sampleCount < 2) throw CLocExc_BadStaveParamsCut();
  if (stave->left < stave->right)
    m_drift = static_cast<double>(stave->Last().y[0] - stave->First().y[0]) /
              (stave->right - stave->left);
}

void CLocStaveParams::SetCutSize(int value) {
  m_cut = m_cutTotal = value;
  m_cutWeight = 1;
}

int CLocStaveParams::TopLineAt(int x) const {
  if (!m_stave) return 0;
  return m_stave->First().y[0] + static_cast<int>((x - m_stave->left) * m_drift);
}

int CLocStaveParams::GetLineWeight() const {
  return m_stave
             ? (m_stave->lineInk + nv::recognition::kStaffLines - 1) / nv::recognition::kStaffLines
             : 0;
}

int CLocStaveParams::GetLineGap() const {
  return m_stave && m_stave->lineGap > 0 ? m_stave->lineGap : m_height / 4;
}

int CLocStaveParams::AddSampleA(int width) {
  return m_meanA = RunningMean(m_totalA, m_countA, width);
}

int CLocStaveParams::AddSampleB(int width) {
  return m_meanB = RunningMean(m_totalB, m_countB, width);
}

// For k of 4 or more the result is w, not a cut size. Otherwise cut 9 at weight 1, joined by size
// 14 with k 2, gives (37 + 1) / 3 = 12.
int CLocStaveParams::AddWeightedSample(int size, int k) {
  const int w = 4 - k;
  if (w <= 0) return w;
  m_cutTotal += w * size;
  m_cutWeight += w;
  m_cut = (m_cutTotal + m_cutWeight / 2) / m_cutWeight;
  return m_cut;
}

void CLocStaveParams::ClampRectToPage(int rect[4]) const {
  if (!m_page) return;
  const int width = m_page->width, height = m_page->height;
  // The inner max keeps the upper bound at 0 or more on an empty page, as std::clamp requires.
  const auto clamp = [](int value, int limit) {
    return std::clamp(value, 0, std::max(limit - 1, 0));
  };
  rect[0] = clamp(rect[0], width);
  rect[1] = clamp(rect[1], height);
  rect[2] = clamp(rect[2], width);
  rect[3] = clamp(rect[3], height);
}

int16_t* CLocStaveParams::GetWorkBuffer(int n) const {
  if (!m_workBuffers) throw CLocExc_BadStaveParamsTrBuf();
  if (n < 0 || n >= kWorkBufferCount) throw CLocExc_BadStaveParamsTrBufNum(n);
  return (*m_workBuffers)[static_cast<size_t>(n)];
}

// Only the first n - 1 rows are features. Weights 3 and 1 with memberships 1 and 0.5 give 3.5 / 4
// = 0.875.
double ComputeFuzzyScore(TFuzzyFeature* table, int n) {
  if (n <= 1) {
    if (n == 1) table[0].value = table[0].membership = 0;
    return 0;
  }
  double sum = 0, total = 0;
  for (int i = 0; i < n - 1; ++i) {
    table[i].membership = Membership(table[i]);
    sum += table[i].weight * table[i].membership;
    total += table[i].weight;
  }
  const double result = total > kNarrowRamp ? sum / total : 0;
  table[n - 1].value = table[n - 1].membership = result;
  return result;
}

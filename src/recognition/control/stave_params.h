#pragma once
// What the note and symbol passes have measured about one stave: its height,
// running means of the two notehead widths, the expected beam thickness (the
// cut size), the slope of its top line and the passes' work buffers. One
// lives in each per-stave store of the note recognition; the engine that
// owns the store is the only one to touch it.
//
// And the fuzzy score: measured features against trapezoid membership
// functions, combined into one weighted score between 0 and 1.
#include <array>
#include <cstdint>

#include "recognition/shapes/loc_exc.h"

struct TPageBitmapInfo;
struct TStaveRecord;

// The stave has too few samples to measure.
class CLocExc_BadStaveParamsCut : public CLocExc {
 public:
  std::string GetText() const override { return "CLocExc_BadStaveParamsCut"; }
};
// No work-buffer table is attached.
class CLocExc_BadStaveParamsTrBuf : public CLocExc {
 public:
  std::string GetText() const override { return "CLocExc_BadStaveParamsTrBuf"; }
};
// A work buffer outside the table.
class CLocExc_BadStaveParamsTrBufNum : public CLocExc_BadNum {
 public:
  using CLocExc_BadNum::CLocExc_BadNum;
  std::string GetText() const override { return TextWith("CLocExc_BadStaveParamsTrBufNum"); }
};
// A stave without parameters.
class CLocExc_BadStaveParams : public CLocExc {
 public:
  std::string GetText() const override { return "CLocExc_BadStaveParams"; }
};

class CLocStaveParams {
 public:
  static constexpr int kWorkBufferCount = 11;
  using WorkBuffers = std::array<int16_t*, kWorkBufferCount>;

  // Everything but the slope back to 0.
  void Reset();
  // Measures the stave; g and h start the two width means. Heavy beams (a
  // recognition option, passed from the run's copy of the options) make the
  // cut size 13/10 as large. Throws CLocExc_BadStaveParamsCut for a missing
  // stave or one of fewer than two samples, after every field is set.
  void Init(const TStaveRecord* stave, const TPageBitmapInfo* page, int g, int h, bool heavyBeams);
  void SetCutSize(int value);
  int AddSampleA(int width);
  int AddSampleB(int width);
  // Adds the size with weight 4 - k; nothing for k of 4 or more.
  int AddWeightedSample(int size, int k);
  // Each coordinate (left, top, right, bottom) clamped into the page.
  void ClampRectToPage(int rect[4]) const;
  void AttachWorkBuffers(WorkBuffers* buffers) { m_workBuffers = buffers; }
  int16_t* GetWorkBuffer(int n) const;

  bool IsValid() const { return m_valid != 0; }
  const TStaveRecord* GetStave() const { return m_stave; }
  int GetHeight() const { return m_height; }
  // The stave's measured line gap, or a quarter of its height when none was
  // measured.
  int GetLineGap() const;
  // One staff line's weight, the lines' ink per column over the five lines
  // rounded up; 0 without a stave.
  int GetLineWeight() const;
  int GetMeanA() const { return m_meanA; }
  int GetMeanB() const { return m_meanB; }
  int GetCut() const { return m_cut; }
  // 1 until a measured sample entered the cut size.
  int GetCutWeight() const { return m_cutWeight; }
  double GetDrift() const { return m_drift; }
  // The top staff line's y at x, along the drift; 0 without a stave.
  int TopLineAt(int x) const;

 private:
  int m_valid = 0;
  const TStaveRecord* m_stave = nullptr;
  const TPageBitmapInfo* m_page = nullptr;
  int m_height = 0;
  int m_meanA = 0, m_countA = 0, m_totalA = 0;
  int m_meanB = 0, m_countB = 0, m_totalB = 0;
  int m_cut = 0, m_cutWeight = 0, m_cutTotal = 0;
  WorkBuffers* m_workBuffers = nullptr;
  double m_drift = 0;
};

// One row of a fuzzy feature table: the weight, the trapezoid's corners and
// the measured value; the membership is written back. The table's last row
// receives the result in value and membership.
struct TFuzzyFeature {
  double weight = 0;
  double zeroBelow = 0;
  double zeroAbove = 0;
  double oneFrom = 0;
  double oneTo = 0;
  double value = 0;
  double membership = 0;
};
static_assert(sizeof(TFuzzyFeature) == 56);

double ComputeFuzzyScore(TFuzzyFeature* table, int n);

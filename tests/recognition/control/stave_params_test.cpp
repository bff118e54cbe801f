// Stave parameters and the fuzzy score.
#include "recognition/control/stave_params.h"

#include <gtest/gtest.h>

#include "recognition/control/run_image.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

TEST(StaveParams, InitCutSizeAndDrift) {
  TStaveRecord stave = test::Stave(100, 10, false);  // 40 pixels high
  stave.lineInk = 5;
  stave.samples[2].y[0] += 21;  // the top line drifts 21 pixels over 2100
  TPageBitmapInfo page;
  struct Case {
    bool heavy;
    int cut;
  } cases[] = {{false, 5}, {true, 6}};
  // Both cases use the same stave, so the heavy flag alone raises the cut from 5 to 6.
  for (const Case& c : cases) {
    CLocStaveParams params;
    params.Init(&stave, &page, 6, 9, c.heavy);
    EXPECT_EQ(params.GetHeight(), 40);
    EXPECT_EQ(params.GetCut(), c.cut);
    EXPECT_EQ(params.GetMeanA(), 6);
    EXPECT_EQ(params.GetMeanB(), 9);
    EXPECT_DOUBLE_EQ(params.GetDrift(), 0.01);
    EXPECT_TRUE(params.IsValid());
  }
}

TEST(StaveParams, TooFewSamplesThrowAfterSettingUp) {
  TStaveRecord stave = test::Stave(100, 10, false);
  stave.sampleCount = 1;
  CLocStaveParams params;
  EXPECT_THROW(params.Init(&stave, nullptr, 6, 9, false), CLocExc_BadStaveParamsCut);
  // Init stores the height before it rejects the single sample, so the 40 stays readable after the
  // throw.
  EXPECT_EQ(params.GetHeight(), 40);
  EXPECT_THROW(params.Init(nullptr, nullptr, 6, 9, false), CLocExc);
  // A null stave replaces the earlier 40: the height falls back to four times the 6 passed as mean
  // A.
  EXPECT_EQ(params.GetHeight(), 24);  // 4 g without samples
  params.Reset();
  EXPECT_FALSE(params.IsValid());
}

TEST(StaveParams, MeansAndWeightedCut) {
  TStaveRecord stave = test::Stave(100, 10, false);
  CLocStaveParams params;
  params.Init(&stave, nullptr, 10, 9, false);
  // The value given to Init counts as the first sample: (10 + 10 + 1) / 2 is 10 in whole numbers.
  EXPECT_EQ(params.AddSampleA(10), 10);
  EXPECT_EQ(params.AddSampleA(11), 10);  // (10 + 10 + 11 + 1) / 3
  EXPECT_EQ(params.AddSampleB(12), 11);  // (9 + 12 + 1) / 2
  params.SetCutSize(5);
  // These two samples of 100 return zero or less and leave the cut at 5, so the later mean still
  // starts from 5 with a weight of one.
  EXPECT_EQ(params.AddWeightedSample(100, 4), 0);
  EXPECT_EQ(params.AddWeightedSample(100, 7), -3);
  EXPECT_EQ(params.GetCut(), 5);
  EXPECT_EQ(params.AddWeightedSample(9, 2), 8);  // (5 + 18 + 1) / 3
}

TEST(StaveParams, ClampAndWorkBuffers) {
  TPageBitmapInfo page;
  page.width = 100;
  page.height = 50;
  TStaveRecord stave = test::Stave(10, 5, false);
  CLocStaveParams params;
  params.Init(&stave, &page, 6, 9, false);
  // Each coordinate is clamped on its own, to 0..99 across and 0..49 down. Nothing is swapped, so
  // the top ends at 49, below the bottom at 0.
  int rect[4] = {-5, 60, 100, -1};
  params.ClampRectToPage(rect);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 49);
  EXPECT_EQ(rect[2], 99);
  EXPECT_EQ(rect[3], 0);

  // Index 0 is in range, but it throws until buffers are attached, with another type than a bad
  // index gives.
  EXPECT_THROW(params.GetWorkBuffer(0), CLocExc_BadStaveParamsTrBuf);
  int16_t storage[CLocStaveParams::kWorkBufferCount] = {};
  CLocStaveParams::WorkBuffers buffers;
  for (int i = 0; i < CLocStaveParams::kWorkBufferCount; ++i) buffers[i] = &storage[i];
  params.AttachWorkBuffers(&buffers);
  // The attached pointer itself comes back, so the storage must outlive its use.
  EXPECT_EQ(params.GetWorkBuffer(10), &storage[10]);
  // Handlers are tried in order: were CLocExc_BadNum derived from CLocExc, the first one would
  // take it and fail the test.
  try {
    params.GetWorkBuffer(11);
    ADD_FAILURE() << "no throw";
  } catch (const CLocExc&) {
    ADD_FAILURE() << "a bad index is not a CLocExc";
  } catch (const CLocExc_BadNum& e) {
    EXPECT_EQ(e.Index(), 11);
    EXPECT_EQ(e.GetText(), "CLocExc_BadStaveParamsTrBufNum(11)");
  }
}

TEST(FuzzyScore, MembershipsAndWeightedMean) {
  struct Case {
    double zeroBelow, oneFrom, oneTo, zeroAbove, value, membership;
  } cases[] = {
      {0, 10, 20, 30, -1, 0},        {0, 10, 20, 30, 31, 0},
      {0, 10, 20, 30, 15, 1},        {0, 10, 20, 30, 5, 0.5},
      {0, 10, 20, 30, 27, 0.3},      {5, 5, 20, 30, 5, 1},  // plateau from zero-below
      {0, 0.000001, 20, 30, 0, 0.5},                        // a ramp too narrow to divide by
  };
  for (const Case& c : cases) {
    TFuzzyFeature table[2];
    // The fields go in another order than in Case: zeroAbove comes before the plateau's two
    // bounds. For 27 the falling ramp gives (30 - 27) / (30 - 20) = 0.3.
    table[0] = {1, c.zeroBelow, c.zeroAbove, c.oneFrom, c.oneTo, c.value, 0};
    EXPECT_NEAR(ComputeFuzzyScore(table, 2), c.membership, 1e-12) << c.value;
    EXPECT_NEAR(table[0].membership, c.membership, 1e-12);
    // The last entry is no input: it receives the score as both value and membership.
    EXPECT_EQ(table[1].value, table[1].membership);
  }
  TFuzzyFeature table[3] = {{3, 0, 30, 10, 20, 15, 0}, {1, 0, 30, 10, 20, 40, 0}, {}};
  // 15 lies on the plateau and 40 beyond the upper zero, so the mean is (3 * 1 + 1 * 0) / 4.
  EXPECT_DOUBLE_EQ(ComputeFuzzyScore(table, 3), 0.75);
  table[0].weight = table[1].weight = 0;
  // A weight sum of zero gives 0 instead of a division by zero.
  EXPECT_EQ(ComputeFuzzyScore(table, 3), 0);
  TFuzzyFeature alone{1, 1, 1, 1, 1, 7, 7};
  // A lone entry is just the result slot, so its 7 is overwritten with 0.
  EXPECT_EQ(ComputeFuzzyScore(&alone, 1), 0);
  EXPECT_EQ(alone.value, 0);
  EXPECT_EQ(ComputeFuzzyScore(nullptr, 0), 0);
}

}  // namespace
}  // namespace nv

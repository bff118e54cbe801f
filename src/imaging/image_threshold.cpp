// Automatic threshold, bilevel conversion and gray conversion.
#include <cmath>
#include <mutex>
#include <utility>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "imaging/page_threshold.h"

namespace nv {
namespace {

// The threshold lies this far above the best class split: pixels just
// lighter than the darker class still count as ink.
constexpr int kThresholdOffset = 20;
// Pixels must be below the threshold to become ink, so under this cap values 254 and 255 stay
// paper.
constexpr int kMaxThreshold = 254;

// Guards gQuestion, which may be replaced on one thread while another reads it.
std::mutex gQuestionMutex;
ThresholdQuestion gQuestion;

}  // namespace

// Stores shares, not counts: the 256 values add up to 1, apart from rounding. An image without
// pixels leaves them all 0, for which ComputeAutoThreshold finds no split better than 0 and
// returns 20.
void ComputeGrayHistogram(double histogram[256], const TImage* gray) {
  for (int v = 0; v < 256; ++v) histogram[v] = 0;
  const int32_t width = GetImageWidth(gray);
  const int32_t height = GetImageHeight(gray);
  if (width <= 0 || height <= 0) return;
  int64_t counts[256] = {};
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = pixels::Row(gray, r);
    for (int32_t c = 0; c < width; ++c) ++counts[row[c]];
  }
  const double total = static_cast<double>(width) * height;
  for (int v = 0; v < 256; ++v) histogram[v] = static_cast<double>(counts[v]) / total;
}

int ComputeAutoThreshold(const TImage* gray) {
  double histogram[256];
  ComputeGrayHistogram(histogram, gray);
  return ComputeAutoThreshold(histogram);
}

// Picks the split t whose two-class picture (every pixel replaced by the
// mean of its class) correlates best with the page.
int ComputeAutoThreshold(const double p[256]) {
  // The first two moments of the gray values give the variance of the page, which is the same for
  // every split.
  double mu = 0, second = 0;
  for (int v = 0; v < 256; ++v) {
    mu += v * p[v];
    second += static_cast<double>(v) * v * p[v];
  }
  const double sigma2 = second - mu * mu;
  // Suffix sums kept apart from the prefix sums, so that an empty upper
  // class weighs exactly 0.
  double upperWeight[257] = {}, upperSum[257] = {};
  for (int v = 255; v >= 0; --v) {
    upperWeight[v] = upperWeight[v + 1] + p[v];
    upperSum[v] = upperSum[v + 1] + v * p[v];
  }
  double lowerWeight = 0, lowerSum = 0;
  double best = 0;
  int bestT = 0;
  for (int t = 0; t < 256; ++t) {
    // At step t the lower class holds the values 0 to t and the upper class t + 1 to 255.
    lowerWeight += p[t];
    lowerSum += t * p[t];
    const double p1 = upperWeight[t + 1];
    const double s1 = upperSum[t + 1];
    // An empty class has no mean; the stand-by values 0 and 255 only avoid a division by 0, as
    // they are multiplied by a weight of 0.
    const double m0 = lowerWeight > 0 ? lowerSum / lowerWeight : 0;
    const double m1 = p1 > 0 ? s1 / p1 : 255;
    // These are the mean and second moment of the two-class picture and its joint moment with the
    // page. With half the pixels at 50 and half at 200, t = 50 gives ey = 125 and eyy = exy =
    // 21250, a correlation of exactly 1.
    const double ey = m0 * lowerWeight + m1 * p1;
    const double eyy = m0 * m0 * lowerWeight + m1 * m1 * p1;
    const double exy = m0 * lowerSum + m1 * s1;
    const double product = (eyy - ey * ey) * sigma2;
    const double c = product > 0 ? (exy - ey * mu) / std::sqrt(product) : 0;
    // Only a strictly better split replaces the best, so the lowest t wins a tie. In the example
    // each t from 50 to 199 scores 1, 50 is kept, and the result is 70.
    if (t == 0 || c > best) {
      best = c;
      bestT = t;
    }
  }
  return bestT + kThresholdOffset >= kMaxThreshold ? kMaxThreshold : bestT + kThresholdOffset;
}

// A pixel darker than the threshold becomes a set bit, an equal one stays clear: at 128, gray 127
// is ink and 128 is paper. The source is not changed.
int ThresholdToBilevel(TImage* target, const TImage* source, int threshold) {
  if (!source || !source->dib || GetImageBitCount(source) != 8) return kImageBadType;
  const int32_t width = GetImageWidth(source);
  const int32_t height = GetImageHeight(source);
  if (const int code = InitImage(target, height, width, kImageBilevel); code != 0) return code;
  // The threshold must lie within 0 to 255, as the cast keeps only the low eight bits.
  const auto limit = static_cast<uint8_t>(threshold);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = pixels::Row(source, r);
    uint8_t* to = pixels::Row(target, r);
    for (int32_t c = 0; c < width; ++c)
      if (from[c] < limit) pixels::SetBit(to, c);
  }
  CopyWholeDpi(target, source);
  return 0;
}

// Converts in place. A bilevel image counts as done, and every failure, a wrong type included, is
// reported as kImageNoMemory.
int ThresholdImage(TImage* image, int threshold) {
  if (!image || !image->dib) return kImageNoMemory;
  const int type = GetImageType(image);
  if (type == kImageBilevel) return 0;
  if (type != kImageGray) return kImageNoMemory;
  TImage bilevel;
  if (ThresholdToBilevel(&bilevel, image, threshold) != 0) return kImageNoMemory;
  // The old bitmap goes only after the new one exists, so a failed conversion leaves the image as
  // it was. The assignment then hands the new bitmap over, and it must not be freed through the
  // local variable.
  FreeImageDib(image);
  *image = bilevel;
  return 0;
}

int MakePageBilevel(TImage* page, int ask) {
  const int type = GetImageType(page);
  if (type == kImageBilevel) return 0;
  if (type != kImageGray) return kImageBadType;
  TImage bilevel;
  // Asked, the user picks one threshold for the page; else the program's
  // own, which follows the paper where its brightness varies.
  const int code =
      ask ? ThresholdToBilevel(&bilevel, page, AskThreshold(ComputeAutoThreshold(page)))
          : ThresholdDroppedPageToBilevel(&bilevel, page);
  // The half-made result is dropped and the page keeps its gray bitmap.
  if (code != 0) {
    FreeImageDib(&bilevel);
    return code;
  }
  FreeImageDib(page);
  *page = bilevel;
  return 0;
}

// Takes the plain mean of the three bytes, so their order does not matter; 10, 20 and 31 give 61 /
// 3 = 20.
int ConvertRgbToGray(TImage* target, const TImage* source) {
  if (GetImageType(source) != kImageTrueColor) return kImageBadType;
  const int32_t width = GetImageWidth(source);
  const int32_t height = GetImageHeight(source);
  if (const int code = InitImage(target, height, width, kImageGray); code != 0) return code;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = pixels::Row(source, r);
    uint8_t* to = pixels::Row(target, r);
    for (int32_t c = 0; c < width; ++c, from += 3)
      to[c] = static_cast<uint8_t>((from[0] + from[1] + from[2]) / 3);
  }
  CopyWholeDpi(target, source);
  return 0;
}

// Takes over the image only on success, when it is deleted; after a null result the caller still
// owns it.
TImage* ConvertToGrayImage(TImage* image) {
  TImage* gray = AllocImage();
  if (!gray) return nullptr;
  if (ConvertRgbToGray(gray, image) != 0) {
    DeleteImage(gray);
    return nullptr;
  }
  DeleteImage(image);
  return gray;
}

void SetThresholdQuestion(ThresholdQuestion question) {
  std::lock_guard lock(gQuestionMutex);
  gQuestion = std::move(question);
}

// The question is copied under the lock but called after its release, so it may run long, or call
// SetThresholdQuestion itself, without blocking on the mutex. With no question set, the proposed
// threshold comes back unchanged.
int AskThreshold(int threshold) {
  ThresholdQuestion question;
  {
    std::lock_guard lock(gQuestionMutex);
    question = gQuestion;
  }
  return question ? question(threshold) : threshold;
}

}  // namespace nv

#include "imaging/page_threshold.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"

namespace nv {
namespace {

// A patch is a sixth of an inch: larger than a notehead or a letter, so
// that the paper shows in every patch, and small enough to follow a
// band's edge.
int32_t PatchSide(const TImage* gray) {
  return std::max(8, GetImageXDpi(gray) / 6);
}

// The brightness of the paper in each patch, rows of patches top first: its
// median, paper being most of a patch; a patch across the edge of a dark
// band takes the level of the side that fills more of it.
struct TPaperLevels {
  int32_t side = 0, columns = 0, rows = 0;
  std::vector<uint8_t> level;
  int At(int32_t column, int32_t row) const {
    return level[static_cast<size_t>(std::clamp(row, 0, rows - 1)) * columns +
                 std::clamp(column, 0, columns - 1)];
  }
};

TPaperLevels MeasurePaper(const TImage* gray) {
  TPaperLevels paper;
  const int32_t width = GetImageWidth(gray), height = GetImageHeight(gray);
  paper.side = PatchSide(gray);
  paper.columns = (width + paper.side - 1) / paper.side;
  paper.rows = (height + paper.side - 1) / paper.side;
  paper.level.resize(static_cast<size_t>(paper.columns) * paper.rows);
  std::vector<int32_t> counts(static_cast<size_t>(paper.columns) * 256);
  for (int32_t pr = 0; pr < paper.rows; ++pr) {
    std::fill(counts.begin(), counts.end(), 0);
    const int32_t top = pr * paper.side, bottom = std::min(height, top + paper.side);
    for (int32_t y = top; y < bottom; ++y) {
      const uint8_t* row = pixels::Row(gray, y);
      for (int32_t pc = 0, x = 0; pc < paper.columns; ++pc) {
        int32_t* patch = &counts[static_cast<size_t>(pc) * 256];
        for (const int32_t end = std::min(width, x + paper.side); x < end; ++x) ++patch[row[x]];
      }
    }
    for (int32_t pc = 0; pc < paper.columns; ++pc) {
      const int32_t patchWidth = std::min(width, (pc + 1) * paper.side) - pc * paper.side;
      const int32_t wanted = (bottom - top) * patchWidth / 2;
      int32_t seen = 0;
      int v = 0;
      for (; v < 255; ++v) {
        seen += counts[static_cast<size_t>(pc) * 256 + v];
        if (seen > wanted) break;
      }
      paper.level[static_cast<size_t>(pr) * paper.columns + pc] = static_cast<uint8_t>(v);
    }
  }
  // A patch nearly all ink (a cluster of heads, a heavy beam group) shows
  // little paper: it takes the paper of the patches around it. A patch of
  // a dark band has dark ones around it and keeps its own.
  const std::vector<uint8_t> own = paper.level;
  for (int32_t pr = 0; pr < paper.rows; ++pr)
    for (int32_t pc = 0; pc < paper.columns; ++pc) {
      std::array<uint8_t, 9> around{};
      size_t n = 0;
      for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
          const int32_t r = pr + dr, c = pc + dc;
          if (r >= 0 && c >= 0 && r < paper.rows && c < paper.columns)
            around[n++] = own[static_cast<size_t>(r) * paper.columns + c];
        }
      std::nth_element(around.begin(), around.begin() + n / 2, around.begin() + n);
      uint8_t& level = paper.level[static_cast<size_t>(pr) * paper.columns + pc];
      if (5 * level < 3 * around[n / 2]) level = around[n / 2];
    }
  return paper;
}

int Spread(const TPaperLevels& paper) {
  if (paper.level.empty()) return 0;
  std::vector<uint8_t> sorted(paper.level);
  std::sort(sorted.begin(), sorted.end());
  // One patch in fifty may be all ink (a heavy beam group, a title's
  // letter) or all margin: they do not count.
  const size_t cut = sorted.size() / 50;
  return sorted[sorted.size() - 1 - cut] - sorted[cut];
}

}  // namespace

int MeasurePaperSpread(const TImage* gray) {
  if (!gray || GetImageType(gray) != kImageGray || GetImageWidth(gray) <= 0 ||
      GetImageHeight(gray) <= 0)
    return 0;
  return Spread(MeasurePaper(gray));
}

namespace {

// `even` (the page itself or a page of its size) made the page divided by
// its paper, the paper level taken between the centres of the four nearest
// patches, so that no patch's edge shows; then `target` the bilevel form of
// it. Each pixel is worked out from its own place alone, so that `even` may
// be `source`.
int ThresholdAgainstPaper(TImage* target, const TImage* source, const TPaperLevels& paper,
                          TImage* even) {
  const int32_t width = GetImageWidth(source), height = GetImageHeight(source);
  const int32_t side = paper.side;
  // 255 / level in 16-bit fixed point, for every level a pixel's paper
  // may have.
  std::array<uint32_t, 256> scale{};
  for (uint32_t level = 1; level < 256; ++level) scale[level] = (255u << 16) / level;
  std::vector<float> across(static_cast<size_t>(paper.columns) + 2);
  // A column's patch and its share of the right one are the same on every
  // row: worked out once, not per pixel.
  std::vector<int32_t> patchOf(static_cast<size_t>(width));
  std::vector<float> rightOf(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const int32_t fromLeft = x - side / 2;
    const int32_t pc = fromLeft < 0 ? -1 : fromLeft / side;
    patchOf[static_cast<size_t>(x)] = pc;
    rightOf[static_cast<size_t>(x)] =
        fromLeft < 0 ? 0.0f : static_cast<float>(fromLeft - pc * side) / static_cast<float>(side);
  }
  // The levels of the evened page are counted as they are made: its
  // histogram without another pass over it.
  std::array<int64_t, 256> counts{};
  for (int32_t y = 0; y < height; ++y) {
    // The paper level down the row's patch centres, then along the row.
    const int32_t fromTop = y - side / 2;
    const int32_t pr = fromTop < 0 ? -1 : fromTop / side;
    const float down =
        fromTop < 0 ? 0.0f : static_cast<float>(fromTop - pr * side) / static_cast<float>(side);
    for (int32_t pc = -1; pc <= paper.columns; ++pc)
      across[static_cast<size_t>(pc + 1)] = static_cast<float>(paper.At(pc, pr)) * (1 - down) +
                                            static_cast<float>(paper.At(pc, pr + 1)) * down;
    const uint8_t* from = pixels::Row(source, y);
    uint8_t* to = pixels::Row(even, y);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t pc = patchOf[static_cast<size_t>(x)];
      const float right = rightOf[static_cast<size_t>(x)];
      const float level = across[static_cast<size_t>(pc + 1)] * (1 - right) +
                          across[static_cast<size_t>(pc + 2)] * right;
      const uint32_t value = level >= 1 ? (from[x] * scale[static_cast<size_t>(level)]) >> 16 : 255;
      const auto evened = static_cast<uint8_t>(std::min<uint32_t>(255, value));
      to[x] = evened;
      ++counts[evened];
    }
  }
  CopyWholeDpi(even, source);
  double histogram[256];
  const double total = static_cast<double>(width) * height;
  for (int v = 0; v < 256; ++v) histogram[v] = static_cast<double>(counts[v]) / total;
  // Once the paper is even its level is 255; the threshold lies halfway
  // from the ink to it. The automatic one lies just above the ink, which
  // loses the thin strokes a photograph or a copy has softened to gray.
  const int automatic = ComputeAutoThreshold(histogram);
  double inkShare = 0, inkSum = 0;
  for (int v = 0; v < automatic; ++v) {
    inkShare += histogram[v];
    inkSum += v * histogram[v];
  }
  const int halfway = inkShare > 0 ? static_cast<int>((inkSum / inkShare + 255) / 2) : automatic;
  return ThresholdToBilevel(target, even, std::max(automatic, halfway));
}

bool IsGrayPage(const TImage* image) {
  return image && image->dib && GetImageType(image) == kImageGray;
}

}  // namespace

int ThresholdPageToBilevel(TImage* target, const TImage* source) {
  if (!IsGrayPage(source)) return kImageBadType;
  const TPaperLevels paper = MeasurePaper(source);
  if (Spread(paper) < kUnevenPaperSpread)
    return ThresholdToBilevel(target, source, ComputeAutoThreshold(source));
  TImagePtr even(AllocImage());
  if (!even) return kImageNoMemory;
  if (const int code =
          InitImage(even.get(), GetImageHeight(source), GetImageWidth(source), kImageGray);
      code != 0)
    return code;
  return ThresholdAgainstPaper(target, source, paper, even.get());
}

int ThresholdDroppedPageToBilevel(TImage* target, TImage* page) {
  if (!IsGrayPage(page)) return kImageBadType;
  const TPaperLevels paper = MeasurePaper(page);
  if (Spread(paper) < kUnevenPaperSpread)
    return ThresholdToBilevel(target, page, ComputeAutoThreshold(page));
  return ThresholdAgainstPaper(target, page, paper, page);
}

}  // namespace nv

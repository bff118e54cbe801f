/*
 * Turns the picture's 64 x 64 grid into numeric features in two stages. Prepare copies the pixels
 * into an ink map with its row and column counts, then derives run lengths, direction codes and
 * edge profiles from that map. Extract only sums up these stored measures, so it must follow a
 * Prepare on the same image; the aspect ratio alone goes back to the picture. ExtractImageFeatures
 * shows the whole sequence for one image.
 */
#include "recognition/shapes/feature_extractor.h"

#include <algorithm>

using nv::recognition::kShapeFeatureCount;
using nv::recognition::RoundOcrValue;

// A negative count is treated as 0 and gives an empty vector.
void CVector::Assign(int32_t count, const double* values) {
  m_offset = 0;
  if (values)
    m_values.assign(values, values + std::max(count, 0));
  else
    m_values.assign(static_cast<size_t>(std::max(count, 0)), 0.0);
}

void CFeatureExtractor::Prepare() {
  ReadGrid();
  MeasureRuns();
  MeasureProfiles();
}

void CFeatureExtractor::ReadGrid() {
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x)
      m_ink[Cell(x, y)] = m_picture && m_picture->GetPixel(x, y) == 1 ? 1 : 0;
  // The counters are cleared here because an extractor may be prepared again for another image,
  // and the loop below only adds to them.
  m_rowInk.fill(0);
  m_columnInk.fill(0);
  m_rowRuns.fill(0);
  m_columnRuns.fill(0);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      if (!m_ink[Cell(x, y)]) continue;
      ++m_rowInk[static_cast<size_t>(y)];
      ++m_columnInk[static_cast<size_t>(x)];
      // A run is counted at its first pixel, the one with background or the grid's border before
      // it. The border test has to come first: Cell(-1, y) would land on the last pixel of the row
      // above.
      if (x == 0 || !m_ink[Cell(x - 1, y)]) ++m_rowRuns[static_cast<size_t>(y)];
      if (y == 0 || !m_ink[Cell(x, y - 1)]) ++m_columnRuns[static_cast<size_t>(x)];
    }
}

void CFeatureExtractor::MeasureRuns() {
  // Each line of the grid in one of the four directions is walked from its
  // start; every ink run found writes its length into its pixels.
  struct Direction {
    int dx, dy;
  };
  // The order must match the Run enum, since `kind` indexes both and also becomes the direction
  // code.
  static constexpr std::array<Direction, kRunKinds> kSteps{{{0, 1}, {1, 0}, {1, 1}, {1, -1}}};
  for (int kind = 0; kind < kRunKinds; ++kind) {
    auto& runs = m_runs[static_cast<size_t>(kind)];
    runs.fill(0);
    const Direction step = kSteps[static_cast<size_t>(kind)];
    const auto walk = [&](int x, int y) {
      while (x >= 0 && y >= 0 && x < kGrid && y < kGrid) {
        if (!m_ink[Cell(x, y)]) {
          x += step.dx;
          y += step.dy;
          continue;
        }
        int length = 0;
        int ex = x, ey = y;
        while (ex >= 0 && ey >= 0 && ex < kGrid && ey < kGrid && m_ink[Cell(ex, ey)]) {
          ++length;
          ex += step.dx;
          ey += step.dy;
        }
        // A run is at most 64 pixels long, so its length fits the byte.
        for (int k = 0; k < length; ++k)
          runs[Cell(x + k * step.dx, y + k * step.dy)] = static_cast<uint8_t>(length);
        x = ex;
        y = ey;
      }
    };
    // The starts: every pixel whose predecessor in the direction lies
    // outside the grid.
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const int px = x - step.dx, py = y - step.dy;
        // Each line of the grid has exactly one such start, so no pixel is walked twice in a
        // direction. For the step (1, -1) the starts are the left column and the bottom row.
        if (px < 0 || py < 0 || px >= kGrid || py >= kGrid) walk(x, y);
      }
  }
  m_maxRun.fill(0);
  for (size_t p = 0; p < m_ink.size(); ++p) {
    uint8_t code = 0;
    int longest = 0;
    for (int kind = 0; kind < kRunKinds; ++kind) {
      const int length = m_runs[static_cast<size_t>(kind)][p];
      m_maxRun[static_cast<size_t>(kind)] = std::max(m_maxRun[static_cast<size_t>(kind)], length);
      // The strict comparison gives ties to the earlier kind: a lone pixel has length 1 in all
      // four directions and gets code 1.
      if (length > longest) {
        longest = length;
        code = static_cast<uint8_t>(kind + 1);
      }
    }
    m_direction[p] = code;
  }
}

// The colour of the starting pixel decides what is measured: the margin up to the symbol when it
// is background, the thickness of the stroke when it is ink. A blank line gives 64.
int CFeatureExtractor::EdgeRun(int x, int y, int dx, int dy) const {
  const uint8_t value = m_ink[Cell(x, y)];
  int length = 0;
  while (x >= 0 && y >= 0 && x < kGrid && y < kGrid && m_ink[Cell(x, y)] == value) {
    ++length;
    x += dx;
    y += dy;
  }
  return length;
}

void CFeatureExtractor::MeasureProfiles() {
  for (int band = 0; band < 8; ++band) {
    // 64 is the longest run possible, so it is a neutral start for the minimum. Each band keeps
    // the shortest run of its eight lines: 20, 3 and 64 give 3.
    int top = kGrid, bottom = kGrid, left = kGrid, right = kGrid;
    for (int k = 8 * band; k < 8 * band + 8; ++k) {
      top = std::min(top, EdgeRun(k, 0, 0, 1));
      bottom = std::min(bottom, EdgeRun(k, kGrid - 1, 0, -1));
      left = std::min(left, EdgeRun(0, k, 1, 0));
      right = std::min(right, EdgeRun(kGrid - 1, k, -1, 0));
    }
    m_top[static_cast<size_t>(band)] = top;
    m_bottom[static_cast<size_t>(band)] = bottom;
    m_left[static_cast<size_t>(band)] = left;
    m_right[static_cast<size_t>(band)] = right;
  }
}

void CFeatureExtractor::Extract(int count, CVector& features, int32_t& width, int32_t& height) {
  std::array<double, kShapeFeatureCount> f{};
  // Feature 0 is the only one read from the raw box.
  if (m_picture) {
    // Width and height are those of the raw box only while normalised mode is off. The floor of 1
    // keeps the division below valid.
    m_picture->SetNormalized(false);
    width = std::max(m_picture->GetWidth(), 1);
    height = std::max(m_picture->GetHeight(), 1);
    m_picture->SetNormalized(true);
  } else {
    width = height = 1;
  }
  // Integer arithmetic in tenths, capped at 99: a box 20 wide and 30 high gives 15.
  f[0] = std::min(10 * height / width, 99);
  for (int kind = 0; kind < kRunKinds; ++kind)
    f[static_cast<size_t>(1 + kind)] = m_maxRun[static_cast<size_t>(kind)];
  // Mean run lengths per 16 x 16 zone, zone columns outermost.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int kind = 0; kind < kRunKinds; ++kind) {
        int sum = 0;
        for (int y = 16 * r; y < 16 * r + 16; ++y)
          for (int x = 16 * c; x < 16 * c + 16; ++x)
            sum += m_runs[static_cast<size_t>(kind)][Cell(x, y)];
        // The mean is over all 256 pixels of the zone, with background counting as 0. A one-pixel
        // vertical stroke through the full grid adds 16 x 64 = 1024 to a zone it crosses, hence 4.
        // The indices run from 5 to 68.
        f[static_cast<size_t>(5 + (4 * c + r) * 4 + kind)] = RoundOcrValue(sum / 256.0);
      }
  // Shares of the direction codes per row band, then per column band.
  for (int band = 0; band < 4; ++band)
    for (int columns = 0; columns < 2; ++columns) {
      std::array<int, 5> codes{};
      for (int a = 16 * band; a < 16 * band + 16; ++a)
        for (int b = 0; b < kGrid; ++b) ++codes[m_direction[columns ? Cell(a, b) : Cell(b, a)]];
      // Code 0 is background and left out, so the shares are percentages of the band's ink; a band
      // without ink gets zeros instead of a division by 0.
      const int ink = codes[1] + codes[2] + codes[3] + codes[4];
      for (int code = 1; code <= 4; ++code)
        f[static_cast<size_t>((columns ? 85 : 69) + 4 * band + code - 1)] =
            ink == 0 ? 0 : RoundOcrValue(100.0 * codes[static_cast<size_t>(code)] / ink);
    }
  // Here the zones are numbered row by row, unlike the run-length zones above.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      int ink = 0;
      for (int y = 16 * r; y < 16 * r + 16; ++y)
        for (int x = 16 * c; x < 16 * c + 16; ++x) ink += m_ink[Cell(x, y)];
      f[static_cast<size_t>(101 + c + 4 * r)] = RoundOcrValue(100.0 * ink / 256);
    }
  for (int k = 0; k < kGrid; ++k) {
    f[117] += m_rowRuns[static_cast<size_t>(k)];
    f[118] += m_columnRuns[static_cast<size_t>(k)];
  }
  for (size_t band = 0; band < 8; ++band) {
    f[119 + band] = m_top[band];
    f[127 + band] = m_bottom[band];
    f[135 + band] = m_left[band];
    f[143 + band] = m_right[band];
  }
  for (size_t band = 0; band < 16; ++band) {
    int columns = 0, rows = 0;
    for (size_t k = 4 * band; k < 4 * band + 4; ++k) {
      columns += m_columnInk[k];
      rows += m_rowInk[k];
    }
    // Integer division drops the fraction: four columns with 39 ink pixels in total give 9.
    f[151 + band] = columns / 4;
    f[167 + band] = rows / 4;
  }
  // A vector that is too short is replaced by one of n zeros; a longer one keeps its size and its
  // values from n on.
  const int n = std::clamp(count, 0, kShapeFeatureCount);
  if (features.GetCount() < n) features.Assign(n, nullptr);
  for (int k = 0; k < n; ++k) features.SetAt(k, f[static_cast<size_t>(k)]);
}

CVector ExtractImageFeatures(const CImage& image, int count) {
  CNormalizedPictureInterface picture;
  CFeatureExtractor extractor;
  extractor.SetPicture(&picture);
  picture.SetNormalized(true);
  // The image and the mode must be set before Prepare, which reads the pixels through the picture,
  // and the image must stay set until Extract has read the raw box.
  picture.SetImage(&image);
  extractor.Prepare();
  CVector features(count);
  int32_t width = 0, height = 0;
  extractor.Extract(count, features, width, height);
  picture.SetImage(nullptr);
  return features;
}

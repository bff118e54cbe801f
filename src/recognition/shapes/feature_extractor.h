#pragma once
// The 183 shape features of a symbol seen through the 64 x 64 grid of a
// CNormalizedPictureInterface: the aspect of the raw box, then stroke
// directions, zone run lengths, direction shares, densities, run counts,
// edge profiles and projections of the grid. The trained classifiers of the
// recognition all read this vector.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/shapes/picture_interface.h"

namespace nv::recognition {

inline constexpr int kShapeFeatureCount = 183;

}  // namespace nv::recognition

// An array of doubles with an index offset for pointer access.
class CVector {
 public:
  CVector() = default;
  explicit CVector(int32_t count) { Assign(count, nullptr); }

  // The offset becomes 0; n values are copied, or n zeros written.
  void Assign(int32_t count, const double* values);
  void CopyFrom(const CVector& other) { *this = other; }
  void SetOffset(int32_t offset) { m_offset = offset; }
  int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
  double GetAt(int32_t k) const { return m_values[static_cast<std::size_t>(k)]; }
  void SetAt(int32_t k, double v) { m_values[static_cast<std::size_t>(k)] = v; }
  // Element offset + k.
  double* GetPointer(int32_t k) { return m_values.data() + m_offset + k; }
  const double* Data() const { return m_values.data(); }

 private:
  int32_t m_offset = 0;
  std::vector<double> m_values;
};

class CFeatureExtractor {
 public:
  static constexpr int kGrid = nv::recognition::kNormalizedGrid;

  CFeatureExtractor() = default;
  void SetPicture(CNormalizedPictureInterface* picture) { m_picture = picture; }

  // Every measure of the picture's grid in its current state; the picture
  // must be in normalised mode.
  void Prepare();
  // Features 0 .. count - 1 (at most 183) into the vector, and the raw
  // box's width and height. The picture ends in normalised mode.
  void Extract(int count, CVector& features, int32_t& width, int32_t& height);

 private:
  enum Run { kVertical, kHorizontal, kDownRight, kUpRight, kRunKinds };
  static std::size_t Cell(int x, int y) { return static_cast<std::size_t>(y * kGrid + x); }
  void ReadGrid();
  void MeasureRuns();
  void MeasureProfiles();
  // The first run (of ink or background) from (x, y) stepping by (dx, dy).
  int EdgeRun(int x, int y, int dx, int dy) const;

  CNormalizedPictureInterface* m_picture = nullptr;
  std::array<uint8_t, kGrid * kGrid> m_ink{};
  // Per pixel, the ink run lengths of the four kinds and the direction code
  // (0 background, 1 .. 4 the longest run, the earlier kind on a tie).
  std::array<std::array<uint8_t, kGrid * kGrid>, kRunKinds> m_runs{};
  std::array<uint8_t, kGrid * kGrid> m_direction{};
  std::array<int, kRunKinds> m_maxRun{};
  std::array<int, kGrid> m_rowRuns{};
  std::array<int, kGrid> m_columnRuns{};
  std::array<int, kGrid> m_rowInk{};
  std::array<int, kGrid> m_columnInk{};
  std::array<int, 8> m_top{}, m_bottom{}, m_left{}, m_right{};
};

// The first `count` features of a lone image, seen through a normalised
// picture of it as the classifiers see a crop.
CVector ExtractImageFeatures(const CImage& image, int count = nv::recognition::kShapeFeatureCount);

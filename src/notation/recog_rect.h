#pragma once
// Where on which page image of its part recognition found an object: the
// page index (-1 when the object was not recognised) and the rectangle on
// that page, in page-image coordinates.
#include <cstdint>

class CVazReader;
class CVazWriter;

struct CRecogRect {
  static constexpr int32_t kNoPage = -1;

  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t page = kNoPage;

  bool HasPage() const { return page != kNoPage; }
  void Assign(int32_t pageIndex, int32_t l, int32_t t, int32_t r, int32_t b) {
    page = pageIndex, left = l, top = t, right = r, bottom = b;
  }

  // The page in 16 bits; the edges follow only for a rectangle on a page,
  // stored left, right, top, bottom.
  void Write(CVazWriter& writer) const;
  // A page of -1 ends the rectangle and leaves the edges as they were.
  void Read(CVazReader& reader);

  bool operator==(const CRecogRect&) const = default;
};

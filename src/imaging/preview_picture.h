#pragma once
// The pictures of the page preview window, without the window: the
// reduction that fits a page into the control, the density picture of a
// bilevel page (each preview pixel as dark as its block is full of ink) and
// the detection of a page's content area.
#include <cstdint>
#include <vector>

#include "imaging/image.h"
#include "platform/geometry.h"

namespace nv {

// The integer factor f with which a page of width x height fits a client
// area (page / f inside it), at least 1.
int32_t ComputePreviewReduction(CSize client, int32_t width, int32_t height);

// The gray of a block whose ink count is `value` when the fullest block has
// `max`: white for none, black for the fullest, lighter than linear between.
uint8_t DensityGray(int32_t value, int32_t max);

// A gray picture, rows from the top.
struct TDensityPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t reduction = 1;
  std::vector<uint8_t> gray;

  uint8_t At(int32_t x, int32_t y) const {
    return gray[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The density picture of the stored rows of a bilevel bitmap (rows
// bottom-up, `stride` bytes each) fitted to the client area; the clear bits
// are the ink (the holder's polarity).
TDensityPicture MakeDensityPicture(const uint8_t* bits, int32_t width, int32_t height,
                                   int32_t stride, CSize client);

// The area of a bilevel page that holds content, with a margin, in preview
// pixels of that reduction; false when the page is blank.
bool DetectContentArea(const TImage* page, int32_t reduction, CRect* area);

}  // namespace nv

#pragma once
// What the page information and the scan advice measure of every page a
// reader gives: the share of ink, then the staff-line spacing and skew on
// the page made bilevel, in the holder's polarity. Pages of any size and
// content reach the measurements this way.
#include <cstdint>

#include "imaging/image.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"
#include "imaging/staff_spacing.h"

namespace nv::fuzz {

inline void MeasurePage(const TImage* page) {
  TImagePtr bilevel(AllocImage());
  if (!bilevel) return;
  const int type = GetImageType(page);
  const int made = type == kImageBilevel ? CopyImage(bilevel.get(), page)
                   : type == kImageGray
                       ? ThresholdToBilevel(bilevel.get(), page, ComputeAutoThreshold(page))
                       : -1;
  if (made != 0) return;
  ComputeBlackRatio(bilevel.get());
  TImage* raw = bilevel.get();
  NormalizeBilevelPolarity(&raw, nullptr);
  int32_t spacing = 0;
  MeasureStaffLineSpacing(&raw, true, &spacing, GetImageYDpi(page));
}

inline void MeasurePages(const TShell* pages) {
  for (int32_t i = 0; i < GetShellCount(pages); ++i) MeasurePage(GetShellImage(pages, i));
}

}  // namespace nv::fuzz

#pragma once
// The score's page images read through the imaging layer: a page of a TIFF
// or BMP file as a one-bit bitmap, thresholded automatically when it is not
// bilevel.
#include "model/part_page_images.h"

class CImagingPageLoader : public IPageImageLoader {
 public:
  bool LoadPage(const std::string& path, int32_t pageIndex, TPageImageFile& out) override;
  // One loader serves every document.
  static CImagingPageLoader& Instance();
};

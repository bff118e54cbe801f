#pragma once
// The score's page images read through the imaging layer: a page of a TIFF
// or BMP file as a one-bit bitmap, thresholded automatically when it is not
// bilevel.
#include "model/part_page_images.h"

struct TImage;

// The page's resolution (dots per inch) as its header gives it.
double PageResolution(const TImage* page);

// A bilevel page as a part keeps it: ink as set bits (the page's set bits
// are ink unless `paperIsSet`), the resolution its header gives, and the
// page count of its file. False, with no bitmap, when the page is not
// bilevel or its bitmap cannot be had.
bool ToPageImageFile(const TImage* bilevel, bool paperIsSet, int32_t pageCount,
                     TPageImageFile& out);

class CImagingPageLoader : public IPageImageLoader {
 public:
  bool LoadPage(const std::string& path, int32_t pageIndex, TPageImageFile& out) override;
  // One loader serves every document.
  static CImagingPageLoader& Instance();
};

#pragma once
// What the Image Info dialog shows of a page, without the dialog: the
// parts of the file's path and the values and unit labels in the chosen
// unit.
#include <cstdint>
#include <string>

#include "imaging/image.h"

namespace nv {

enum ImageInfoUnit : int32_t { kInfoPixels = 0, kInfoInches = 1, kInfoMillimetres = 2 };

struct TImageInfoPath {
  std::string folder;
  std::string title;
  std::string type;  // the extension in upper case
};
// Split at the last folder separator and the title's last dot; a separator
// or dot that is the first character does not split.
TImageInfoPath SplitImageInfoPath(const std::string& path);

struct TImageInfoValues {
  int32_t bitsPerPixel = 0;
  std::string width, height;
  std::string xResolution, yResolution;
  std::string sizeUnit, resolutionUnit;
};
// `bitsPerPixel` 0 takes the header's. A resolution of 0 counts as the
// readers' default of 200 dpi.
TImageInfoValues MakeImageInfoValues(const BITMAPINFOHEADER& header, int32_t bitsPerPixel,
                                     int32_t unit);

}  // namespace nv

// The Image Info dialog's values and path parts.
#include "imaging/image_info.h"

#include <gtest/gtest.h>

namespace nv {
namespace {

// Only the fields the tests vary, and a depth of 1 bit, are filled. The rest stay zero.
BITMAPINFOHEADER Header(int32_t width, int32_t height, int32_t xPpm, int32_t yPpm) {
  BITMAPINFOHEADER header{};
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = 1;
  header.biXPelsPerMeter = xPpm;
  header.biYPelsPerMeter = yPpm;
  return header;
}

TEST(ImageInfo, ValuesByUnit) {
  struct Case {
    int32_t ppm;
    int32_t unit;
    const char *width, *height, *resolution, *sizeUnit, *resolutionUnit;
  };
  // At 300 dpi, 2550 pixels are 8.5 inches or 215.9 mm, shown as 216, and 300 / 25.4 = 11.8 is
  // shown as 12 per mm. 11730 is no multiple of 39, so it is converted exactly: 11730 x 0.0254 =
  // 297.9, shown as 298. At 200 dpi the width is 12.75 inches, shown as 12.8.
  for (const Case c : {Case{11811, kInfoPixels, "2550", "3300", "300", "pixels", "dpi"},
                       Case{11811, kInfoInches, "8.5", "11.0", "300", "inches", "dpi"},
                       Case{11811, kInfoMillimetres, "216", "279", "12", "mm", "dpmm"},
                       // 39 per dpi, as the program keeps whole dpi: 300, not 297.
                       Case{11700, kInfoPixels, "2550", "3300", "300", "pixels", "dpi"},
                       Case{11700, kInfoInches, "8.5", "11.0", "300", "inches", "dpi"},
                       Case{11700, kInfoMillimetres, "216", "279", "12", "mm", "dpmm"},
                       Case{11730, kInfoPixels, "2550", "3300", "298", "pixels", "dpi"},
                       // No resolution in the header: 200 dpi, as the readers take it.
                       Case{0, kInfoInches, "12.8", "16.5", "200", "inches", "dpi"},
                       Case{0, kInfoMillimetres, "324", "419", "8", "mm", "dpmm"}}) {
    SCOPED_TRACE(testing::Message() << c.ppm << " unit " << c.unit);
    const TImageInfoValues values =
        MakeImageInfoValues(Header(2550, 3300, c.ppm, c.ppm), 0, c.unit);
    EXPECT_EQ(values.bitsPerPixel, 1);
    EXPECT_EQ(values.width, c.width);
    EXPECT_EQ(values.height, c.height);
    EXPECT_EQ(values.xResolution, c.resolution);
    EXPECT_EQ(values.yResolution, c.resolution);
    EXPECT_EQ(values.sizeUnit, c.sizeUnit);
    EXPECT_EQ(values.resolutionUnit, c.resolutionUnit);
  }
  // The second argument overrides the depth when it is not 0: the header still says 1 bit, but 8
  // is reported.
  EXPECT_EQ(MakeImageInfoValues(Header(4, 4, 11811, 11811), 8, kInfoPixels).bitsPerPixel, 8);
}

TEST(ImageInfo, PathParts) {
  struct Case {
    const char *path, *folder, *title, *type;
  };
  // Only a dot within the last part of the path starts a type, so the one in "op.12" is left
  // alone. A leading dot belongs to the title, and the type is given in capitals.
  for (const Case c : {Case{"page.tif", "", "page", "TIF"},
                       Case{"/scans/op.12/page.tif", "/scans/op.12", "page", "TIF"},
                       Case{"/scans/README", "/scans", "README", ""},
                       Case{"/scans/.hidden", "/scans", ".hidden", ""}}) {
    const TImageInfoPath parts = SplitImageInfoPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.title, c.title) << c.path;
    EXPECT_EQ(parts.type, c.type) << c.path;
  }
}

}  // namespace
}  // namespace nv

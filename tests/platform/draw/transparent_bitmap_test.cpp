#include "platform/draw/transparent_bitmap.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

constexpr QRgb kM = 0xFFFF00FF;  // magenta: transparent
constexpr QRgb kR = 0xFFFF0000;
constexpr QRgb kB = 0xFF0000FF;
constexpr QRgb kPaper = 0xFFFFFFFF;

// 4 x 2:  M R M B
//         R R M M
QImage Bitmap() {
  QImage image(4, 2, QImage::Format_RGB32);
  const QRgb pixels[2][4] = {{kM, kR, kM, kB}, {kR, kR, kM, kM}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, pixels[y][x]);
  return image;
}

TEST(TransparentBitmap, MagentaLeavesTheDestinationAndTheRestIsCopied) {
  const QImage bitmap = Bitmap();
  const struct {
    int x, y, width, height, srcX, srcY;
    bool drawn;
    // What the 6 x 3 destination shows afterwards, row by row.
    QRgb expected[3][6];
  } cases[] = {
      {1,
       1,
       4,
       2,
       0,
       0,
       true,
       {{kPaper, kPaper, kPaper, kPaper, kPaper, kPaper},
        {kPaper, kPaper, kR, kPaper, kB, kPaper},
        {kPaper, kR, kR, kPaper, kPaper, kPaper}}},
      // Part of the bitmap from (1, 0).
      {0,
       0,
       2,
       1,
       1,
       0,
       true,
       {{kR, kPaper, kPaper, kPaper, kPaper, kPaper},
        {kPaper, kPaper, kPaper, kPaper, kPaper, kPaper},
        {kPaper, kPaper, kPaper, kPaper, kPaper, kPaper}}},
      // An area reaching past the bitmap draws only what is inside it.
      {2,
       0,
       4,
       4,
       2,
       0,
       true,
       {{kPaper, kPaper, kPaper, kB, kPaper, kPaper},
        {kPaper, kPaper, kPaper, kPaper, kPaper, kPaper},
        {kPaper, kPaper, kPaper, kPaper, kPaper, kPaper}}},
      {0, 0, 3, 3, 5, 5, false, {}},
  };
  for (const auto& c : cases) {
    QImage destination(6, 3, QImage::Format_RGB32);
    destination.fill(kPaper);
    {
      CDC dc(&destination);
      EXPECT_EQ(DrawTransparentBitmap(dc, bitmap, c.x, c.y, c.width, c.height, kTransparentMagenta,
                                      c.srcX, c.srcY),
                c.drawn);
    }
    if (!c.drawn) continue;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(destination.pixel(x, y), c.expected[y][x]) << c.srcX << " at " << x << "," << y;
  }
  // The bitmap keeps its magenta.
  EXPECT_EQ(bitmap.pixel(0, 0), kM);
}

}  // namespace

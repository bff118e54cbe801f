// Runs the real pagewear program on pages with one thick line, drawn at
// the angle the turn takes out again.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <filesystem>
#include <string>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "imaging/image_pixels.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

constexpr int kWidth = 1200, kHeight = 800;
constexpr double kHalfLength = 450, kThickness = 5;

class PagewearTest : public nv::test::ScratchDirTest {
 protected:
  PagewearTest() : ScratchDirTest("pagewear") {}

  // A white page with a line through its centre, `degrees` against the
  // turn, so that the page turned by `degrees` shows it level; gray edges
  // when `smooth`, black and white only otherwise.
  fs::path LinePage(double degrees, bool smooth) {
    nv::test::QtApp();
    QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      painter.setRenderHint(QPainter::Antialiasing, smooth);
      painter.setPen(QPen(Qt::black, kThickness, Qt::SolidLine, Qt::FlatCap));
      const double a = -degrees * 3.14159265358979323846 / 180;
      const QPointF centre(kWidth / 2.0, kHeight / 2.0),
          half(kHalfLength * std::cos(a), kHalfLength * std::sin(a));
      painter.drawLine(QLineF(centre - half, centre + half));
    }
    const fs::path path = dir_ / (std::string(smooth ? "gray" : "bilevel") + ".png");
    EXPECT_TRUE(page.save(QString::fromStdString(path.string())));
    return path;
  }
};

// Gray pages are turned in gray before the threshold, bilevel ones after
// it: either way the turn goes the same way, about the centre, onto a page
// grown to hold the corners and white outside, and the line comes out level
// in the middle row, as thick as it was drawn.
TEST_F(PagewearTest, ATurnedPageShowsTheLineLevelWhereTheTurnPutsIt) {
  for (const bool smooth : {true, false}) {
    for (const double degrees : {1.5, -1.5, 3.0, -3.0}) {
      SCOPED_TRACE((smooth ? "gray, " : "bilevel, ") + std::to_string(degrees));
      const fs::path in = LinePage(degrees, smooth), out = dir_ / "turned.tif";
      const nv::test::CommandResult r =
          nv::test::RunCommand(std::string(NV_PAGEWEAR) + " '" + in.string() + "' --rotate " +
                               std::to_string(degrees) + " -o '" + out.string() + "' 2>&1");
      ASSERT_EQ(r.exitCode, 0) << r.output;
      int32_t count = 0;
      nv::TImagePtr page(nv::OpenTiffPageBilevel(out, 0, &count));
      ASSERT_TRUE(page);
      const int32_t width = nv::GetImageWidth(page.get()), height = nv::GetImageHeight(page.get());
      const double a = std::abs(degrees) * 3.14159265358979323846 / 180;
      EXPECT_NEAR(width, kWidth * std::cos(a) + kHeight * std::sin(a), 2);
      EXPECT_NEAR(height, kHeight * std::cos(a) + kWidth * std::sin(a), 2);
      const double middle = (height - 1) / 2.0;
      int stray = 0, offLine = 0, thin = 0;
      for (int32_t x = 0; x < width; ++x) {
        const bool onLine = std::abs(x - width / 2.0) < 0.9 * kHalfLength;
        int32_t top = height, bottom = -1;
        for (int32_t y = 0; y < height; ++y) {
          if (!nv::pixels::GetBit(nv::pixels::Row(page.get(), y), x)) continue;
          if (std::abs(y - middle) > kThickness) ++stray;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
        if (!onLine) continue;
        if (bottom < 0 || std::abs((top + bottom) / 2.0 - middle) > 1.5) ++offLine;
        if (bottom >= 0 && std::abs(bottom - top + 1 - kThickness) > 1) ++thin;
      }
      EXPECT_EQ(stray, 0) << "ink away from the line";
      EXPECT_EQ(offLine, 0) << "columns where the line is not level in the middle";
      EXPECT_EQ(thin, 0) << "columns where the line is not as thick as drawn";
    }
  }
}

}  // namespace

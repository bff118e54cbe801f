// Golden renders: the first page of two small fixture scores drawn at a
// fixed scale must match the checked-in images within a small tolerance.
// After a deliberate change of the drawing, regenerate them with
//   NV_UPDATE_GOLDEN_RENDERS=1 build/tests/render_tests --gtest_filter='GoldenRender*'
// (tests/data/render/regenerate.sh), which also writes the fixture scores
// as VAZ files beside the images for tools/vazrender.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "golden_scores.h"
#include "layout_fixture.h"
#include "platform/file_io.h"
#include "render/page_renderer.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"

namespace {

using nv::test::LayoutTest;

constexpr double kGoldenScale = 100.0;
// A pixel differs when one of its channels is off by more than this; a few
// such pixels (antialiasing of another font rasteriser) are tolerated.
constexpr int kChannelTolerance = 64;
constexpr int kPixelTolerance = 60;

// Where two images differ: the count of differing pixels and their bounds.
std::string Difference(const QImage& expected, const QImage& actual, int& count) {
  count = 0;
  if (expected.size() != actual.size()) {
    count = -1;
    std::ostringstream text;
    text << "size " << actual.width() << "x" << actual.height() << ", expected "
         << expected.width() << "x" << expected.height();
    return text.str();
  }
  int left = actual.width(), top = actual.height(), right = -1, bottom = -1;
  std::ostringstream first;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = expected.pixel(x, y);
      const QRgb b = actual.pixel(x, y);
      const int delta = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
      if (delta <= kChannelTolerance) continue;
      if (++count <= 5) first << " (" << x << "," << y << ")";
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (count == 0) return "";
  std::ostringstream text;
  text << count << " pixels differ within x " << left << ".." << right << ", y " << top << ".."
       << bottom << "; first at" << first.str();
  return text.str();
}

class GoldenRender : public LayoutTest {
 public:
  GoldenRender() { nv::test::QtApp<QGuiApplication>(); }

  void Check(const std::string& name,
             const std::function<void(CScore&, COperationManager&)>& build) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    build(score(), direct);
    QImage image;
    render::TPageRenderRequest request;
    request.scalePercent = kGoldenScale;
    std::string error;
    ASSERT_TRUE(render::RenderPage(score(), request, image, &error)) << error;
    const std::string golden = std::string(NV_TEST_DATA_DIR) + "/render/" + name + ".png";
    if (std::getenv("NV_UPDATE_GOLDEN_RENDERS")) {
      ASSERT_TRUE(image.save(QString::fromStdString(golden), "PNG")) << golden;
      const nv::test::Bytes bytes = nv::test::SaveBytes(score());
      std::string writeError;
      ASSERT_TRUE(nv::WriteFileAtomically(std::string(NV_TEST_DATA_DIR) + "/render/" + name +
                                              ".vaz",
                                          bytes.data(), bytes.size(), &writeError))
          << writeError;
      GTEST_SKIP() << "written " << golden;
    }
    QImage expected;
    ASSERT_TRUE(expected.load(QString::fromStdString(golden), "PNG")) << "missing " << golden;
    int count = 0;
    const std::string difference =
        Difference(expected.convertToFormat(QImage::Format_RGB32),
                   image.convertToFormat(QImage::Format_RGB32), count);
    if (count < 0 || count > kPixelTolerance) {
      const std::string actual = std::string(NV_TEST_BINARY_DIR) + "/" + name + "-actual.png";
      image.save(QString::fromStdString(actual), "PNG");
      ADD_FAILURE() << name << ": " << difference << " (drawn: " << actual << ")";
    }
  }
};

TEST_F(GoldenRender, GrandStaffWithChordsBeamsTiesSlursDynamicsAndAChordDiagram) {
  Check("grand-staff", nv::test::BuildGrandStaffScore);
}

TEST_F(GoldenRender, EveryClefKeyAndTimeSignature) {
  Check("signatures", nv::test::BuildSignaturesScore);
}

TEST_F(GoldenRender, SignsAndFirstNotesAtBarStartsEachKeepTheirRoom) {
  Check("bar-starts", nv::test::BuildBarStartsScore);
}

TEST_F(GoldenRender, VoltaBracketsAndAMultiMeasureRest) {
  Check("endings", nv::test::BuildEndingsScore);
}

}  // namespace

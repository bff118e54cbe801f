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
#include <vector>

#include "golden_scores.h"
#include "layout_fixture.h"
#include "model/part_pages.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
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
    text << "size " << actual.width() << "x" << actual.height() << ", expected " << expected.width()
         << "x" << expected.height();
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
      ASSERT_TRUE(
          nv::WriteFileAtomically(std::string(NV_TEST_DATA_DIR) + "/render/" + name + ".vaz",
                                  bytes.data(), bytes.size(), &writeError))
          << writeError;
      GTEST_SKIP() << "written " << golden;
    }
    QImage expected;
    ASSERT_TRUE(expected.load(QString::fromStdString(golden), "PNG")) << "missing " << golden;
    int count = 0;
    const std::string difference = Difference(expected.convertToFormat(QImage::Format_RGB32),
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
  Check("bar-starts",
        [](CScore& score, COperationManager& op) { nv::test::BuildBarStartsScore(score, op); });
}

TEST_F(GoldenRender, UnspacedBarStartsLeaveRoomForAccidentalsAndGraceNotes) {
  Check("bar-starts-unspaced", [](CScore& score, COperationManager& op) {
    nv::test::BuildBarStartsScore(score, op, false);
  });
}

TEST_F(GoldenRender, VoltaBracketsAndAMultiMeasureRest) {
  Check("endings", nv::test::BuildEndingsScore);
}

// The first system of the scores above, laid out as drawn: in every bar no
// clef, key or time signature rectangle meets another sign's or a note's
// (heads, stems and accidentals, grace notes too), and nothing of a later
// bar but its barline stands within the edge gap after that barline.
class BarStartCollisions : public LayoutTest {
 public:
  BarStartCollisions() { nv::test::QtApp<QGuiApplication>(); }

  struct TPlaced {
    const TDisplayListItem* item;
    bool sign;  // clef, key or time signature
  };

  static bool Overlap(const TDisplayListItem& a, const TDisplayListItem& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  static std::string Name(const TDisplayListItem& item) {
    std::ostringstream text;
    text << TagToString(item.chunk->GetTag()) << " [" << item.left << ".." << item.right << "]";
    return text.str();
  }

  // The measure a chunk of the display list belongs to.
  static const CMeasure* MeasureOf(const CChunk* chunk) {
    if (const auto* note = dynamic_cast<const CNoteChunk*>(chunk))
      chunk = note->GetStem() ? note->GetStem()->GetVe() : nullptr;
    else if (const auto* voice = dynamic_cast<const CDurationChunk*>(chunk))
      chunk = voice->GetVe();
    const auto* measureChunk = dynamic_cast<const CMeasureChunk*>(chunk);
    return measureChunk ? measureChunk->GetMeasure() : nullptr;
  }

  void Check(const std::function<void(CScore&, COperationManager&)>& build) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    build(score(), direct);
    QImage image;
    render::TPageRenderRequest request;
    std::string error;
    ASSERT_TRUE(render::RenderPage(score(), request, image, &error)) << error;
    const CPartPages* pages = GetPartPages(*score().GetParts().front());
    ASSERT_TRUE(pages && !pages->GetPages().empty());
    const CSystemLineLayout& line = *pages->GetPages().front()->GetLines().front();
    for (const auto& staffLine : line.GetStaffLines()) {
      const int32_t gap = staffLine->GetStaffSpace() / 2;
      for (const CMeasure* measure : staffLine->GetMeasures()) {
        const int32_t left = measure->GetX();
        const int32_t right = left + measure->GetBarWidth();
        std::vector<TPlaced> placed;
        for (int32_t index : staffLine->GetChunkItems()) {
          const TDisplayListItem* item = staffLine->GetItem(index);
          const CChunk* chunk = item->chunk;
          const bool sign = dynamic_cast<const CClefChunk*>(chunk) ||
                            dynamic_cast<const CKeySignatureChunk*>(chunk) ||
                            dynamic_cast<const CTimeSignatureChunk*>(chunk);
          // Signs by where they stand (courtesy signs stand in the bar
          // before their own), notes by their measure.
          if (sign ? item->left >= left && item->left < right : MeasureOf(chunk) == measure)
            placed.push_back({item, sign});
        }
        for (size_t a = 0; a < placed.size(); ++a) {
          if (measure != staffLine->GetMeasures().front())
            EXPECT_GE(placed[a].item->left, left + gap)
                << Name(*placed[a].item) << " against the barline at " << left;
          for (size_t b = a + 1; b < placed.size(); ++b) {
            if (!placed[a].sign && !placed[b].sign) continue;
            EXPECT_FALSE(Overlap(*placed[a].item, *placed[b].item))
                << Name(*placed[a].item) << " meets " << Name(*placed[b].item);
          }
        }
      }
    }
  }
};

TEST_F(BarStartCollisions, ClefKeyAndTimeChangesClefsOnNotesAndGraceNotes) {
  Check([](CScore& score, COperationManager& op) { nv::test::BuildBarStartsScore(score, op); });
}

// The same bars with their first events at the bars' first position, as
// a file of another program may have them.
TEST_F(BarStartCollisions, UnspacedBarsLeaveTheirAccidentalsRoom) {
  Check([](CScore& score, COperationManager& op) {
    nv::test::BuildBarStartsScore(score, op, false);
  });
}

TEST_F(BarStartCollisions, BarsUnderVoltaBrackets) {
  Check(nv::test::BuildEndingsScore);
}

}  // namespace

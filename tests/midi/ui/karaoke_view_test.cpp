// A karaoke frame drawn from a small song: the ball's place in both modes,
// the sung syllable in the current colour, and the frame as a picture.
#include "midi/ui/karaoke_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "support/qt_app.h"

namespace nv::test {
namespace {

class KaraokeFrameTest : public ::testing::Test {
 protected:
  KaraokeFrameTest() {
    QtApp<QApplication>();
    CMidiPart* part = doc.AddPart(4);
    voice = doc.AddTrack(part, "Voice");
    second = doc.AddTrack(part, "Choir");
    COperationManager& manager = doc.manager();
    manager.Begin(0);
    const int32_t q = doc.midi().GetDivision();
    const char* words[] = {"Twin-", "kle ", "twin-", "kle ", "lit-", "tle ", "star "};
    // One syllable a quarter, placed by its offset within its measure: i = 5 lies at tick 5q,
    // which is offset q in the second measure.
    for (int i = 0; i < 7; ++i)
      InsertLyric(manager, voice->FindMeasureAt(i * q, false), i * q % (4 * q), words[i]);
    InsertLyric(manager, second->GetMeasure(0), 0, "Ah ");
    // Starts together with the third syllable of the first voice, so the two lines have a shared
    // moment at 2q.
    InsertLyric(manager, second->GetMeasure(0), 2 * q, "oh ");
    manager.End();
  }
  // Drawing also moves the ball and the current syllable, so the frame's getters have to be read
  // after this call.
  QImage DrawAt(CKaraokeFrame& frame, int32_t tick) {
    QImage image(640, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    frame.Draw(painter, image.size(), tick, doc.midi().GetDivision());
    return image;
  }

  CMidiTestDocument doc;
  CMidiTrack* voice = nullptr;
  CMidiTrack* second = nullptr;
};

TEST_F(KaraokeFrameTest, TheBallStaysLeftOrFollowsTheLines) {
  TKaraokeStyle style;
  style.textSize = 30;
  CKaraokeFrame frame;
  frame.SetStyle(style);
  frame.Rebuild(&doc.midi());
  ASSERT_GE(frame.GetLines().size(), 3u);
  EXPECT_EQ(frame.GetLines()[1].track, voice);

  const int32_t q = doc.midi().GetDivision();
  DrawAt(frame, 2 * q);
  EXPECT_EQ(frame.GetBallX(), 64) << "a tenth of the width";
  // Tick 2q is where the third syllable, "twin-", begins, hence index 2.
  EXPECT_EQ(frame.GetLines()[1].currentIndex, 2);
  EXPECT_EQ(frame.GetBallTop(), 100 - 32) << "on the line at a beat";

  style.scrollBall = true;
  frame.SetStyle(style);
  // The lines are built again after the style change, and the x positions below are read from the
  // new ones.
  frame.Rebuild(&doc.midi());
  // Both lines start a syllable at beat 3: one x.
  const TKaraokeSyllable& oh = frame.GetLines()[2].syllables[1];
  EXPECT_EQ(oh.start, 2 * q);
  EXPECT_EQ(frame.GetLines()[1].syllables[2].xStart, oh.xStart);
  DrawAt(frame, 2 * q);
  EXPECT_EQ(frame.GetBallX(), oh.xStart) << "the mean of both lines' x";

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    style.scrollBall = false;
    style.textSize = 40;
    frame.SetStyle(style);
    frame.Rebuild(&doc.midi());
    DrawAt(frame, 4 * q + q / 3).save(QString(folder) + "/karaoke_frame.png");
  }
}

TEST_F(KaraokeFrameTest, WithoutAModelOnlyTheBackgroundIsDrawn) {
  TKaraokeStyle style;
  style.background = RGB(10, 20, 30);
  CKaraokeFrame frame;
  frame.SetStyle(style);
  frame.Rebuild(nullptr);
  const QImage image = DrawAt(frame, 100);
  // DrawAt fills the image with white first, so this colour at the centre can have come only from
  // Draw.
  EXPECT_EQ(image.pixelColor(320, 150), QColor(10, 20, 30));
}

}  // namespace
}  // namespace nv::test

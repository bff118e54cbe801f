// One karaoke frame of a 200-bar song (four syllables a bar on two lines)
// while the ball moves: the time to draw a frame, in both scrolling modes.
// Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>

#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "midi/ui/karaoke_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nv::test::CMidiTestDocument doc;
  constexpr int kBars = 200;
  CMidiPart* part = doc.AddPart(kBars);
  CMidiTrack* lead = doc.AddTrack(part, "Lead");
  CMidiTrack* choir = doc.AddTrack(part, "Choir");
  // Ticks in a quarter note: beat positions within a bar and the frame times below are multiples
  // of it.
  const int32_t q = doc.midi().GetDivision();
  COperationManager& manager = doc.manager();
  manager.Begin(0);
  for (int bar = 0; bar < kBars; ++bar) {
    for (int beat = 0; beat < 4; ++beat) {
      // The lead gets a syllable on each of the four beats and the choir only on beats 0 and 2, so
      // the two lines differ in density.
      InsertLyric(manager, lead->GetMeasure(bar), beat * q, beat % 2 ? "la " : "sing-");
      if (beat % 2 == 0) InsertLyric(manager, choir->GetMeasure(bar), beat * q, "ah ");
    }
  }
  manager.End();

  // Each mode gets a new frame object, rebuilt from the same song. The rebuild and the painter's
  // setup come before the clock starts, so only drawing is measured.
  for (bool ballMode : {false, true}) {
    TKaraokeStyle style;
    style.scrollBall = ballMode;
    CKaraokeFrame frame;
    frame.SetStyle(style);
    frame.Rebuild(&doc.midi());
    QImage target(1024, 600, QImage::Format_RGB32);
    QPainter painter(&target);
    constexpr int kFrames = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      // Spreads the frames evenly over the song: 200 bars of 4 beats over 400 frames is two
      // quarters a frame, so the last frame draws at 798 of 800 quarters. The product is formed in
      // 64 bits and narrowed only after the division.
      const int32_t tick = static_cast<int32_t>(int64_t{i} * kBars * 4 * q / kFrames);
      frame.Draw(painter, target.size(), tick, q);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        kFrames;
    std::printf("%s mode: %.3f ms a frame (target 5 ms)\n", ballMode ? "ball" : "lyrics", ms);
  }
  return 0;
}

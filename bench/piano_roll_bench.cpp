// The piano roll showing 10,000 notes at once (100 bars of 100 notes) on a
// 1920 x 1080 window: the time of a full repaint and of one scroll step
// (a line right, then the repaint). Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/midi_file_formats.h"
#include "app/notevander4_doc.h"
#include "midi/ui/midi_piano_roll.h"
#include "platform/file_io.h"
#include "support/smf_builder.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  RegisterMidiFileFormats();
  constexpr int kBars = 100;
  constexpr int kNotesPerBar = 100;
  constexpr int kDivision = 120;
  // Ten chords of ten keys in each bar, the keys wandering over 60 semitones.
  nv::test::SmfTrack notes;
  for (int bar = 0; bar < kBars; ++bar)
    for (int chord = 0; chord < kNotesPerBar / 10; ++chord) {
      const int base = 30 + (bar * 7 + chord * 3) % 50;
      for (int k = 0; k < 10; ++k) notes.NoteOn(0, 0, base + k, 40 + k * 8);
      for (int k = 0; k < 10; ++k) notes.NoteOff(k == 0 ? 4 * kDivision / 10 : 0, 0, base + k);
    }
  notes.EndOfTrack();
  nv::test::SmfTrack tempo;
  tempo.Tempo(0, 500000).EndOfTrack();
  const nv::test::Bytes bytes = nv::test::Smf(1, kDivision, {tempo, notes});
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "piano_roll_bench.mid";
  if (!nv::WriteFileAtomically(path, bytes.data(), bytes.size())) return 1;
  CNotevander4Doc document;
  if (!document.OnOpenDocument(path.string())) return 1;
  std::filesystem::remove(path);

  CMidiPianoRoll roll(&document);
  roll.resize(1920, 1080);
  roll.show();
  roll.OnMidiInitialUpdate();
  const int contents = roll.viewport()->width() - roll.GetGeometry().headerWidth;
  roll.SetZoom(static_cast<double>(contents) / (kBars * 4 * kDivision), roll.GetVerticalZoom());
  roll.FitToTrackKeys();
  QImage target(roll.viewport()->size(), QImage::Format_RGB32);

  constexpr int kFrames = 50;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) roll.viewport()->render(&target);
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      kFrames;
  std::printf("full repaint of 10,000 notes: %.2f ms (target 16 ms)\n", ms);

  // A closer zoom that leaves room to scroll, then line steps to the right.
  roll.SetZoom(roll.GetHorizontalZoom() * 8, roll.GetVerticalZoom());
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    roll.ScrollTo(roll.GetScrollPosition().x + 20, roll.GetScrollPosition().y);
    roll.viewport()->render(&target);
  }
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
       kFrames;
  std::printf("scroll step: %.2f ms (target 8 ms)\n", ms);
  return 0;
}

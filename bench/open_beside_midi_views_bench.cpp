// Opening the long score of the editor benchmark (3,000 bars of three
// staves) in the running program, first alone, then while another
// document, a MIDI file, shows a piano roll and an event list: the time
// from File > Open until the score's window has painted. The program runs
// as it does for the user (main window, progress dialog, message boxes),
// with its settings and its single-instance lock in a folder of its own.
// Run with
// QT_QPA_PLATFORM=offscreen, on one core:
//   QT_QPA_PLATFORM=offscreen taskset -c 0 build-rel/bench/open_beside_midi_views_bench
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/about_box.h"
#include "app/ui/app_shell_ui.h"
#include "app/ui/main_frame.h"
#include "app/ui/notevander_application.h"
#include "app/ui/progress_dlg.h"
#include "app/ui/score_view.h"
#include "appstart/notevander_subsystems.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "platform/message_box.h"
#include "support/smf_builder.h"
#include "three_staff_score.h"

namespace {
namespace fs = std::filesystem;

// Four tracks of 400 bars of quarter notes: a song a user edits in the
// MIDI views.
nv::test::Bytes MidiSong() {
  constexpr int kDivision = 120;
  std::vector<nv::test::SmfTrack> tracks(5);
  tracks[0].Tempo(0, 500000).EndOfTrack();
  for (int t = 1; t <= 4; ++t) {
    for (int beat = 0; beat < 400 * 4; ++beat) {
      const int key = 40 + t * 7 + beat % 12;
      tracks[t].NoteOn(0, t - 1, key, 80);
      tracks[t].NoteOff(kDivision, t - 1, key);
    }
    tracks[t].EndOfTrack();
  }
  return nv::test::Smf(1, kDivision, {tracks[0], tracks[1], tracks[2], tracks[3], tracks[4]});
}

struct TOpenTime {
  double wallMs = 0;
  // The processor time of the program, which a machine shared with other
  // work does not stretch as it stretches the wall time.
  double processorMs = 0;
};

// File > Open of the score until its window has painted; the document is
// closed again afterwards.
TOpenTime OpenScore(CNotevander4App& app, CAppShellUi& shell, const fs::path& path) {
  constexpr uint32_t kFileOpen = 57601;
  CNotevander4View* view = nullptr;
  const std::clock_t started = std::clock();
  const double ms = bench::Milliseconds([&] {
    shell.SetTestOpenDialogAnswer(path.string());
    shell.GetMainFrame()->OnCommand(kFileOpen);
    view = shell.GetMainFrame()->GetActiveScoreView();
    if (view) view->viewport()->repaint();
  });
  const double processorMs = 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  CDocument* opened = view ? &view->GetDocument() : nullptr;
  if (!view || !view->GetScore() || view->GetDocument().GetPathName() != path.string()) {
    std::fprintf(stderr, "the score did not open\n");
    std::exit(1);
  }
  app.CloseDocument(opened);
  QApplication::processEvents();
  return {ms, processorMs};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = fs::temp_directory_path() / "open_beside_midi_views_bench";
  fs::remove_all(folder);
  fs::create_directories(folder / "config");
  fs::create_directories(folder / "data");
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  // A program already running on the machine would take the opening over.
  fs::create_directories(folder / "runtime");
  fs::permissions(folder / "runtime", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  const fs::path score = folder / "long.vaz";
  const fs::path songPath = folder / "song.mid";
  const nv::test::Bytes midi = MidiSong();
  if (!bench::WriteThreeStaffScore(score) ||
      !nv::WriteFileAtomically(songPath, midi.data(), midi.size()))
    return 1;

  CNotevanderApplication qtApp(argc, argv);
  // Every question is answered with its default button.
  SetMessageBoxHandler(
      [](const std::string&, unsigned type) { return DefaultMessageBoxAnswer(type); });
  InstallProgressDialogs();
  CAppShellUi shell;
  CNotevanderSubsystems subsystems;
  CNotevander4App app(shell, &subsystems);
  if (!app.InitInstance({})) return 1;
  // The task window the program shows at start is closed, as the user
  // closes it before opening files.
  QTimer::singleShot(0, [] { CTaskDlg::CloseTaskWindow(); });
  QApplication::processEvents();

  const TOpenTime alone = OpenScore(app, shell, score);
  auto* song = dynamic_cast<CNotevander4Doc*>(app.OpenDocumentFile(songPath.string()));
  if (!song || !song->GetMidi()) return 1;
  // The song made into a score, as the user converts it before editing.
  CNotevander4Doc* document =
      std::getenv("NV_BENCH_PLAIN_MIDI") ? song : song->ConvertMidiToScore(TMidiConversionChoice{});
  if (!document || !document->GetMidi()) return 1;
  constexpr int kPianoRoll = 0;
  constexpr int kEventList = 1;
  // The first track with notes.
  CMidiTrack* track = nullptr;
  CMidiPart* part =
      document->GetMidi()->GetPartCount() > 0 ? document->GetMidi()->GetPart(0) : nullptr;
  for (int32_t i = 0; part && i < part->GetTrackCount() && !track; ++i)
    if (part->GetTrack(i)->GetMeasureCount() > 0 && !part->GetTrack(i)->IsMaster())
      track = part->GetTrack(i);
  if (!track) return 1;
  if (!document->OpenMidiView(kPianoRoll, part, track) ||
      !document->OpenMidiView(kEventList, part, track))
    return 1;
  QApplication::processEvents();
  const TOpenTime beside = OpenScore(app, shell, score);
  std::printf(
      "open of %d bars alone: %.0f ms (processor %.0f ms); beside a piano roll and an "
      "event list: %.0f ms (processor %.0f ms) (at most 2,000 ms)\n",
      bench::kScoreBars, alone.wallMs, alone.processorMs, beside.wallMs, beside.processorMs);
  shell.DestroyDocumentWindows();
  app.ExitInstance();
  // The folder itself goes at the next start: the program still holds its
  // lock there until it ends.
  fs::remove(score);
  fs::remove(songPath);
  return 0;
}

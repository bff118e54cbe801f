// console_rows_bench: the playback console opened on MIDI files of 1,000,
// 2,000 and 4,000 one-note tracks: the time to build it with its rows, and
// the time to scroll its rows to the end (processor time). Run with
// QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <memory>

#include "bench_measures.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/standalone_midi_document.h"
#include "midi/ui/console_track_rows.h"
#include "midi/ui/playback_console.h"
#include "track_count_files.h"

using Clock = nv::bench::TCpuClock;
using nv::bench::Seconds;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  for (int tracks : {1000, 2000, 4000}) {
    auto document = std::make_unique<CStandaloneMidiDocument>();
    CMidiFileReader reader("tracks.mid");
    if (!reader.ReadBytes(document->Midi(), nv::bench::ManyTrackSmf(tracks))) {
      std::fprintf(stderr, "console_rows_bench: %s\n", reader.DescribeError().c_str());
      return 1;
    }
    const auto start = Clock::now();
    auto console = std::make_unique<CMidiConsole>(&document->Midi());
    if (!console->CreateConsole()) return 1;
    console->show();
    QApplication::processEvents();
    const double open = Seconds(Clock::now() - start);
    const auto scrollStart = Clock::now();
    if (auto* view =
            qobject_cast<QScrollArea*>(console->GetPanel()->parentWidget()->parentWidget())) {
      QScrollBar* bar = view->verticalScrollBar();
      bar->setValue(bar->maximum());
      QApplication::processEvents();
    }
    const double scroll = Seconds(Clock::now() - scrollStart);
    std::printf("%5d tracks: %zu rows, console %.3f s, scrolled to the end %.3f s\n", tracks,
                console->GetPanel()->GetRows().size(), open, scroll);
    std::fflush(stdout);
    console.reset();
  }
  return 0;
}

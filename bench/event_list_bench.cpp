// event_list_bench FILE: opens the event list on the track of FILE with the
// most events (a file of make_smf_bench_file) and pages to its end: the
// time to build the rows and draw the first page, then the mean time of a
// page (scroll one page and draw it). Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/standalone_midi_document.h"
#include "midi/ui/midi_event_list_box.h"
#include "platform/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Walks the measure chain of each track of each part and sums the sizes of the event lists. The
// comparison is strict, so of two equally full tracks the first one found wins, and a file whose
// tracks hold no events gives null with a count of zero.
CMidiTrack* BusiestTrack(const CMidi& midi, size_t& events) {
  CMidiTrack* busiest = nullptr;
  events = 0;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
      CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
      size_t count = 0;
      for (const CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
        count += m->GetEvents().size();
      if (count > events) {
        events = count;
        busiest = track;
      }
    }
  return busiest;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: event_list_bench FILE\n");
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!nv::ReadWholeFile(argv[1], bytes, CMidiFileReader::kMaxFileBytes, &error)) {
    std::fprintf(stderr, "event_list_bench: %s\n", error.c_str());
    return 2;
  }
  auto document = std::make_unique<CStandaloneMidiDocument>();
  CMidiFileReader reader(argv[1]);
  if (!reader.ReadBytes(document->Midi(), bytes)) {
    std::fprintf(stderr, "event_list_bench: %s\n", reader.DescribeError().c_str());
    return 2;
  }
  size_t events = 0;
  CMidiTrack* track = BusiestTrack(document->Midi(), events);
  // Without a single event there is nothing to page through, so the run ends here with the exit
  // code of an unreadable file.
  if (!track) return 2;

  CMidiEventListBox box;
  box.resize(760, 600);
  QImage page(box.size(), QImage::Format_RGB32);
  // The box and the target image are made before the clock starts, so the opening time covers
  // setting the track, building the rows and drawing the first page.
  const auto openStart = Clock::now();
  box.SetTrack(track);
  box.Refill();
  box.render(&page);
  const double openMs = Milliseconds(Clock::now() - openStart);

  // Rows cut off at the bottom edge are not counted, so no row is skipped between pages. The floor
  // of 1 keeps the loop below advancing when a row is taller than the viewport.
  const int rowsPerPage = std::max(1, box.viewport()->height() / box.GetRowHeight());
  int pages = 0;
  const auto pageStart = Clock::now();
  // Page one was drawn in the opening time, so paging starts at the second. With 100 rows and 30
  // to a page the top rows are 30, 60 and 90, which makes three timed pages.
  for (int top = rowsPerPage; top < box.Rows().GetRowCount(); top += rowsPerPage) {
    box.SetTopRow(top);
    box.render(&page);
    ++pages;
  }
  // A list that fits on one page never enters the loop, and the mean is then reported as zero
  // instead of dividing by zero.
  const double pageMs = pages ? Milliseconds(Clock::now() - pageStart) / pages : 0.0;
  std::printf("%zu events, %d rows: open %.1f ms (target 100), %d pages of %.3f ms (target 16)\n",
              events, box.Rows().GetRowCount(), openMs, pages, pageMs);
  return 0;
}

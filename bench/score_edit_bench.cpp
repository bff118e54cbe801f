// A note inserted and undone in a long score through the score window, as
// the user does it: 3,000 bars of three staves (a melody in eighths, chords
// in quarters, a bass in halves), saved and opened as a file; the window
// shows a page in the middle of the score; the quarter tool clicks on the
// staff (press and release), the window paints; then Undo, and the window
// paints. Each figure is the time from the event to the end of the paint.
// Run with QT_QPA_PLATFORM=offscreen, on one core:
//   QT_QPA_PLATFORM=offscreen taskset -c 0 build-rel/bench/score_edit_bench
#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "app/notevander4_doc.h"
#include "app/ui/score_view.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "history/undo_history.h"
#include "notation/edit_mode_bits.h"
#include "notation/palette_tools.h"
#include "render/page_breaking.h"
#include "three_staff_score.h"

namespace {

constexpr int kRounds = 9;
constexpr int kQuarterTool = nv::kToolQuarterNote;
using bench::Milliseconds;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Processor time of the window's thread and the time on the clock: on a
// busy machine the first is the steadier.
struct TCost {
  double cpu = 0;
  double wall = 0;
};

template <typename F>
TCost Cost(F run) {
  const double cpu = ThreadCpuMs();
  TCost cost;
  cost.wall = Milliseconds(run);
  cost.cpu = ThreadCpuMs() - cpu;
  return cost;
}

void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Report(const char* what, const std::vector<TCost>& costs) {
  std::vector<double> cpu, wall;
  for (const TCost& cost : costs) {
    cpu.push_back(cost.cpu);
    wall.push_back(cost.wall);
  }
  std::printf("%s %.1f ms processor, %.1f ms clock (medians of %zu; at most 50 ms)\n", what,
              Median(cpu), Median(wall), costs.size());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  layout::InstallPageLayout();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "score_edit_bench.vaz";
  if (!bench::WriteThreeStaffScore(path)) return 1;
  CNotevander4Doc document;
  double opened = Milliseconds([&] { document.OnOpenDocument(path.string()); });
  std::filesystem::remove(path);
  if (!document.GetScore()) return 1;

  CNotevander4View view(document);
  view.resize(1200, 900);
  view.show();
  opened += Milliseconds([&] {
    view.OnInitialUpdate();
    view.viewport()->repaint();
  });
  CScoreEditContext* context = view.GetEditContext();
  if (!context) return 1;
  const int pages = static_cast<int>(view.GetArrangement().GetPages().size());
  std::printf("%d bars, 3 staves, %d pages; opened and shown in %.0f ms\n", bench::kScoreBars,
              pages, opened);
  view.ScrollToPage(pages / 2);
  view.viewport()->repaint();

  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  palettes.SetWindows(nullptr);
  palettes.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kInsert);
  palettes.ClearSelection(true);
  palettes.SelectTool(kQuarterTool);

  // A free place on the middle line of a staff in the window's middle.
  QWidget* viewport = view.viewport();
  const QPoint middle(viewport->width() / 2, viewport->height() / 2);
  Send(viewport, QEvent::MouseMove, middle, Qt::NoButton);
  const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
  if (!staffLine) return 1;
  const CRect staff = context->GetStaffLineRect(staffLine);
  const CPoint scroll = view.GetScrollPosition();
  QPoint free;
  for (int x = staff.left + staff.Width() / 3; x < staff.right && free.isNull(); x += 5) {
    const QPoint at(x - scroll.x, (staff.top + staff.bottom) / 2 - scroll.y);
    Send(viewport, QEvent::MouseMove, at, Qt::NoButton);
    if (!context->GetTouchedItem()) free = at;
  }
  if (free.isNull()) return 1;

  CUndoHistory& history = document.GetUndoHistory();
  std::vector<TCost> inserts, undos;
  for (int round = 0; round < kRounds; ++round) {
    const int steps = history.CountUndoSteps();
    inserts.push_back(Cost([&] {
      Send(viewport, QEvent::MouseButtonPress, free, Qt::LeftButton);
      Send(viewport, QEvent::MouseButtonRelease, free, Qt::NoButton);
      viewport->repaint();
    }));
    if (history.CountUndoSteps() != steps + 1) {
      std::fprintf(stderr, "the click made no step\n");
      return 1;
    }
    undos.push_back(Cost([&] {
      view.OnCommand(nv::kUndoCommandId);
      viewport->repaint();
    }));
    if (history.CountUndoSteps() != steps) {
      std::fprintf(stderr, "the undo took no step back\n");
      return 1;
    }
  }
  Report("note insert:", inserts);
  Report("undo:       ", undos);
  return 0;
}

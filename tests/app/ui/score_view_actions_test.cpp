// What the score window does around the editing itself: the actions once
// a retrieved or recognised document is ready, the rulers' markers of the
// current line and their drags, the Scan View window following the mouse
// over recognised bars, and the keys that step the playback or show
// palette bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "app/ui/report_dialogs.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/score_view.h"
#include "app/view_ruler.h"
#include "dialogs/system_manager_model.h"
#include "dialogs/ui/system_manager_dlg.h"
#include "editor/edit_mode_keys.h"
#include "editor/layout_handles.h"
#include "editor/palette_set.h"
#include "editor/score_command_dialogs.h"
#include "editor/score_edit_context.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_player.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "render/page_breaking.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/document_app.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"

namespace {
namespace fs = std::filesystem;

const fs::path kActionsFixture = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";

struct ScoreViewActions : nv::test::DocumentAppTest {
  ScoreViewActions() : DocumentAppTest("score_view_actions") {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
  }
  // A view over the fixture, shown at 900 x 700.
  std::unique_ptr<CNotevander4View> OpenView() { return OpenView(document); }
  static std::unique_ptr<CNotevander4View> OpenView(CNotevander4Doc& document) {
    EXPECT_TRUE(document.OnOpenDocument(kActionsFixture.string()));
    auto view = std::make_unique<CNotevander4View>(document);
    view->resize(900, 700);
    view->show();
    view->OnInitialUpdate();
    QApplication::processEvents();
    return view;
  }
  IPropertiesOwner& Options() { return *GetProgramOptions(); }
  int Steps() { return document.GetUndoHistory().CountUndoSteps(); }

  CNotevander4Doc document;
};

// The score-wide dialogs: Unify Signatures is counted and cancelled.
struct TUnifyCounter : IScoreCommandDialogs {
  bool RunUnifyScore(TUnifyScoreForm&) override {
    ++unifies;
    return false;
  }
  bool RunScoreHeader(TScoreHeaderForm&) override { return false; }
  bool RunDrumSet(TPercussionMap&) override { return false; }
  bool RunAutoDrumTrack(TAutoDrumTrackForm&) override { return false; }
  bool RunNewPart(TNewPartSettings&) override { return false; }
  int unifies = 0;
};

// A retrieved file asks once whether to save it under a new name; Yes runs
// Save As. A recognised score unifies its signatures and offers Save As
// (the preferences on, the report off), once.
TEST_F(ScoreViewActions, AfterOpeningARetrievedOrRecognisedScore) {
  struct Case {
    const char* what;
    bool retrieved, recognised;
    int answer;
    bool unify, saveAs;
    size_t saveDialogs;
    bool asked;
  };
  const Case cases[] = {
      {"retrieved, Yes", true, false, IDYES, false, true, 1, true},
      {"retrieved, No", true, false, IDNO, false, true, 0, true},
      {"recognised, Save As on", false, true, 0, true, true, 1, false},
      {"recognised, Save As off", false, true, 0, false, false, 0, false},
      {"neither", false, false, IDYES, true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options().SetPrefBool(nv::opt::kShowRecognitionSummary, false);
    Options().SetPrefBool(nv::opt::kLaunchAfterRecognition, c.unify);
    Options().SetPrefBool(nv::opt::kShowSaveAsAfterRecognition, c.saveAs);
    CNotevander4Doc document;
    auto view = OpenView(document);
    TUnifyCounter dialogs;
    view->GetEditContext()->SetScoreDialogs(&dialogs);
    document.SetFromRecoveryFile(c.retrieved);
    document.SetMadeByRecognition(c.recognised);
    document.SetRecognitionFollowUpDone(false);
    shell_.saveDialogs.clear();
    shell_.saveAnswer.clear();
    messages_.clear();
    answer_ = c.answer;
    view->OnAfterOpenTimer();
    QApplication::processEvents();
    EXPECT_EQ(nv::test::AnyMessageHas(messages_, "This is a retrieved file."), c.asked);
    EXPECT_FALSE(document.IsFromRecoveryFile());
    EXPECT_EQ(shell_.saveDialogs.size(), c.saveDialogs);
    EXPECT_EQ(dialogs.unifies, c.recognised && c.unify ? 1 : 0);
    if (c.recognised) EXPECT_TRUE(document.IsRecognitionFollowUpDone());
    // Once only: the timer has stopped and the marks are cleared.
    view->OnAfterOpenTimer();
    QApplication::processEvents();
    EXPECT_EQ(shell_.saveDialogs.size(), c.saveDialogs);
    EXPECT_LE(dialogs.unifies, 1);
    view.reset();
  }
}

// With the system report on, the report after recognition is shown and
// its buttons decide: "Open Score" (with the box ticked, which turns the
// report off) goes on to Save As; "Open Image Editor" opens every part's
// page-image files, a file named twice in a row once, and offers no Save
// As; "Open Super System" opens the System Manager on the super system.
TEST_F(ScoreViewActions, TheReportAfterRecognitionActsOnItsButtons) {
  struct Case {
    const char* what;
    int button;
    bool tick;
    size_t saveDialogs;
    bool systemManager;
  };
  const Case cases[] = {
      {"Open Score, box ticked", CSummaryAfterRecogDlg::kOpenScore, true, 1, false},
      {"Open Image Editor", CSummaryAfterRecogDlg::kOpenImageEditor, false, 0, false},
      {"Open Super System", CSummaryAfterRecogDlg::kOpenSuperSystem, false, 1, true},
  };
  // Files the application can open, so that each opening shows.
  const std::string scanA = WriteScore("scan-a.vaz"), scanB = WriteScore("scan-b.vaz");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options().SetPrefBool(nv::opt::kShowRecognitionSummary, true);
    Options().SetPrefBool(nv::opt::kLaunchAfterRecognition, false);
    Options().SetPrefBool(nv::opt::kShowSaveAsAfterRecognition, true);
    CNotevander4Doc document;
    auto view = OpenView(document);
    std::vector<CPart*> parts = document.GetScore()->GetParts();
    ASSERT_GE(parts.size(), 2u);
    parts[0]->SetPageImage(0, scanA, 1, "");
    parts[0]->SetPageImage(1, scanA, 2, "");
    parts[1]->SetPageImage(0, scanB, 1, "");
    document.SetMadeByRecognition(true);
    document.SetRecognitionFollowUpDone(false);
    shell_.saveDialogs.clear();
    shell_.events.clear();
    messages_.clear();
    bool reportShown = false;
    int32_t controlling = -1;
    nv::test::WhenModal<CSummaryAfterRecogDlg>([&](CSummaryAfterRecogDlg& dialog) {
      reportShown = true;
      dialog.CheckDlgButton(1187, c.tick ? 1 : 0);
      if (c.systemManager)
        nv::test::WhenModal<CEMFSystemDlg>([&controlling](CEMFSystemDlg& manager) {
          controlling = manager.GetModel().GetControlling();
          static_cast<QDialog&>(manager).reject();
        });
      dialog.GetDlgItemAs<QPushButton>(c.button)->click();
    });
    view->OnAfterOpenTimer();
    QApplication::processEvents();
    EXPECT_TRUE(reportShown);
    EXPECT_EQ(Options().GetPrefBool(nv::opt::kShowRecognitionSummary), !c.tick);
    EXPECT_EQ(shell_.saveDialogs.size(), c.saveDialogs);
    EXPECT_EQ(controlling, c.systemManager ? kSmSuper : -1);
    // Each file opened once.
    const auto asked = [&](const std::string& path) {
      return std::count(shell_.events.begin(), shell_.events.end(), "opened " + path);
    };
    const long expected = c.button == CSummaryAfterRecogDlg::kOpenImageEditor ? 1 : 0;
    EXPECT_EQ(asked(scanA), expected);
    EXPECT_EQ(asked(scanB), expected);
    view.reset();
  }
}

// The rulers carry the current line's guides; a marker dragged to a new
// place moves what it marks as one step, and undo gives the file back.
TEST_F(ScoreViewActions, RulerMarkersFollowTheLineAndMoveItsEdge) {
  auto view = OpenView();
  const nv::test::Bytes start = nv::test::SaveBytes(*document.GetScore());
  std::vector<TRulerGuide> vertical, horizontal;
  CScoreEditContext* context = view->GetEditContext();
  context->CollectGuides(vertical, horizontal);
  ASSERT_FALSE(horizontal.empty());
  // A ruler marks nothing before the page's edge.
  for (auto* guides : {&vertical, &horizontal})
    for (TRulerGuide& guide : *guides) guide.position = std::max(0, guide.position);
  const auto markers = [&](bool vertical) {
    std::vector<TRulerGuide> out;
    for (const TRulerMarker& m : view->GetRuler(vertical).GetMarkers())
      out.push_back({m.position, m.id, m.nearHalf, m.bracket});
    return out;
  };
  EXPECT_EQ(markers(false), horizontal);
  EXPECT_EQ(markers(true), vertical);
  // Hand mode shows no guides.
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  const uint32_t mode = palettes.GetModeFlags();
  view->OnCommand(CEditModeKeys::kHandMode);
  EXPECT_TRUE(view->GetRuler(false).GetMarkers().empty());
  palettes.SetModeFlags(~0u, mode);
  view->UpdateRulers();
  ASSERT_EQ(markers(false), horizontal);

  const TRulerGuide right = horizontal[1];
  ASSERT_EQ(right.code, kGuideLineRight);
  const int steps = Steps();
  view->ApplyRulerMarker(right.code, right.position - 900);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(document.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(), "Change position");
  const auto moved = markers(false);
  ASSERT_GE(moved.size(), 2u);
  EXPECT_NEAR(moved[1].position, right.position - 900, 2);
  EXPECT_TRUE(view->OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(nv::test::SaveBytes(*document.GetScore()), start);
}

// A ruler drag that gives up the recognised layout brings up the Scan View
// window; a layout that was not the recognised one leaves it hidden.
TEST_F(ScoreViewActions, LosingTheRecognisedLayoutShowsTheScanViewWindow) {
  auto view = OpenView();
  CZoomWnd& window = CZoomWnd::Get();
  window.hide();
  CScore& score = *document.GetScore();
  score.SetParam(0, 1);
  std::vector<TRulerGuide> vertical, horizontal;
  view->GetEditContext()->CollectGuides(vertical, horizontal);
  const auto top = std::find_if(vertical.begin(), vertical.end(),
                                [](const TRulerGuide& g) { return g.code == kGuideLineTop; });
  ASSERT_NE(top, vertical.end());
  view->ApplyRulerMarker(kGuideLineTop, top->position + 200);
  EXPECT_EQ(score.GetParam(0), 0);
  EXPECT_TRUE(window.isVisible());
  window.hide();
  view->ApplyRulerMarker(kGuideLineTop, top->position + 400);
  EXPECT_FALSE(window.isVisible());
}

// Over a recognised bar the Scan View window shows the page image the bar
// came from, the bar's place in the middle; over a bar without one it is
// cleared. A hidden window or one told not to follow is left alone.
TEST_F(ScoreViewActions, TheScanViewWindowFollowsTheMouseOverRecognisedBars) {
  const std::string scan = PathOf("scan.png");
  // A page of five lines, as a scan of a staff.
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (int line = 0; line < 5; ++line)
    for (int y = 0; y < 4; ++y)
      for (int x = 20; x < 380; ++x) page.setPixel(x, 60 + line * 24 + y, qRgb(0, 0, 0));
  ASSERT_TRUE(page.save(QString::fromStdString(scan)));
  auto view = OpenView();
  CScoreEditContext* context = view->GetEditContext();
  ASSERT_TRUE(context->EnsurePositionCurrent());
  CPart& part = *context->GetCurrentPart();
  // The window reads the file itself; the score keeps the entry either way.
  part.SetPageImage(0, scan, 0, "");
  const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
  ASSERT_NE(staffLine, nullptr);
  // The line's first bar was recognised from page image 0, the others not.
  CMeasure* first = staffLine->GetFirstMeasure();
  ASSERT_NE(first, nullptr);
  CRecogRect rect;
  rect.Assign(0, 100, 50, 300, 150);
  first->SetRecogRect(rect);
  ASSERT_TRUE(context->EnsurePositionCurrent());

  CZoomWnd& window = CZoomWnd::Get();
  const uint32_t flags = window.GetState().GetFlags();
  window.SetImage({}, -1);
  const CRect staff = context->GetStaffLineRect(staffLine);
  const auto moveTo = [&](int x, int y) {
    const CPoint scroll = view->GetScrollPosition();
    const QPointF at(x - scroll.x, y - scroll.y);
    QMouseEvent event(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  };
  // A place in the recognised bar, from the mapping; the staff below was
  // not recognised.
  const int y = (staff.top + staff.bottom) / 2;
  int x = staff.left + 2;
  for (int index = -1; index != 0 && x < staff.right; x += 3)
    context->MapPointToPageImage({x, y}, index);
  ASSERT_LT(x, staff.right);
  const auto& staffLines = context->GetCurrentLine()->GetStaffLines();
  ASSERT_GE(staffLines.size(), 2u);
  const CRect below = context->GetStaffLineRect(staffLines[1].get());
  const auto moveToRecognised = [&] { moveTo(x + 4, y); };
  const auto moveToOther = [&] { moveTo(x + 4, (below.top + below.bottom) / 2); };

  window.hide();
  moveToRecognised();
  EXPECT_FALSE(window.HasImage()) << "hidden";
  window.show();
  window.GetState().SetFlags(flags & ~nv::CScanViewState::kFollowMouse);
  moveToRecognised();
  EXPECT_FALSE(window.HasImage()) << "not following";
  window.GetState().SetFlags(flags | nv::CScanViewState::kFollowMouse);
  moveToRecognised();
  EXPECT_TRUE(window.HasImage());
  EXPECT_EQ(window.GetState().GetClient(0), view.get());
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"); shots && *shots) {
    view->grab().save(QString("%1/score-window-rulers.png").arg(shots));
    window.grab().save(QString("%1/scan-view-window.png").arg(shots));
  }
  moveToOther();
  EXPECT_FALSE(window.HasImage());
  window.hide();
  window.GetState().SetFlags(flags);
}

// A player that only counts the bar steps it is asked for.
class CStepCountingPlayer : public IMidiPlayer {
 public:
  explicit CStepCountingPlayer(std::vector<int32_t>& steps) : m_steps(steps) {}
  bool IsPlaying() const override { return playing; }
  bool IsRecording() const override { return recording; }
  bool HasLeftStart() const override { return false; }
  bool IsLinear() const override { return false; }
  void Play(bool) override { playing = true; }
  void Record(int32_t) override { recording = playing = true; }
  void Pause() override { playing = false; }
  void Reset() override {}
  void OnTrackInserted(CMidiTrack*) override {}
  void OnTrackRemoved(CMidiTrack*) override {}
  void StepMeasures(int32_t count) override { m_steps.push_back(count); }
  bool playing = false;
  bool recording = false;

 private:
  std::vector<int32_t>& m_steps;
};

// Left and Right step the playback by bars while it plays (not while it
// records); otherwise they scroll.
TEST_F(ScoreViewActions, ArrowsStepThePlaybackByBarsWhileItPlays) {
  std::vector<int32_t> steps;
  SetMidiPlayerFactory([&steps](CMidi&) { return std::make_unique<CStepCountingPlayer>(steps); });
  auto view = OpenView();
  // Narrow, so that there is room to scroll sideways.
  view->resize(300, 700);
  QApplication::processEvents();
  CMidi* midi = document.GetMidi();
  ASSERT_NE(midi, nullptr);
  auto* player = static_cast<CStepCountingPlayer*>(midi->GetPlayer(false));
  ASSERT_NE(player, nullptr);
  const auto tap = [&](int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &event);
  };
  view->ScrollToPoint(200, 0, 2);
  const int32_t x = view->GetScrollPosition().x;
  tap(Qt::Key_Right);
  EXPECT_GT(view->GetScrollPosition().x, x) << "stopped: scrolls";
  EXPECT_TRUE(steps.empty());
  player->playing = true;
  tap(Qt::Key_Right);
  tap(Qt::Key_Left);
  tap(Qt::Key_Left);
  EXPECT_EQ(steps, (std::vector<int32_t>{1, -1, -1}));
  player->recording = true;
  tap(Qt::Key_Left);
  EXPECT_EQ(steps.size(), 3u) << "recording: scrolls";
  player->playing = player->recording = false;
  midi->ReleasePlayer();
  SetMidiPlayerFactory({});
}

// F2-F8 show their palette bar (F9 as F6) and never hide a shown one.
class CPaletteWindowsSpy : public nv::IPaletteWindows {
 public:
  bool IsVisible(int palette) const override { return visible[static_cast<size_t>(palette)]; }
  void SetVisible(int palette, bool on) override { visible[static_cast<size_t>(palette)] = on; }
  CPoint GetPlace(int) const override { return {}; }
  void FloatAt(int, CPoint) override {}
  void SyncFaces(int, int) override {}
  void ShowToolState(int, bool, bool) override {}
  bool RunToolDialog(int, nv::TToolParams&) override { return false; }
  bool RecyclePalettes() const override { return false; }
  std::array<bool, nv::kPaletteCount> visible{};
};

TEST_F(ScoreViewActions, FunctionKeysShowTheirPaletteBars) {
  auto view = OpenView();
  CPaletteWindowsSpy windows;
  nv::ThePaletteSet().SetWindows(&windows);
  const struct {
    int key;
    int palette;
  } cases[] = {{Qt::Key_F2, 16384}, {Qt::Key_F3, 16387}, {Qt::Key_F4, 16386}, {Qt::Key_F5, 16385},
               {Qt::Key_F6, 16389}, {Qt::Key_F7, 16390}, {Qt::Key_F8, 16388}, {Qt::Key_F9, 16389}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key - Qt::Key_F1 + 1);
    windows.visible.fill(false);
    for (int twice = 0; twice < 2; ++twice) {
      QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(view.get(), &event);
      EXPECT_TRUE(windows.visible[static_cast<size_t>(c.palette - nv::kFirstPaletteId)]);
    }
  }
  nv::ThePaletteSet().SetWindows(nullptr);
}

}  // namespace

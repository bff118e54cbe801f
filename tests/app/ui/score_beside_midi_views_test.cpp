// A score converted from MIDI, shown in its score window beside a piano
// roll and an event list of the same document: what the MIDI views write
// back into the score is what the score window shows, at once, as a fresh
// opening of the saved score shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/midi_file_formats.h"
#include "app/notevander4_doc.h"
#include "app/ui/score_view.h"
#include "history/undo_history.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_event_list.h"
#include "midi/ui/midi_event_list_box.h"
#include "midi/ui/midi_grid_window_fixture.h"
#include "midi/ui/midi_piano_roll.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "model/score.h"
#include "platform/file_io.h"
#include "render/page_breaking.h"
#include "support/dialog_shot.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/smf_builder.h"

namespace {

using nv::test::SmfTrack;

constexpr int32_t kG4 = 67;
constexpr int32_t kA4 = 69;

class ScoreBesideMidiViewsTest : public nv::test::DocumentAppTest {
 protected:
  ScoreBesideMidiViewsTest() : DocumentAppTest("score_beside_midi_views") {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
    RegisterMidiFileFormats();
  }
  ~ScoreBesideMidiViewsTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }

  // Two bars of quarters played on one channel, G4 first, made into a
  // score as the user converts it.
  CNotevander4Doc* ConvertedSong() {
    SmfTrack melody;
    for (int32_t key : {kG4, 72, 71, 67, 65, 64, 62, 60})
      melody.NoteOn(0, 0, key, 90).NoteOff(120, 0, key);
    const auto bytes =
        nv::test::Smf(1, 120, {SmfTrack().Tempo(0, 500000).EndOfTrack(), melody.EndOfTrack()});
    const std::string path = PathOf("song.mid");
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(source_.OnOpenDocument(path));
    return source_.ConvertMidiToScore(TMidiConversionChoice{});
  }

  // The notes the score's staff holds in its first bar.
  static CMidiTrack* StaffTrack(CNotevander4Doc& document) {
    CMidiPart* part = document.GetMidi()->GetPart(0);
    for (int32_t i = 0; part && i < part->GetTrackCount(); ++i)
      if (part->GetTrack(i)->GetStaff()) return part->GetTrack(i);
    return nullptr;
  }
  static CMidiNote* NoteAt(CNotevander4Doc& document, int32_t tick, int32_t key) {
    CMidiTrack* track = StaffTrack(document);
    CMidiMeasure* measure = track ? track->FindMeasureAt(tick, false) : nullptr;
    for (CMidiTrackEvent* event : measure ? measure->GetEvents() : TMidiEventList{})
      if (auto* note = dynamic_cast<CMidiNote*>(event);
          note && note->GetKey() == key && note->GetAbsoluteTick() == tick)
        return note;
    return nullptr;
  }

  // Where ink is: what the eye compares.
  static QImage Ink(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage mask(rgb.size(), QImage::Format_Mono);
    for (int y = 0; y < rgb.height(); ++y)
      for (int x = 0; x < rgb.width(); ++x) mask.setPixel(x, y, qGray(rgb.pixel(x, y)) < 200);
    return mask;
  }
  static QImage Shown(CNotevander4View& view) { return Ink(view.viewport()->grab().toImage()); }

  CNotevander4Doc source_;
};

// Counts the paints of a window.
class CPaintCounter : public QObject {
 public:
  explicit CPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The pitch cell of the note's row set so many semitones higher and Enter
// pressed.
void RaisePitchInTheEventList(CMidiEventList& list, CMidiNote& note, int semitones) {
  CMidiEventListBox& box = *list.GetListBox();
  const std::vector<CMidiTrackEvent*>& rows = box.Rows().GetRows();
  const auto row = std::find(rows.begin(), rows.end(), &note);
  ASSERT_NE(row, rows.end());
  box.ClickRow(static_cast<int>(row - rows.begin()));
  ASSERT_TRUE(box.IsEditing());
  constexpr int kPitchColumn = 4;
  auto* pitch = dynamic_cast<QComboBox*>(box.GetEditor(kPitchColumn));
  ASSERT_NE(pitch, nullptr);
  // The list runs from the highest key down.
  pitch->setCurrentIndex(pitch->currentIndex() - semitones);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(pitch, &enter);
  // The commit arrives once the editor's key is handled.
  QApplication::sendPostedEvents();
  box.FinishEdit(false);
}

// G4 of bar 1 becomes A4 in the piano roll (a drag) or in the event list
// (the pitch typed): the score window draws anew by itself and shows the
// bar as the score now is, as a full layout of it shows it; undo gives the
// G back in the window.
TEST_F(ScoreBesideMidiViewsTest, WhatTheMidiViewsWriteBackIsShownAtOnce) {
  CNotevander4Doc* document = ConvertedSong();
  ASSERT_NE(document, nullptr);
  CNotevander4View view(*document);
  view.resize(800, 400);
  view.show();
  view.OnInitialUpdate();
  CMidiPianoRoll roll(document);
  roll.resize(800, 500);
  roll.show();
  roll.OnMidiInitialUpdate();
  ASSERT_EQ(roll.GetTrack(), StaffTrack(*document));
  CMidiEventList list(document);
  list.resize(760, 420);
  list.SetTrack(StaffTrack(*document));
  list.OnInitialUpdate();
  list.show();
  QApplication::processEvents();
  const QImage before = Shown(view);
  const auto rollPoint = [&](int32_t tick, int32_t key) {
    using namespace nv::midi_grid;
    const CPoint p = roll.GetGeometry().TickPointToClient(
        tick + 30, KeyOfRow(key) * kKeyRowUnits + kKeyRowUnits / 2);
    return QPoint(p.x, p.y);
  };
  struct TCase {
    const char* view;
    std::function<void(CMidiNote&)> edit;
  };
  const TCase cases[] = {
      {"piano roll",
       [&](CMidiNote&) {
         nv::test::DragMouse(roll.viewport(), Qt::LeftButton, rollPoint(0, kG4), rollPoint(0, kA4));
       }},
      {"event list", [&](CMidiNote& note) { RaisePitchInTheEventList(list, note, kA4 - kG4); }},
  };
  CUndoHistory& history = document->GetUndoHistory();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.view);
    CMidiNote* g = NoteAt(*document, 0, kG4);
    ASSERT_NE(g, nullptr);
    const int steps = history.CountUndoSteps();
    CPaintCounter counter(*view.viewport());
    c.edit(*g);
    ASSERT_EQ(history.CountUndoSteps(), steps + 1);
    ASSERT_NE(NoteAt(*document, 0, kA4), nullptr);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the score window was not drawn again";
    const QImage shown = Shown(view);
    EXPECT_NE(shown, before);
    document->GetScore()->RelayoutParts(nullptr);
    document->GetScore()->RelayoutParts(nullptr);
    EXPECT_EQ(shown, Shown(view)) << "the window showed an out-of-date layout";
    nv::test::SaveShot(*view.viewport(), "score_after_midi_edit.png");
    ASSERT_TRUE(view.OnCommand(nv::kUndoCommandId));
    roll.RebuildAll();
    EXPECT_EQ(Shown(view), before);
  }
}

}  // namespace

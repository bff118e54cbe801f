// "Generate Automatic Drumtrack Pattern": the choices it offers, the
// numbers it keeps within the source's measures, and what OK saves or
// refuses.
#include "midi/ui/drum_track_create_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cstdlib>

#include "midi/model/midi_test_document.h"
#include "model/drum_style_file.h"
#include "platform/message_box.h"
#include "platform/ui/spin_button.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace ids {
// Control ids used to look up the dialog's widgets.
enum : int {
  kName = 1172,
  kStyle = 1171,
  kTrack = 20996,
  kBegin = 1167,
  kBeginSpin = 1168,
  kLength = 1169,
  kLengthSpin = 1170
};
}  // namespace ids
using namespace ids;

class DrumTrackCreateTest : public nv::test::ScratchDirTest {
 protected:
  DrumTrackCreateTest() : ScratchDirTest("drum_track_create") {
    // Qt needs the application object before the first widget is built.
    nv::test::QtApp<QApplication>();
    // A drum track of four bars and a piano track of six in a second part.
    CMidiPart* part = doc.AddPart(4);
    drums = doc.AddTrack(part, "Drums");
    piano = doc.AddTrack(doc.AddPart(6), "Piano");
    // The drum flag on this instrument is what sets the one note of key 36 apart from the piano's
    // note of key 60.
    CMidiInstrument* kit = doc.Instrument(9);
    kit->SetDrum(true);
    doc.AddNote(drums, 480, 60, 36, kit);
    doc.AddNote(piano, 0, 120, 60, doc.Instrument(0));
  }
  // Answers each box with `answer`, keeping the texts.
  struct Answering {
    // The handler captures this, so the object has to stay in place until its destructor puts the
    // earlier handler back.
    explicit Answering(int answer) {
      previous = SetMessageBoxHandler([this, answer](const std::string& text, unsigned) {
        messages.push_back(text);
        return answer;
      });
    }
    ~Answering() { SetMessageBoxHandler(previous); }
    std::vector<std::string> messages;
    MessageBoxHandler previous;
  };

  nv::test::CMidiTestDocument doc;
  CMidiTrack* drums = nullptr;
  CMidiTrack* piano = nullptr;
  // The base class has set dir_ by the time this member is built, so the variable points into the
  // scratch directory before the test body runs.
  nv::test::ScopedEnv data_{"XDG_DATA_HOME", dir_.string()};
};

TEST_F(DrumTrackCreateTest, OffersCategoriesAndTracksAndKeepsTheRangeInTheSource) {
  CDrumTrackCreateDialog dialog(doc.midi());
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* styles = dialog.GetDlgItemAs<QComboBox>(kStyle);
  ASSERT_EQ(styles->count(), 24);
  EXPECT_EQ(styles->itemText(3), "Rhytm & Blues");
  EXPECT_EQ(styles->currentIndex(), 0);
  auto* tracks = dialog.GetDlgItemAs<QComboBox>(kTrack);
  // "All" is the last entry, and a null track stands for it.
  EXPECT_EQ(tracks->itemText(tracks->count() - 1), "All");
  EXPECT_EQ(tracks->currentIndex(), tracks->count() - 1);
  EXPECT_EQ(dialog.GetChosenTrack(), nullptr);

  struct Case {
    CMidiTrack* track;
    int begin, length;
    int keptBegin, keptLength, beginTop, lengthTop;
  };
  // The longest length is bars - begin + 1, counted from the begin that was kept and not the one
  // typed. Typing 9 and 9 over four bars keeps begin 4, which leaves 4 - 4 + 1 = 1; begin 2 in the
  // piano's six bars leaves 6 - 2 + 1 = 5.
  const Case cases[] = {
      {drums, 9, 9, 4, 1, 4, 1},  // four bars: begin at most 4, then 1 long
      {drums, 2, 9, 2, 3, 4, 3},  // from bar 2 at most 3 bars
      {piano, 2, 9, 2, 5, 6, 5},  // the piano's part has six
      {drums, 0, 0, 1, 1, 4, 4},  // at least 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    // Drums sits at index 1 and the piano just before "All", hence count - 2.
    tracks->setCurrentIndex(c.track == drums ? 1 : tracks->count() - 2);
    ASSERT_EQ(dialog.GetChosenTrack(), c.track);
    dialog.SetDlgItemInt(kBegin, c.begin);
    dialog.SetDlgItemInt(kLength, c.length);
    dialog.LimitNumbers();
    EXPECT_EQ(dialog.GetDlgItemInt(kBegin), c.keptBegin);
    EXPECT_EQ(dialog.GetDlgItemInt(kLength), c.keptLength);
    // A position far too high is cut to the top of the spin's range, which shows the limit that
    // LimitNumbers set.
    dialog.GetSpin(kBeginSpin)->SetPos(999);
    EXPECT_EQ(dialog.GetSpin(kBeginSpin)->GetPos(), c.beginTop);
    dialog.GetSpin(kLengthSpin)->SetPos(999);
    EXPECT_EQ(dialog.GetSpin(kLengthSpin)->GetPos(), c.lengthTop);
  }

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    dialog.SetDlgItemText(kName, "Basic beat");
    styles->setCurrentIndex(3);
    tracks->setCurrentIndex(1);
    dialog.SetDlgItemInt(kBegin, 2);
    dialog.SetDlgItemInt(kLength, 2);
    dialog.show();
    dialog.grab().save(QString(folder) + "/generate_drum_pattern.png");
  }
}

TEST_F(DrumTrackCreateTest, OkSavesTheDrumNotesOrSaysWhyNot) {
  struct Case {
    const char* name;
    const char* styleName;
    int trackIndex;       // in the track box; -1 for "All"
    int answer;           // to every box
    const char* message;  // empty: saved and closed
  };
  // The order matters: the fourth case writes "Beat", and the last two need it on disk to be asked
  // about overwriting. Each case opens a new dialog, so nothing typed carries over.
  const Case cases[] = {
      {"no name", "", -1, IDOK, "Please enter name for new style."},
      {"a name reaching out", "../beat", -1, IDOK, "A style name may not contain"},
      {"no drums in the range", "Piano only", 3, IDOK, "There aren't drum events"},
      {"saved", "Beat", -1, IDOK, ""},
      {"overwrite refused", "Beat", -1, IDNO, "Style exist!"},
      {"overwrite accepted", "Beat", 1, IDYES, "Style exist!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDrumTrackCreateDialog dialog(doc.midi());
    ASSERT_TRUE(dialog.Create());
    dialog.OnInitDialog();
    auto* tracks = dialog.GetDlgItemAs<QComboBox>(kTrack);
    if (c.trackIndex >= 0) tracks->setCurrentIndex(c.trackIndex);
    dialog.SetDlgItemText(kName, c.styleName);
    dialog.GetDlgItemAs<QComboBox>(kStyle)->setCurrentIndex(1);
    dialog.SetDlgItemInt(kLength, 2);
    // Has to be in place before the click, because the boxes are answered while click() runs.
    Answering boxes(c.answer);
    dialog.GetDlgItemAs<QPushButton>(IDOK)->click();
    const bool closed = dialog.result() == QDialog::Accepted;
    if (*c.message) {
      ASSERT_EQ(boxes.messages.size(), 1u);
      // rfind with position 0 tests for a prefix, so a case may give just the start of a longer
      // text.
      EXPECT_EQ(boxes.messages[0].rfind(c.message, 0), 0u) << boxes.messages[0];
    } else {
      EXPECT_TRUE(boxes.messages.empty());
    }
    // A refusal box answered with IDOK leaves the dialog open, and so does IDNO. It closes after a
    // save without any box, or after IDYES to overwriting.
    EXPECT_EQ(closed, c.answer != IDNO && (!*c.message || c.answer == IDYES));
  }
  // The name is what the style is loaded by. The file read here comes from the last case, which
  // overwrote the first save: category 1 is the chosen style index, bars 2 the typed length, and
  // key 36 the drum note.
  TAutoDrumTrackEntry saved;
  saved.SetName("Beat");
  ASSERT_TRUE(LoadDrumStyle(saved, true));
  EXPECT_EQ(saved.category, 1);
  EXPECT_EQ(saved.bars, 2);
  EXPECT_EQ(saved.pattern, (std::vector<TDrumPatternNote>{{1, 0, 0, 36, 500, 64}}));
}

}  // namespace

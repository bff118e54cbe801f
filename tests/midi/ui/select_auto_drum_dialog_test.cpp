/*
 * Tests the dialog that lays drum styles over the measures of a piece, and the sorting of its
 * style list. The sort is tried alone on plain rows; the dialog tests share a fixture that turns
 * the user data folder to a scratch directory and saves two styles there before a dialog exists.
 * Each dialog gets Create and then OnInitDialog before its controls are used. The tests then set
 * controls by number, click buttons or step spins, and read the result back from the plan's lines
 * and the list that mirrors them.
 */
#include "midi/ui/select_auto_drum_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

#include "model/drum_style_file.h"
#include "platform/ui/spin_button.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

TEST(DrumStyleRows, AHeaderClickSortsNamesAsTextAndNumbersByValue) {
  // The fields stand in column order: name, category, beats, measures. The data tells the rules
  // apart: by character code "blues" would follow "Rock", and as text the measures 10 would come
  // before 2.
  const std::vector<TDrumStyleRow> rows = {
      {"beta", "Rock", 12, 2}, {"Alpha", "blues", 4, 10}, {"gamma", "Pop", 8, 1}};
  struct Case {
    int column;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, {"Alpha", "beta", "gamma"}},  // upper-cased: "beta" after "ALPHA"
      {1, {"Alpha", "gamma", "beta"}},  // BLUES, POP, ROCK
      {2, {"Alpha", "gamma", "beta"}},  // 4, 8, 12, not "12" < "4"
      {3, {"gamma", "beta", "Alpha"}},  // 1, 2, 10
  };
  for (const Case& c : cases) {
    // Each case sorts a fresh copy, so no result leans on the order left by the case before.
    std::vector<TDrumStyleRow> sorted = rows;
    SortDrumStyleRows(sorted, c.column);
    std::vector<std::string> names;
    for (const TDrumStyleRow& row : sorted) names.push_back(row.name);
    EXPECT_EQ(names, c.order) << "column " << c.column;
  }
}

class SelectAutoDrumTest : public nv::test::ScratchDirTest {
 protected:
  SelectAutoDrumTest() : ScratchDirTest("select_auto_drum") {
    nv::test::QtApp<QApplication>();
    // A user style beside the program's own, and one under a program style's
    // name, which the user's file overrides.
    SaveStyle("abc Shuffle", 16, 12, 2);
    SaveStyle("Rock Basic", 2, 4, 1);
  }

  // A fatal assertion returns from its function, which a constructor does not allow, so the check
  // sits in this void helper. A failure ends only the helper; the constructor goes on.
  void SaveStyle(const char* name, uint8_t category, uint16_t beats, uint16_t bars) {
    TAutoDrumTrackEntry style;
    style.SetName(name);
    style.category = category;
    style.beats = beats;
    style.bars = bars;
    // One event is enough, as no test here reads the pattern back.
    style.pattern = {{0, 0, 0, 36, 500, 100}};
    ASSERT_TRUE(SaveDrumStyle(style));
  }

  static QStringList Column(QTreeWidget* view, int column) {
    QStringList texts;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
      texts << view->topLevelItem(i)->text(column);
    return texts;
  }

  // Puts a style into the plan the way a user does: select it, enter the measure, press the
  // button. An empty name stands for silence, which needs no selection and has its own button,
  // 2015. The name has to match exactly one row; if not, the helper returns without inserting.
  static void Insert(CSelectAutoDrumPtrn& dialog, const QString& style, int from) {
    auto* view = dialog.GetDlgItemAs<QTreeWidget>(1173);
    const auto found = view->findItems(style, Qt::MatchExactly, 0);
    if (!style.isEmpty()) {
      ASSERT_EQ(found.size(), 1) << style.toStdString();
      view->setCurrentItem(found.front());
    }
    dialog.SetDlgItemInt(2022, from);
    dialog.GetDlgItemAs<QPushButton>(style.isEmpty() ? 2015 : 2012)->click();
  }

  // Initialized after the base has made dir_ and before the constructor's body runs, so the styles
  // saved there land in the scratch directory and not among the user's own.
  nv::test::ScopedEnv data_{"XDG_DATA_HOME", dir_.string()};
};

TEST_F(SelectAutoDrumTest, TheStyleListShowsEveryStyleSortedAndResortsByHeader) {
  // The arguments are the plan to start from, the names of the parts and the index of the chosen
  // part.
  CSelectAutoDrumPtrn dialog(CAutoDrumTrackList(), {"Piano"}, 0);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* view = dialog.GetDlgItemAs<QTreeWidget>(1173);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->headerItem()->text(0), "Drum pattern");
  EXPECT_EQ(view->headerItem()->text(3), "Measures");

  const QStringList names = Column(view, 0);
  EXPECT_EQ(names.front(), "abc Shuffle");
  // The name exists both as a program style and as a user file, yet it gets one row, not two.
  EXPECT_EQ(names.count("Rock Basic"), 1);
  const int rock = static_cast<int>(names.indexOf("Rock Basic"));
  EXPECT_EQ(view->topLevelItem(rock)->text(1), "Rock & Roll");  // the user's file wins
  EXPECT_EQ(view->topLevelItem(rock)->text(2), "4");
  EXPECT_EQ(view->topLevelItem(0)->text(1), "Swing");

  view->setCurrentItem(view->topLevelItem(0));
  // Calls the header's signal directly, which runs the same handlers as a real click on that
  // column.
  view->header()->sectionClicked(2);  // beats, by value
  QStringList beats = Column(view, 2);
  EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end(), [](const QString& a, const QString& b) {
    return a.toInt() < b.toInt();
  }));
  EXPECT_EQ(view->currentItem()->text(0), "abc Shuffle");  // the selection follows its row
  view->header()->sectionClicked(0);
  // Sorting by name again restores the opening order, so the list opens sorted by column 0.
  EXPECT_EQ(Column(view, 0), names);
}

TEST_F(SelectAutoDrumTest, InsertsPlaceStylesFromTheMeasureAndTheLinesShowThePlan) {
  CSelectAutoDrumPtrn dialog(CAutoDrumTrackList(), {"Piano"}, 0);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  using Lines = std::vector<std::string>;
  // Even an empty plan has one line: silence from measure 1 with an open end, written as dots. The
  // first measure is right-aligned and the last left-aligned, each in three places, and the style
  // follows a tab.
  EXPECT_EQ(dialog.GetPlanLines(), Lines{"  1 - ...\t"});

  // The later measure is filled first. The second insert then ends at 5, just before the style at
  // 6, instead of running on over it.
  Insert(dialog, "Rock Basic", 6);
  Insert(dialog, "abc Shuffle", 4);
  const Lines expected = {"  1 - 3  \t", "  4 - 5  \tabc Shuffle", "  6 - ...\tRock Basic"};
  EXPECT_EQ(dialog.GetPlanLines(), expected);
  auto* list = dialog.GetDlgItemAs<QListWidget>(2019);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text().toStdString(), expected[1]);

  Insert(dialog, "", 5);  // silence from measure 5 yields to the style after it
  // "abc Shuffle" shrinks from measures 4 - 5 to 4 alone, the silence takes just measure 5, and
  // "Rock Basic" keeps its start.
  EXPECT_EQ(dialog.GetPlanLines(), (Lines{"  1 - 3  \t", "  4 - 4  \tabc Shuffle", "  5 - 5  \t",
                                          "  6 - ...\tRock Basic"}));

  // The spin keeps "from measure no." within 1..999.
  dialog.SetDlgItemInt(2022, 999);
  dialog.GetSpin(2026)->Step(1);
  EXPECT_EQ(dialog.GetDlgItemInt(2022), 999);

  // Button 1306 empties the plan, which leaves the single open line of silence again.
  dialog.GetDlgItemAs<QPushButton>(1306)->click();
  EXPECT_EQ(dialog.GetPlanLines(), Lines{"  1 - ...\t"});
  EXPECT_EQ(dialog.GetPlan().CountNamedEntries(), 0);
}

TEST_F(SelectAutoDrumTest, TheSelectedLineSetsBeginEndAndTheButtons) {
  CAutoDrumTrackList plan;
  // The plan counts measures from 0 and the dialog from 1: 3 to 5 shows as 4 - 6, and 10 to 14 as
  // 11 - 15. With the silences before, between and after them that makes five lines.
  plan.AddEntry("Rock Basic", 3, 5);
  plan.AddEntry("abc Shuffle", 10, 14);
  CSelectAutoDrumPtrn dialog(plan, {"Piano"}, 0);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* list = dialog.GetDlgItemAs<QListWidget>(2019);
  ASSERT_EQ(list->count(), 5);

  struct Case {
    int row;
    bool begin, end, previous, next;
    int beginText, endText, lower, upper;
  };
  // The limits leave a neighbouring style at least one measure. "Rock Basic" may go up to 14
  // because "abc Shuffle" ends at 15, and "abc Shuffle" down to 5 because "Rock Basic" begins at
  // 4. Without a neighbour the limits are 1 and 999.
  const Case cases[] = {
      {0, false, false, false, true, 0, 0, 0, 0},  // silence: nothing to move
      {1, true, true, true, true, 4, 6, 1, 14},    // up to the next style's last - 1
      {3, true, true, true, true, 11, 15, 5, 999},
      {4, false, false, true, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    list->setCurrentRow(c.row);
    EXPECT_EQ(dialog.GetDlgItem(2027)->isVisibleTo(&dialog), c.begin);
    EXPECT_EQ(dialog.GetDlgItem(2028)->isVisibleTo(&dialog), c.end);
    EXPECT_EQ(dialog.GetDlgItem(2029)->isEnabled(), c.begin);
    EXPECT_EQ(dialog.GetDlgItem(2016)->isEnabled(), c.previous);
    EXPECT_EQ(dialog.GetDlgItem(2017)->isEnabled(), c.next);
    // Lines of silence hide both fields, so the zeros in their cases are never compared.
    if (!c.begin) continue;
    EXPECT_EQ(dialog.GetDlgItemInt(2027), c.beginText);
    EXPECT_EQ(dialog.GetDlgItemInt(2028), c.endText);
    EXPECT_EQ(dialog.GetSpin(2029)->GetLower(), c.lower);
    EXPECT_EQ(dialog.GetSpin(2029)->GetUpper(), c.upper);
  }

  // The End arrow grows the entry into the silence after it; the line stays
  // selected.
  list->setCurrentRow(1);
  dialog.GetSpin(2030)->Step(1);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(list->item(1)->text().toStdString(), "  4 - 7  \tRock Basic");
  EXPECT_EQ(dialog.GetDlgItemInt(2028), 7);
  // Typing a begin moves it once the edit is left.
  dialog.SetDlgItemInt(2027, 2);
  // Setting the text from code does not raise editingFinished, so the signal is sent by hand, as
  // leaving the field would. Only the begin changes, from 4 to 2; the end stays at 7.
  emit dialog.GetDlgItemAs<QLineEdit>(2027)->editingFinished();
  EXPECT_EQ(list->item(1)->text().toStdString(), "  2 - 7  \tRock Basic");
  // X silences the selected style.
  dialog.GetDlgItemAs<QPushButton>(3)->click();
  EXPECT_EQ(dialog.GetPlan().CountNamedEntries(), 1);
  // The freed measures join the silence on both sides into one line, which reaches up to the style
  // at measure 11.
  EXPECT_EQ(dialog.GetPlanLines().front(), "  1 - 10 \t");
}

TEST_F(SelectAutoDrumTest, ThePartChoiceShowsOnlyForSeveralParts) {
  {
    CSelectAutoDrumPtrn one(CAutoDrumTrackList(), {"Piano"}, 0);
    ASSERT_TRUE(one.Create());
    one.OnInitDialog();
    // isHidden reports that the control itself was hidden. isVisible would be false for every
    // control here, as the dialog is not shown.
    EXPECT_TRUE(one.GetDlgItem(2076)->isHidden());
    EXPECT_TRUE(one.GetDlgItem(2075)->isHidden());
  }
  CSelectAutoDrumPtrn dialog(CAutoDrumTrackList(), {"Piano", ""}, 1);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* combo = dialog.GetDlgItemAs<QComboBox>(2076);
  EXPECT_FALSE(combo->isHidden());
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "1: Piano");
  // A part without a name is listed by its number alone, without the colon.
  EXPECT_EQ(combo->itemText(1), "2");
  EXPECT_EQ(combo->currentIndex(), 1);
  combo->setCurrentIndex(0);
  EXPECT_EQ(dialog.GetPart(), 0);

  // NV_SCREENSHOT_DIR asks for a picture of the dialog as a user sees it.
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    Insert(dialog, "abc Shuffle", 4);
    Insert(dialog, "Rock Basic", 9);
    dialog.GetDlgItemAs<QListWidget>(2019)->setCurrentRow(1);
    dialog.show();
    dialog.grab().save(QString(folder) + "/automatic_drum_track.png");
  }
}

}  // namespace

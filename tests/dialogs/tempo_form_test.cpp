/*
 * Checks how the tempo form keeps its tempo, slider and base note in step. A tempo is held between
 * 30 and 200, and the slider stands at a tenth of it, rounded. Choosing another base note converts
 * the number so that the music keeps its speed, as far as that range allows.
 */
#include "dialogs/tempo_form.h"

#include <gtest/gtest.h>

namespace {

TEST(TempoForm, TypedTempoIsKeptInRangeAndMovesTheSliderToItsRoundedPosition) {
  struct Case {
    int32_t typed;
    int32_t kept;
    int slider;
    bool moved;
  };
  // The form opens at 120 with the slider at 12, so 124 leaves the slider alone and 125 rounds up
  // to 13.
  const Case cases[] = {
      {10, 30, 3, true},     {250, 200, 20, true}, {-5, 30, 3, true},
      {124, 124, 12, false}, {125, 125, 13, true}, {200, 200, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTempoForm form({4, 0, 120});
    EXPECT_EQ(form.OnTempoTyped(c.typed), c.moved);
    EXPECT_EQ(form.GetTempo(), c.kept);
    EXPECT_EQ(form.GetSliderPosition(), c.slider);
  }
}

TEST(TempoForm, TheCallersMarkSelectsItsEntryOrTheQuarter) {
  struct Case {
    TTempoMark mark;
    int entry;
    TTempoMark confirmed;
  };
  const Case cases[] = {
      {{5, 0, 90}, 0, {5, 0, 90}},   {{4, 1, 60}, 2, {4, 1, 60}},
      {{3, 0, 60}, 3, {3, 0, 60}},   {{4, 2, 100}, 1, {4, 0, 100}},  // no entry has two dots
      {{7, 0, 100}, 1, {4, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark.noteCode * 10 + c.mark.dots);
    CTempoForm form(c.mark);
    EXPECT_EQ(form.GetBaseNoteEntry(), c.entry);
    // A mark without an entry falls back to the quarter with its number unchanged: no conversion
    // happens until a base note is chosen.
    const TTempoMark result = form.Confirm(form.GetTempo());
    EXPECT_EQ(result.noteCode, c.confirmed.noteCode);
    EXPECT_EQ(result.dots, c.confirmed.dots);
    EXPECT_EQ(result.tempo, c.confirmed.tempo);
  }
}

TEST(TempoForm, ANewBaseNoteKeepsTheSpeedWithinTheRange) {
  struct Case {
    TTempoMark mark;
    int entry;
    int32_t shown;
  };
  // New tempo is old tempo times old length over new length. In the last case the quarter is
  // already selected, yet 80 counts double-dotted quarters of 1.75 quarters, giving 140.
  const Case cases[] = {
      {{3, 0, 60}, 1, 120},   // half 60 -> quarter 120
      {{4, 0, 120}, 0, 200},  // eighth 240 is past the range
      {{4, 0, 120}, 2, 80},   // dotted quarter
      {{4, 0, 100}, 2, 67},   // 66.67 rounds up
      {{4, 0, 31}, 3, 30},    // half 15.5 is below the range
      {{4, 1, 90}, 0, 200},   // from the dotted quarter: 270
      {{4, 2, 80}, 1, 140},   // a caller's double dot is the old length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark.tempo);
    CTempoForm form(c.mark);
    EXPECT_EQ(form.OnBaseNoteChosen(c.entry), c.shown);
    EXPECT_EQ(form.GetTempo(), c.shown);
    EXPECT_EQ(form.GetSliderPosition(), (c.shown + 5) / 10);
  }
}

TEST(TempoForm, TheSliderWritesTenTimesItsPositionAndOkClampsTheEdit) {
  CTempoForm form({4, 0, 120});
  EXPECT_EQ(form.OnSliderMoved(7), 70);
  EXPECT_EQ(form.GetTempo(), 70);
  EXPECT_EQ(form.GetSliderPosition(), 7);
  EXPECT_EQ(form.Confirm(250).tempo, 200);
  EXPECT_EQ(form.Confirm(10).tempo, 30);
}

TEST(TempoForm, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(nv::tempo::MulDiv(5, 1, 2), 3);
  EXPECT_EQ(nv::tempo::MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(nv::tempo::MulDiv(7, 1, 3), 2);
  // A zero divisor yields -1 instead of a division.
  EXPECT_EQ(nv::tempo::MulDiv(1, 1, 0), -1);
}

}  // namespace

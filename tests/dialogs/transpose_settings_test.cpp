// The Transpose sheet's choices without its window: the kept settings, the
// key names and scroll bar of the "Type" page with the key and clef kept
// per mode, and the enabling rules of both pages.
#include "dialogs/transpose_settings.h"

#include <gtest/gtest.h>

#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace {

using namespace nv::transpose;

// The store is declared ahead of settings because settings is built on it, and members are
// constructed in declaration order. Options are registered before a test loads or saves anything.
struct TransposeSettings : nv::test::ScratchDirTest {
  TransposeSettings()
      : ScratchDirTest("transpose_settings"), store(dir_ / "settings.ini"), settings(store) {
    RegisterProgramOptions(settings);
  }
  nv::CProfileStore store;
  IPropertiesOwner settings;
};

// Loading from an empty store gives the first-time values, saving and loading must return every
// field, and stored numbers outside their ranges must be brought back in.
TEST_F(TransposeSettings, FirstTimeDefaultsAndWhatIsKept) {
  TTransposeSettings first;
  first.Load(settings);
  EXPECT_EQ(first.changeType, kTransposeKey);
  EXPECT_EQ(first.moveDirection, kMoveClosest);
  EXPECT_EQ(first.halfSteps, 0);
  EXPECT_EQ(first.octaves, 0);
  EXPECT_TRUE(first.transposeSymbols);
  EXPECT_FALSE(first.adjustStems || first.askForNewChord || first.moveRests ||
               first.enharmonically);
  EXPECT_EQ(first.strategy, kKeepLineSpace);

  struct Case {
    TTransposeSettings saved;
    // The five switches share one stored integer, option 784, with a bit for each.
    int32_t bits;
  };
  // The first case turns on four switches and leaves out transposeSymbols, so bit 4 is missing.
  // The second names no switch and stores just 4, since transposeSymbols is on by default. Running
  // it second also shows that Save clears bits left by the case before.
  const Case cases[] = {
      {{.changeType = kTransposeChangePitch,
        .moveDirection = kMoveDown,
        .halfSteps = -5,
        .enharmonically = true,
        .octaves = 2,
        .adjustStems = true,
        .transposeSymbols = false,
        .askForNewChord = true,
        .moveRests = true,
        .strategy = kLinkAccidentalsToKey},
       1 | 2 | 8 | 16},
      {{.changeType = kTransposeClef, .moveDirection = kMoveNone, .octaves = -2}, 4},
  };
  for (const Case& k : cases) {
    k.saved.Save(settings);
    EXPECT_EQ(settings.GetSettingInt(784), k.bits);
    // A fresh object, so that matching fields can only have come from the store or from defaults.
    TTransposeSettings back;
    back.Load(settings);
    EXPECT_EQ(back.changeType, k.saved.changeType);
    EXPECT_EQ(back.moveDirection, k.saved.moveDirection);
    EXPECT_EQ(back.halfSteps, k.saved.halfSteps);
    EXPECT_EQ(back.octaves, k.saved.octaves);
    EXPECT_EQ(back.enharmonically, k.saved.enharmonically);
    EXPECT_EQ(back.adjustStems, k.saved.adjustStems);
    EXPECT_EQ(back.transposeSymbols, k.saved.transposeSymbols);
    EXPECT_EQ(back.askForNewChord, k.saved.askForNewChord);
    EXPECT_EQ(back.moveRests, k.saved.moveRests);
    EXPECT_EQ(back.strategy, k.saved.strategy);
  }
  // Out-of-range stored values read within the ranges.
  settings.SetSettingInt(785, 7);
  // Half steps stop at 12 and octaves at 2 either way, so 20 reads as 12 and -9 as -2. The unknown
  // change type 7 reads as Key mode.
  settings.SetSettingInt(787, 20);
  settings.SetSettingInt(788, -9);
  settings.SetSettingInt(789, 5);
  TTransposeSettings odd;
  odd.Load(settings);
  EXPECT_EQ(odd.changeType, kTransposeKey);
  EXPECT_EQ(odd.halfSteps, 12);
  EXPECT_EQ(odd.octaves, -2);
  EXPECT_EQ(odd.strategy, kLinkAccidentalsToKey);
}

TEST(TransposeTypeForm, KeyNamesAndTheScrollBar) {
  struct Name {
    int32_t key;
    const char *major, *minor;
  };
  // Keys are signed counts, sharps positive and flats negative, and the minor name is the relative
  // minor: three flats are Eb major or C minor. A count past seven, such as 8, gives empty names
  // and not a null pointer.
  for (const Name& n : {Name{7, "C#", "A#"}, Name{0, "C", "A"}, Name{-7, "Cb", "Ab"},
                        Name{-3, "Eb", "C"}, Name{4, "E", "C#"}, Name{8, "", ""}}) {
    EXPECT_STREQ(MajorKeyName(n.key), n.major) << n.key;
    EXPECT_STREQ(MinorKeyName(n.key), n.minor) << n.key;
  }
  struct Scroll {
    int code, position, track, minimum, maximum, result;
  };
  // A line step moves by one and stops at the ends. A page step stops at 0 if that lies ahead,
  // otherwise it runs to the end: from 3 up to 0, from 0 up to -7, and from 6 to 9 in the clef
  // range, which has no 0. Tracking follows the thumb within the range, so 15 becomes 9, while
  // thumb position, top and end leave the position alone.
  const Scroll scrolls[] = {
      {nv::kScrollLineUp, 0, 0, -7, 7, -1},      {nv::kScrollLineDown, 7, 0, -7, 7, 7},
      {nv::kScrollLineUp, -7, 0, -7, 7, -7},     {nv::kScrollPageUp, 3, 0, -7, 7, 0},
      {nv::kScrollPageUp, 0, 0, -7, 7, -7},      {nv::kScrollPageUp, -2, 0, -7, 7, -7},
      {nv::kScrollPageDown, -3, 0, -7, 7, 0},    {nv::kScrollPageDown, 0, 0, -7, 7, 7},
      {nv::kScrollThumbTrack, 2, 5, 1, 9, 5},    {nv::kScrollThumbTrack, 2, 15, 1, 9, 9},
      {nv::kScrollThumbPosition, 2, 5, 1, 9, 2}, {nv::kScrollTop, 4, 0, 1, 9, 4},
      {nv::kScrollEnd, 4, 0, 1, 9, 4},           {nv::kScrollPageDown, 6, 0, 1, 9, 9},
  };
  for (const Scroll& s : scrolls)
    EXPECT_EQ(ScrollPosition(s.code, s.position, s.track, s.minimum, s.maximum), s.result)
        << s.code << " from " << s.position;

  // In Key mode the top of the bar is the most sharps.
  CTransposeTypeForm form(TTransposeSettings{}, 0, 1);
  form.Open(1);
  const auto scroll = form.GetScroll();
  EXPECT_EQ(scroll.minimum, -7);
  // The position is the key with its sign turned round, so -7 selects seven sharps and 7 selects
  // seven flats.
  form.OnScroll(scroll.minimum);
  EXPECT_EQ(form.GetKey(), 7);
  EXPECT_STREQ(form.GetMajorName(), "C#");
  EXPECT_STREQ(form.GetMinorName(), "A#");
  form.OnScroll(scroll.maximum);
  EXPECT_EQ(form.GetKey(), -7);
}

// One form is taken through a chain of mode changes, so each step depends on those before it. Key
// and clef are remembered per mode, and so is the "Part" choice.
TEST(TransposeTypeForm, EachModeKeepsItsChoicesAndEnablesItsControls) {
  // The score is in two flats and bass clef; the current staff is the second.
  CTransposeTypeForm form(TTransposeSettings{}, -2, 2);
  EXPECT_EQ(form.Open(2), 0) << "Key mode starts on All Parts";
  form.OnScroll(-3);  // three sharps
  struct Step {
    int32_t type;
    int partBefore;  // the "Part" choice when leaving
    int partAfter;
    int32_t key, clef;
    bool enabled;  // the scroll bar
    int minimum, maximum, position;
  };
  // Clef mode first opens on the current staff, 2, and shows the score's own key, -2. It is left
  // with part 1, which is why the last step returns to 1. Key mode gets back its three sharps,
  // shown at position -3, and pitch mode keeps that key but switches the bar off.
  const Step steps[] = {
      {kTransposeClef, 0, 2, -2, 2, true, 1, 9, 2},
      {kTransposeKey, 1, 0, 3, 2, true, -7, 7, -3},
      {kTransposeChangePitch, 0, 0, 3, 2, false, -7, 7, -3},
      {kTransposeClef, 0, 1, -2, 2, true, 1, 9, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    // SwitchType stores partBefore for the mode being left and returns the choice to show for the
    // mode being entered.
    EXPECT_EQ(form.SwitchType(step.type, step.partBefore), step.partAfter);
    EXPECT_EQ(form.GetKey(), step.key);
    EXPECT_EQ(form.GetClef(), step.clef);
    const auto scroll = form.GetScroll();
    EXPECT_EQ(scroll.enabled, step.enabled);
    // With the bar switched off, its range and position carry no meaning and are not compared.
    if (step.enabled) {
      EXPECT_EQ(scroll.minimum, step.minimum);
      EXPECT_EQ(scroll.maximum, step.maximum);
      EXPECT_EQ(scroll.position, step.position);
    }
  }
  form.OnScroll(4);  // the alto clef
  // Leaving Clef mode here with part 2 replaces the 1 stored earlier, so the later return to Clef
  // mode gives 2 together with the alto clef.
  EXPECT_EQ(form.SwitchType(kTransposeKey, 2), 0);
  EXPECT_EQ(form.GetKey(), 3) << "the key chosen before";
  EXPECT_EQ(form.GetClef(), 2) << "Key mode works in the score's clef";
  EXPECT_EQ(form.SwitchType(kTransposeClef, 1), 2);
  EXPECT_EQ(form.GetClef(), 4);

  struct Enabling {
    int32_t type;
    int32_t direction;
    bool symbols;
    CTransposeTypeForm::TEnabling on;
  };
  // The direction choices need Key mode and a direction other than kMoveNone. Half steps belong to
  // pitch mode and octaves to Clef mode. Asking for a new chord depends on transposeSymbols alone,
  // whatever the mode.
  const Enabling enablings[] = {
      {kTransposeKey, kMoveClosest, true, {true, true, true, false, false, true}},
      {kTransposeKey, kMoveNone, false, {true, true, false, false, false, false}},
      {kTransposeClef, kMoveUp, true, {true, false, false, false, true, true}},
      {kTransposeChangePitch, kMoveUp, true, {false, false, false, true, false, true}},
  };
  for (const Enabling& e : enablings) {
    TTransposeSettings settings;
    settings.changeType = e.type;
    settings.moveDirection = e.direction;
    settings.transposeSymbols = e.symbols;
    const auto on = CTransposeTypeForm(settings, 0, 1).GetEnabling();
    EXPECT_EQ(on.keyLabels, e.on.keyLabels) << e.type;
    EXPECT_EQ(on.moveNotes, e.on.moveNotes) << e.type;
    EXPECT_EQ(on.directions, e.on.directions) << e.type;
    EXPECT_EQ(on.halfSteps, e.on.halfSteps) << e.type;
    EXPECT_EQ(on.octaves, e.on.octaves) << e.type;
    EXPECT_EQ(on.askForNewChord, e.on.askForNewChord) << e.type;
  }
  // A direction outside the known values is replaced when the form is built, so the sheet opens
  // with a valid choice.
  TTransposeSettings odd;
  odd.moveDirection = 5;
  EXPECT_EQ(CTransposeTypeForm(odd, 0, 1).Settings().moveDirection, kMoveClosest);
}

// The range defaults to the selection if there is one and to the entire score otherwise, with the
// bar fields covering bars 1 to 12.
TEST(TransposeRangeForm, SelectionBarsPartAndVoice) {
  const CTransposeRangeForm none(12, false, 0, 0);
  EXPECT_EQ(none.GetRange(), CTransposeRangeForm::kEntireScore);
  EXPECT_FALSE(none.GetEnabling().selectedArea);
  EXPECT_EQ(none.GetFirstBar(), 1);
  EXPECT_EQ(none.GetLastBar(), 12);

  CTransposeRangeForm form(12, true, 3, 5);
  EXPECT_EQ(form.GetRange(), CTransposeRangeForm::kSelectedArea);
  EXPECT_FALSE(form.GetEnabling().part);
  EXPECT_FALSE(form.GetEnabling().bars);
  // Part and bars can be chosen once the range is given in measures; with a selected area the
  // selection already fixes both.
  form.SetRange(CTransposeRangeForm::kMeasure);
  EXPECT_TRUE(form.GetEnabling().bars);
  EXPECT_TRUE(form.GetEnabling().part);
  struct Bars {
    int first, last;
    bool kept;
  };
  // Bars count from 1 and both ends are included, so 12 to 12 is a valid range of one bar. Bar 0,
  // a reversed pair and a bar past the end are refused.
  for (const Bars& b : {Bars{2, 9, true}, Bars{0, 4, false}, Bars{5, 4, false}, Bars{1, 13, false},
                        Bars{12, 12, true}})
    EXPECT_EQ(form.SetBars(b.first, b.last), b.kept) << b.first << "-" << b.last;
  // Holds the first bar of the last accepted pair.
  EXPECT_EQ(form.GetFirstBar(), 12);

  struct Voice {
    int part;
    int32_t type;
    bool enabled;
    int voice;  // after choosing voice 3
  };
  // A voice can be picked only for a single part in pitch mode. Losing either condition drops the
  // choice back to 0, so a hidden voice 3 cannot limit the run.
  const Voice voices[] = {{0, kTransposeChangePitch, false, 0},
                          {2, kTransposeChangePitch, true, 3},
                          {2, kTransposeKey, false, 0},
                          {1, kTransposeClef, false, 0}};
  for (const Voice& v : voices) {
    // Returns to the state where a voice can be chosen before choosing voice 3; otherwise a row
    // would inherit the mode and part of the row before it.
    form.SetChangeType(kTransposeChangePitch);
    form.SetPart(2);
    form.SetVoice(3);
    form.SetPart(v.part);
    form.SetChangeType(v.type);
    EXPECT_EQ(form.GetEnabling().voice, v.enabled) << v.part << " " << v.type;
    EXPECT_EQ(form.GetVoice(), v.voice) << v.part << " " << v.type;
  }
}

}  // namespace

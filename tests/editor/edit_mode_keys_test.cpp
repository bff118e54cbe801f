// The score window's keys and modes over a palette set: every key of the
// key string reaches its command, the modifier rules, the tool keys that
// toggle, the modes that put the others aside and give them back, and the
// Shift-nudge state around Shift with a digit.
#include "editor/edit_mode_keys.h"

#include <gtest/gtest.h>

#include "editor/palette_set.h"
#include "notation/palette_tools.h"

namespace {

namespace mode = nv::edit_mode;

// Keys go in through keys and the outcome is read back from palettes, so a test checks the palette
// set's mode and tool rather than the return value of OnCommand. A test starts in Insert mode with
// nothing put aside.
class EditModeKeys : public ::testing::Test {
 protected:
  EditModeKeys() { palettes.SetModeFlags(mode::kModeMask, mode::kInsert); }
  // Other flag bits are masked off, so a comparison with a single mode constant fails if a second
  // mode bit is left on.
  uint32_t Mode() const { return palettes.GetModeFlags() & mode::kModeMask; }

  nv::CPaletteSet palettes;
  // Shared with keys, which sees a value written here after it was built; the toggling test relies
  // on that. It has to stand before keys, because members are constructed in the order they are
  // declared.
  uint32_t saved = 0;
  CEditModeKeys keys{palettes, saved};
};

TEST(KeyString, EveryKeyReachesItsCommandAndModifiersNarrowThem) {
  // Some commands are named tools and some plain numbers; both kinds are compared in full, so
  // renumbering a tool constant without its key shows up here.
  const std::pair<char, uint32_t> table[] = {{'1', nv::kToolWholeNote},
                                             {'2', nv::kToolHalfNote},
                                             {'3', nv::kToolQuarterNote},
                                             {'4', nv::kToolEighthNote},
                                             {'5', nv::kToolSixteenthNote},
                                             {'6', nv::kToolThirtySecondNote},
                                             {'7', nv::kToolSixtyFourthNote},
                                             {'8', nv::kToolHundredTwentyEighthNote},
                                             {'9', nv::kToolBreveNote},
                                             {'A', 32850},
                                             {'B', 32776},
                                             {'C', 32845},
                                             {'D', 32848},
                                             {'F', 63547},
                                             {'G', 32900},
                                             {'H', 32936},
                                             {'I', nv::kToolBarline},
                                             {'L', 63502},
                                             {'O', 32855},
                                             {'P', nv::kToolPiano},
                                             {'R', nv::kToolQuarterRest},
                                             {'S', 32837},
                                             {'T', nv::kToolTriplet},
                                             {'U', 32853},
                                             {'V', 32849},
                                             {'X', 32878},
                                             {'Y', 32901},
                                             {'Z', 32879}};
  // The key is streamed into the message because the loop goes on after a failure, and the values
  // alone would not say which row was wrong.
  for (const auto& [key, command] : table)
    EXPECT_EQ(nv::keys::CommandOfKey(key, false), command) << key;
  // Zero is the answer for a key without a command: the letters missing from the table above, the
  // digit 0 and the space.
  for (char key : {'E', 'J', 'K', 'M', 'N', 'Q', 'W', '0', ' '})
    EXPECT_EQ(nv::keys::CommandOfKey(key, false), 0u) << key;
  // Ctrl: only 1-3, the accidentals.
  EXPECT_EQ(nv::keys::CommandOfKey('1', true), 16420u);
  // The accidental codes run down by two as the digit goes up: 16420, 16418, 16416.
  EXPECT_EQ(nv::keys::CommandOfKey('2', true), 16418u);
  EXPECT_EQ(nv::keys::CommandOfKey('3', true), 16416u);
  // Both 4 and A have a command without Ctrl, so the zeros show that Ctrl does not fall back to
  // the plain table.
  EXPECT_EQ(nv::keys::CommandOfKey('4', true), 0u);
  EXPECT_EQ(nv::keys::CommandOfKey('A', true), 0u);
  // Shift: only 1-6, the rests.
  EXPECT_EQ(nv::keys::ShiftRestOfKey('1'), 16423u);
  // The two ends of the range are checked: 1 gives 16423 and 6 gives 16428, five digits and five
  // codes apart. The digit 7 is the first one past it.
  EXPECT_EQ(nv::keys::ShiftRestOfKey('6'), 16428u);
  EXPECT_EQ(nv::keys::ShiftRestOfKey('7'), 0u);
  EXPECT_EQ(nv::keys::ShiftRestOfKey('A'), 0u);
  // F9 shows what F6 shows; F1 and F10 nothing.
  EXPECT_EQ(nv::keys::PaletteOfFunctionKey(2), 16384);
  EXPECT_EQ(nv::keys::PaletteOfFunctionKey(9), nv::keys::PaletteOfFunctionKey(6));
  EXPECT_EQ(nv::keys::PaletteOfFunctionKey(1), 0);
  EXPECT_EQ(nv::keys::PaletteOfFunctionKey(10), 0);
}

TEST_F(EditModeKeys, DTwiceSwapsInsertingAndDeletingDots) {
  // The first press picks the dot tool and stays in Insert. With the dot already picked, a further
  // press leaves the tool alone and flips the mode between Insert and DeleteByGroup.
  keys.OnCommand(CEditModeKeys::kDotKey);
  EXPECT_EQ(palettes.GetCurrentTool(), nv::kToolDot);
  EXPECT_EQ(Mode(), mode::kInsert);
  keys.OnCommand(CEditModeKeys::kDotKey);
  EXPECT_EQ(palettes.GetCurrentTool(), nv::kToolDot);
  EXPECT_EQ(Mode(), mode::kDeleteByGroup);
  keys.OnCommand(CEditModeKeys::kDotKey);
  EXPECT_EQ(Mode(), mode::kInsert);
}

TEST_F(EditModeKeys, BeamKeyActsOnlyWithAShortNoteAndCycles) {
  keys.OnCommand(nv::kToolQuarterNote);  // a quarter: no beam
  keys.OnCommand(CEditModeKeys::kBeamCycleKey);
  // FindSelectedTool gives the selected tool within the range of beam tools, or 0 when none of
  // them is selected, so 0 means the key did nothing.
  EXPECT_EQ(palettes.FindSelectedTool(nv::kToolRightBeam, nv::kToolLeftBeam), 0);
  keys.OnCommand(nv::kToolEighthNote);  // an eighth
  // The fourth entry repeats the first to show that the cycle wraps: right, middle, left, right
  // again.
  const int expected[] = {nv::kToolRightBeam, nv::kToolMiddleBeam, nv::kToolLeftBeam,
                          nv::kToolRightBeam};
  for (int beam : expected) {
    keys.OnCommand(CEditModeKeys::kBeamCycleKey);
    EXPECT_EQ(palettes.FindSelectedTool(nv::kToolRightBeam, nv::kToolLeftBeam), beam);
  }
}

TEST_F(EditModeKeys, ZTwiceGoesToClusterAndBackToTheLastNoteTool) {
  // A sixteenth is picked first so that there is a note tool to come back to; the second press
  // must find it although the cluster tool was selected in between.
  keys.OnCommand(nv::kToolSixteenthNote);
  keys.OnCommand(CEditModeKeys::kClusterKey);
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolCluster));
  keys.OnCommand(CEditModeKeys::kClusterKey);
  EXPECT_FALSE(palettes.IsToolSelected(nv::kToolCluster));
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolSixteenthNote));
}

TEST_F(EditModeKeys, TogglingModesPutTheOthersAsideAndGiveThemBack) {
  struct TCase {
    uint32_t command;
    uint32_t bit;
  };
  const TCase cases[] = {{CEditModeKeys::kZoomMode, mode::kZoom},
                         {CEditModeKeys::kSelectMode, mode::kSelect},
                         {CEditModeKeys::kNudgeMode, mode::kNudge}};
  for (const TCase& c : cases) {
    // DeleteByGroup is set before the toggle because it differs from Insert, the starting mode.
    // Coming back to it proves that the earlier mode was given back and not merely reset.
    keys.OnCommand(CEditModeKeys::kDeleteMode);
    keys.OnCommand(c.command);
    EXPECT_EQ(Mode(), c.bit);
    keys.OnCommand(c.command);
    EXPECT_EQ(Mode(), mode::kDeleteByGroup) << c.command;
  }
  // Saved while the mode was already on: off goes to Insert.
  keys.OnCommand(CEditModeKeys::kSelectMode);
  // Overwrites what the press above put aside. Giving back Select while turning Select off would
  // leave the mode on, so the key has to choose Insert instead.
  saved = mode::kSelect;
  keys.OnCommand(CEditModeKeys::kSelectMode);
  EXPECT_EQ(Mode(), mode::kInsert);
  // Esc: Properties, no tool.
  keys.OnCommand(nv::kToolQuarterNote);
  keys.OnCommand(CEditModeKeys::kEscape);
  EXPECT_EQ(Mode(), mode::kProperties);
  // Zero stands for no tool; the quarter note picked just before makes sure there was one to drop.
  EXPECT_EQ(palettes.GetCurrentTool(), 0);
}

TEST_F(EditModeKeys, ShiftWithADigitPicksTheRestAndKeepsTheShiftNudge) {
  keys.OnCommand(nv::kToolQuarterNote);
  ASSERT_TRUE(keys.BeginShiftNudge());
  EXPECT_TRUE(keys.IsShiftNudge());
  // The quarter note is put aside for as long as the nudge lasts, so no tool is current.
  EXPECT_EQ(palettes.GetCurrentTool(), 0);
  EXPECT_FALSE(keys.BeginShiftNudge()) << "already in it";
  // Shift with 7 has no rest, so the call reports false and the nudge goes on undisturbed.
  EXPECT_FALSE(keys.ShiftDigit('7'));
  // The digit 3 replaces the tool that was put aside, not the nudge itself: the quarter note from
  // the start is forgotten and a quarter rest waits for Shift to be released.
  ASSERT_TRUE(keys.ShiftDigit('3'));
  EXPECT_TRUE(keys.IsShiftNudge());
  // Shift up: the rest tool is the one that comes back.
  ASSERT_TRUE(keys.EndShiftNudge());
  EXPECT_FALSE(keys.IsShiftNudge());
  EXPECT_EQ(palettes.GetCurrentTool(), nv::kToolQuarterRest);
  EXPECT_EQ(Mode(), mode::kInsert);
}

TEST_F(EditModeKeys, TheLyricToolIsOffWhileLyricsAreHidden) {
  bool enabled = false;
  bool checked = false;
  // The return value says whether the command is known here; the state itself comes back through
  // enabled and checked. The second argument is true while lyrics are hidden.
  ASSERT_TRUE(keys.OnUpdateCommand(CEditModeKeys::kLyricTool, false, enabled, checked));
  const bool normally = enabled;
  ASSERT_TRUE(keys.OnUpdateCommand(CEditModeKeys::kLyricTool, true, enabled, checked));
  EXPECT_FALSE(enabled);
  // With lyrics shown the answer must be whatever the palette set says about the tool, so the test
  // compares the two and does not assume that the tool is enabled.
  EXPECT_EQ(normally, palettes.IsToolEnabled(CEditModeKeys::kLyricTool));
  ASSERT_TRUE(keys.OnUpdateCommand(CEditModeKeys::kInsertMode, true, enabled, checked));
  EXPECT_TRUE(checked);
  // 32851 is a command this class does not answer for, hence false.
  EXPECT_FALSE(keys.OnUpdateCommand(32851, false, enabled, checked));
}

}  // namespace

#pragma once
// The score window's keys and edit modes over the palette set: which
// command a letter or digit key stands for, the mode and tool commands with
// their toggling rules, and the Shift-nudge state that Shift starts and its
// release ends. Every score window shares the palette set's mode word and
// the saved mode word of the toggling modes.
#include <cstdint>

#include "notation/palette_tools.h"

namespace nv {
class CPaletteSet;
}

namespace nv::keys {

// The command of a character key (upper-case letter or digit; the keypad's
// digits count as digits); 0 for a key without one. With Ctrl only 1-3
// act (natural, flat, sharp).
uint32_t CommandOfKey(char key, bool ctrl);
// Shift with 1-6: the rests 1/1 to 1/32; 0 for any other key.
uint32_t ShiftRestOfKey(char key);
// The palette bar F2-F9 shows (F9 as F6); 0 for another key. `fKey` is
// the number after F.
int PaletteOfFunctionKey(int fKey);

}  // namespace nv::keys

class CEditModeKeys {
 public:
  // Command ids of the modes and tool keys.
  static constexpr uint32_t kZoomMode = 375;
  static constexpr uint32_t kSelectMode = 32855;
  static constexpr uint32_t kNudgeMode = 32957;
  static constexpr uint32_t kInsertMode = 32834;
  static constexpr uint32_t kInsertKey = 32845;
  static constexpr uint32_t kDeleteMode = 32836;
  static constexpr uint32_t kPropertiesMode = 33186;
  static constexpr uint32_t kHandMode = 33207;
  static constexpr uint32_t kEscape = 2;
  static constexpr uint32_t kAutoSpacing = 63505;
  static constexpr uint32_t kAutoBeaming = 63506;
  static constexpr uint32_t kHiddenSymbols = 33159;
  static constexpr uint32_t kDotKey = 32848;
  static constexpr uint32_t kMultipleTieKey = 32849;
  static constexpr uint32_t kBeamCycleKey = 32850;
  static constexpr uint32_t kClusterKey = 32879;
  static constexpr uint32_t kDeleteKey = 32878;
  static constexpr int kLyricTool = nv::kToolLyric;

  // savedMode: the application's one saved-mode word.
  CEditModeKeys(nv::CPaletteSet& palettes, uint32_t& savedMode)
      : m_palettes(palettes), m_savedMode(savedMode) {}

  // A mode or tool command; false for a command that is none of them.
  bool OnCommand(uint32_t command);
  // Radio or check mark and enabling of those commands; false for others.
  // lyricsHidden: the document shows no lyrics (the Lyric tool is off).
  bool OnUpdateCommand(uint32_t command, bool lyricsHidden, bool& enabled, bool& checked) const;

  // Shift went down: unless already in it (or a graph is being edited, or
  // the print preview runs), the tools are put aside and Nudge with the
  // Shift-nudge bit is on. True when it started.
  bool BeginShiftNudge();
  // Shift came up: the tools come back. True when the state ended.
  bool EndShiftNudge();
  // Shift with a digit: the rest tool of the digit, the Shift-nudge state
  // resumed afterwards. False for a digit without one.
  bool ShiftDigit(char key);
  bool IsShiftNudge() const;

 private:
  void ToggleMode(uint32_t bit);
  void SetMode(uint32_t bits);
  void SelectAlone(int tool);
  // D and V: the tool alone in Insert mode, or Insert and Delete swapped.
  void ToolKey(int tool);

  nv::CPaletteSet& m_palettes;
  uint32_t& m_savedMode;
};

// The application's saved-mode word of the toggling modes.
uint32_t& TheSavedEditMode();

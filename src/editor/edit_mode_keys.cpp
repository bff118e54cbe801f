/*
 * Turns keys and command ids into changes of the palette set's selected tools and mode word. The
 * lookup functions map a key to a command, tool or palette bar; OnCommand carries a command out,
 * and OnUpdateCommand reports its state from the same table of modes. ToggleMode also parks the
 * previous mode in the shared m_savedMode. A BeginShiftNudge needs its EndShiftNudge, which brings
 * back the tools put aside.
 */
#include "editor/edit_mode_keys.h"

#include <array>
#include <string_view>

#include "editor/palette_set.h"
#include "notation/palette_tools.h"

namespace {

namespace mode = nv::edit_mode;

// The character keys and their commands, in the order of the key string.
constexpr std::string_view kKeyString = "123456789ABCDFGHILOPRSTUVXYZ";
// Entry n belongs to character n of kKeyString, so both must change together. The array takes its
// size from the string: too many entries fail to compile, but one too few compiles, shifts the
// keys after the gap and leaves Z with 0.
constexpr std::array<uint32_t, kKeyString.size()> kKeyCommands = {
    nv::kToolWholeNote,
    nv::kToolHalfNote,
    nv::kToolQuarterNote,
    nv::kToolEighthNote,
    nv::kToolSixteenthNote,
    nv::kToolThirtySecondNote,
    nv::kToolSixtyFourthNote,
    nv::kToolHundredTwentyEighthNote,
    nv::kToolBreveNote,  // 1-9
    32850,
    32776,
    32845,
    32848,
    63547,
    32900,
    32936,
    nv::kToolBarline,  // A B C D F G H I
    63502,
    32855,
    nv::kToolPiano,
    nv::kToolQuarterRest,
    32837,
    nv::kToolTriplet,
    32853,
    32849,  // L O P R S T U V
    32878,
    32901,
    32879};  // X Y Z
// Ctrl with 1, 2, 3: natural, flat, sharp.
constexpr std::array<uint32_t, 3> kCtrlDigitCommands = {nv::kToolNatural, nv::kToolFlat,
                                                        nv::kToolSharp};
// The digit's distance from '1' is added to this id ('4' gives + 3), so the six rest tools need
// consecutive ids in order of length.
constexpr uint32_t kFirstShiftRest = nv::kToolWholeRest;
constexpr int kShiftRestDigits = 6;
// F2 to F9: Notes, Articulations, Clefs and signatures, Barlines and
// Repeats, Tempo, Text and Tools, Dynamics, and Tempo again.
constexpr std::array<int, 8> kFunctionKeyPalettes = {16384, 16387, 16386, 16385,
                                                     16389, 16390, 16388, 16389};

constexpr int kFirstBeamTool = nv::kToolRightBeam;  // Right, Middle, Left
constexpr int kLastBeamTool = nv::kToolLeftBeam;
constexpr int kFirstShortNote = nv::kToolEighthNote;  // 1/8 to 1/128
constexpr int kLastShortNote = nv::kToolHundredTwentyEighthNote;
constexpr int kClusterTool = nv::kToolCluster;
constexpr int kDotTool = nv::kToolDot;
constexpr int kMultipleTieTool = nv::kToolMultipleTie;
// Nudge with the Shift-nudge bit.
constexpr uint32_t kShiftNudgeMode = mode::kNudge | mode::kTemporary;

struct TModeRow {
  uint32_t command;
  uint32_t bit;
  bool toggles;
};
constexpr TModeRow kModeRows[] = {
    {CEditModeKeys::kZoomMode, mode::kZoom, true},
    {CEditModeKeys::kSelectMode, mode::kSelect, true},
    {CEditModeKeys::kNudgeMode, mode::kNudge, true},
    {CEditModeKeys::kInsertMode, mode::kInsert, false},
    {CEditModeKeys::kInsertKey, mode::kInsert, false},
    {CEditModeKeys::kDeleteMode, mode::kDeleteByGroup, false},
    {CEditModeKeys::kPropertiesMode, mode::kProperties, false},
    {CEditModeKeys::kHandMode, mode::kHand, false},
};

}  // namespace

namespace nv::keys {

uint32_t CommandOfKey(char key, bool ctrl) {
  // 'C' is at index 11 and gives kKeyCommands[11], 32845, which OnCommand knows as kInsertKey.
  // Lower-case letters are not in the string and give 0.
  const size_t at = kKeyString.find(key);
  if (at == std::string_view::npos || key == '\0') return 0;
  if (ctrl) return at < kCtrlDigitCommands.size() ? kCtrlDigitCommands[at] : 0;
  return kKeyCommands[at];
}

uint32_t ShiftRestOfKey(char key) {
  if (key < '1' || key >= '1' + kShiftRestDigits) return 0;
  return kFirstShiftRest + static_cast<uint32_t>(key - '1');
}

int PaletteOfFunctionKey(int fKey) {
  if (fKey < 2 || fKey > 9) return 0;
  // F6 reads entry 4 and F9 entry 7, which hold the same palette, 16389.
  return kFunctionKeyPalettes[static_cast<size_t>(fKey - 2)];
}

}  // namespace nv::keys

uint32_t& TheSavedEditMode() {
  static uint32_t saved = 0;
  return saved;
}

void CEditModeKeys::SetMode(uint32_t bits) {
  // Passing the whole kModeMask makes the new bits replace the current mode rather than join it.
  m_palettes.SetModeFlags(mode::kModeMask, bits);
}

// A toggling mode on puts the other modes aside; off, they come back (and
// Insert when the mode would stay on).
void CEditModeKeys::ToggleMode(uint32_t bit) {
  if (m_palettes.GetModeFlags() & bit) {
    SetMode(m_savedMode & mode::kModeMask);
    // The saved word can hold the very mode being left. From Insert, Zoom saves Insert and Select
    // then saves Zoom; Select again returns to Zoom, and Zoom again finds itself saved, so Insert
    // is set instead.
    if (m_palettes.GetModeFlags() & bit) SetMode(mode::kInsert);
    return;
  }
  m_savedMode = m_palettes.GetModeFlags() & mode::kModeMask;
  SetMode(bit);
}

void CEditModeKeys::SelectAlone(int tool) {
  // Clearing comes first, or it would drop the tool just selected as well.
  m_palettes.ClearSelection(true);
  m_palettes.SelectTool(tool);
}

void CEditModeKeys::ToolKey(int tool) {
  if (m_palettes.GetCurrentTool() != tool) {
    SelectAlone(tool);
    SetMode(mode::kInsert);
    return;
  }
  const uint32_t word = m_palettes.GetModeFlags();
  // The XOR flips both bits, so with one of them on, Insert becomes Delete and Delete becomes
  // Insert. Under another mode, such as Nudge, neither is on and the key returns to Insert.
  if (word & (mode::kInsert | mode::kDeleteByGroup))
    m_palettes.SetModeFlags(
        mode::kInsert | mode::kDeleteByGroup,
        (word ^ (mode::kInsert | mode::kDeleteByGroup)) & (mode::kInsert | mode::kDeleteByGroup));
  else
    SetMode(mode::kInsert);
}

bool CEditModeKeys::OnCommand(uint32_t command) {
  for (const TModeRow& row : kModeRows)
    if (row.command == command) {
      if (row.toggles)
        ToggleMode(row.bit);
      else
        SetMode(row.bit);
      return true;
    }
  const uint32_t word = m_palettes.GetModeFlags();
  switch (command) {
    case kEscape:
      SetMode(mode::kProperties);
      m_palettes.ClearSelection(true);
      return true;
    case kAutoSpacing:
      m_palettes.SetModeFlags(mode::kAutoSpacing, word ^ mode::kAutoSpacing);
      return true;
    case kAutoBeaming:
      m_palettes.SetModeFlags(mode::kAutoBeaming, word ^ mode::kAutoBeaming);
      return true;
    case kHiddenSymbols:
      m_palettes.SetModeFlags(mode::kHiddenSymbols, word ^ mode::kHiddenSymbols);
      return true;
    case kDotKey: ToolKey(kDotTool); return true;
    case kMultipleTieKey: ToolKey(kMultipleTieTool); return true;
    case kBeamCycleKey: {
      // Without a selected note from 1/8 to 1/128 the key does nothing but still counts as
      // handled.
      if (!m_palettes.FindSelectedTool(kFirstShortNote, kLastShortNote)) return true;
      const int beam = m_palettes.FindSelectedTool(kFirstBeamTool, kLastBeamTool);
      // Right goes to Middle, Middle to Left, and Left or no beam at all to Right. The + 1 needs
      // the three ids to be consecutive.
      m_palettes.SelectTool(beam == kFirstBeamTool       ? kFirstBeamTool + 1
                            : beam == kFirstBeamTool + 1 ? kLastBeamTool
                                                         : kFirstBeamTool);
      return true;
    }
    case kClusterKey:
      if (m_palettes.FindSelectedTool(nv::kFirstTool, kClusterTool) == kClusterTool)
        m_palettes.SelectTool(m_palettes.GetLastDurationTool());
      else
        m_palettes.SelectTool(kClusterTool);
      return true;
    case kDeleteKey:
      // Successive presses take turns: the first enters delete mode, the next saves and clears the
      // tools, and the one after, finding no current tool, restores them.
      if (!(word & mode::kDeleteByGroup)) {
        SetMode(mode::kDeleteByGroup);
      } else if (m_palettes.GetCurrentTool()) {
        m_palettes.SaveToolState();
        m_palettes.ClearSelection(true);
      } else {
        m_palettes.RestoreToolState();
      }
      return true;
    default: break;
  }
  if (nv::CPaletteSet::IsTool(static_cast<int>(command))) {
    // A chosen tool always inserts.
    m_palettes.SelectTool(static_cast<int>(command));
    SetMode(mode::kInsert);
    return true;
  }
  return false;
}

bool CEditModeKeys::OnUpdateCommand(uint32_t command, bool lyricsHidden, bool& enabled,
                                    bool& checked) const {
  const uint32_t word = m_palettes.GetModeFlags();
  enabled = true;
  for (const TModeRow& row : kModeRows)
    if (row.command == command) {
      checked = (word & row.bit) != 0;
      return true;
    }
  switch (command) {
    case kEscape:
    case kDotKey:
    case kMultipleTieKey:
    case kBeamCycleKey:
    case kClusterKey:
    case kDeleteKey: return true;
    case kAutoSpacing: checked = word & mode::kAutoSpacing; return true;
    case kAutoBeaming: checked = word & mode::kAutoBeaming; return true;
    case kHiddenSymbols: checked = word & mode::kHiddenSymbols; return true;
    default: break;
  }
  const int tool = static_cast<int>(command);
  if (!nv::CPaletteSet::IsTool(tool)) return false;
  enabled = m_palettes.IsToolEnabled(tool) && !(tool == kLyricTool && lyricsHidden);
  checked = m_palettes.IsToolSelected(tool) && m_palettes.IsToolEnabled(tool);
  return true;
}

bool CEditModeKeys::IsShiftNudge() const {
  return (m_palettes.GetModeFlags() & mode::kTemporary) &&
         (m_palettes.GetModeFlags() & mode::kNudge);
}

bool CEditModeKeys::BeginShiftNudge() {
  // A repeated key-down must not get past here: the tools are already cleared, and a second
  // SaveToolState would store that empty selection over the real one.
  if (m_palettes.GetModeFlags() & mode::kTemporary) return false;
  m_palettes.SaveToolState();
  m_palettes.ClearSelection(true);
  m_palettes.SetModeFlags(mode::kModeMask | mode::kTemporary, kShiftNudgeMode);
  return true;
}

bool CEditModeKeys::EndShiftNudge() {
  if (!IsShiftNudge()) return false;
  m_palettes.RestoreToolState();
  m_palettes.SetModeFlags(mode::kTemporary, 0);
  return true;
}

bool CEditModeKeys::ShiftDigit(char key) {
  const uint32_t rest = nv::keys::ShiftRestOfKey(key);
  if (!rest) return false;
  // The state is ended first so that the old tools are back when the rest is chosen.
  // BeginShiftNudge then saves the selection with the rest in it, which is what returns when Shift
  // is released.
  EndShiftNudge();
  OnCommand(rest);
  BeginShiftNudge();
  return true;
}

#pragma once
// The note-entry palettes' state: which tool is selected and enabled, the
// edit-mode word that tells the score editor what a click does, the mouse
// cursor that goes with tool and mode, the tools' parameters and where the
// seven palettes stand. The windows are drawn elsewhere; they answer and
// obey through IPaletteWindows.
#include <array>
#include <cstdint>
#include <vector>

#include "notation/edit_mode_bits.h"
#include "notation/palette_tools.h"
#include "platform/geometry.h"

namespace nv {

inline constexpr int kPaletteCount = 7;
inline constexpr int kFirstPaletteId = 16384;  // palette id = 16384 + index

// The tools' bytes: bit 7 exclusive, bit 6 enabled, bit 5 selected, bits
// 0-4 the palette index.
namespace tool_state {
inline constexpr uint8_t kExclusive = 0x80;
inline constexpr uint8_t kEnabled = 0x40;
inline constexpr uint8_t kSelected = 0x20;
inline constexpr uint8_t kPaletteMask = 0x1F;
}  // namespace tool_state

// Parameters of the tools that ask for them (not saved).
struct TToolParams {
  int restCount = 2;  // multiple-measure rest, 1-127
  int timeNumerator = 4;
  int timeDenominator = 4;  // custom time signature, each 1-64
  int groupDivisions = 3;
  int groupValue = 1;  // custom rhythmic group, each 1-64
};

// Where a palette's frame stands and whether it shows, packed in one word:
// bits 0-11 x, 12-23 y, bit 31 visible.
struct TPalettePlace {
  int x = 0;
  int y = 0;
  bool visible = false;
};
uint32_t PackPalettePlace(const TPalettePlace& place);
TPalettePlace UnpackPalettePlace(uint32_t word);
// A place kept inside the work area: x between its left and right minus the
// frame's width, y between its top and bottom minus half the frame's height.
CPoint KeepPaletteInWorkArea(CPoint place, CSize frame, const CRect& workArea);

// Cursor choices: a resource cursor id, or one of these.
inline constexpr int kCursorArrow = -1;  // the system arrow
inline constexpr int kCursorNone = 0;

struct TCursorChoice {
  int cursor = kCursorArrow;
  bool fromLibrary = false;  // a tool cursor of the cursor library
};

// What the palette windows do for the state.
class IPaletteWindows {
 public:
  virtual ~IPaletteWindows() = default;
  virtual bool IsVisible(int palette) const = 0;
  virtual void SetVisible(int palette, bool visible) = 0;
  // Top-left corner of the palette's floating frame, in screen pixels.
  virtual CPoint GetPlace(int palette) const = 0;
  virtual void FloatAt(int palette, CPoint place) = 0;
  // The palette's buttons take the faces that show the tool.
  virtual void SyncFaces(int palette, int tool) = 0;
  // A tool's button (in the palette of its index) shows the tool's state:
  // checked when selected, enabled when the tool is.
  virtual void ShowToolState(int tool, bool checked, bool enabled) = 0;
  // Asks for the parameters of kToolMultipleMeasureRest,
  // kToolCustomTimeSignature and kToolCustomRhythmicGroup; false leaves them
  // as they were.
  virtual bool RunToolDialog(int tool, TToolParams& params) = 0;
  // Shift and Control held (and the beep sounded): a new palette takes no
  // other's place.
  virtual bool IsReplacementCancelled() const { return false; }
  // The program preference that lets a palette take the place of another.
  virtual bool RecyclePalettes() const { return true; }
  virtual void CursorChanged(const TCursorChoice&) {}
};

class CPaletteSet {
 public:
  CPaletteSet();

  void SetWindows(IPaletteWindows* windows) { m_windows = windows; }

  // ---- tools
  static bool IsTool(int id) { return id >= kFirstTool && id <= kLastTool; }
  static int PaletteOfTool(int tool);  // -1 outside the tools
  uint8_t GetToolState(int tool) const;
  bool IsToolSelected(int tool) const;
  bool IsToolEnabled(int tool) const;
  // The first selected exclusive tool (0 when none).
  int GetCurrentTool() const;
  // The first selected tool of the range, exclusive or not (0 when none).
  int FindSelectedTool(int first, int last) const;
  // A palette click or a key: toggles the tool with its exclusions, pushes
  // the states to the buttons, may ask for the tool's parameters. False for
  // an id that is no tool.
  bool SelectTool(int tool);
  // Deselects every exclusive tool, or every tool.
  void ClearSelection(bool all);
  int GetLastDurationTool() const { return m_lastDurationTool; }
  TToolParams& GetToolParams() { return m_params; }

  // ---- edit mode
  uint32_t GetModeFlags() const { return m_mode; }
  // Clears the mask's bits and sets `bits` (not masked); the new word.
  uint32_t SetModeFlags(uint32_t mask, uint32_t bits);
  // Paste (or Paste Replace) armed: the next click pastes once, then the
  // mode from before comes back (EndPaste), with the tool the palettes
  // still show.
  void ArmPaste(uint32_t pasteBit);
  void EndPaste();
  void SaveToolState();
  void RestoreToolState();
  // The temporary (Shift) mode ends when Shift is up; true while it lasts,
  // else whether Caps Lock is on.
  bool IsToolSticky(bool shiftHeld, bool capsLockOn);

  // ---- cursor
  // The cursor for the tool and mode; sets or clears the arrow bit.
  TCursorChoice UpdateCursor(int tool, bool busy, bool busyVariant, bool handClosed);
  // The same for the current tool.
  TCursorChoice RefreshCursor(bool busy, bool busyVariant, bool handClosed);
  // Without the cursor library every tool shows the system arrow.
  void SetCursorLibraryLoaded(bool loaded) { m_cursorLibrary = loaded; }
  const TCursorChoice& GetCursor() const { return m_cursor; }
  void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
  bool GetRehearsalLetters() const { return m_rehearsalLetters; }

  // ---- palettes
  // Shows a hidden palette, taking the place of the one to replace or
  // cascading off palettes at its place; hides a visible one.
  void ShowPalette(int palette, int tool);
  bool IsPaletteShown(int palette) const { return m_windows && m_windows->IsVisible(palette); }
  void ShowAll(bool show);
  void SetPaletteToReplace(int palette) { m_paletteToReplace = palette; }
  int GetPaletteToReplace() const { return m_paletteToReplace; }

  // ---- layout
  using TLayout = std::array<uint32_t, kPaletteCount>;
  // The default places (the words of raw data 299, little-endian; missing
  // words are 0) moved by the work area's top-left corner.
  static TLayout DefaultLayout(const std::vector<uint8_t>& raw, const CRect& workArea);
  void SetLayout(const TLayout& layout) { m_layout = layout; }
  const TLayout& GetLayout() const { return m_layout; }
  // The windows' places and visibility into the layout words.
  void CaptureLayout();
  // The layout words onto the windows, kept inside the work area; `frames`
  // are the palettes' frame sizes.
  void ApplyLayout(const CRect& workArea, const std::array<CSize, kPaletteCount>& frames);

 private:
  void PushStates();
  void SetSelected(int tool, bool selected);

  IPaletteWindows* m_windows = nullptr;
  std::array<uint8_t, kLastTool - kFirstTool + 1> m_tools{};
  uint32_t m_mode = edit_mode::kInsert;
  TLayout m_layout{};
  TCursorChoice m_cursor;
  bool m_rehearsalLetters = false;
  bool m_cursorLibrary = false;
  uint32_t m_savedMode = 0;
  uint32_t m_modeBeforePaste = edit_mode::kInsert;
  int m_savedTool = 0;
  int m_savedBeamTool = 0;
  int m_savedDotTool = 0;
  int m_lastDurationTool = kToolQuarterNote;
  int m_paletteToReplace = 0;
  TToolParams m_params;
};

// The program's one palette set.
CPaletteSet& ThePaletteSet();

}  // namespace nv

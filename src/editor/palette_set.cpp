/*
 * Keeps one state byte for each tool and one mode word, and derives button states, the cursor and
 * palette places from them. SelectTool is the centre: it toggles a tool, drops the exclusive tools
 * that it displaces, recomputes which beam tools are enabled, pushes the states to the windows and
 * refreshes the cursor. RestoreToolState replays the saved tools through SelectTool, so the same
 * exclusions apply again. The windows pointer may be null; tool and mode state then still change,
 * without a display. CaptureLayout and ApplyLayout carry places between the windows and packed
 * words.
 */
#include "editor/palette_set.h"

#include <algorithm>

#include "notation/palette_tools.h"

namespace nv {
namespace {

using namespace tool_state;

// The palette of each tool, by ranges of tool ids.
struct TToolRange {
  // Both ends belong to the range. PaletteOfTool takes the first row that holds the id, so the
  // earlier row would win if two overlapped.
  int first;
  int last;
  int palette;
};
constexpr TToolRange kToolPalettes[] = {
    {kToolBreveNote, kToolDoubleDot,
     0},  // notes, cluster, beams, grace, ties, accidentals, rests, dots
    {kToolStaccato, kToolTremolo4, 3},               // articulations, ornaments, tremolos
    {kToolTrebleClef, kToolBassClefOttavaBassa, 2},  // clefs and ottava clefs
    {kToolBarline, kToolRepeatLastMeasure, 1},       // barlines, repeats, jumps
    {kToolCommonTime, kToolCustomTimeSignature, 2},  // time and key signatures
    {kToolDuplet, kToolCustomRhythmicGroup, 0},      // tuplets
    {kToolCrescendoHairpin, kToolSforzando, 4},      // hairpins and dynamics
    {kToolLento, kToolMetronomeMark, 5},             // tempo words, metronome mark
    {kToolText, kToolRehearsalMark9, 6},             // text, lyric, chord, pedals, rehearsal marks
    {kToolOttavaAlto, kToolOttavaBasso, 2},          // ottava signs
    {kToolTurn, kToolTurn, 3},                       // turn
    {kToolDownBow, kToolBreath, 6},                  // bowings, breath
    {kToolDecel, kToolDecel, 5},                     // decel.
    {kToolPercussionClef, kToolPercussionClef, 2},   // percussion clef
    {kToolPppp, kToolFfff, 4},                       // pppp, ffff
    {kToolArpeggio, kToolGlissando, 3},              // arpeggio, glissando
    {kToolFortepiano, kToolFortepiano, 4},           // fortepiano
    {kToolDaCapo, kToolDalSegno, 1},                 // Da Capo, Dal Segno
    {kToolSeptuplet, kToolSeptuplet, 0},             // septuplet
    {kToolATempo, kToolATempo, 5},                   // a tempo
    {kToolExpression, kToolTwoNoteTremolo4, 3},      // expression, tremolos
};
constexpr int kBreveNote = kToolBreveNote, kFirstNote = kToolWholeNote,
              kLastNote = kToolHundredTwentyEighthNote;
constexpr int kBreveRest = kToolBreveRest, kFirstRest = kToolWholeRest,
              kLastRest = kToolHundredTwentyEighthRest;
constexpr int kFirstBeam = kToolRightBeam, kLastBeam = kToolLeftBeam, kGraceNote = kToolGraceNote;
constexpr int kParenthesis = kToolParenthesis;
constexpr int kDot = kToolDot, kDoubleDot = kToolDoubleDot;
constexpr int kMultiRest = kToolMultipleMeasureRest, kCustomTime = kToolCustomTimeSignature,
              kCustomGroup = kToolCustomRhythmicGroup;
constexpr int kFirstRehearsal = kToolRehearsalMark0, kLastRehearsal = kToolRehearsalMark9;

bool IsDot(int id) {
  return id == kDot || id == kDoubleDot;
}
// These ranges start at the whole note and whole rest, unlike the ones SelectTool uses for
// m_lastDurationTool, which start at the breves.
bool IsNoteOrRest(int id) {
  return (id >= kFirstNote && id <= kLastNote) || (id >= kFirstRest && id <= kLastRest);
}

}  // namespace

// A negative coordinate is stored as 0, and 12 bits are kept of the rest. For example (100, 50)
// and visible gives 0x80032064: 0x64 for x, 0x32 shifted by 12 for y, and bit 31.
uint32_t PackPalettePlace(const TPalettePlace& place) {
  const auto field = [](int v) { return static_cast<uint32_t>(std::max(v, 0)) & 0xFFFu; };
  return field(place.x) | field(place.y) << 12 | (place.visible ? 0x80000000u : 0u);
}

TPalettePlace UnpackPalettePlace(uint32_t word) {
  return {static_cast<int>(word & 0xFFF), static_cast<int>(word >> 12 & 0xFFF),
          (word & 0x80000000u) != 0};
}

CPoint KeepPaletteInWorkArea(CPoint place, CSize frame, const CRect& workArea) {
  CPoint kept = place;
  // The right limit is applied last and wins: in an area from 0 to 800, a frame 1000 wide ends at
  // x = -200.
  kept.x = std::min(std::max(kept.x, workArea.left), workArea.right - frame.cx);
  // Up to half the frame may hang below the area: with the bottom at 600 and a frame 200 high, y
  // can reach 500.
  kept.y = std::min(std::max(kept.y, workArea.top), workArea.bottom - frame.cy / 2);
  return kept;
}

CPaletteSet::CPaletteSet() {
  // Needs a palette for each id in the loop: the -1 of an unlisted id would set all eight bits,
  // the selected bit included.
  for (int id = kFirstTool; id <= kLastTool; ++id)
    m_tools[id - kFirstTool] = static_cast<uint8_t>(kExclusive | kEnabled | PaletteOfTool(id));
  // Beams and the grace note combine with a note, so they go without the exclusive bit. They start
  // disabled until SelectTool finds a fitting note. The loop relies on the grace note's id
  // following the beams' ids.
  for (int id = kFirstBeam; id <= kGraceNote; ++id) m_tools[id - kFirstTool] = 0;
  m_tools[kParenthesis - kFirstTool] = kEnabled;
  // Gives RestoreToolState a valid starting point, no tool and the initial mode, even if nothing
  // is saved later.
  SaveToolState();
}

int CPaletteSet::PaletteOfTool(int tool) {
  for (const TToolRange& range : kToolPalettes)
    if (tool >= range.first && tool <= range.last) return range.palette;
  return -1;
}

uint8_t CPaletteSet::GetToolState(int tool) const {
  return IsTool(tool) ? m_tools[tool - kFirstTool] : 0;
}

bool CPaletteSet::IsToolSelected(int tool) const {
  return (GetToolState(tool) & kSelected) != 0;
}
bool CPaletteSet::IsToolEnabled(int tool) const {
  return (GetToolState(tool) & kEnabled) != 0;
}

// There is no range check here, so the caller must pass a tool id.
void CPaletteSet::SetSelected(int tool, bool selected) {
  uint8_t& state = m_tools[tool - kFirstTool];
  state = static_cast<uint8_t>(selected ? state | kSelected : state & ~kSelected);
}

// With a note and a dot both selected, the lower id is returned. Both bits are compared, so a
// selected beam, which is not exclusive, is passed over.
int CPaletteSet::GetCurrentTool() const {
  for (int id = kFirstTool; id <= kLastTool; ++id)
    if ((GetToolState(id) & (kExclusive | kSelected)) == (kExclusive | kSelected)) return id;
  return 0;
}

int CPaletteSet::FindSelectedTool(int first, int last) const {
  for (int id = std::max(first, kFirstTool); id <= std::min(last, kLastTool); ++id)
    if (IsToolSelected(id)) return id;
  return 0;
}

bool CPaletteSet::SelectTool(int tool) {
  if (!IsTool(tool)) {
    RefreshCursor(false, false, false);
    return false;
  }
  const int palette = PaletteOfTool(tool);
  if (m_windows) {
    // ShowPalette hides a palette that is already visible, so the visibility test must come first.
    // A dot does not open its palette.
    if (!m_windows->IsVisible(palette) && !IsDot(tool)) ShowPalette(palette, tool);
    m_windows->SyncFaces(palette, tool);
  }
  // Both the dot rule and the toggle below need the state from before this call.
  const bool wasSelected = IsToolSelected(tool);
  if (GetToolState(tool) & kExclusive) {
    for (int other = kFirstTool; other <= kLastTool; ++other) {
      if (other == tool ||
          (GetToolState(other) & (kExclusive | kSelected)) != (kExclusive | kSelected))
        continue;
      // A dot stays with a note or rest that was already selected, and a
      // note or rest stays when a dot is chosen.
      if (IsDot(other) && IsNoteOrRest(tool) && wasSelected) continue;
      // With a quarter note selected, choosing a dot leaves both selected. Choosing a half note
      // next clears both, because the half note was not selected before. Choosing the quarter note
      // again instead would switch it off and keep the dot.
      if (IsNoteOrRest(other) && IsDot(tool)) continue;
      SetSelected(other, false);
    }
  }
  // The beams are outside the exclusive loop, so switching one on has to clear the others
  // separately.
  SetSelected(tool, !wasSelected);
  if (tool >= kFirstBeam && tool <= kLastBeam && IsToolSelected(tool))
    for (int beam = kFirstBeam; beam <= kLastBeam; ++beam)
      if (beam != tool) SetSelected(beam, false);
  const auto setEnabled = [this](int id, bool enabled) {
    uint8_t& state = m_tools[id - kFirstTool];
    state = static_cast<uint8_t>(enabled ? state | kEnabled : state & ~kEnabled);
  };
  // Evaluated after the toggle, so it sees the new note. A selected beam keeps its selected bit
  // when it becomes disabled, which is why UpdateCursor tests both bits.
  const bool beamable = FindSelectedTool(kToolEighthNote, kLastNote) != 0;
  if (FindSelectedTool(kFirstBeam, kLastBeam) == 0) {
    for (int beam = kFirstBeam; beam <= kLastBeam; ++beam) setEnabled(beam, beamable);
    setEnabled(kGraceNote, FindSelectedTool(kToolEighthNote, kToolThirtySecondNote) != 0);
  } else {
    for (int id = kFirstBeam; id <= kGraceNote; ++id) setEnabled(id, beamable);
  }
  PushStates();
  // The tool is current only if the toggle switched it on, so deselecting asks nothing. The
  // restoring bit keeps a replayed selection from opening the dialog.
  if (!(m_mode & edit_mode::kRestoringTools) && GetCurrentTool() == tool && m_windows &&
      (tool == kMultiRest || tool == kCustomTime || tool == kCustomGroup)) {
    // The dialog edits a copy, so a cancelled one leaves m_params as it was.
    TToolParams asked = m_params;
    if (m_windows->RunToolDialog(tool, asked)) m_params = asked;
  }
  RefreshCursor(false, false, false);
  // Recorded whether the toggle switched the tool on or off, so the last duration outlives its
  // selection.
  if ((tool >= kBreveNote && tool <= kLastNote) || (tool >= kBreveRest && tool <= kLastRest))
    m_lastDurationTool = tool;
  return true;
}

void CPaletteSet::PushStates() {
  if (!m_windows) return;
  for (int id = kFirstTool; id <= kLastTool; ++id)
    m_windows->ShowToolState(id, IsToolSelected(id), IsToolEnabled(id));
}

void CPaletteSet::ClearSelection(bool all) {
  for (int id = kFirstTool; id <= kLastTool; ++id)
    if (all || (GetToolState(id) & kExclusive)) SetSelected(id, false);
}

uint32_t CPaletteSet::SetModeFlags(uint32_t mask, uint32_t bits) {
  m_mode = (m_mode & ~mask) | bits;
  return m_mode;
}

void CPaletteSet::ArmPaste(uint32_t pasteBit) {
  constexpr uint32_t kPasting = edit_mode::kPasteInsert | edit_mode::kPasteReplace;
  // Arming the other paste kind while one is armed must not save again, or EndPaste would return
  // to a paste mode.
  if (!(m_mode & kPasting)) m_modeBeforePaste = m_mode & edit_mode::kModeMask;
  SetModeFlags(edit_mode::kModeMask, pasteBit);
}

void CPaletteSet::EndPaste() {
  if (m_mode & (edit_mode::kPasteInsert | edit_mode::kPasteReplace))
    SetModeFlags(edit_mode::kModeMask, m_modeBeforePaste);
}

void CPaletteSet::SaveToolState() {
  m_savedTool = GetCurrentTool();
  // GetCurrentTool skips beams, so the beam needs a field of its own. The grace note and
  // parenthesis are not saved.
  m_savedBeamTool = FindSelectedTool(kFirstBeam, kLastBeam);
  m_savedDotTool = FindSelectedTool(kDot, kDoubleDot);
  m_savedMode = m_mode & edit_mode::kModeMask;
}

void CPaletteSet::RestoreToolState() {
  m_mode = m_savedMode | (m_mode & ~edit_mode::kModeMask) | edit_mode::kRestoringTools;
  // SelectTool toggles, so a tool left selected here would be switched off by its own restore.
  ClearSelection(true);
  if (m_savedTool) SelectTool(m_savedTool);
  if (m_savedBeamTool) SelectTool(m_savedBeamTool);
  // If a dot was selected alone, m_savedTool already brought it back, and a second SelectTool
  // would turn it off.
  if (m_savedDotTool && !FindSelectedTool(kDot, kDoubleDot)) SelectTool(m_savedDotTool);
  m_mode &= ~edit_mode::kRestoringTools;
}

bool CPaletteSet::IsToolSticky(bool shiftHeld, bool capsLockOn) {
  if ((m_mode & edit_mode::kTemporary) && !shiftHeld) {
    RestoreToolState();
    // Cleared after the restore, so the bit ends up off even if the saved mode carried it.
    m_mode &= ~edit_mode::kTemporary;
  }
  return (m_mode & edit_mode::kTemporary) ? true : capsLockOn;
}

TCursorChoice CPaletteSet::RefreshCursor(bool busy, bool busyVariant, bool handClosed) {
  return UpdateCursor(GetCurrentTool(), busy, busyVariant, handClosed);
}

TCursorChoice CPaletteSet::UpdateCursor(int tool, bool busy, bool busyVariant, bool handClosed) {
  using namespace edit_mode;
  // The branches test this snapshot, while m_mode loses the arrow bit and regains it only for zoom
  // or the fallback.
  const uint32_t mode = m_mode;
  m_mode &= ~kArrowCursor;
  TCursorChoice choice{kCursorNone, false};
  if (busy) {
    choice.cursor = busyVariant ? 221 : kCursorArrow;
  } else {
    // A provisional choice: it stands only if no branch below matches.
    if ((mode & kHiddenSymbols) && tool == 0) choice.cursor = 20607;
    if ((mode & kDeleteByGroup) && tool == 0) {
      choice.cursor = 20602;
    } else if (mode & kZoom) {
      choice.cursor = 20603;
      m_mode |= kArrowCursor;
    } else if (mode & (kPasteInsert | kPasteReplace)) {
      choice.cursor = 165;
    } else if (mode & (kSelect | 0x200)) {
      choice.cursor = 19353;
    } else if (mode & (kVoiceColouring | kProperties)) {
      choice.cursor = kCursorArrow;
    } else if (mode & kHand) {
      choice.cursor = handClosed ? 343 : 342;
    } else if (mode & kNudge) {
      choice.cursor = 212;
    } else if (tool != 0) {
      // The offsets add up: an eighth note under group deletion with the first beam active gets
      // 512 + 768 = 1280 more than its tool id.
      int id = tool;
      if (mode & kDeleteByGroup) id += 512;
      if (tool >= kToolHalfNote && tool <= kLastNote && (mode & kInsert) &&
          (mode & kStemFlipCursor))
        id += 2048;
      if (tool >= kToolEighthNote && tool <= kLastNote) {
        constexpr int kBeamOffsets[] = {768, 832, 896};
        for (int beam = kFirstBeam; beam <= kLastBeam; ++beam) {
          if (IsToolSelected(beam) && IsToolEnabled(beam)) {
            id += kBeamOffsets[beam - kFirstBeam];
            break;
          }
        }
      }
      // The last two ranges test the id after the offsets above, so 17048 becomes 20001 and 17057
      // becomes 20010.
      if (m_rehearsalLetters) {
        if (id >= kFirstRehearsal && id <= kLastRehearsal)
          id += 3475;
        else if (id >= 17048 && id <= 17057)
          id += 2953;
        else if (id >= 16792 && id <= 16801)
          id += 26;
      }
      if (m_cursorLibrary) choice = {id & 0xFFFF, true};
    }
    if (choice.cursor == kCursorNone) {
      choice.cursor = kCursorArrow;
      m_mode |= kArrowCursor;
    }
  }
  m_cursor = choice;
  if (m_windows) m_windows->CursorChanged(choice);
  return choice;
}

void CPaletteSet::ShowPalette(int palette, int tool) {
  if (!m_windows || palette < 0 || palette >= kPaletteCount) return;
  m_windows->SyncFaces(palette, tool);
  if (m_windows->IsVisible(palette)) {
    m_windows->SetVisible(palette, false);
    return;
  }
  // Holds a palette id, with 0 for none. Without a request, the visible palette of highest index
  // is taken: with 1 and 4 showing, that is 16388. The cancel test affects only this automatic
  // choice.
  int replace = m_paletteToReplace;
  if (replace == 0) {
    for (int p = kPaletteCount - 1; p >= 0; --p) {
      if (m_windows->IsVisible(p)) {
        replace = kFirstPaletteId + p;
        break;
      }
    }
    if (m_windows->IsReplacementCancelled()) replace = 0;
  }
  const int own = kFirstPaletteId + palette;
  if (replace != 0 && replace != own && m_windows->RecyclePalettes()) {
    const int old = replace - kFirstPaletteId;
    const CPoint place = m_windows->GetPlace(old);
    m_windows->SetVisible(old, false);
    m_windows->FloatAt(palette, place);
  } else {
    const CPoint start = m_windows->GetPlace(palette);
    CPoint place = start;
    // Each move restarts the scan, since the new place may match a palette already passed. With
    // others at (100, 100) and (116, 116), a start at (100, 100) ends at (132, 132).
    for (bool taken = true; taken;) {
      taken = false;
      for (int p = 0; p < kPaletteCount; ++p) {
        if (p != palette && m_windows->IsVisible(p) && m_windows->GetPlace(p) == place) {
          place.x += 16;
          place.y += 16;
          taken = true;
          break;
        }
      }
    }
    if (!(place == start)) m_windows->FloatAt(palette, place);
  }
  m_windows->SetVisible(palette, true);
  // A replacement request serves one showing; the branch that hides a palette leaves it pending.
  m_paletteToReplace = 0;
}

void CPaletteSet::ShowAll(bool show) {
  if (!m_windows) return;
  for (int p = 0; p < kPaletteCount; ++p) m_windows->SetVisible(p, show);
}

CPaletteSet::TLayout CPaletteSet::DefaultLayout(const std::vector<uint8_t>& raw,
                                                const CRect& workArea) {
  TLayout layout{};
  for (size_t i = 0; i < layout.size() && (i + 1) * 4 <= raw.size(); ++i)
    layout[i] = uint32_t{raw[i * 4]} | uint32_t{raw[i * 4 + 1]} << 8 |
                uint32_t{raw[i * 4 + 2]} << 16 | uint32_t{raw[i * 4 + 3]} << 24;
  for (uint32_t& word : layout) {
    // Unsigned wrapping makes a negative origin work: x = 30 with left = -10 gives 20. The mask
    // keeps a carry out of y's bits, and bits 24 to 31 pass through unchanged.
    const uint32_t x = ((word & 0xFFF) + static_cast<uint32_t>(workArea.left)) & 0xFFF;
    const uint32_t y = ((word >> 12 & 0xFFF) + static_cast<uint32_t>(workArea.top)) & 0xFFF;
    word = (word & ~0xFFFFFFu) | x | y << 12;
  }
  return layout;
}

void CPaletteSet::CaptureLayout() {
  if (!m_windows) return;
  for (int p = 0; p < kPaletteCount; ++p) {
    const CPoint place = m_windows->GetPlace(p);
    m_layout[static_cast<size_t>(p)] =
        PackPalettePlace({place.x, place.y, m_windows->IsVisible(p)});
  }
}

void CPaletteSet::ApplyLayout(const CRect& workArea,
                              const std::array<CSize, kPaletteCount>& frames) {
  if (!m_windows) return;
  for (int p = 0; p < kPaletteCount; ++p) {
    const TPalettePlace place = UnpackPalettePlace(m_layout[static_cast<size_t>(p)]);
    const CPoint at{place.x, place.y};
    m_windows->FloatAt(p, at);
    m_windows->SetVisible(p, place.visible);
    // The correction moves the window but not m_layout, which keeps the stored place until the
    // next CaptureLayout or SetLayout.
    const CPoint kept = KeepPaletteInWorkArea(at, frames[static_cast<size_t>(p)], workArea);
    if (!(kept == at)) m_windows->FloatAt(p, kept);
  }
}

CPaletteSet& ThePaletteSet() {
  static CPaletteSet set;
  return set;
}

}  // namespace nv

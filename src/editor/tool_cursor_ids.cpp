/*
 * Takes a cursor id apart into its tool and marks by subtracting offsets until a known tool
 * remains. Letter cursors have ranges of their own, tested first; an id that fits nothing yields
 * the default, tool 0.
 */
#include "editor/tool_cursor_ids.h"

#include "editor/palette_set.h"
#include "notation/palette_tools.h"

namespace nv {
namespace {

constexpr int kCursorEraseOffset = 512;
constexpr int kCursorFlipOffset = 2048;
constexpr int kCursorFirstBeamTool = kToolRightBeam;
constexpr int kCursorBeamOffsets[] = {768, 832, 896};
// Notes that take the flipped and the beamed cursors.
constexpr int kCursorFirstFlippedNote = kToolHalfNote;
constexpr int kCursorFirstBeamedNote = kToolEighthNote;
constexpr int kCursorLastNote = kToolHundredTwentyEighthNote;
// Rehearsal marks as letters: their own cursors and their delete cursors.
constexpr int kCursorFirstRehearsal = kToolRehearsalMark0;
constexpr int kCursorRehearsalCount = 10;
constexpr int kCursorLetterOffset = 3475;
constexpr int kCursorLetterEraseOffset = 2953;

bool InCursorIdRange(int id, int first, int count) {
  return id >= first && id < first + count;
}

}  // namespace

TToolCursorId DecodeToolCursorId(int id) {
  if (InCursorIdRange(id, kCursorFirstRehearsal + kCursorLetterOffset, kCursorRehearsalCount))
    return {id - kCursorLetterOffset, false, false, 0, true};
  if (InCursorIdRange(id, kCursorFirstRehearsal + kCursorEraseOffset + kCursorLetterEraseOffset,
                      kCursorRehearsalCount))
    return {id - kCursorLetterEraseOffset - kCursorEraseOffset, true, false, 0, true};
  // The fewest offsets that lead back to a tool that takes them.
  for (int erase : {0, kCursorEraseOffset}) {
    for (int flip : {0, kCursorFlipOffset}) {
      for (int beam = -1; beam < 3; ++beam) {
        // The order settles ambiguous ids. For an eighth note T, T + 768 is read as T under the
        // first beam tool before T + 256 with erase is tried, unless the id is itself a tool.
        const int tool = id - erase - flip - (beam < 0 ? 0 : kCursorBeamOffsets[beam]);
        if (!CPaletteSet::IsTool(tool)) continue;
        // Flipped cursors start at the half note, beamed ones at the eighth, so an offset that
        // lands on another tool is rejected.
        if (flip && (tool < kCursorFirstFlippedNote || tool > kCursorLastNote)) continue;
        if (beam >= 0 && (tool < kCursorFirstBeamedNote || tool > kCursorLastNote)) continue;
        return {tool, erase != 0, flip != 0, beam < 0 ? 0 : kCursorFirstBeamTool + beam, false};
      }
    }
  }
  return {};
}

}  // namespace nv

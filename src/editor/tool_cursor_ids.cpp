#include "editor/tool_cursor_ids.h"

#include "editor/palette_set.h"

namespace nv {
namespace cursor_ids {

constexpr int kEraseOffset = 512;
constexpr int kFlipOffset = 2048;
constexpr int kFirstBeamTool = 16410;
constexpr int kBeamOffsets[] = {768, 832, 896};
// Notes that take the flipped and the beamed cursors.
constexpr int kFirstFlippedNote = 16402;
constexpr int kFirstBeamedNote = 16404;
constexpr int kLastNote = 16408;
// Rehearsal marks as letters: their own cursors and their delete cursors.
constexpr int kFirstRehearsal = 16536;
constexpr int kRehearsalCount = 10;
constexpr int kLetterOffset = 3475;
constexpr int kLetterEraseOffset = 2953;

bool InRange(int id, int first, int count) {
  return id >= first && id < first + count;
}

}  // namespace cursor_ids

TToolCursorId DecodeToolCursorId(int id) {
  if (cursor_ids::InRange(id, cursor_ids::kFirstRehearsal + cursor_ids::kLetterOffset,
                          cursor_ids::kRehearsalCount))
    return {id - cursor_ids::kLetterOffset, false, false, 0, true};
  if (cursor_ids::InRange(
          id,
          cursor_ids::kFirstRehearsal + cursor_ids::kEraseOffset + cursor_ids::kLetterEraseOffset,
          cursor_ids::kRehearsalCount))
    return {id - cursor_ids::kLetterEraseOffset - cursor_ids::kEraseOffset, true, false, 0, true};
  // The fewest offsets that lead back to a tool that takes them.
  for (int erase : {0, cursor_ids::kEraseOffset}) {
    for (int flip : {0, cursor_ids::kFlipOffset}) {
      for (int beam = -1; beam < 3; ++beam) {
        const int tool = id - erase - flip - (beam < 0 ? 0 : cursor_ids::kBeamOffsets[beam]);
        if (!CPaletteSet::IsTool(tool)) continue;
        if (flip && (tool < cursor_ids::kFirstFlippedNote || tool > cursor_ids::kLastNote))
          continue;
        if (beam >= 0 && (tool < cursor_ids::kFirstBeamedNote || tool > cursor_ids::kLastNote))
          continue;
        return {tool, erase != 0, flip != 0, beam < 0 ? 0 : cursor_ids::kFirstBeamTool + beam,
                false};
      }
    }
  }
  return {};
}

}  // namespace nv

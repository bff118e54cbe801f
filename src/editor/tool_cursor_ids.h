#pragma once
// The ids of the tool cursors: a tool's own id, moved up for its delete
// cursor (+512), for a note with its stem flipped (+2048) or under a beam
// tool (+768, +832, +896), and for rehearsal marks shown as letters.
// Decoding one gives back the tool and the marks its cursor carries.

namespace nv {

struct TToolCursorId {
  int tool = 0;  // 0: no tool's cursor
  bool erase = false;
  bool flippedStem = false;
  int beam = 0;  // 0, or a beam tool (kToolRightBeam to kToolLeftBeam)
  bool letters = false;
  constexpr bool operator==(const TToolCursorId&) const = default;
};

TToolCursorId DecodeToolCursorId(int id);

}  // namespace nv

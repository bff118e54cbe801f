#pragma once
// Source scores for Score Structure's apply: each bar of a normal staff is
// told apart by its pitch, and a second voice lies beside the first.
// Header-only, without the test framework.
#include <cstdint>
#include <string>
#include <vector>

#include "support/note_builder.h"
#include "support/score_skeleton.h"

namespace nv::test {

// Appends a part of the name with staves of the kinds over the bars: a
// treble clef on every staff and 3/4 on the first bar; in every bar of a
// normal staff a quarter chord at step firstStep + bar in voice 0 and a
// quarter rest beside it in voice 1; a chord in bar 2 of every ossia staff.
// The edits run through `direct` (no undo).
inline CPart* AddStructureSourcePart(CScore& score, COperationManager& direct,
                                     const std::string& name, const std::vector<int32_t>& kinds,
                                     int bars, int firstStep) {
  constexpr int32_t kQuarterCode = 4;
  CPart* part = AddPart(score, kinds, bars);
  part->SetName(name);
  CSystemManager& manager = *part->GetSystemManager();
  manager.GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  for (CStaff* staff : manager.GetStaves()) {
    AddClef(*staff->GetMeasure(0), 0, CClefChunk::kTreble);
    if (!staff->IsNormal()) {
      AddChord(direct, *staff->GetMeasure(2), 0, 0, kQuarterCode, {{-3}});
      continue;
    }
    for (int bar = 0; bar < bars; ++bar) {
      AddChord(direct, *staff->GetMeasure(bar), 0, 0, kQuarterCode, {{firstStep + bar}});
      AddRest(direct, *staff->GetMeasure(bar), 0x4000, 1, kQuarterCode);
    }
  }
  return part;
}

}  // namespace nv::test

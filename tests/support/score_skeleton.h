#pragma once
// Scores of parts, staves, bars and measures, and a whole skeleton with the
// signs measures hold (clefs, key and time signatures), built directly for
// the tests and the fuzz seeds. Header-only, without the test framework.
#include <cstdint>
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/recog_rect.h"
#include "notation/time_signature_chunk.h"

namespace nv::test {

// Appends a part of the given staves (kinds) and bars to the score, built
// directly (no undo), its ids from the score's document.
inline CPart* AddPart(CScore& score, const std::vector<int32_t>& staffKinds, int bars) {
  auto* part = new CPart(score.GetIdCounter()->NewId());
  part->AttachWithOneStaffAndBar(&score);
  score.AddPart(part);
  CSystemManager& manager = *part->GetSystemManager();
  if (!staffKinds.empty()) manager.GetStaff(0)->SetKind(staffKinds[0]);
  for (size_t i = 1; i < staffKinds.size(); ++i)
    manager.InsertStaff(0, staffKinds[i], manager.GetStaffCount())->CreateMeasuresForAllBars();
  for (int i = 1; i < bars; ++i)
    manager.InsertBar(manager.GetSystemCount(), CSystem::kDefaultWidth, CBarlineChunk::kSingle);
  return part;
}

inline CPart* AddPart(CScore& score, int staves, int bars) {
  return AddPart(score, std::vector<int32_t>(static_cast<size_t>(staves), CStaff::kNormal), bars);
}

// Brings every staff's track-name event in step with its name, directly, as
// in every file this program writes: a score built here, saved and loaded
// then saves as it was.
inline void NameStaves(CScore& score) {
  for (CPart* part : score.GetParts())
    if (CSystemManager* manager = part->GetSystemManager())
      for (CStaff* staff : manager->GetStaves()) staff->SyncNameMetaEvent(nullptr);
}

// A clef of the kind at the position of the measure, directly.
inline CClefChunk* AddClef(CMeasure& measure, MeasurePos position, int32_t kind,
                           bool hidden = false) {
  auto* clef = new CClefChunk(measure.GetScore()->GetIdCounter()->NewId());
  clef->SetKind(kind);
  clef->SetHidden(hidden);
  clef->SetPosition(position);
  clef->AttachToMeasure(&measure);
  return clef;
}

// Two parts: three staves (normal, ossia below, normal) over four bars with
// clefs, key signatures, time signatures and measure values of their own,
// and a part of one staff and two bars. The edits run through a manager
// without history: they happen at once and are recorded nowhere.
inline void BuildScoreSkeleton(CScore& score, COperationManager& manager) {
  CPart* first = AddPart(score, {CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kNormal}, 4);
  first->SetName("Orgel");
  CSystemManager& m = *first->GetSystemManager();
  CMeasure& m00 = *m.GetSystem(0)->GetMeasure(0);
  AddClef(m00, 0, CClefChunk::kTreble);
  AddClef(*m.GetSystem(2)->GetMeasure(0), 0x3000, CClefChunk::kBass, /*hidden=*/true);
  AddClef(*m.GetSystem(0)->GetMeasure(1), 0, CClefChunk::kTenor);
  AddClef(*m.GetSystem(0)->GetMeasure(2), 0, CClefChunk::kBass);
  AddClef(*m.GetSystem(3)->GetMeasure(2), 0x7000, CClefChunk::kAlto);
  m00.ChangeKeySignature(manager, 2, CKeySignatureChunk::kSharps, false);
  m.GetSystem(3)->GetMeasure(0)->ChangeKeySignature(manager, 1, CKeySignatureChunk::kFlats, false);
  m.GetSystem(1)->GetMeasure(2)->ChangeKeySignature(manager, 3, CKeySignatureChunk::kFlats, false);
  m.GetSystem(3)->GetMeasure(0)->GetKeySignature()->SetHidden(true);
  m.GetSystem(0)->ChangeTimeSignature(manager, 3, 4);
  m.GetSystem(2)->ChangeTimeSignature(manager, 6, 8);
  m.GetSystem(1)->GetMeasure(0)->SetParam(CMeasure::kParamLineDistance, 700);
  m.GetSystem(1)->GetMeasure(2)->SetRepeatLast(true);
  m.GetSystem(2)->GetMeasure(1)->SetShown(false);
  CRecogRect rect;
  rect.Assign(0, 10, 20, 110, 220);
  m00.SetRecogRect(rect);

  CPart* second = AddPart(score, 1, 2);
  second->SetName("Pauke");
  AddClef(*second->GetSystemManager()->GetSystem(0)->GetMeasure(0), 0, CClefChunk::kBass);
}

}  // namespace nv::test

/*
 * Carries out staff changes on the staff or part that the atom's path names. The insert and delete
 * atoms are each other's inverse and hand over part id, staff id, index and kind, so a staff comes
 * back under the id it had. The value atoms record the old value when they are built, and their
 * Set writes a value to the staff found at level 2, failing when there is none.
 */
#include "history/staff_operations.h"

#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"

// This sets no score: Bind or SetScore has to supply one before Invert, which passes it to an
// inverse that must look its path up.
COpStaffIns::COpStaffIns(CPart* part, int index, ObjectId id, int32_t kind)
    : m_index(index), m_id(id), m_kind(kind) {
  SetPathFromPart(part, m_targetIds, m_targets);
}

// Only ids are recorded here, so the part is looked up in `score` on the first run.
COpStaffIns::COpStaffIns(CScore* score, ObjectId partId, int index, ObjectId id, int32_t kind)
    : m_index(index), m_id(id), m_kind(kind) {
  SetScore(score);
  m_targetIds[0] = partId;
}

bool COpStaffIns::Execute() {
  if (!EnsureResolved()) return false;
  CSystemManager* manager = TargetPart()->GetSystemManager();
  // Ids must stay unique within the part, so a second run without a delete in between fails
  // instead of adding a duplicate.
  if (!manager || manager->FindStaffById(m_id)) return false;
  manager->InsertStaff(m_id, m_kind, m_index);
  return true;
}

std::unique_ptr<COperation> COpStaffIns::Invert() {
  return std::make_unique<COpStaffDel>(GetScore(), m_targetIds[0], m_id, m_index, m_kind);
}

// Index and kind are read now because the inverse needs them after the staff has been deleted.
COpStaffDel::COpStaffDel(CStaff* staff)
    : m_index(staff ? staff->GetIndex() : 0), m_kind(staff ? staff->GetKind() : 0) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

COpStaffDel::COpStaffDel(CScore* score, ObjectId partId, ObjectId id, int index, int32_t kind)
    : m_index(index), m_kind(kind) {
  SetScore(score);
  m_targetIds[0] = partId;
  m_targetIds[2] = id;
}

// Only the pointers are given up at the end; the ids stay, and Invert reads the part and staff ids
// from them.
bool COpStaffDel::Execute() {
  if (!EnsureResolved()) return false;
  CSystemManager* manager = TargetPart()->GetSystemManager();
  if (!manager || !TargetStaff()) return false;
  manager->RemoveStaff(TargetStaff());
  // The staff is gone: no pointer to it may survive this run.
  ReleaseTargets();
  return true;
}

// Reusing the staff id lets other atoms that address this staff by id find the reinserted one.
std::unique_ptr<COperation> COpStaffDel::Invert() {
  return std::make_unique<COpStaffIns>(GetScore(), m_targetIds[0], m_index, m_targetIds[2], m_kind);
}

COpStaffBracketing::COpStaffBracketing(CStaff* staff, uint32_t word)
    : TValueAtom(staff ? staff->GetBracketing() : 0, word) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

bool COpStaffBracketing::Set(uint32_t word) {
  CStaff* staff = TargetStaff();
  if (!staff) return false;
  staff->SetBracketing(word);
  return true;
}

// Both names form one value, so they are changed and undone together.
COpStaffNameAbbr::COpStaffNameAbbr(CStaff* staff, std::string name, std::string shortName)
    : TValueAtom(staff ? std::pair(staff->GetName(), staff->GetShortName())
                       : std::pair<std::string, std::string>(),
                 std::pair(std::move(name), std::move(shortName))) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

bool COpStaffNameAbbr::Set(const std::pair<std::string, std::string>& names) {
  CStaff* staff = TargetStaff();
  if (!staff) return false;
  staff->SetName(names.first);
  staff->SetShortName(names.second);
  return true;
}

COpStaffTemplate::COpStaffTemplate(CStaff* staff, int32_t index)
    : TValueAtom(staff ? staff->GetTemplate() : 0, index) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

bool COpStaffTemplate::Set(int32_t index) {
  CStaff* staff = TargetStaff();
  if (!staff) return false;
  staff->SetTemplate(index);
  return true;
}

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* staff, int voice, int32_t program)
    : TValueAtom(staff ? staff->GetVoiceRecord(voice).program : TStaffVoiceRecord::kNoProgram,
                 program),
      m_voice(voice) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

// The voice index is checked here on each run, and one outside 0 to kVoiceCount - 1 makes the
// change fail without touching the staff.
bool COpStaffVoiceInstr::Set(int32_t program) {
  CStaff* staff = TargetStaff();
  if (!staff || m_voice < 0 || m_voice >= CStaff::kVoiceCount) return false;
  staff->SetVoiceProgram(m_voice, program);
  return true;
}

COpStaffVoiceSetups::COpStaffVoiceSetups(CStaff* staff, const CStaff::VoiceRecords& setups)
    : TValueAtom(staff ? staff->GetVoiceRecords() : CStaff::VoiceRecords{}, setups) {
  SetPathFromStaff(staff, m_targetIds, m_targets);
}

bool COpStaffVoiceSetups::Set(const CStaff::VoiceRecords& setups) {
  CStaff* staff = TargetStaff();
  if (!staff) return false;
  staff->SetVoiceRecords(setups);
  return true;
}

#pragma once
// Undoable changes of staves: inserting and deleting a staff, and its
// bracketing word, names, instrument template and voice setups.
#include <string>
#include <utility>

#include "history/value_atom.h"
#include "model/staff.h"

class CPart;
class CStaff;

// Inserts a staff of the recorded kind under the recorded id at the recorded
// index of a part (no measures); its inverse is COpStaffDel.
class COpStaffIns : public CScoreAtomOperation {
 public:
  COpStaffIns(CPart* part, int index, ObjectId id, int32_t kind);
  COpStaffIns(CScore* score, ObjectId partId, int index, ObjectId id, int32_t kind);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int m_index;
  ObjectId m_id;
  int32_t m_kind;
};

// Removes and deletes a staff (its measures with it), keeping its index and
// kind for the inverse COpStaffIns.
class COpStaffDel : public CScoreAtomOperation {
 public:
  explicit COpStaffDel(CStaff* staff);
  COpStaffDel(CScore* score, ObjectId partId, ObjectId id, int index, int32_t kind);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int m_index;
  int32_t m_kind;
};

class COpStaffBracketing : public TValueAtom<COpStaffBracketing, uint32_t> {
 public:
  COpStaffBracketing(CStaff* staff, uint32_t word);
  COpStaffBracketing(const COpStaffBracketing& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(uint32_t word);
};

// Name and short name together. The old values are the staff's own names
// (empty where it follows its instrument record).
class COpStaffNameAbbr : public TValueAtom<COpStaffNameAbbr, std::pair<std::string, std::string>> {
 public:
  COpStaffNameAbbr(CStaff* staff, std::string name, std::string shortName);
  COpStaffNameAbbr(const COpStaffNameAbbr& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const std::pair<std::string, std::string>& names);
};

// The instrument template (record number in the score's instrument table).
class COpStaffTemplate : public TValueAtom<COpStaffTemplate, int32_t> {
 public:
  COpStaffTemplate(CStaff* staff, int32_t index);
  COpStaffTemplate(const COpStaffTemplate& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(int32_t index);
};

// The program of one voice (255: follows the instrument record). The old
// value is the voice's stored program byte.
class COpStaffVoiceInstr : public TValueAtom<COpStaffVoiceInstr, int32_t> {
 public:
  COpStaffVoiceInstr(CStaff* staff, int voice, int32_t program);
  COpStaffVoiceInstr(const COpStaffVoiceInstr& other, TSwapValues swap)
      : TValueAtom(other, swap), m_voice(other.m_voice) {}
  bool Set(int32_t program);
  int GetVoice() const { return m_voice; }

 private:
  int m_voice;
};

// The four voice setups whole. A deleted staff comes back from undo as a
// plain staff; this brings back its setups.
class COpStaffVoiceSetups : public TValueAtom<COpStaffVoiceSetups, CStaff::VoiceRecords> {
 public:
  COpStaffVoiceSetups(CStaff* staff, const CStaff::VoiceRecords& setups);
  COpStaffVoiceSetups(const COpStaffVoiceSetups& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const CStaff::VoiceRecords& setups);
};

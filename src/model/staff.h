#pragma once
// One staff of a part, running through all bars: the staff's measures (one
// per bar, owned by the bars), its kind, names, instrument template,
// bracketing word and the stored playing setups of its four voices. Spanner
// data, the voice setups as MIDI instruments, signatures and the staff-wide
// edits of notation join it with the notation objects and the MIDI model.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/score_object.h"

class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CSystemManager;

// The stored playing setup of one voice of a staff.
struct TStaffVoiceRecord {
  static constexpr int32_t kNoTransposition = 100;  // follows the setup's default
  static constexpr uint8_t kNoProgram = 255;         // follows the staff's instrument
  static constexpr uint8_t kHasVolume = 1;
  static constexpr uint8_t kHasPan = 2;

  uint32_t port = 0;
  uint8_t channel = 0;
  uint8_t locked = 0;
  int32_t transposition = kNoTransposition;
  uint8_t program = kNoProgram;
  uint8_t mixFlags = 0;  // kHasVolume, kHasPan
  uint8_t volume = 0;
  uint8_t pan = 0;
  uint8_t mute = 0;
  uint8_t solo = 0;
  bool operator==(const TStaffVoiceRecord&) const = default;
};

class CStaff : public CScoreObject {
 public:
  enum Kind { kNormal = 0, kOssiaAbove = 1, kOssiaBelow = 2 };
  static constexpr int kVoiceCount = 4;
  // A one-staff barline group.
  static constexpr uint32_t kDefaultBracketing = 7;

  explicit CStaff(ObjectId id);
  ~CStaff() override;

  // Placement by the system manager: owner, index and one empty measure
  // slot per bar.
  void Init(CSystemManager* manager, int index, int barCount);
  CSystemManager* GetSystemManager() const { return m_pManager; }
  void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
  CPart* GetPart() const;
  CScore* GetScore() const;
  int GetIndex() const { return m_index; }
  void SetIndex(int index) { m_index = index; }
  // Index among the normal staves; -1 for an ossia staff.
  int GetNormalStaffIndex() const;
  CStaff* GetNextStaff() const;
  CStaff* GetPrevStaff() const;

  int32_t GetKind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  bool IsNormal() const { return m_kind == kNormal; }
  int32_t GetTemplate() const { return m_instrument; }
  void SetTemplate(int32_t index) { m_instrument = index; }
  void SetTemplateUndoable(COperationManager& manager, int32_t index);
  uint32_t GetBracketing() const { return m_bracketing; }
  void SetBracketing(uint32_t word) { m_bracketing = word; }
  void SetBracketingUndoable(COperationManager& manager, uint32_t word);

  // Own names; empty follows the instrument record.
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetShortName() const { return m_shortName; }
  void SetShortName(const std::string& name) { m_shortName = name; }
  // The name shown: the own name, else the instrument record's; for an
  // ossia staff "Ossia (top)" or "Ossia (bottom)".
  std::string GetDisplayName() const;
  // Empty for an ossia staff; else the own short name or the record's.
  std::string GetDisplayShortName() const;
  // Names equal to the instrument record's are stored empty, so that the
  // staff keeps following its record.
  void SetNamesUndoable(COperationManager& manager, const std::string& name,
                        const std::string& shortName);

  const TStaffVoiceRecord& GetVoiceRecord(int voice) const;
  void SetVoiceRecord(int voice, const TStaffVoiceRecord& record);

  // --- Measures, by bar index (owned by the bars)
  int GetMeasureSlotCount() const { return static_cast<int>(m_measures.size()); }
  // Null for an empty slot or an index out of range.
  CMeasure* GetMeasure(int barIndex) const;
  // Stores the measure in its slot (growing the list when needed) and makes
  // this staff its staff.
  void SetMeasureAt(int barIndex, CMeasure* measure);
  // Inserts before the slot (appends past the end).
  void InsertMeasureAt(int barIndex, CMeasure* measure);
  // Takes the measure out; its slot stays, empty, with keepSlot, else goes.
  CMeasure* RemoveMeasureAt(int barIndex, bool keepSlot);
  int FindMeasureIndex(const CMeasure* measure) const;
  CMeasure* FindMeasureById(ObjectId id) const;
  // A new measure (fresh id) in every empty slot, one slot per bar; no undo.
  void CreateMeasuresForAllBars();
  // Takes the other staff's measures after its own (parts being joined).
  void AppendMeasuresFrom(CStaff& other);
  void ShowAllMeasures(COperationManager& manager);
  // Every measure's deletion as an edit, last bar first.
  void DeleteAllMeasures(COperationManager& manager);
  // Deletes the staff as an edit (step "Delete staff"); a normal staff takes
  // its ossia staves with it unless told otherwise.
  void Delete(COperationManager& manager, bool withOssias = true);

  void SetCopyMark(bool value) override;
  bool UpdateCopyMark() override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

 private:
  CSystemManager* m_pManager = nullptr;
  int m_index = 0;
  std::vector<CMeasure*> m_measures;
  int32_t m_kind = kNormal;
  int32_t m_instrument = 0;
  std::string m_name;
  std::string m_shortName;
  uint32_t m_bracketing = kDefaultBracketing;
  std::array<TStaffVoiceRecord, kVoiceCount> m_voices{};
};

#pragma once
// The System Manager's model apart from its window: the staves of the
// current part and of its current system line (part records), the check
// marks, what the controlling system and the apply-to scope allow, the list
// rows, committing the cell editors and writing the edits back to the score
// as one undo step "System manager changes".
//
// The arrays are sized by the score: every normal staff of the part has its
// check marks and every staff its four voice entries, however many staves
// the part holds.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/part_records.h"

class COperationManager;
class CPart;
class CScoreEditContext;
class CSystemLineLayout;
class IPropertiesOwner;

// Codes of the controlling system (combo 1136) and of the apply-to scope
// (combo 1138), by item index.
enum TSystemManagerCode : int32_t {
  kSmActive = 128,
  kSmSuper = 8,
  kSmScopeSystem = 128,
  kSmScopeSystemOn = 4,
  kSmScopePart = 32,
  kSmScopeSuperSystem = 8,
  kSmScopeAll = 16,
};
inline constexpr std::array<int32_t, 2> kSmControllingCodes = {kSmActive, kSmSuper};
inline constexpr std::array<int32_t, 5> kSmScopeCodes = {
    kSmScopeSystem, kSmScopeSystemOn, kSmScopePart, kSmScopeSuperSystem, kSmScopeAll};

// What the controlling system allows, with the scope's overrides.
struct TSystemManagerCapabilities {
  bool staffVisibility = false;  // staff check boxes, box "Visibility"
  bool voiceVisibility = false;  // voice check boxes
  bool names = false;            // name and abbreviation cells, box "Part names"
  bool voiceColumns = false;     // voice cells
  bool lastColumns = false;
  bool insertAbove = false;
  bool insertBelow = false;
  bool remove = false;
  bool voicesBox = false;  // box "Voices"
  bool operator==(const TSystemManagerCapabilities&) const = default;
};
TSystemManagerCapabilities SystemManagerCapabilities(int32_t controlling, int32_t scope);

// Row flags of the list.
inline constexpr uint8_t kSmRowChecked = 0x01;
inline constexpr uint8_t kSmRowOtherPart = 0x10;
inline constexpr uint8_t kSmRowNoStaffBox = 0x20;

// The abbreviation made of a typed name: the name itself, or its first 14
// characters and "." when it is longer than 15.
std::string AbbreviationOfName(const std::string& name);

class CSystemManagerModel {
 public:
  // Null settings: the program's options.
  explicit CSystemManagerModel(CScoreEditContext& editor, IPropertiesOwner* settings = nullptr);

  CScoreEditContext& GetEditor() const { return m_editor; }

  // ---- loading
  // The lists and marks from the editor's current part and line.
  void LoadModel(bool rebuildPartList);
  // Rows of every part's normal staves; only the current part's belong to
  // the model. Needs LoadModel first.
  void ComputeRows();
  // The voice programs are shown by name under the score's scheme.
  std::string RowText(int row) const;
  int GetFirstRow() const { return m_firstRow; }
  int GetRowCount() const { return static_cast<int>(m_rowFlags.size()); }
  uint8_t GetRowFlags(int row) const { return m_rowFlags.at(static_cast<size_t>(row)); }
  // The current part's record of a row; -1 for another part's row.
  int RecordOfRow(int row) const;

  // ---- modes
  void SetControlling(int32_t code) {
    m_controlling = code;
    UpdateRowFlags();
  }
  void SetScope(int32_t code) {
    m_scope = code;
    UpdateRowFlags();
  }
  int32_t GetControlling() const { return m_controlling; }
  int32_t GetScope() const { return m_scope; }
  TSystemManagerCapabilities Capabilities() const {
    return SystemManagerCapabilities(m_controlling, m_scope);
  }
  void SetOpenedFromSummary(bool on) { m_fromSummary = on; }

  // ---- the apply boxes
  bool applyVisibility = false;
  bool applyNames = false;
  bool applyVoices = false;
  // Keeps the flags to what the capabilities allow.
  void ClampApplyFlags();

  // ---- records and check marks
  const TPartRecordList& GetPartList() const { return m_partList; }
  const TPartRecordList& GetLineList() const { return m_lineList; }
  int GetCount() const { return m_partList.GetCount(); }
  bool IsChecked(int record) const { return m_checked.at(static_cast<size_t>(record)); }
  bool IsInSystem(int record) const { return m_inSystem.at(static_cast<size_t>(record)); }
  // A staff check box: the record's staff in the current system or not.
  void SetStaffInSystem(int record, bool on);
  bool IsVoiceShown(int record, int voice) const;
  void SetVoiceShown(int record, int voice, bool on);
  // Voice v of the record's staff has notes in the current line (in the
  // part when opened from the recognition summary).
  bool IsVoicePresent(int record, int voice) const;
  bool IsSomethingHidden() const { return m_somethingHidden; }
  bool IsPending() const { return m_pending; }

  // ---- committing a cell editor (each sets pending)
  void CommitVoice(int record, int voice, int32_t program);
  void CommitAbbreviation(int record, const std::string& text);
  // items: the name editor's list; a text that is one of them (in any
  // case) is chosen from the records or the templates. The text of the
  // "Add New Part..." item changes nothing.
  void CommitName(int record, const std::string& text, const std::vector<std::string>& items);
  // The name editor's list: "Add New Part...", first occurrences of the
  // records' names, then the template names.
  std::vector<std::string> NameEditorItems() const;

  // ---- buttons
  bool CanInsert(int selectedRow) const;
  bool CanRemove(int selectedRow) const;
  // A normal staff above or below the selected row's staff (at the top, or
  // after the last staff, without a selection), step "Create staff"; then
  // the model is loaded again. False when nothing was inserted.
  bool InsertStaff(int selectedRow, bool below);
  // The selected row's staff with its ossia staves, step "Delete staff".
  bool RemoveStaff(int selectedRow);

  // ---- applying
  enum ApplyResult { kApplyStay = 0, kApplyDone = 1, kApplyToNew = 6 };
  // From OK (fromOk) or Apply: 0 when nothing was written and the dialog
  // stays; 6 when the user chose a new document (nothing written here).
  int ApplyEdits(bool fromOk);
  // Why the last ApplyEdits wrote nothing, for the dialog to show as an
  // error; empty otherwise.
  const std::string& GetMessage() const { return m_message; }
  // The edits applied to the first part of a new document made from the
  // current part (its own operation manager).
  void ApplyToNewPart(COperationManager& manager, CPart& part);

 private:
  void UpdateRowFlags();
  void ApplyNamesAndVoices(COperationManager& manager, CPart& part, bool names, bool voices);
  // Bars [first, second) of the part.
  using TBarRange = std::pair<int, int>;
  void ApplyStaffVisibility(COperationManager& manager, CPart& part, TBarRange bars);
  // The voices whose boxes were unticked, hidden in those bars of the
  // staves.
  void HideUntickedVoices(COperationManager& manager, const std::vector<CStaff*>& staves,
                          TBarRange bars);
  // An unticked record's staff is deleted, a ticked one's bars all shown.
  void KeepOrDeleteStaff(COperationManager& manager, int record, CStaff& staff);
  bool AnyInSystem() const;
  size_t VoiceSlot(int record, int voice) const;

  CScoreEditContext& m_editor;
  IPropertiesOwner* m_pSettings;
  TPartRecordList m_partList;
  TPartRecordList m_lineList;
  std::vector<bool> m_checked;   // per record of the part list
  std::vector<bool> m_inSystem;  // per record of the part list
  // Per staff index of the part x 4 + voice.
  std::vector<bool> m_voiceShown;
  std::vector<bool> m_voiceInLine;
  std::vector<bool> m_voiceInPart;
  std::vector<uint8_t> m_rowFlags;
  int m_firstRow = 0;
  int32_t m_controlling = kSmActive;
  int32_t m_scope = kSmScopeAll;
  bool m_fromSummary = false;
  bool m_pending = false;
  bool m_somethingHidden = false;
  std::string m_message;
};

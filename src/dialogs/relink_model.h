#pragma once
// The Re-link parts dialog's model apart from its window: which normal
// staves of the current part the current system's music is to lie on, the
// check that as many are ticked as the system shows, and the relinking and
// merging of the line's bars, each as one undo step.
#include <cstdint>
#include <string>
#include <vector>

class CScoreEditContext;
class CSystem;

// Scope codes of combo 1136.
inline constexpr int32_t kRelinkSystem = 128;
inline constexpr int32_t kRelinkSystemOn = 8;

// Within the bar, the shown normal measures move, in order, onto the
// ticked normal staves (ascending indexes, as many as the bar shows);
// their ossia measures go with them. False when the counts differ.
bool RelinkBar(class COperationManager& manager, CSystem& bar, const std::vector<int>& ticked);

class CRelinkModel {
 public:
  explicit CRelinkModel(CScoreEditContext& editor) : m_editor(editor) {}

  // From the editor's current line: the staves ticked that it shows.
  void Reload();
  int GetRequired() const { return m_required; }
  int GetStaffCount() const { return static_cast<int>(m_linked.size()); }
  int GetTickedCount() const { return m_ticked; }
  bool IsLinked(int normalIndex) const { return m_linked.at(static_cast<size_t>(normalIndex)); }
  void SetLinked(int normalIndex, bool on);
  bool IsPending() const { return m_pending; }
  // "name\tabbreviation" of a normal staff.
  std::string RowText(int normalIndex) const;

  // The message to show when the ticked count is wrong (78: too few, 79:
  // too many) and its %1; 0 when it is right.
  uint32_t CheckTicked(uint32_t& difference) const;
  // Step "Relink parts" over the line's bars (and, with kRelinkSystemOn,
  // the following bars while they show as many staves); shows the message
  // and answers false when the ticked count is wrong.
  bool Relink(int32_t scope);
  // Step "Merge systems": every bar of the line merged with the bar at the
  // same place of the previous (next) line; message 61471 when the lines
  // have different bar counts. Nothing is left of a failed merge.
  bool Merge(bool withNext);
  // Why the last Relink or Merge did nothing, for the dialog to show;
  // empty after one that went through.
  const std::string& GetMessage() const { return m_message; }

 private:
  CScoreEditContext& m_editor;
  std::vector<bool> m_linked;  // per normal staff of the part
  int m_required = 0;
  int m_ticked = 0;
  bool m_pending = false;
  std::string m_message;
};

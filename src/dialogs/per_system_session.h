#pragma once
// The headless half of the dialogs that work on the score view's current
// system (System Manager, Spacing, Re-link parts): the six navigation
// buttons, which of them can be used, and what happens to edits the dialog
// still holds when the user moves to another system, page or part.
#include <array>
#include <cstdint>

class CScoreEditContext;
class IPropertiesOwner;

// The navigation buttons in the order of their control ids.
enum class TSystemMove {
  kPreviousPart,
  kPreviousPage,
  kPreviousSystem,
  kNextSystem,
  kNextPage,
  kNextPart
};
inline constexpr int kSystemMoveCount = 6;
inline constexpr int kFirstSystemMoveButton = 1029;  // 1029 .. 1034
// The move of a button id; false for any other id.
bool SystemMoveOfButton(int buttonId, TSystemMove& move);

// What the dialogs need of the score view's editor. The dialog never owns it.
class ISystemNavigator {
 public:
  virtual ~ISystemNavigator() = default;
  virtual bool CanMove(TSystemMove move) = 0;
  virtual void Move(TSystemMove move) = 0;
  // The view shows the new current position (rulers and window repainted).
  virtual void ShowCurrentPosition() = 0;
};

// The navigator over the score view's editor.
class CEditContextNavigator : public ISystemNavigator {
 public:
  explicit CEditContextNavigator(CScoreEditContext& editor) : m_editor(editor) {}
  bool CanMove(TSystemMove move) override;
  void Move(TSystemMove move) override;
  void ShowCurrentPosition() override;

 private:
  CScoreEditContext& m_editor;
};

class CPerSystemSession {
 public:
  // The remembered answer of the apply question (preference 769).
  enum ApplyAnswer { kAskEveryTime = 0, kAlwaysApply = 1, kAlwaysDiscard = 2 };

  // Null settings: the program's options.
  explicit CPerSystemSession(IPropertiesOwner* settings = nullptr) : m_pSettings(settings) {}
  virtual ~CPerSystemSession() = default;
  CPerSystemSession(const CPerSystemSession&) = delete;
  CPerSystemSession& operator=(const CPerSystemSession&) = delete;

  void SetNavigator(ISystemNavigator* navigator) { m_pNavigator = navigator; }
  void SetSettings(IPropertiesOwner* settings) { m_pSettings = settings; }
  ISystemNavigator* GetNavigator() const { return m_pNavigator; }
  bool IsPending() const { return m_pending; }
  void SetPending(bool pending) { m_pending = pending; }

  // Called before a move; false cancels it.
  virtual bool CommitBeforeMove() { return true; }
  // Pending edits before a move: applied, dropped or the move cancelled, by
  // preference 769 or by asking the user (Apply, Discard, Cancel with "Do
  // not display this dialog box in the future"). False cancels the move.
  virtual bool QueryApplyChanges();
  // Reloads the dialog from the navigator's current position.
  virtual void Refresh() {}
  // Writes the pending edits to the score.
  virtual void ApplyChanges() {}

  // A navigation button: CommitBeforeMove, then the move, the view and
  // Refresh; the buttons' enabling is then to be read again.
  void Navigate(TSystemMove move);
  // Which buttons can be used: none with enable false or without a
  // navigator, else each by the navigator's test.
  std::array<bool, kSystemMoveCount> NavigationEnabling(bool enable) const;

 protected:
  IPropertiesOwner& Settings() const;

 private:
  ISystemNavigator* m_pNavigator = nullptr;
  IPropertiesOwner* m_pSettings;
  bool m_pending = false;
};

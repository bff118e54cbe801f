#pragma once
// The About box (logo, version and a short sound; the usage figures on
// Shift+Ctrl double click, the credits on a double click on the logo) and
// the task window, a start page of eight large buttons that post the
// program's most common commands.
#include <QDialog>
#include <QSoundEffect>
#include <QTimer>
#include <QToolButton>
#include <cstdint>

class QLabel;
class QPlainTextEdit;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // The timed form closes itself after 15 seconds.
  static constexpr int kTimedCloseMs = 15000;
  CAboutDlg(bool timed, QWidget* parent);
  bool IsShowingStatistics() const;
  // The logo; a double click on it opens the credits.
  QLabel* GetLogo() const { return m_logo; }
  const QSoundEffect& GetSound() const { return m_sound; }

  // OK with Shift held plays the sound again and stays open.
  void accept() override;
  void reject() override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ToggleStatistics();
  void PlaySound();

  QLabel* m_logo = nullptr;
  QPlainTextEdit* m_statistics = nullptr;
  QTimer m_closeTimer;
  QSoundEffect m_sound;
  bool m_soundRetried = false;
};

// One of the task window's buttons: its command's icon, its label below.
class CTaskButton : public QToolButton {
  Q_OBJECT

 public:
  CTaskButton(uint32_t command, uint32_t label, QWidget* parent);
  uint32_t GetCommand() const { return m_command; }

 signals:
  void hovered(bool inside);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  uint32_t m_command;
};

class CTaskDlg : public QDialog {
  Q_OBJECT

 public:
  // `lastScore` is the recent score's path (empty: its button is hidden).
  CTaskDlg(const std::string& lastScore, QWidget* parent);
  // The command of the button pressed (0 when the window was closed).
  uint32_t GetChosenCommand() const { return m_chosen; }
  QString GetDescription() const;
  CTaskButton* FindButton(uint32_t command) const;
  // The open task window, null when none (the score view closes it).
  static CTaskDlg* Current() { return s_current; }
  static void CloseTaskWindow();

 private:
  QLabel* m_description = nullptr;
  std::vector<CTaskButton*> m_buttons;
  uint32_t m_chosen = 0;
  uint32_t m_hovered = 0;
  static CTaskDlg* s_current;
};

// Commands 57664 (About) and 32899 (task window); false for any other.
// `run` posts a task window's command and answers whether it was taken.
class CMainFrame;
bool RunShellWindowCommand(CMainFrame& frame, uint32_t command);
void ShowAboutBox(bool timed, QWidget* parent);

#pragma once
// A pair of up/down arrows that steps a number in its buddy edit within a
// range, the way dialogs pair a short number edit with its spin. The edit
// stays the place where the number lives: typing there is honoured, and a
// step writes the edit's text, so whoever watches the edit sees every change.
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

class CSpinButtonCtrl : public QWidget {
 public:
  explicit CSpinButtonCtrl(QWidget* parent = nullptr);

  void SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }
  QLineEdit* GetBuddy() const { return m_buddy; }
  // The range the steps stay in; a reversed pair is put in order.
  void SetRange(int lower, int upper);
  int GetLower() const { return m_lower; }
  int GetUpper() const { return m_upper; }
  // The buddy's number, clamped to the range (the lower end when the text
  // is not a number).
  int GetPos() const;
  void SetPos(int value);
  // One step up (+1) or down (-1), clamped to the range; tells the step's
  // listener when the number changed.
  void Step(int delta);
  void SetOnStep(std::function<void(int value)> listener) { m_onStep = std::move(listener); }
  // For an edit that shows something other than the position (a length in
  // tenths, say): each step goes to the handler alone, which writes the
  // edit itself.
  void SetOnDelta(std::function<void(int delta)> handler) { m_onDelta = std::move(handler); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* m_buddy = nullptr;
  QToolButton* m_up;
  QToolButton* m_down;
  int m_lower = 0;
  int m_upper = 100;
  std::function<void(int)> m_onStep;
  std::function<void(int)> m_onDelta;
};

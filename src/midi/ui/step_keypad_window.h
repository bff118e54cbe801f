#pragma once
// The step-time keypad window: a picture of a numeric keypad whose keys are
// buttons (CBtnBmpStatic) in a small tool window with a check box and Close
// (CCheckedWindow). Clicking a key, or pressing it on the keyboard, sends
// its step command to the recorder of the running step-time take.
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "midi/playback/step_keypad.h"
#include "platform/ui/dialog.h"

class CMidiRecorder;

// The keypad picture (300 x 236): every key shows the note value or the
// move it stands for, drawn here.
QImage MakeStepKeypadImage();

// A picture whose rectangles are buttons. A button clicked (pressed and
// released over the same button) notifies its command code.
class CBtnBmpStatic : public QWidget {
 public:
  explicit CBtnBmpStatic(QWidget* parent = nullptr);

  void LoadImage(const QImage& image);
  QSize GetImageSize() const { return m_image.size(); }
  void AddButton(const TStepKeypadButton& button) { m_buttons.push_back(button); }
  void SetNotify(std::function<void(int command)> notify) { m_notify = std::move(notify); }

  int HitTest(const QPoint& point) const;
  int FindButtonByKey(int virtualKey, bool ctrl) const;
  void PressKey(int virtualKey, bool ctrl, bool down);

  int GetSelectedIndex() const { return m_selected; }
  int GetKeyIndex() const { return m_key; }
  int GetPressedIndex() const { return m_pressed; }
  bool IsShownPressed() const { return m_shownPressed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Select(int index);

  std::vector<TStepKeypadButton> m_buttons;
  QImage m_image;
  std::function<void(int)> m_notify;
  bool m_shownPressed = false;
  int m_pressed = -1;
  int m_hover = -1;
  int m_key = -1;
  int m_selected = kStepKeypadFirstSelected;
};

// A tool window over the main window: the picture, a check box and Close,
// sized to the picture. Close and Escape hide it.
class CCheckedWindow : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20782;
  static constexpr int kPictureId = 1088;
  static constexpr int kCheckBoxId = 1040;
  static constexpr int kCloseId = 2;

  explicit CCheckedWindow(QWidget* parent = nullptr);
  // False (nothing made) when a string or the image is missing.
  bool Create(uint32_t captionId, uint32_t checkTextId, const QImage& image, bool show);
  CBtnBmpStatic* GetPicture() const { return m_pPicture; }
  int GetCheckState() const { return m_checkState; }

 protected:
  void OnCancel() override;
  void OnOK() override {}

 private:
  CBtnBmpStatic* m_pPicture = nullptr;
  int m_checkState = 0;
};

class CStepRecWnd : public CCheckedWindow, public IStepKeypad {
 public:
  static constexpr uint32_t kCaptionId = 146;
  static constexpr uint32_t kCheckTextId = 145;

  explicit CStepRecWnd(CMidiRecorder& recorder, QWidget* parent = nullptr);
  void Show() override;
  void PressKey(int virtualKey, bool ctrl, bool down) override;

 private:
  CMidiRecorder& m_recorder;
};

// Step-time takes get this window from now on.
void InstallStepKeypadWindow();

#pragma once
// The console's skinned controls: bitmap buttons and check boxes with image
// sets, a coloured number box, a bitmap scroll bar with press-and-hold
// repetition, and a combo made of a face and a pop-up list. Controls that
// take the place of a dialog's template control keep the template alive and
// hidden as the holder of its state (range and position, items and
// selection), so the dialog reads them as before.
#include <QAbstractButton>
#include <QBasicTimer>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "midi/viewmodels/console_kit_rules.h"
#include "platform/gdi_types.h"

class CDialog;
class QComboBox;
class QListWidget;
class QScrollBar;

// Bitmaps and cursors of the kit by resource id (resources/bitmaps/<id>.png),
// loaded once for the whole program. A picture that can't be loaded is null
// and is tried again on the next call.
class CMCBitmapCache {
 public:
  static const QPixmap* GetBitmap(uint32_t id, QSize* size = nullptr);
  // The bitmap with magenta (255, 0, 255) made transparent.
  static const QPixmap* GetKeyedBitmap(uint32_t id);
  // The bitmap with its mask applied: the mask's white parts transparent.
  static const QPixmap* GetMaskedBitmap(uint32_t id, uint32_t maskId);
  static const QCursor* GetCursor(uint32_t id);
  static void FreeAll();
};

inline constexpr uint32_t kHandCursorId = 219;

// A push button drawn from up to twelve images: normal, pressed, disabled
// and hover, each in three variants.
class CMCButton : public QAbstractButton {
 public:
  explicit CMCButton(QWidget* parent = nullptr);
  // Takes the place of the dialog's template button: its geometry, text
  // and command; the template stays, hidden, and is clicked in its stead.
  bool AttachToTemplate(int templateId, CDialog& dialog);

  bool SetImages(uint32_t normal0, uint32_t pressed0, uint32_t normal1 = 0, uint32_t pressed1 = 0,
                 uint32_t normal2 = 0, uint32_t pressed2 = 0);
  bool SetDisabledImages(uint32_t disabled0, uint32_t disabled1 = 0, uint32_t disabled2 = 0);
  bool SetHoverImages(uint32_t hover0, uint32_t hover1 = 0, uint32_t hover2 = 0);
  bool SetMask(uint32_t id);
  // 0, 1 or 2; anything else is ignored.
  void SetVariant(int variant);
  int GetVariant() const { return m_variant; }
  // False: images are drawn with magenta transparent.
  void SetMaskMode(bool maskMode) { m_maskMode = maskMode; }
  QSize GetImageExtent() const;
  bool IsHover() const { return m_hover; }
  // The image id drawn now; 0 when none.
  uint32_t GetShownImage() const;
  QSize sizeHint() const override { return GetImageExtent(); }

  enum ImageGroup { kNormal = 0, kPressed = 1, kDisabled = 2, kHover = 3 };

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  virtual bool ShowsPressed() const { return isDown(); }
  void DrawImage(QPainter& painter, uint32_t id) const;
  bool LoadImage(int group, int variant, uint32_t id);
  uint32_t ImageOf(int group, int variant) const { return m_images[group * 3 + variant]; }

 private:
  std::array<uint32_t, 12> m_images{};
  uint32_t m_mask = 0;
  int m_variant = 0;
  bool m_hover = false;
  bool m_maskMode = true;
  QAbstractButton* m_pTemplate = nullptr;
};

// A button that toggles on each press and shows its pressed image while
// checked.
class CMCCheckBox : public CMCButton {
 public:
  explicit CMCCheckBox(QWidget* parent = nullptr);
  bool IsChecked() const { return m_checked; }
  void SetChecked(bool checked);
  void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool ShowsPressed() const override { return m_checked; }

 private:
  bool m_checked = false;
  std::function<void()> m_notify;
};

// A coloured box with a number, shown one higher; white text on dark fills.
class CChanBox : public QWidget {
 public:
  explicit CChanBox(QWidget* parent = nullptr);
  void Create(int number, COLORREF colour, const QRect& rect);
  void SetColor(COLORREF colour);
  void SetNumber(int number);
  COLORREF GetColor() const { return m_colour; }
  COLORREF GetTextColor() const { return m_textColour; }
  int GetNumber() const { return m_number; }
  std::string GetText() const { return NumberBoxText(m_number); }
  void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  COLORREF m_colour = 0;
  COLORREF m_textColour = RGB(255, 255, 255);
  int m_number = -1;
  std::function<void()> m_notify;
};

// A scroll bar drawn from bitmaps. It tells its owner the standard scroll
// codes (ScrollCode) with a position: line steps while the track is held
// (at the press, after 350 ms, 150 ms, then every 50 ms), thumb track while
// the thumb is dragged and thumb position on its release.
class CMCScrollBar : public QWidget {
 public:
  using Notify = std::function<void(int code, int position)>;

  explicit CMCScrollBar(QWidget* parent = nullptr);
  ~CMCScrollBar() override;
  // A bar of its own with a hidden holder.
  bool Create(bool vertical, const QRect& rect, bool visible);
  // Takes the place of a template scroll bar, which becomes the hidden holder.
  bool CreateFromTemplate(QScrollBar* holder);
  bool SetImages(uint32_t background, uint32_t thumb, int trackStartX, int trackStartY,
                 int trackEndX, int trackEndY, uint32_t backgroundMask = 0, uint32_t thumbMask = 0,
                 uint32_t disabledBackground = 0, uint32_t disabledThumb = 0);
  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  void SetBackgroundColor(COLORREF colour) { m_background = colour; }

  // Previous position; 0 without holder.
  int SetPos(int position, bool redraw = true);
  int GetPos() const;
  void SetRange(int minimum, int maximum, bool redraw = true);
  void GetRange(int& minimum, int& maximum) const;
  // The last position sent while dragging.
  int GetTrackPos() const { return m_lastPosition; }
  bool IsDragging() const { return m_dragging; }
  bool IsVertical() const { return !m_horizontal; }
  const CThumbTrack& GetTrack() const { return m_track; }
  QRect GetThumbRect() const;
  QScrollBar* GetHolder() const { return m_pHolder; }

  // One 50 ms tick of the repetition (the timer calls it).
  void OnRepeatTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int Along(const QPoint& point) const { return m_horizontal ? point.x() : point.y(); }
  void Send(int code, int position);
  void OnRepeat();
  void DragTo(int pointer);
  void StopRepeat();

  QScrollBar* m_pHolder = nullptr;
  bool m_ownsHolder = false;
  bool m_horizontal = true;
  CThumbTrack m_track;
  int m_thumbEdge = 0;
  int m_grabOffset = 0;
  int m_lastPosition = -1;
  bool m_dragging = false;
  bool m_towardMinimum = false;
  COLORREF m_background = RGB(212, 208, 200);
  uint32_t m_backgroundId = 0, m_thumbId = 0, m_backgroundMask = 0, m_thumbMask = 0;
  uint32_t m_disabledBackground = 0, m_disabledThumb = 0;
  CRepeatClock m_repeat;
  QBasicTimer m_timer;
  int m_pointer = 0;
  Notify m_notify;
};

// The position bar: its thumb-position code carries the dragged position.
class CLScroll : public CMCScrollBar {
 public:
  using CMCScrollBar::CMCScrollBar;
};

class CMCComboBox;

// The pop-up list of a kit combo: nine rows and, with more items, a bar.
class CMCPopUnrollWnd : public QFrame {
 public:
  explicit CMCPopUnrollWnd(CMCComboBox& owner);
  QListWidget* GetList() const { return m_pList; }
  CMCScrollBar* GetBar() const { return m_pBar; }
  void Place(const QRect& comboScreenRect);
  void ShowPopup(const QRect& comboScreenRect);
  // Hides and puts the selection back to what it was when it opened.
  void HidePopup();
  int GetVisibleRows() const { return m_visibleRows; }
  int GetItemHeight() const { return m_itemHeight; }
  void SetItemHeight(int height);
  // The list was clicked: the choice is made.
  void Choose(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CMCComboBox& m_owner;
  QListWidget* m_pList;
  CMCScrollBar* m_pBar;
  int m_itemHeight = 14;
  int m_visibleRows = 9;
  int m_barWidth = 11;
  int m_savedSelection = -1;
  bool m_more = false;
};

// A combo of a face showing the selection and a pop-up list. From a
// template, the template combo stays hidden as the holder of items, item
// data and selection; the kit combo keeps it in step.
class CMCComboBox : public QWidget {
 public:
  explicit CMCComboBox(QWidget* parent = nullptr);
  ~CMCComboBox() override;
  bool Create(const QRect& rect, bool sorted = false);
  bool CreateFromTemplate(QComboBox* holder);
  void CopyItemsFrom(const QComboBox& source);
  int SelectIndex(int index);
  // The list's selection becomes the combo's, and the owner is told.
  void CommitListSelection();
  void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }

  int GetCount() const;
  int GetCurSel() const;
  int AddString(const std::string& text);
  int64_t GetItemData(int index) const;
  void SetItemData(int index, int64_t data);
  void ResetContent();
  std::string GetText() const;
  // 2 right, 6 centred, anything else left.
  void SetTextAlignment(int mode);
  void SetItemHeight(int index, int height);
  void SetFaceColor(COLORREF colour);
  void SetDropWidth(int width) { m_dropWidth = width; }
  int GetDropWidth() const { return m_dropWidth ? m_dropWidth : width(); }
  CMCPopUnrollWnd* GetPopup() const { return m_pPopup; }
  QComboBox* GetHolder() const { return m_pHolder; }
  void OpenPopup();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QLabel* m_pFace;
  CMCPopUnrollWnd* m_pPopup;
  QComboBox* m_pHolder = nullptr;
  int m_dropWidth = 0;
  std::function<void()> m_notify;
};

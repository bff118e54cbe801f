/*
 * Paints a numeric keypad as one picture and turns mouse clicks on its keys into step commands for
 * the recorder. The painter and the button widget work from the same key rectangles, so what is
 * seen and what can be clicked agree. The window swaps the picture in for a placeholder control of
 * its dialog template and grows to fit. Mouse releases send commands through the notify callback,
 * while keyboard presses only change which key looks down or selected. The window reaches the
 * recorder through a factory, which has to be installed first.
 */
#include "midi/ui/step_keypad_window.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>

#include "midi/playback/midi_recorder.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"

namespace {

// ---- the picture

const QColor kFace(214, 214, 206);
const QColor kKeyFace(236, 236, 230);
const QColor kInk(24, 24, 24);

// A note of a value: 1 whole, 2 half, 4 quarter, 8, 16, 32, 64; the head's
// centre at (x, y), stem up.
void DrawNote(QPainter& p, double x, double y, int value, bool dotted, double scale = 1.0) {
  // Half-axes of the head, since drawEllipse takes radii around a centre.
  const double w = 4.2 * scale;
  const double h = 3.0 * scale;
  // The tilt is for the head only; without the restore the stem, flags and dot would be rotated
  // too.
  p.save();
  p.translate(x, y);
  p.rotate(-20);
  p.setPen(QPen(kInk, 1.3 * scale));
  p.setBrush(value >= 4 ? QBrush(kInk) : Qt::NoBrush);
  p.drawEllipse(QPointF(0, 0), w, h);
  p.restore();
  p.setPen(QPen(kInk, 1.2 * scale));
  // Slightly inside the head's right edge, so that stem and head join without a gap.
  const double stemX = x + w - 0.6 * scale;
  const double top = y - 20 * scale;
  if (value >= 2) p.drawLine(QPointF(stemX, y - 1 * scale), QPointF(stemX, top));
  // One flag for each halving below the quarter.
  int flags = value >= 8 ? static_cast<int>(std::log2(value)) - 2 : 0;
  // An eighth gives log2(8) - 2 = 1 flag and a 64th gives 4. They start 4 units apart going down
  // from the stem's top, so the fourth starts 12 down a stem of 20.
  for (int f = 0; f < flags; ++f) {
    QPainterPath flag;
    const double fy = top + f * 4.0 * scale;
    flag.moveTo(stemX, fy);
    flag.cubicTo(stemX + 3 * scale, fy + 3 * scale, stemX + 7 * scale, fy + 5 * scale,
                 stemX + 5 * scale, fy + 10 * scale);
    // The caller's brush is back after the restore, and drawPath would fill the curve with it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
  }
  if (dotted) {
    p.setBrush(kInk);
    p.drawEllipse(QPointF(x + w + 4 * scale, y), 1.3 * scale, 1.3 * scale);
  }
}

// Three notes of the value beamed (or, for quarters, side by side) under a
// bracket: a triplet, without a figure.
void DrawTriplet(QPainter& p, const QRect& key, int value) {
  // From eighths down the notes are drawn as plain quarters, because the beams below stand in for
  // the flags. The heads sit 12 to the left of the key's centre, on it and 12 to the right.
  const double s = 0.8;
  const double x0 = key.center().x() - 12;
  const double y = key.center().y() + 8;
  const double step = 12;
  for (int i = 0; i < 3; ++i) DrawNote(p, x0 + i * step, y, value >= 8 ? 4 : value, false, s);
  const double stemTop = y - 20 * s;
  p.setPen(QPen(kInk, 2.0));
  // The same stem offset as in DrawNote at this scale; the two must change together or the beams
  // miss the stems.
  const double first = x0 + 4.2 * s - 0.6 * s;
  const double last = first + 2 * step;
  // One beam for eighths, two for sixteenths, none for quarters, which get the bracket alone.
  const int beams = value >= 8 ? static_cast<int>(std::log2(value)) - 2 : 0;
  for (int b = 0; b < beams; ++b)
    p.drawLine(QPointF(first, stemTop + b * 3.5), QPointF(last, stemTop + b * 3.5));
  // The bracket.
  p.setPen(QPen(kInk, 1.0));
  const double by = stemTop - 5;
  p.drawLine(QPointF(first - 6, by + 3), QPointF(first - 6, by));
  p.drawLine(QPointF(first - 6, by), QPointF(last + 2, by));
  p.drawLine(QPointF(last + 2, by), QPointF(last + 2, by + 3));
}

// All x offsets are multiplied by d, so one set of numbers draws both directions.
void DrawArrow(QPainter& p, const QRect& key, bool right, bool toBar) {
  const QPointF c = key.center();
  const double d = right ? 1 : -1;
  QPolygonF head;
  head << QPointF(c.x() + d * 7, c.y()) << QPointF(c.x() - d * 3, c.y() - 7)
       << QPointF(c.x() - d * 3, c.y() + 7);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kInk);
  p.drawPolygon(head);
  p.setPen(QPen(kInk, 2.0));
  if (toBar) {
    // A barline at the arrow's point: to the next (previous) bar.
    p.drawLine(QPointF(c.x() + d * 9, c.y() - 9), QPointF(c.x() + d * 9, c.y() + 9));
  } else {
    p.drawLine(QPointF(c.x() - d * 3, c.y()), QPointF(c.x() - d * 10, c.y()));
  }
}

// Back step: an arrow with a cross, taking the last note back.
void DrawBackStep(QPainter& p, const QRect& key) {
  const QPointF c = key.center();
  QPolygonF shape;
  shape << QPointF(c.x() - 14, c.y()) << QPointF(c.x() - 6, c.y() - 7)
        << QPointF(c.x() + 12, c.y() - 7) << QPointF(c.x() + 12, c.y() + 7)
        << QPointF(c.x() - 6, c.y() + 7);
  p.setPen(QPen(kInk, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(shape);
  p.drawLine(QPointF(c.x() - 1, c.y() - 3.5), QPointF(c.x() + 6, c.y() + 3.5));
  p.drawLine(QPointF(c.x() - 1, c.y() + 3.5), QPointF(c.x() + 6, c.y() - 3.5));
}

// A QRect made from two corners includes both, so the right and bottom coordinates belong to the
// key. Painting and hit testing both rely on this.
QRect KeyRect(const TStepKeypadButton& b) {
  return QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom));
}

// Draws two nested one-pixel frames. Light above and left with grey below and right looks raised;
// swapping the pens looks sunken. The bottom and right lines come last and so own the corners they
// share with the others.
void DrawButtonEdges(QPainter& p, const TStepKeypadButton& b, bool sunken) {
  const QPen white(Qt::white);
  const QPen grey(QColor(128, 128, 128));
  for (int inset = 0; inset < 2; ++inset) {
    const int l = b.left + inset, t = b.top + inset, r = b.right - inset, bt = b.bottom - inset;
    p.setPen(sunken ? grey : white);
    p.drawLine(l, t, r, t);
    p.drawLine(l, t, l, bt);
    p.setPen(sunken ? white : grey);
    p.drawLine(l, bt, r, bt);
    p.drawLine(r, t, r, bt);
  }
}

}  // namespace

QImage MakeStepKeypadImage() {
  QImage image(kStepKeypadWidth, kStepKeypadHeight, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const TStepKeypadButton& b : kStepKeypadButtons) {
    const QRect key = KeyRect(b);
    p.setPen(QPen(QColor(150, 150, 144)));
    p.setBrush(kKeyFace);
    // The outline of drawRect ends one past the rectangle's width and height; the shrink brings it
    // back to the key's right and bottom coordinates.
    p.drawRect(key.adjusted(0, 0, -1, -1));
    // Heads sit 8 below the middle because the stem rises 20 above them. The stemless whole note
    // uses the middle instead, and dotted notes move 3 left to make room for the dot.
    const QPointF c(key.center().x() - 2, key.center().y() + 8);
    switch (b.command) {
      case 310: DrawTriplet(p, key, 4); break;
      case 311: DrawTriplet(p, key, 8); break;
      case 312: DrawTriplet(p, key, 16); break;
      case 313: DrawNote(p, c.x() - 3, c.y(), 2, true); break;
      case 314: DrawNote(p, c.x() - 3, c.y(), 4, true); break;
      case 315: DrawNote(p, c.x() - 3, c.y(), 8, true); break;
      case 316: DrawNote(p, c.x(), key.center().y() + 1, 1, false); break;
      case 317: DrawNote(p, c.x(), c.y(), 2, false); break;
      case 318: DrawNote(p, c.x(), c.y(), 4, false); break;
      case 319: DrawNote(p, c.x(), c.y(), 8, false); break;
      case 320: DrawNote(p, c.x(), c.y(), 16, false); break;
      case 321: DrawNote(p, c.x(), c.y(), 32, false); break;
      case 322: DrawNote(p, c.x(), c.y(), 64, false); break;
      case 323: DrawBackStep(p, key); break;
      case 324: DrawArrow(p, key, false, b.ctrl); break;
      case 325: DrawArrow(p, key, true, false); break;
      case 326: DrawArrow(p, key, false, true); break;
      case 327: DrawArrow(p, key, true, true); break;
      default: break;
    }
  }
  // What the two pairs of arrow keys move by, beside them (never on a key).
  p.setPen(kInk);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  p.drawText(QRect(8, 30, 80, 18), Qt::AlignCenter, QStringLiteral("Beat"));
  p.drawText(QRect(8, 112, 80, 36), Qt::AlignCenter, QStringLiteral("Bar\n(Ctrl)"));
  return image;
}

// ---------------------------------------------------------------------------
// CBtnBmpStatic

CBtnBmpStatic::CBtnBmpStatic(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would not
  // show.
  setMouseTracking(true);
  // Qt need not clear the background, as paintEvent covers the whole widget with the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBtnBmpStatic::LoadImage(const QImage& image) {
  m_image = image;
  // Widget and picture have the same size, so mouse points can be compared with the key rectangles
  // unconverted.
  setFixedSize(image.size());
  update();
}

int CBtnBmpStatic::HitTest(const QPoint& point) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (KeyRect(m_buttons[i]).contains(point)) return static_cast<int>(i);
  return -1;
}

// Both the key and the Ctrl state must match, so one key can stand for two buttons. Returns -1
// when there is none.
int CBtnBmpStatic::FindButtonByKey(int virtualKey, bool ctrl) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].virtualKey == virtualKey && m_buttons[i].ctrl == ctrl)
      return static_cast<int>(i);
  return -1;
}

// Only the first kStepKeypadLengthButtons indices can be selected; other buttons leave the
// selection as it was. The order in which buttons are added therefore matters.
void CBtnBmpStatic::Select(int index) {
  if (index >= 0 && index < kStepKeypadLengthButtons) m_selected = index;
}

// Shows a keyboard press without notifying a command. A repeated press of the key already down is
// ignored, and a release lifts whatever key is shown, so letting go of Ctrl first does no harm.
void CBtnBmpStatic::PressKey(int virtualKey, bool ctrl, bool down) {
  if (down) {
    const int index = FindButtonByKey(virtualKey, ctrl);
    if (index < 0 || index == m_key) return;
    m_key = index;
    // Drops a mouse press in progress; its release then finds no pressed button and sends nothing.
    m_pressed = -1;
    m_shownPressed = true;
    Select(index);
    update();
  } else if (m_key >= 0) {
    m_key = -1;
    update();
  }
}

void CBtnBmpStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_image);
  auto sunken = [&](int index) {
    // The last column and row are left out so that the shifted copy stays within the key: with
    // left 10 and right 50, columns 10 to 49 land on 11 to 50.
    const TStepKeypadButton& b = m_buttons[static_cast<size_t>(index)];
    // The face moves one pixel right and down.
    const QRect face(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
    p.drawImage(face.topLeft() + QPoint(1, 1), m_image, face);
    DrawButtonEdges(p, b, true);
  };
  // A key held on the keyboard takes precedence over a mouse press.
  const int down = m_key >= 0 ? m_key : m_pressed;
  if (m_shownPressed && down >= 0) sunken(down);
  if (m_hover >= 0 && m_hover != down)
    DrawButtonEdges(p, m_buttons[static_cast<size_t>(m_hover)], false);
  // Drawn last, so the selected key looks sunken even under the pointer.
  if (m_selected >= 0 && m_selected < static_cast<int>(m_buttons.size())) sunken(m_selected);
}

void CBtnBmpStatic::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = HitTest(event->position().toPoint());
  if (index < 0 || index == m_pressed) return;
  // With the grab, moves and the release arrive here even when the pointer has left the widget.
  // Double clicks are forwarded here too, so fast clicking counts every press.
  grabMouse();
  m_pressed = index;
  m_shownPressed = true;
  Select(index);
  update();
}

void CBtnBmpStatic::mouseMoveEvent(QMouseEvent* event) {
  const int under = HitTest(event->position().toPoint());
  if (event->buttons() & Qt::LeftButton) {
    // Sliding off the pressed key raises it and sliding back sinks it again, while the hover stays
    // as it was until the release.
    const bool shown = m_pressed >= 0 && under == m_pressed;
    if (shown != m_shownPressed) {
      m_shownPressed = shown;
      update();
    }
    return;
  }
  if (under != m_hover) {
    m_hover = under;
    update();
  }
}

void CBtnBmpStatic::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int under = HitTest(event->position().toPoint());
  // Kept in a local because the state is reset before the callback runs, which then finds the
  // widget idle and the mouse released. A release away from the pressed key sends nothing.
  const int pressed = m_pressed;
  m_hover = under;
  m_pressed = -1;
  m_shownPressed = false;
  releaseMouse();
  update();
  if (pressed >= 0 && under == pressed && m_notify)
    m_notify(m_buttons[static_cast<size_t>(pressed)].command);
}

void CBtnBmpStatic::leaveEvent(QEvent*) {
  if (m_hover < 0) return;
  m_hover = -1;
  update();
}

// ---------------------------------------------------------------------------
// CCheckedWindow

CCheckedWindow::CCheckedWindow(QWidget* parent) : CDialog(kTemplateId, parent) {
  setWindowFlag(Qt::Tool);
  setModal(false);
}

bool CCheckedWindow::Create(uint32_t captionId, uint32_t checkTextId, const QImage& image,
                            bool show) {
  const std::string caption = nv::LoadResString(captionId);
  const std::string checkText = nv::LoadResString(checkTextId);
  // The dialog is created last, so a missing string or image ends the call before any window is
  // made.
  if (caption.empty() || checkText.empty() || image.isNull() || !CDialog::Create()) return false;
  setWindowTitle(QString::fromStdString(caption));
  SetDlgItemText(kCheckBoxId, checkText);
  QWidget* holder = GetDlgItem(kPictureId);
  if (!holder) return false;
  m_pPicture = new CBtnBmpStatic(this);
  m_pPicture->LoadImage(image);
  m_pPicture->move(holder->pos());
  // The difference between picture and placeholder moves or stretches the rest. For a 200 x 150
  // placeholder and a 300 x 236 picture, dx is 100 and dy is 86: Close moves by both, the check
  // box moves down 86 and widens by 100.
  const int dx = image.width() - holder->width();
  const int dy = image.height() - holder->height();
  holder->hide();
  RegisterControl(kPictureId, m_pPicture);
  if (QWidget* close = GetDlgItem(kCloseId)) close->move(close->pos() + QPoint(dx, dy));
  if (QWidget* check = GetDlgItem(kCheckBoxId)) {
    check->move(check->pos() + QPoint(0, dy));
    check->resize(check->width() + dx, check->height());
  }
  setFixedSize(width() + dx, height() + dy);
  // The parameter hides the member function of the same name, hence this->.
  if (show) this->show();
  return true;
}

// The check box is read only here, so GetCheckState gives its state at the last close, and 0
// before that. The window is hidden, not ended, and can be shown again.
void CCheckedWindow::OnCancel() {
  m_checkState = IsDlgButtonChecked(kCheckBoxId);
  hide();
}

// ---------------------------------------------------------------------------
// CStepRecWnd

CStepRecWnd::CStepRecWnd(CMidiRecorder& recorder, QWidget* parent)
    : CCheckedWindow(parent ? parent : AfxGetMainWnd()), m_recorder(recorder) {
  // After a failure there may be no picture, which is why PressKey tests for one.
  if (!Create(kCaptionId, kCheckTextId, MakeStepKeypadImage(), false)) return;
  for (const TStepKeypadButton& button : kStepKeypadButtons) GetPicture()->AddButton(button);
  GetPicture()->SetNotify([this](int command) {
    // A click counts only while the recorder still has this very window as its keypad, and only
    // for codes from kFirstLength to kNextBar.
    if (command >= nv::step_command::kFirstLength && command <= nv::step_command::kNextBar &&
        m_recorder.GetStepKeypad() == this)
      m_recorder.OnStepCommand(command);
  });
}

void CStepRecWnd::Show() {
  show();
}

void CStepRecWnd::PressKey(int virtualKey, bool ctrl, bool down) {
  if (CBtnBmpStatic* picture = GetPicture()) picture->PressKey(virtualKey, ctrl, down);
}

void InstallStepKeypadWindow() {
  // Each call makes a new window owned by the caller. No parent is given, so the constructor takes
  // the main window.
  SetStepKeypadFactory(
      [](CMidiRecorder& recorder) { return std::make_unique<CStepRecWnd>(recorder); });
}

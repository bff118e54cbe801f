/*
 * Shows two kinds of message box: a template dialog with an optional check box and up to three
 * buttons, and a plain QMessageBox. For the first, Arm stores the request, DoModal shows it once,
 * OnInitDialog measures the texts and applies the computed layout, and OnCommand turns the pressed
 * button into the answer. InstallMessageBoxDialogs registers both, so that callers reach them
 * without knowing the widgets.
 */
#include "platform/ui/checked_message_box_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/message_box.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"

namespace {

// Controls of template 180.
constexpr int kIconId = 1088;
constexpr int kMessageId = 1089;
constexpr int kCheckBoxId = 1040;
constexpr uint32_t kTemplateId = 180;
constexpr uint32_t kAppTitleId = 57344;

QRect ToQt(const CRect& rect) {
  return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

QStyle::StandardPixmap IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxWarning;
  }
}

// Position of a control id among the box's buttons, or -1. The same index is used for captions,
// rectangles and visibility in the layout.
int ButtonIndex(int controlId) {
  for (int i = 0; i < nv::kCheckedBoxButtonCount; ++i)
    if (nv::kCheckedBoxButtonIds[i] == controlId) return i;
  return -1;
}

}  // namespace

CCheckedMessageBox::CCheckedMessageBox(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CCheckedMessageBox::Arm(const TCheckedMessageBoxRequest& request) {
  m_request = request;
  m_armed = true;
}

int CCheckedMessageBox::DoModal() {
  if (!m_armed) return -1;
  const int result = CDialog::DoModal();
  // Every showing needs its own set-up.
  m_armed = false;
  m_request.customCaptions = false;
  m_request.captions = {};
  return result;
}

// Borrows the Yes/No style for its results and replaces only the captions, so the answers stay
// IDYES and IDNO whatever the buttons say.
int CCheckedMessageBox::AskTwoButtons(uint32_t titleId, const std::string& message,
                                      uint32_t firstCaptionId, uint32_t secondCaptionId) {
  TCheckedMessageBoxRequest request;
  request.title = nv::LoadResString(titleId);
  request.message = message;
  request.style = MB_YESNO;
  request.withCheckBox = false;
  request.customCaptions = true;
  request.captions = {nv::LoadResString(firstCaptionId), nv::LoadResString(secondCaptionId), {}};
  Arm(request);
  return DoModal();
}

// Runs before each showing on the same widgets, so it sets every property that depends on the
// request anew. The metrics have to be complete before the layout is computed, and the layout
// before any control is placed.
bool CCheckedMessageBox::OnInitDialog() {
  const QFontMetrics metrics(font());
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  nv::TCheckedBoxMetrics m;
  m.fontHeight = metrics.height();
  m.icon = {iconSize, iconSize};
  m.menuCheck = {style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)};
  m.edge = {2, 2};
  // The window manager draws frame and caption outside the client area.
  m.dialogFrame = {0, 0};
  m.captionHeight = 0;
  // The third button's size, as the template gave it, serves as the button size for the layout.
  if (QWidget* third = GetDlgItem(nv::kCheckedBoxButtonIds[2]))
    m.button = {third->width(), third->height()};
  // Refers to the local font metrics, so it may be called only while this function runs.
  m.textWidth = [&metrics](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
  m_layout = nv::LayoutCheckedMessageBox(m_request, m);

  setWindowTitle(QString::fromStdString(m_request.title));
  setFixedSize(m_layout.window.cx, m_layout.window.cy);
  if (auto* icon = GetDlgItemAs<QLabel>(kIconId)) {
    icon->setPixmap(style()->standardIcon(IconOf(m_request.style), nullptr, this).pixmap(iconSize));
    icon->setGeometry(ToQt(m_layout.icon));
  }
  if (auto* message = GetDlgItemAs<QLabel>(kMessageId)) {
    // Labels made from the template wrap by default; here lines break only where the message
    // itself has a line break.
    message->setWordWrap(false);
    message->setGeometry(ToQt(m_layout.message));
  }
  SetDlgItemText(kMessageId, m_request.message);
  if (QWidget* check = GetDlgItem(kCheckBoxId)) {
    check->setGeometry(ToQt(m_layout.checkBox));
    check->setVisible(m_request.withCheckBox);
  }
  SetDlgItemText(kCheckBoxId, m_request.checkText);
  // Any state other than 0 is shown as checked.
  CheckDlgButton(kCheckBoxId, m_request.checkState ? 1 : 0);

  const std::array<std::string, 3> captions = nv::CheckedBoxCaptions(m_request);
  for (int i = 0; i < nv::kCheckedBoxButtonCount; ++i) {
    auto* button = GetDlgItemAs<QPushButton>(nv::kCheckedBoxButtonIds[i]);
    if (!button) continue;
    button->setText(QString::fromStdString(captions[i]));
    button->setGeometry(ToQt(m_layout.buttons[i]));
    button->setVisible(m_layout.buttonShown[i]);
    // Clears the default mark left by the template or an earlier showing, so that only the button
    // chosen below has it.
    button->setDefault(false);
  }
  // The default button takes the default style and the focus.
  const int preferred = m_request.defaultButton > 0 ? m_request.defaultButton - 1 : 0;
  auto* chosen = GetDlgItemAs<QPushButton>(nv::kCheckedBoxButtonIds[preferred]);
  // A missing, hidden or disabled button cannot take the focus usefully, so the first one stands
  // in.
  if (!chosen || !m_layout.buttonShown[preferred] || !chosen->isEnabled())
    chosen = GetDlgItemAs<QPushButton>(nv::kCheckedBoxButtonIds[0]);
  if (chosen) {
    chosen->setDefault(true);
    chosen->setFocus();
  }

  // Centred on the desktop.
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    // Relies on setFixedSize above: width and height are already those of the layout.
    move(desktop.center() - QPoint(width() / 2, height() / 2));
  }
  return true;
}

// Buttons, OnOK and OnCancel all end up here with a button's id.
void CCheckedMessageBox::OnCommand(int id) {
  const int button = ButtonIndex(id);
  const int result = nv::CheckedBoxButtonResult(m_request.style, button);
  // A result of 0 means that the id has no answer in this style. OnCancel sends the second
  // button's id, so it does nothing while that button is hidden.
  if (result == 0 || (button >= 0 && !m_layout.buttonShown[button])) return;
  // Stored in the request, from where GetCheckState returns it.
  m_request.checkState = IsDlgButtonChecked(kCheckBoxId);
  EndDialog(result);
}

// ---- The plain message box of AfxMessageBox.

namespace {

struct TBoxButton {
  QMessageBox::StandardButton button;
  int result;
};

// The order matters: the default button and the answer for a box closed without a button are both
// picked by index.
std::vector<TBoxButton> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT},
              {QMessageBox::Retry, IDRETRY},
              {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

// Unlike IconOf, a type without icon bits gives no icon here instead of a warning sign.
QMessageBox::Icon MessageIconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case 0: return QMessageBox::NoIcon;
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::Warning;
  }
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  QMessageBox box(AfxGetMainWnd());
  box.setWindowTitle(
      QString::fromStdString(caption.empty() ? nv::LoadResString(kAppTitleId) : caption));
  box.setText(QString::fromStdString(text));
  box.setIcon(MessageIconOf(type));
  const std::vector<TBoxButton> buttons = ButtonsOf(type);
  QMessageBox::StandardButtons all;
  for (const TBoxButton& b : buttons) all |= b.button;
  box.setStandardButtons(all);
  const size_t preferred = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  // A default beyond the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3 asks for
  // index 2 of two buttons and gets Yes.
  box.setDefaultButton(buttons[preferred < buttons.size() ? preferred : 0].button);
  // With standard buttons, exec returns the value of the button pressed, which the loop maps back
  // to the ID code.
  const int chosen = box.exec();
  for (const TBoxButton& b : buttons)
    if (b.button == chosen) return b.result;
  // Closed without a button: what Escape answers.
  return buttons.size() > 1 ? buttons[buttons.size() == 2 ? 1 : 2].result : buttons[0].result;
}

}  // namespace

void InstallMessageBoxDialogs() {
  SetMessageBoxDialog(&ShowMessageBox);
  // A new box for each call. The state is copied back into the caller's request; if the dialog
  // could not be built, the result is -1 and the state is the one passed in.
  SetCheckedMessageBoxDialog([](TCheckedMessageBoxRequest& request) {
    CCheckedMessageBox box(AfxGetMainWnd());
    box.Arm(request);
    const int result = box.DoModal();
    request.checkState = box.GetCheckState();
    return result;
  });
}

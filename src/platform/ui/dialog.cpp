/*
 * Builds a modal dialog from a template and gives access to its controls by id. DoModal calls
 * Create, which loads the template, sets the font, derives the base units and has AddControl turn
 * each entry into a widget; then it runs OnInitDialog and the event loop. Font and base units come
 * before the controls because every rectangle is scaled by them. Button clicks go to OnCommand,
 * which a subclass can override. The item functions look the widget up in m_controls and act on
 * its real type.
 */
#include "platform/ui/dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <charconv>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/ui/spin_button.h"

namespace {

using nv::DialogControlKind;

// MulDiv's rounding for the non-negative values of dialog geometry.
int Scale(int value, int numerator, int denominator) {
  // The product is formed in 64 bits so that it cannot overflow. Adding half the denominator
  // rounds to the nearest: 5 * 7 / 4 is (35 + 2) / 4 = 9 for 8.75.
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator
                                       : (product - denominator / 2) / denominator);
}

QString ToQt(const std::string& text) {
  return QString::fromStdString(text);
}

QLabel* MakeLabel(const nv::TDialogControl& control, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(ToQt(control.text), parent);
  label->setAlignment(alignment | Qt::AlignTop);
  label->setWordWrap(true);
  // Keeps Qt from reading a text that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

QFont DialogFont(const nv::TDialogTemplate& dialogTemplate) {
  QFont font;
  // The later families are fallbacks for systems without the template's font.
  font.setFamilies({ToQt(dialogTemplate.fontFace), "Liberation Sans", "DejaVu Sans"});
  font.setPointSize(dialogTemplate.fontPoints);
  return font;
}

// The units that dialog coordinates are measured in: the average letter width, rounded, and the
// font height. With 390 pixels for the 52 letters, 390 / 26 is 15, and (15 + 1) / 2 gives 8 for
// the exact 7.5.
QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return {(letters / 26 + 1) / 2, metrics.height()};
}

CDialog::CDialog(uint32_t templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

bool CDialog::Create() {
  // 0 means not tried yet, 1 built and -1 failed. The controls are therefore made only once, and a
  // failed load is not repeated.
  if (m_created != 0) return m_created > 0;
  std::string error;
  const nv::TDialogTemplate* dialog = nv::LoadDialogTemplate(m_templateId, &error);
  if (!dialog) {
    std::fprintf(stderr, "notevander: dialog %u: %s\n", m_templateId, error.c_str());
    m_created = -1;
    return false;
  }
  setFont(DialogFont(*dialog));
  m_baseUnits = DialogBaseUnits(font());
  setWindowTitle(ToQt(dialog->caption));
  // Carried from one control to the next, so that consecutive radio buttons end up in the same
  // group.
  QButtonGroup* radioGroup = nullptr;
  for (const nv::TDialogControl& control : dialog->controls) AddControl(control, radioGroup);
  setFixedSize(MapDialogSize(dialog->size));
  m_created = 1;
  return true;
}

// Makes the widget for one template entry, owned by the dialog as its parent. Entries must come in
// template order, because radio groups, spin buddies and label keys depend on the control before.
void CDialog::AddControl(const nv::TDialogControl& control, QButtonGroup*& radioGroup) {
  QWidget* widget = nullptr;
  const bool startsGroup = (control.flags & nv::kControlGroup) != 0;
  switch (control.kind) {
    case DialogControlKind::kButton:
    case DialogControlKind::kDefaultButton: {
      auto* button = new QPushButton(ToQt(control.text), this);
      button->setAutoDefault(true);
      button->setDefault(control.kind == DialogControlKind::kDefaultButton);
      const int id = control.id;
      // The id is captured by value because the click comes long after this call. OnCommand is
      // virtual, so a subclass's override gets the click.
      connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
      widget = button;
      break;
    }
    case DialogControlKind::kLeftText: widget = MakeLabel(control, Qt::AlignLeft, this); break;
    case DialogControlKind::kCentredText:
      widget = MakeLabel(control, Qt::AlignHCenter, this);
      break;
    case DialogControlKind::kRightText: widget = MakeLabel(control, Qt::AlignRight, this); break;
    case DialogControlKind::kIcon: widget = new QLabel(this); break;
    case DialogControlKind::kCheckBox: widget = new QCheckBox(ToQt(control.text), this); break;
    case DialogControlKind::kRadioButton: {
      auto* radio = new QRadioButton(ToQt(control.text), this);
      // Each QButtonGroup is exclusive in itself, so separate groups can each have a checked
      // button although all share one parent.
      if (startsGroup || !radioGroup) radioGroup = new QButtonGroup(this);
      radioGroup->addButton(radio);
      widget = radio;
      break;
    }
    case DialogControlKind::kGroupBox: widget = new QGroupBox(ToQt(control.text), this); break;
    case DialogControlKind::kProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case DialogControlKind::kEdit:
      if (control.flags & nv::kControlMultiline)
        widget = new QPlainTextEdit(ToQt(control.text), this);
      else
        widget = new QLineEdit(ToQt(control.text), this);
      break;
    case DialogControlKind::kListBox: widget = new QListWidget(this); break;
    case DialogControlKind::kComboBox: widget = new QComboBox(this); break;
    case DialogControlKind::kSpin: {
      auto* spin = new CSpinButtonCtrl(this);
      // The edit made just before the spin is its buddy.
      spin->SetBuddy(dynamic_cast<QLineEdit*>(m_lastControl));
      widget = spin;
      break;
    }
    case DialogControlKind::kListView: {
      auto* view = new QTreeWidget(this);
      // The tree widget serves as a flat table, so it needs no room for expand marks.
      view->setRootIsDecorated(false);
      view->setUniformRowHeights(true);
      view->setSelectionMode(QAbstractItemView::SingleSelection);
      view->setAllColumnsShowFocus(true);
      view->header()->setSectionsClickable(true);
      view->header()->setSortIndicatorShown(false);
      view->header()->setStretchLastSection(false);
      widget = view;
      break;
    }
    case DialogControlKind::kScrollBar:
      widget = new QScrollBar(control.flags & nv::kControlVertical ? Qt::Vertical : Qt::Horizontal,
                              this);
      break;
    case DialogControlKind::kCustom: widget = new QFrame(this); break;
  }
  // A text's "&" marks the key that moves to the control after it: the
  // label underlines the letter instead of showing the "&".
  if (auto* label = qobject_cast<QLabel*>(m_lastControl);
      label && label->text().contains('&') && widget->focusPolicy() != Qt::NoFocus)
    label->setBuddy(widget);
  // Moved on only here: the spin case and the label check above still need the previous control.
  m_lastControl = widget;
  // A group flag on any other kind of control ends the run of radio buttons. With radios A and B,
  // a flagged label and then radio C, the groups are A with B, and C alone.
  if (control.kind != DialogControlKind::kRadioButton && startsGroup) radioGroup = nullptr;
  widget->setGeometry(MapDialogRect(control.rect));
  widget->setEnabled(!(control.flags & nv::kControlDisabled));
  widget->setVisible(!(control.flags & nv::kControlHidden));
  RegisterControl(control.id, widget);
}

// Returns -1 when the template cannot be loaded. OnInitDialog runs on every call, the building of
// the controls only on the first, so widgets keep their contents between showings unless
// OnInitDialog resets them. Its return value is not used.
int CDialog::DoModal() {
  if (!Create()) return -1;
  OnInitDialog();
  return exec();
}

void CDialog::EndDialog(int result) {
  // Hides the dialog and makes exec, and with it DoModal, return this result.
  done(result);
}

void CDialog::OnOK() {
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

// Ids other than these two do nothing here; a subclass that has more buttons overrides this.
void CDialog::OnCommand(int id) {
  if (id == IDOK)
    OnOK();
  else if (id == IDCANCEL)
    OnCancel();
}

void CDialog::RegisterControl(int id, QWidget* control) {
  control->setProperty("controlId", id);
  // The first control with an id keeps it. Later ones that share it are still shown, but
  // GetDlgItem does not find them.
  m_controls.try_emplace(id, control);
}

// Puts a control made by the caller in the place of a template one. The old widget is hidden, not
// deleted, and the id now leads to the new control. Without an old widget, the new one keeps its
// own geometry.
void CDialog::PlaceControl(int id, QWidget* control) {
  if (QWidget* place = GetDlgItem(id)) {
    control->setGeometry(place->geometry());
    place->hide();
  }
  control->setProperty("controlId", id);
  m_controls[id] = control;
}

QWidget* CDialog::GetDlgItem(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// A missing id gives a null widget, for which every cast fails, so nothing happens.
// QAbstractButton covers push buttons, check boxes and radio buttons alike.
void CDialog::SetDlgItemText(int id, const std::string& text) {
  QWidget* widget = GetDlgItem(id);
  const QString value = ToQt(text);
  if (auto* label = dynamic_cast<QLabel*>(widget))
    label->setText(value);
  else if (auto* button = dynamic_cast<QAbstractButton*>(widget))
    button->setText(value);
  else if (auto* line = dynamic_cast<QLineEdit*>(widget))
    line->setText(value);
  else if (auto* plain = dynamic_cast<QPlainTextEdit*>(widget))
    plain->setPlainText(value);
  else if (auto* group = dynamic_cast<QGroupBox*>(widget))
    group->setTitle(value);
  else if (auto* combo = dynamic_cast<QComboBox*>(widget))
    combo->setCurrentText(value);
}

// Tests the same types as SetDlgItemText; a missing control or one of another type gives an empty
// string.
std::string CDialog::GetDlgItemText(int id) const {
  QWidget* widget = GetDlgItem(id);
  QString value;
  if (auto* label = dynamic_cast<QLabel*>(widget))
    value = label->text();
  else if (auto* button = dynamic_cast<QAbstractButton*>(widget))
    value = button->text();
  else if (auto* line = dynamic_cast<QLineEdit*>(widget))
    value = line->text();
  else if (auto* plain = dynamic_cast<QPlainTextEdit*>(widget))
    value = plain->toPlainText();
  else if (auto* group = dynamic_cast<QGroupBox*>(widget))
    value = group->title();
  else if (auto* combo = dynamic_cast<QComboBox*>(widget))
    value = combo->currentText();
  return value.toStdString();
}

void CDialog::SetDlgItemInt(int id, int value) {
  SetDlgItemText(id, std::to_string(value));
}

int CDialog::GetDlgItemInt(int id, bool* translated) const {
  const std::string text = QString::fromStdString(GetDlgItemText(id)).trimmed().toStdString();
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be a number that fits an int: " 42 " gives 42, while "42a", "+5"
  // and an empty text give 0 and report false. Callers need the flag to tell a real 0 from a
  // failure.
  const bool ok = !text.empty() && ec == std::errc() && end == text.data() + text.size();
  if (translated) *translated = ok;
  return ok ? value : 0;
}

void CDialog::CheckDlgButton(int id, int check) {
  // The check box is tested first because it is an abstract button too, and the general branch
  // knows no partial state.
  if (auto* box = GetDlgItemAs<QCheckBox>(id)) {
    // Once turned on, the third state stays available to the user as well.
    if (check == 2) box->setTristate(true);
    box->setCheckState(check == 0   ? Qt::Unchecked
                       : check == 2 ? Qt::PartiallyChecked
                                    : Qt::Checked);
  } else if (auto* button = GetDlgItemAs<QAbstractButton>(id)) {
    button->setChecked(check != 0);
  }
}

// Gives back the codes that CheckDlgButton takes: 0 unchecked, 1 checked, 2 partly checked. A
// missing control counts as unchecked.
int CDialog::IsDlgButtonChecked(int id) const {
  if (auto* box = GetDlgItemAs<QCheckBox>(id))
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
  if (auto* button = GetDlgItemAs<QAbstractButton>(id)) return button->isChecked() ? 1 : 0;
  return 0;
}

void CDialog::EnableDlgItem(int id, bool enable) {
  if (QWidget* widget = GetDlgItem(id)) widget->setEnabled(enable);
}

void CDialog::ShowDlgItem(int id, bool show) {
  if (QWidget* widget = GetDlgItem(id)) widget->setVisible(show);
}

CSpinButtonCtrl* CDialog::GetSpin(int id) const {
  return GetDlgItemAs<CSpinButtonCtrl>(id);
}

void CDialog::SetListViewColumns(int id, const std::vector<TListViewColumn>& columns) {
  auto* view = GetDlgItemAs<QTreeWidget>(id);
  if (!view) return;
  // The count comes first, so that columns left from an earlier, longer list disappear.
  view->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const TListViewColumn& column : columns) titles << ToQt(column.title);
  view->setHeaderLabels(titles);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    // Widths are taken as pixels and are not scaled from dialog units.
    view->setColumnWidth(index, columns[i].width);
    view->headerItem()->setTextAlignment(index, columns[i].alignment | Qt::AlignVCenter);
  }
}

// Scales the edges and takes the size from their difference, so controls that touch in the
// template also touch on screen. With a base width of 7, edges 2 and 3 become 4 and 5, a width of
// 1; scaling the width by itself would give 2 and overlap the neighbour.
QRect CDialog::MapDialogRect(const CRect& rect) const {
  const int left = Scale(rect.left, m_baseUnits.width(), 4);
  const int top = Scale(rect.top, m_baseUnits.height(), 8);
  const int right = Scale(rect.right, m_baseUnits.width(), 4);
  const int bottom = Scale(rect.bottom, m_baseUnits.height(), 8);
  return QRect(left, top, right - left, bottom - top);
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
QSize CDialog::MapDialogSize(const CSize& size) const {
  return {Scale(size.cx, m_baseUnits.width(), 4), Scale(size.cy, m_baseUnits.height(), 8)};
}

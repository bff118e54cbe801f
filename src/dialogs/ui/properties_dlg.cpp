/*
 * Builds a preferences dialog at run time from a property set, whose pages, groups and items
 * become Qt controls shown one page at a time. Values pass between the controls and the items'
 * edit copies in DoDataExchange; Apply then has the set exchange them and save them to the
 * profile. Clicks reach OnCommand by control id, and items find their controls by the same ids.
 * The unit list and the autosave radios follow extra rules that compare with a remembered state,
 * so UpdateSpecial has to run before RememberSpecial. InstallPropertyDialog registers all this as
 * the runner for property sets.
 */
#include "dialogs/ui/properties_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cstdio>
#include <string>
#include <type_traits>

#include "app/ui/color_dialog.h"
#include "dialogs/preference_rules.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "platform/ui/color_ref.h"

namespace {

using PrefKind = nv::PropertyControlKind;

QString PrefText(const std::string& text) {
  return QString::fromStdString(text);
}

QRect PrefRect(const CRect& rect) {
  return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// An up-down pair beside a numeric edit: it steps the number in the edit
// within its range; the dialog does the stepping.
class CPrefSpinButton : public QWidget {
 public:
  CPrefSpinButton(QWidget* parent, std::function<void(int delta)> step) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [arrow, step_] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
      // Copied because a lambda cannot capture a structured binding before C++20.
      const int delta = step_;
      auto* button = new QToolButton(this);
      button->setArrowType(arrow);
      // While the arrow is held down, clicked is emitted again and again, and each one is a step.
      button->setAutoRepeat(true);
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      connect(button, &QToolButton::clicked, this, [step, delta] { step(delta); });
      layout->addWidget(button);
    }
  }
  // Set by CreateControl and read by OnSpinStep, which limits the number to them.
  int lower = 0;
  int upper = 0;
};

// The whole text has to be a number: "1.5" passes, but "1.5 mm" fails because strtod stops before
// the unit. Empty text fails with value untouched.
bool ParsePrefValue(const std::string& text, double& value) {
  const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
  if (trimmed.empty()) return false;
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  return end && *end == '\0';
}

bool ParsePrefValue(const std::string& text, int32_t& value) {
  const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // from_chars takes a minus sign but no plus, so the plus is skipped here and "+12" gives 12.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // Fails for a number outside int32_t, for empty text and for anything left over, such as the
  // ".5" of "12.5".
  return error == std::errc() && end == last && first != last;
}

std::string PrefNumberText(double value) {
  char text[64];
  // %g drops trailing zeros, so 2.50 is shown as 2.5.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string PrefNumberText(int32_t value) {
  return std::to_string(value);
}

// A numeric edit shows the edit copy; on save, text that does not parse
// stops the exchange with the standard prompt.
template <class Item>
bool ExchangeNumber(QLineEdit& edit, Item& item, bool save) {
  using Value = std::decay_t<decltype(item.GetEdit())>;
  if (!save) {
    edit.setText(PrefText(PrefNumberText(item.GetEdit())));
    return true;
  }
  // The type follows what GetEdit returns, which selects both the parser overload and the wording
  // of the prompt. When parsing fails the item keeps its previous edit copy.
  Value value{};
  if (!ParsePrefValue(edit.text().toStdString(), value)) {
    AfxMessageBox(std::is_integral_v<Value> ? "Please enter an integer." : "Please enter a number.",
                  MB_ICONEXCLAMATION);
    edit.setFocus();
    return false;
  }
  item.SetEdit(value);
  return true;
}

nv::PropertyDialogRunner::result_type RunPrefDialog(TPropertySet& set,
                                                    const nv::PropertyCommandTarget& target,
                                                    const std::function<void()>& refresh,
                                                    const nv::PropertyCommandTarget& fallback) {
  // An empty target tests false, and the fallback then takes its place.
  CDialogPropertiesManager dialog(set, target ? target : fallback, refresh);
  return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
}

}  // namespace

CDialogPropertiesManager::CDialogPropertiesManager(TPropertySet& set,
                                                   nv::PropertyCommandTarget target,
                                                   std::function<void()> refresh, QWidget* parent)
    : CDialog(kTemplateId, parent),
      m_set(set),
      m_target(std::move(target)),
      m_refresh(std::move(refresh)) {
  // The colour is passed by reference and changes only when the user confirms; false means it is
  // as it was.
  m_pickColour = [](QWidget* parent, uint32_t& colour) {
    CNVColorDlg dialog(colour, parent);
    if (dialog.DoModal() != IDOK) return false;
    colour = dialog.GetColor();
    return true;
  };
}

CDialogPropertiesManager::~CDialogPropertiesManager() = default;

bool CDialogPropertiesManager::OnInitDialog() {
  setWindowTitle(PrefText(m_set.GetTitle()));
  // The controls' fixed pixel rectangles are made for a 12-pixel font.
  m_controlFont = font();
  m_controlFont.setPixelSize(12);
  // The controls have to exist before anything below can show, paint or fill them.
  CreatePageWindows();
  auto* list = GetDlgItemAs<QListWidget>(nv::prefs::kPageList);
  if (list) {
    // Long page names wrap inside the narrow list rather than being cut.
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Appended in the set's order: the list is never re-sorted.
    for (const auto& [index, page] : m_set.GetPages())
      list->addItem(PrefText(nv::LoadResString(page->labelId)));
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) { ShowPage(row); });
    list->setCurrentRow(0);
  }
  // Needed for a template without the list, where no row change would show the first page.
  ShowPage(0);
  PaintLinkedControls();
  DoDataExchange(false);
  // Forced, this skips the unit conversion and sets the autosave edits whatever rule was
  // remembered. RememberSpecial then makes the present state the starting point for later changes.
  UpdateSpecial(true);
  RememberSpecial();
  return true;
}

// The widgets of all pages are created at once over the same area, to the right of the list and
// below the header, and stay hidden until ShowPage picks a page.
void CDialogPropertiesManager::CreatePageWindows() {
  const QWidget* list = GetDlgItem(nv::prefs::kPageList);
  const QWidget* header = GetDlgItem(nv::prefs::kHeader);
  const CPoint origin =
      nv::prefs::PageOrigin(list ? list->width() : 0, header ? header->height() : 0);
  // Counts pages in the set's order to match the list's rows, as the set's own keys need not be
  // consecutive: keys 10, 20 and 30 would be pages 0, 1 and 2.
  int pageNumber = 0;
  for (const auto& [pageIndex, page] : m_set.GetPages()) {
    m_creatingPage = pageNumber;
    for (const auto& [groupIndex, group] : page->groups) {
      auto* box = new QGroupBox(PrefText(nv::LoadResString(group->labelId)), this);
      box->setFont(m_controlFont);
      box->setGeometry(PrefRect(nv::prefs::GroupBoxRect(origin, group->rect)));
      box->hide();
      m_created.push_back({box, pageNumber});
      for (const auto& [itemId, item] : group->items)
        for (const TPropertyControl& control : item->GetControls())
          CreateControl(*item, control,
                        nv::prefs::GroupControlRect(origin, group->rect, control.rect));
    }
    ++pageNumber;
  }
}

// Creates the widget for one control, places it, hides it and records it with its page. The id is
// captured by value in the click handlers, so each click arrives in OnCommand as that control's
// command.
void CDialogPropertiesManager::CreateControl(CPropertyItem& item, const TPropertyControl& control,
                                             const CRect& rect) {
  const QString text = control.texts.empty() ? QString() : PrefText(control.texts.front());
  const int id = control.controlId;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case PrefKind::kStatic: {
      auto* label = new QLabel(text, this);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
      break;
    }
    case PrefKind::kPushButton: {
      auto* button = new QPushButton(text, this);
      connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
      widget = button;
      break;
    }
    case PrefKind::kCheckBox: {
      auto* box = new QCheckBox(text, this);
      // clicked comes only from the user, not from setChecked, so filling the controls triggers no
      // commands.
      connect(box, &QCheckBox::clicked, this, [this, id] { OnCommand(id); });
      widget = box;
      break;
    }
    case PrefKind::kRadioButton: {
      auto* radio = new QRadioButton(text, this);
      // A reference into the map, so that a new group is stored there. With one group per item,
      // the radios of different items do not switch each other off although they share a parent.
      QButtonGroup*& group = m_radioGroups[item.GetId()];
      if (!group) group = new QButtonGroup(this);
      // The value serves as the button's id in the group, which lets ExchangeButton read and set
      // the value directly.
      group->addButton(radio, control.radioValue);
      connect(radio, &QRadioButton::clicked, this, [this, id] { OnCommand(id); });
      widget = radio;
      break;
    }
    case PrefKind::kNumericEdit: {
      auto* edit = new QLineEdit(this);
      widget = edit;
      if (control.HasSpin()) {
        // OnSpinStep finds the edit again as this id minus one.
        const int spinId = control.SpinControlId();
        auto* spin =
            new CPrefSpinButton(this, [this, spinId](int delta) { OnSpinStep(spinId, delta); });
        spin->lower = control.minimum;
        spin->upper = control.maximum;
        spin->setFont(m_controlFont);
        // The spin takes the edit's right end, as a buddy does.
        const int spinWidth = std::min(18, rect.Width() / 2);
        QRect editRect = PrefRect(rect);
        editRect.setWidth(editRect.width() - spinWidth);
        edit->setGeometry(editRect);
        // QRect::right() is the last pixel inside, so an edit from 100 with width 42 has right()
        // 141 and the spin starts at 142.
        spin->setGeometry(editRect.right() + 1, editRect.top(), spinWidth, editRect.height());
        spin->hide();
        RegisterControl(spinId, spin);
        m_created.push_back({spin, m_creatingPage});
        edit->setFont(m_controlFont);
        edit->hide();
        RegisterControl(id, edit);
        m_created.push_back({edit, m_creatingPage});
        // Both widgets are placed and recorded by now; the common code below would give the edit
        // its full width again.
        return;
      }
      break;
    }
    case PrefKind::kChoiceList: {
      auto* combo = new QComboBox(this);
      for (const std::string& choice : control.texts) combo->addItem(PrefText(choice));
      // After sorting, an index no longer matches the order of control.texts; string items do not
      // depend on it, since they are exchanged by text.
      if (control.flag) combo->model()->sort(0);
      // Filling the box has selected an entry; this clears it until the exchange sets the real
      // one. It comes before the connection below, so it triggers no conversion.
      combo->setCurrentIndex(-1);
      if (id == nv::prefs::kUnitList)
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
          // Converts while the previous unit is still remembered; the other order would find no
          // difference and leave the number alone.
          UpdateSpecial(false);
          RememberSpecial();
        });
      widget = combo;
      break;
    }
  }
  // A kind without a case above gets no widget.
  if (!widget) return;
  widget->setFont(m_controlFont);
  if (control.kind == PrefKind::kChoiceList) {
    // A drop-down's rectangle includes its open list: keep its closed height.
    QRect closed = PrefRect(rect);
    closed.setHeight(widget->sizeHint().height());
    widget->setGeometry(closed);
  } else {
    widget->setGeometry(PrefRect(rect));
  }
  widget->hide();
  // Controls without an id of their own cannot be looked up, but are still recorded below so that
  // they show and hide with their page.
  if (id != 0 && id != nv::kUnboundControlId) RegisterControl(id, widget);
  m_created.push_back({widget, m_creatingPage});
}

void CDialogPropertiesManager::ShowPage(int index) {
  // An index without a page, such as -1 when the list has no current row, hides everything.
  for (const TCreated& created : m_created) created.widget->setVisible(created.page == index);
  PaintHeader();
}

// With save set, the controls are read into the edit copies; otherwise the copies are shown in the
// controls. The first number that does not parse ends the exchange with false, and items handled
// before it have already taken their new values.
bool CDialogPropertiesManager::DoDataExchange(bool save) {
  for (const auto& [id, item] : m_set.GetItems()) {
    QWidget* widget = GetDlgItem(id);
    const PrefKind kind = static_cast<PrefKind>(item->GetEditKind());
    const PropertyTypeCode code = item->GetTypeCode();
    // A radio item is reached through its button group, so it needs no widget under its own id.
    if (!widget && kind != PrefKind::kRadioButton) continue;
    if (auto* boolItem = dynamic_cast<CPropertyItem_bool*>(item.get())) {
      int32_t edit = boolItem->GetEdit();
      if (ExchangeButton(id, kind, widget, save, edit)) boolItem->SetEdit(edit);
      continue;
    }
    auto* intItem = dynamic_cast<CPropertyItem_int*>(item.get());
    // Dword items are kept out of this branch: their colours are picked in OnItemCommand, not
    // typed or selected.
    if (intItem && code != PropertyTypeCode::kDword) {
      int32_t choice = intItem->GetEdit();
      if (ExchangeButton(id, kind, widget, save, choice)) {
        intItem->SetEdit(choice);
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (!ExchangeNumber(*edit, *intItem, save)) return false;
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // An index past the end is shown as no selection: with 3 entries, a value of 5 gives -1.
        if (save)
          intItem->SetEdit(combo->currentIndex());
        else
          combo->setCurrentIndex(intItem->GetEdit() < combo->count() ? intItem->GetEdit() : -1);
      }
      continue;
    }
    if (auto* doubleItem = dynamic_cast<CPropertyItem_double*>(item.get())) {
      auto* edit = qobject_cast<QLineEdit*>(widget);
      if (!edit || kind != PrefKind::kNumericEdit) continue;
      if (!ExchangeNumber(*edit, *doubleItem, save)) return false;
      continue;
    }
    if (auto* stringItem = dynamic_cast<CPropertyItem_string*>(item.get())) {
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (save)
          stringItem->SetEdit(edit->text().toStdString());
        else
          edit->setText(PrefText(stringItem->GetEdit()));
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (save) {
          // Without a selection the item keeps its text, so a stored value that is not among the
          // choices survives a save.
          if (combo->currentIndex() >= 0) stringItem->SetEdit(combo->currentText().toStdString());
        } else {
          combo->setCurrentIndex(combo->findText(PrefText(stringItem->GetEdit()),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
      }
    }
  }
  return true;
}

// True means the item was handled as a check box or radio group; false tells the caller to try the
// other kinds of control.
bool CDialogPropertiesManager::ExchangeButton(int32_t id, PrefKind kind, QWidget* widget, bool save,
                                              int32_t& edit) {
  if (kind == PrefKind::kCheckBox) {
    auto* box = qobject_cast<QCheckBox*>(widget);
    if (!box) return false;
    if (save)
      edit = box->isChecked() ? 1 : 0;
    else
      box->setChecked(edit != 0);
    return true;
  }
  auto group = m_radioGroups.find(id);
  if (kind != PrefKind::kRadioButton || group == m_radioGroups.end()) return false;
  // checkedId() is -1 while no radio is checked. In the other direction, a value without a button
  // leaves the group as it is.
  if (save)
    edit = group->second->checkedId();
  else if (QAbstractButton* radio = group->second->button(edit))
    radio->setChecked(true);
  return true;
}

// Takes the template's buttons and the created controls alike. The four dialog commands return at
// once; every other id is traced back to its item.
void CDialogPropertiesManager::OnCommand(int id) {
  switch (id) {
    case IDOK: OnOK(); return;
    case IDCANCEL: OnCancel(); return;
    case nv::prefs::kApply: Apply(); return;
    case nv::prefs::kRestoreDefault: RestoreDefaults(); return;
    default: break;
  }
  if (id >= nv::prefs::kFirstAutosaveRadio &&
      id < nv::prefs::kFirstAutosaveRadio + nv::prefs::kAutosaveRuleCount) {
    // No return here: the radio's item still gets its command below.
    UpdateSpecial(false);
    RememberSpecial();
  }
  // A radio button's id is its item's id plus its value.
  CPropertyItem* item = m_set.FindItem(id);
  // Tried only when no item has the id itself. With an item 500 whose radios have the values 0 to
  // 2, control 502 gives 502 - 500 = 2, the group has a button 2, and the item is 500.
  for (const auto& [itemId, group] : m_radioGroups)
    if (!item && group->button(id - itemId)) item = m_set.FindItem(itemId);
  if (!item) return;
  OnItemCommand(*item);
}

// Only push-button items act here, by font, colour or command. A chosen font or colour goes into
// the edit copy, which Apply passes on later.
void CDialogPropertiesManager::OnItemCommand(CPropertyItem& item) {
  if (item.GetEditKind() == static_cast<int32_t>(PrefKind::kPushButton)) {
    if (auto* font = dynamic_cast<CPropertyItem_font*>(&item)) {
      const LOGFONTA edit = font->GetEdit();
      QFont initial(PrefText(edit.FaceName()));
      // A LOGFONT height may be negative, which means character height, so the magnitude is used:
      // -12 becomes 12 pixels. Zero leaves Qt's default size.
      if (edit.lfHeight != 0) initial.setPixelSize(std::abs(edit.lfHeight));
      bool chosen = false;
      const QFont picked = QFontDialog::getFont(&chosen, initial, this);
      if (chosen) {
        // Starts from the present font, so fields the font dialog does not cover keep their
        // values.
        LOGFONTA next = edit;
        next.SetFaceName(picked.family().toStdString());
        // pixelSize() is -1 for a font sized in points; the old height then stays. Otherwise 12
        // pixels are stored as -12.
        if (picked.pixelSize() > 0) next.lfHeight = -picked.pixelSize();
        next.lfWeight = picked.bold() ? 700 : 400;
        next.lfItalic = picked.italic() ? 1 : 0;
        font->SetEdit(next);
      }
    } else if (auto* colour = dynamic_cast<CPropertyItem_dword*>(&item)) {
      uint32_t value = colour->GetEditDword();
      if (m_pickColour && m_pickColour(this, value)) colour->SetEditDword(value);
    } else if (auto* command = dynamic_cast<CPropertyItem_command*>(&item)) {
      if (m_target) m_target(command->GetCommand());
    }
  }
  // The swatches and font names are drawn from the edit copies, which may just have changed.
  PaintLinkedControls();
  update();
}

void CDialogPropertiesManager::OnSpinStep(int spinId, int delta) {
  auto* spin = dynamic_cast<CPrefSpinButton*>(GetDlgItem(spinId));
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(spinId - 1));
  if (!spin || !edit) return;
  int32_t position = 0;
  // The result is ignored on purpose: an empty edit counts from 0, and "12.5" from 12, which
  // from_chars has stored by the time it stops at the dot.
  ParsePrefValue(edit->text().toStdString(), position);
  edit->setText(QString::number(nv::prefs::StepSpin(position, delta, spin->lower, spin->upper)));
  // Reported as a command of the edit, as the number has changed there.
  OnCommand(spinId - 1);
}

void CDialogPropertiesManager::Apply() {
  PaintLinkedControls();
  // The controls have to be read before the set exchanges and saves its items. The refresh comes
  // last, when that work is done.
  DoDataExchange(true);
  m_set.ExchangeAll(true);
  m_set.SaveAllToProfile();
  if (m_refresh) m_refresh();
}

void CDialogPropertiesManager::OnOK() {
  Apply();
  // While a number does not parse, the dialog stays open with the focus in that edit.
  if (DoDataExchange(true)) EndDialog(IDOK);
}

// Resets the edit copies and shows them; nothing is written to the profile until Apply.
void CDialogPropertiesManager::RestoreDefaults() {
  m_set.ResetAllEditsToDefault();
  PaintLinkedControls();
  DoDataExchange(false);
  UpdateSpecial(true);
  RememberSpecial();
  update();
}

void CDialogPropertiesManager::PaintLinkedControls() {
  for (const auto& [id, item] : m_set.GetItems())
    for (const TPropertyControl& control : item->GetControls()) {
      // Display labels are recognised by a bit in their id and by being static; push buttons and
      // plain labels are passed over.
      if (!(control.controlId & nv::kDisplayIdOffset) || control.kind != PrefKind::kStatic)
        continue;
      auto* label = qobject_cast<QLabel*>(GetDlgItem(control.controlId));
      if (!label) continue;
      // A fixed fill comes first; otherwise the label follows its item, as a swatch for a colour
      // or as the face name for a font.
      if (control.fillFlag == 1) {
        const QString fill = ColorRefToQColor(control.fillColour).name();
        // One arg() call replaces both places marked %1, so border and background get the same
        // colour.
        label->setStyleSheet(QString("background:%1; border:1px solid %1;").arg(fill));
      } else if (auto* colour = dynamic_cast<CPropertyItem_dword*>(item.get())) {
        label->setStyleSheet(QString("background:%1; border:1px solid black;")
                                 .arg(ColorRefToQColor(colour->GetEditDword()).name()));
      } else if (auto* font = dynamic_cast<CPropertyItem_font*>(item.get())) {
        label->setText(PrefText(font->GetEdit().FaceName()));
      }
    }
}

void CDialogPropertiesManager::PaintHeader() {
  auto* header = GetDlgItemAs<QLabel>(nv::prefs::kHeader);
  const auto* list = GetDlgItemAs<QListWidget>(nv::prefs::kPageList);
  if (!header) return;
  header->setStyleSheet(
      "background:#000080; color:white; border:1px solid black; padding-left:8px;");
  header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Takes the name from the list's current row, so it is empty without a list or a selection.
  header->setText(list && list->currentItem() ? list->currentItem()->text() : QString());
}

// The radios' ids run consecutively in rule order, so the offset from the first is the rule. The
// answer is -1 when none is checked.
int CDialogPropertiesManager::CheckedAutosaveRule() const {
  int rule = -1;
  for (int i = 0; i < nv::prefs::kAutosaveRuleCount; ++i) {
    const auto* radio =
        qobject_cast<const QRadioButton*>(GetDlgItem(nv::prefs::kFirstAutosaveRadio + i));
    if (radio && radio->isChecked()) rule = i;
  }
  return rule;
}

// Applies two rules that tie controls together: the calibration number follows the unit, and the
// autosave edits follow the chosen rule. Unless forced, each acts only on a difference from the
// remembered state.
void CDialogPropertiesManager::UpdateSpecial(bool force) {
  auto* units = qobject_cast<QComboBox*>(GetDlgItem(nv::prefs::kUnitList));
  auto* calibration = qobject_cast<QLineEdit*>(GetDlgItem(nv::prefs::kCalibrationEdit));
  // RememberSpecial has to follow a conversion, or the next call would see the same difference and
  // convert the number a second time.
  if (!force && units && calibration && units->currentIndex() != m_rememberedUnit) {
    double value = 0;
    ParsePrefValue(calibration->text().toStdString(), value);
    value = nv::prefs::ConvertCalibration(value, m_rememberedUnit, units->currentIndex());
    calibration->setText(PrefText(nv::prefs::FormatCalibration(value)));
  }
  const int rule = CheckedAutosaveRule();
  // With no radio checked the edits stay as they are.
  if (rule < 0 || (!force && rule == m_rememberedRule)) return;
  const nv::prefs::TAutosaveEnabling enabling = nv::prefs::AutosaveEnabling(rule);
  // The id after the edit's is its spin, so the two are enabled together.
  for (int id : {nv::prefs::kAutosaveMinutesEdit, nv::prefs::kAutosaveMinutesEdit + 1})
    if (QWidget* widget = GetDlgItem(id)) widget->setEnabled(enabling.minutes);
  for (int id : {nv::prefs::kAutosaveStepsEdit, nv::prefs::kAutosaveStepsEdit + 1})
    if (QWidget* widget = GetDlgItem(id)) widget->setEnabled(enabling.steps);
}

void CDialogPropertiesManager::RememberSpecial() {
  if (const auto* units = qobject_cast<const QComboBox*>(GetDlgItem(nv::prefs::kUnitList)))
    m_rememberedUnit = units->currentIndex();
  m_rememberedRule = CheckedAutosaveRule();
}

// The runner keeps both functions and builds a new dialog for each run. Whatever they refer to has
// to stay alive as long as the runner is installed.
void InstallPropertyDialog(std::function<void()> refresh,
                           nv::PropertyCommandTarget fallbackTarget) {
  nv::SetPropertyDialogRunner([refresh = std::move(refresh), fallback = std::move(fallbackTarget)](
                                  TPropertySet& set, const nv::PropertyCommandTarget& target) {
    return RunPrefDialog(set, target, refresh, fallback);
  });
}

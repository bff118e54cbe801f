/*
 * Moves values between form structs and dialog controls. OnInitDialog copies m_form into the
 * controls, and OnOK reads them back and then calls CDialog::OnOK, so a cancelled dialog leaves
 * the form's choices as they were, except that the staff dialog may preset its visibility on
 * opening. Controls are addressed by numeric ids that have a meaning only within one dialog, so
 * the same number recurs with different roles. The arpeggio and trill dialogs also read and write
 * a default in the settings, some of it at once and not on OK. The staff dialog alone can refuse
 * to close on OK.
 */
#include "dialogs/ui/object_property_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <array>

#include "dialogs/object_property_rules.h"
#include "dialogs/ui/dialog_controls.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/checked_message_box.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/spin_button.h"

namespace {

constexpr int kObjApplyToAll = 1158, kObjFutureFiles = 1178;
constexpr int kObjBackToDefault = 1164, kObjResetDefaults = 1165;
// 1158 is also kObjApplyToAll above: ids need to be unique only inside one dialog, so check which
// dialog uses a constant before changing it.
constexpr int kObjFirstBox = 2036, kObjSecondBox = 2037, kObjDontShow = 1158;
constexpr uint8_t kArpeggioFactoryStyle = 32;
constexpr int32_t kTrillFactoryLevel = 5;
// Keeps the low six bits, 0 to 63, of a stored trill value: 0x45 (69) becomes 5.
constexpr int32_t kTrillLevelMask = 0x3F;

// The form stores the row in this table, so the order is part of the data: row 7 is "-", rows
// below it count flats down from seven, and rows above count sharps up, row 9 being "2#".
constexpr std::array<const char*, 15> kKeyEntries = {"7b", "6b", "5b", "4b", "3b", "2b", "1b", "-",
                                                     "1#", "2#", "3#", "4#", "5#", "6#", "7#"};
constexpr std::array<const char*, 13> kTimeEntries = {
    "C", "C|", "2/2", "4/4", "8/8", "2/4", "4/8", "6/4", "3/4", "12/8", "9/8", "6/8", "3/8"};

// Puts a Qt slider in the place of the template's control. The range is set here, before a caller
// sets a value, because QSlider forces each value into its present range. A page step of 1 makes a
// click beside the handle move one stop, where Qt's default would move ten.
QSlider* MakeObjectSlider(CDialog& dialog, int id, int minimum, int maximum) {
  auto* slider = dialog.ReplaceDlgItem(id, new QSlider(Qt::Horizontal, &dialog));
  slider->setRange(minimum, maximum);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setPageStep(1);
  slider->show();
  return slider;
}

}  // namespace

// ---- arpeggio

CArpeggioPropDlg::CArpeggioPropDlg(IPropertiesOwner* settings, QWidget* parent)
    : CDialog(kTemplateId, parent), m_pSettings(settings) {}

bool CArpeggioPropDlg::OnInitDialog() {
  // Positions count from 0, so the last one is one less than the number of stops.
  m_slider = MakeObjectSlider(*this, kSlider, 0, nv::objprops::kArpeggioStops - 1);
  // The slider works in positions and the form in play styles; OnOK converts back with
  // ArpeggioStyleOfPosition.
  m_slider->setValue(nv::objprops::ArpeggioPositionOfStyle(m_form.playStyle));
  CheckDlgButton(kObjApplyToAll, m_form.applyToAll ? 1 : 0);
  CheckDlgButton(kObjFutureFiles, m_form.forFutureFiles ? 1 : 0);
  // Without settings there is no default to fetch or reset, so both buttons are off; OnCommand
  // tests the pointer again before using it.
  EnableDlgItem(kObjBackToDefault, m_pSettings != nullptr);
  EnableDlgItem(kObjResetDefaults, m_pSettings != nullptr);
  return true;
}

// Back to default only moves the slider, so the form changes on OK alone. Reset writes the factory
// style to the settings at once, which Cancel does not undo, and leaves the slider where it is.
void CArpeggioPropDlg::OnCommand(int id) {
  if (id == kObjBackToDefault && m_pSettings)
    m_slider->setValue(nv::objprops::ArpeggioPositionOfStyle(
        m_pSettings->GetSettingInt(nv::opt::kArpeggioPlayStyle)));
  else if (id == kObjResetDefaults && m_pSettings)
    m_pSettings->SetSettingInt(nv::opt::kArpeggioPlayStyle, kArpeggioFactoryStyle);
  else
    CDialog::OnCommand(id);
}

// The wish for future files is only passed on in the form; unlike the trill dialog, this one does
// not write the chosen style to the settings.
void CArpeggioPropDlg::OnOK() {
  m_form.playStyle = nv::objprops::ArpeggioStyleOfPosition(m_slider->value());
  m_form.applyToAll = IsDlgButtonChecked(kObjApplyToAll) == 1;
  m_form.forFutureFiles = IsDlgButtonChecked(kObjFutureFiles) == 1;
  CDialog::OnOK();
}

// ---- barline

namespace {
constexpr int kBarlinePlayback = 2036, kBarlinePageLayout = 2037, kBarlineInvisible = 1158;
constexpr int kBarlineRepeat = 2047, kBarlineSplit = 1182;
constexpr int kBarlineRepeatLabel = 2091, kBarlinePlaybackLabel = 2092;
}  // namespace

// The enabled flags come from the caller with the form; each label is switched together with its
// box.
bool CBarlinePropertiesDlg::OnInitDialog() {
  nv::ui::FillComboBox(*this, kBarlinePlayback, {"Current Time Signature", "As written"},
                       m_form.playbackIndex);
  nv::ui::FillComboBox(
      *this, kBarlinePageLayout,
      {"Default", "Break page at this barline", "Never break system at this barline"},
      m_form.pageLayoutIndex);
  // The row is the repeat count less two: row 0 stands for 2 and row 3 for 5.
  nv::ui::FillComboBox(*this, kBarlineRepeat, {"2 (Default)", "3", "4", "5", "6", "7", "8"},
                       m_form.repeatIndex);
  CheckDlgButton(kBarlineInvisible, m_form.invisible ? 1 : 0);
  CheckDlgButton(kBarlineSplit, m_form.splitSystems ? 1 : 0);
  EnableDlgItem(kBarlineSplit, m_form.splitEnabled);
  EnableDlgItem(kBarlineRepeat, m_form.repeatEnabled);
  EnableDlgItem(kBarlineRepeatLabel, m_form.repeatEnabled);
  EnableDlgItem(kBarlinePlayback, m_form.playbackEnabled);
  EnableDlgItem(kBarlinePlaybackLabel, m_form.playbackEnabled);
  return true;
}

void CBarlinePropertiesDlg::OnOK() {
  m_form.playbackIndex = nv::ui::ComboBoxChoice(*this, kBarlinePlayback, m_form.playbackIndex);
  m_form.pageLayoutIndex =
      nv::ui::ComboBoxChoice(*this, kBarlinePageLayout, m_form.pageLayoutIndex);
  m_form.repeatIndex = nv::ui::ComboBoxChoice(*this, kBarlineRepeat, m_form.repeatIndex);
  m_form.invisible = IsDlgButtonChecked(kBarlineInvisible) == 1;
  // A tick in the disabled split box does not count: with splitEnabled false the result is false
  // whatever the box shows.
  m_form.splitSystems = m_form.splitEnabled && IsDlgButtonChecked(kBarlineSplit) == 1;
  CDialog::OnOK();
}

// ---- key signature

bool CKeySignaturePropertiesDlg::OnInitDialog() {
  if (auto* box = GetDlgItemAs<QComboBox>(kObjFirstBox)) {
    for (const char* entry : kKeyEntries) box->addItem(QString::fromUtf8(entry));
    // An index outside the table opens on the nearest end: -3 shows "7b" and 20 shows "7#", row
    // 14.
    box->setCurrentIndex(std::clamp(m_form.index, 0, static_cast<int>(kKeyEntries.size()) - 1));
  }
  CheckDlgButton(kObjDontShow, m_form.hideCourtesy ? 1 : 0);
  return true;
}

void CKeySignaturePropertiesDlg::OnOK() {
  m_form.index = nv::ui::ComboBoxChoice(*this, kObjFirstBox, m_form.index);
  m_form.hideCourtesy = IsDlgButtonChecked(kObjDontShow) == 1;
  CDialog::OnOK();
}

// ---- time signature

bool CTimeSignaturePropertiesDlg::OnInitDialog() {
  if (auto* box = GetDlgItemAs<QComboBox>(kSignatureBox)) {
    // The list offers common signatures only; an editable box lets the user type another one.
    box->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const char* entry : kTimeEntries) box->addItem(QString::fromUtf8(entry));
    // Must come after the entries are added, since Qt selects the first item put into an empty box
    // and would replace the text with "C".
    box->setEditText(QString::fromStdString(
        nv::objprops::FormatTimeSignature(m_form.numerator, m_form.denominator)));
  }
  CheckDlgButton(kObjDontShow, m_form.hideCourtesy ? 1 : 0);
  return true;
}

// The parser gets the form's own numbers to write into. The courtesy choice is stored and the
// dialog closes whatever the text was.
void CTimeSignaturePropertiesDlg::OnOK() {
  nv::objprops::ParseTimeSignature(GetDlgItemText(kSignatureBox), m_form.numerator,
                                   m_form.denominator);
  m_form.hideCourtesy = IsDlgButtonChecked(kObjDontShow) == 1;
  CDialog::OnOK();
}

// ---- staff

CStaffPropDlg::CStaffPropDlg(IPropertiesOwner* preferences, QWidget* parent)
    : CDialog(kTemplateId, parent), m_pPreferences(preferences) {}

bool CStaffPropDlg::OnInitDialog() {
  using Form = TStaffPropertiesForm;
  SetDlgItemText(2054, m_form.staffName);
  // A staff picked on its laid-out line opens to be shown, as it stands.
  if (m_form.staffLineHit && m_form.visibility == Form::kUnchanged)
    m_form.visibility = Form::kShown;
  // The tick means that visibility is to be changed at all; the two buttons below say in which
  // direction.
  CheckDlgButton(kVisibility, m_form.visibility != Form::kUnchanged ? 1 : 0);
  // Unchanged also preselects show, so ticking the visibility box later starts from the harmless
  // choice and not from hiding.
  CheckDlgButton(m_form.visibility == Form::kHidden ? kHideStaff : kShowStaff, 1);
  CheckDlgButton(kLineSpacing, m_form.applyLineSpacing ? 1 : 0);
  CheckDlgButton(kSetMeasures, m_form.setMeasureCount ? 1 : 0);
  // OnOK tests the number against these same two limits, so both places must keep using the same
  // constants.
  if (CSpinButtonCtrl* spin = GetSpin(1168))
    spin->SetRange(nv::objprops::kStaffMinMeasures, nv::objprops::kStaffMaxMeasures);
  SetDlgItemInt(kMeasures, m_form.measureCount);
  nv::ui::FillComboBox(
      *this, kApplyTo,
      {"All parts in all systems", "Entire part", "System+", "Current staffline or system"},
      m_form.range);
  // Qt emits clicked for a user's click but not for a tick set by the program, so setting buttons
  // from code does not call UpdateEnabling.
  for (int id : {kVisibility, kLineSpacing, kSetMeasures})
    if (auto* button = GetDlgItemAs<QAbstractButton>(id))
      connect(button, &QAbstractButton::clicked, this, [this] { UpdateEnabling(); });
  if (auto* box = GetDlgItemAs<QComboBox>(kApplyTo))
    connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
  // The connections were made after the controls were filled, so the first state has to be worked
  // out by hand.
  UpdateEnabling();
  return true;
}

// Gathers the present ticks and the chosen range, lets StaffEnabling decide, and applies its
// answer. The rules themselves belong there; this method only carries values to and from the
// controls.
void CStaffPropDlg::UpdateEnabling() {
  nv::objprops::TStaffChecks checks;
  checks.visibility = IsDlgButtonChecked(kVisibility) == 1;
  checks.lineSpacingOffered = m_form.staffLineHit;
  checks.setMeasures = IsDlgButtonChecked(kSetMeasures) == 1;
  checks.applyTo = nv::ui::ComboBoxChoice(*this, kApplyTo, m_form.range);
  const nv::objprops::TStaffEnabling enabling = nv::objprops::StaffEnabling(checks);
  EnableDlgItem(kLineSpacing, enabling.lineSpacing);
  EnableDlgItem(kHideStaff, enabling.hideStaff);
  EnableDlgItem(kShowStaff, enabling.showStaff);
  EnableDlgItem(kMeasures, enabling.measures);
  // 1168 is the spin button of the measure count and goes on and off with its field.
  EnableDlgItem(1168, enabling.measures);
  // Here the rules change a choice and not just what is enabled, so OnOK will find show ticked.
  if (enabling.showForced) CheckDlgButton(kShowStaff, 1);
}

// Returns true when hiding may go ahead, which is also the answer without a question if there are
// no preferences or the notice is turned off.
bool CStaffPropDlg::ConfirmHiding() {
  if (!m_pPreferences || !m_pPreferences->GetPrefBool(nv::opt::kNotifyStaffPropertiesLoss))
    return true;
  TCheckedMessageBoxRequest request;
  request.title = windowTitle().toStdString();
  request.message = nv::LoadResString(IDS_REMOVE_STAFF_VISIBILITY);
  request.checkText = nv::LoadResString(IDS_DONT_DISPLAY_INFORMATION);
  request.style = MB_YESNO | MB_ICONQUESTION;
  // The "don't display" box opens ticked, so the user has to untick it to be asked again next
  // time.
  request.checkState = 1;
  const int answer = ShowCheckedMessageBox(request);
  // Stored before the answer is looked at, so a No with the box ticked also turns off later
  // questions.
  if (request.checkState != 0)
    m_pPreferences->SetPrefBool(nv::opt::kNotifyStaffPropertiesLoss, false);
  return answer == IDYES;
}

// Checks come first and the writes to the form last, so that both early returns keep the dialog
// open with nothing stored here.
void CStaffPropDlg::OnOK() {
  using Form = TStaffPropertiesForm;
  const bool measures = IsDlgButtonChecked(kSetMeasures) == 1;
  bool translated = false;
  // A text that is no number leaves translated false. The count matters only while the measures
  // box is ticked; otherwise a bad text does not stop OK.
  const int count = GetDlgItemInt(kMeasures, &translated);
  if (measures && (!translated || count < nv::objprops::kStaffMinMeasures ||
                   count > nv::objprops::kStaffMaxMeasures)) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_ENTER_INTEGER_BETWEEN),
                                        {std::to_string(nv::objprops::kStaffMinMeasures),
                                         std::to_string(nv::objprops::kStaffMaxMeasures)}),
                  MB_ICONEXCLAMATION);
    // Selecting the text lets the user type the new number straight over the rejected one.
    if (auto* edit = GetDlgItemAs<QLineEdit>(kMeasures)) {
      edit->setFocus();
      edit->selectAll();
    }
    return;
  }
  const bool visibility = IsDlgButtonChecked(kVisibility) == 1;
  // A ticked hide button counts only with the visibility box ticked too, so no question appears
  // for a change that is not asked for.
  const bool hide = visibility && IsDlgButtonChecked(kHideStaff) == 1;
  if (hide && !ConfirmHiding()) return;  // No: the dialog stays
  m_form.visibility = !visibility ? Form::kUnchanged : hide ? Form::kHidden : Form::kShown;
  m_form.applyLineSpacing = m_form.staffLineHit && IsDlgButtonChecked(kLineSpacing) == 1;
  m_form.setMeasureCount = measures;
  // With the box off the form keeps its earlier count, and setMeasureCount tells the caller not to
  // apply it.
  if (measures) m_form.measureCount = count;
  m_form.range = nv::ui::ComboBoxChoice(*this, kApplyTo, m_form.range);
  CDialog::OnOK();
}

// ---- trill

CTrillPropDlg::CTrillPropDlg(IPropertiesOwner* settings, QWidget* parent)
    : CDialog(kTemplateId, parent), m_pSettings(settings) {}

bool CTrillPropDlg::OnInitDialog() {
  using namespace nv::objprops;
  m_slider = MakeObjectSlider(*this, kSlider, kTrillMinLevel, kTrillMaxLevel);
  // The slider is the one way to enter a level; the field just shows it.
  if (auto* number = GetDlgItemAs<QLineEdit>(kLevel)) number->setReadOnly(true);
  CheckDlgButton(1182, m_form.applyToAll ? 1 : 0);
  CheckDlgButton(kObjFutureFiles, m_forFutureFiles ? 1 : 0);
  EnableDlgItem(kObjBackToDefault, m_pSettings != nullptr);
  EnableDlgItem(kObjResetDefaults, m_pSettings != nullptr);
  connect(m_slider, &QSlider::valueChanged, this, [this](int level) { ShowLevel(level); });
  // The mask comes first, then the clamp, so higher bits cannot push the level to the upper end:
  // 69 gives 5 before clamping.
  const int32_t level = std::clamp(m_form.value & kTrillLevelMask, kTrillMinLevel, kTrillMaxLevel);
  m_slider->setValue(level);
  // Needed beside the connection: setValue sends no signal when the slider already stands at that
  // level, as it can at the minimum, and the numbers would stay empty.
  ShowLevel(level);
  return true;
}

// Fills the level field and five example fields with consecutive ids, 2101 to 2105; new controls
// in the template must not break that run.
void CTrillPropDlg::ShowLevel(int32_t level) {
  SetDlgItemInt(kLevel, level);
  const std::array<int32_t, 5> examples = nv::objprops::TrillExamples(level);
  for (size_t i = 0; i < examples.size(); ++i)
    SetDlgItemInt(kFirstExample + static_cast<int>(i), examples[i]);
}

// Fetching the default moves the slider, whose signal then refreshes the numbers through
// ShowLevel. Resetting writes 5 to the settings at once and does not move the slider.
void CTrillPropDlg::OnCommand(int id) {
  if (id == kObjBackToDefault && m_pSettings)
    m_slider->setValue(m_pSettings->GetSettingInt(nv::opt::kTrillValue) & kTrillLevelMask);
  else if (id == kObjResetDefaults && m_pSettings)
    m_pSettings->SetSettingInt(nv::opt::kTrillValue, kTrillFactoryLevel);
  else
    CDialog::OnCommand(id);
}

void CTrillPropDlg::OnOK() {
  m_form.value = m_slider->value() & kTrillLevelMask;
  m_form.applyToAll = IsDlgButtonChecked(1182) == 1;
  m_forFutureFiles = IsDlgButtonChecked(kObjFutureFiles) == 1;
  // Ticking future files makes the level the new default, but only on OK and only when there are
  // settings.
  if (m_forFutureFiles && m_pSettings)
    m_pSettings->SetSettingInt(nv::opt::kTrillValue, m_form.value);
  CDialog::OnOK();
}

// ---- tuplet

namespace {
constexpr int kTupletCount = 1185, kTupletTime = 1162, kTupletHideNumber = 1158;
constexpr int kTupletHideSymbol = 1182;
constexpr int kTupletLeast = 1, kTupletMost = 100;
}  // namespace

bool CTupletPropertiesDlg::OnInitDialog() {
  // The two spin buttons share one range, 1 to 100, and serve the count and the time field.
  for (int spin : {1168, 1170})
    if (CSpinButtonCtrl* control = GetSpin(spin)) control->SetRange(kTupletLeast, kTupletMost);
  SetDlgItemInt(kTupletCount, m_form.count);
  SetDlgItemInt(kTupletTime, m_form.inTheTimeOf);
  CheckDlgButton(kTupletHideNumber, m_form.hideNumber ? 1 : 0);
  CheckDlgButton(kTupletHideSymbol, m_form.hideSymbol ? 1 : 0);
  nv::ui::FillComboBox(*this, kObjFirstBox, {"Only this symbol", "All symbols"}, m_form.ratioApply);
  nv::ui::FillComboBox(*this, kObjSecondBox, {"Only this symbol", "All subsequent symbols"},
                       m_form.hiddenApply);
  return true;
}

// In both boxes row 0 means this symbol alone and row 1 the wider choice, but the wider choice
// differs: all symbols for the ratio, subsequent ones for hiding.
void CTupletPropertiesDlg::OnOK() {
  // The editor keeps the numbers at 1 at least.
  m_form.count = GetDlgItemInt(kTupletCount);
  m_form.inTheTimeOf = GetDlgItemInt(kTupletTime);
  m_form.hideNumber = IsDlgButtonChecked(kTupletHideNumber) == 1;
  m_form.hideSymbol = IsDlgButtonChecked(kTupletHideSymbol) == 1;
  m_form.ratioApply = nv::ui::ComboBoxChoice(*this, kObjFirstBox, m_form.ratioApply);
  m_form.hiddenApply = nv::ui::ComboBoxChoice(*this, kObjSecondBox, m_form.hiddenApply);
  CDialog::OnOK();
}

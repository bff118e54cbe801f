/*
 * Shows a note's or rest's properties from m_form, which the caller fills before opening the
 * dialog, and writes them back on OK. One set of articulation controls serves every tab, and
 * m_shownTab tells whose values they hold. ShowTab therefore stores the old tab in the form before
 * it loads the new one. Slider moves and "Don't use" clicks reach the form at once, while the
 * other two check boxes wait for StoreShownTab. The combo boxes are read only in OnOK.
 */
#include "dialogs/ui/note_properties_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <array>

#include "dialogs/note_properties_rules.h"
#include "dialogs/ui/dialog_controls.h"
#include "options/properties_owner.h"
#include "platform/string_table.h"

namespace {

constexpr int kNoteExplanation = 2017, kNotePercent = 2018;
constexpr int kNoteHalfBeamLabel = 2092, kNoteHeadLabel = 2091;
constexpr int kNoteUpLabel = 2096, kNoteDownLabel = 2097;

// Per articulation kind (the form's tab index): the tab's name, its
// explanation, its "Don't use" and its "Apply to all" texts.
struct TNoteTabTexts {
  uint32_t name, explanation, dontUse, applyToAll;
};
// The order must match the form's tabs, since ShowTab picks the texts by the tab's form index.
constexpr std::array<TNoteTabTexts, 4> kNoteTabTexts = {{
    {63010, 63014, 63015, 63016},  // staccato
    {63011, 63017, 63018, 63019},  // tenuto
    {63012, 63020, 63021, 63022},  // fermata
    {63013, 63023, 63024, 63025},  // accents
}};

}  // namespace

bool CStemPropDlg::OnInitDialog() {
  CNotePropertiesRules rules(m_form);
  nv::ui::FillComboBox(*this, kDuration,
                       {"Double", "Whole", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"},
                       m_form.duration);
  nv::ui::FillComboBox(*this, kDots, {"None", "1", "2", "3", "4", "5", "6"}, m_form.dots);
  nv::ui::FillComboBox(*this, kHalfBeam, {"Left beam", "Right Beam"}, m_form.halfBeam);
  nv::ui::FillComboBox(
      *this, kHeadStyle,
      {"Default", "Full triangle", "Empty Triangle", "FullDiamond", "EmptyDiamond", "X"},
      m_form.headStyle);
  nv::ui::FillComboBox(*this, kAccidentalUp, {"None", "Sharp", "Flat", "Natural"},
                       m_form.accidentalUp);
  nv::ui::FillComboBox(*this, kAccidentalDown, {"None", "Sharp", "Flat", "Natural"},
                       m_form.accidentalDown);
  ShowDlgItem(kHeadStyle, m_form.showHeadStyle);
  ShowDlgItem(kNoteHeadLabel, m_form.showHeadStyle);
  const bool halfBeam = rules.ShowsHalfBeam();
  ShowDlgItem(kHalfBeam, halfBeam);
  ShowDlgItem(kNoteHalfBeamLabel, halfBeam);
  EnableDlgItem(kHalfBeam, m_form.halfBeamEnabled);
  EnableDlgItem(kNoteHalfBeamLabel, m_form.halfBeamEnabled);
  const uint32_t caption = rules.AccidentalCaption();
  // A caption of 0 means there is no accidental group to show.
  ShowDlgItem(kAccidentalGroup, caption != 0);
  if (caption) SetDlgItemText(kAccidentalGroup, nv::LoadResString(caption));
  ShowDlgItem(kAccidentalUp, rules.ShowsAccidentalUp());
  ShowDlgItem(kNoteUpLabel, rules.ShowsAccidentalUp());
  ShowDlgItem(kAccidentalDown, rules.ShowsAccidentalDown());
  ShowDlgItem(kNoteDownLabel, rules.ShowsAccidentalDown());
  if (m_form.isNote && !rules.ShowsAccidentalUp() && rules.ShowsAccidentalDown()) {
    // A mordent's single box stands where the first one would.
    if (QWidget* up = GetDlgItem(kAccidentalUp); QWidget* down = GetDlgItem(kAccidentalDown)) {
      down->move(up->pos());
      if (QWidget* label = GetDlgItem(kNoteDownLabel); QWidget* upLabel = GetDlgItem(kNoteUpLabel))
        label->move(upLabel->pos());
    }
  }

  m_tabBar = ReplaceDlgItem(kTabs, new QTabBar(this));
  m_tabBar->setExpanding(false);
  m_slider = ReplaceDlgItem(kSlider, new QSlider(Qt::Horizontal, this));
  m_slider->setTickPosition(QSlider::TicksBelow);
  if (auto* value = GetDlgItemAs<QLineEdit>(kValue)) value->setReadOnly(true);
  for (int tab : rules.ShownTabs()) {
    const int at = m_tabBar->addTab(
        QString::fromStdString(nv::LoadResString(kNoteTabTexts[static_cast<size_t>(tab)].name)));
    // Only some kinds may get a tab, so a position in the bar is not a form index. With kinds 1
    // and 3 shown, position 1 carries 3.
    m_tabBar->setTabData(at, tab);
  }
  m_tabBar->show();
  m_slider->show();
  connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
    // No tab is shown yet, so there is no entry in the form to change.
    if (m_shownTab < 0) return;
    CNotePropertiesRules(m_form).MoveSlider(m_shownTab, position);
    SetDlgItemInt(kValue, CNotePropertiesRules(m_form).Percent(m_shownTab));
  });
  if (auto* dontUse = GetDlgItemAs<QAbstractButton>(kDontUse))
    connect(dontUse, &QAbstractButton::clicked, this, [this](bool checked) {
      if (m_shownTab >= 0) CNotePropertiesRules(m_form).SetDontUse(m_shownTab, checked);
      UpdateTabEnabling();
    });
  // Connected after the tabs are added, because the first addTab already reports a current tab;
  // ShowTab below picks the opening one instead.
  connect(m_tabBar, &QTabBar::currentChanged, this, [this](int at) {
    if (at >= 0) ShowTab(m_tabBar->tabData(at).toInt());
  });
  const int first = rules.FirstTab();
  // Without tabs m_shownTab stays -1, which the other methods test before they touch the form's
  // tabs.
  if (first < 0) {
    for (int id : {kNoteExplanation, kSlider, kValue, kNotePercent, kDontUse, kApplyToAll,
                   kFutureFiles, kResetDefaults, kBackToDefault})
      EnableDlgItem(id, false);
    return true;
  }
  ShowTab(first);
  return true;
}

void CStemPropDlg::ShowTab(int tab) {
  if (tab == m_shownTab) return;
  // Must come before m_shownTab changes, or the old tab's check marks would be stored under the
  // new one. On the first call it does nothing.
  StoreShownTab();
  m_shownTab = tab;
  for (int at = 0; at < m_tabBar->count(); ++at)
    if (m_tabBar->tabData(at).toInt() == tab) {
      // Keeps the bar from reporting this change back to ShowTab.
      const QSignalBlocker quiet(m_tabBar);
      m_tabBar->setCurrentIndex(at);
    }
  const TNoteTabTexts& texts = kNoteTabTexts[static_cast<size_t>(tab)];
  SetDlgItemText(kNoteExplanation, nv::LoadResString(texts.explanation));
  SetDlgItemText(kDontUse, nv::LoadResString(texts.dontUse));
  SetDlgItemText(kApplyToAll, nv::LoadResString(texts.applyToAll));
  LoadShownTab();
}

// Leaves the slider out, since its moves are already in the form.
void CStemPropDlg::StoreShownTab() {
  if (m_shownTab < 0) return;
  auto& tab = m_form.tabs[static_cast<size_t>(m_shownTab)];
  tab.applyAll = IsDlgButtonChecked(kApplyToAll) == 1;
  tab.forFutureFiles = IsDlgButtonChecked(kFutureFiles) == 1;
  CNotePropertiesRules(m_form).SetDontUse(m_shownTab, IsDlgButtonChecked(kDontUse) == 1);
}

void CStemPropDlg::LoadShownTab() {
  const CNotePropertiesRules rules(m_form);
  const auto& tab = m_form.tabs[static_cast<size_t>(m_shownTab)];
  {
    // setRange pulls the old position into the new range and would report it as a move. A slider
    // left at 90 and given the range 0 to 50 would store 50 in the new tab.
    const QSignalBlocker quiet(m_slider);
    m_slider->setRange(tab.minimum, tab.maximum);
    m_slider->setValue(rules.SliderPosition(m_shownTab));
  }
  // Set by hand because the blocked slider does not update it.
  SetDlgItemInt(kValue, rules.Percent(m_shownTab));
  CheckDlgButton(kDontUse, rules.IsDontUse(m_shownTab) ? 1 : 0);
  CheckDlgButton(kApplyToAll, tab.applyAll ? 1 : 0);
  CheckDlgButton(kFutureFiles, tab.forFutureFiles ? 1 : 0);
  UpdateTabEnabling();
}

// A tab whose articulation is absent has everything disabled. "Don't use" turns off just the
// slider and its value, and stays enabled itself so that it can be cleared again.
void CStemPropDlg::UpdateTabEnabling() {
  if (m_shownTab < 0) return;
  const bool present = m_form.tabs[static_cast<size_t>(m_shownTab)].present;
  const bool used = IsDlgButtonChecked(kDontUse) != 1;
  for (int id :
       {kNoteExplanation, kDontUse, kApplyToAll, kFutureFiles, kResetDefaults, kBackToDefault})
    EnableDlgItem(id, present);
  for (int id : {kSlider, kValue, kNotePercent}) EnableDlgItem(id, present && used);
}

void CStemPropDlg::OnCommand(int id) {
  if (m_shownTab >= 0 && id == kBackToDefault) {
    // Saves the check boxes first, or LoadShownTab would set them back to the form's older values.
    StoreShownTab();
    CNotePropertiesRules(m_form).BackToDefault(m_shownTab);
    LoadShownTab();
  } else if (m_shownTab >= 0 && id == kResetDefaults) {
    CNotePropertiesRules(m_form).ResetDefaults(m_shownTab);
    const auto& tab = m_form.tabs[static_cast<size_t>(m_shownTab)];
    // Written to the settings immediately, so cancelling the dialog does not undo it. A tab
    // without a setting id is skipped.
    if (m_pSettings && tab.setting) m_pSettings->SetSettingInt(tab.setting, tab.factory);
  } else {
    CDialog::OnCommand(id);
  }
}

void CStemPropDlg::OnOK() {
  // The tab on screen has not been stored yet; the earlier ones were stored when they were left.
  StoreShownTab();
  m_form.duration = nv::ui::ComboBoxChoice(*this, kDuration, m_form.duration);
  m_form.dots = nv::ui::ComboBoxChoice(*this, kDots, m_form.dots);
  m_form.halfBeam = nv::ui::ComboBoxChoice(*this, kHalfBeam, m_form.halfBeam);
  m_form.headStyle = nv::ui::ComboBoxChoice(*this, kHeadStyle, m_form.headStyle);
  m_form.accidentalUp = nv::ui::ComboBoxChoice(*this, kAccidentalUp, m_form.accidentalUp);
  m_form.accidentalDown = nv::ui::ComboBoxChoice(*this, kAccidentalDown, m_form.accidentalDown);
  CDialog::OnOK();
}

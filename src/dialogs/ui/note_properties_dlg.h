#pragma once
// The properties of a note or rest: duration, dots, half beam, note head,
// ornament accidentals, and a tab per articulation with how it plays.
#include "editor/property_dialogs.h"
#include "platform/ui/dialog.h"

class IPropertiesOwner;
class QSlider;
class QTabBar;

class CStemPropDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 298;
  static constexpr int kDuration = 2038, kDots = 2039, kHalfBeam = 2037, kHeadStyle = 2036;
  static constexpr int kAccidentalGroup = 2095, kAccidentalUp = 2040, kAccidentalDown = 2041;
  static constexpr int kTabs = 2007, kSlider = 1156, kValue = 1185;
  static constexpr int kDontUse = 2013, kApplyToAll = 2014, kFutureFiles = 2015;
  static constexpr int kResetDefaults = 2016, kBackToDefault = 2012;

  // "Reset defaults" writes the tab's setting into the settings at once;
  // without them (null) only the form records it.
  explicit CStemPropDlg(IPropertiesOwner* settings = nullptr, QWidget* parent = nullptr)
      : CDialog(kTemplateId, parent), m_pSettings(settings) {}
  TDurationPropertiesForm m_form;

  // The form's index of the tab shown, -1 without tabs.
  int GetShownTab() const { return m_shownTab; }
  void ShowTab(int tab);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  void StoreShownTab();
  void LoadShownTab();
  void UpdateTabEnabling();

  IPropertiesOwner* m_pSettings;
  QTabBar* m_tabBar = nullptr;
  QSlider* m_slider = nullptr;
  int m_shownTab = -1;
};

#pragma once
// The Instrument Settings dialog (20614) over the form of its rules: the
// naming schemes and drum channels of the shown port and bank, and the
// custom instrument files. The file question is replaceable, so that the
// dialog can be driven without the system's file dialog.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/instrument_settings_form.h"
#include "platform/ui/dialog.h"

class IPropertiesOwner;

class CInstrumentSettingsDialog : public CDialog {
 public:
  static constexpr int kTemplateId = 20614;
  static constexpr int kInstrumentBox = 21022;
  static constexpr int kDrumBox = 21023;
  static constexpr int kPortBox = 21026;
  static constexpr int kBankEdit = 21027;
  static constexpr int kBankSpin = 21028;
  static constexpr int kAllBanks = 21029;
  static constexpr int kBankLabel = 21030;
  static constexpr int kFirstChannelRadio = 21058;  // 21058 + 2k instruments, 21059 + 2k drums
  static constexpr int kSave = 1024;
  static constexpr int kLoad = 1025;
  static constexpr int kEdit = 1026;

  // The file to save to (save) or load from; empty when cancelled.
  using FileQuestion = std::function<std::string(bool save, const std::string& initial)>;

  // `listed`: the ports in use, as indexes in the table. `settings` keeps
  // the custom file last used (may be null).
  CInstrumentSettingsDialog(std::vector<TMidiOutPort> ports, std::vector<int32_t> listed,
                            IPropertiesOwner* settings, QWidget* parent = nullptr);

  void SetFileQuestion(FileQuestion question) { m_askFile = std::move(question); }
  // After OK: the ports with the shown settings stored.
  const std::vector<TMidiOutPort>& GetPorts() const { return m_form.GetPorts(); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id) override;
  // The bank edit selects its whole text when it gets the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillPortBox();
  void UpdateBankControls();
  void ShowSettings();
  // The scheme boxes and channel radios into the form.
  void ReadControls();
  void OnBankTextEdited();
  void OnBankEditDone();
  void OnSave();
  void OnLoad();

  CInstrumentSettingsForm m_form;
  IPropertiesOwner* m_settings;
  FileQuestion m_askFile;
  std::string m_bankText;  // the last acceptable text of the bank edit
};

// The dialog as the port manager runs it.
bool RunInstrumentSettingsDialog(std::vector<TMidiOutPort>& ports,
                                 const std::vector<int32_t>& listed);

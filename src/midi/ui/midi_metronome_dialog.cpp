#include "midi/ui/midi_metronome_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "history/option_ids.h"
#include "history/properties_owner.h"
#include "midi/model/midi_event_names.h"
#include "midi/performance/midi_dialog_rules.h"
#include "midi/performance/midi_port_manager.h"
#include "midi/ui/midi_param_editors.h"
#include "model/instrument_names.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kMetronomeOnBox = 21032,
  kStepOnBox = 21033,
  kSynchroOnBox = 21035,
  kPortCombo = 21034,
  kChannelCombo = 20905,
  kLeadInEdit = 21036,
  kLeadInSpin = 21037,
  kPrimaryOnBox = 21038,
  kPrimaryPitchCombo = 21039,
  kPrimaryVolumeEdit = 21040,
  kPrimaryVolumeSpin = 21041,
  kSecondaryOnBox = 21042,
  kSecondaryPitchCombo = 21043,
  kSecondaryVolumeEdit = 21044,
  kSecondaryVolumeSpin = 21045,
};
namespace opt = nv::opt;
constexpr int kMetronomeDrumScheme = 7;

bool IsDrumChannelOfPort(int portIndex, int channel) {
  CMidiPortManager* ports = CMidiPortManager::GetInstance();
  const TMidiOutPort* out = ports ? ports->FindOutPort(portIndex) : nullptr;
  return out ? out->IsDrumChannel(channel) : channel == 9;
}
}  // namespace

CMidiMetronomeDialog::CMidiMetronomeDialog(IPropertiesOwner& settings, QWidget* parent)
    : CDialog(kTemplateId, parent), m_settings(settings) {
  metronomeOn = settings.GetSettingBool(opt::kMetronomeOn);
  primaryOn = settings.GetSettingBool(opt::kMetronomePrimaryOn);
  secondaryOn = settings.GetSettingBool(opt::kMetronomeSecondaryOn);
  synchroOn = settings.GetSettingBool(opt::kSynchronisedStart);
  // The synchronised start has no lead-in.
  leadIn = synchroOn ? 0 : ClampMetronomeValue(settings.GetSettingInt(opt::kLeadInMeasures));
  primaryVolume = ClampMetronomeValue(settings.GetSettingInt(opt::kMetronomePrimaryVolume));
  secondaryVolume = ClampMetronomeValue(settings.GetSettingInt(opt::kMetronomeSecondaryVolume));
  channel = settings.GetSettingInt(opt::kMetronomeChannel);
  port = settings.GetSettingInt(opt::kMetronomePort);
  primaryPitch = settings.GetSettingInt(opt::kMetronomePrimaryPitch);
  secondaryPitch = settings.GetSettingInt(opt::kMetronomeSecondaryPitch);
}

int32_t& CMidiMetronomeDialog::NumberOf(int editId) {
  return editId == kLeadInEdit ? leadIn
         : editId == kPrimaryVolumeEdit ? primaryVolume
                                        : secondaryVolume;
}

bool CMidiMetronomeDialog::OnInitDialog() {
  CheckDlgButton(kMetronomeOnBox, metronomeOn);
  CheckDlgButton(kStepOnBox, stepOn);
  CheckDlgButton(kSynchroOnBox, synchroOn);
  CheckDlgButton(kPrimaryOnBox, primaryOn);
  CheckDlgButton(kSecondaryOnBox, secondaryOn);
  if (auto* ports = GetDlgItemAs<QComboBox>(kPortCombo)) {
    if (const CMidiPortManager* manager = CMidiPortManager::GetInstance())
      for (const TMidiOutPort& out : manager->GetOutPorts())
        if (out.IsInMask(manager->GetOutputMask()))
          ports->addItem(QString(QChar('A' + out.GetPortIndex())), out.GetPortIndex());
    if (ports->count() == 0) ports->addItem("A", 0);
    ports->setCurrentIndex(std::max(0, ports->findData(port)));
    port = ports->currentData().toInt();
    connect(ports, &QComboBox::currentIndexChanged, this, [this] { OnChannelOrPort(); });
  }
  if (auto* channels = GetDlgItemAs<QComboBox>(kChannelCombo)) {
    for (int i = 1; i <= 16; ++i) channels->addItem(QString::number(i));
    channels->setCurrentIndex(std::clamp(channel, 0, 15));
    connect(channels, &QComboBox::currentIndexChanged, this, [this] { OnChannelOrPort(); });
  }
  FillPitches();
  for (auto [comboId, pitch] : {std::pair{kPrimaryPitchCombo, &primaryPitch},
                                {kSecondaryPitchCombo, &secondaryPitch}})
    if (auto* combo = GetDlgItemAs<QComboBox>(comboId)) {
      int32_t* stored = pitch;
      connect(combo, &QComboBox::currentIndexChanged, this,
              [combo, stored] { *stored = combo->currentData().toInt(); });
    }
  // The two switches exclude each other.
  auto* metronome = GetDlgItemAs<QAbstractButton>(kMetronomeOnBox);
  auto* step = GetDlgItemAs<QAbstractButton>(kStepOnBox);
  if (metronome && step) {
    connect(metronome, &QAbstractButton::clicked, this, [this](bool on) {
      if (on) CheckDlgButton(kStepOnBox, 0);
    });
    connect(step, &QAbstractButton::clicked, this, [this](bool on) {
      if (on) CheckDlgButton(kMetronomeOnBox, 0);
    });
  }
  if (auto* synchro = GetDlgItemAs<QAbstractButton>(kSynchroOnBox))
    connect(synchro, &QAbstractButton::clicked, this, [this] { OnSynchro(); });
  for (auto [editId, spinId] : {std::pair{kLeadInEdit, kLeadInSpin},
                                {kPrimaryVolumeEdit, kPrimaryVolumeSpin},
                                {kSecondaryVolumeEdit, kSecondaryVolumeSpin}}) {
    SetDlgItemInt(editId, NumberOf(editId));
    if (CSpinButtonCtrl* spin = GetSpin(spinId)) {
      spin->SetRange(0, 127);
      const int id = editId;
      spin->SetOnStep([this, id](int) {
        TakeNumber(id);
        // A lead-in set with its spin bar ends the synchronised start.
        if (id == kLeadInEdit && leadIn > 0) CheckDlgButton(kSynchroOnBox, 0);
      });
    }
    if (auto* edit = GetDlgItemAs<QLineEdit>(editId)) {
      RefuseInvalidTyping(edit, [](const std::string& typed) {
        return !typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos;
      });
      const int id = editId;
      connect(edit, &QLineEdit::editingFinished, this, [this, id] { TakeNumber(id); });
    }
  }
  return true;
}

void CMidiMetronomeDialog::TakeNumber(int editId) {
  const std::string text = GetDlgItemText(editId);
  if (text.empty()) return;
  NumberOf(editId) = ClampMetronomeValue(std::strtoll(text.c_str(), nullptr, 10));
  SetDlgItemInt(editId, NumberOf(editId));
}

void CMidiMetronomeDialog::OnSynchro() {
  if (IsDlgButtonChecked(kSynchroOnBox) != 1) return;
  leadIn = 0;
  SetDlgItemInt(kLeadInEdit, 0);
}

void CMidiMetronomeDialog::FillPitches() {
  // A drum channel lists its drums by name, any other the note names.
  const bool drum = IsDrumChannelOfPort(port, channel);
  for (auto [comboId, pitch] : {std::pair{kPrimaryPitchCombo, &primaryPitch},
                                {kSecondaryPitchCombo, &secondaryPitch}}) {
    auto* combo = GetDlgItemAs<QComboBox>(comboId);
    if (!combo) continue;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int key = 127; key >= 0; --key)
      combo->addItem(QString::fromStdString(drum ? GetDrumName(key, kMetronomeDrumScheme)
                                                 : FormatPitchName(key)),
                     key);
    combo->setCurrentIndex(PitchListEntry(std::clamp(*pitch, 0, 127)));
  }
}

void CMidiMetronomeDialog::OnChannelOrPort() {
  if (auto* channels = GetDlgItemAs<QComboBox>(kChannelCombo)) channel = channels->currentIndex();
  if (auto* ports = GetDlgItemAs<QComboBox>(kPortCombo)) port = ports->currentData().toInt();
  FillPitches();
}

void CMidiMetronomeDialog::OnOK() {
  metronomeOn = IsDlgButtonChecked(kMetronomeOnBox) == 1;
  primaryOn = IsDlgButtonChecked(kPrimaryOnBox) == 1;
  secondaryOn = IsDlgButtonChecked(kSecondaryOnBox) == 1;
  synchroOn = IsDlgButtonChecked(kSynchroOnBox) == 1;
  for (int editId : {kLeadInEdit, kPrimaryVolumeEdit, kSecondaryVolumeEdit}) TakeNumber(editId);
  OnChannelOrPort();
  m_settings.SetSettingBool(opt::kMetronomeOn, metronomeOn);
  m_settings.SetSettingBool(opt::kMetronomePrimaryOn, primaryOn);
  m_settings.SetSettingBool(opt::kMetronomeSecondaryOn, secondaryOn);
  m_settings.SetSettingBool(opt::kSynchronisedStart, synchroOn);
  m_settings.SetSettingInt(opt::kLeadInMeasures, leadIn);
  m_settings.SetSettingInt(opt::kMetronomePrimaryVolume, primaryVolume);
  m_settings.SetSettingInt(opt::kMetronomeSecondaryVolume, secondaryVolume);
  m_settings.SetSettingInt(opt::kMetronomePrimaryPitch, primaryPitch);
  m_settings.SetSettingInt(opt::kMetronomeSecondaryPitch, secondaryPitch);
  m_settings.SetSettingInt(opt::kMetronomeChannel, channel);
  m_settings.SetSettingInt(opt::kMetronomePort, port);
  CDialog::OnOK();
}

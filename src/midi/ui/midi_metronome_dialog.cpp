/*
 * Lets the user edit the metronome options in a working copy and stores them only when the dialog
 * is confirmed. The constructor fills the public fields from the settings, OnInitDialog shows them
 * in the controls, and handlers keep some fields current while the user works. OnOK reads the
 * controls once more before it writes the settings. Port and channel together decide whether the
 * pitch lists show drum or note names, so a change of either refills both lists. The lead-in and
 * the synchronised start are tied too: switching the latter on sets the lead-in to 0.
 */
#include "midi/ui/midi_metronome_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "midi/model/midi_event_names.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/ui/midi_param_editors.h"
#include "midi/viewmodels/midi_dialog_rules.h"
#include "model/instrument_names.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/ui/spin_button.h"

namespace {
enum : int {
  kMetroMetronomeOnBox = 21032,
  kMetroStepOnBox = 21033,
  kMetroSynchroOnBox = 21035,
  kMetroPortCombo = 21034,
  kMetroChannelCombo = 20905,
  kMetroLeadInEdit = 21036,
  kMetroLeadInSpin = 21037,
  kMetroPrimaryOnBox = 21038,
  kMetroPrimaryPitchCombo = 21039,
  kMetroPrimaryVolumeEdit = 21040,
  kMetroPrimaryVolumeSpin = 21041,
  kMetroSecondaryOnBox = 21042,
  kMetroSecondaryPitchCombo = 21043,
  kMetroSecondaryVolumeEdit = 21044,
  kMetroSecondaryVolumeSpin = 21045,
};
namespace opt = nv::opt;
constexpr int kMetronomeDrumScheme = 7;

// Channels count from 0 here, so the fallback value 9 is the entry shown as "10" in the channel
// list. The fallback applies when there is no port manager or it does not know the port; otherwise
// the port itself decides.
bool IsMetronomeDrumChannel(int portIndex, int channel) {
  CMidiPortManager* ports = CMidiPortManager::GetInstance();
  const TMidiOutPort* out = ports ? ports->FindOutPort(portIndex) : nullptr;
  return out ? out->IsDrumChannel(channel) : channel == 9;
}
}  // namespace

// The settings are kept by reference and written in OnOK, so they must outlive the dialog. The
// in-class defaults of the fields read here are replaced at once; stepOn is not among them and
// stays false unless it is set from outside before OnInitDialog.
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

// Returns a reference so that TakeNumber can write through it. An id other than the lead-in or
// primary volume edit falls through to secondaryVolume, so pass only the ids of the three number
// edits.
int32_t& CMidiMetronomeDialog::NumberOf(int editId) {
  return editId == kMetroLeadInEdit          ? leadIn
         : editId == kMetroPrimaryVolumeEdit ? primaryVolume
                                             : secondaryVolume;
}

// Each combo box is filled and set before its signal is connected. Keep that order, because the
// handlers copy control states back into the fields.
bool CMidiMetronomeDialog::OnInitDialog() {
  CheckDlgButton(kMetroMetronomeOnBox, metronomeOn);
  CheckDlgButton(kMetroStepOnBox, stepOn);
  CheckDlgButton(kMetroSynchroOnBox, synchroOn);
  CheckDlgButton(kMetroPrimaryOnBox, primaryOn);
  CheckDlgButton(kMetroSecondaryOnBox, secondaryOn);
  // Only ports in the output mask are listed, under a letter made from their index: port 0 is "A",
  // port 2 is "C". The index travels as item data because masked-out ports make row and port
  // number differ.
  if (auto* ports = GetDlgItemAs<QComboBox>(kMetroPortCombo)) {
    if (const CMidiPortManager* manager = CMidiPortManager::GetInstance())
      for (const TMidiOutPort& out : manager->GetOutPorts())
        if (out.IsInMask(manager->GetOutputMask()))
          ports->addItem(QString(QChar('A' + out.GetPortIndex())), out.GetPortIndex());
    // With no usable port a single entry for port 0 keeps the list from being empty, so
    // currentData below has a value to give.
    if (ports->count() == 0) ports->addItem("A", 0);
    // findData gives -1 for a stored port that is not listed, which becomes row 0.
    ports->setCurrentIndex(std::max(0, ports->findData(port)));
    // The field takes over the port really shown, so FillPitches and OnOK work with that one and
    // not with a stored port that is gone.
    port = ports->currentData().toInt();
    // A signal during the fill above would run OnChannelOrPort while the channel list is still
    // empty, and its index -1 would land in channel.
    connect(ports, &QComboBox::currentIndexChanged, this, [this] { OnChannelOrPort(); });
  }
  if (auto* channels = GetDlgItemAs<QComboBox>(kMetroChannelCombo)) {
    for (int i = 1; i <= 16; ++i) channels->addItem(QString::number(i));
    channels->setCurrentIndex(std::clamp(channel, 0, 15));
    // Adding the first item to an empty combo box already selects row 0. Connected earlier, that
    // would set channel to 0 before the stored channel was used to pick the row.
    connect(channels, &QComboBox::currentIndexChanged, this, [this] { OnChannelOrPort(); });
  }
  // Needs port settled, since the drum check asks that port about the channel.
  FillPitches();
  for (auto [comboId, pitch] : {std::pair{kMetroPrimaryPitchCombo, &primaryPitch},
                                {kMetroSecondaryPitchCombo, &secondaryPitch}})
    if (auto* combo = GetDlgItemAs<QComboBox>(comboId)) {
      // A plain pointer copy for the lambda to capture, as structured bindings cannot be captured
      // before C++20. It points at a member, so it stays good for as long as the dialog exists.
      int32_t* stored = pitch;
      connect(combo, &QComboBox::currentIndexChanged, this,
              [combo, stored] { *stored = combo->currentData().toInt(); });
    }
  // The two switches exclude each other.
  auto* metronome = GetDlgItemAs<QAbstractButton>(kMetroMetronomeOnBox);
  auto* step = GetDlgItemAs<QAbstractButton>(kMetroStepOnBox);
  if (metronome && step) {
    // Only switching one on clears the other; switching one off leaves the other alone, so both
    // may be off.
    connect(metronome, &QAbstractButton::clicked, this, [this](bool on) {
      if (on) CheckDlgButton(kMetroStepOnBox, 0);
    });
    connect(step, &QAbstractButton::clicked, this, [this](bool on) {
      if (on) CheckDlgButton(kMetroMetronomeOnBox, 0);
    });
  }
  if (auto* synchro = GetDlgItemAs<QAbstractButton>(kMetroSynchroOnBox))
    connect(synchro, &QAbstractButton::clicked, this, [this] { OnSynchro(); });
  for (auto [editId, spinId] : {std::pair{kMetroLeadInEdit, kMetroLeadInSpin},
                                {kMetroPrimaryVolumeEdit, kMetroPrimaryVolumeSpin},
                                {kMetroSecondaryVolumeEdit, kMetroSecondaryVolumeSpin}}) {
    // The number goes in before editingFinished is connected below, so showing it does not pass
    // through TakeNumber.
    SetDlgItemInt(editId, NumberOf(editId));
    if (CSpinButtonCtrl* spin = GetSpin(spinId)) {
      spin->SetRange(0, 127);
      const int id = editId;
      // The step handler ignores its argument and reads the edit's text instead, so spin steps and
      // typed numbers go through the same clamping.
      spin->SetOnStep([this, id](int) {
        TakeNumber(id);
        // A lead-in set with its spin bar ends the synchronised start.
        if (id == kMetroLeadInEdit && leadIn > 0) CheckDlgButton(kMetroSynchroOnBox, 0);
      });
    }
    if (auto* edit = GetDlgItemAs<QLineEdit>(editId)) {
      // Accepts non-empty runs of decimal digits only; a sign, a space or a decimal point fails
      // the test.
      RefuseInvalidTyping(edit, [](const std::string& typed) {
        return !typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos;
      });
      const int id = editId;
      connect(edit, &QLineEdit::editingFinished, this, [this, id] { TakeNumber(id); });
    }
  }
  return true;
}

// An empty edit leaves the stored number as it was. Otherwise the clamped value is written back to
// the edit, so what is shown and what is stored agree: "007" turns into 7. strtoll saturates on a
// digit string too long for it instead of wrapping round.
void CMidiMetronomeDialog::TakeNumber(int editId) {
  const std::string text = GetDlgItemText(editId);
  if (text.empty()) return;
  NumberOf(editId) = ClampMetronomeValue(std::strtoll(text.c_str(), nullptr, 10));
  SetDlgItemInt(editId, NumberOf(editId));
}

// Acts only when the box has just been switched on; switching it off does not bring back the
// earlier lead-in.
void CMidiMetronomeDialog::OnSynchro() {
  if (IsDlgButtonChecked(kMetroSynchroOnBox) != 1) return;
  leadIn = 0;
  SetDlgItemInt(kMetroLeadInEdit, 0);
}

void CMidiMetronomeDialog::FillPitches() {
  // A drum channel lists its drums by name, any other the note names.
  const bool drum = IsMetronomeDrumChannel(port, channel);
  for (auto [comboId, pitch] : {std::pair{kMetroPrimaryPitchCombo, &primaryPitch},
                                {kMetroSecondaryPitchCombo, &secondaryPitch}}) {
    auto* combo = GetDlgItemAs<QComboBox>(comboId);
    if (!combo) continue;
    // Clearing and refilling changes the current index several times. Unblocked, the handler
    // connected in OnInitDialog would overwrite the stored pitch with key 127, the first item
    // added, before the wanted row is chosen.
    const QSignalBlocker quiet(combo);
    combo->clear();
    // Keys run downwards, so row 0 holds key 127 and key 42 sits in row 85. The key is also the
    // item data, which spares the handler any conversion from rows.
    for (int key = 127; key >= 0; --key)
      combo->addItem(QString::fromStdString(drum ? GetDrumName(key, kMetronomeDrumScheme)
                                                 : FormatPitchName(key)),
                     key);
    combo->setCurrentIndex(PitchListEntry(std::clamp(*pitch, 0, 127)));
  }
}

// The row number is the channel itself, counted from 0, while the port comes from the item data.
// Both must be read before FillPitches, which picks the kind of names from them.
void CMidiMetronomeDialog::OnChannelOrPort() {
  if (auto* channels = GetDlgItemAs<QComboBox>(kMetroChannelCombo))
    channel = channels->currentIndex();
  if (auto* ports = GetDlgItemAs<QComboBox>(kMetroPortCombo)) port = ports->currentData().toInt();
  FillPitches();
}

// Every field is brought up to date before the first setting is written, and the base class ends
// the dialog last. TakeNumber is called for each edit so that a number still being typed is not
// missed.
void CMidiMetronomeDialog::OnOK() {
  metronomeOn = IsDlgButtonChecked(kMetroMetronomeOnBox) == 1;
  primaryOn = IsDlgButtonChecked(kMetroPrimaryOnBox) == 1;
  secondaryOn = IsDlgButtonChecked(kMetroSecondaryOnBox) == 1;
  synchroOn = IsDlgButtonChecked(kMetroSynchroOnBox) == 1;
  for (int editId : {kMetroLeadInEdit, kMetroPrimaryVolumeEdit, kMetroSecondaryVolumeEdit})
    TakeNumber(editId);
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

#pragma once
// "METRONOME SETTINGS": the metronome and its two beats (pitch, volume),
// its port and channel, the lead-in and the synchronised start of a
// recording. The values come from the settings and go back to them on OK;
// the typed lead-in and volumes are MIDI data bytes and stay in 0..127.
#include <cstdint>

#include "platform/ui/dialog.h"

class IPropertiesOwner;

class CMidiMetronomeDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20618;

  explicit CMidiMetronomeDialog(IPropertiesOwner& settings, QWidget* parent = nullptr);

  bool metronomeOn = true;
  bool primaryOn = true;
  bool secondaryOn = true;
  bool synchroOn = false;
  bool stepOn = false;
  int32_t leadIn = 2;
  int32_t primaryVolume = 120;
  int32_t secondaryVolume = 90;
  int32_t channel = 9;
  int32_t port = 0;
  int32_t primaryPitch = 42;
  int32_t secondaryPitch = 42;

  bool OnInitDialog() override;
  void OnOK() override;
  // Leaving one of the three number edits.
  void TakeNumber(int editId);
  void OnSynchro();
  void OnChannelOrPort();

 private:
  void FillPitches();
  int32_t& NumberOf(int editId);

  IPropertiesOwner& m_settings;
};

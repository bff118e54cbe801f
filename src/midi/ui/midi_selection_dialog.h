#pragma once
// "SELECT": marks a time range of chosen tracks and voices of a MIDI model.
// Choosing tracks over an empty range widens it to the whole piece; leaving
// no track collapses it. With "Full" whole tracks are marked and the voice
// choice does not count. OK marks and tells the views.
#include <cstdint>

#include "midi/viewmodels/midi_dialog_rules.h"
#include "platform/ui/dialog.h"

class CMidi;
class CMidiTrack;

class CMidiSelectionDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20611;

  CMidiSelectionDialog(CMidi& midi, QWidget* parent = nullptr);

  CMidiTrack* preselectedTrack = nullptr;

  bool OnInitDialog() override;
  void OnTracksChanged();
  void OnFull();
  void OnOK() override;
  const TMidiSelectionRange& GetRange() const { return m_range; }

 protected:
  void OnCommand(int id) override;

 private:
  void Refresh();

  CMidi& m_midi;
  TMidiSelectionRange m_range;
};

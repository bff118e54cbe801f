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
class CMidiView;

class CMidiSelectionDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20611;

  CMidiSelectionDialog(CMidi& midi, QWidget* parent = nullptr);

  CMidiTrack* preselectedTrack = nullptr;

  bool OnInitDialog() override;
  void OnTracksChanged();
  void OnFull();
  // Leaving a time edit: a time that reads is snapped to the window's grid
  // and kept within the piece; when the ends cross the other one follows.
  void LeaveTimeEdit(bool fromEnd);
  // A spin step of a grid step (a quarter without a window's grid).
  void StepTime(bool fromEnd, bool up);
  void OnOK() override;
  const TMidiSelectionRange& GetRange() const { return m_range; }

 protected:
  void OnCommand(int id) override;

 private:
  // The times shown again; then tracks for a range over none, none for an
  // empty range.
  void Refresh();
  void ShowTimes();
  void CheckTracksAll();
  // The MIDI window that opened the dialog, whose grid the times snap to.
  const CMidiView* ParentView() const;

  CMidi& m_midi;
  TMidiSelectionRange m_range;
};

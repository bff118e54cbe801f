#pragma once
// "PASTE SPECIAL": how the MIDI clipboard goes into a part - into new
// tracks, added, replacing or making room; from a track on or all into one;
// from which time and how many times. Typed repetitions must be a number
// above 0 (the spin bar keeps 1..100); a typed time must parse.
#include <cstdint>

#include "app/midi_view.h"
#include "platform/ui/dialog.h"

class CMidiPart;

class CMidiPasteDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20610;

  CMidiPasteDialog(CMidiPart& part, TMidiPasteChoice& choice, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  void OnOK() override;
  // The spin bars: up (true) or down one step.
  void StepRepetitions(bool up);
  void StepTime(bool up);

 private:
  void ShowTime();
  // Leaving the time edit: a time that reads goes onto the window's grid.
  void LeaveTime();
  // The MIDI window that opened the dialog; its grid snaps the start time
  // (the time the paste was asked for stays where it is).
  const CMidiView* ParentView() const;
  int32_t Snapped(int32_t tick) const;

  CMidiPart& m_part;
  TMidiPasteChoice& m_choice;
};

// The dialog over a MIDI window for its paste special command; false when
// cancelled.
bool AskMidiPasteChoice(QWidget* parent, CMidiPart& part, TMidiPasteChoice& choice);

#pragma once
// "Velocity and Duration": two percentages (1 and up; the scroll bars reach
// 0..200 and widen for a larger typed value) by which the marked notes are
// scaled. The typed text is refused while it is not a number above 0.
#include <cstdint>

#include "platform/ui/dialog.h"

class QLineEdit;
class QScrollBar;

class CMidiVelocityDurationDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20613;

  explicit CMidiVelocityDurationDialog(QWidget* parent = nullptr);

  int32_t velocityPercent = 100;
  int32_t durationPercent = 100;

  bool OnInitDialog() override;
  // Leaving an edit: its number (at least 1) to the member and the bar.
  void TakeEdit(int editId);
  void OnOK() override;

 private:
  void Couple(int editId, int barId, int32_t& value);
  void Show(int editId, int barId, int32_t value);
};

// The dialog over a MIDI window for its velocity/duration command, starting
// from the given percentages; false when cancelled.
bool AskMidiVelocityDuration(QWidget* parent, int32_t& velocityPercent, int32_t& durationPercent);

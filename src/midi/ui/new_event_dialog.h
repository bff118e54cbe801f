#pragma once
// "Create New Event": the kind of a new event for the event list, and the
// controller or meta type for the kinds that have one. The caller sets the
// mask of kinds, the default kind and whether the model has a score and the
// track is a master track; after OK it reads the kind (0: none chosen) and
// the subtype.
#include <cstdint>

#include "platform/ui/dialog.h"

class CNewEventDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20591;

  explicit CNewEventDialog(QWidget* parent = nullptr);

  uint16_t kindMask = 0x7FFF;
  uint32_t kind = 0;
  int32_t subType = 0;
  bool scorePresent = false;
  bool masterTrack = false;

  bool OnInitDialog() override;
  // The subtype list for the chosen kind.
  void OnKindChange();
  void OnOK() override;
};

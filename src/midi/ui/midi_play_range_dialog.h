#pragma once
// "Set MIDI Play Range": the bars playback covers (counted from 1), or the
// whole piece, and whether it loops. Started with a from bar below the
// first bar it shows the whole piece and "Play All".
#include <cstdint>

#include "platform/ui/dialog.h"

class CMidiPlayRangeDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 168;

  CMidiPlayRangeDialog(int32_t firstBar, int32_t lastBar, int32_t fromBar, int32_t toBar,
                       QWidget* parent = nullptr);

  int32_t fromBar;
  int32_t toBar;
  bool playAll = false;
  bool loop = false;

  bool OnInitDialog() override;
  void OnChoice();
  void OnOK() override;

 protected:
  void OnCommand(int id) override;

 private:
  int32_t m_firstBar;
  int32_t m_lastBar;
};

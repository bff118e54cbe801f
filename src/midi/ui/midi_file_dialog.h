#pragma once
// "File Settings": the global settings of a MIDI model - tempo, time base,
// the first bar's time and key signature, the instrument naming system. The
// caller reads the values after OK and applies them as one step.
#include <cstdint>

#include "platform/ui/dialog.h"

class CMidi;
class QScrollBar;

class CMidiFileDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20595;
  static constexpr int kTempoMin = 20;
  static constexpr int kTempoMax = 300;
  // Time bases the dialog takes (within what the model's bars allow).
  static constexpr int kTimeBaseMin = 24;
  static constexpr int kTimeBaseMax = 15360;

  // `namingScheme`: the score's instrument naming scheme, 0 without score.
  CMidiFileDialog(const CMidi& midi, int namingScheme, QWidget* parent = nullptr);

  int GetTempo() const { return m_tempo; }
  // 1..32, 1..64, -7..7 (sharps positive), 0 major / 1 minor.
  int GetNumerator() const { return m_numeratorIndex + 1; }
  int GetDenominator() const { return m_denominatorIndex >= 0 ? 1 << m_denominatorIndex : 0; }
  int GetKeySignature() const { return m_keyIndex - 7; }
  int GetMode() const { return m_mode; }
  int GetNamingScheme() const { return m_namingScheme; }
  // The time base typed or chosen; 0 when it is not a number.
  int GetTimeBase() const;
  bool IsTimeBaseAccepted() const;

  bool OnInitDialog() override;
  // Shows the tempo in the edit and on the bar, widening the bar's range
  // for a tempo outside it.
  void ShowTempo();
  void OnTempoEdited();
  void OnTempoScrolled(int position);

 protected:
  void OnOK() override;

 private:
  const CMidi& m_midi;
  int m_tempo = 0;
  int m_numeratorIndex = 3;
  int m_denominatorIndex = 2;
  int m_keyIndex = 7;
  int m_mode = 0;
  int m_namingScheme = 0;
  QScrollBar* m_pTempoBar = nullptr;
};

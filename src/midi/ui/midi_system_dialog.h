#pragma once
// "System Settings": the tempo, time signature and key signature of one
// bar. After OK the caller reads the numerator, the denominator, the
// sharps (negative: flats), the minor flag and the tempo in beats per
// minute. The tempo is typed as a number above 0; its scroll bar reaches
// 20..300 and widens for a larger typed tempo.
#include <cstdint>

#include "platform/ui/dialog.h"

class CMidiSystem;

class CMidiSystemDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 313;

  explicit CMidiSystemDialog(const CMidiSystem& bar, QWidget* parent = nullptr);

  int32_t GetNumerator() const { return m_numeratorIndex + 1; }
  int32_t GetDenominator() const { return 1 << m_denominatorIndex; }
  int32_t GetSharps() const { return m_keyIndex - 7; }
  bool IsMinor() const { return m_minor != 0; }
  int32_t GetTempo() const { return m_tempo; }

  bool OnInitDialog() override;
  void TakeTempo();
  void OnOK() override;

 private:
  void ShowTempo();

  int32_t m_numeratorIndex = 3;
  int32_t m_denominatorIndex = 2;
  int32_t m_keyIndex = 7;
  int32_t m_tempo = 0;
  int32_t m_minor = 0;
};

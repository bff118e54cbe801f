#pragma once
// "MIDI To VAZ": how a MIDI model is to become a score - voices per staff,
// the quantisation grids (kept agreeing on triplets), length handling and
// the density of the pages. The caller takes GetChoice after OK.
#include "midi/conversion/midi_conversion_choice.h"
#include "platform/ui/dialog.h"

class CMidi;

class CMidi2ScoreDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 178;

  explicit CMidi2ScoreDialog(const CMidi& midi, QWidget* parent = nullptr);

  // What the conversion takes (valid after OK).
  const TMidiConversionChoice& GetChoice() const { return m_choice; }
  bool IsNone() const { return m_none; }
  bool GetSmoothVoices() const { return m_smoothVoices; }
  bool GetDivideByBeats() const { return m_divideByBeats; }
  int GetSystemsPerPage() const { return m_systemsPerPage; }

  bool OnInitDialog() override;
  // The handlers of the controls, also for the tests.
  void OnNone();
  void OnNoteModeChange();
  void OnLengthModeChange();
  void OnOnsetGridChange();
  void OnDurationGridChange();

 protected:
  void OnOK() override;

 private:
  void ApplyGrids(const TMidiGridPair& grids);
  int Selection(int id) const;
  void Select(int id, int index);

  const CMidi& m_midi;
  TMidiConversionChoice m_choice;
  bool m_none = false;
  bool m_smoothVoices = true;
  bool m_divideByBeats = true;
  int m_systemsPerPage = 0;
  int m_systemsPerPageCount = 0;
  bool m_coupling = false;
};

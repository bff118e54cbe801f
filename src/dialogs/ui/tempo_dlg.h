#pragma once
// The Tempo dialog: a metronome mark's base note and beats per minute, the
// slider, the edit and the base-note list kept in step (dialogs/tempo_form.h)
// and a preview of the mark drawn with the music font. Callers set the three
// values, run the dialog and read them back.
#include <QWidget>
#include <optional>

#include "dialogs/tempo_form.h"
#include "platform/ui/dialog.h"

class QSlider;

// The preview: the mark at x 10 with its baseline 20 pixels above the bottom.
class CTempoCtrl : public QWidget {
 public:
  explicit CTempoCtrl(QWidget* parent = nullptr);
  void SetMark(const TTempoMark& mark, bool visible);
  const TTempoMark& GetMark() const { return m_mark; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TTempoMark m_mark;
  bool m_visible = true;
};

class CTempoDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 171;

  explicit CTempoDlg(QWidget* parent = nullptr);

  // Read and written by the callers.
  int32_t m_noteCode = 4;
  int32_t m_dots = 0;
  int32_t m_tempo = 120;
  int m_visible = -1;  // non-zero: the mark is drawn in the text colour

  CTempoCtrl* GetPreview() const { return m_preview; }
  QSlider* GetSlider() const { return m_slider; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnTempoEdited();
  void OnSliderMoved(int position);
  void OnBaseNoteChosen(int entry);
  void ShowTempo(int32_t tempo);
  void RefreshPreview();

  std::optional<CTempoForm> m_form;
  CTempoCtrl* m_preview = nullptr;
  QSlider* m_slider = nullptr;
};

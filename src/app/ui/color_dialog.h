#pragma once
// The colour dialog of the program: it offers the sixteen custom colours
// every colour dialog shares while the program runs, with the colour it
// opens on among them, and adds the colour chosen.
#include <QColorDialog>
#include <cstdint>

class CNVColorDlg : public QColorDialog {
  Q_OBJECT

 public:
  // `initial` is 0x00BBGGRR; its top byte is ignored.
  explicit CNVColorDlg(uint32_t initial, QWidget* parent = nullptr);
  // IDOK or IDCANCEL; on OK the chosen colour joins the custom colours,
  // and so do the custom colours the user set in the dialog.
  int DoModal();
  // The chosen colour, 0x00BBGGRR.
  uint32_t GetColor() const;

 private:
  void PushCustomColors();
  void TakeCustomColors();
};

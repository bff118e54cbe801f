#pragma once
// The Advanced Library Management dialog (213): each action on the chord
// library ends the dialog with its code (1 exported, 2 imported, 3 reset to
// the shipped library, 4 cleared; 0 when nothing changed the library).
#include <functional>
#include <string>

#include "notation/guitar_chord_library.h"
#include "platform/ui/dialog.h"

class CGuchAdvancedDlg : public CDialog {
 public:
  static constexpr int kTemplateId = 213;
  static constexpr int kExport = 1024;
  static constexpr int kImport = 1025;
  static constexpr int kReset = 1026;
  static constexpr int kClearAll = 1027;

  // The file to export to (save) or import from; empty when cancelled.
  using FileQuestion = std::function<std::string(bool save)>;

  explicit CGuchAdvancedDlg(CGuchLibrary& library, QWidget* parent = nullptr);
  void SetFileQuestion(FileQuestion question) { m_askFile = std::move(question); }

 protected:
  // The pictures beside the buttons.
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  // Close and Escape: nothing was done.
  void OnOK() override;
  void OnCancel() override;

 private:
  CGuchLibrary& m_library;
  FileQuestion m_askFile;
};

// The dialog as the Guitar Chord dialog's "File..." runs it: its end code.
int32_t RunGuitarChordLibraryManager(CGuchLibrary& library, QWidget* parent);

#pragma once
// The virtual drum kit definition: which computer key (with Shift and
// Ctrl) plays which drum. Keys are captured by pressing them; OK refuses
// keys or drums used twice and saves the map to the settings.
#include <string>

#include "midi/viewmodels/vdrum_kit_list.h"
#include "platform/ui/dialog.h"

class CMidiKeyboardMap;
class QComboBox;
class QListWidget;

// The name of a virtual key as the keyboard shows it.
std::string VirtualKeyDisplayName(int virtualKey);

class CMidiVDrumKitDialog : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 223;
  explicit CMidiVDrumKitDialog(CMidiKeyboardMap& map, QWidget* parent = nullptr);
  ~CMidiVDrumKitDialog() override;

  bool InitForTest() { return Create() && OnInitDialog(); }
  const CVdkAssignmentList& GetAssignments() const { return m_list; }
  int GetSelectedRow() const;
  bool IsCapturing() const { return m_capturing; }
  bool IsChoosing() const { return m_choosing; }
  // The error shown by the last refused OK; empty when none.
  const std::string& GetLastError() const { return m_lastError; }
  void OnOK() override;
  void OnCommand(int id) override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void keyPressEvent(QKeyEvent* event) override;
  // Double clicks in the list: left of the "Key" heading change the drum,
  // from it on the key.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void FillList();
  void ShowRows(int select);
  void UpdateControls();
  void StartKeyCapture();
  void StartInstrumentChoice();
  void EndCapture(uint16_t code);
  void EndChoice(int pitch);
  void HandToMap();

  CMidiKeyboardMap& m_map;
  CVdkAssignmentList m_list;
  QListWidget* m_pRows = nullptr;
  QComboBox* m_pDrums = nullptr;
  bool m_adding = false;
  bool m_choosing = false;
  bool m_capturing = false;
  std::string m_lastError;
};

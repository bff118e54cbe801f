#pragma once
// The playback console (template 20609): transport buttons, the general
// volume of a port, the general transposition, the tempo, the play
// position, and the panel of track rows below. There is at most one; it
// shows one document's MIDI model and follows its update codes.
#include <memory>

#include "midi/playback/console_model.h"
#include "midi/viewmodels/console_rules.h"
#include "platform/gdi_types.h"
#include "platform/ui/dialog.h"

class CLScroll;
class CMCButton;
class CMCComboBox;
class CMCScrollBar;
class CMidi;
class CTrPlDlg;
class QComboBox;
class QScrollArea;

class CMidiConsole : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 20609;

  CMidiConsole(CMidi* midi, QWidget* parent = nullptr);
  ~CMidiConsole() override;
  static CMidiConsole* GetInstance();

  bool CreateConsole();
  void AttachMidi(CMidi* midi);
  CMidi* GetMidi() const { return m_model.GetMidi(); }
  void Refresh();
  void OnConsoleUpdate(int code);
  void UpdatePosition();
  void UpdateTransportState();
  void UpdatePortVolume();
  void SetPortVolume(int percent);
  void SetTempo(double bpm);
  void ResetTempoDisplay();
  void OnDefault();
  // Closes the window; a document without a score of its own is offered
  // the conversion to a score.
  void Close();

  // For tests and the shell: the kit controls by template id.
  CMCButton* GetTransportButton(int templateId) const;
  CMCScrollBar* GetVolumeBar() const { return m_pVolume; }
  CMCScrollBar* GetTempoBar() const { return m_pTempo; }
  CLScroll* GetPositionBar() const { return m_pPosition; }
  CMCComboBox* GetTranspositionCombo() const { return m_pTransposition; }
  CMCComboBox* GetPortCombo() const { return m_pPort; }
  CTrPlDlg* GetPanel() const { return m_pPanel; }
  CConsoleModel& GetModel() { return m_model; }
  double GetShownVolume() const { return m_volume; }
  double GetShownTempo() const { return m_tempo; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnCancel() override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The top and bottom bands that size the frameless window.
  static constexpr int kSizingBorder = 4;

  void ShowTempo();
  QRect WorkArea() const;
  void ClampToWorkArea();
  ConsoleHit HitTest(const QPoint& point) const;
  // Moves the header's controls dx pixels left, as the rows scrolled.
  void ScrollHeader(int dx);
  void CreateTrackPanel();
  void RefreshRows(int first, int last);
  void OnPositionScroll(int code, int position);
  int SelectedPort() const;
  void StorePosition();
  bool RunDocumentCommand(uint32_t command);

  CConsoleModel m_model;
  CMCButton* m_buttons[4] = {};
  CMCScrollBar* m_pVolume = nullptr;
  CMCScrollBar* m_pTempo = nullptr;
  CLScroll* m_pPosition = nullptr;
  CMCComboBox* m_pTransposition = nullptr;
  CMCComboBox* m_pPort = nullptr;
  CTrPlDlg* m_pPanel = nullptr;
  QScrollArea* m_pPanelArea = nullptr;
  double m_volume = 100;
  double m_tempo = 120;
  COLORREF m_background = 0, m_textColour = 0, m_dark = 0;
  int m_margin = 0;
  int m_headerHeight = 0;
  bool m_settled = false;
  bool m_draggingWindow = false;
  ConsoleHit m_drag = ConsoleHit::kCaption;
  QPoint m_dragPoint;
  QRect m_dragStart;
  int m_headerScroll = 0;
};

// The shell's entry points: the console of the document's model (made on
// first use), and the update codes for it.
void ShowMidiConsole(CMidi* midi, QWidget* parent);
int NotifyMidiConsole(CMidi* midi, int code);
void UpdateConsolePosition(CMidi* midi);

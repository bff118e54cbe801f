#pragma once
// The console's panel of rows (template 181): one row per track and
// instrument, fifteen columns each (number, voice box, part name, channel,
// port, lock, instrument, mute, solo, volume, pan, transposition), painted
// in bands of one colour per track.
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "midi/playback/console_rows.h"
#include "platform/gdi_types.h"
#include "platform/ui/dialog.h"

class CChanBox;
class CMCCheckBox;
class CMCComboBox;
class CMCScrollBar;
class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CTrPlDlg;
class QLabel;
class QLineEdit;

// Place and width of a column, from the template.
struct TConsoleColumnLayout {
  int column = 0;
  int x = 0;
  int width = 0;
};

// One row and its controls. A row has its place from the start; its
// controls are made when it first comes into view.
class TConsoleStrip {
 public:
  TConsoleStrip(CTrPlDlg& panel, const TConsoleRow& row, const QRect& rowRect);
  ~TConsoleStrip();
  void Create(const std::array<TConsoleColumnLayout, kConsoleColumns>& layout);
  bool IsCreated() const { return m_created; }
  void Refresh(int first, int last);
  // A control of the row changed (a notification or scroll code, with a
  // position for the bars).
  void OnControl(int column, int code, int position);
  void FillInstrumentNames();
  void SetBandColor(COLORREF colour);

  CMidiTrack* GetTrack() const { return m_row.track; }
  CMidiInstrument* GetInstrument() const { return m_row.instrument; }
  int GetBand() const { return m_row.band; }
  QRect GetRect() const { return m_rect; }
  QWidget* GetControl(int column) const { return m_controls[column]; }

 private:
  CMidi& Midi() const;
  bool IsPlaying() const;
  void UpdateViews() const;

  CTrPlDlg& m_panel;
  TConsoleRow m_row;
  QRect m_rect;
  std::array<QWidget*, kConsoleColumns> m_controls{};
  bool m_wasDrum = false;
  bool m_created = false;
};

class CTrPlDlg : public CDialog {
 public:
  static constexpr uint32_t kTemplateId = 181;
  static constexpr int kFirstId = 21200;

  explicit CTrPlDlg(CMidi* midi, QWidget* parent = nullptr);
  ~CTrPlDlg() override;
  bool CreatePanel();
  void SetRecordArmed(bool armed);
  void SetTextColor(COLORREF colour) { m_textColour = colour; }
  COLORREF GetTextColor() const { return m_textColour; }
  COLORREF GetBandColor(int band) const { return m_bandColours[band & 1]; }
  CMidi* GetMidi() const { return m_pMidi; }
  int GetRowPitch() const { return m_rowPitch; }
  const std::vector<std::unique_ptr<TConsoleStrip>>& GetRows() const { return m_rows; }
  // Makes the controls of the rows between these panel rows (those the
  // view shows), at most a screen's height of them: a file of thousands of
  // tracks opens with the controls of the few rows in sight.
  void ShowRows(int top, int bottom);
  // Refreshes the columns of the rows of that channel and port (all rows
  // for null); with a track, only that track's rows.
  void RefreshStrips(const CMidiInstrument* instrument, int first, int last,
                     const CMidiTrack* track = nullptr);
  // Space starts or pauses playback, Escape closes the console.
  void SetKeyHandler(std::function<bool(int key)> handler) { m_keys = std::move(handler); }

 protected:
  bool OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CMidi* m_pMidi;
  std::vector<std::unique_ptr<TConsoleStrip>> m_rows;
  std::array<TConsoleColumnLayout, kConsoleColumns> m_layout{};
  QRect m_rowRect;
  int m_rowPitch = 0;
  COLORREF m_bandColours[2] = {};
  COLORREF m_textColour = 0;
  bool m_armed = false;
  bool m_dragging = false;
  QPoint m_dragPoint;
  std::function<bool(int)> m_keys;
};

// Every open panel's rows: the refresh operations reach them all.
void RefreshConsoleStrips(const CMidiInstrument* instrument, int first, int last);
void RefreshTrackStrips(const CMidiTrack* track, const CMidiInstrument* instrument, int first,
                        int last);

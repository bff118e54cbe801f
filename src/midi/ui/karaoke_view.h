#pragma once
// The karaoke view: the lyrics of every track as a line of words, and a
// bouncing ball over the first line that marks the play position. The lines
// scroll under a ball near the left edge, or (ball mode) stand still on one
// time axis while the ball moves along them and the lines turn like pages.
#include <QFont>
#include <QImage>
#include <vector>

#include "app/ui/midi_view_windows.h"
#include "midi/viewmodels/karaoke_layout.h"
#include "platform/gdi_types.h"

class CMidi;
class QPainter;

// What the view's preferences say.
struct TKaraokeStyle {
  COLORREF background = RGB(255, 255, 255);
  COLORREF currentLyric = RGB(255, 0, 128);
  COLORREF lyricText = RGB(64, 0, 128);
  bool showDashes = false;
  bool scrollBall = false;
  int32_t ballFrequency = 1;  // bounces per quarter
  int32_t textSize = 40;      // pixels
  int32_t ballPicture = 0;    // 0 for a light background, 1 for a dark one
};

// Reads preferences 1445 to 1453 (the defaults without a program).
TKaraokeStyle ReadKaraokeStyle();

// The lines of a model and their drawing, kept apart from the window so a
// frame can be drawn anywhere.
class CKaraokeFrame {
 public:
  void SetStyle(const TKaraokeStyle& style);
  const TKaraokeStyle& GetStyle() const { return m_style; }
  // The lines of every track, in part and track order (aligned in ball mode).
  void Rebuild(const CMidi* midi);
  // Draws the frame of tick t into the back buffer of that size and copies
  // the part down to the last line drawn onto the painter.
  void Draw(QPainter& target, const QSize& client, int32_t tick, int32_t division);
  const std::vector<TKaraokeLine>& GetLines() const { return m_lines; }
  int32_t GetBallX() const { return m_ballX; }
  int32_t GetBallTop() const { return m_ballTop; }
  const QImage& GetBackBuffer() const { return m_buffer; }

 private:
  TKaraokeStyle m_style;
  QFont m_font;
  std::vector<TKaraokeLine> m_lines;
  QImage m_buffer;
  bool m_hasModel = false;
  int32_t m_scrollOffset = 0;
  int32_t m_ballX = 0;
  int32_t m_ballTop = 0;
};

class CMidiKaraokeView : public CMidiScrView {
  Q_OBJECT

 public:
  explicit CMidiKaraokeView(CNotevander4Doc* document, QWidget* parent = nullptr);

  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override;
  // The commands of menu 271: text sizes, ball frequency, scrolling mode,
  // dashes and the three colours.
  bool OnKaraokeCommand(uint32_t command);
  bool UpdateKaraokeCommand(uint32_t command, bool& enabled, bool& checked) const;
  // Preferences read, lines rebuilt, all drawn again.
  void RefreshAll();
  int32_t GetShownTime() const { return m_shownTime; }
  CKaraokeFrame& GetFrame() { return m_frame; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SetTextSize(int32_t size);

  CKaraokeFrame m_frame;
  int32_t m_shownTime = -1;
};

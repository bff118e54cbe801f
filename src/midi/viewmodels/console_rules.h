#pragma once
// What the playback console computes, apart from its widgets: general
// volume in percent and as the 16-bit port values, the control words it
// sends to the timer library, the transposition list, the reaction to each
// MIDI update code and the gate that lets position reports pass after a
// drag of the position thumb.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/words/timer_words.h"
#include "platform/geometry.h"

inline constexpr int kPortVolumeMax = 65535;
inline constexpr uint32_t kConsoleVolumeWordCode = 133;
inline constexpr uint32_t kConsoleTranspositionWordCode = 130;
inline constexpr int kConsoleTempoMin = 20;
inline constexpr int kConsoleTempoMax = 300;
inline constexpr int kConsoleTranspositionRange = 24;

// 0..65535 as percent (not rounded).
double PortVolumePercent(int value);
// The percent shown: rounded half up.
int RoundedPortVolumePercent(int value);
// p percent as a port value, truncated.
int PortVolumeFromPercent(int percent);

// The word that tells the timer library a port's general volume in percent.
constexpr uint32_t ConsoleVolumeWord(int port, int percent) {
  return PackEventWord(kConsoleVolumeWordCode, port, static_cast<uint32_t>(percent));
}
// The general transposition, for every port and channel.
constexpr uint32_t ConsoleTranspositionWord(int halftones) {
  return PackCode12x2(kConsoleTranspositionWordCode, 0xFFF, halftones);
}

// One item of a transposition list: its label and value.
struct TTranspositionItem {
  std::string label;
  int value = 0;
};
// 49 items from +24 down to -24.
std::vector<TTranspositionItem> MakeTranspositionItems();
// The index of the value in that list (values outside it are clamped).
int TranspositionItemIndex(int value);

// "%d:%d" of the one-based bar and beat.
std::string FormatBarBeat(int bar, int beat);

// The console's answer to an update code: whether it rebuilds itself, the
// steps it runs, and the column ranges of every row it refreshes.
struct TConsoleReaction {
  bool rebuild = false;
  bool transport = false;  // transport buttons follow the model
  bool position = false;   // the position bar follows the player
  bool tempo = false;      // the tempo display follows the model
  struct TColumns {
    int first = 0;
    int last = -1;
  };
  TColumns refresh[2];  // empty ranges have last < first
};
// Codes above 19, and the codes the console ignores, give an empty reaction.
TConsoleReaction ConsoleReactionTo(int code);

// Position reports arriving right after a drag of the position thumb are
// older than the drag: the gate lets the next two pass without effect.
class CPositionReportGate {
 public:
  static constexpr int kSkippedReports = 2;
  // A report while the thumb is dragged: false, and the next reports are
  // skipped. Otherwise false for a skipped report, true when it applies.
  bool Accept(bool dragging);

 private:
  int m_skip = 0;
};

// The new 0..127 controller value of a row's volume or pan bar.
int StepControllerValue(int value, int code, int position);

// The console kept inside the screen's work area: its edges are cut to
// the area; a window cut below its smallest size moves its left (top) edge
// back as far as the area allows, then its right (bottom) edge out to the
// smallest size.
CRect ClampConsoleRect(CRect window, CRect workArea, CSize smallest);

// What a point of the console's frameless window does when dragged: the
// top and bottom bands (the corners included) change the height, the rest
// moves the window like a caption.
enum class ConsoleHit { kCaption, kTop, kBottom };
ConsoleHit ConsoleHitTest(CPoint point, CSize window, int border);
// The window after dragging an edge by dy: only the dragged edge moves, and
// the height stays at least the smallest.
CRect SizeConsoleRect(CRect start, ConsoleHit edge, int dy, int smallestHeight);

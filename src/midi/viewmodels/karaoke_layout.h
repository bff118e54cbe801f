#pragma once
// The karaoke view's model of its text: one line of syllables per track,
// each syllable with its time on the line's axis and its place in pixels,
// and the arithmetic that turns a play time into a place on a line, lines
// up equal times across lines, moves the ball and fades the sung words.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/model/midi_measure.h"
#include "notation/lyric.h"
#include "platform/gdi_types.h"

class CMidiTrack;

struct TKaraokeSyllable {
  TLyric lyric;
  std::string display;  // the text drawn
  int32_t start = 0;    // tick on the line's time axis
  int32_t duration = 0;
  int32_t xStart = 0;
  int32_t xEnd = 0;
};

struct TKaraokeLine {
  const CMidiTrack* track = nullptr;
  std::vector<TKaraokeSyllable> syllables;
  int32_t totalWidth = 0;
  int32_t lineHeight = 0;
  int32_t currentIndex = 0;
  int32_t xOffset = -1;
};

// The width of a bar without lyrics.
inline constexpr int32_t kKaraokeEmptyBarWidth = 100;

// The text of a syllable as drawn: a lone '_' draws nothing; with dashes,
// the separator follows unless it is '_'.
std::string KaraokeDisplayText(const TLyric& lyric, bool showDashes);

// Width and height of a text in the view's font.
using KaraokeTextExtent = std::function<void(const std::string& text, int& width, int& height)>;

// Appends the bars of a track to a line in play order.
class CKaraokeLineBuilder {
 public:
  CKaraokeLineBuilder(TKaraokeLine& line, bool showDashes, KaraokeTextExtent extent);
  // One bar visit: the lyric positions of the measure shown (none: an
  // empty bar of the measure's length), the pass through it and its time.
  void AddBar(const std::vector<TMidiLyricPosition>& positions, int32_t pass, int32_t barTime,
              int32_t measureLength);

 private:
  TKaraokeLine& m_line;
  bool m_showDashes;
  KaraokeTextExtent m_extent;
};

// Rebuilds the line of a track from its part's bars: in play order when the
// part is linked to a score part, else in chain order; a measure that
// repeats the one before shows that one's lyrics at its own time.
void BuildKaraokeLine(TKaraokeLine& line, const CMidiTrack& track, bool showDashes,
                      const KaraokeTextExtent& extent);

// Ball mode: syllables that start at the same tick get the same x on every
// line, and no syllable moves left.
void AlignKaraokeLines(std::vector<TKaraokeLine>& lines);

// The x of tick t on the line, interpolated between syllable starts; with
// `remember` the line keeps the syllable found.
int32_t KaraokeTimeToX(TKaraokeLine& line, int32_t tick, bool remember);

// The ball's period in ticks: the division over the bounce frequency, at
// least 1 so that a tiny division still bounces.
int32_t KaraokeBallPeriod(int32_t division, int32_t frequency);
// The ball picture's top: it falls onto the first line's top - 32 and
// rises to 0 once per period.
int32_t KaraokeBallTop(int32_t firstLineTop, int32_t tick, int32_t division, int32_t frequency);

// Ball mode: pages the scroll offset so that the ball's x stays between
// the margin and the width less the margin; the new offset.
int32_t PageKaraokeOffset(int32_t ballX, int32_t offset, int32_t width, int32_t margin);

// A sung syllable fades from the text colour at the ball to the background
// at the left edge.
COLORREF KaraokeFadeColour(COLORREF background, COLORREF text, int32_t centreX, int32_t ballX);

// Text sizes (preference 0..4) and ball frequencies (preference 0..2).
int32_t KaraokeTextSizeOf(int32_t preference);
int32_t KaraokeBallFrequencyOf(int32_t preference);

/*
 * Turns a track's lyrics into a line of timed, measured syllables and converts play times into
 * places on it. BuildKaraokeLine walks the bars and lets CKaraokeLineBuilder append them from left
 * to right; AlignKaraokeLines may then shift the finished lines so that equal ticks share an x.
 * KaraokeTimeToX reads those places, so it belongs after both. The ball, paging and fade functions
 * are plain arithmetic on its results and keep no state.
 */
#include "midi/viewmodels/karaoke_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/play_order.h"

std::string KaraokeDisplayText(const TLyric& lyric, bool showDashes) {
  std::string text = lyric.text == "_" ? std::string() : lyric.text;
  if (showDashes && lyric.separator != '_') text += lyric.separator;
  return text;
}

CKaraokeLineBuilder::CKaraokeLineBuilder(TKaraokeLine& line, bool showDashes,
                                         KaraokeTextExtent extent)
    : m_line(line), m_showDashes(showDashes), m_extent(std::move(extent)) {}

void CKaraokeLineBuilder::AddBar(const std::vector<TMidiLyricPosition>& positions, int32_t pass,
                                 int32_t barTime, int32_t measureLength) {
  // A reference to the line's width, so advancing x also extends the line and the next bar starts
  // where this one ends.
  int32_t& x = m_line.totalWidth;
  if (positions.empty()) {
    TKaraokeSyllable empty;
    empty.lyric = TLyric("", ' ', 0);
    empty.start = barTime;
    empty.duration = measureLength;
    empty.xStart = x;
    empty.xEnd = x + kKaraokeEmptyBarWidth;
    x += kKaraokeEmptyBarWidth;
    m_line.syllables.push_back(std::move(empty));
    return;
  }
  // A position with fewer verses than the pass lowers the verse for the
  // rest of the bar, so one bar never mixes verses.
  int32_t verse = pass;
  for (const TMidiLyricPosition& position : positions) {
    const auto count = static_cast<int32_t>(position.size());
    // In pass 2, positions with 3, 1 and 3 verses use verses 2, 0 and 0. A position without verses
    // makes the index -1, which skips it and the rest of the bar.
    if (verse >= count) verse = count - 1;
    if (verse < 0) continue;
    const TMidiLyricRecord& record = position[static_cast<size_t>(verse)];
    TKaraokeSyllable syllable;
    syllable.lyric = record.lyric;
    syllable.start = barTime + record.start;
    syllable.duration = record.duration;
    syllable.display = KaraokeDisplayText(record.lyric, m_showDashes);
    if (record.lyric.separator != '-') {
      syllable.display += ' ';
      syllable.lyric.text = syllable.display;
    }
    int width = 0;
    int height = 0;
    // Without a measuring function the syllable keeps width 0 and adds nothing to the line.
    if (m_extent) m_extent(syllable.display, width, height);
    syllable.xStart = x;
    syllable.xEnd = x + width;
    x += width;
    m_line.lineHeight = std::max(m_line.lineHeight, height);
    m_line.syllables.push_back(std::move(syllable));
  }
}

void BuildKaraokeLine(TKaraokeLine& line, const CMidiTrack& track, bool showDashes,
                      const KaraokeTextExtent& extent) {
  line.track = &track;
  // The line is emptied for the rebuild, but currentIndex and xOffset stay; KaraokeTimeToX clamps
  // the old index to the new count.
  line.syllables.clear();
  line.totalWidth = 0;
  line.lineHeight = 0;
  CMidiPart* part = track.GetPart();
  if (!part) return;
  CKaraokeLineBuilder builder(line, showDashes, extent);
  std::vector<TMidiLyricPosition> positions;
  auto visit = [&](const CMidiSystem* bar, int32_t pass, int32_t barTime) {
    // Steps back over a chain of repeats to the measure that holds the lyrics, while barTime
    // remains that of the bar visited. A bar that leads to no measure adds nothing.
    CMidiMeasure* measure = bar ? bar->GetMeasure(&track) : nullptr;
    while (measure && measure->IsRepeatLast()) measure = measure->GetPreviousMeasure();
    if (!measure) return;
    measure->GetLyricPositions(positions);
    builder.AddBar(positions, pass, barTime, measure->GetLength());
  };
  if (part->GetScorePart()) {
    std::unique_ptr<TPlayOrder> order = part->BuildPlayOrder();
    if (order) {
      for (int32_t n = 0; n < order->GetCount(); ++n) {
        visit(order->MidiSystemOfEntry(n), order->entries[static_cast<size_t>(n)].pass,
              order->PlayTimeOfEntry(n));
      }
      return;
    }
  }
  // Also reached when no play order could be built; each bar is then visited once, with the first
  // verse.
  for (const CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
    visit(bar, 0, bar->GetStart());
  }
}

namespace {
using TickMap = std::map<int32_t, int32_t>;

// The x at the greatest tick <= t; 0 without one.
int32_t XAtOrBefore(const TickMap& map, int32_t tick) {
  auto it = map.upper_bound(tick);
  return it == map.begin() ? 0 : std::prev(it)->second;
}

// The x at the smallest tick >= t, else at the last tick; 0 for an empty map.
int32_t XAtOrAfter(const TickMap& map, int32_t tick) {
  if (map.empty()) return 0;
  auto it = map.lower_bound(tick);
  return it == map.end() ? map.rbegin()->second : it->second;
}

// Puts tick at x at least, pushing every later mapped x along.
void MapTick(TickMap& map, int32_t tick, int32_t x) {
  // Keeps x from falling as ticks rise; callers pass an x no smaller than XAtOrBefore gives. With
  // 480 at 50 and 960 at 90, putting 480 at 70 moves 960 to 110.
  const int32_t later = XAtOrAfter(map, tick);
  if (x > later) {
    for (auto it = map.lower_bound(tick); it != map.end(); ++it) it->second += x - later;
  }
  map[tick] = x;
}
}  // namespace

void AlignKaraokeLines(std::vector<TKaraokeLine>& lines) {
  // The map must be complete over all lines before a syllable moves, since a later line can still
  // push earlier entries. If two lines hold a syllable from tick 0 to 480, 30 and 50 pixels wide,
  // tick 480 first maps to 30, then to 50, and both syllables end at 50.
  TickMap map;
  for (const TKaraokeLine& line : lines) {
    for (const TKaraokeSyllable& syllable : line.syllables) {
      const int32_t x = std::max(syllable.xStart, XAtOrBefore(map, syllable.start));
      MapTick(map, syllable.start, x);
      if (syllable.duration > 0) {
        const int32_t end = syllable.start + syllable.duration;
        const int32_t xEnd = std::max(x + (syllable.xEnd - syllable.xStart), XAtOrBefore(map, end));
        MapTick(map, end, xEnd);
      }
    }
  }
  if (map.empty()) return;
  for (TKaraokeLine& line : lines) {
    for (TKaraokeSyllable& syllable : line.syllables) {
      const int32_t width = syllable.xEnd - syllable.xStart;
      // The first pass entered every start tick, so this lookup adds no entry.
      syllable.xStart = std::max(syllable.xStart, map[syllable.start]);
      syllable.xEnd = syllable.xStart + width;
      if (syllable.duration > 0) {
        syllable.xEnd =
            std::max(syllable.xEnd, XAtOrBefore(map, syllable.start + syllable.duration));
      }
    }
  }
}

int32_t KaraokeTimeToX(TKaraokeLine& line, int32_t tick, bool remember) {
  const auto& syllables = line.syllables;
  const auto count = static_cast<int32_t>(syllables.size());
  if (count == 0) return 0;
  // The search starts at the remembered syllable, so steady playback needs few steps. The stored
  // index may be -1 before the first syllable or the count after the last, hence the clamp.
  int32_t i = std::clamp(line.currentIndex, 0, count - 1);
  while (i >= 0 && tick < syllables[static_cast<size_t>(i)].start) --i;
  while (i + 1 < count && tick >= syllables[static_cast<size_t>(i + 1)].start) ++i;
  int32_t x;
  if (i < 0) {
    // Before the first syllable x runs at one pixel per tick: with start 100 at x 40, tick 90
    // gives 30.
    x = syllables.front().xStart + (tick - syllables.front().start);
  } else {
    const TKaraokeSyllable& last = syllables.back();
    if (i == count - 1 && last.duration > 0 && tick >= last.start + last.duration) i = count;
    const TKaraokeSyllable& s = syllables[static_cast<size_t>(std::min(i, count - 1))];
    int64_t t0 = s.start;
    int64_t x0 = s.xStart;
    int64_t t1;
    int64_t x1;
    if (i + 1 < count) {
      t1 = syllables[static_cast<size_t>(i + 1)].start;
      x1 = syllables[static_cast<size_t>(i + 1)].xStart;
    } else {
      t1 = s.start + s.duration;
      x1 = s.xEnd;
    }
    // From tick 480 at x 50 to tick 960 at x 90, tick 720 gives 70. The last syllable uses its own
    // duration and continues at the same slope past its end; if that is 0, its start is returned.
    // The 64-bit operands keep the product from overflowing.
    x = t1 == t0 ? s.xStart : static_cast<int32_t>(x0 + (x1 - x0) * (tick - t0) / (t1 - t0));
  }
  if (remember) line.currentIndex = i;
  return x;
}

int32_t KaraokeBallPeriod(int32_t division, int32_t frequency) {
  return frequency > 0 ? std::max(division / frequency, 1) : std::max(division, 1);
}

int32_t KaraokeBallTop(int32_t firstLineTop, int32_t tick, int32_t division, int32_t frequency) {
  const int32_t floor = firstLineTop - 32;
  const double period = KaraokeBallPeriod(division, frequency);
  // The absolute value makes each half wave a bounce. With floor 100 and period 240 the top is 100
  // at tick 0, 30 at 120, 0 at 240 and 100 again at 480.
  const double bounce = std::fabs(std::sin(std::numbers::pi / 2 * tick / period));
  return floor - static_cast<int32_t>(bounce * floor);
}

int32_t PageKaraokeOffset(int32_t ballX, int32_t offset, int32_t width, int32_t margin) {
  const int32_t page = width - margin;
  // A page of 0 or less would keep the loops below from advancing. Width 800 and margin 50 page by
  // 750: ball x 1000 at offset 0 gives offset 750.
  if (page <= 0) return offset;
  while (offset > -margin && ballX - offset < margin) offset = std::max(offset - page, -margin);
  while (ballX - offset > width - margin) offset += page;
  return offset;
}

COLORREF KaraokeFadeColour(COLORREF background, COLORREF text, int32_t centreX, int32_t ballX) {
  if (centreX <= 0 || ballX <= 0) return background;
  // A syllable centred at 150 with the ball at 200 keeps 0.75 of the text colour: a channel going
  // from 255 to 0 becomes 64. The cap gives syllables right of the ball the full text colour.
  const double share = std::min(static_cast<double>(centreX) / ballX, 1.0);
  auto mix = [share](int from, int to) {
    return static_cast<uint8_t>(std::lround(from + (to - from) * share));
  };
  return RGB(mix(GetRValue(background), GetRValue(text)),
             mix(GetGValue(background), GetGValue(text)),
             mix(GetBValue(background), GetBValue(text)));
}

int32_t KaraokeTextSizeOf(int32_t preference) {
  return 20 + 10 * std::clamp(preference, 0, 4);
}

int32_t KaraokeBallFrequencyOf(int32_t preference) {
  // Doubles per step: 1, 2 or 4 bounces to a division.
  return 1 << std::clamp(preference, 0, 2);
}

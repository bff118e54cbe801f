#include "note_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "platform/huge_pages.h"

namespace {

// The list's order: on tick, track, channel, key, off tick, velocity. A
// type, not a function, so that the sorts compare without a call per pair.
struct TComesBefore {
  bool operator()(const TNoteLine& a, const TNoteLine& b) const {
    return std::tie(a.onTick, a.track, a.channel, a.key, a.offTick, a.velocity) <
           std::tie(b.onTick, b.track, b.channel, b.key, b.offTick, b.velocity);
  }
};

// A line as one 128-bit number that orders as TComesBefore does: the fields
// in that order, each with its sign bit flipped so that signed fields order
// as unsigned ones. Sorted as such numbers, the lines of a bar take one
// comparison each time, where the fields compared one by one took a branch
// at each that went either way (the notes of a chord share their on tick
// and track).
using TLineKey = unsigned __int128;

TLineKey KeyOf(const TNoteLine& n) {
  const auto flip32 = [](int32_t v) { return uint64_t{static_cast<uint32_t>(v) ^ 0x80000000u}; };
  const auto flip8 = [](int8_t v) { return uint64_t{static_cast<uint8_t>(v) ^ 0x80u}; };
  const uint64_t high = flip32(n.onTick) << 32 | flip32(n.track);
  const uint64_t low =
      flip8(n.channel) << 48 | flip8(n.key) << 40 | flip32(n.offTick) << 8 | flip8(n.velocity);
  return TLineKey{high} << 64 | low;
}

TNoteLine LineOf(TLineKey key) {
  const auto high = static_cast<uint64_t>(key >> 64);
  const auto low = static_cast<uint64_t>(key);
  const auto unflip32 = [](uint64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) ^ 0x80000000u);
  };
  const auto unflip8 = [](uint64_t v) {
    return static_cast<int8_t>(static_cast<uint8_t>(v) ^ 0x80u);
  };
  return {unflip32(high),     unflip32(high >> 32), unflip32(low >> 8),
          unflip8(low >> 48), unflip8(low >> 40),   unflip8(low)};
}

// Room the sorts of the bars reuse.
struct TSortRoom {
  std::vector<TLineKey> keys;
  std::vector<uint32_t> starts;
};

// Sorts the keys by insertion, unless that takes more than a few moves a
// key (then they are left to another sort); whether they are sorted.
bool SortAlmostSorted(std::vector<TLineKey>& keys) {
  size_t movesLeft = 8 * keys.size();
  for (size_t i = 1; i < keys.size(); ++i) {
    const TLineKey key = keys[i];
    size_t at = i;
    for (; at > 0 && key < keys[at - 1]; --at) {
      if (movesLeft-- == 0) return false;
      keys[at] = keys[at - 1];
    }
    keys[at] = key;
  }
  return true;
}

constexpr size_t kFewLines = 32;

// Sorts the lines from `first` on. A bar's lines come track by track, each
// track's in the order they sound: placed by their on tick (counted, so
// that lines of one tick keep the order of their tracks), they are sorted
// but for the keys of a chord, which a few moves put in order. That is a
// few steps a line, where a general sort took dozens of comparisons, each
// a branch that went either way. Lines spread over many more ticks than
// there are lines, or far out of order, are sorted as they are.
void SortLines(std::vector<TNoteLine>& lines, size_t first, TSortRoom& room) {
  const size_t count = lines.size() - first;
  // A bar of few lines is sorted as it comes: counting its ticks and
  // packing its lines would cost more than the sort.
  if (count < kFewLines) {
    std::sort(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(), TComesBefore());
    return;
  }
  std::vector<TLineKey>& keys = room.keys;
  keys.resize(count);
  const auto [low, high] = std::minmax_element(
      lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
      [](const TNoteLine& a, const TNoteLine& b) { return a.onTick < b.onTick; });
  const int64_t minTick = low->onTick;
  const auto ticks = static_cast<uint64_t>(int64_t{high->onTick} - minTick + 1);
  bool sorted = false;
  if (ticks <= 8 * count + 64) {
    std::vector<uint32_t>& starts = room.starts;
    starts.assign(ticks + 1, 0);
    for (size_t i = first; i < lines.size(); ++i) ++starts[lines[i].onTick - minTick + 1];
    for (size_t t = 1; t <= ticks; ++t) starts[t] += starts[t - 1];
    for (size_t i = first; i < lines.size(); ++i)
      keys[starts[lines[i].onTick - minTick]++] = KeyOf(lines[i]);
    sorted = SortAlmostSorted(keys);
  }
  if (!sorted) {
    for (size_t i = first; i < lines.size(); ++i) keys[i - first] = KeyOf(lines[i]);
    std::sort(keys.begin(), keys.end());
  }
  for (size_t i = first; i < lines.size(); ++i) lines[i] = LineOf(keys[i - first]);
}

// A track's walk along its measures, and the track's number in the list.
struct TTrackWalk {
  const CMidiMeasure* measure;
  int32_t number;
};

// A track's measure in the bar being collected, and the track's number.
struct TBarMeasure {
  const CMidiMeasure* measure;
  int32_t track;
};

// A chain's head among the bar's lines, and the piece tied to it.
struct TTiedHead {
  size_t line;
  const CMidiNote* next;
};

// The bar being collected: its measures, then the heads of its tie chains.
struct TBar {
  std::vector<TBarMeasure> measures;
  std::vector<TTiedHead> tied;
};

// The events of a large file lie far beyond the caches, a few dozen to a bar
// and track: the bar's events of all tracks are asked for before any is
// read (AppendNextBar), and then walked from the measures' own lists.
void AppendBarNotes(TBar& bar, std::vector<TNoteLine>& notes) {
  bar.tied.clear();
  for (const TBarMeasure& at : bar.measures) {
    const int32_t barStart = at.measure->GetStart();
    for (const CMidiTrackEvent* event : at.measure->GetEvents()) {
      // Only notes have the note-on status (their note-offs have their
      // own): the status is read instead of a cast per event.
      if (event->GetStatus() != nv::midi_status::kNoteOn) continue;
      const auto* note = static_cast<const CMidiNote*>(event);
      if (note->HasTiePrev() || note->IsGenerated()) continue;
      const int32_t on = barStart + note->GetTime();
      // A chain's head: its pieces lie in later bars, far from this one's
      // events. Each is asked for here and its duration added below, once
      // all of them are on their way, rather than waited for one by one.
      if (const CMidiNote* next = note->GetTieNext()) {
        __builtin_prefetch(next);
        bar.tied.push_back({notes.size(), next});
      }
      notes.push_back({at.track, on, on + note->GetDuration(),
                       static_cast<int8_t>(note->GetChannel()), static_cast<int8_t>(note->GetKey()),
                       static_cast<int8_t>(note->GetVelocity())});
    }
  }
  // Each chain's pieces, walked once.
  for (const TTiedHead& head : bar.tied) {
    int32_t duration = 0;
    for (const CMidiNote* piece = head.next; piece; piece = piece->GetTieNext())
      duration += piece->GetDuration();
    notes[head.line].offTick += duration;
  }
}

// Each part's tracks, each at its first measure.
std::vector<std::vector<TTrackWalk>> StartWalks(const CMidi& midi) {
  std::vector<std::vector<TTrackWalk>> parts;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    std::vector<TTrackWalk>& walks = parts.emplace_back();
    for (int32_t t = 0; t < part->GetTrackCount(); ++t)
      walks.push_back(
          {part->GetTrack(t)->GetFirstMeasure(), part->GetTrack(t)->GetGlobalIndex() + 1});
  }
  return parts;
}

// Appends the notes of the walks' next bar (a measure of each track that
// has one left), unsorted, and moves the walks on; false when no track had
// a measure left. A part's tracks are walked bar by bar: bars follow one
// another in time, so that only each bar's notes need sorting, and the
// events are met in about the order a file read made them.
bool AppendNextBar(std::vector<TTrackWalk>& walks, TBar& bar, std::vector<TNoteLine>& notes) {
  bar.measures.clear();
  for (TTrackWalk& walk : walks) {
    if (!walk.measure) continue;
    // Every event of the bar is asked for at once: the bar's few hundred
    // fit the cache, and their fetches overlap.
    for (const CMidiTrackEvent* event : walk.measure->GetEvents()) __builtin_prefetch(event);
    bar.measures.push_back({walk.measure, walk.number});
    walk.measure = walk.measure->GetNextMeasure();
  }
  // The next bar's lists are fetched while this bar's events are read:
  // each track's list lies apart, and read in turn they would wait one
  // after another.
  for (const TTrackWalk& walk : walks) {
    if (!walk.measure) continue;
    const CMidiTrackEvent* const* list = walk.measure->GetEvents().data();
    const size_t size = walk.measure->GetEvents().size();
    for (size_t at = 0; at < size; at += 8) __builtin_prefetch(list + at);
  }
  AppendBarNotes(bar, notes);
  return !bar.measures.empty();
}

// The ticks between which the notes listed in the measure start, from the
// two ends of its list alone (the list is in sounding order); false for an
// empty list. Note-offs and other events at the bar's end or later are
// passed over from the back: a note lasting to the end of its bar leaves
// its note-off there.
bool NoteStartBounds(const CMidiMeasure& measure, int64_t& first, int64_t& last) {
  const auto& events = measure.GetEvents();
  if (events.empty()) return false;
  const int64_t start = measure.GetStart();
  const int32_t length = measure.GetLength();
  auto back = events.end() - 1;
  while (back != events.begin() && (*back)->GetTime() >= length &&
         (*back)->GetStatus() != nv::midi_status::kNoteOn)
    --back;
  first = start + events.front()->GetTime();
  last = start + (*back)->GetTime();
  return true;
}

// Whether every bar's notes start after all of the bar before's, bars
// taken as the walks meet them: then the bars' sorted notes, one after the
// other, are the sorted list. Parts that play at once (a format 2 file) or
// a note outside its bar break this. The walks are taken as a copy: the
// caller walks them again.
bool BarsFollowInTime(std::vector<std::vector<TTrackWalk>> parts) {
  int64_t before = INT64_MIN;
  std::vector<const CMidiMeasure*> bar;
  for (std::vector<TTrackWalk>& walks : parts) {
    for (;;) {
      bar.clear();
      for (TTrackWalk& walk : walks) {
        if (!walk.measure) continue;
        bar.push_back(walk.measure);
        walk.measure = walk.measure->GetNextMeasure();
      }
      if (bar.empty()) break;
      // A bar's measures are taken in stages, the lists' ends and then the
      // events at them: each stage's fetches of all tracks overlap, where a
      // measure at a time waited for each in turn.
      for (const CMidiMeasure* measure : bar) {
        const auto& events = measure->GetEvents();
        if (events.empty()) continue;
        __builtin_prefetch(&events.front());
        __builtin_prefetch(&events.back());
      }
      for (const CMidiMeasure* measure : bar) {
        const auto& events = measure->GetEvents();
        if (events.empty()) continue;
        __builtin_prefetch(events.front());
        __builtin_prefetch(events.back());
      }
      int64_t barFirst = INT64_MAX;
      int64_t barLast = INT64_MIN;
      for (const CMidiMeasure* measure : bar) {
        int64_t first = 0;
        int64_t last = 0;
        if (NoteStartBounds(*measure, first, last)) {
          barFirst = std::min(barFirst, first);
          barLast = std::max(barLast, last);
        }
      }
      if (barFirst > barLast) continue;
      if (barFirst <= before) return false;
      before = barLast;
    }
  }
  return true;
}

}  // namespace

std::vector<TNoteLine> CollectNotes(const CMidi& midi) {
  std::vector<std::vector<TTrackWalk>> parts = StartWalks(midi);
  // Each note-on has its note-off: at most about half the events are notes.
  // The measures are counted a bar of every track at a time: the tracks'
  // lists are followed side by side, so that their measures are fetched
  // together rather than one after another.
  size_t events = 0;
  std::vector<const CMidiMeasure*> counted;
  for (const std::vector<TTrackWalk>& walks : parts)
    for (const TTrackWalk& walk : walks) counted.push_back(walk.measure);
  for (bool more = true; more;) {
    more = false;
    for (const CMidiMeasure*& measure : counted) {
      if (!measure) continue;
      more = true;
      events += measure->GetEvents().size();
      measure = measure->GetNextMeasure();
    }
  }
  std::vector<TNoteLine> notes;
  notes.reserve(events / 2 + 1);
  // Fresh memory filled at once: huge pages fault once per two megabytes.
  nv::AdviseHugePages(notes.data(), notes.capacity() * sizeof(TNoteLine));
  // Bars out of order (see BarsFollowInTime) leave the whole list to sort.
  bool inOrder = true;
  TBar bar;
  TSortRoom room;
  for (std::vector<TTrackWalk>& walks : parts) {
    for (;;) {
      const size_t barStart = notes.size();
      if (!AppendNextBar(walks, bar, notes)) break;
      if (barStart == notes.size()) continue;
      SortLines(notes, barStart, room);
      const auto barBegin = notes.begin() + static_cast<std::ptrdiff_t>(barStart);
      if (barStart > 0 && TComesBefore()(*barBegin, *(barBegin - 1))) inOrder = false;
    }
  }
  if (!inOrder) std::sort(notes.begin(), notes.end(), TComesBefore());
  return notes;
}

namespace {

// "0" to "127" and their lengths: the channel, key and velocity of every
// line, and the track of most.
struct TSmallNumber {
  char text[4];
  size_t size;
};
constexpr std::array<TSmallNumber, 128> kSmallNumbers = [] {
  std::array<TSmallNumber, 128> table{};
  for (int value = 0; value < 128; ++value) {
    TSmallNumber& number = table[value];
    for (int rest = value;; rest /= 10) {
      number.size++;
      if (rest < 10) break;
    }
    for (int rest = value, at = static_cast<int>(number.size) - 1; at >= 0; rest /= 10, --at)
      number.text[at] = static_cast<char>('0' + rest % 10);
  }
  return table;
}();

// Writes the value and the character after it; at most 12 characters.
// Inline: four fields of every line pass through it, and a call each cost a
// fifth of the printing.
[[gnu::always_inline]] inline char* PutField(char* at, int32_t value, char after) {
  if (static_cast<uint32_t>(value) < kSmallNumbers.size()) {
    const TSmallNumber& number = kSmallNumbers[value];
    std::memcpy(at, number.text, sizeof number.text);
    at += number.size;
  } else {
    at = std::to_chars(at, at + 11, value).ptr;
  }
  *at++ = after;
  return at;
}

// "00" to "99": the last four digits of a tick, two at a time.
constexpr std::array<std::array<char, 2>, 100> kDigitPairs = [] {
  std::array<std::array<char, 2>, 100> table{};
  for (int value = 0; value < 100; ++value)
    table[value] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  return table;
}();

// A tick field, and the text it had on the line before: the notes of a
// chord start together and mostly end together, so that each tick is
// formatted once for the chord. A tick of five digits or more is its digits
// above the last four, kept from the tick formatted before when they are
// the same (a bar's ticks mostly share them), then the last four from the
// table of pairs: a whole conversion of every tick of a played file cost a
// quarter of the listing.
class CTickField {
 public:
  char* Put(char* at, int32_t tick) {
    if (m_size != 0 && tick == m_tick) {
      std::memcpy(at, m_text, sizeof m_text);
      return at + m_size;
    }
    char* end = tick < kLowSpan ? PutField(at, tick, '\t') : PutLarge(at, tick);
    m_tick = tick;
    m_size = static_cast<size_t>(end - at);
    std::memcpy(m_text, at, sizeof m_text);
    return end;
  }

 private:
  static constexpr int32_t kLowSpan = 10000;

  char* PutLarge(char* at, int32_t tick) {
    const auto value = static_cast<uint32_t>(tick);
    const uint32_t high = value / kLowSpan;
    const uint32_t low = value % kLowSpan;
    if (high != m_high) {
      m_high = high;
      m_highSize = static_cast<size_t>(
          std::to_chars(m_highText, m_highText + sizeof m_highText, high).ptr - m_highText);
    }
    std::memcpy(at, m_highText, sizeof m_highText);
    at += m_highSize;
    std::memcpy(at, kDigitPairs[low / 100].data(), 2);
    std::memcpy(at + 2, kDigitPairs[low % 100].data(), 2);
    at[4] = '\t';
    return at + 5;
  }

  int32_t m_tick = 0;
  size_t m_size = 0;  // 0 before the first line
  char m_text[16] = {};
  uint32_t m_high = 0;  // 0 before the first tick of five digits
  size_t m_highSize = 0;
  char m_highText[8] = {};  // at most six digits: INT32_MAX / kLowSpan
};

// The lines in one buffer, written in pieces of about 128 kilobytes: the
// buffer is fresh memory, faulted in a page at a time, and a megabyte of it
// cost more than the writes it spared.
class CLinePrinter {
 public:
  explicit CLinePrinter(std::ostream& out) : m_out(out), m_buffer(kFlushAt + kLineMax, '\0') {}
  CLinePrinter(const CLinePrinter&) = delete;
  CLinePrinter& operator=(const CLinePrinter&) = delete;
  ~CLinePrinter() { m_out.write(m_buffer.data(), m_at - m_buffer.data()); }

  void Put(const TNoteLine& n) {
    char* at = m_at;
    at = PutField(at, n.track, '\t');
    at = PutField(at, n.channel, '\t');
    at = PutField(at, n.key, '\t');
    at = m_on.Put(at, n.onTick);
    at = m_off.Put(at, n.offTick);
    at = PutField(at, n.velocity, '\n');
    if (static_cast<size_t>(at - m_buffer.data()) >= kFlushAt) {
      m_out.write(m_buffer.data(), at - m_buffer.data());
      at = m_buffer.data();
    }
    m_at = at;
  }

 private:
  static constexpr size_t kFlushAt = size_t{128} << 10;
  // Six fields of at most 12 characters; a tick's copy reads and writes 16.
  static constexpr size_t kLineMax = 6 * 12 + 4;
  std::ostream& m_out;
  std::string m_buffer;
  char* m_at = m_buffer.data();
  CTickField m_on;
  CTickField m_off;
};

}  // namespace

void PrintNotes(const std::vector<TNoteLine>& notes, std::ostream& out) {
  CLinePrinter printer(out);
  for (const TNoteLine& n : notes) printer.Put(n);
}

void PrintModelNotes(const CMidi& midi, std::ostream& out) {
  std::vector<std::vector<TTrackWalk>> parts = StartWalks(midi);
  if (!BarsFollowInTime(parts)) {
    PrintNotes(CollectNotes(midi), out);
    return;
  }
  // Each bar is printed once sorted: the list of a large file, as large as
  // a tenth of its model, is never made.
  CLinePrinter printer(out);
  TBar bar;
  std::vector<TNoteLine> notes;
  TSortRoom room;
  for (std::vector<TTrackWalk>& walks : parts) {
    while (AppendNextBar(walks, bar, notes)) {
      SortLines(notes, 0, room);
      for (const TNoteLine& n : notes) printer.Put(n);
      notes.clear();
    }
  }
}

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

// A track's walk along its measures, and the track's number in the list.
struct TTrackWalk {
  const CMidiMeasure* measure;
  int32_t number;
};

// An event of the bar being collected, with what its line needs of its measure.
struct TBarEvent {
  const CMidiTrackEvent* event;
  int32_t barStart;
  int32_t track;
};

// The events of a large file lie far beyond the caches, a few dozen to a bar
// and track: the bar's events of all tracks are walked as one list, so that
// each is asked for well ahead of its turn across the measures' borders.
void AppendBarNotes(const std::vector<TBarEvent>& bar, std::vector<TNoteLine>& notes) {
  constexpr size_t kAhead = 32;
  for (size_t i = 0; i < bar.size(); ++i) {
    if (i + kAhead < bar.size()) __builtin_prefetch(bar[i + kAhead].event);
    const CMidiTrackEvent* event = bar[i].event;
    // Only notes have the note-on status (their note-offs have their own):
    // the status is read instead of a cast per event.
    if (event->GetStatus() != nv::midi_status::kNoteOn) continue;
    const auto* note = static_cast<const CMidiNote*>(event);
    if (note->GetTiePrev() || note->IsGenerated()) continue;
    const int32_t on = bar[i].barStart + note->GetTime();
    notes.push_back({bar[i].track, on, on + note->GetTotalDuration(),
                     static_cast<int8_t>(note->GetChannel()), static_cast<int8_t>(note->GetKey()),
                     static_cast<int8_t>(note->GetVelocity())});
  }
}

}  // namespace

std::vector<TNoteLine> CollectNotes(const CMidi& midi) {
  std::vector<std::vector<TTrackWalk>> parts;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    std::vector<TTrackWalk>& walks = parts.emplace_back();
    for (int32_t t = 0; t < part->GetTrackCount(); ++t)
      walks.push_back(
          {part->GetTrack(t)->GetFirstMeasure(), part->GetTrack(t)->GetGlobalIndex() + 1});
  }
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
  // A part's tracks are walked bar by bar: bars follow one another in time,
  // so that only each bar's notes need sorting, and the events are met in
  // about the order a file read made them. Parts that play at once (a
  // format 2 file) or a note outside its bar leave the bars out of order:
  // then the whole list is sorted.
  bool inOrder = true;
  std::vector<TBarEvent> bar;
  for (std::vector<TTrackWalk>& walks : parts) {
    for (bool more = true; more;) {
      more = false;
      bar.clear();
      for (TTrackWalk& walk : walks) {
        if (!walk.measure) continue;
        more = true;
        const int32_t start = walk.measure->GetStart();
        for (const CMidiTrackEvent* event : walk.measure->GetEvents())
          bar.push_back({event, start, walk.number});
        walk.measure = walk.measure->GetNextMeasure();
      }
      const size_t barStart = notes.size();
      AppendBarNotes(bar, notes);
      if (barStart == notes.size()) continue;
      const auto barBegin = notes.begin() + static_cast<std::ptrdiff_t>(barStart);
      std::sort(barBegin, notes.end(), TComesBefore());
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
char* PutField(char* at, int32_t value, char after) {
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

// A tick field and the text it had on the line before: the notes of a chord
// start together and mostly end together, so that each tick is formatted
// once for the chord.
class CTickField {
 public:
  char* Put(char* at, int32_t tick) {
    if (m_size == 0 || tick != m_tick) {
      char* end = PutField(at, tick, '\t');
      m_tick = tick;
      m_size = static_cast<size_t>(end - at);
      std::memcpy(m_text, at, sizeof m_text);
      return end;
    }
    std::memcpy(at, m_text, sizeof m_text);
    return at + m_size;
  }

 private:
  int32_t m_tick = 0;
  size_t m_size = 0;  // 0 before the first line
  char m_text[16] = {};
};

}  // namespace

void PrintNotes(const std::vector<TNoteLine>& notes, std::ostream& out) {
  // Formatted into one buffer and written in pieces of about a megabyte.
  constexpr size_t kFlushAt = size_t{1} << 20;
  // Six fields of at most 12 characters; a tick's copy reads and writes 16.
  constexpr size_t kLineMax = 6 * 12 + 4;
  std::string buffer(kFlushAt + kLineMax, '\0');
  char* at = buffer.data();
  CTickField on;
  CTickField off;
  for (const TNoteLine& n : notes) {
    at = PutField(at, n.track, '\t');
    at = PutField(at, n.channel, '\t');
    at = PutField(at, n.key, '\t');
    at = on.Put(at, n.onTick);
    at = off.Put(at, n.offTick);
    at = PutField(at, n.velocity, '\n');
    if (static_cast<size_t>(at - buffer.data()) >= kFlushAt) {
      out.write(buffer.data(), at - buffer.data());
      at = buffer.data();
    }
  }
  out.write(buffer.data(), at - buffer.data());
}

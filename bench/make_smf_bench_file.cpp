// make_smf_bench_file OUT MEGABYTES: writes a large format-1 standard MIDI
// file for smf_read_bench, of at least the size asked: a conductor track
// (tempo and key changes, markers) and 15 instrument tracks of 4/4 bars,
// each beat a three-note chord, an expression controller and two pitch
// bends; lyrics on the first instrument track, system exclusive messages on
// the second, drums on channel 10. Channel events use running status, as
// the files of most programs do.
// make_smf_bench_file --played OUT MEGABYTES: a file as a sequencer writes
// a played song, with what the grid file above lacks: onsets a few ticks
// off the beat, chords held over the next one, a bass key struck again
// before its note-off, notes held across bar lines, a drum track whose
// hi-hat strikes again before its note-off, sustain pedal, modulation,
// pitch-bend sweeps and channel aftertouch, program changes along the song,
// lyrics, text and system exclusive messages, and a conductor track with a
// tempo map, time signature changes (a 2/4 bar now and then), key
// signatures and markers. Half the tracks end notes with note-offs, half
// with note-ons of velocity 0. The same arguments give the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "midi/model/midi_byte_stream.h"
#include "platform/file_io.h"

namespace {

constexpr int kDivision = 480;
constexpr int kBeatsPerBar = 4;
constexpr int kInstrumentTracks = 15;

// One track chunk's events as they are appended in time order.
class CTrackBody {
 public:
  void Channel(int64_t tick, uint8_t status, std::initializer_list<uint8_t> data) {
    Delta(tick);
    if (status != m_runningStatus) m_out.WriteByte(status);
    m_runningStatus = status;
    for (uint8_t byte : data) m_out.WriteByte(byte);
  }
  void Meta(int64_t tick, uint8_t type, const std::vector<uint8_t>& body) {
    Delta(tick);
    m_out.WriteByte(0xFF);
    m_out.WriteByte(type);
    m_out.WriteVarLen(static_cast<uint32_t>(body.size()));
    m_out.WriteBytes(body);
    // Other readers end running status at a meta or system exclusive event.
    m_runningStatus = 0;
  }
  // A meta or system exclusive event whose bytes after the status are
  // ready: type and length as well for a meta event, the length for the
  // other.
  void Framed(int64_t tick, uint8_t status, const std::vector<uint8_t>& bytes) {
    Delta(tick);
    m_out.WriteByte(status);
    m_out.WriteBytes(bytes);
    m_runningStatus = 0;
  }
  void SysEx(int64_t tick, const std::vector<uint8_t>& body) {
    Delta(tick);
    m_out.WriteByte(0xF0);
    m_out.WriteVarLen(static_cast<uint32_t>(body.size()));
    m_out.WriteBytes(body);
    m_runningStatus = 0;
  }
  // A data byte of the channel event just begun.
  void Raw(uint8_t byte) { m_out.WriteByte(byte); }
  size_t GetSize() const { return m_out.GetSize(); }
  const std::vector<uint8_t>& GetBytes() const { return m_out.GetBytes(); }

 private:
  void Delta(int64_t tick) {
    m_out.WriteVarLen(static_cast<uint32_t>(tick - m_lastTick));
    m_lastTick = tick;
  }
  CMidiByteWriter m_out;
  int64_t m_lastTick = 0;
  uint8_t m_runningStatus = 0;
};

std::vector<uint8_t> Text(const std::string& text) {
  return {text.begin(), text.end()};
}

void WriteConductorBar(CTrackBody& track, int bar, int64_t start) {
  if (bar == 0) {
    track.Meta(start, 0x03, Text("Benchmark"));
    track.Meta(start, 0x58, {4, 2, 24, 8});
  }
  if (bar % 4 == 0) {
    const uint32_t tempo = 400000 + static_cast<uint32_t>(bar % 40) * 5000;
    track.Meta(start, 0x51,
               {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                static_cast<uint8_t>(tempo)});
  }
  if (bar % 16 == 0) track.Meta(start, 0x59, {static_cast<uint8_t>((bar / 16) % 15 - 7), 0});
  if (bar % 32 == 0) track.Meta(start, 0x06, Text("Section " + std::to_string(bar / 32 + 1)));
}

void WriteInstrumentBar(CTrackBody& track, int index, int bar, int64_t start) {
  // Track 10 plays on channel 10, the drums.
  const int channel = index;
  const uint8_t noteOn = static_cast<uint8_t>(0x90 | channel);
  if (bar == 0) {
    track.Meta(start, 0x03, Text("Track " + std::to_string(index + 1)));
    track.Channel(start, static_cast<uint8_t>(0xC0 | channel), {static_cast<uint8_t>(index * 7)});
    track.Channel(start, static_cast<uint8_t>(0xB0 | channel), {7, 100});
  }
  if (index == 1 && bar % 8 == 0) track.SysEx(start, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
  for (int beat = 0; beat < kBeatsPerBar; ++beat) {
    const int64_t at = start + int64_t{beat} * kDivision;
    const uint8_t root = static_cast<uint8_t>(36 + (bar * 5 + beat * 2 + index * 3) % 48);
    const uint8_t chord[] = {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)};
    track.Channel(at, static_cast<uint8_t>(0xB0 | channel),
                  {11, static_cast<uint8_t>(64 + (bar + beat) % 64)});
    for (uint8_t key : chord)
      track.Channel(at, noteOn, {key, static_cast<uint8_t>(70 + beat * 10)});
    if (index == 0) track.Meta(at, 0x05, Text(beat % 2 ? "la" : "lo"));
    const uint8_t bend = static_cast<uint8_t>(0x40 + (bar + beat) % 32);
    track.Channel(at, static_cast<uint8_t>(0xE0 | channel), {0, bend});
    track.Channel(at + kDivision / 2, static_cast<uint8_t>(0xE0 | channel), {0, 0x40});
    for (uint8_t key : chord) track.Channel(at + kDivision * 3 / 4, noteOn, {key, 0});
  }
}

// Writes the header and the track chunks.
int WriteFile(const char* out, const std::vector<const CTrackBody*>& bodies, int bars) {
  CMidiByteWriter file;
  file.WriteString("MThd");
  file.WriteBE32(6);
  file.WriteBE16(1);
  file.WriteBE16(static_cast<uint16_t>(bodies.size()));
  file.WriteBE16(kDivision);
  for (const CTrackBody* track : bodies) {
    file.WriteString("MTrk");
    file.WriteBE32(static_cast<uint32_t>(track->GetSize()));
    file.WriteBytes(track->GetBytes());
  }
  std::string error;
  if (!nv::WriteFileAtomically(out, file.GetBytes().data(), file.GetSize(), &error)) {
    std::fprintf(stderr, "make_smf_bench_file: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes, %d bars of %zu tracks\n", out, file.GetSize(), bars, bodies.size());
  return 0;
}

// --- The played song.

// A deterministic stream of small numbers for the players' timing.
class CJitter {
 public:
  explicit CJitter(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
  int Next(int below) {
    m_state = m_state * 1664525u + 1013904223u;
    return static_cast<int>((m_state >> 8) % static_cast<uint32_t>(below));
  }

 private:
  uint32_t m_state;
};

// A played track: its events are made bar by bar, a note-off often in a
// later bar than its note-on, and go out in time order once no later bar
// can put an event before them.
class CPlayedTrack {
 public:
  CPlayedTrack(int index, uint8_t channel)
      : m_index(index), m_channel(channel), m_jitter(static_cast<uint32_t>(index + 1)) {}

  void Note(int64_t on, int64_t length, uint8_t key, uint8_t velocity) {
    Add(on, 1, static_cast<uint8_t>(0x90 | m_channel), {key, velocity});
    if (m_index % 2)
      Add(on + length, 0, static_cast<uint8_t>(0x80 | m_channel), {key, 64});
    else
      Add(on + length, 0, static_cast<uint8_t>(0x90 | m_channel), {key, 0});
  }
  void Channel(int64_t tick, uint8_t kind, std::initializer_list<uint8_t> data) {
    Add(tick, 1, static_cast<uint8_t>(kind | m_channel), data);
  }
  void Meta(int64_t tick, uint8_t type, const std::vector<uint8_t>& body) {
    TPending event{tick, 1, m_sequence++, 0xFF, {type}};
    AppendVarLen(event.bytes, static_cast<uint32_t>(body.size()));
    event.bytes.insert(event.bytes.end(), body.begin(), body.end());
    m_pending.push_back(std::move(event));
  }
  void SysEx(int64_t tick, const std::vector<uint8_t>& body) {
    TPending event{tick, 1, m_sequence++, 0xF0, {}};
    AppendVarLen(event.bytes, static_cast<uint32_t>(body.size()));
    event.bytes.insert(event.bytes.end(), body.begin(), body.end());
    m_pending.push_back(std::move(event));
  }
  int Jitter(int below) { return m_jitter.Next(below); }
  // Writes the events before `until`; at a tick note-offs go first.
  void Flush(int64_t until) {
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const TPending& a, const TPending& b) {
      if (a.tick != b.tick) return a.tick < b.tick;
      if (a.order != b.order) return a.order < b.order;
      return a.sequence < b.sequence;
    });
    size_t done = 0;
    for (; done < m_pending.size() && m_pending[done].tick < until; ++done) {
      const TPending& event = m_pending[done];
      if (event.status >= 0xF0) {
        m_body.Framed(event.tick, event.status, event.bytes);
      } else {
        m_body.Channel(event.tick, event.status, {});
        for (uint8_t byte : event.bytes) m_body.Raw(byte);
      }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
  }
  const CTrackBody& Body() const { return m_body; }
  CTrackBody& Body() { return m_body; }

 private:
  struct TPending {
    int64_t tick;
    int order;  // 0 for a note-off
    int64_t sequence;
    uint8_t status;
    std::vector<uint8_t> bytes;
  };
  static void AppendVarLen(std::vector<uint8_t>& out, uint32_t value) {
    CMidiByteWriter number;
    number.WriteVarLen(value);
    out.insert(out.end(), number.GetBytes().begin(), number.GetBytes().end());
  }
  void Add(int64_t tick, int order, uint8_t status, std::initializer_list<uint8_t> data) {
    m_pending.push_back({tick, order, m_sequence++, status, data});
  }

  int m_index;
  uint8_t m_channel;
  CJitter m_jitter;
  int64_t m_sequence = 0;
  std::vector<TPending> m_pending;
  CTrackBody m_body;
};

int PlayedBarBeats(int bar) {
  return bar % 32 == 31 ? 2 : 4;
}

void WritePlayedConductorBar(CPlayedTrack& track, int bar, int64_t start) {
  if (bar == 0) {
    track.Meta(start, 0x03, Text("Played song"));
    track.Meta(start, 0x01, Text("Recorded in one take"));
  }
  if (bar == 0 || PlayedBarBeats(bar) != PlayedBarBeats(bar - 1))
    track.Meta(start, 0x58, {static_cast<uint8_t>(PlayedBarBeats(bar)), 2, 24, 8});
  // A tempo map drawn by hand: a change each beat, slower at phrase ends.
  for (int beat = 0; beat < PlayedBarBeats(bar); ++beat) {
    const uint32_t tempo =
        480000 + static_cast<uint32_t>((bar * 4 + beat) % 24) * 2500 + (bar % 8 == 7 ? 40000u : 0u);
    track.Meta(start + int64_t{beat} * kDivision, 0x51,
               {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                static_cast<uint8_t>(tempo)});
  }
  if (bar % 16 == 0) track.Meta(start, 0x59, {static_cast<uint8_t>((bar / 16) % 15 - 7), 0});
  if (bar % 8 == 0) track.Meta(start, 0x06, Text("Rehearsal " + std::to_string(bar / 8 + 1)));
}

void WritePlayedDrumBar(CPlayedTrack& track, int bar, int64_t start) {
  const int sixteenths = PlayedBarBeats(bar) * 4;
  for (int i = 0; i < sixteenths; ++i) {
    const int64_t at = start + int64_t{i} * kDivision / 4 + track.Jitter(6);
    // The hi-hat rings past the next stroke on the same key.
    track.Note(at, kDivision / 4 + 20 + track.Jitter(30), 42,
               static_cast<uint8_t>(60 + (i % 4 == 0 ? 40 : track.Jitter(30))));
    if (i % 8 == 0) track.Note(at, 60, 36, 110);
    if (i % 8 == 4) track.Note(at, 90, 38, static_cast<uint8_t>(90 + track.Jitter(30)));
    if (i % 16 == 14) track.Note(at, kDivision * 2, 49, 100);
  }
}

void WritePlayedInstrumentBar(CPlayedTrack& track, int index, int bar, int64_t start) {
  if (bar == 0) {
    track.Meta(start, 0x03, Text("Player " + std::to_string(index + 1)));
    track.Channel(start, 0xB0, {7, static_cast<uint8_t>(90 + index)});
    track.Channel(start, 0xB0, {10, static_cast<uint8_t>(index * 8)});
  }
  if (bar % 16 == 0)
    track.Channel(start, 0xC0, {static_cast<uint8_t>((index * 7 + bar / 16) % 128)});
  if (index == 2 && bar % 8 == 0)
    track.SysEx(start, {0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, static_cast<uint8_t>(bar % 8),
                        0x0F, 0xF7});
  if (index == 1 && bar % 4 == 0)
    track.Meta(start, 0x01, Text("verse line " + std::to_string(bar)));
  if (index == 9) {
    WritePlayedDrumBar(track, bar, start);
    return;
  }
  const int beats = PlayedBarBeats(bar);
  // The sustain pedal goes down after the first beat and up before the bar
  // line.
  track.Channel(start + 20, 0xB0, {64, 127});
  track.Channel(start + int64_t{beats} * kDivision - 30, 0xB0, {64, 0});
  // Bass on the low key of the bar, held across the bar line.
  const auto bass = static_cast<uint8_t>(28 + (bar * 5 + index) % 12);
  track.Note(start + track.Jitter(8), int64_t{beats} * kDivision + kDivision / 2, bass, 96);
  for (int beat = 0; beat < beats; ++beat) {
    const int64_t at = start + int64_t{beat} * kDivision;
    const auto root = static_cast<uint8_t>(48 + (bar * 5 + beat * 2 + index * 3) % 24);
    // A pedal key struck each beat, held a beat and a half: struck again
    // before its note-off.
    track.Note(at + track.Jitter(8), kDivision * 3 / 2, static_cast<uint8_t>(root - 12), 80);
    // The chord is held over the next beat's onset.
    for (uint8_t key : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)})
      track.Note(at + track.Jitter(12), kDivision + 40 + track.Jitter(80), key,
                 static_cast<uint8_t>(60 + track.Jitter(50)));
    // A melody of eighths, legato.
    for (int eighth = 0; eighth < 2; ++eighth)
      track.Note(at + eighth * kDivision / 2 + track.Jitter(10), kDivision / 2 + track.Jitter(20),
                 static_cast<uint8_t>(72 + (bar * 3 + beat * 2 + eighth) % 14),
                 static_cast<uint8_t>(70 + track.Jitter(40)));
    track.Channel(at, 0xB0, {11, static_cast<uint8_t>(70 + (bar + beat) % 50)});
    if (beat % 2 == 0)
      track.Channel(at + 7, 0xB0, {1, static_cast<uint8_t>((bar * 4 + beat) % 64)});
    if (index % 3 == 0) {
      // A pitch-bend sweep up and back.
      for (int step = 0; step < 8; ++step) {
        const int value = 8192 + (step < 4 ? step : 8 - step) * 600;
        track.Channel(at + step * kDivision / 8, 0xE0,
                      {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)});
      }
    }
    if (index % 3 == 1)
      for (int step = 0; step < 4; ++step)
        track.Channel(at + step * kDivision / 4 + 3, 0xD0,
                      {static_cast<uint8_t>(40 + (beat * 4 + step) * 3 % 60)});
    if (index == 0) track.Meta(at + track.Jitter(8), 0x05, Text(beat % 2 ? "la " : "lo "));
  }
}

int WritePlayed(const char* out, size_t target) {
  CPlayedTrack conductor(-1, 0);
  std::vector<CPlayedTrack> instruments;
  for (int i = 0; i < kInstrumentTracks; ++i) instruments.emplace_back(i, static_cast<uint8_t>(i));
  size_t size = 0;
  int bar = 0;
  int64_t start = 0;
  for (; size < target; ++bar) {
    const int64_t next = start + int64_t{PlayedBarBeats(bar)} * kDivision;
    const auto write = [&](CPlayedTrack& track, auto&& make) {
      size -= track.Body().GetSize();
      make();
      track.Flush(next);
      size += track.Body().GetSize();
    };
    write(conductor, [&] { WritePlayedConductorBar(conductor, bar, start); });
    for (int i = 0; i < kInstrumentTracks; ++i)
      write(instruments[i], [&] { WritePlayedInstrumentBar(instruments[i], i, bar, start); });
    start = next;
  }
  // The last notes ring out before the end of track.
  const int64_t end = start + 4 * kDivision;
  conductor.Flush(end);
  conductor.Body().Meta(end, 0x2F, {});
  for (CPlayedTrack& track : instruments) {
    track.Flush(end);
    track.Body().Meta(end, 0x2F, {});
  }
  std::vector<const CTrackBody*> bodies{&conductor.Body()};
  for (const CPlayedTrack& track : instruments) bodies.push_back(&track.Body());
  return WriteFile(out, bodies, bar);
}

}  // namespace

int main(int argc, char** argv) {
  const bool played = argc == 4 && std::string(argv[1]) == "--played";
  if (played) ++argv, --argc;
  if (argc != 3 || std::atof(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: make_smf_bench_file [--played] OUT MEGABYTES\n");
    return 1;
  }
  const auto target = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
  if (played) return WritePlayed(argv[1], target);
  CTrackBody conductor;
  std::vector<CTrackBody> instruments(kInstrumentTracks);
  size_t size = 0;
  int bar = 0;
  for (; size < target; ++bar) {
    const int64_t start = int64_t{bar} * kBeatsPerBar * kDivision;
    size -= conductor.GetSize();
    WriteConductorBar(conductor, bar, start);
    size += conductor.GetSize();
    for (int i = 0; i < kInstrumentTracks; ++i) {
      size -= instruments[i].GetSize();
      WriteInstrumentBar(instruments[i], i, bar, start);
      size += instruments[i].GetSize();
    }
  }
  const int64_t end = int64_t{bar} * kBeatsPerBar * kDivision;
  conductor.Meta(end, 0x2F, {});
  for (CTrackBody& track : instruments) track.Meta(end, 0x2F, {});
  std::vector<const CTrackBody*> bodies{&conductor};
  for (const CTrackBody& track : instruments) bodies.push_back(&track);
  return WriteFile(argv[1], bodies, bar);
}

// make_smf_bench_file OUT MEGABYTES: writes a large format-1 standard MIDI
// file for smf_read_bench, of at least the size asked: a conductor track
// (tempo and key changes, markers) and 15 instrument tracks of 4/4 bars,
// each beat a three-note chord, an expression controller and two pitch
// bends; lyrics on the first instrument track, system exclusive messages on
// the second, drums on channel 10. Channel events use running status, as
// the files of most programs do.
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
  void SysEx(int64_t tick, const std::vector<uint8_t>& body) {
    Delta(tick);
    m_out.WriteByte(0xF0);
    m_out.WriteVarLen(static_cast<uint32_t>(body.size()));
    m_out.WriteBytes(body);
    m_runningStatus = 0;
  }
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

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

void WriteConductorBar(CTrackBody& track, int bar, int64_t start) {
  if (bar == 0) {
    track.Meta(start, 0x03, Text("Benchmark"));
    track.Meta(start, 0x58, {4, 2, 24, 8});
  }
  if (bar % 4 == 0) {
    const uint32_t tempo = 400000 + static_cast<uint32_t>(bar % 40) * 5000;
    track.Meta(start, 0x51, {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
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
    for (uint8_t key : chord) track.Channel(at, noteOn, {key, static_cast<uint8_t>(70 + beat * 10)});
    if (index == 0) track.Meta(at, 0x05, Text(beat % 2 ? "la" : "lo"));
    const uint8_t bend = static_cast<uint8_t>(0x40 + (bar + beat) % 32);
    track.Channel(at, static_cast<uint8_t>(0xE0 | channel), {0, bend});
    track.Channel(at + kDivision / 2, static_cast<uint8_t>(0xE0 | channel), {0, 0x40});
    for (uint8_t key : chord) track.Channel(at + kDivision * 3 / 4, noteOn, {key, 0});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atof(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: make_smf_bench_file OUT MEGABYTES\n");
    return 1;
  }
  const auto target = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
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

  CMidiByteWriter file;
  file.WriteString("MThd");
  file.WriteBE32(6);
  file.WriteBE16(1);
  file.WriteBE16(1 + kInstrumentTracks);
  file.WriteBE16(kDivision);
  const auto chunk = [&](const CTrackBody& track) {
    file.WriteString("MTrk");
    file.WriteBE32(static_cast<uint32_t>(track.GetSize()));
    file.WriteBytes(track.GetBytes());
  };
  chunk(conductor);
  for (const CTrackBody& track : instruments) chunk(track);
  std::string error;
  if (!nv::WriteFileAtomically(argv[1], file.GetBytes().data(), file.GetSize(), &error)) {
    std::fprintf(stderr, "make_smf_bench_file: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes, %d bars of 16 tracks\n", argv[1], file.GetSize(), bar);
  return 0;
}

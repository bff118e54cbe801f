#pragma once
// Standard MIDI files byte by byte, for the tests and the fuzz seeds: track
// chunks of (delta, bytes) events, the header in any form, unknown chunks,
// and the RIFF "RMID" wrapper. Nothing here checks what it writes, so that
// damaged files are as easy to make as sound ones.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace nv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes VarLen(uint32_t value) {
  Bytes groups{static_cast<uint8_t>(value & 0x7F)};
  while (value >>= 7) groups.insert(groups.begin(), static_cast<uint8_t>((value & 0x7F) | 0x80));
  return groups;
}

inline void AppendBE(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void AppendLE32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

inline void AppendId(Bytes& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// A chunk: id, big-endian length, body.
inline Bytes Chunk(const char* id, const Bytes& body) {
  Bytes out;
  AppendId(out, id);
  AppendBE(out, static_cast<uint32_t>(body.size()), 4);
  Append(out, body);
  return out;
}

// The events of one track chunk.
class SmfTrack {
 public:
  SmfTrack& Event(uint32_t delta, const Bytes& bytes) {
    Append(m_body, VarLen(delta));
    Append(m_body, bytes);
    return *this;
  }
  SmfTrack& NoteOn(uint32_t delta, int channel, int key, int velocity) {
    return Event(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                         static_cast<uint8_t>(velocity)});
  }
  SmfTrack& NoteOff(uint32_t delta, int channel, int key, int velocity = 0) {
    return Event(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key),
                         static_cast<uint8_t>(velocity)});
  }
  SmfTrack& Control(uint32_t delta, int channel, int controller, int value) {
    return Event(delta, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                         static_cast<uint8_t>(value)});
  }
  SmfTrack& Program(uint32_t delta, int channel, int program) {
    return Event(delta, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
  }
  // FF, type, length, body.
  SmfTrack& Meta(uint32_t delta, int type, const Bytes& body) {
    Bytes bytes{0xFF, static_cast<uint8_t>(type)};
    Append(bytes, VarLen(static_cast<uint32_t>(body.size())));
    Append(bytes, body);
    return Event(delta, bytes);
  }
  SmfTrack& Text(uint32_t delta, int type, const std::string& text) {
    return Meta(delta, type, Bytes(text.begin(), text.end()));
  }
  SmfTrack& Tempo(uint32_t delta, uint32_t microseconds) {
    return Meta(delta, 0x51,
                {static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
                 static_cast<uint8_t>(microseconds)});
  }
  // The denominator as its power of two.
  SmfTrack& TimeSignature(uint32_t delta, int numerator, int power) {
    return Meta(delta, 0x58, {static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), 24, 8});
  }
  SmfTrack& EndOfTrack(uint32_t delta = 0) { return Meta(delta, 0x2F, {}); }
  // Bytes as they are, without a delta time.
  SmfTrack& Raw(const Bytes& bytes) {
    Append(m_body, bytes);
    return *this;
  }
  const Bytes& Body() const { return m_body; }
  Bytes ChunkBytes() const { return Chunk("MTrk", m_body); }

 private:
  Bytes m_body;
};

// The header chunk; `length` other than 6 pads or cuts its body.
inline Bytes SmfHeader(int format, int tracks, int division, uint32_t length = 6) {
  Bytes body;
  AppendBE(body, static_cast<uint32_t>(format), 2);
  AppendBE(body, static_cast<uint32_t>(tracks), 2);
  AppendBE(body, static_cast<uint32_t>(division), 2);
  body.resize(length, 0);
  Bytes out;
  AppendId(out, "MThd");
  AppendBE(out, length, 4);
  Append(out, body);
  return out;
}

inline Bytes Smf(int format, int division, std::span<const SmfTrack> tracks) {
  Bytes out = SmfHeader(format, static_cast<int>(tracks.size()), division);
  for (const SmfTrack& track : tracks) Append(out, track.ChunkBytes());
  return out;
}

inline Bytes Smf(int format, int division, std::initializer_list<SmfTrack> tracks) {
  return Smf(format, division, std::span<const SmfTrack>(tracks.begin(), tracks.size()));
}

// A RIFF chunk (little-endian size), with the pad byte after an odd body
// when asked.
inline Bytes RiffChunk(const char* id, const Bytes& body, bool pad = true) {
  Bytes out;
  AppendId(out, id);
  AppendLE32(out, static_cast<uint32_t>(body.size()));
  Append(out, body);
  if (pad && body.size() % 2 == 1) out.push_back(0);
  return out;
}

// "RIFF", size, the form type, then the chunks.
inline Bytes Riff(const char* form, std::initializer_list<Bytes> chunks) {
  Bytes body;
  AppendId(body, form);
  for (const Bytes& chunk : chunks) Append(body, chunk);
  Bytes out;
  AppendId(out, "RIFF");
  AppendLE32(out, static_cast<uint32_t>(body.size()));
  Append(out, body);
  return out;
}

// A file with a bit of everything a file can hold: format 1 as three
// tracks, any other format as the same kinds of events merged into one.
inline Bytes RichSmf(int format) {
  SmfTrack conductor;
  conductor.Text(0, 3, "Song")
      .Tempo(0, 500000)
      .TimeSignature(0, 4, 2)
      .Meta(0, 0x59, {0xFE, 0})
      .Meta(0, 0x54, {1, 2, 3, 4, 5})
      .Text(0, 2, "(c) us")
      .Text(960, 6, "Verse")
      .Tempo(0, 400000)
      .TimeSignature(960, 3, 2)
      .EndOfTrack(720);
  SmfTrack piano;
  piano
      .Text(0, 4, "Keys")  // before any channel: its own text
      .Program(0, 0, 1)
      .Meta(0, 0x20, {0})
      .Text(0, 4, "Grand")  // after a channel prefix: names the instrument
      .Control(0, 0, 7, 100)
      .Control(0, 0, 39, 5)
      .Control(0, 0, 64, 127)
      .NoteOn(0, 0, 60, 90)
      .NoteOn(0, 0, 64, 91)
      .NoteOn(0, 0, 67, 92)
      .Event(240, {0xE0, 0x00, 0x60})
      .Event(0, {0xA0, 64, 30})
      .NoteOff(240, 0, 64, 20)
      .NoteOff(0, 0, 67, 0)
      .Event(0, {0xD0, 40})
      .Text(0, 5, "la")
      .NoteOn(1200, 0, 72, 100)  // held over bar lines
      .NoteOff(0, 0, 60, 10)
      .Control(0, 0, 64, 0)
      .NoteOff(1000, 0, 72, 50)
      .EndOfTrack();
  SmfTrack drums;
  drums.Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Event(0, {0xF7, 0x02, 0xF3, 0x01})
      .NoteOn(0, 9, 36, 110)
      .NoteOn(120, 9, 36, 0)
      .NoteOn(0, 9, 38, 100)
      .NoteOff(120, 9, 38, 0)
      .Program(0, 9, 25)
      .NoteOn(0, 9, 42, 80)
      .NoteOff(60, 9, 42, 0)
      .Meta(0, 0x7F, {0x41, 0x10})
      .EndOfTrack(30);
  if (format == 1) return nv::test::Smf(1, 120, {conductor, piano, drums});
  // Format 0: the same events merged, in time order.
  return nv::test::Smf(0, 120,
                       {SmfTrack()
                            .Tempo(0, 500000)
                            .TimeSignature(0, 4, 2)
                            .Program(0, 0, 1)
                            .Meta(0, 0x20, {0})
                            .Text(0, 4, "Grand")
                            .NoteOn(0, 0, 60, 90)
                            .Event(0, {0xF0, 0x03, 0x01, 0x02, 0xF7})
                            .NoteOn(0, 9, 36, 110)
                            .NoteOn(120, 9, 36, 0)
                            .Control(0, 0, 1, 64)
                            .Control(0, 0, 33, 3)
                            .Text(0, 5, "lo")
                            .NoteOff(1500, 0, 60, 33)
                            .EndOfTrack(10)});
}

}  // namespace nv::test

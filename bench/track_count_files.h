#pragma once
// Standard MIDI files of the two shapes that once took time out of
// proportion to their notes: many tracks of one note each, and one track of
// very many notes. Written as another program would write them (format 1,
// a tempo track first, running status within a track).
#include <cstdint>
#include <vector>

#include "support/smf_builder.h"

namespace nv::bench {

inline constexpr int kTrackCountDivision = 480;

// `tracks` instrument tracks after the tempo track, each one quarter note
// at the start on its own channel and key.
inline std::vector<uint8_t> ManyTrackSmf(int tracks) {
  std::vector<uint8_t> file = test::SmfHeader(1, tracks + 1, kTrackCountDivision);
  test::Append(file, test::SmfTrack().Tempo(0, 500000).EndOfTrack().ChunkBytes());
  for (int t = 0; t < tracks; ++t) {
    const int channel = t % 16 == 9 ? 0 : t % 16;
    const int key = 36 + t % 48;
    test::Append(file, test::SmfTrack()
                           .NoteOn(0, channel, key, 90)
                           .NoteOff(kTrackCountDivision, channel, key)
                           .EndOfTrack()
                           .ChunkBytes());
  }
  return file;
}

// One track of `notes` sixteenth notes climbing and falling an octave.
inline std::vector<uint8_t> LongTrackSmf(int notes) {
  test::SmfTrack track;
  track.Tempo(0, 500000);
  for (int n = 0; n < notes; ++n) {
    const int key = 60 + (n % 24 < 12 ? n % 12 : 12 - n % 12);
    track.NoteOn(0, 0, key, 90).NoteOff(kTrackCountDivision / 4, 0, key);
  }
  track.EndOfTrack();
  return test::Smf(0, kTrackCountDivision, {track});
}

}  // namespace nv::bench

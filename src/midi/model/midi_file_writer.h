#pragma once
// Writing a MIDI model as a standard MIDI file of format 0 (all tracks in
// one chunk) or 1 (one chunk per track, the master track first), plain or
// wrapped in a RIFF "RMID" file. The file is built whole in memory, the
// header last, and then replaces the target at once. The bars of a part
// with a score twin are written in their play order, repeats and jumps
// unfolded, so that the file sounds as the score is played; a part without
// one is written as stored. Every event carries its full status byte.
//
// Two modes: for playback, and for notation programs, which leaves out the
// events note groups generated and writes notated times and velocities.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/midi_byte_stream.h"

class CMidi;
class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiSystem;
struct TPlayEventRef;

class CMidiFileWriter {
 public:
  // The largest division the header's 15 bits hold.
  static constexpr int32_t kMaxDivision = 0x7FFF;

  explicit CMidiFileWriter(CMidi& midi) : m_midi(midi) {}

  // Builds the file in the model's file format (0, else 1). False, with the
  // reason in `error`, when the model cannot be written.
  bool Build(bool forNotation, bool riff, std::string* error = nullptr);
  const std::vector<uint8_t>& GetBytes() const { return m_out.GetBytes(); }
  // Builds the file and replaces the target with it (a failed save leaves
  // the old file); false with the reason in `error`.
  bool Save(bool forNotation, const std::string& path, bool riff, std::string* error = nullptr);

  // The tracks a file holds, in file order: the first part's master track,
  // then every other track of every part in part and track order. The
  // master tracks of the other parts are left out, except where a part has
  // no other track (a pattern of a format-2 file): that one holds music.
  static std::vector<CMidiTrack*> FileTracks(const CMidi& midi);

 private:
  // One MTrk chunk being written.
  struct TChunk {
    size_t offset = 0;
    int32_t lastTime = 0;
    // The channel of the channel prefix in effect (up to the next channel
    // event), -1 when none: an instrument name here names that channel.
    int32_t channel = -1;
    // The time of the end of track met last, -1 when none.
    int32_t endTime = -1;
  };
  // The notes (heads of tie chains) whose note-off is still to come.
  using TPending = std::vector<CMidiNote*>;

  void BeginChunk();
  // Notes still pending sound on to the end of the written range, then the
  // end of track closes the chunk.
  void EndChunk(std::vector<TPending*> pendingLists, int32_t rangeEnd);
  void WriteTrack(CMidiTrack* track);
  void WriteFormat0(const std::vector<CMidiTrack*>& tracks);
  // One step of an iterator: an event at its play time, or a bar marker
  // where the play order jumps. `barBefore` is the bar played just before
  // the step's bar.
  void WriteStep(const TPlayEventRef& position, int32_t time, const CMidiSystem* barBefore,
                 TPending& pending);
  void WriteEvent(const CMidiTrackEvent& event, int32_t time);
  // The note-off of every pending note's whole tie chain, at the time.
  void EndPendingNotes(TPending& pending, int32_t time);
  void WriteHeader(size_t offset, int32_t format, int32_t chunks);

  CMidi& m_midi;
  bool m_forNotation = false;
  int32_t m_timeKind = 0;
  CMidiByteWriter m_out;
  TChunk m_chunk;
  int32_t m_chunkCount = 0;
};

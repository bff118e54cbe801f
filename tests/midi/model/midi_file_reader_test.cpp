// Reading standard MIDI files made byte by byte: every refusal with its text
// and position, the wrappers and chunk layouts other programs write, and how
// events become notes, instruments, bars and tracks.
#include "midi/model/midi_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

using nv::test::Bytes;
using nv::test::CMidiTestDocument;
using nv::test::SmfTrack;

// A note as the model holds it: its tie chain's whole length, on its
// instrument's channel.
struct Note {
  int32_t track;  // global index
  int32_t channel;
  int32_t key;
  int32_t on;
  int32_t duration;
  int32_t velocity;
  int32_t release;
  bool operator==(const Note&) const = default;
};
void PrintTo(const Note& n, std::ostream* os) {
  *os << "{track " << n.track << ", ch " << n.channel << ", key " << n.key << ", on " << n.on
      << ", dur " << n.duration << ", vel " << n.velocity << ", rel " << n.release << "}";
}

std::vector<Note> NotesOf(const CMidi& midi) {
  std::vector<Note> notes;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
      const CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
      for (auto* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
        for (CMidiTrackEvent* e : m->GetEvents())
          if (auto* n = dynamic_cast<CMidiNote*>(e);
              n && !n->GetTiePrev() && n->GetStatus() == nv::midi_status::kNoteOn)
            notes.push_back({track->GetGlobalIndex(), n->GetChannel(), n->GetKey(),
                             n->GetAbsoluteTime(), n->GetTotalDuration(), n->GetVelocity(),
                             n->GetReleaseVelocity()});
    }
  return notes;
}

// The events of a track that are not notes or note-offs, in order.
std::vector<CMidiTrackEvent*> OtherEvents(const CMidiTrack* track) {
  std::vector<CMidiTrackEvent*> events;
  for (auto* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* e : m->GetEvents())
      if (!e->HasDuration() && !dynamic_cast<CMidiDurationEndEvent*>(e)) events.push_back(e);
  return events;
}

class MidiFileReaderTest : public ::testing::Test {
 protected:
  bool Read(const Bytes& bytes) { return reader_.ReadBytes(doc_.midi(), bytes); }
  CMidiTrack* Track(int32_t part, int32_t index) {
    return doc_.midi().GetPart(part)->GetTrack(index);
  }

  CMidiTestDocument doc_;
  CMidiFileReader reader_{"song.mid"};
};

// A sound file: two tracks, a tempo and time signature, notes and
// controllers on two channels.
Bytes SoundFile() {
  return nv::test::Smf(1, 96,
                       {SmfTrack().Tempo(0, 600000).TimeSignature(0, 3, 2).EndOfTrack(400),
                        SmfTrack()
                            .Text(0, 3, "Lead")
                            .Program(0, 0, 40)
                            .NoteOn(0, 0, 60, 90)
                            .Control(10, 0, 7, 100)
                            .NoteOff(86, 0, 60, 40)
                            .NoteOn(0, 1, 67, 70)
                            .Event(0, {0xE1, 0x00, 0x50})
                            .NoteOn(200, 1, 67, 0)
                            .EndOfTrack(10)});
}

TEST_F(MidiFileReaderTest, ASoundFileGivesItsNotesTracksAndBars) {
  ASSERT_TRUE(Read(SoundFile())) << reader_.DescribeError();
  EXPECT_EQ(reader_.GetResult().format, 1);
  EXPECT_EQ(reader_.GetResult().trackCount, 2);
  EXPECT_EQ(reader_.GetResult().division, 96);
  EXPECT_EQ(doc_.midi().GetDivision(), 96);
  ASSERT_EQ(doc_.midi().GetPartCount(), 1);
  ASSERT_EQ(doc_.midi().GetPart(0)->GetTrackCount(), 2);
  EXPECT_EQ(Track(0, 1)->GetName(), "Lead");
  EXPECT_EQ(NotesOf(doc_.midi()),
            (std::vector<Note>{{1, 0, 60, 0, 96, 90, 40}, {1, 1, 67, 96, 200, 70, 64}}));
  // 3/4 at 96 a quarter: bars of 288 ticks reach the last end of track.
  const CMidiPart* part = doc_.midi().GetPart(0);
  EXPECT_EQ(part->GetFirstSystem()->GetBarLength(), 288);
  EXPECT_EQ(part->GetSystemCount(), 2);
  EXPECT_EQ(Track(0, 0)->GetEndOfTrack()->GetAbsoluteTime(), 400);
  EXPECT_EQ(Track(0, 1)->GetEndOfTrack()->GetAbsoluteTime(), 306);
  EXPECT_TRUE(reader_.GetErrorText().empty());
  EXPECT_TRUE(reader_.DescribeWarning().empty());
}

struct ErrorCase {
  const char* name;
  Bytes bytes;
  const char* message;  // the text and position as the user is told them
};

TEST_F(MidiFileReaderTest, EveryDamageIsRefusedWithItsTextAndPosition) {
  const SmfTrack note = SmfTrack().NoteOn(0, 0, 60, 90).EndOfTrack(10);
  Bytes twoHeadersOneTrack = nv::test::SmfHeader(1, 2, 96);
  nv::test::Append(twoHeadersOneTrack, note.ChunkBytes());
  Bytes shortHeader = nv::test::SmfHeader(0, 1, 96, 5);
  nv::test::Append(shortHeader, note.ChunkBytes());
  Bytes cutChunk = nv::test::Smf(0, 96, {note});
  cutChunk.resize(cutChunk.size() - 2);

  const ErrorCase cases[] = {
      {"no bytes", Bytes(), "broken.mid: The MIDI file is empty."},
      {"seven bytes", Bytes(7, 'M'), "broken.mid: This is not a MIDI file."},
      {"RIFF of another form",
       nv::test::Riff("WAVE", {nv::test::RiffChunk("data", nv::test::Smf(0, 96, {note}))}),
       "broken.mid: Error while opening MIDI file at position 0xC"},
      {"RMID without data chunk",
       nv::test::Riff("RMID", {nv::test::RiffChunk("LIST", Bytes(12, 'x'))}),
       "broken.mid: Error while opening MIDI file at position 0x20"},
      {"header of 5 bytes", shortHeader, "broken.mid: This is not a MIDI file."},
      {"no header", note.ChunkBytes(), "broken.mid: This is not a MIDI file."},
      {"a track missing", twoHeadersOneTrack,
       "broken.mid: Wrong MIDI track header at position 0x1E"},
      {"chunk longer than the file", cutChunk,
       "broken.mid: Unexpected end of MIDI file at position 0x1C"},
      {"data byte first", nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0x3C, 0x40})}),
       "broken.mid: Wrong MIDI status byte at position 0x17"},
      {"system common status", nv::test::Smf(0, 96, {SmfTrack().Event(0, {0xF4, 0x01})}),
       "broken.mid: Wrong MIDI status byte at position 0x17"},
      {"meta body past the end",
       nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0xFF, 0x01, 0x10, 'a'})}),
       "broken.mid: Unexpected end of MIDI file at position 0x1B"},
      {"channel data cut", nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0x90, 0x3C})}),
       "broken.mid: Unexpected end of MIDI file at position 0x19"},
      {"note-off data cut", nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0x80, 0x3C})}),
       "broken.mid: Unexpected end of MIDI file at position 0x19"},
      {"note-on without data", nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0x90})}),
       "broken.mid: Unexpected end of MIDI file at position 0x18"},
      {"running-status note cut",
       nv::test::Smf(0, 96, {SmfTrack().Raw({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3C})}),
       "broken.mid: Unexpected end of MIDI file at position 0x1C"},
      {"delta of five bytes",
       nv::test::Smf(0, 96, {SmfTrack().Raw({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})}),
       "broken.mid: Wrong variable-length number in MIDI file at position 0x1E"},
      // A note with more bytes after it than its longest delta time reads
      // its data and delta from bytes checked once: a delta too long still
      // fails there, with or without running status.
      {"delta of five bytes after a note",
       nv::test::Smf(0, 96,
                     {SmfTrack().Raw({0x00, 0x90, 0x3C, 0x40, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80,
                                      0x3C, 0x40})}),
       "broken.mid: Wrong variable-length number in MIDI file at position 0x22"},
      {"delta of five bytes after a running-status note",
       nv::test::Smf(0, 96,
                     {SmfTrack().Raw({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00, 0x81, 0x80, 0x80,
                                      0x80, 0x00, 0x3C, 0x40})}),
       "broken.mid: Wrong variable-length number in MIDI file at position 0x24"},
      {"division 0", nv::test::Smf(0, 0, {note}),
       "broken.mid: The MIDI file counts 0 ticks per quarter note, so its events have no place in "
       "time at position 0xC."},
      {"SMPTE division", nv::test::Smf(0, 0xE728, {note}),
       "broken.mid: The MIDI file counts time in SMPTE frames; only files that count ticks per "
       "quarter note can be read at position 0xC."},
      {"time signature of no beats",
       nv::test::Smf(0, 96, {SmfTrack().NoteOn(0, 0, 60, 90).TimeSignature(0, 0, 2).EndOfTrack(9)}),
       "broken.mid: The MIDI file holds a time signature whose bars have no length, so its events "
       "have no place in time at position 0x1B."},
      {"time signature of 2^8 a beat", nv::test::Smf(0, 96, {SmfTrack().TimeSignature(0, 4, 8)}),
       "broken.mid: The MIDI file holds a time signature whose bars have no length, so its events "
       "have no place in time at position 0x17."},
      {"1/64 at 1 tick a quarter", nv::test::Smf(0, 1, {SmfTrack().TimeSignature(0, 1, 6)}),
       "broken.mid: The MIDI file holds a time signature whose bars have no length, so its events "
       "have no place in time at position 0x17."},
      {"delta of years", nv::test::Smf(0, 1, {SmfTrack().NoteOn(0x0FFFFFFF, 0, 60, 90)}),
       "broken.mid: The MIDI file is too long: its events reach beyond 100000 bars (or 2000000 "
       "measures over all tracks), the most a song can have at position 0x1A."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTestDocument doc;
    CMidiFileReader reader("broken.mid");
    EXPECT_FALSE(reader.ReadBytes(doc.midi(), c.bytes));
    EXPECT_EQ(reader.DescribeError(), c.message);
  }
}

TEST_F(MidiFileReaderTest, AFailedReadLeavesNoPartsButItsInstruments) {
  ASSERT_TRUE(Read(SoundFile()));
  Bytes damaged = SoundFile();
  damaged.resize(damaged.size() - 3);
  EXPECT_FALSE(Read(damaged));
  EXPECT_EQ(doc_.midi().GetPartCount(), 0);
  EXPECT_FALSE(doc_.instruments().GetInstruments().empty());
}

TEST_F(MidiFileReaderTest, ATrackWhoseTimeRunsPastTheLongestSongIsCutAndTheReadSaysSo) {
  SmfTrack runaway;
  runaway.NoteOn(0, 1, 50, 80).NoteOff(10, 1, 50);
  // Note-offs that close nothing place nothing, so only the time grows.
  for (int i = 0; i < 9; ++i) runaway.NoteOff(0x0FFFFFFF, 1, 50);
  runaway.NoteOn(0, 1, 52, 80).EndOfTrack(10);
  ASSERT_TRUE(Read(nv::test::Smf(
      1, 96, {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(500, 0, 60).EndOfTrack(), runaway})));
  EXPECT_EQ(reader_.GetResult().cutTracks, 1);
  EXPECT_EQ(reader_.GetErrorText(), "Event delta-time too big, track droped");
  EXPECT_EQ(reader_.DescribeWarning(),
            "\"song.mid\" was opened, but 1 of its tracks were cut short: a delta time ran past "
            "the longest time a song can have, and the rest of those tracks was left out.");
  EXPECT_EQ(NotesOf(doc_.midi()),
            (std::vector<Note>{{0, 0, 60, 0, 500, 90, 64}, {1, 1, 50, 0, 10, 80, 64}}));
  EXPECT_EQ(Track(0, 1)->GetEndOfTrack(), nullptr);
}

TEST_F(MidiFileReaderTest, TheLongestSongCountsTheMeasuresOfAllParts) {
  // Format 2: three parts of one track, each reaching its sixth bar (4/4 at
  // one tick a quarter: bars of 4 ticks). No part passes 10 bars, but the
  // third passes 12 measures in all.
  const SmfTrack pattern = SmfTrack().NoteOn(20, 0, 60, 90).NoteOff(1, 0, 60);
  const Bytes file = nv::test::Smf(2, 1, {pattern, pattern, pattern});
  reader_.SetSongLimits({10, 18});
  EXPECT_TRUE(Read(file)) << reader_.DescribeError();
  reader_.SetSongLimits({10, 12});
  EXPECT_FALSE(Read(file));
  EXPECT_EQ(reader_.GetErrorText(),
            "The MIDI file is too long: its events reach beyond 10 bars (or 12 measures over all "
            "tracks), the most a song can have.");
  reader_.SetSongLimits({5, 100});
  EXPECT_FALSE(Read(file));
}

TEST_F(MidiFileReaderTest, FilesOtherProgramsWriteAreRead) {
  const Bytes smf = SoundFile();
  const std::vector<Note> expected = [&] {
    CMidiTestDocument doc;
    CMidiFileReader reader("plain.mid");
    EXPECT_TRUE(reader.ReadBytes(doc.midi(), smf));
    return NotesOf(doc.midi());
  }();
  Bytes longHeader = nv::test::SmfHeader(1, 2, 96, 8);
  Bytes unknownChunk = nv::test::SmfHeader(1, 2, 96);
  {
    CMidiTestDocument doc;
    CMidiFileReader reader("plain.mid");
    // The tracks of the sound file, after its 14 header bytes.
    const Bytes tracks(smf.begin() + 14, smf.end());
    nv::test::Append(longHeader, tracks);
    const Bytes first(tracks.begin(), tracks.begin() + 8 + tracks[7]);
    const Bytes second(tracks.begin() + static_cast<long>(first.size()), tracks.end());
    nv::test::Append(unknownChunk, first);
    nv::test::Append(unknownChunk, nv::test::Chunk("XFIH", {1, 2, 3}));
    nv::test::Append(unknownChunk, second);
  }
  Bytes trailingZeros = smf;
  trailingZeros.resize(smf.size() + 64, 0);
  const Bytes oddList = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'u', 'n', 'e', 0};

  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"header of 8 bytes", longHeader},
      {"unknown chunk between tracks", unknownChunk},
      {"trailing zero bytes", trailingZeros},
      {"RMID, LIST before data",
       nv::test::Riff("RMID",
                      {nv::test::RiffChunk("LIST", Bytes(oddList.begin(), oddList.end() - 1)),
                       nv::test::RiffChunk("data", smf)})},
      {"RMID, odd LIST with its pad byte",
       nv::test::Riff("RMID", {nv::test::RiffChunk("LIST", Bytes(11, 'x')),
                               nv::test::RiffChunk("data", smf)})},
      {"RMID, odd LIST without pad byte",
       nv::test::Riff("RMID", {nv::test::RiffChunk("LIST", Bytes(11, 'x'), false),
                               nv::test::RiffChunk("data", smf)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTestDocument doc;
    CMidiFileReader reader("other.mid");
    ASSERT_TRUE(reader.ReadBytes(doc.midi(), c.bytes)) << reader.DescribeError();
    EXPECT_EQ(NotesOf(doc.midi()), expected);
  }
}

TEST_F(MidiFileReaderTest, AHeaderWithoutTracksGivesAModelWithoutParts) {
  ASSERT_TRUE(Read(nv::test::SmfHeader(1, 0, 480)));
  EXPECT_EQ(doc_.midi().GetPartCount(), 0);
  EXPECT_EQ(doc_.midi().GetDivision(), 480);
}

TEST_F(MidiFileReaderTest, FormatTwoGivesOnePartPerChunkInChunkOrder) {
  ASSERT_TRUE(Read(nv::test::Smf(2, 96,
                                 {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60),
                                  SmfTrack().NoteOn(0, 0, 62, 90).NoteOff(96, 0, 62),
                                  SmfTrack().NoteOn(0, 0, 64, 90).NoteOff(96, 0, 64)})));
  ASSERT_EQ(doc_.midi().GetPartCount(), 3);
  for (int32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(doc_.midi().GetPart(p)->GetTrackCount(), 1);
  }
  EXPECT_EQ(NotesOf(doc_.midi()),
            (std::vector<Note>{
                {0, 0, 60, 0, 96, 90, 64}, {1, 0, 62, 0, 96, 90, 64}, {2, 0, 64, 0, 96, 90, 64}}));
  EXPECT_EQ(doc_.midi().GetFileFormat(), 1);
  ASSERT_TRUE(Read(nv::test::Smf(0, 96, {SmfTrack().NoteOn(0, 0, 60, 90)})));
  EXPECT_EQ(doc_.midi().GetFileFormat(), 0);
}

TEST_F(MidiFileReaderTest, NotesOpenAndCloseAsStacksPerChannelAndKey) {
  ASSERT_TRUE(Read(
      nv::test::Smf(0, 96,
                    {SmfTrack()
                         .NoteOn(0, 0, 60, 90)
                         .NoteOn(10, 0, 60, 100)
                         .NoteOff(10, 0, 60, 30)  // closes the second
                         .NoteOff(20, 0, 60, 0)   // then the first, release 64 from a velocity of 0
                         .NoteOn(0, 0, 62, 50)
                         .NoteOn(15, 0, 62, 0)  // a note-on of velocity 0 closes too
                         .NoteOn(0, 3, 62, 70)  // open to the end: it lasts nothing
                         .EndOfTrack()})));
  EXPECT_EQ(NotesOf(doc_.midi()), (std::vector<Note>{{0, 0, 60, 0, 40, 90, 64},
                                                     {0, 0, 60, 10, 10, 100, 30},
                                                     {0, 0, 62, 40, 15, 50, 64},
                                                     {0, 3, 62, 55, 0, 70, 70}}));
}

// A track that ends without an end of track leaves its open note a note-off
// at its own start, not at the track's last event.
TEST_F(MidiFileReaderTest, ANoteThatNothingClosesLastsNothing) {
  ASSERT_TRUE(Read(nv::test::Smf(0, 96, {SmfTrack().NoteOn(0, 0, 60, 90).Control(30, 0, 7, 100)})));
  const std::vector<Note> notes = NotesOf(doc_.midi());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].on, 0);
  EXPECT_EQ(notes[0].duration, 0);
  const auto* note = dynamic_cast<CMidiNote*>(Track(0, 0)->GetFirstMeasure()->GetEvents().front());
  ASSERT_NE(note, nullptr);
  ASSERT_NE(note->GetEndEvent(), nullptr);
  EXPECT_EQ(note->GetEndEvent()->GetAbsoluteTime(), 0);
}

TEST_F(MidiFileReaderTest, AnEndOfTrackClosesOnlyItsOwnTracksNotesWithTheirOwnVelocity) {
  ASSERT_TRUE(Read(nv::test::Smf(1, 96,
                                 {SmfTrack().NoteOn(0, 0, 48, 77).EndOfTrack(100),
                                  SmfTrack().NoteOn(0, 1, 50, 60).NoteOff(150, 1, 50, 20)})));
  EXPECT_EQ(NotesOf(doc_.midi()),
            (std::vector<Note>{{0, 0, 48, 0, 100, 77, 77}, {1, 1, 50, 0, 150, 60, 20}}));
  // A track without end of track has none.
  EXPECT_EQ(Track(0, 1)->GetEndOfTrack(), nullptr);
}

// Open notes and a pending MSB controller belong to the track that read
// them: another track on the same channel (or, in format 2, another tune)
// neither closes those notes nor joins that controller.
struct Span {
  int32_t track;  // global index
  int32_t key;
  int32_t start;
  int32_t end;
  bool operator==(const Span&) const = default;
};
void PrintTo(const Span& s, std::ostream* os) {
  *os << "{track " << s.track << ", key " << s.key << ", " << s.start << ".." << s.end << "}";
}
struct Control {
  int32_t track;  // global index
  int32_t controller;
  int32_t value;
  bool operator==(const Control&) const = default;
};
void PrintTo(const Control& c, std::ostream* os) {
  *os << "{track " << c.track << ", controller " << c.controller << " = " << c.value << "}";
}

TEST_F(MidiFileReaderTest, NoteOffsAndLsbControllersReachOnlyTheirOwnTrack) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<Span> notes;
    std::vector<Control> controls;
  };
  const Case cases[] = {
      {"two tracks overlap on one channel and key",
       nv::test::Smf(1, 96,
                     {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(100, 0, 60).EndOfTrack(),
                      SmfTrack().NoteOn(50, 0, 60, 80).NoteOff(100, 0, 60).EndOfTrack()}),
       {{0, 60, 0, 100}, {1, 60, 50, 150}},
       {}},
      {"a note-off of a track with no open note is passed over",
       nv::test::Smf(1, 96,
                     {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(100, 0, 60).EndOfTrack(),
                      SmfTrack().NoteOff(50, 0, 60).EndOfTrack(100)}),
       {{0, 60, 0, 100}},
       {}},
      {"format 2 tunes reuse a key from tick 0",
       nv::test::Smf(2, 96,
                     {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(48, 0, 60).EndOfTrack(),
                      SmfTrack().NoteOn(0, 0, 60, 70).NoteOff(96, 0, 60).EndOfTrack()}),
       {{0, 60, 0, 48}, {1, 60, 0, 96}},
       {}},
      {"an end of track closes its own open note, not the other tune's",
       nv::test::Smf(2, 96,
                     {SmfTrack().NoteOn(0, 0, 62, 90).EndOfTrack(30),
                      SmfTrack().NoteOn(10, 0, 62, 70).NoteOff(60, 0, 62).EndOfTrack()}),
       {{0, 62, 0, 30}, {1, 62, 10, 70}},
       {}},
      {"an LSB in another track at the same tick stays its own event",
       nv::test::Smf(1, 96,
                     {SmfTrack().Control(0, 0, 7, 100).NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60),
                      SmfTrack().Control(0, 0, 39, 5).Control(0, 0, 1, 20).Control(0, 0, 33, 9)}),
       {{0, 60, 0, 96}},
       {{0, 7, 100 * 128}, {1, 39, 5}, {1, 1, 20 * 128 + 9}}},
      {"one track closes the last opened note of a key first",
       nv::test::Smf(0, 96,
                     {SmfTrack()
                          .NoteOn(0, 0, 60, 90)
                          .NoteOn(10, 0, 60, 100)
                          .NoteOff(10, 0, 60)
                          .NoteOff(20, 0, 60)
                          .EndOfTrack()}),
       {{0, 60, 0, 40}, {0, 60, 10, 20}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Read(c.bytes)) << reader_.DescribeError();
    std::vector<Span> notes;
    for (const Note& n : NotesOf(doc_.midi()))
      notes.push_back({n.track, n.key, n.on, n.on + n.duration});
    EXPECT_EQ(notes, c.notes);
    std::vector<Control> controls;
    for (int32_t p = 0; p < doc_.midi().GetPartCount(); ++p)
      for (int32_t t = 0; t < doc_.midi().GetPart(p)->GetTrackCount(); ++t)
        for (CMidiTrackEvent* e : OtherEvents(Track(p, t)))
          if (auto* control = dynamic_cast<CMidiControlEvent*>(e))
            controls.push_back(
                {Track(p, t)->GetGlobalIndex(), control->GetController(), control->GetValue()});
    EXPECT_EQ(controls, c.controls);
  }
}

TEST_F(MidiFileReaderTest, ANoteHeldOverThousandsOfBarsBecomesOneChainWithItsNoteOffAtTheEnd) {
  // Linking each piece once walked the whole chain: a 20-byte file took
  // minutes. 4/4 at one tick a quarter: bars of 4 ticks.
  constexpr int32_t kBars = 10'000;
  ASSERT_TRUE(
      Read(nv::test::Smf(0, 1, {SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(4 * kBars, 0, 60)})));
  EXPECT_EQ(NotesOf(doc_.midi()), (std::vector<Note>{{0, 0, 60, 0, 4 * kBars, 90, 64}}));
  const CMidiTrack* track = Track(0, 0);
  int32_t pieces = 0;
  const CMidiNote* last = nullptr;
  for (auto* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* e : m->GetEvents())
      if (auto* n = dynamic_cast<CMidiNote*>(e)) {
        ++pieces;
        last = n;
      }
  EXPECT_EQ(pieces, kBars);
  ASSERT_NE(last, nullptr);
  ASSERT_NE(last->GetEndEvent(), nullptr);
  EXPECT_EQ(last->GetEndEvent()->GetAbsoluteTime(), 4 * kBars);
}

TEST_F(MidiFileReaderTest, NotesPlayedAcrossBarLinesBecomeChainsTheTrackCanEdit) {
  // 4/4 at 96 a quarter: bars of 384 ticks. Notes cross one and two bar
  // lines, end on one, overlap on their key and are struck again before
  // their note-off (drums), while the bars they reach already hold events
  // at their start of every rank (note-off, program, pedal, note).
  ASSERT_TRUE(Read(nv::test::Smf(0, 96,
                                 {SmfTrack()
                                      .NoteOn(300, 0, 60, 90)  // to 900: over two bar lines
                                      .NoteOn(50, 0, 60, 80)   // to 384: up to a bar line
                                      .NoteOn(0, 9, 38, 100)   // to 400
                                      .NoteOn(20, 9, 38, 110)  // to 400
                                      .NoteOff(14, 0, 60)
                                      .Control(0, 0, 64, 127)
                                      .Program(0, 0, 5)
                                      .NoteOn(0, 0, 67, 70)  // to 768
                                      .NoteOff(16, 9, 38)
                                      .NoteOff(0, 9, 38)
                                      .NoteOff(368, 0, 67)
                                      .Control(0, 0, 64, 0)
                                      .NoteOn(0, 0, 72, 60)  // to 900
                                      .NoteOff(132, 0, 60)
                                      .NoteOff(0, 0, 72)
                                      .EndOfTrack(10)})))
      << reader_.DescribeError();
  EXPECT_EQ(NotesOf(doc_.midi()), (std::vector<Note>{{0, 0, 60, 300, 600, 90, 64},
                                                     {0, 0, 60, 350, 34, 80, 64},
                                                     {0, 9, 38, 350, 50, 100, 64},
                                                     {0, 9, 38, 370, 30, 110, 64},
                                                     {0, 0, 67, 384, 384, 70, 64},
                                                     {0, 0, 72, 768, 132, 60, 64}}));
  CMidiTrack* track = Track(0, 0);
  // Every bar's list stands in sounding order as a sort would leave it.
  for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure()) {
    const TMidiEventList read = m->GetEvents();
    m->SortBySoundingTime();
    EXPECT_EQ(m->GetEvents(), read) << "bar at " << m->GetStart();
  }
  // Every chain's links are found: its pieces, and its head from its
  // note-off, at the last piece.
  std::vector<CMidiNote*> heads;
  for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* e : m->GetEvents())
      if (auto* n = dynamic_cast<CMidiNote*>(e); n && n->GetTieNext() && !n->GetTiePrev())
        heads.push_back(n);
  ASSERT_EQ(heads.size(), 3u);  // the long note and both drum strokes
  for (CMidiNote* head : heads) {
    EXPECT_EQ(head->GetEndEvent(), nullptr);
    EXPECT_EQ(head->GetTieNext()->GetTiePrev(), head);
    EXPECT_EQ(head->GetChainEndEvent()->GetChainHead(), head);
  }
  // Shortened to its own bar, the long note's pieces go with their links.
  ASSERT_TRUE(track->SetNoteDuration(heads[0], 10));
  EXPECT_EQ(heads[0]->GetTieNext(), nullptr);
  ASSERT_NE(heads[0]->GetEndEvent(), nullptr);
  EXPECT_EQ(heads[0]->GetEndEvent()->GetChainHead(), nullptr);
  EXPECT_EQ(NotesOf(doc_.midi())[0], (Note{0, 0, 60, 300, 10, 90, 64}));
}

// A piece of a tied note: its bar's start, its time in the bar, its length.
struct Piece {
  int32_t bar;
  int32_t time;
  int32_t duration;
  bool operator==(const Piece&) const = default;
};
void PrintTo(const Piece& p, std::ostream* os) {
  *os << "{bar " << p.bar << ", at " << p.time << ", dur " << p.duration << "}";
}

TEST_F(MidiFileReaderTest, APieceOfATiedNoteFillsItsBarWhateverTheBarsLengths) {
  // A quarter is 4 ticks; the master track turns 3/4 into 2/4 at 24 and
  // into 4/4 at 40: bars at 0, 12, 24, 32, 40 and 56. The notes end one to
  // three bar lines after they start, in bars of other lengths than their
  // first, or in the bar they start in.
  ASSERT_TRUE(Read(nv::test::Smf(
      1, 4,
      {SmfTrack().TimeSignature(0, 3, 2).TimeSignature(24, 2, 2).TimeSignature(16, 4, 2).EndOfTrack(
           0),
       SmfTrack()
           .NoteOn(6, 0, 60, 90)  // 6 to 30
           .NoteOn(7, 0, 62, 90)  // 13 to 23
           .NoteOn(7, 0, 64, 90)  // 20 to 45
           .NoteOff(3, 0, 62)
           .NoteOff(7, 0, 60)
           .NoteOn(4, 0, 65, 90)   // 34 to 42
           .Control(7, 0, 7, 100)  // the track reads the bar at 40
           .NoteOff(1, 0, 65)
           .NoteOff(3, 0, 64)
           .EndOfTrack(20)})))
      << reader_.DescribeError();
  std::map<int32_t, std::vector<Piece>> chains;
  for (CMidiMeasure* m = Track(0, 1)->GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* e : m->GetEvents())
      if (auto* n = dynamic_cast<CMidiNote*>(e))
        chains[n->GetKey()].push_back({m->GetStart(), n->GetTime(), n->GetDuration()});
  const std::map<int32_t, std::vector<Piece>> expected{
      {60, {{0, 6, 6}, {12, 0, 12}, {24, 0, 6}}},
      {62, {{12, 1, 10}}},
      {64, {{12, 8, 4}, {24, 0, 8}, {32, 0, 8}, {40, 0, 5}}},
      {65, {{32, 2, 6}, {40, 0, 2}}},
  };
  EXPECT_EQ(chains, expected);
}

TEST_F(MidiFileReaderTest, RunningStatusGoesOnAcrossMetaEvents) {
  ASSERT_TRUE(Read(nv::test::Smf(0, 96,
                                 {SmfTrack()
                                      .NoteOn(0, 2, 60, 90)
                                      .Text(0, 1, "between")
                                      .Raw({0x10, 0x40, 0x50})  // running note-on
                                      .Raw({0x20, 0x3C, 0x00})  // running note-off
                                      .Raw({0x20, 0x40, 0x00})
                                      .EndOfTrack()})));
  EXPECT_EQ(NotesOf(doc_.midi()),
            (std::vector<Note>{{0, 2, 60, 0, 48, 90, 64}, {0, 2, 64, 16, 64, 80, 64}}));
}

// System-exclusive (F0) and escape (F7) events are placed with their bytes,
// an empty body too, and leave the running status as it was.
TEST_F(MidiFileReaderTest, SystemExclusiveEventsKeepTheirBytesAndTheRunningStatus) {
  ASSERT_TRUE(Read(nv::test::Smf(0, 96,
                                 {SmfTrack()
                                      .NoteOn(0, 2, 60, 90)
                                      .Raw({0x00, 0xF0, 0x00})              // empty body
                                      .Raw({0x05, 0xF0, 0x02, 0x7E, 0xF7})  // two bytes
                                      .Raw({0x05, 0xF7, 0x02, 0xF3, 0x01})  // song select 1
                                      .Raw({0x06, 0x3C, 0x00})              // running note-off
                                      .EndOfTrack()})));
  EXPECT_EQ(NotesOf(doc_.midi()), (std::vector<Note>{{0, 2, 60, 0, 16, 90, 64}}));
  struct Body {
    int32_t tick;
    int32_t type;
    std::vector<uint8_t> bytes;
    bool operator==(const Body&) const = default;
  };
  std::vector<Body> bodies;
  for (CMidiTrackEvent* e : OtherEvents(Track(0, 0)))
    if (auto* body = dynamic_cast<CMidiSysExEvent*>(e))
      bodies.push_back({e->GetAbsoluteTime(), body->GetType(), body->GetBytes()});
  EXPECT_EQ(bodies,
            (std::vector<Body>{{0, 0xF0, {}}, {5, 0xF0, {0x7E, 0xF7}}, {10, 0xF3, {0x01}}}));
}

TEST_F(MidiFileReaderTest, AnLsbControllerJoinsItsMsbOnlyAtTheSameTick) {
  ASSERT_TRUE(Read(nv::test::Smf(0, 96,
                                 {SmfTrack()
                                      .Control(0, 0, 7, 100)
                                      .Control(0, 0, 39, 5)
                                      .Control(10, 0, 1, 20)
                                      .Control(5, 0, 33, 9)
                                      .EndOfTrack()})));
  std::vector<std::pair<int32_t, int32_t>> controls;
  for (CMidiTrackEvent* e : OtherEvents(Track(0, 0)))
    if (auto* c = dynamic_cast<CMidiControlEvent*>(e))
      controls.emplace_back(c->GetController(), c->GetValue());
  EXPECT_EQ(controls,
            (std::vector<std::pair<int32_t, int32_t>>{{7, 100 * 128 + 5}, {1, 20 * 128}, {33, 9}}));
}

TEST_F(MidiFileReaderTest, EveryChangeOfProgramStartsAnInstrumentOfItsChannel) {
  struct Case {
    const char* name;
    SmfTrack track;
    // The instruments made, in order: program and events on it.
    std::vector<std::pair<int32_t, int32_t>> instruments;
  };
  const Case cases[] = {
      {"controller before the change",
       SmfTrack().Control(0, 1, 7, 90).Program(10, 1, 5).NoteOn(0, 1, 60, 80).NoteOff(10, 1, 60),
       {{0, 1}, {5, 2}}},
      {"a change first",
       SmfTrack().Program(0, 1, 5).NoteOn(0, 1, 60, 80).NoteOff(10, 1, 60),
       {{0, 0}, {5, 2}}},
      {"a change to program 0 keeps the instrument",
       SmfTrack().Control(0, 1, 7, 90).Program(0, 1, 0),
       {{0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMidiTestDocument doc;
    CMidiFileReader reader("programs.mid");
    ASSERT_TRUE(reader.ReadBytes(doc.midi(), nv::test::Smf(0, 96, {c.track})));
    std::vector<std::pair<int32_t, int32_t>> instruments;
    for (const auto& i : doc.instruments().GetInstruments()) {
      EXPECT_EQ(i->GetChannel(), 1);
      instruments.emplace_back(i->GetProgram(), i->GetUseCount());
    }
    EXPECT_EQ(instruments, c.instruments);
  }
}

TEST_F(MidiFileReaderTest, ATimeSignaturePastHalfABarStartsTheNextBar) {
  struct Case {
    uint32_t tick;
    std::vector<int32_t> numerators;  // of the first three bars
  };
  // 4/4 at 96 a quarter: bars of 384 ticks, half a bar is 192.
  for (const Case& c : {Case{288, {4, 3, 3}}, Case{192, {3, 3, 3}}}) {
    SCOPED_TRACE(c.tick);
    CMidiTestDocument doc;
    CMidiFileReader reader("signatures.mid");
    ASSERT_TRUE(reader.ReadBytes(
        doc.midi(),
        nv::test::Smf(0, 96, {SmfTrack().TimeSignature(c.tick, 3, 2).EndOfTrack(900)})));
    std::vector<int32_t> numerators;
    for (const CMidiSystem* bar = doc.midi().GetPart(0)->GetFirstSystem();
         bar && numerators.size() < 3; bar = bar->GetNextSystem())
      numerators.push_back(bar->GetNumerator());
    EXPECT_EQ(numerators, c.numerators);
  }
}

TEST_F(MidiFileReaderTest, EventsAtOneTickAreReadTrackByTrack) {
  // Ids follow the reading order: at the start the tracks go in file order;
  // a track that was just read goes on before the others of its next time.
  struct Case {
    const char* name;
    std::vector<SmfTrack> tracks;
    std::string order;
  };
  const auto text = [](std::vector<std::pair<uint32_t, const char*>> events) {
    SmfTrack track;
    for (const auto& [delta, letter] : events) track.Text(delta, 1, letter);
    return track;
  };
  const Case cases[] = {
      {"two tracks", {text({{0, "a"}, {0, "b"}, {5, "d"}}), text({{0, "c"}, {5, "e"}})}, "abced"},
      // Enough tracks to be merged another way. Tracks go more than a
      // thousand ticks ahead, one from its first event on, and meet at 3000
      // a track that got there in shorter steps; tick 1030 lies round the
      // 1,024 ticks after tick 10.
      {"nine tracks, some far ahead",
       {text({{0, "a"}, {3000, "j"}}), text({{0, "b"}, {2500, "k"}, {500, "l"}}),
        text({{0, "c"}, {10, "m"}}), text({{0, "d"}, {10, "n"}}),
        text({{0, "e"}, {10, "o"}, {1020, "p"}}), text({{0, "f"}, {2000, "q"}}), text({{0, "g"}}),
        text({{0, "h"}, {10, "r"}}), text({{3000, "i"}})},
       "abcdefghronmpqklji"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Read(nv::test::Smf(1, 96, c.tracks)));
    std::vector<std::pair<int32_t, std::string>> read;
    for (int32_t t = 0; t < static_cast<int32_t>(c.tracks.size()); ++t)
      for (CMidiTrackEvent* e : OtherEvents(Track(0, t)))
        read.emplace_back(e->GetId(), e->GetText());
    std::sort(read.begin(), read.end());
    std::string order;
    for (const auto& [id, letters] : read) order += letters;
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(MidiFileReaderTest, AnEventReadAtTheTimeOfItsBarsLastGoesToItsRankAmongThatTimesEvents) {
  // At each tick the events come in another order than their rank: a
  // program change or pedal read after a note goes before it; a note read
  // after a text, and a bend or pressure read after a note, go behind.
  ASSERT_TRUE(Read(nv::test::Smf(0, 96,
                                 {SmfTrack()
                                      .NoteOn(0, 0, 60, 90)
                                      .Control(0, 0, 64, 127)
                                      .Program(0, 0, 5)
                                      .Event(0, {0xE0, 0x00, 0x40})
                                      .NoteOn(0, 0, 64, 90)
                                      .Text(10, 1, "x")
                                      .NoteOn(0, 0, 62, 90)
                                      .Event(0, {0xD0, 30})
                                      .NoteOff(10, 0, 60)
                                      .NoteOff(0, 0, 64)
                                      .NoteOff(0, 0, 62)
                                      .EndOfTrack()})))
      << reader_.DescribeError();
  std::vector<std::string> read;
  for (const CMidiTrackEvent* e : Track(0, 0)->GetFirstMeasure()->GetEvents()) {
    const auto* note = dynamic_cast<const CMidiNote*>(e);
    read.push_back(std::to_string(e->GetTime()) + (note ? " note " + std::to_string(note->GetKey())
                                                        : " " + std::to_string(e->GetStatus())));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"0 192", "0 176", "0 note 60", "0 224", "0 note 64",
                                            "10 255", "10 note 62", "10 208", "20 128", "20 128",
                                            "20 128", "20 255"}));
}

TEST_F(MidiFileReaderTest, InstrumentNamesNameAChannelsInstrumentOnlyUnderAPrefixAndOnlyOnce) {
  ASSERT_TRUE(Read(nv::test::Smf(
      1, 96,
      {SmfTrack().Text(0, 4, "Piano").NoteOn(0, 0, 60, 90).Text(0, 4, "Organ").NoteOff(10, 0, 60),
       SmfTrack().Program(0, 2, 48).Meta(0, 0x20, {2}).Text(0, 4, "Violins"),
       SmfTrack().Meta(0, 0x20, {2}).Text(0, 4, "Cellos")})));
  std::vector<std::string> texts;
  for (int32_t t = 0; t < 3; ++t)
    for (CMidiTrackEvent* e : OtherEvents(Track(0, t)))
      if (auto* name = dynamic_cast<CMidiInstrumentNameText*>(e))
        texts.push_back(name->GetString() + (name->GetInstrument() ? "@" : ""));
  // Without a prefix a name keeps its own text; the first name under a
  // prefix names the channel's instrument, a second one does not take it.
  EXPECT_EQ(texts, (std::vector<std::string>{"Piano", "Organ", "Violins@", "Cellos"}));
}

TEST_F(MidiFileReaderTest, CutAndFlippedFilesAreRefusedOrReadButNeverCrash) {
  const Bytes file = nv::test::Riff("RMID", {nv::test::RiffChunk("data", SoundFile())});
  for (size_t size = 0; size < file.size(); ++size) {
    CMidiTestDocument doc;
    CMidiFileReader reader("cut.mid");
    const Bytes cut(file.begin(), file.begin() + static_cast<long>(size));
    if (!reader.ReadBytes(doc.midi(), cut)) {
      EXPECT_FALSE(reader.DescribeError().empty()) << size;
    }
  }
  for (size_t bit = 0; bit < file.size() * 8; ++bit) {
    CMidiTestDocument doc;
    CMidiFileReader reader("flipped.mid");
    Bytes flipped = file;
    flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    if (!reader.ReadBytes(doc.midi(), flipped)) {
      EXPECT_FALSE(reader.DescribeError().empty()) << bit;
    }
  }
}

class MidiFileOnDiskTest : public nv::test::ScratchDirTest {
 protected:
  MidiFileOnDiskTest() : ScratchDirTest("midi_file_reader") {}
  std::string Write(const char* name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
};

TEST_F(MidiFileOnDiskTest, FilesAreCheckedBeforeTheyAreReadWhole) {
  CMidiTestDocument doc;
  {
    CMidiFileReader reader(Write("song.mid", SoundFile()));
    EXPECT_TRUE(reader.Read(doc.midi())) << reader.DescribeError();
    EXPECT_EQ(NotesOf(doc.midi()).size(), 2u);
  }
  {
    CMidiFileReader reader((dir_ / "missing.mid").string());
    EXPECT_FALSE(reader.Read(doc.midi()));
    EXPECT_EQ(reader.GetErrorText(), "MIDI File does not exist.");
  }
  {
    // A loop of links is there, but cannot be followed: the reason is the
    // system's, with the file's name.
    std::filesystem::create_symlink("loop.mid", dir_ / "loop.mid");
    const std::string loop = (dir_ / "loop.mid").string();
    CMidiFileReader reader(loop);
    EXPECT_FALSE(reader.Read(doc.midi()));
    EXPECT_EQ(reader.DescribeError(), "\"" + loop + "\": Too many levels of symbolic links");
  }
  {
    CMidiFileReader reader(Write("text.mid", Bytes(100, 'x')));
    EXPECT_FALSE(reader.Read(doc.midi()));
    EXPECT_EQ(reader.GetErrorText(), "This is not a MIDI file.");
  }
  {
    CMidiFileReader reader(Write("empty.mid", Bytes()));
    EXPECT_FALSE(reader.Read(doc.midi()));
    EXPECT_EQ(reader.DescribeError(), (dir_ / "empty.mid").string() + ": The MIDI file is empty.");
  }
  {
    // A sparse file beyond the limit costs no disk space.
    const std::string big = Write("huge.mid", SoundFile());
    std::filesystem::resize_file(big, CMidiFileReader::kMaxFileBytes + 1);
    CMidiFileReader reader(big);
    EXPECT_FALSE(reader.Read(doc.midi()));
    EXPECT_NE(reader.GetErrorText().find("is larger than the 256 MB allowed"), std::string::npos)
        << reader.GetErrorText();
  }
}

}  // namespace

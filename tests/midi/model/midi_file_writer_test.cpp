// Writing standard MIDI files: the chunks and header, full status bytes,
// ties across bar lines and across the jumps of the play order, notes that
// would be left sounding, the RIFF wrapper, saving over files, and reading
// back what was written.
#include "midi/model/midi_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "platform/byte_order.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

using nv::test::Bytes;
using nv::test::CMidiTestDocument;
using nv::test::SmfTrack;

// One event of a written chunk: its absolute time and its bytes from the
// status byte on.
struct Written {
  int32_t time;
  Bytes bytes;
  bool operator==(const Written&) const = default;
};
void PrintTo(const Written& w, std::ostream* os) {
  *os << w.time << ":";
  for (uint8_t b : w.bytes) *os << ' ' << std::hex << int{b} << std::dec;
}

struct Chunk {
  std::string id;
  Bytes body;
};

std::vector<Chunk> ChunksOf(const Bytes& file, size_t from = 0) {
  std::vector<Chunk> chunks;
  for (size_t at = from; at + 8 <= file.size();) {
    const uint32_t length = nv::GetBe32(&file[at + 4]);
    chunks.push_back(
        {std::string(file.begin() + static_cast<long>(at),
                     file.begin() + static_cast<long>(at + 4)),
         Bytes(file.begin() + static_cast<long>(at + 8),
               file.begin() + static_cast<long>(std::min(file.size(), at + 8 + length)))});
    at += 8 + length;
  }
  return chunks;
}

// The events of a track chunk; every event must carry its status byte.
std::vector<Written> EventsOf(const Bytes& body) {
  std::vector<Written> events;
  CMidiByteReader in(body);
  int32_t time = 0;
  while (!in.AtEnd() && !in.Failed()) {
    time += static_cast<int32_t>(in.ReadVarLen());
    const uint8_t status = in.ReadByte();
    EXPECT_TRUE(status & 0x80) << "an event without status byte at " << in.GetPosition();
    Bytes bytes{status};
    if (status == 0xFF) bytes.push_back(in.ReadByte());
    if (status >= 0xF0) {
      const uint32_t length = in.ReadVarLen();
      nv::test::Append(bytes, nv::test::VarLen(length));
      nv::test::Append(bytes, in.ReadBytes(length));
    } else {
      const int data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      nv::test::Append(bytes, in.ReadBytes(static_cast<size_t>(data)));
    }
    events.push_back({time, bytes});
  }
  EXPECT_FALSE(in.Failed());
  return events;
}

// The chunk's notes and their ends only: (time, status, key).
std::vector<Written> NoteEventsOf(const Bytes& body) {
  std::vector<Written> notes;
  for (const Written& w : EventsOf(body))
    if ((w.bytes[0] & 0xE0) == 0x80) notes.push_back({w.time, {w.bytes[0], w.bytes[1]}});
  return notes;
}

// Every event of every track as the file would hold it, with its absolute
// time: the model's content without its ids.
std::string EventListOf(const CMidi& midi) {
  std::ostringstream out;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p)
    for (int32_t t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
      const CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
      out << "track " << track->GetGlobalIndex() << " \"" << track->GetName() << "\"\n";
      for (auto* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
        for (CMidiTrackEvent* e : m->GetEvents()) {
          out << "  " << e->GetAbsoluteTime() << ':';
          for (uint8_t b : nv::test::WrittenBytes(*e)) out << ' ' << std::hex << int{b} << std::dec;
          out << '\n';
        }
    }
  return out.str();
}

Bytes Write(CMidi& midi, int32_t format, bool forNotation = false, bool riff = false) {
  midi.SetFileFormat(format);
  CMidiFileWriter writer(midi);
  EXPECT_TRUE(writer.Build(forNotation, riff));
  return writer.GetBytes();
}

class MidiFileWriterTest : public ::testing::Test {
 protected:
  CMidiTestDocument doc_;
};

TEST_F(MidiFileWriterTest, FormatOneWritesAChunkPerTrackAndFormatZeroOne) {
  CMidiPart* first = doc_.AddPart(2);
  CMidiTrack* a = doc_.AddTrack(first, "a");
  CMidiPart* second = doc_.AddPart(2);
  CMidiTrack* b = doc_.AddTrack(second, "b");
  CMidiInstrument* piano = doc_.Instrument(0);
  doc_.AddNote(a, 0, 100, 60, piano);
  doc_.AddNote(b, 240, 100, 64, piano);

  const Bytes format1 = Write(doc_.midi(), 1);
  std::vector<Chunk> chunks = ChunksOf(format1);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].id, "MThd");
  EXPECT_EQ(chunks[0].body, (Bytes{0, 1, 0, 3, 0, 120}));
  // The master track first (its time signature and end of track); the second
  // part's master track is not written.
  EXPECT_EQ(EventsOf(chunks[1].body),
            (std::vector<Written>{{0, {0xFF, 0x58, 4, 4, 2, 24, 8}}, {0, {0xFF, 0x2F, 0x00}}}));
  EXPECT_EQ(NoteEventsOf(chunks[2].body),
            (std::vector<Written>{{0, {0x90, 60}}, {100, {0x80, 60}}}));
  EXPECT_EQ(NoteEventsOf(chunks[3].body),
            (std::vector<Written>{{240, {0x90, 64}}, {340, {0x80, 64}}}));

  const Bytes format0 = Write(doc_.midi(), 0);
  chunks = ChunksOf(format0);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].body, (Bytes{0, 0, 0, 1, 0, 120}));
  const std::vector<Written> events = EventsOf(chunks[1].body);
  EXPECT_EQ(NoteEventsOf(chunks[1].body),
            (std::vector<Written>{
                {0, {0x90, 60}}, {100, {0x80, 60}}, {240, {0x90, 64}}, {340, {0x80, 64}}}));
  // One end of track, last, at the last event's time.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Written{340, {0xFF, 0x2F, 0x00}}));
  EXPECT_EQ(
      std::count_if(events.begin(), events.end(),
                    [](const Written& w) { return w.bytes[0] == 0xFF && w.bytes[1] == 0x2F; }),
      1);
}

TEST_F(MidiFileWriterTest, EventsAtOneTickFollowWithDeltaZeroEachWithItsStatus) {
  CMidiPart* part = doc_.AddPart(1);
  CMidiTrack* track = doc_.AddTrack(part);
  CMidiInstrument* piano = doc_.Instrument(2);
  doc_.AddNote(track, 30, 60, 60, piano);
  doc_.AddNote(track, 30, 60, 64, piano);
  const std::vector<Chunk> chunks = ChunksOf(Write(doc_.midi(), 1));
  const Bytes& body = chunks[2].body;
  // delta 30, 92 3C 40, delta 0, 92 40 40, delta 60, note-offs ...
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 9), (Bytes{30, 0x92, 60, 64, 0, 0x92, 64, 64, 60}));
  EXPECT_EQ(NoteEventsOf(body).size(), 4u);
}

TEST_F(MidiFileWriterTest, ANoteTiedOverABarLineIsOneNoteOnAndOneNoteOff) {
  CMidiPart* part = doc_.AddPart(3);
  CMidiTrack* track = doc_.AddTrack(part);
  CMidiNote* note = doc_.AddNote(track, 400, 700, 60, doc_.Instrument(0));
  ASSERT_EQ(nv::test::ChainOf(note).size(), 3u);
  const std::vector<Chunk> chunks = ChunksOf(Write(doc_.midi(), 1));
  EXPECT_EQ(NoteEventsOf(chunks[2].body),
            (std::vector<Written>{{400, {0x90, 60}}, {1100, {0x80, 60}}}));
}

TEST_F(MidiFileWriterTest, AZeroLengthNoteEndsAfterItStarts) {
  CMidiPart* part = doc_.AddPart(1);
  CMidiTrack* track = doc_.AddTrack(part);
  doc_.AddNote(track, 100, 0, 60, doc_.Instrument(0));
  const std::vector<Chunk> chunks = ChunksOf(Write(doc_.midi(), 1));
  EXPECT_EQ(NoteEventsOf(chunks[2].body),
            (std::vector<Written>{{100, {0x90, 60}}, {100, {0x80, 60}}}));
}

// A score part of bars 0..n-1 linked to the MIDI part's bars, so that the
// part is written in its play order.
class ScoreTwin {
 public:
  ScoreTwin(CMidiPart* midiPart, int bars) : m_part(1) {
    m_part.AttachWithOneStaffAndBar(nullptr);
    for (int i = 1; i < bars; ++i) Manager().InsertBar(i, 1000, CBarlineChunk::kSingle);
    LinkSyncPartners(&m_part, midiPart);
    for (int i = 0; i < bars; ++i) LinkSyncPartners(Manager().GetSystem(i), midiPart->GetSystem(i));
  }
  CSystemManager& Manager() { return *m_part.GetSystemManager(); }
  CBarlineChunk* Barline(int bar, bool start) {
    return Manager().GetSystem(bar)->GetBarline(start);
  }
  // Bars first..last repeated once.
  void Repeat(int first, int last) {
    Barline(first, true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
    Barline(last, false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kRightRepeat);
  }

 private:
  CPart m_part;
};

TEST_F(MidiFileWriterTest, TiesAcrossARepeatEndAtTheJumpAndStrikeAgainAfterIt) {
  // 4/4 at 120: bars of 480 ticks. Bar 1 is repeated: play order 0 1 1 2.
  CMidiPart* part = doc_.AddPart(3);
  CMidiTrack* track = doc_.AddTrack(part);
  CMidiInstrument* piano = doc_.Instrument(0);
  doc_.AddNote(track, 240, 480, 60, piano);  // bar 0 into bar 1
  doc_.AddNote(track, 720, 480, 64, piano);  // bar 1 into bar 2
  ScoreTwin score(part, 3);
  score.Repeat(1, 1);

  const std::vector<Chunk> chunks = ChunksOf(Write(doc_.midi(), 1));
  EXPECT_EQ(NoteEventsOf(chunks[2].body),
            (std::vector<Written>{
                {240, {0x90, 60}},  // bar 0
                {720, {0x80, 60}},  // its tie ends in bar 1
                {720, {0x90, 64}},  // bar 1 into bar 2 ...
                {960, {0x80, 64}},  // ... ends at the jump back to bar 1
                {960, {0x90, 60}},  // the tied piece after the jump strikes anew
                {1200, {0x80, 60}},
                {1200, {0x90, 64}},  // bar 1 again, tied into bar 2 without a jump
                {1680, {0x80, 64}},
            }));
}

TEST_F(MidiFileWriterTest, NotesSoundingAtTheEndOfAWrittenRangeEndThere) {
  CMidiPart* part = doc_.AddPart(3);
  CMidiTrack* track = doc_.AddTrack(part);
  doc_.AddNote(track, 240, 960, 60, doc_.Instrument(0));
  ScoreTwin score(part, 3);
  // Only bar 0 is selected: the file holds that bar alone.
  score.Manager().GetSystem(0)->GetMeasure(0)->SelectWhole();
  const std::vector<Chunk> chunks = ChunksOf(Write(doc_.midi(), 1));
  const std::vector<Written> events = EventsOf(chunks[2].body);
  EXPECT_EQ(NoteEventsOf(chunks[2].body),
            (std::vector<Written>{{240, {0x90, 60}}, {480, {0x80, 60}}}));
  EXPECT_EQ(events.back(), (Written{480, {0xFF, 0x2F, 0x00}}));
}

TEST_F(MidiFileWriterTest, ForNotationNotatedTimesAndVelocitiesAreWritten) {
  CMidiPart* part = doc_.AddPart(1);
  CMidiTrack* track = doc_.AddTrack(part);
  CMidiNote* note = doc_.AddNote(track, 100, 50, 60, doc_.Instrument(0));
  note->SetNotatedTime(120);
  note->SetNotatedVelocity(99, false);
  const std::vector<Chunk> playback = ChunksOf(Write(doc_.midi(), 1));
  EXPECT_EQ(EventsOf(playback[2].body).front(), (Written{100, {0x90, 60, 64}}));
  const std::vector<Chunk> notation = ChunksOf(Write(doc_.midi(), 1, true));
  EXPECT_EQ(EventsOf(notation[2].body).front(), (Written{120, {0x90, 60, 99}}));
}

TEST_F(MidiFileWriterTest, ARiffFileWrapsTheDataWithItsPadByte) {
  CMidiPart* part = doc_.AddPart(1);
  CMidiTrack* track = doc_.AddTrack(part);
  doc_.AddNote(track, 0, 10, 60, doc_.Instrument(0));
  // A text of one or two letters makes the data chunk's size odd.
  const std::string text = Write(doc_.midi(), 1).size() % 2 == 0 ? "a" : "ab";
  InsertMetaText(doc_.manager(), nv::meta_type::kText, track->GetFirstMeasure(), 0, text);
  const Bytes plain = Write(doc_.midi(), 1);
  const Bytes riff = Write(doc_.midi(), 1, false, true);
  ASSERT_EQ(plain.size() % 2, 1u) << "the test wants a data chunk of odd size";
  EXPECT_EQ(riff.size(), 20 + plain.size() + 1);
  EXPECT_EQ(Bytes(riff.begin(), riff.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
  EXPECT_EQ(nv::GetLe32(&riff[4]), riff.size() - 8);
  EXPECT_EQ(Bytes(riff.begin() + 8, riff.begin() + 16),
            (Bytes{'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'}));
  EXPECT_EQ(nv::GetLe32(&riff[16]), plain.size());
  EXPECT_EQ(Bytes(riff.begin() + 20, riff.end() - 1), plain);
  EXPECT_EQ(riff.back(), 0);
  CMidiTestDocument again;
  CMidiFileReader reader("back.rmi");
  ASSERT_TRUE(reader.ReadBytes(again.midi(), riff)) << reader.DescribeError();
  EXPECT_EQ(EventListOf(again.midi()), [&] {
    CMidiTestDocument plainDoc;
    CMidiFileReader plainReader("back.mid");
    EXPECT_TRUE(plainReader.ReadBytes(plainDoc.midi(), plain));
    return EventListOf(plainDoc.midi());
  }());
}

TEST_F(MidiFileWriterTest, WhatIsWrittenReadsBackToTheSameEvents) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    CMidiTestDocument first;
    CMidiFileReader reader("rich.mid");
    ASSERT_TRUE(reader.ReadBytes(first.midi(), nv::test::RichSmf(format)))
        << reader.DescribeError();
    const Bytes written = Write(first.midi(), format);
    CMidiTestDocument second;
    CMidiFileReader again("again.mid");
    ASSERT_TRUE(again.ReadBytes(second.midi(), written)) << again.DescribeError();
    EXPECT_EQ(EventListOf(second.midi()), EventListOf(first.midi()));
    // And a second save writes the same bytes.
    EXPECT_EQ(Write(second.midi(), format), written);
  }
}

class MidiFileSaveTest : public nv::test::ScratchDirTest {
 protected:
  MidiFileSaveTest() : ScratchDirTest("midi_file_writer") {}
  CMidiTestDocument doc_;
};

TEST_F(MidiFileSaveTest, SavingReplacesAFileWholeAndAFailureKeepsTheOldOne) {
  CMidiPart* part = doc_.AddPart(1);
  doc_.AddNote(doc_.AddTrack(part), 0, 10, 60, doc_.Instrument(0));
  const std::string path = (dir_ / "song.mid").string();
  const Bytes old(5000, 'x');
  ASSERT_TRUE(nv::WriteFileAtomically(path, old.data(), old.size()));
  CMidiFileWriter writer(doc_.midi());
  std::string error;
  ASSERT_TRUE(writer.Save(false, path, false, &error)) << error;
  EXPECT_EQ(nv::test::ReadFileBytes(path), writer.GetBytes());

  // A file that may not be written stays as it was, and the save says why.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  doc_.AddNote(part->GetTrack(1), 100, 10, 62, doc_.Instrument(0));
  EXPECT_FALSE(writer.Save(false, path, false, &error));
  EXPECT_NE(error.find("song.mid"), std::string::npos) << error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  EXPECT_NE(nv::test::ReadFileBytes(path), writer.GetBytes());
}

TEST_F(MidiFileWriterTest, ADivisionTheHeaderCannotHoldIsRefused) {
  doc_.AddPart(1);
  ASSERT_TRUE(doc_.midi().SetDivision(40000));
  CMidiFileWriter writer(doc_.midi());
  std::string error;
  EXPECT_FALSE(writer.Build(false, false, &error));
  EXPECT_EQ(error,
            "The MIDI model counts 40000 ticks per quarter note; a MIDI file holds at most 32767.");
}

}  // namespace

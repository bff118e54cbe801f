// Notes: their words and file bytes, and the life of their note-off partner
// through durations, detaching and tie chains.
#include "midi/model/midi_note.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "midi_test_document.h"

using nv::test::CMidiTestDocument;
using nv::test::WrittenBytes;

namespace {

TEST(NoteBytes, WordsAndFileBytesOfBothEnds) {
  CMidiTestDocument doc;
  CMidiInstrument* horn = doc.Instrument(3, 2);
  CMidiNote note(1, 60, 100, 0, 120);
  note.SetInstrument(horn);
  note.SetReleaseVelocities(30, 31, false);
  note.SetNotatedVelocity(90, false);

  const uint32_t port = uint32_t{2} << 24;
  EXPECT_EQ(note.GetStatusWord(1), 0x93u | port);
  EXPECT_EQ(note.GetStatusWord(0), 0x83u | port);
  EXPECT_EQ(note.GetMessage(1), 0x93u | 60 << 8 | 100 << 16 | port);
  EXPECT_EQ(note.GetMessage(-1), 0x83u | 60 << 8 | 30 << 16 | port);
  EXPECT_EQ(WrittenBytes(note), (std::vector<uint8_t>{0x93, 60, 100}));
  EXPECT_EQ(WrittenBytes(note, true), (std::vector<uint8_t>{0x93, 60, 90}));
  CMidiByteWriter end;
  note.WriteEnd(end, false);
  note.WriteEnd(end, true);
  EXPECT_EQ(end.GetBytes(), (std::vector<uint8_t>{0x83, 60, 30, 0x83, 60, 31}));
  EXPECT_EQ(note.GetText(), "C-5");
  EXPECT_EQ(note.GetColumnText(4, false), "C-5");
  EXPECT_EQ(note.GetColumnText(5, true), "90");

  // The file gets the transposed key, limited to 127; live words keep the
  // stored key (the port transposes them).
  horn->SetOwnTransposition(12);
  note.SetPitch(120);
  EXPECT_EQ(WrittenBytes(note)[1], 127);
  EXPECT_EQ((note.GetMessage(1) >> 8) & 0x7F, 120u);
}

TEST(NoteBytes, ReadingKeyAndVelocity) {
  struct Case {
    std::vector<uint8_t> body;
    bool ok;
    uint32_t status;
    int32_t key, velocity;
  };
  const Case cases[] = {
      {{60, 100}, true, 0x90, 60, 100},
      {{60, 0}, true, 0x80, 60, 64},  // a note-on with velocity 0 is a note-off
      {{200, 255}, true, 0x90, 127, 127},
      {{60}, false, 0x90, 0, 0},
  };
  for (const Case& c : cases) {
    CMidiNote note(1);
    CMidiByteReader in(c.body);
    EXPECT_EQ(note.ReadData(in), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(note.GetStatus(), c.status);
    EXPECT_EQ(note.GetKey(), c.key);
    EXPECT_EQ(note.GetVelocity(), c.velocity);
    EXPECT_EQ(note.GetNotatedVelocity(), c.velocity);
  }
}

// Key and velocities are kept as 7-bit bytes: a value out of range given
// to the constructor is limited, never wrapped (300 would otherwise be 44).
TEST(NoteBytes, ConstructedValuesAreLimitedTo7Bits) {
  struct Case {
    int32_t key, velocity, expectedKey, expectedVelocity;
  };
  const Case cases[] = {
      {60, 100, 60, 100},
      {300, 200, 127, 127},
      {-5, -1, 0, 0},
  };
  for (const Case& c : cases) {
    CMidiNote note(1, c.key, c.velocity, 0, 120);
    EXPECT_EQ(note.GetKey(), c.expectedKey) << c.key;
    EXPECT_EQ(note.GetVelocity(), c.expectedVelocity) << c.velocity;
    EXPECT_EQ(note.GetNotatedVelocity(), c.expectedVelocity);
    EXPECT_EQ(note.GetReleaseVelocity(), c.expectedVelocity);
    EXPECT_EQ(note.GetNotatedReleaseVelocity(), c.expectedVelocity);
    EXPECT_EQ(note.GetVoice(), -1);
  }
}

// A note's key shares a word with its instrument's handle, its voice a byte
// with the selection flags: setting one of them leaves the others, at the
// ends of their ranges too.
TEST(NoteBytes, KeyVelocitiesVoiceAndInstrumentAreKeptApart) {
  struct Case {
    int32_t key, velocity, voice;
  };
  const Case cases[] = {{127, 127, 3}, {0, 1, 0}, {127, 0, -1}, {60, 100, 6}};
  CMidiTestDocument doc;
  CMidiInstrument* first = doc.Instrument(0);
  CMidiInstrument* second = doc.Instrument(9);
  for (const Case& c : cases) {
    CMidiNote note(1, c.key, c.velocity, 0, 120);
    note.SetVoice(c.voice);
    note.SetInstrument(first);
    note.Select();
    note.Mark();
    EXPECT_EQ(note.GetKey(), c.key);
    EXPECT_EQ(note.GetVoice(), c.voice);
    note.SetInstrument(second);
    note.SetReleaseVelocities(127, 127, false);
    note.Deselect();
    note.Unmark();
    EXPECT_EQ(note.GetKey(), c.key);
    EXPECT_EQ(note.GetVelocity(), c.velocity);
    EXPECT_EQ(note.GetVoice(), c.voice);
    note.SetPitch(127 - c.key);
    EXPECT_EQ(note.GetInstrument(), second);
    EXPECT_EQ(note.GetMessage(1) & 0x0F, 9u);
    EXPECT_EQ(note.GetKey(), 127 - c.key);
    // A piece made from the note takes its voice.
    CMidiNote piece(2, note);
    EXPECT_EQ(piece.GetVoice(), c.voice);
    EXPECT_EQ(piece.GetKey(), 127 - c.key);
    EXPECT_EQ(piece.GetReleaseVelocity(), 127);
    note.SetInstrument(nullptr);
    EXPECT_EQ(note.GetKey(), 127 - c.key);
  }
}

class NotePartner : public testing::Test {
 protected:
  NotePartner() {
    part = doc.AddPart(4);
    track = doc.AddTrack(part);
  }
  // The events of a bar's measure as (time, status) pairs in list order.
  std::vector<std::pair<int32_t, uint32_t>> Events(int bar) {
    std::vector<std::pair<int32_t, uint32_t>> events;
    for (const CMidiTrackEvent* event : track->GetMeasure(bar)->GetEvents())
      events.push_back({event->GetTime(), event->GetStatus()});
    return events;
  }
  CMidiTestDocument doc;
  CMidiPart* part;
  CMidiTrack* track;
};

TEST_F(NotePartner, FollowsTheDurationAndTheMeasure) {
  CMidiMeasure* measure = track->GetMeasure(0);
  auto* note = new CMidiNote(doc.midi().NextObjectId(), 60, 80, 100, 0);
  measure->AddEvent(note);
  // A duration of 0 puts the partner at the note's own time, after it.
  ASSERT_NE(note->GetEndEvent(), nullptr);
  EXPECT_EQ(Events(0), (std::vector<std::pair<int32_t, uint32_t>>{{100, 0x90}, {100, 0x80}}));
  EXPECT_EQ(note->GetEndEvent()->GetMessage(1), note->GetMessage(-1));

  EXPECT_TRUE(note->SetDuration(50));
  EXPECT_EQ(Events(0), (std::vector<std::pair<int32_t, uint32_t>>{{100, 0x90}, {150, 0x80}}));
  EXPECT_TRUE(note->SetDuration(50)) << "the same value again";

  EXPECT_TRUE(note->SetDuration(-1));
  EXPECT_EQ(note->GetEndEvent(), nullptr);
  EXPECT_EQ(measure->GetEventCount(), 1);
  EXPECT_TRUE(note->SetDuration(0));
  EXPECT_EQ(measure->GetEventCount(), 2);

  ASSERT_TRUE(note->DetachFromMeasure(measure, false));
  EXPECT_EQ(note->GetEndEvent(), nullptr);
  EXPECT_EQ(measure->GetEventCount(), 0);
  delete note;
}

TEST_F(NotePartner, ATieChainHasOneNoteOffAtItsTail) {
  CMidiNote* head = doc.AddNote(track, 400, 1000);  // bars of 480: pieces in bars 0, 1, 2
  CMidiNote* middle = head->GetTieNext();
  ASSERT_NE(middle, nullptr);
  CMidiNote* tail = middle->GetTieNext();
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(head->GetEndEvent(), nullptr);
  EXPECT_EQ(middle->GetEndEvent(), nullptr);
  ASSERT_NE(tail->GetEndEvent(), nullptr);
  EXPECT_EQ(tail->GetEndEvent()->GetMeasure(), track->GetMeasure(2));
  EXPECT_EQ(head->GetTotalDuration(), 1000);

  // Cut after the middle piece: it gets a note-off of its own, the tail
  // keeps its own.
  middle->SetTieNext(nullptr);
  ASSERT_NE(middle->GetEndEvent(), nullptr);
  EXPECT_EQ(middle->GetEndEvent()->GetMeasure(), track->GetMeasure(1));
  EXPECT_NE(tail->GetEndEvent(), nullptr);
  EXPECT_EQ(head->GetChainEndEvent(), middle->GetEndEvent());
}

TEST_F(NotePartner, APieceThatLastsNothingAtTheBarEndIsNotWritten) {
  CMidiMeasure* measure = track->GetMeasure(0);
  auto* atEnd = new CMidiNote(doc.midi().NextObjectId(), 60, 80, measure->GetLength(), 0);
  measure->AddEvent(atEnd);
  EXPECT_FALSE(atEnd->ShouldWrite(false));
  atEnd->SetDuration(10);
  EXPECT_TRUE(atEnd->ShouldWrite(false));
  auto* inside = new CMidiNote(doc.midi().NextObjectId(), 60, 80, 0, 0);
  measure->AddEvent(inside);
  EXPECT_TRUE(inside->ShouldWrite(true));
}

TEST(NoteLinks, GeneratedNotesBelongToTheirSourcesFamily) {
  CMidiNote source(1, 60, 80, 0, 10);
  CMidiNote generated(2, 62, 80, 10, 10);
  generated.SetSourceNote(&source);
  EXPECT_EQ(source.GetGeneratedNote(), &generated);
  generated.Select();
  EXPECT_TRUE(source.IsSelected()) << "the family reports selected";
  CMidiNote other(3, 64, 80, 0, 10);
  other.SetGeneratedNote(&generated);
  EXPECT_EQ(generated.GetSourceNote(), &other);
  EXPECT_EQ(source.GetGeneratedNote(), nullptr) << "the links stay reciprocal";
  EXPECT_FALSE(source.IsSelected());
}

TEST(NoteLinks, ANoteMadeAfterAGoneOneTakesNoneOfItsLinks) {
  // Notes come from a pool whose freed places serve the next note, and a
  // note's rarer links are kept beside it: they must go with the note.
  CMidiNote generated(1, 62, 80, 10, 10);
  CMidiNote source(2, 60, 80, 0, 10);
  CMidiNote tiedBefore(9, 64, 80, 0, 10);
  CMidiNote tiedAfter(10, 64, 80, 20, 10);
  auto* gone = new CMidiNote(3, 64, 80, 0, 10);
  gone->SetGeneratedNote(&generated);
  gone->SetSourceNote(&source);
  tiedBefore.SetTieNext(gone);
  gone->SetTieNext(&tiedAfter);
  EXPECT_TRUE(tiedAfter.HasTiePrev());
  delete gone;
  EXPECT_EQ(generated.GetSourceNote(), nullptr);
  EXPECT_EQ(source.GetGeneratedNote(), nullptr);
  EXPECT_EQ(tiedBefore.GetTieNext(), nullptr);
  EXPECT_EQ(tiedAfter.GetTiePrev(), nullptr);
  EXPECT_FALSE(tiedAfter.HasTiePrev());
  std::vector<std::unique_ptr<CMidiNote>> made;
  for (int32_t id = 4; id < 8; ++id) {
    made.push_back(std::make_unique<CMidiNote>(id, 64, 80, 0, 10));
    CMidiNote other(100 + id, 60, 80, 0, 10);
    made.back()->SetSourceNote(&other);
    EXPECT_EQ(made.back()->GetGeneratedNote(), nullptr);
    EXPECT_EQ(made.back()->GetTieNext(), nullptr);
    EXPECT_EQ(made.back()->GetTiePrev(), nullptr);
  }
}

TEST(NoteCopy, TakesValuesWithinTheirRanges) {
  CMidiTestDocument doc;
  CMidiInstrument* piano = doc.Instrument(0);
  CMidiNote from(1, 64, 70, 30, 40);
  from.SetInstrument(piano);
  from.SetReleaseVelocities(20, 21, false);
  from.SetVoice(2);
  CMidiNote to(2);
  to.CopyFrom(from);
  EXPECT_EQ(to.GetKey(), 64);
  EXPECT_EQ(to.GetReleaseVelocity(), 20);
  EXPECT_EQ(to.GetNotatedReleaseVelocity(), 21);
  EXPECT_EQ(to.GetTime(), 30);
  EXPECT_EQ(to.GetDuration(), 40);
  EXPECT_EQ(to.GetNotatedDuration(), 0) << "the notated duration is not copied";
  EXPECT_EQ(to.GetVoice(), 2);
  EXPECT_EQ(to.GetInstrument(), piano);
  EXPECT_EQ(piano->GetUseCount(), 2);
  EXPECT_EQ(piano->GetNoteCount(), 2);
}

}  // namespace

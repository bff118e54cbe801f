// The MIDI clipboard: copies of marked events with tie chains re-split at
// the target's bar lines, repetitions, all into one track, replace and make
// room, cut as one step, bars standing for several split for the paste, and
// an empty clipboard that opens no step.
#include "midi/model/midi_clipboard.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "history/undo_history.h"
#include "midi_test_document.h"

using nv::test::ChainOf;
using nv::test::CMidiTestDocument;
using nv::test::NoteSpansOf;
using nv::test::Piece;
using nv::test::TNoteSpan;

namespace {

CMidiNote* Marked(CMidiNote* note) {
  note->Mark();
  note->SaveMark();
  return note;
}

class MidiClipboard : public testing::Test {
 protected:
  CMidiTestDocument source;
  CMidiTestDocument target;
  CMidiClipboard clipboard;
  CMidiInstrument* instrument = source.Instrument(0);

  ~MidiClipboard() override {
    source.midi().RemoveAllParts();
    target.midi().RemoveAllParts();
  }
  // One marked note copied from a track of its own.
  void CopyOneNote(int32_t start, int32_t length, int32_t key = 60) {
    CMidiTrack* track = source.AddTrack(source.AddPart(3));
    Marked(source.AddNote(track, start, length, key, instrument));
    ASSERT_TRUE(clipboard.CopyTrack(*track));
  }
  bool Paste(CMidiPart* part, TMidiPasteOptions options, int32_t* dropped = nullptr) {
    return clipboard.Paste(*part, target.manager(), options, dropped);
  }
};

TEST_F(MidiClipboard, ChainIsOneNoteAndSplitsAgainAtTheTargetsBarLines) {
  CopyOneNote(400, 200);
  EXPECT_EQ(clipboard.GetLength(), 200);
  CMidiPart* part = target.AddPart(3, 3, 4);  // bars of 360
  CMidiTrack* track = target.AddTrack(part);
  TMidiPasteOptions options;
  options.time = 300;
  int32_t dropped = -1;
  ASSERT_TRUE(Paste(part, options, &dropped));
  EXPECT_EQ(dropped, 0);
  CMidiNote* note = nullptr;
  for (CMidiTrackEvent* event : track->GetFirstMeasure()->GetEvents())
    if (!note) note = dynamic_cast<CMidiNote*>(event);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(ChainOf(note), (std::vector<Piece>{{0, 300, 60}, {1, 0, 140}}));
}

TEST_F(MidiClipboard, RepetitionsFollowEachOther) {
  CopyOneNote(30, 120);
  CMidiPart* part = target.AddPart(1);
  CMidiTrack* track = target.AddTrack(part);
  TMidiPasteOptions options;
  options.time = 480;
  options.repetitions = 3;
  ASSERT_TRUE(Paste(part, options));
  EXPECT_EQ(NoteSpansOf(*track),
            (std::vector<TNoteSpan>{{480, 120, 60}, {600, 120, 60}, {720, 120, 60}}));
  EXPECT_GE(part->GetSystemCount(), 2);
}

TEST_F(MidiClipboard, AllIntoOneTrack) {
  CMidiPart* from = source.AddPart(1);
  for (int i = 0; i < 3; ++i) Marked(source.AddNote(source.AddTrack(from), i * 60, 60, 60 + i));
  ASSERT_TRUE(clipboard.CopyPart(*from));
  CMidiPart* part = target.AddPart(1);
  CMidiTrack* first = target.AddTrack(part);
  CMidiTrack* second = target.AddTrack(part);
  TMidiPasteOptions options;
  options.startTrack = 2;
  options.allIntoOneTrack = true;
  ASSERT_TRUE(Paste(part, options));
  EXPECT_TRUE(NoteSpansOf(*first).empty());
  EXPECT_EQ(NoteSpansOf(*second),
            (std::vector<TNoteSpan>{{0, 60, 60}, {60, 60, 61}, {120, 60, 62}}));
}

TEST_F(MidiClipboard, ReplaceKeepsWhatLiesAroundTheRange) {
  CopyOneNote(0, 120, 72);
  CMidiPart* part = target.AddPart(2);
  CMidiTrack* track = target.AddTrack(part);
  target.AddNote(track, 0, 960, 48);
  TMidiPasteOptions options;
  options.time = 480;
  options.mode = TMidiPasteOptions::kReplace;
  ASSERT_TRUE(Paste(part, options));
  EXPECT_EQ(NoteSpansOf(*track),
            (std::vector<TNoteSpan>{{0, 480, 48}, {480, 120, 72}, {600, 360, 48}}));
}

TEST_F(MidiClipboard, MakeRoomMovesLaterEventsAndGrowsThePart) {
  CopyOneNote(0, 480, 72);
  CMidiPart* part = target.AddPart(2);
  CMidiTrack* track = target.AddTrack(part);
  target.AddNote(track, 0, 240, 48);
  target.AddNote(track, 480, 480, 50);
  TMidiPasteOptions options;
  options.time = 480;
  options.mode = TMidiPasteOptions::kMakeRoom;
  ASSERT_TRUE(Paste(part, options));
  EXPECT_EQ(NoteSpansOf(*track),
            (std::vector<TNoteSpan>{{0, 240, 48}, {480, 480, 72}, {960, 480, 50}}));
  EXPECT_EQ(part->GetSystemCount(), 3);
}

TEST_F(MidiClipboard, EmptyClipboardOpensNoStepAndCutIsOneStep) {
  CMidiPart* part = target.AddPart(1);
  CMidiTrack* track = target.AddTrack(part);
  EXPECT_TRUE(clipboard.IsEmpty());
  EXPECT_FALSE(Paste(part, {}));
  EXPECT_FALSE(target.GetUndoHistory().CanUndo());

  // Nothing marked: no copy, the clipboard stays empty.
  target.AddNote(track, 0, 120, 60);
  EXPECT_FALSE(clipboard.CopyTrack(*track));
  EXPECT_TRUE(clipboard.IsEmpty());

  Marked(target.AddNote(track, 240, 120, 64));
  EXPECT_TRUE(clipboard.CutTrack(*track, target.manager()));
  EXPECT_EQ(NoteSpansOf(*track), (std::vector<TNoteSpan>{{0, 120, 60}}));
  // One step, which gives the note back.
  ASSERT_TRUE(target.GetUndoHistory().Undo());
  EXPECT_EQ(NoteSpansOf(*track), (std::vector<TNoteSpan>{{0, 120, 60}, {240, 120, 64}}));
  EXPECT_FALSE(target.GetUndoHistory().CanUndo());
  ASSERT_TRUE(target.GetUndoHistory().Redo());
  EXPECT_EQ(NoteSpansOf(*track), (std::vector<TNoteSpan>{{0, 120, 60}}));
  EXPECT_FALSE(clipboard.IsEmpty());
  EXPECT_EQ(clipboard.GetLength(), 120);
}

TEST_F(MidiClipboard, BarsStandingForSeveralAreSplitForTheRange) {
  CMidiPart* part = target.AddPart(1);
  target.AddTrack(part);
  part->GetFirstSystem()->SetBarCount(5);
  ASSERT_EQ(part->GetSystemCount(), 1);
  CMidiSystem* first = part->SplitMultiRests(target.manager(), 960, 480);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetStart(), 960);
  std::vector<int32_t> counts;
  for (CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNextSystem())
    counts.push_back(bar->GetBarCount());
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 2}));
  EXPECT_EQ(part->GetBarCount(), 5);
}

// The measures a paste or cut lists are the ones a part with a score must
// write back: every target measure of the range, the measure of a chain cut
// short before it, every measure after the time when events move to make
// room; by bar, then track.
TEST_F(MidiClipboard, ChangedMeasuresAreTheTouchedOnesByBarAndTrack) {
  using Places = std::vector<std::pair<int32_t, int32_t>>;  // bar start, track index
  const auto places = [&] {
    Places listed;
    for (const CMidiMeasure* m : clipboard.GetChangedMeasures())
      listed.emplace_back(m->GetStart(), m->GetTrack()->GetTrackIndex());
    return listed;
  };
  CMidiPart* from = source.AddPart(1);
  for (int i = 0; i < 2; ++i) Marked(source.AddNote(source.AddTrack(from), 0, 240, 60 + i));
  ASSERT_TRUE(clipboard.CopyPart(*from));
  struct TCase {
    int32_t mode;
    Places expected;
  };
  const TCase cases[] = {
      {TMidiPasteOptions::kAdd, {{960, 0}, {960, 1}, {960, 2}}},
      // The long note from bar 1 is cut short at the range.
      {TMidiPasteOptions::kReplace, {{480, 1}, {960, 0}, {960, 1}, {960, 2}}},
      {TMidiPasteOptions::kMakeRoom,
       {{480, 1}, {960, 0}, {960, 1}, {960, 2}, {1440, 0}, {1440, 1}, {1440, 2}}},
  };
  for (const TCase& c : cases) {
    CMidiPart* part = target.AddPart(3);
    CMidiTrack* first = target.AddTrack(part);
    target.AddTrack(part);
    target.AddNote(first, 480, 960, 48);
    TMidiPasteOptions options;
    options.time = 960;
    options.mode = c.mode;
    ASSERT_TRUE(Paste(part, options)) << c.mode;
    EXPECT_EQ(places(), c.expected) << "mode " << c.mode;
  }

  // A cut lists the measures it deleted from.
  CMidiPart* part = target.AddPart(3);
  CMidiTrack* track = target.AddTrack(part);
  Marked(target.AddNote(track, 500, 10, 60));
  target.AddNote(track, 1000, 10, 60);
  ASSERT_TRUE(clipboard.CutTrack(*track, target.manager()));
  EXPECT_EQ(places(), (Places{{480, 1}}));
  // A refused paste lists nothing.
  TMidiPasteOptions past;
  past.time = -5;
  EXPECT_FALSE(Paste(part, past));
  EXPECT_TRUE(clipboard.GetChangedMeasures().empty());
}

}  // namespace

// A MIDI paste into a document with a score: a bar's repeat-last sign goes
// as an edit of its score measure that the paste's undo brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../model/midi_test_document.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "model/staff.h"
#include "support/score_fixture.h"

namespace {

class ScoreMidiPaste : public nv::test::ScoreTest {
 public:
  ScoreMidiPaste() { midi.AttachDocument(&doc); }
  ~ScoreMidiPaste() override {
    midi.RemoveAllParts();
    source.midi().RemoveAllParts();
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMidi midi;
  nv::test::CMidiTestDocument source;
};

TEST_F(ScoreMidiPaste, TheRepeatSignGoesAsAnEditOfTheScoreMeasure) {
  CPart* part = nv::test::AddPart(score(), 1, 2);
  CMeasure* second = part->GetSystemManager()->GetSystem(1)->GetMeasure(0);
  second->SetRepeatLastUndoable(direct, true);
  midi.SetScore(&score());
  CMidiPart* target = midi.GetPart(0);
  ASSERT_TRUE(target);
  CMidiTrack* track = target->GetTrack(1);
  ASSERT_TRUE(track && track->GetStaff());
  ASSERT_TRUE(track->GetMeasure(1)->IsRepeatLast());

  // A pitch bend on channel 5 of a document without score, pasted into
  // bar 2.
  CMidiTrack* copied = source.AddTrack(source.AddPart(1));
  auto* bend = new CMidiPitchBend(source.midi().NextObjectId());
  bend->SetTime(60);
  bend->SetInstrument(source.Instrument(5));
  copied->GetMeasure(0)->AddEvent(bend);
  bend->Mark();
  bend->SaveMark();
  CMidiClipboard clipboard;
  ASSERT_TRUE(clipboard.CopyTrack(*copied));
  TMidiPasteOptions options;
  options.time = track->GetMeasure(1)->GetStart();
  ASSERT_TRUE(clipboard.Paste(*target, *doc.GetOperationManager(), options));
  EXPECT_EQ(track->GetMeasure(1)->GetScoreMeasure(), second);
  EXPECT_FALSE(second->IsRepeatLast());
  EXPECT_FALSE(track->GetMeasure(1)->IsRepeatLast());

  // Undo restores the score measure's sign (its MIDI twin follows through
  // the score's services, which this model has none of).
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_TRUE(second->IsRepeatLast());
}

// Material of a score's second voice keeps its voice in the clipboard,
// whose paste into a score maps it to the target staff's voice, after the
// source's staff went.
TEST_F(ScoreMidiPaste, CopiedChannelEventsKeepTheirVoice) {
  auto sourceStaff = std::make_unique<CStaff>(900);
  CMidiInstrument* secondVoice = source.Instrument(5);
  secondVoice->LinkToStaff(sourceStaff.get(), 1);
  CMidiTrack* copied = source.AddTrack(source.AddPart(1));
  auto* bend = new CMidiPitchBend(source.midi().NextObjectId());
  bend->SetTime(60);
  bend->SetInstrument(secondVoice);
  copied->GetMeasure(0)->AddEvent(bend);
  bend->Mark();
  bend->SaveMark();
  CMidiClipboard clipboard;
  ASSERT_TRUE(clipboard.CopyTrack(*copied));
  secondVoice->LinkToStaff(nullptr, 0);
  sourceStaff.reset();

  const CMidiPitchBend* kept = nullptr;
  for (CMidiTrackEvent* event :
       clipboard.GetContent()->GetPart(0)->GetTrack(1)->GetMeasure(0)->GetEvents())
    if (auto* found = dynamic_cast<CMidiPitchBend*>(event)) kept = found;
  ASSERT_TRUE(kept && kept->GetInstrument());
  int32_t voice = -1;
  EXPECT_EQ(kept->GetInstrument()->GetStaff(voice), nullptr);
  EXPECT_EQ(voice, 1);
  EXPECT_EQ(kept->GetInstrument()->GetChannel(), 5);
}

// In a part with a score the caller writes the changed measures back into
// the score, and the score's undo brings the MIDI notes back with it: the
// paste's own step holds the bar edits but not the notes, or an undo would
// take them back twice.
TEST(ScoreMidiPasteNotes, NotesOfAScorePartChangeOutsideThePastesStep) {
  nv::test::CMidiTestDocument doc;
  nv::test::CMidiTestDocument source;
  doc.SetScore(std::make_unique<CScore>());
  CPart* part = nv::test::AddPart(*doc.GetScore(), 1, 2);
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* scoreSecond = part->GetSystemManager()->GetSystem(1)->GetMeasure(0);
  scoreSecond->SetRepeatLastUndoable(direct, true);
  doc.midi().SetScore(doc.GetScore());
  CMidiPart* target = doc.midi().GetPart(0);
  ASSERT_TRUE(target);
  CMidiTrack* track = target->GetTrack(1);
  ASSERT_TRUE(track && track->GetStaff());
  CMidiMeasure* second = track->GetMeasure(1);

  CMidiTrack* copied = source.AddTrack(source.AddPart(1));
  CMidiNote* note = source.AddNote(copied, 0, 120, 67, source.Instrument(0));
  note->Mark();
  note->SaveMark();
  CMidiClipboard clipboard;
  ASSERT_TRUE(clipboard.CopyTrack(*copied));
  TMidiPasteOptions options;
  options.time = second->GetStart();
  const auto keysIn = [](const CMidiMeasure* measure) {
    std::vector<int32_t> keys;
    for (CMidiTrackEvent* event : measure->GetEvents())
      if (auto* n = dynamic_cast<CMidiNote*>(event)) keys.push_back(n->GetKey());
    return keys;
  };
  ASSERT_TRUE(keysIn(second).empty());
  ASSERT_TRUE(clipboard.Paste(*target, doc.manager(), options));
  EXPECT_EQ(keysIn(second), std::vector<int32_t>{67});
  EXPECT_FALSE(scoreSecond->IsRepeatLast());
  const std::vector<CMidiMeasure*>& changed = clipboard.GetChangedMeasures();
  EXPECT_NE(std::find(changed.begin(), changed.end(), second), changed.end());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_TRUE(scoreSecond->IsRepeatLast()) << "the bar edit is the step's";
  EXPECT_EQ(keysIn(second), std::vector<int32_t>{67}) << "the note is the write-back's";
  doc.midi().RemoveAllParts();
  source.midi().RemoveAllParts();
}

}  // namespace

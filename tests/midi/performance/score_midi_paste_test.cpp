// A MIDI paste into a document with a score: a bar's repeat-last sign goes
// as an edit of its score measure that the paste's undo brings back.
#include <gtest/gtest.h>

#include "../model/midi_test_document.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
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

}  // namespace

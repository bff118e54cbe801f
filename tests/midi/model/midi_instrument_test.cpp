// Instruments: resolved defaults, mute and solo by channel and port,
// transposition that follows a staff, use counts, the instruments a track's
// events take, and the undoable instrument edits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_instrument_operations.h"
#include "midi_test_document.h"
#include "model/staff.h"

using nv::test::CMidiTestDocument;

namespace {

// The getters answer with resolved values even where nothing has been set: the program reads 0
// while HasProgram is false, and the transposition reads 0 while HasOwnTransposition is false.
TEST(Instrument, ANewInstrumentResolvesToPlainDefaults) {
  CMidiTestDocument doc;
  CMidiInstrument* instrument = doc.instruments().CreateInstrument();
  EXPECT_EQ(instrument->GetProgram(), 0);
  EXPECT_EQ(instrument->GetCurrentProgram(), 0);
  EXPECT_EQ(instrument->GetTransposition(), 0);
  EXPECT_EQ(instrument->GetPan(), 64);
  EXPECT_EQ(instrument->GetVolume(), 100);
  EXPECT_FALSE(instrument->IsMuted());
  EXPECT_FALSE(instrument->IsSolo());
  EXPECT_FALSE(instrument->HasProgram());
  EXPECT_FALSE(instrument->HasOwnTransposition());
  EXPECT_TRUE(instrument->SameChannelPort(nullptr));
  EXPECT_GT(instrument->GetId(), 0);
}

// Instruments a and b agree in channel 3 and port 0; otherPort differs from them in the port alone
// and otherChannel in the channel alone, so both halves of the key are tested separately.
TEST(Instrument, MuteAndSoloAreSharedByChannelAndPort) {
  CMidiTestDocument doc;
  CMidiInstrument* a = doc.Instrument(3, 0);
  CMidiInstrument* b = doc.Instrument(3, 0);
  CMidiInstrument* otherPort = doc.Instrument(3, 1);
  CMidiInstrument* otherChannel = doc.Instrument(5, 0);
  // Reads the four states anew at each call, in the order a, b, otherPort, otherChannel.
  const auto muted = [&] {
    return std::vector<bool>{a->IsMuted(), b->IsMuted(), otherPort->IsMuted(),
                             otherChannel->IsMuted()};
  };

  a->SetMute(true);
  EXPECT_EQ(muted(), (std::vector<bool>{true, true, false, false}));
  // Unmuted first, so that the muted states below come from the solo alone.
  a->SetMute(false);

  // A solo silences by exclusion: otherPort and otherChannel report IsMuted although SetMute was
  // not called on them.
  a->SetSolo(true);
  EXPECT_EQ(muted(), (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(b->IsSolo());
  EXPECT_FALSE(otherPort->IsSolo());
  otherChannel->SetSolo(false);
  EXPECT_EQ(doc.instruments().GetSolo(), a) << "only its own channel's solo is cleared";
  // The list names a as the solo instrument, yet b may clear it because both have channel 3 and
  // port 0.
  b->SetSolo(false);
  EXPECT_EQ(doc.instruments().GetSolo(), nullptr);
  EXPECT_EQ(muted(), (std::vector<bool>{false, false, false, false}));

  // A solo instrument must belong to the list.
  CMidiInstrument stranger(99, nullptr);
  // The solo is null before this call, so the refusal shows as a value that stays null.
  doc.instruments().SetSolo(&stranger);
  EXPECT_EQ(doc.instruments().GetSolo(), nullptr);
}

TEST(Instrument, TranspositionFollowsTheStaffWhenEqualToIt) {
  CMidiTestDocument doc;
  CStaff staff(500);
  CMidiInstrument* linked = doc.instruments().CreateInstrument();
  linked->LinkToStaff(&staff, 1);
  linked->SetTransposition(0);  // the staff's own value (no instrument entry)
  EXPECT_FALSE(linked->HasOwnTransposition());
  // This differs from the staff's value of 0, so it is kept as the instrument's own; setting 0
  // above left the instrument following the staff.
  linked->SetTransposition(-5);
  EXPECT_EQ(linked->GetOwnTransposition(), -5);
  EXPECT_EQ(linked->GetTransposition(), -5);
  // Linked to a staff, the instrument answers with the voice given to LinkToStaff; the unlinked
  // one below answers with its channel, 4.
  EXPECT_EQ(linked->GetChannelOrVoice(), 1);

  CMidiInstrument* free = doc.Instrument(4);
  free->SetTransposition(0);
  EXPECT_TRUE(free->HasOwnTransposition()) << "without staff there is nothing to follow";
  EXPECT_EQ(free->GetChannelOrVoice(), 4);
}

TEST(Instrument, EventsCountTheirUses) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  EXPECT_TRUE(doc.midi().UpdateInstrumentList());
  // The note runs from 100 to 600 and crosses the bar line at 480. Each tied piece is an event
  // with a use of its own, hence the counts of 2.
  CMidiNote* note = doc.AddNote(track, 100, 500, 60, piano);  // two pieces
  EXPECT_EQ(piano->GetUseCount(), 2);
  EXPECT_EQ(piano->GetNoteCount(), 2);
  // A controller event raises the use count to 3 but leaves the note count at 2.
  auto* control = new CMidiControlEvent(doc.midi().NextObjectId());
  track->GetMeasure(0)->AddEvent(control);
  control->SetInstrument(piano);
  EXPECT_EQ(piano->GetUseCount(), 3);
  EXPECT_EQ(piano->GetNoteCount(), 2);

  CMidiInstrument* organ = doc.Instrument(1);
  // Set on the first piece, the instrument changes for the whole tied chain: the piano drops from
  // 3 uses to the controller's 1, and the organ gains both notes.
  note->SetInstrument(organ);
  EXPECT_EQ(piano->GetUseCount(), 1);
  EXPECT_EQ(organ->GetNoteCount(), 2);
  EXPECT_FALSE(organ->IsChanged()) << "the list took the change in";
  // Raised by hand, since the flag was already down, to show that Resync lowers it.
  organ->SetChanged(true);
  EXPECT_TRUE(doc.instruments().Resync());
  EXPECT_FALSE(organ->IsChanged());
  control->DetachFromMeasure(control->GetMeasure(), true);
  EXPECT_EQ(piano->GetUseCount(), 0);
}

// Events name their instrument by a handle, which an instrument made later
// takes over once its holder is gone; the table grows in blocks.
TEST(Instrument, EventsKeepTheirInstrumentWhileOthersComeAndGo) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
  // More than a block of the table's slots, so that handles cross blocks.
  constexpr int kCount = 1500;
  // The test owns these instruments itself instead of leaving them to the list, so it can destroy
  // each one at a chosen moment.
  std::vector<std::unique_ptr<CMidiInstrument>> instruments;
  std::vector<CMidiPitchBend*> events;
  for (int i = 0; i < kCount; ++i) {
    instruments.push_back(std::make_unique<CMidiInstrument>(i + 1, &doc.instruments()));
    auto* bend = new CMidiPitchBend(doc.midi().NextObjectId());
    track->GetMeasure(0)->AddEvent(bend);
    bend->SetInstrument(instruments.back().get());
    events.push_back(bend);
  }
  // Every other instrument goes with its event; new ones take their handles.
  for (int i = 0; i < kCount; i += 2) {
    // The event lets go first. Were the instrument destroyed before it, the event would still hold
    // a handle that one of the later instruments can take over.
    events[i]->DetachFromMeasure(events[i]->GetMeasure(), true);
    instruments[i].reset();
  }
  // These 750 instruments are made after 750 others have gone, so they can take the freed handles
  // while the odd-numbered ones are still in use.
  std::vector<std::unique_ptr<CMidiInstrument>> later;
  for (int i = 0; i < kCount; i += 2)
    later.push_back(std::make_unique<CMidiInstrument>(kCount + i, &doc.instruments()));
  // The survivors must still resolve to their own instruments, each with its single use, however
  // the handles around them were given out again.
  for (int i = 1; i < kCount; i += 2) {
    EXPECT_EQ(events[i]->GetInstrument(), instruments[i].get()) << i;
    EXPECT_EQ(instruments[i]->GetUseCount(), 1) << i;
  }
  // A reused handle must lead to its new holder and must not bring along the use counted for the
  // previous one.
  for (const auto& instrument : later) {
    EXPECT_EQ(CMidiInstrumentHandle::Resolve(instrument->GetHandle()), instrument.get());
    EXPECT_EQ(instrument->GetUseCount(), 0);
  }
  EXPECT_EQ(CMidiInstrumentHandle::Resolve(CMidiInstrumentHandle::kNone), nullptr);
  // The instruments vector is destroyed before doc, so the events left in the measure give up
  // their instruments while these still exist.
  for (int i = 1; i < kCount; i += 2) events[i]->DetachFromMeasure(events[i]->GetMeasure(), true);
}

TEST(InstrumentList, PercussionAndChannels) {
  CMidiTestDocument doc;
  CMidiInstrumentList& list = doc.instruments();
  CMidiInstrument* percussion = list.GetPercussionInstrument();
  // Asking again returns the same instrument and does not make a second one.
  EXPECT_EQ(list.GetPercussionInstrument(), percussion);
  EXPECT_EQ(percussion->GetName(), "Percussion");
  EXPECT_TRUE(percussion->IsDrum());
  EXPECT_EQ(percussion->GetTransposition(), 0);

  // Two instruments have channel 6; the search returns the one made first.
  CMidiInstrument* first = doc.Instrument(6);
  doc.Instrument(6);
  EXPECT_EQ(list.FindByChannel(6), first);
  EXPECT_EQ(list.FindByChannel(7), nullptr);

  // A list without document takes only instruments that have ids.
  CMidiInstrumentList loose(nullptr);
  EXPECT_TRUE(loose.Resync());
  auto kept = std::make_unique<CMidiInstrument>(42, nullptr);
  // The unique_ptr is moved from here, so the test goes on with the returned pointer.
  CMidiInstrument* added = loose.AddInstrument(std::move(kept));
  EXPECT_EQ(added->GetList(), &loose);
  EXPECT_EQ(loose.FindById(42), added);
  loose.RemoveInstrument(added);
  EXPECT_EQ(loose.FindById(42), nullptr);
}

TEST(InstrumentList, TrackInstrumentsAreClampedToTheirRanges) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(part);
  CUndoHistory& history = doc.GetUndoHistory();

  // Channel 20 is channel 15; none exists, so one is inserted undoably.
  doc.manager().Begin(0);
  // Runs between Begin and End, so that the insertion is recorded as one step, which the single
  // Undo below takes back.
  CMidiInstrument* made = doc.instruments().GetTrackInstrument(doc.manager(), track, 20, 33, false);
  doc.manager().End();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetChannel(), 15);
  EXPECT_EQ(made->GetProgram(), 33);
  EXPECT_TRUE(made->IsLocked());
  EXPECT_EQ(made->GetOwnTransposition(), 0);
  doc.manager().Begin(0);
  // The requested program 0 does not matter for the match: the instrument on channel 15 is found
  // although its program is 33.
  EXPECT_EQ(doc.instruments().GetTrackInstrument(doc.manager(), track, 15, 0, false), made);
  doc.manager().End();
  // The id is kept because the instrument is looked up by it after Undo and Redo; the earlier
  // pointer is not used again.
  const int32_t id = made->GetId();
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(doc.instruments().FindById(id), nullptr);
  ASSERT_TRUE(history.Redo());
  ASSERT_NE(doc.instruments().FindById(id), nullptr);
  EXPECT_EQ(doc.instruments().FindById(id)->GetOwnTransposition(), 0);

  // A staff track takes the staff's voice: voice 7 is voice 3.
  CStaff staff(700);
  // From here on the number passed to GetTrackInstrument is taken as a voice of the staff and no
  // longer as a channel.
  LinkSyncPartners(&staff, track);
  CMidiInstrument* voice = doc.instruments().GetTrackInstrument(doc.manager(), track, 7, 0, false);
  ASSERT_NE(voice, nullptr);
  // GetStaff returns the voice through this reference; starting at -1 shows that the 3 was really
  // written.
  int32_t linkedVoice = -1;
  EXPECT_EQ(voice->GetStaff(linkedVoice), &staff);
  EXPECT_EQ(linkedVoice, 3);
  EXPECT_EQ(doc.instruments().GetTrackInstrument(doc.manager(), track, 3, 0, false), voice);
  // The staff is declared after doc and so destroyed first. Both links to it are cut here, or the
  // track and the instrument would keep pointing at a staff that is gone.
  LinkSyncPartners(nullptr, track);
  voice->LinkToStaff(nullptr, -1);
}

TEST(InstrumentList, DeletingUnusedInstrumentsCanBeUndone) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* used = doc.Instrument(0);
  doc.AddNote(track, 0, 100, 60, used);
  // Given a port, name, pan and program of its own, so that there are settings to bring back when
  // the deletion is undone.
  CMidiInstrument* unused = doc.Instrument(4, 1);
  unused->SetName("Spare");
  unused->SetPan(10);
  unused->SetProgram(12);
  // Created before the dump, so it belongs to the state compared after Undo. It has no events
  // either, yet DeleteUnused spares it: of three instruments two remain.
  doc.instruments().GetPercussionInstrument();
  const std::string before = doc.Dump();

  doc.instruments().DeleteUnused(doc.manager());
  EXPECT_EQ(doc.instruments().GetInstruments().size(), 2u) << "used and percussion stay";
  EXPECT_FALSE(used->Delete(doc.manager())) << "events still play on it";
  EXPECT_EQ(doc.instruments().FindById(used->GetId()), used);
  // The refused Delete above left no undo step, so this one Undo takes back DeleteUnused itself.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(doc.Dump(), before) << "the deleted instrument comes back with all it had";
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(doc.instruments().GetInstruments().size(), 2u);
}

TEST(Instrument, ChangesItsProgramAndItsControllersUndoably) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  doc.AddNote(track, 0, 100, 60, piano);
  const std::string before = doc.Dump();

  // Program 0 is already in effect by default, so the call returns false and records nothing to
  // undo.
  EXPECT_FALSE(piano->ChangeProgram(doc.manager(), 0)) << "the program in effect";
  ASSERT_TRUE(piano->ChangeProgram(doc.manager(), 5));
  EXPECT_EQ(piano->GetProgram(), 5);

  // A volume at a tick without controller event inserts one; a second
  // change at that tick changes it.
  piano->ChangeController(doc.manager(), 480, 7, 90 << 7);
  // Looks for a control change (status 0xB0) with controller number 7, the channel volume.
  CMidiTrackEvent* inserted = track->FindEventAt(480, 0xB0, 7);
  ASSERT_NE(inserted, nullptr);
  piano->ChangeController(doc.manager(), 480, 7, 70 << 7);
  EXPECT_EQ(static_cast<CMidiControlEvent*>(inserted)->GetMsb(), 70);
  // The same pointer as before shows that the event was altered in place and not replaced.
  EXPECT_EQ(track->FindEventAt(480, 0xB0, 7), inserted);

  CUndoHistory& history = doc.GetUndoHistory();
  // Three steps were recorded: the program change, the inserted volume and its alteration. The
  // refused ChangeProgram is not among them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.Undo());
  EXPECT_EQ(doc.Dump(), before);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(history.Redo());

  // A value the read must overwrite: at tick 500 the event at 480 is in effect, so the volume
  // becomes 70. A volume read this way does not count as explicit.
  piano->SetVolume(20);
  piano->ReadVolumeAt(track, 500);
  EXPECT_EQ(piano->GetVolume(), 70);
  EXPECT_FALSE(piano->HasExplicitVolume());
  piano->ReadPanAt(track, 500);
  EXPECT_EQ(piano->GetPan(), 64) << "no pan event: the default";
}

TEST(Instrument, ReadsTheProgramInEffect) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  auto* change = new CMidiProgramChange(doc.midi().NextObjectId());
  change->SetProgram(24);
  track->GetMeasure(0)->AddEvent(change);
  change->SetInstrument(piano);
  piano->ReadProgramAt(track, 10);
  EXPECT_EQ(piano->GetCurrentProgram(), 24);
  // The same event now defers to the instrument, so the read falls back to the instrument's
  // program 0 in place of the event's 24.
  change->SetFollowInstrument(true);
  piano->ReadProgramAt(track, 10);
  EXPECT_EQ(piano->GetCurrentProgram(), 0) << "a following change has no program of its own";
}

TEST(Instrument, ResolvedCopies) {
  CMidiTestDocument doc;
  CMidiInstrument* source = doc.Instrument(9, 2);
  source->SetProgram(7);
  source->SetLocked(true);
  source->SetName("Kit");
  // The copy keeps the id of its source but belongs to no list.
  std::unique_ptr<CMidiInstrument> copy = source->CloneResolved();
  EXPECT_EQ(copy->GetId(), source->GetId());
  EXPECT_EQ(copy->GetList(), nullptr);
  EXPECT_EQ(copy->GetProgram(), 7);
  EXPECT_EQ(copy->GetOwnTransposition(), 0) << "the resolved value, not 'follow'";
  EXPECT_EQ(copy->GetName(), "Kit");
  EXPECT_TRUE(copy->SameChannelPort(source));
  CMidiInstrument settings;
  // Copies channel, port and lock into an instrument that was built with neither id nor list.
  settings.CopySettings(*source);
  EXPECT_EQ(settings.GetChannel(), 9);
  EXPECT_EQ(settings.GetPort(), 2);
  EXPECT_TRUE(settings.IsLocked());
}

}  // namespace

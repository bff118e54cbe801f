// The MIDI model built from a score: parts, tracks, bars and measures with
// their links, notes with their times, ties and keys, lyrics, controller
// sources, and the changed-measure queue of each MIDI part.
#include "midi/conversion/score_to_midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "history/long_chunk_operations.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_model_dump.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "notation/tie_chunk_data.h"
#include "options/option_ids.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using nv::test::AddPart;

// Picks the events that are a T, or derived from one, by dynamic_cast and keeps the measure's own
// order, so a test can compare the result with a list or index into it. The pointers still point
// into the measure: take them again after anything that makes its events anew.
template <class T>
std::vector<T*> EventsOf(const CMidiMeasure& measure) {
  std::vector<T*> found;
  for (CMidiTrackEvent* event : measure.GetEvents())
    if (auto* typed = dynamic_cast<T*>(event)) found.push_back(typed);
  return found;
}

// Tests on this fixture first build the score, mostly through `direct`, and then call
// midi.SetScore, which generates the model from what is there. Without MIDI services on the
// document, a test that edits the score afterwards has to generate again itself.
class ScoreToMidiTest : public nv::test::ScoreTest {
 public:
  ScoreToMidiTest() { midi.AttachDocument(&doc); }
  // The body runs before any member or base is destroyed, so the MIDI objects go while the score
  // objects they are linked to still exist.
  ~ScoreToMidiTest() override { midi.RemoveAllParts(); }

  CSystemManager& Manager(int part = 0) { return *score().GetParts()[part]->GetSystemManager(); }
  CMeasure* M(int bar, int staff = 0) { return Manager().GetSystem(bar)->GetMeasure(staff); }
  // Null has two meanings here: the measure has no partner, as on an ossia staff, or its partner
  // is of another class.
  CMidiMeasure* Twin(const CMeasure* measure) {
    return dynamic_cast<CMidiMeasure*>(measure->GetMidiPartner());
  }
  CTieChunkData* Tie(CNoteChunk* first, CNoteChunk* second) {
    return nv::test::AddTie(direct, first, second);
  }
  std::string Dump() {
    std::ostringstream out;
    DumpMidiModel(midi, out);
    return out.str();
  }

  // Used for setting up a score. It is built with a null second argument, unlike
  // doc.GetOperationManager(), whose steps the undo tests take back, while ids still come from the
  // document's own counter.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMidi midi;
};

TEST_F(ScoreToMidiTest, EveryNormalStaffGetsATrackAndEveryObjectItsTwin) {
  COperationManager& manager = direct;
  nv::test::BuildScoreSkeleton(score(), manager);
  midi.SetScore(&score());

  ASSERT_EQ(midi.GetPartCount(), 2);
  EXPECT_EQ(midi.GetScore(), &score());
  // Three staves, the middle one an ossia: the master track and two more,
  // counted over normal staves only.
  CMidiPart* first = midi.GetPart(0);
  ASSERT_EQ(first->GetTrackCount(), 3);
  EXPECT_EQ(first->GetTrack(1)->GetStaff(), Manager().GetStaff(0));
  EXPECT_EQ(first->GetTrack(2)->GetStaff(), Manager().GetStaff(2));
  EXPECT_EQ(first->GetScorePart(), score().GetParts()[0]);
  ASSERT_EQ(first->GetSystemCount(), 4);
  EXPECT_EQ(midi.GetPart(1)->GetTrackCount(), 2);
  EXPECT_EQ(midi.GetPart(1)->GetSystemCount(), 2);

  for (int bar = 0; bar < 4; ++bar) {
    SCOPED_TRACE(bar);
    CSystem* scoreBar = Manager().GetSystem(bar);
    CMidiSystem* midiBar = first->GetSystem(bar);
    EXPECT_EQ(midiBar->GetScoreBar(), scoreBar);
    EXPECT_EQ(scoreBar->GetMidiPartner(), midiBar);
    // Staff 1 is the ossia, which gets no track; its measure is checked separately below for
    // having no partner at all.
    for (int staff : {0, 2}) {
      CMidiMeasure* twin = Twin(M(bar, staff));
      ASSERT_TRUE(twin);
      EXPECT_EQ(twin->GetScoreMeasure(), M(bar, staff));
      EXPECT_EQ(twin->GetSystem(), midiBar);
    }
    EXPECT_EQ(M(bar, 1)->GetMidiPartner(), nullptr) << "ossia measure";
  }
  // Time signatures 3/4 from bar 0 and 6/8 from bar 2; keys per staff.
  EXPECT_EQ(first->GetSystem(1)->GetNumerator(), 3);
  // The signature is set on bar 0 and on bar 2, so bar 1 above has to report the 3/4 it inherits,
  // and bar 2 the new one.
  EXPECT_EQ(first->GetSystem(2)->GetNumerator(), 6);
  EXPECT_EQ(first->GetSystem(2)->GetDenominator(), 8);
  EXPECT_TRUE(Twin(M(1, 2))->IsRepeatLast());
}

// Even an empty score must leave a usable default tempo, so that readers of the model need not
// handle a missing one.
TEST_F(ScoreToMidiTest, AScoreWithoutPartsLeavesOnlyTheDefaultTempo) {
  midi.SetScore(&score());
  EXPECT_EQ(midi.GetPartCount(), 0);
  ASSERT_TRUE(midi.GetDefaultTempo());
  EXPECT_EQ(midi.GetDefaultTempo()->GetBpm(), 120);
}

TEST_F(ScoreToMidiTest, TheDefaultTempoIsTheScoresInQuarters) {
  AddPart(score(), 1, 1);
  score().SetDefaultTempo(4, 1, 80);  // dotted quarter = 80
  midi.SetScore(&score());
  // 80 dotted quarters a minute are 80 * 3 / 2 = 120 plain quarters, the unit in which the MIDI
  // tempo is kept.
  EXPECT_EQ(midi.GetDefaultTempo()->GetBpm(), 120);
}

TEST_F(ScoreToMidiTest, NotesSoundTheirChainsKeyAndTieOnlyWhenContiguous) {
  AddPart(score(), 1, 2);
  // A half note at the start of bar 1 and a whole note at its second half
  // that the bar cuts; bar 2 opens with the tied continuation. A second
  // tie joins two notes a rest keeps apart.
  CStemChunk* early = AddChord(direct, *M(0), 0, 0, 3, {{2}});
  CStemChunk* late = AddChord(direct, *M(0), 0x4000, 0, 2, {{4}});
  CStemChunk* next = AddChord(direct, *M(1), 0, 0, 3, {{4, 0x80}});
  nv::test::AddRest(direct, *M(1), 0x4000, 0, 4);
  // The half note before it ends at 0x4000 and the quarter rest fills the place up to 0x6000. The
  // tie added below therefore exists in the score but must give no link between the MIDI notes.
  CStemChunk* apart = AddChord(direct, *M(1), 0x6000, 0, 4, {{4}});
  // Timing is computed before the ties and the generation, since the MIDI times and the test for a
  // gap between tied notes rest on when the chords start and end.
  for (CMeasure* measure : {M(0), M(1)}) measure->ComputeTiming(false);
  Tie(late->GetNoteAt(0), next->GetNoteAt(0));
  Tie(next->GetNoteAt(0), apart->GetNoteAt(0));
  midi.SetScore(&score());

  auto note = [](CStemChunk* stem) {
    return dynamic_cast<CMidiNote*>(stem->GetNoteAt(0)->GetMidiPartner());
  };
  ASSERT_TRUE(note(early) && note(late) && note(next) && note(apart));
  EXPECT_EQ(note(early)->GetNoteChunk(), early->GetNoteAt(0));
  // With a 4/4 bar of 480 ticks the whole note starts at 240 and would end at 720; the part past
  // the bar line is dropped, which leaves 240.
  const int32_t bar = Twin(M(0))->GetLength();
  EXPECT_EQ(note(late)->GetTime(), bar / 2);
  EXPECT_EQ(note(late)->GetDuration(), bar / 2) << "cut at the bar line";
  // The accidental on the tied head does not change what sounds.
  EXPECT_EQ(note(next)->GetKey(), note(late)->GetKey());
  // The tie is checked from both ends, as each note keeps its own pointer to the other and one
  // could be set without the other.
  EXPECT_EQ(note(late)->GetTieNext(), note(next));
  EXPECT_EQ(note(next)->GetTiePrev(), note(late));
  EXPECT_EQ(note(next)->GetTieNext(), nullptr) << "a gap between the notes";
  EXPECT_EQ(note(apart)->GetTiePrev(), nullptr);
}

// An overfull bar plays as its bar length allows: notes past the end of a
// bar that follows its time signature are cut to nothing there; with
// "Play all measures as written" the bar takes its content's length and
// every note sounds.
TEST_F(ScoreToMidiTest, AnOverfullBarSoundsAsWrittenOnlyWhenTheDocumentSaysSo) {
  for (const int asWritten : {0, 1}) {
    SCOPED_TRACE(asWritten);
    // The preference is set before the generation that has to read it. Each pass also builds its
    // own part, so no bar length carries over from the pass before.
    doc.SetPrefInt(nv::opt::kLockToTimeSignature, asWritten);
    AddPart(score(), 1, 2);
    Manager().GetSystem(0)->ChangeTimeSignature(direct, 2, 4);
    CMeasure* bar = M(0);
    // Quarters C sharp, D, E and a half C sharp: five beats in 2/4.
    AddChord(direct, *bar, 0, 0, 4, {{1, 0x80}});
    AddChord(direct, *bar, 0x2000, 0, 4, {{2}});
    AddChord(direct, *bar, 0x4000, 0, 4, {{3}});
    AddChord(direct, *bar, 0x6000, 0, 3, {{1, 0x80}});
    bar->ComputeTiming(false);
    midi.SetScore(&score());
    const CMidiMeasure* twin = Twin(bar);
    ASSERT_TRUE(twin);
    // Notes cut to nothing stay in the measure with a duration of 0, so they are left out here by
    // their duration and not by their absence.
    std::vector<int32_t> sounding;
    for (const CMidiNote* note : EventsOf<CMidiNote>(*twin))
      if (note->GetDuration() > 0) sounding.push_back(note->GetDuration());
    const int32_t quarter = midi.GetDivision();
    // At 120 ticks a quarter, the 2/4 bar is 240 long. The notes start at 0, 120, 240 and 360, so
    // the third and the fourth begin at or past its end and get length 0. As written, the bar
    // grows to 600 ticks and the final half note keeps its 240.
    const std::vector<int32_t> expected =
        asWritten ? std::vector<int32_t>{quarter, quarter, quarter, 2 * quarter}
                  : std::vector<int32_t>{quarter, quarter};
    EXPECT_EQ(sounding, expected);
    // The MIDI parts go first, while the score objects they are linked to still exist. Removing
    // the score part then makes the next pass's part number 0 again, which Manager() and M() rely
    // on.
    midi.RemoveAllParts();
    score().RemovePartAt(0);
  }
}

TEST_F(ScoreToMidiTest, LyricsOfTheFirstVerseBecomeLyricEvents) {
  AddPart(score(), 1, 1);
  CStemChunk* a = AddChord(direct, *M(0), 0, 0, 4, {{2}});
  CStemChunk* b = AddChord(direct, *M(0), 0x2000, 0, 4, {{3}});
  CStemChunk* c = AddChord(direct, *M(0), 0x4000, 0, 4, {{4}});
  M(0)->ComputeTiming(false);
  // The last argument of SetLyric is the verse, counted from 0. The separator decides the text: a
  // hyphen joins the syllable to the next and adds nothing, a space ends the word and is kept.
  a->GetVe()->SetLyric(TLyric("Hal", '-', 0), 0);
  b->GetVe()->SetLyric(TLyric("le", ' ', 0), 0);
  c->GetVe()->SetLyric(TLyric("_", ' ', 0), 0);
  midi.SetScore(&score());

  std::vector<std::string> texts;
  for (CMidiLyricText* lyric : EventsOf<CMidiLyricText>(*Twin(M(0))))
    texts.push_back(lyric->GetString());
  // The extender "_" still gets an event of its own, with an empty text, so the number of lyric
  // events matches the number of syllables in the score.
  EXPECT_EQ(texts, (std::vector<std::string>{"Hal", "le ", ""}));
  // The partner of a lyric event is the vertical event that carries the syllable, not the stem,
  // whose notes have partners of their own.
  EXPECT_EQ(b->GetVe()->GetMidiPartner(), EventsOf<CMidiLyricText>(*Twin(M(0)))[1]);
}

// These rules are plain functions of their arguments, so they are tried here without a score or a
// model.
TEST(ScoreToMidiRules, LyricTextsClampsAndContiguity) {
  struct LyricCase {
    const char* syllable;
    char separator;
    const char* text;
  };
  // A lone "_" gives an empty text whatever follows it. Otherwise a hyphen or an underscore as
  // separator is dropped, while a space or another character such as a comma is appended to the
  // syllable.
  for (const LyricCase& c :
       {LyricCase{"_", ' ', ""}, LyricCase{"la", ' ', "la "}, LyricCase{"la", '-', "la"},
        LyricCase{"la", '_', "la"}, LyricCase{"la", ',', "la,"}})
    EXPECT_EQ(LyricEventText(c.syllable, c.separator), c.text) << c.syllable << c.separator;

  struct ClampCase {
    int32_t start, length, clampedStart, clampedLength;
  };
  // For a bar of 480, a note at 400 with length 160 would end at 560 and keeps 80. A start past
  // the end, such as 500, is pulled back to 480 with length 0. A note of 10 at 470 ends exactly on
  // the bar line and is left alone.
  for (const ClampCase& c :
       {ClampCase{0, 100, 0, 100}, ClampCase{400, 160, 400, 80}, ClampCase{480, 10, 480, 0},
        ClampCase{500, 10, 480, 0}, ClampCase{470, 10, 470, 10}}) {
    int32_t start = c.start, length = c.length;
    // ClampToBar changes both values in place, hence the copies of the constant case.
    ClampToBar(480, start, length);
    EXPECT_EQ(start, c.clampedStart) << c.start << "+" << c.length;
    EXPECT_EQ(length, c.clampedLength) << c.start << "+" << c.length;
  }
}

TEST_F(ScoreToMidiTest, NotesAcrossBarsAreContiguousOnlyEndToStart) {
  AddPart(score(), 1, 3);
  midi.SetScore(&score());
  CMidiMeasure* a = Twin(M(0));
  CMidiMeasure* b = Twin(M(1));
  CMidiMeasure* c = Twin(M(2));
  // Times are counted within their own measure. An end equal to the bar's length and a start of 0
  // in the following bar are thus the same moment, though the numbers differ.
  const int32_t end = a->GetLength();
  EXPECT_TRUE(AreNotesContiguous(120, a, 120, a));
  EXPECT_FALSE(AreNotesContiguous(120, a, 121, a));
  EXPECT_TRUE(AreNotesContiguous(end, a, 0, b));
  EXPECT_FALSE(AreNotesContiguous(end - 1, a, 0, b));
  EXPECT_FALSE(AreNotesContiguous(end, a, 1, b));
  EXPECT_FALSE(AreNotesContiguous(end, a, 0, c)) << "not the next measure";
}

// A controller source with a count of its own and the events it made.
class CCountingSource : public IControlChange {
 public:
  // The source is a local of the test and dies before the MIDI model does. Detaching first keeps
  // events that are still in the list from pointing at a source that is gone.
  ~CCountingSource() override { m_events.DetachAll(); }
  const CControlEventList* GetControlEventList() const override { return &m_events; }
  int32_t GetEventCount() const override { return count; }
  int32_t GetEventVoice(int32_t) const override { return 0; }
  int32_t GetController(int32_t) const override { return 64; }
  int32_t GetValue(int32_t index) const override { return index == 0 ? 127 : 0; }
  void SetValueWithUndo(COperationManager&, int32_t, int32_t) override {}
  // Index 2 stands two quarters into the bar, which the generation turns into tick 240 at 120
  // ticks a quarter.
  ScoreTime GetTime(int32_t index) const override { return index * kQuarterTime; }
  void ApplyMidiTime(COperationManager&, CMidiSystem*, int32_t, int64_t) override {}
  // Each event made for this source is registered here under its index. This list is what the test
  // compares with the events found in the measure.
  void AddMidiEvent(IControlChangeEvent* event, int32_t index) override {
    m_events.Add(*this, event, index);
  }
  void RemoveMidiEvent(IControlChangeEvent* event) override { m_events.Remove(event); }
  int32_t count = 1;

 private:
  CControlEventList m_events;
};

// The counts go up, down and to zero, so the same call has to add the missing events, take away
// the surplus ones and empty the measure. Both the measure and the source's own list are checked
// after each change, as they could drift apart.
TEST_F(ScoreToMidiTest, AControllerSourceKeepsOneEventPerControllerEventAsItsCountChanges) {
  AddPart(score(), 1, 1);
  midi.SetScore(&score());
  CMidiMeasure& measure = *Twin(M(0));
  CCountingSource source;
  auto times = [&] {
    std::vector<int32_t> found;
    for (CMidiControlEvent* event : EventsOf<CMidiControlEvent>(measure)) {
      EXPECT_EQ(event->GetControlChangeSource(), &source);
      found.push_back(event->GetTime());
    }
    return found;
  };
  // Each row gives a count and the ticks expected for it. With 3 events they are 0, 120 and 240;
  // going down to 2 removes the last one and leaves the first two in place.
  for (const auto& [count, expected] : std::vector<std::pair<int32_t, std::vector<int32_t>>>{
           {1, {0}}, {3, {0, 120, 240}}, {2, {0, 120}}, {0, {}}}) {
    SCOPED_TRACE(count);
    source.count = count;
    SyncControlEvents(source, measure, nullptr);
    EXPECT_EQ(times(), expected);
    EXPECT_EQ(source.GetControlEventList()->size(), expected.size());
  }
}

// --- The changed-measure queue

class MeasureQueueTest : public ScoreToMidiTest {
 public:
  // The base constructor has already attached `midi` to the document. The two staves become tracks
  // 1 and 2 behind the master track, and the seven bars leave room for bars that are not queued
  // between and after the queued ones.
  MeasureQueueTest() {
    AddPart(score(), 2, 7);
    midi.SetScore(&score());
    part = midi.GetPart(0);
  }
  // `bar` counts from 0, while `track` includes the master track: 1 is the first staff and 2 the
  // second.
  CMidiMeasure* At(int bar, int track) { return part->GetSystem(bar)->GetMeasureAt(track); }
  CMidiPart* part = nullptr;
};

TEST_F(MeasureQueueTest, ChangedMeasuresQueueOnceByBarThenByTrackDescending) {
  // A reference to the live queue, so the checks below see each change without fetching it again.
  CMidiMeasureUpdateQueue& queue = part->GetUpdateQueue();
  At(3, 1)->MarkChanged(false);
  At(1, 1)->MarkChanged(false);
  At(3, 2)->MarkChanged(false);
  At(1, 1)->MarkChanged(false);
  At(1, 2)->MarkChanged(false);
  EXPECT_EQ(queue.GetChanged(),
            (std::vector<CMidiMeasure*>{At(1, 2), At(1, 1), At(3, 2), At(3, 1)}));
  // A measure leaving its track leaves the queue.
  CMidiMeasure* leaving = At(3, 2);
  // This also deletes the measure, so `leaving` must not be used afterwards. The queue holds plain
  // pointers and has to drop this one at the same moment.
  leaving->GetTrack()->RemoveMeasure(leaving, false, true);
  EXPECT_EQ(queue.GetChanged(), (std::vector<CMidiMeasure*>{At(1, 2), At(1, 1), At(3, 1)}));
}

TEST_F(MeasureQueueTest, RetimingStartsAtTheFirstQueuedBarWhoseLengthFollowsItsContent) {
  // Bars 2 and 5 are queued; bar 3 always follows its content. Each case
  // says which of bars 2 and 5 keep the time signature's length, and
  // whether the starts of bars 4 and 6 add up after the flush (a bar not
  // re-timed keeps the start it had before bars got shorter).
  struct Case {
    bool nominal2, nominal5, bar4Settled, bar6Settled;
  };
  // In the first case bar 2 follows its content and starts the re-timing, so all later starts add
  // up. In the second bar 2 is skipped and the work starts at bar 5: bar 4 keeps its old start,
  // although bar 3 got shorter, and bar 6 is right. In the third nothing is re-timed, and bar 6
  // still fits because bar 5 kept its nominal length.
  for (const Case& c : {Case{false, false, true, true}, Case{true, false, false, true},
                        Case{true, true, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.nominal2 << c.nominal5);
    for (int bar = 0; bar < 7; ++bar) {
      Manager().GetSystem(bar)->SetDuration(0);
      // Bars 0, 1, 4 and 6 keep the length of their time signature in each case, and bar 3 in
      // none. Bar 3 is not queued, so its shorter content alone must not start a re-timing.
      part->GetSystem(bar)->SetNominalLength(bar != 3 && !(bar == 2 && !c.nominal2) &&
                                             !(bar == 5 && !c.nominal5));
    }
    // Brings all the starts into line with the reset lengths. Without this a bar could be
    // unsettled from the case before and not from the change under test.
    part->GetSystem(0)->UpdateStartTimes();
    // The score bars shrink after the starts were laid out. A bar that follows its content now
    // ends earlier than the next one starts, until the flush moves that next one.
    for (int bar : {2, 3, 5}) Manager().GetSystem(bar)->SetDuration(kQuarterTime);
    // Bar 5 is marked before bar 2 on purpose: the re-timing must begin at the earliest suitable
    // bar and not at the one that was marked first.
    At(5, 1)->MarkChanged(false);
    At(2, 1)->MarkChanged(false);
    part->FlushChangedMeasures(false);
    // A bar is settled when it starts where the one before it ends. The check looks back one bar,
    // so it is not for bar 0.
    auto settled = [&](int bar) {
      const CMidiSystem* p = part->GetSystem(bar - 1);
      return part->GetSystem(bar)->GetStart() == p->GetStart() + p->GetLength();
    };
    EXPECT_EQ(settled(4), c.bar4Settled);
    EXPECT_EQ(settled(6), c.bar6Settled);
    EXPECT_TRUE(part->GetUpdateQueue().IsEmpty());
  }
}

TEST_F(MeasureQueueTest, DestroyingEitherTwinLeavesTheOtherWithoutPartner) {
  CMidiMeasure* twin = Twin(M(0));
  ASSERT_TRUE(twin);
  // Relinking moves the link: both former partners end without one.
  CMidiMeasure* other = Twin(M(1));
  // M(0) was linked to `twin`, and `other` to M(1). The new link must clear the far ends of both
  // old ones, or `twin` and M(1) would go on naming a partner that no longer names them.
  LinkSyncPartners(M(0), other);
  EXPECT_EQ(M(0)->GetMidiPartner(), other);
  EXPECT_EQ(other->GetScoreMeasure(), M(0));
  EXPECT_EQ(twin->GetScoreMeasure(), nullptr);
  EXPECT_EQ(M(1)->GetMidiPartner(), nullptr);
  // A partner of another class reads as none.
  EXPECT_EQ(midi.GetPart(0)->GetSystem(0)->GetScoreBar(), Manager().GetSystem(0));
  // The link itself accepts any pair of score and MIDI objects. GetScoreMeasure checks the class
  // of the partner and gives null for a staff, not a pointer of the wrong type.
  LinkSyncPartners(Manager().GetStaff(0), other);
  EXPECT_EQ(other->GetScoreMeasure(), nullptr);
  // Deleting the MIDI side clears the score side's link.
  other->GetTrack()->RemoveMeasure(other, false, true);
  // The staff is asked, as it was the last partner. `other` is deleted by the line above and may
  // not be touched here.
  EXPECT_EQ(Manager().GetStaff(0)->GetMidiPartner(), nullptr);
}

}  // namespace

// --- Edits of the score keep the MIDI model as a fresh generation makes it

#include <regex>

#include "midi/conversion/score_midi_services.h"
#include "notation/midi_chunk.h"

namespace {

// The model's dump without object ids, which a fresh generation hands out
// anew.
std::string DumpWithoutIds(const CMidi& midi) {
  std::ostringstream out;
  DumpMidiModel(midi, out);
  // An object shown as "#17" in one dump and "#52" in the other becomes "#" in both, so the
  // comparison sees the contents and not the order in which ids were handed out.
  return std::regex_replace(out.str(), std::regex("#[0-9]+"), "#");
}

// The first line where the texts differ, both versions; empty when equal.
std::string FirstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return {};
    // The flags are tested before the strings, because after a failed read the string may still
    // hold an earlier line.
    if (!moreLeft || !moreRight || l != r)
      return "line " + std::to_string(line) + ":\n  " + (moreLeft ? l : "(end)") + "\n  " +
             (moreRight ? r : "(end)");
  }
}

// Here the document has MIDI services, so edits of the score reach the model as they are made. The
// tests compare this followed model with one generated from the finished score, and the two must
// not differ.
class IncrementalMidiTest : public ScoreToMidiTest {
 public:
  IncrementalMidiTest() {
    // The services point at `midi`, a member of the base fixture that is already constructed. They
    // are in place before the score gets its content, and the SetScore at the end of the
    // constructor sets the model the tests start from.
    doc.SetMidiServices(&services);
    AddPart(score(), 2, 3);
    a = AddChord(direct, *M(0), 0, 0, 3, {{2}, {4}});
    b = AddChord(direct, *M(0), 0x4000, 0, 3, {{6}});
    c = AddChord(direct, *M(1), 0, 0, 2, {{6}});
    d = AddChord(direct, *M(0, 1), 0, 0, 2, {{-2}});
    // The bars get their times before the tie is added and the model generated. The chord at
    // 0x4000 has to end exactly on the bar line for its tie into bar 2 to be played.
    for (CSystem* bar : Manager().GetSystems()) bar->RecomputeTiming();
    Tie(b->GetNoteAt(0), c->GetNoteAt(0));
    b->GetVe()->SetLyric(TLyric("la", ' ', 0), 0);
    midi.SetScore(&score());
  }
  // The document lives in the base and outlasts `services`, a member of this class. It has to let
  // go of the pointer before that member is destroyed.
  ~IncrementalMidiTest() override { doc.SetMidiServices(nullptr); }

  // Every event with a score twin is that twin's twin.
  void ExpectReciprocalLinks() {
    for (int p = 0; p < midi.GetPartCount(); ++p)
      for (int t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t)
        for (CMidiMeasure* m = midi.GetPart(p)->GetTrack(t)->GetFirstMeasure(); m;
             m = m->GetNextMeasure()) {
          // Objects without a partner pass, as master track measures and generated events may have
          // none. What must not happen is a one-sided link, where the score object names another
          // MIDI object or nothing.
          if (CScoreSyncObject* twin = m->GetScorePartner()) EXPECT_EQ(twin->GetMidiPartner(), m);
          for (CMidiTrackEvent* event : m->GetEvents())
            if (CScoreSyncObject* twin = event->GetScorePartner())
              EXPECT_EQ(twin->GetMidiPartner(), event);
        }
  }
  // The edited model equals one built afresh from the score, ids aside;
  // then the edited model is built afresh itself, so that the links return
  // to it.
  void ExpectAsFresh(const char* when) {
    SCOPED_TRACE(when);
    // The links have to be checked first, since the fresh model built below takes the score's
    // partners over for itself.
    ExpectReciprocalLinks();
    // The text is taken before the second model exists, for building that one relinks the score
    // objects and so touches the model under test.
    const std::string incremental = DumpWithoutIds(midi);
    {
      CMidi fresh;
      fresh.AttachDocument(&doc);
      fresh.EnableMidiGeneration();
      BuildMidiFromScore(score(), fresh);
      EXPECT_EQ(FirstDifferentLine(incremental, DumpWithoutIds(fresh)), "");
      // The fresh parts go while the score is still there and before the edited model claims the
      // links again.
      fresh.RemoveAllParts();
    }
    // This replaces the model's events, so a pointer to a MIDI event kept from before
    // ExpectAsFresh is stale afterwards. Edits and checks have to look their twins up from the
    // score object each time.
    midi.SetScore(&score());
  }

  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  // Each edit as one step, then its undo and its redo, leave the model as
  // a fresh generation makes it; the edit is undone before the next.
  void ExpectEditsAsFresh(const std::vector<Edit>& edits) {
    ExpectAsFresh("before");
    for (const Edit& edit : edits) {
      SCOPED_TRACE(edit.name);
      // The lambdas in `edits` capture this same manager of the document. An edit made through
      // another one would fall outside the step opened here, and the undo below would miss it.
      COperationManager& manager = *doc.GetOperationManager();
      // All that the edit does up to End becomes one step, so a single Undo must take back the
      // whole of it, even when the edit makes several calls.
      manager.Begin(1);
      edit.apply();
      manager.End();
      ExpectAsFresh("done");
      // Fatal on failure, because the comparisons after it would otherwise be made with a score in
      // the wrong state.
      ASSERT_TRUE(doc.GetUndoHistory().Undo());
      ExpectAsFresh("undone");
      ASSERT_TRUE(doc.GetUndoHistory().Redo());
      ExpectAsFresh("redone");
      // Puts the score back for the next edit in the list. The state after an undo has already
      // been compared above, so it is not compared again.
      ASSERT_TRUE(doc.GetUndoHistory().Undo());
    }
  }

  // The second argument, the instrument list, is null here: these tests follow notes and events
  // and look at no instrument set up by the services.
  CScoreMidiServices services{&midi, nullptr};
  CStemChunk* a = nullptr;
  CStemChunk* b = nullptr;
  CStemChunk* c = nullptr;
  CStemChunk* d = nullptr;
};

}  // namespace

namespace {

TEST_F(IncrementalMidiTest, EachEditItsUndoAndItsRedoLeaveTheModelAsAFreshGeneration) {
  COperationManager& manager = *doc.GetOperationManager();
  // The lambdas run later, one by one, and find their bars and heads at that time. Undoing a
  // deletion can make the chord anew, so a stem pointer is not to be used by edits that come after
  // the one deleting it; `d` has no later use here.
  const std::vector<Edit> edits = {
      {"pitch of a tied head",
       [&] { b->GetNoteAt(0)->SetPitchWithUndo(manager, nv::test::Own(7)); }},
      {"velocity", [&] { a->GetNoteAt(0)->SetVelocityWithUndo(manager, 40); }},
      {"delete a head", [&] { a->GetNoteAt(1)->DeleteWithUndo(manager); }},
      {"delete a chord", [&] { d->DeleteWithUndo(manager); }},
      {"add a chord",
       [&] {
         // The helper only places the chord, so the measure is told of the change as well, with
         // the manager of the open step and not with `direct`.
         AddChord(manager, *M(2), 0, 0, 4, {{3}});
         M(2)->Invalidate(manager, false, false);
       }},
      {"lyric", [&] { c->GetVe()->SetLyricWithUndo(manager, 0, TLyric("lo", '-', 0)); }},
      {"controller",
       [&] { InsertControlEventWithUndo(manager, M(1), manager.NewObjectId(), 0, 0, 64, 127); }},
      {"insert a bar", [&] { Manager().InsertSystemUndoable(manager, 1, true); }},
      // Without automatic spacing: the bar re-times itself.
      {"a dot", [&] { b->SetDotsWithUndo(manager, 1, false); }},
      {"bar length follows the content",
       [&] { Manager().GetSystem(0)->SetParamUndoable(manager, CSystem::kParamNominalLength, 0); }},
      {"the last bar a multi-measure rest",
       [&] { Manager().GetSystem(2)->InsertMultiRest(manager, 3); }},
      {"velocity of the tied-to head", [&] { c->GetNoteAt(0)->SetVelocityWithUndo(manager, 50); }},
      {"a new part before the first", [&] { score().InsertPartUndoable(manager, 0); }},
  };
  ExpectEditsAsFresh(edits);
}

// The MIDI bar keeps no count of its own: setting 2 shows up as the score bar's measure count, and
// clearing brings that count back to 0, which reads as no rest. The change is made from the MIDI
// side and read from the score side to prove it.
TEST_F(IncrementalMidiTest, ABarsMultiMeasureRestIsTheScoreBars) {
  COperationManager& manager = *doc.GetOperationManager();
  CMidiSystem* bar = midi.GetPart(0)->GetSystem(1);
  EXPECT_FALSE(bar->HasMultiRest());
  bar->SetMultiRest(manager, 2);
  EXPECT_TRUE(bar->HasMultiRest());
  EXPECT_EQ(Manager().GetSystem(1)->GetMeasureCount(), 2);
  bar->ClearMultiRest(manager);
  EXPECT_FALSE(bar->HasMultiRest());
  EXPECT_EQ(Manager().GetSystem(1)->GetMeasureCount(), 0);
}

}  // namespace

// --- The automatic drum track

#include "model/drum_style_file.h"
#include "support/test_support.h"

namespace {

class AutoDrumTrackTest : public nv::test::ScratchDirTest {
 public:
  AutoDrumTrackTest() : ScratchDirTest("auto_drums") {
    doc.SetScore(std::make_unique<CScore>());
    midi.AttachDocument(&doc);
    // Two bars of kick on the first beat; the second bar also a snare on
    // beat 3 and a half.
    TAutoDrumTrackEntry style;
    style.styleName = "Groove";
    style.beats = 4;
    style.bars = 2;
    // A row starts with the bar, the beat counted from 0, the thousandths of a beat and the key.
    // {1, 3, 500, 38, ...} is therefore key 38 in the second bar at beat 3.5, which is tick 3.5 *
    // 120 = 420.
    style.pattern = {{0, 0, 0, 36, 500, 100}, {1, 0, 0, 36, 500, 100}, {1, 3, 500, 38, 1000, 90}};
    // An EXPECT, as the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(SaveDrumStyle(style));
  }
  ~AutoDrumTrackTest() override { midi.RemoveAllParts(); }

  // Key and start of every note in each bar of the drum track.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> Drums() {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> bars;
    CMidiTrack* track = midi.GetPart(0)->GetAutoDrumTrack();
    // A missing track gives an empty list, while a silent track gives one empty entry for each
    // bar. The tests below depend on telling these two apart.
    for (CMidiMeasure* m = track ? track->GetFirstMeasure() : nullptr; m; m = m->GetNextMeasure()) {
      bars.emplace_back();
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* note = dynamic_cast<CMidiNote*>(event))
          bars.back().emplace_back(note->GetKey(), note->GetTime());
    }
    return bars;
  }

  // As a member it is set up before the constructor's body runs, so the style saved there goes
  // into the scratch directory and is looked for there later. `dir_` belongs to the base and
  // exists by then.
  nv::test::ScopedEnv data{"XDG_DATA_HOME", dir_.string()};
  nv::test::CTestDocument doc;
  CMidi midi;
};

TEST_F(AutoDrumTrackTest, AStyleFromAMeasureRepeatsItsBarsAndABadNamePlaysSilence) {
  CPart* part = AddPart(*doc.GetScore(), 1, 8);
  struct Case {
    const char* style;
    bool plays;
  };
  for (const Case& c : {Case{"Groove", true}, Case{"../Groove", false}, Case{"Missing", false}}) {
    SCOPED_TRACE(c.style);
    CAutoDrumTrackList plan;
    // The entry begins at bar index 4 and stays open to the end. The two-bar pattern thus fills
    // bars 4 to 7 as first, second, first, second, and the four bars before it are silent.
    plan.AddOpenEntry(c.style, 4);
    doc.GetScore()->SetDrumTrackPlan(&plan, part);
    // No services are attached here, so the plan is heard only once the whole model is generated
    // again, after the plan was set.
    midi.SetScore(doc.GetScore());
    const std::vector<std::pair<int32_t, int32_t>> first = {{36, 0}};
    const std::vector<std::pair<int32_t, int32_t>> second = {{36, 0}, {38, 1680 / 4}};
    const std::vector<std::pair<int32_t, int32_t>> none;
    // 4/4 bars of 480 ticks: beat 3 and a half is 420.
    if (c.plays)
      EXPECT_EQ(Drums(), (std::vector<std::vector<std::pair<int32_t, int32_t>>>{
                             none, none, none, none, first, second, first, second}));
    else
      EXPECT_EQ(Drums(), (std::vector<std::vector<std::pair<int32_t, int32_t>>>(8, none)));
  }
}

TEST_F(AutoDrumTrackTest, AnAppliedPlanWithoutAPlayableStyleRemovesTheDrumTrack) {
  CScoreMidiServices services{&midi, nullptr};
  // With the services in place SetDrumTrackPlan alone has to bring the drum track up to date;
  // SetScore is called once, before the loop.
  doc.SetMidiServices(&services);
  CPart* part = AddPart(*doc.GetScore(), 1, 4);
  midi.SetScore(doc.GetScore());
  struct Case {
    std::vector<const char*> styles;
    bool track;
  };
  // One playable style is enough to keep the track: in the third case "Missing" stands at bar 0
  // and "Groove" at bar 2. That case follows one that removed the track, so it also shows the
  // track being made again. An empty plan counts as having nothing to play.
  const Case cases[] = {
      {{"Groove"}, true},     {{"Missing"}, false}, {{"Missing", "Groove"}, true},
      {{"../Groove"}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    CAutoDrumTrackList plan;
    for (size_t i = 0; i < c.styles.size(); ++i)
      plan.AddOpenEntry(c.styles[i], static_cast<int32_t>(i) * 2);
    doc.GetScore()->SetDrumTrackPlan(&plan, part);
    EXPECT_EQ(midi.GetPart(0)->GetAutoDrumTrack() != nullptr, c.track)
        << c.styles.size() << " styles, first " << (c.styles.empty() ? "" : c.styles[0]);
  }
  // `services` is a local and ends before the document. The checks in the loop are not fatal, so
  // this line is reached even when one fails.
  doc.SetMidiServices(nullptr);
}

}  // namespace

// --- Swing

#include "midi/model/midi_style.h"
#include "notation/beam_chunk_data.h"

namespace {

TEST_F(ScoreToMidiTest, SwingPlaysBeamedEighthPairsLongShortAcrossBarLinesToo) {
  AddPart(score(), 1, 2);
  // The positions keep the chords apart and in order within the bar; the ticks come from the
  // durations. Code 5 is an eighth, so in a bar filled from its start slot 7 sounds at 7 * 60 =
  // 420.
  auto eighth = [&](int bar, int slot8) {
    return AddChord(direct, *M(bar), 0x0800 + slot8 * 0x0e00, 0, 5, {{slot8 % 4}});
  };
  CStemChunk* e1 = eighth(0, 0);
  CStemChunk* e2 = eighth(0, 1);
  AddChord(direct, *M(0), 0x0800 + 2 * 0x0e00, 0, 4, {{5}});
  CStemChunk* u1 = eighth(0, 4);
  CStemChunk* u2 = eighth(0, 5);
  CStemChunk* t1 = eighth(0, 6);
  CStemChunk* c1 = eighth(0, 7);
  CStemChunk* d1 = eighth(1, 0);
  CStemChunk* t2 = eighth(1, 1);
  CStemChunk* t3 = eighth(1, 2);
  AddChord(direct, *M(1), 0x0800 + 3 * 0x0e00, 0, 3, {{1}});
  for (CSystem* bar : Manager().GetSystems()) bar->RecomputeTiming();
  CStaff* staff = Manager().GetStaff(0);
  // Swing looks for pairs joined by a beam, so the beams made here decide which eighths may
  // change. u1 and u2 are left without one and must stay as written.
  auto beam = [&](std::initializer_list<CStemChunk*> stems) {
    CBeamChunkData* data = CreateBeamWithUndo(direct, staff);
    for (CStemChunk* stem : stems) data->AddStem(stem);
  };
  beam({e1, e2});
  beam({c1, d1});
  beam({t2, t3});
  Tie(t2->GetNoteAt(0), t3->GetNoteAt(0));  // tied: stays straight
  (void)t1;
  midi.SetScore(&score());

  auto sound = [](CStemChunk* stem) {
    auto* note = dynamic_cast<CMidiNote*>(stem->GetNoteAt(0)->GetMidiPartner());
    return std::make_pair(note->GetTime(), note->GetDuration());
  };
  using Sound = std::pair<int32_t, int32_t>;
  struct Row {
    CStemChunk* stem;
    Sound straight, swung;
  };
  // A beamed pair of 120 ticks is split two to one, 80 and 40. c1 starts at 420 and would last
  // until 500, so its note fills the 60 ticks up to the bar line and the other 20 go into the next
  // bar. There d1 starts at 20 and lasts 40.
  const Row rows[] = {
      {e1, {0, 60}, {0, 80}},     {e2, {60, 60}, {80, 40}},   {u1, {240, 60}, {240, 60}},
      {u2, {300, 60}, {300, 60}}, {c1, {420, 60}, {420, 60}}, {d1, {0, 60}, {20, 40}},
      {t2, {60, 60}, {60, 60}},
  };
  for (const Row& row : rows) EXPECT_EQ(sound(row.stem), row.straight);

  // The style takes effect on the model as it stands, without another SetScore, and the rows are
  // read again through the score's stems.
  midi.SetStyle(std::make_shared<CStyleSwing>());
  for (const Row& row : rows) EXPECT_EQ(sound(row.stem), row.swung);
  // The first eighth of the pair across the bar line goes on as a tie piece.
  auto* last = dynamic_cast<CMidiNote*>(c1->GetNoteAt(0)->GetMidiPartner());
  ASSERT_TRUE(last->GetTieNext());
  EXPECT_TRUE(last->GetTieNext()->IsGenerated());
  EXPECT_EQ(last->GetTieNext()->GetDuration(), 20);
  EXPECT_EQ(midi.GetPart(0)->GetFirstTrack()->GetStyle(), nullptr) << "master track";

  midi.SetStyle(nullptr);
  for (const Row& row : rows) EXPECT_EQ(sound(row.stem), row.straight);
  // `last` was looked up before the style was taken away and is still valid: the note stays and
  // just its generated tie piece goes.
  EXPECT_FALSE(last->GetTieNext());
}

}  // namespace

// --- Spanners play through note groups

#include "notation/hairpin_chunk.h"
#include "notation/slur_chunk.h"

namespace {

TEST_F(IncrementalMidiTest, SlursAndHairpinsPlayThroughTheirGroupsAndFollowTheirValues) {
  // Bar 3 (index 2): three quarters under a slur and a hairpin.
  CStemChunk* p = AddChord(direct, *M(2), 0x1000, 0, 4, {{0}});
  CStemChunk* q = AddChord(direct, *M(2), 0x3000, 0, 4, {{1}});
  CStemChunk* r = AddChord(direct, *M(2), 0x5000, 0, 4, {{2}});
  M(2)->Invalidate(direct, false, false);
  // The slur runs from just before the first quarter at 0x1000 to just after the second at 0x3000,
  // so it covers two notes. The hairpin below reaches 0x5100 and covers all three.
  CSlurChunkData* slur = CreateSlurWithUndo(direct, M(2), 0x0f00, M(2), 0x3100);
  ASSERT_TRUE(slur);
  slur->SetPlaybackExtension(10, true);
  CHairpinChunkData* hairpin = CreateHairpinWithUndo(direct, M(2), 0x0f00, M(2), 0x5100, 0);
  ASSERT_TRUE(hairpin);
  hairpin->SetBeginVelocity(40);
  hairpin->SetEndVelocity(100);
  // The values above are set directly on the spanners, so the measure is invalidated to have its
  // notes made with them.
  M(2)->Invalidate(direct, false, false);

  auto note = [](CStemChunk* stem) {
    return dynamic_cast<CMidiNote*>(stem->GetNoteAt(0)->GetMidiPartner());
  };
  ASSERT_TRUE(note(p) && note(q) && note(r));
  // An extension of 10 percent makes 120 ticks into 132. Further down the same slur at 50 percent
  // gives 180, reckoned from the notated 120 and not from the 132 already played.
  EXPECT_EQ(note(p)->GetDuration(), 132);
  EXPECT_EQ(note(q)->GetDuration(), 120) << "the last note of the slur is not lengthened";
  EXPECT_EQ(note(p)->GetNotatedDuration(), 120);
  std::vector<int32_t> velocities;
  for (CStemChunk* stem : {p, q, r}) velocities.push_back(note(stem)->GetVelocity());
  // The hairpin goes evenly from 40 to 100 over three notes of equal spacing, so the middle one
  // gets 40 + 60 / 2 = 70.
  EXPECT_EQ(velocities, (std::vector<int32_t>{40, 70, 100}));
  EXPECT_TRUE(dynamic_cast<CMidiSlur*>(slur->GetMidiPartner()));

  // A changed value plays at once.
  slur->SetPlaybackExtension(50, true);
  M(2)->Invalidate(direct, false, false);
  EXPECT_EQ(note(p)->GetDuration(), 180);
}

}  // namespace

// --- Symbols that play through note groups follow every edit

#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_tempo_groups.h"
#include "notation/arpeggio_chunk.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/tempo_chunk_data.h"
#include "notation/trill_chunk.h"

namespace {

TEST_F(IncrementalMidiTest, SymbolGroupsFollowEachEditItsUndoAndItsRedo) {
  COperationManager& manager = *doc.GetOperationManager();
  // Bar 3: a chord of two quarters and two single quarters.
  CStemChunk* p = AddChord(direct, *M(2), 0x1000, 0, 4, {{0}, {4}});
  CStemChunk* q = AddChord(direct, *M(2), 0x3000, 0, 4, {{1}});
  AddChord(direct, *M(2), 0x5000, 0, 4, {{2}});
  M(2)->Invalidate(direct, false, false);
  // The spanners are placed slightly outside the heads they cover: 0x0f00 to 0x3100 takes in the
  // chords at 0x1000 and 0x3000 and leaves out the one at 0x5000.
  const std::vector<Edit> edits = {
      {"staccato", [&] { a->SetArticulationWithUndo(manager, 1, true); }},
      {"accent", [&] { p->SetArticulationWithUndo(manager, 3, true); }},
      {"turn", [&] { q->SetArticulationWithUndo(manager, 13, true); }},
      {"lower mordent", [&] { q->SetArticulationWithUndo(manager, 15, false); }},
      {"tremolo", [&] { p->SetArticulationWithUndo(manager, 6, true); }},
      {"fermata on a chord", [&] { a->SetFermataWithUndo(manager, -1); }},
      {"arpeggio", [&] { InsertArpeggioWithUndo(manager, p->GetVe(), 1); }},
      {"trill", [&] { CreateTrillWithUndo(manager, M(2), 0x0f00, M(2), 0x3100); }},
      {"accelerando",
       [&] {
         CreateAccelerandoWithUndo(manager, M(1), 0x0f00, M(2), 0x5100,
                                   CAccelerandoChunkData::kAccelerando);
       }},
      {"two-note tremolo",
       [&] {
         auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(
             CreateSpannerWithUndo(manager, MakeTag("tre-"), 0, M(2), 0x0f00, M(2), 0x3100));
         ASSERT_TRUE(tremolo);
         // The tremolo needs both of its stems before it can play. Its MIDI group must be there as
         // soon as the second is associated, while the step is still open.
         tremolo->AssociateStemWithUndo(manager, p);
         tremolo->AssociateStemWithUndo(manager, q);
         EXPECT_TRUE(dynamic_cast<CMidiAltTremolo*>(tremolo->GetMidiPartner()));
       }},
      // Last: undo makes the chord anew.
      {"fermata, then the chord goes",
       [&] {
         p->SetFermataWithUndo(manager, -1);
         p->DeleteWithUndo(manager);
       }},
  };
  ExpectEditsAsFresh(edits);
}

TEST_F(IncrementalMidiTest, AFermataHoldsItsNoteAtItsShareOfTheTempoAndRestoresIt) {
  // The half-note chord at the start of the first bar, 120 quarters a
  // minute, a fermata at 50 percent.
  a->SetFermataTempo(50);
  a->SetFermata(-1);
  auto tempos = [&] {
    // Generated tempos are the ones made by a symbol. Leaving out the others keeps the default
    // tempo and tempo marks from counting here.
    std::vector<std::pair<int32_t, int32_t>> found;
    for (CMidiTrackEvent* event : midi.GetPart(0)->GetFirstTrack()->GetFirstMeasure()->GetEvents())
      if (auto* tempo = dynamic_cast<CMidiTempo*>(event); tempo && tempo->IsGenerated())
        found.emplace_back(tempo->GetTime(), tempo->GetBpm());
    return found;
  };
  // Half of 120 is 60, held from tick 0 for the 240 ticks of the half note. A second event at 240
  // restores the 120, or the rest of the piece would stay slow.
  EXPECT_EQ(tempos(), (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {240, 120}}));
  EXPECT_TRUE(dynamic_cast<CMidiFermata*>(a->GetMidiPartner()));
  a->SetFermataTempo(25);
  EXPECT_EQ(tempos(), (std::vector<std::pair<int32_t, int32_t>>{{0, 30}, {240, 120}}));
  a->SetFermata(0);
  EXPECT_TRUE(tempos().empty());
  // With the fermata gone its group goes too, and the stem must not keep a link to it.
  EXPECT_FALSE(a->GetMidiPartner());
}

TEST_F(IncrementalMidiTest, ATempoSpanRampsOverTheMusicItCoversWhereverItsMarkersStand) {
  // Bar 3: three quarters under a ritenuto from 100 to 50 percent.
  CStemChunk* p = AddChord(direct, *M(2), 0x1000, 0, 4, {{0}});
  AddChord(direct, *M(2), 0x3000, 0, 4, {{1}});
  CStemChunk* r = AddChord(direct, *M(2), 0x5000, 0, 4, {{2}});
  M(2)->Invalidate(direct, false, false);
  auto start = [](CStemChunk* stem) {
    return dynamic_cast<CMidiNote*>(stem->GetNoteAt(0)->GetMidiPartner())->GetAbsoluteTime();
  };
  // The generated tempos of the master track, in order.
  auto tempos = [&] {
    std::vector<std::pair<int32_t, int32_t>> found;
    for (CMidiMeasure* m = midi.GetPart(0)->GetFirstTrack()->GetFirstMeasure(); m;
         m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event); tempo && tempo->IsGenerated())
          found.emplace_back(tempo->GetAbsoluteTime(), tempo->GetBpm());
    // Sorted by tick, so that front() and back() are the earliest and the latest tempo whatever
    // order the events have inside a measure.
    std::sort(found.begin(), found.end());
    return found;
  };
  struct Case {
    const char* name;
    MeasurePos from, to;
  };
  // The end marker just after the last head, or at the bar's end; the start
  // marker well before the first note.
  const Case cases[] = {{"close to the notes", 0x0f00, 0x5100},
                        {"markers away from the notes", 0x0100, 0x7f00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* span = dynamic_cast<CAccelerandoChunkData*>(CreateAccelerandoWithUndo(
        direct, M(2), c.from, M(2), c.to, CAccelerandoChunkData::kRitenuto));
    ASSERT_TRUE(span);
    span->SetTempiWithUndo(direct, 100, 50);
    // The three quarters are covered with both placements of the markers; the expected ticks below
    // are therefore the same for the two cases.
    ASSERT_EQ(span->GetCoveredEvents().size(), 3u);
    const int32_t first = start(p);
    const int32_t last = start(r);
    EXPECT_EQ(span->GetStartTick(), first);
    // The ramp ends where the last note stops sounding, 120 ticks after its start, and not at its
    // head or at the end marker. It thus spans 360 ticks in all.
    EXPECT_EQ(span->GetEndTick(), last + 120) << "the last note's end";
    const auto found = tempos();
    ASSERT_EQ(found.size(), 10u) << "nine steps, then the tempo before it";
    // The span begins at 100 percent, which needs no event of its own, so the first step comes
    // later than the first note.
    EXPECT_GT(found.front().first, first);
    EXPECT_EQ(found.back(), std::make_pair(last + 120, 120));
    // The last note still plays slowed down.
    int32_t atLast = 120;
    // The ticks are in order, so the last assignment is the tempo in force when the final note
    // begins. If there were none by then, the starting value of 120 would make the check fail.
    for (const auto& [tick, bpm] : found)
      if (tick <= last) atLast = bpm;
    EXPECT_LT(atLast, 120);
    // The span goes before the next case adds its own, or two ramps would lie over the same notes.
    // Deleting it must also take its tempos away.
    span->DeleteWithUndo(direct);
    EXPECT_TRUE(tempos().empty());
  }
}

}  // namespace

// --- MIDI edits of objects with a score twin go through the score

#include "midi/model/midi_event_names.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_param.h"
#include "notation/tempo_mark_chunk.h"

namespace {

TEST_F(IncrementalMidiTest, EditsOfTwinsGoThroughTheScoreAndUndoWithIt) {
  COperationManager& manager = *doc.GetOperationManager();
  CStaff* staff = Manager().GetStaff(0);
  // A tempo mark in the second bar; a track-name event in the staff's
  // track; the instrument of the staff's second voice.
  CTempoMarkChunk* mark = InsertTempoMarkWithUndo(direct, M(1), 0x4000, direct.NewObjectId());
  mark->SetTempo({4, 0, 90}, true);
  // Looked up from the mark at each use, since moving the mark or undoing the move may give it
  // another MIDI event.
  auto tempo = [&] { return dynamic_cast<CMidiTempo*>(mark->GetMidiPartner()); };
  auto* name = new CMidiTrackNameText(midi.NextObjectId());
  midi.GetPart(0)->GetTrack(1)->GetFirstMeasure()->AddEvent(name);
  const std::string oldName = staff->GetName();
  CMidiInstrumentList instruments(&doc);
  CMidiInstrument* voice = instruments.GetStaffVoiceInstrument(staff, 1);
  const int32_t oldProgram = voice->GetProgram();
  const CMidiSystem* third = midi.GetPart(0)->GetSystem(2);
  // An absolute tick, counted from the start of the piece. It lies in the third bar, so the tempo
  // mark has to change its measure and not just its place inside one.
  const int32_t middle = third->GetStart() + third->GetLength() / 2;

  struct Case {
    const char* name;
    std::function<bool()> edit;
    std::function<void()> expectDone;
    std::function<void()> expectUndone;
  };
  // Each edit starts at a MIDI object, and its check reads the score object behind it as well. The
  // undo is then checked on whichever side shows that the score was given back.
  const Case cases[] = {
      {"tempo moved", [&] { return tempo()->ChangeTime(manager, middle); },
       [&] {
         EXPECT_EQ(mark->GetMeasure(), M(2));
         ASSERT_TRUE(tempo());
         EXPECT_EQ(tempo()->GetAbsoluteTime(), middle);
       },
       [&] { EXPECT_EQ(mark->GetMeasure(), M(1)); }},
      {"track renamed", [&] { return name->ChangeString(manager, "Flute"); },
       [&] {
         EXPECT_EQ(staff->GetName(), "Flute");
         EXPECT_EQ(staff->GetShortName(), "Flute");
         EXPECT_EQ(name->GetString(), "Flute");
       },
       [&] { EXPECT_EQ(staff->GetName(), oldName); }},
      {"program of a staff voice", [&] { return voice->ChangeProgram(manager, 40); },
       [&] {
         EXPECT_EQ(staff->GetVoiceProgram(1), 40);
         EXPECT_EQ(voice->GetProgram(), 40);
       },
       [&] { EXPECT_EQ(voice->GetProgram(), oldProgram); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.Begin(1);
    EXPECT_TRUE(c.edit());
    manager.End();
    c.expectDone();
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    c.expectUndone();
  }
  // A refused move returns false and leaves the mark in its bar, so a caller can tell that nothing
  // was done.
  EXPECT_FALSE(tempo()->ChangeTime(manager, 1 << 30)) << "no bar holds the tick";
  EXPECT_EQ(mark->GetMeasure(), M(1));
}

TEST_F(IncrementalMidiTest, AMovedEventOfAMidiChunkMovesItsChunk) {
  // Events kept by MIDI chunks of the second bar, moved within their bar
  // and into the third: moved alone they would go back to their chunk's
  // time at the next generation (and be saved there).
  COperationManager& manager = *doc.GetOperationManager();
  // An eighth apart, so that no two stand at one time.
  constexpr ScoreTime kEighth = 21504;
  // At 120 ticks a quarter these stand at ticks 60, 120, 180 and 240 of the bar, one for each kind
  // of event that a MIDI chunk keeps.
  CMidiChunk* chunks[] = {
      InsertProgramChangeWithUndo(direct, M(1), direct.NewObjectId(), kEighth, 0, 12),
      InsertPitchBendWithUndo(direct, M(1), direct.NewObjectId(), 2 * kEighth, 0, 9000),
      InsertMetaTextWithUndo(direct, M(1), direct.NewObjectId(), 1, 3 * kEighth, "cue"),
      InsertSysExWithUndo(direct, M(1), direct.NewObjectId(), 0xF0, 4 * kEighth, {0x7E, 0x7F}),
  };
  // Generated again after the insertions, so that each chunk has its MIDI partner before the moves
  // are set up.
  midi.SetScore(&score());
  const CMidiSystem* second = midi.GetPart(0)->GetSystem(1);
  const CMidiSystem* third = midi.GetPart(0)->GetSystem(2);
  // In a bar of 480 ticks this is tick 210, between the chunks at 180 and 240, so a moved event
  // does not land on the time of another.
  const int32_t inSecond = second->GetStart() + second->GetLength() * 7 / 16;
  const int32_t inThird = third->GetStart() + third->GetLength() / 2;
  // The event list's time column makes the same move as its own step.
  struct Move {
    const char* name;
    int32_t tick;
    int bar;
    bool column;
  };
  const Move moves[] = {{"in its bar", inSecond, 1, false},
                        {"to the next bar", inThird, 2, false},
                        {"to the next bar by the time column", inThird, 2, true}};
  // Four chunks with three moves each make twelve edits. Each one starts from the original places,
  // as ExpectEditsAsFresh undoes an edit before the next.
  std::vector<Edit> edits;
  for (CMidiChunk* chunk : chunks) {
    ASSERT_TRUE(chunk && chunk->GetMidiPartner());
    for (const Move& move : moves)
      edits.push_back({move.name, [this, &manager, chunk, move] {
                         auto event = [chunk] {
                           return dynamic_cast<CMidiTrackEvent*>(chunk->GetMidiPartner());
                         };
                         // The list's column goes through a parameter and ApplyParam, the plain
                         // move through ChangeTime. Both must move the chunk itself, so the checks
                         // after them are shared.
                         if (move.column) {
                           CMidiTimeParam time(event(), nv::midi_column::kTime, "");
                           time.SetValue(move.tick);
                           ASSERT_TRUE(event()->ApplyParam(manager, time));
                         } else {
                           ASSERT_TRUE(event()->ChangeTime(manager, move.tick));
                         }
                         EXPECT_EQ(chunk->GetMeasure(), M(move.bar));
                         ASSERT_TRUE(event());
                         EXPECT_EQ(event()->GetAbsoluteTime(), move.tick);
                       }});
  }
  ExpectEditsAsFresh(edits);
  // After the last undo the same chunk objects have to be back in the second bar, which shows that
  // a move keeps the chunk and does not replace it.
  for (CMidiChunk* chunk : chunks) EXPECT_EQ(chunk->GetMeasure(), M(1));
}

TEST(ScoreMidiServices, StaffVoiceSetupsAndTheDrumTrackMixReachTheInstruments) {
  nv::test::CTestDocument doc;
  doc.SetScore(std::make_unique<CScore>());
  CPart* part = AddPart(*doc.GetScore(), 1, 2);
  CStaff* staff = part->GetSystemManager()->GetStaff(0);
  // A copy to work on: nothing reaches the staff until the records are handed back with
  // SetVoiceRecords.
  CStaff::VoiceRecords records = staff->GetVoiceRecords();
  records[2].channel = 5;
  records[2].port = 2;
  records[2].program = 19;
  records[2].transposition = -12;
  // The flags say which mix values were given. With just the pan flag set, the instrument must
  // report an explicit pan and no explicit volume.
  records[2].mixFlags = TStaffVoiceRecord::kHasPan;
  records[2].pan = 20;
  records[2].mute = 1;
  staff->SetVoiceRecords(records);
  CMidi midi;
  midi.AttachDocument(&doc);
  CMidiInstrumentList instruments(&doc);
  CScoreMidiServices services(&midi, &instruments);
  // An instrument made for a voice takes its setup ...
  CMidiInstrument* voice = instruments.GetStaffVoiceInstrument(staff, 2);
  EXPECT_EQ(voice->GetChannel(), 5);
  EXPECT_EQ(voice->GetPort(), 2);
  EXPECT_EQ(voice->GetProgram(), 19);
  EXPECT_EQ(voice->GetTransposition(), -12);
  EXPECT_EQ(voice->GetPan(), 20);
  EXPECT_TRUE(voice->HasExplicitPan());
  EXPECT_FALSE(voice->HasExplicitVolume());
  EXPECT_TRUE(voice->IsMuteSet());
  // ... and one made before the setups were read takes them when they are.
  records[2].channel = 7;
  staff->SetVoiceRecords(records);
  // Reads the staff's setups into the instruments that already exist, so the pointer fetched above
  // stays valid and shows the new channel.
  services.RegisterStaffVoices(*staff);
  EXPECT_EQ(voice->GetChannel(), 7);

  // Without an automatic drum track there is no mix to give; with one it
  // is the percussion instrument's.
  midi.SetScore(doc.GetScore());
  EXPECT_FALSE(services.GetDrumTrackMix());
  // The mix is given before there is a drum track and has to be kept: once the track is made, the
  // same 30 and 90 are read back.
  services.SetDrumTrackMix(30, 90);
  midi.GetPart(0)->EnsureAutoDrumTrack();
  EXPECT_EQ(services.GetDrumTrackMix(), std::make_optional(std::make_pair(30u, 90u)));
  // The parts go while the instruments, the services and the score are still alive, and not in the
  // order in which the locals happen to be destroyed.
  midi.RemoveAllParts();
}

}  // namespace

namespace {

TEST_F(IncrementalMidiTest, JoiningTwoBarsLeavesTheModelAsAFreshGeneration) {
  COperationManager& manager = *doc.GetOperationManager();
  // Bar 1 shows only the first staff, bar 2 only the second: joined, the
  // second bar's measure goes into the first bar's spare staff.
  M(0, 1)->SetShown(false);
  // Each of the two bars now shows a different staff, so no staff is shown in both and the join
  // has a free place for the measure it moves.
  M(1, 0)->SetShown(false);
  const std::vector<Edit> edits = {
      {"join",
       [&] {
         EXPECT_TRUE(Manager().GetSystem(1)->MoveShownMeasuresTo(*Manager().GetSystem(0), manager));
       }},
  };
  ExpectEditsAsFresh(edits);
}

}  // namespace

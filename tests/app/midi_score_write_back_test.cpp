// Edits of notes in a score-linked track go back into the score: the
// measures the note's tie chain touches are notated again and their MIDI
// made anew from the new notation. Each edit is one undo step that gives
// the score's bytes back; notes that cannot be notated refuse the edit.
#include "midi/conversion/midi_score_write_back.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "app/midi_event_rows.h"
#include "app/midi_file_formats.h"
#include "app/midi_view.h"
#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/model/midi.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_model_dump.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/midi_marked_snap.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "music_dump.h"
#include "notation/beam_chunk_data.h"
#include "notation/gliss_chunk_data.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/file_io.h"
#include "support/document_app.h"
#include "support/score_fixture.h"
#include "support/smf_builder.h"

namespace {

namespace fs = std::filesystem;

class MidiScoreWriteBackTest : public nv::test::DocumentAppTest {
 protected:
  MidiScoreWriteBackTest() : DocumentAppTest("midi_score_write_back") {}

  static std::string Fixture(const char* name) {
    return (fs::path(NV_TEST_DATA_DIR) / name).string();
  }
  static std::string Music(const CNotevander4Doc& document) {
    std::string text;
    for (const std::string& part : DescribeMusic(*document.GetScore())) text += part;
    return text;
  }
  // The MIDI model without its object ids, which a fresh generation hands
  // out anew.
  static std::string MidiDump(const CMidi& midi) {
    std::ostringstream out;
    DumpMidiModel(midi, out);
    return std::regex_replace(out.str(), std::regex("#[0-9]+"), "#");
  }
  // The same, without instruments nothing plays: a staff voice's instrument
  // is made when a note first sounds in that voice and stays in the list,
  // unused, when an undo takes the note away.
  static std::string MidiDumpOfUsedInstruments(const CMidi& midi) {
    return std::regex_replace(MidiDump(midi), std::regex("instrument [^\\n]* uses=0/0 [^\\n]*\\n"),
                              "");
  }
  static CMidiTrack* ScoreTrack(CNotevander4Doc& document) {
    CMidiPart* part = document.GetMidi()->GetPart(0);
    for (int32_t i = 0; part && i < part->GetTrackCount(); ++i)
      if (part->GetTrack(i)->GetStaff()) return part->GetTrack(i);
    return nullptr;
  }
  // The lowest note of the bar (from 0) at the tick in the bar: the head
  // of its chain.
  static CMidiNote* NoteAt(CNotevander4Doc& document, int32_t bar, int32_t tick) {
    CMidiTrack* track = ScoreTrack(document);
    CMidiMeasure* measure = track ? track->GetMeasure(bar) : nullptr;
    CMidiNote* found = nullptr;
    for (CMidiTrackEvent* event : measure ? measure->GetEvents() : TMidiEventList{})
      if (auto* note = dynamic_cast<CMidiNote*>(event);
          note && note->GetNotatedTime() == tick && (!found || note->GetKey() < found->GetKey()))
        found = note;
    return found ? found->GetTieHead() : nullptr;
  }
  // The MIDI model a fresh load of the score's bytes makes.
  std::string FreshMidiOf(const CNotevander4Doc& document) {
    const std::string path = PathOf("fresh.vaz");
    const nv::test::Bytes bytes = nv::test::SaveBytes(*document.GetScore());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    CNotevander4Doc fresh;
    EXPECT_TRUE(fresh.OnOpenDocument(path));
    return MidiDump(*fresh.GetMidi());
  }
  static void ExpectGolden(const std::string& name, const std::string& text) {
    const fs::path golden = fs::path(NV_TEST_DATA_DIR) / "midiviews" / (name + ".music");
    if (std::getenv("NV_WRITE_WRITE_BACK_FIXTURES"))
      std::ofstream(golden, std::ios::binary) << text;
    std::ifstream in(golden, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, expected) << golden;
  }

  // Every beam of the score: the bar and time of each of its stems.
  static std::string Beams(const CNotevander4Doc& document) {
    std::string text;
    for (const CPart* part : document.GetScore()->GetParts())
      for (const CStaff* staff : part->GetSystemManager()->GetStaves())
        for (const CLongChunkData* spanner : staff->GetSpanners())
          if (auto* beam = dynamic_cast<const CBeamChunkData*>(spanner);
              beam && !beam->GetStems().empty()) {
            text += "beam";
            for (const CStemChunk* stem : beam->GetStems())
              text += " " + std::to_string(stem->GetMeasure()->GetBarIndex() + 1) + ":" +
                      std::to_string(stem->GetVe()->GetTime());
            text += "\n";
          }
    return text;
  }

  static std::string UnwrittenText(const IMidiScoreWriteBack& writeBack) {
    std::string text;
    for (const TUnwrittenMidiNote& note : writeBack.GetUnwrittenNotes())
      text += "bar " + std::to_string(note.bar) + " key " + std::to_string(note.key) + "; ";
    return text;
  }

  CMidiScoreWriteBack writeBack_;
};

// Changes a note outside the history, as a drag over pitch or velocity
// does, then writes it back in the open step.
bool ChangeOutsideHistory(CNotevander4Doc& document, CMidiNote& note, int32_t key, int32_t velocity,
                          IMidiScoreWriteBack& writeBack) {
  CMidi* midi = document.GetMidi();
  COperationManager unrecorded(&document, nullptr, midi->GetObjectIdCounter());
  unrecorded.Begin(0);
  note.ChangeNote(unrecorded, key, velocity);
  unrecorded.End();
  return ApplyNoteDrag(*document.GetOperationManager(), note, 0, 0, 1, &writeBack, true);
}

// A quarter note drawn in the voice at the tick of the note's bar.
bool DrawNote(CNotevander4Doc& document, CMidiNote& near, int32_t tick, int32_t key, int32_t voice,
              IMidiScoreWriteBack& writeBack) {
  CMidi* midi = document.GetMidi();
  CMidiMeasure* measure = near.GetMeasure();
  COperationManager unrecorded(&document, nullptr, midi->GetObjectIdCounter());
  unrecorded.Begin(0);
  CMidiNote* note = InsertMidiNote(unrecorded, measure, near.GetInstrument(), tick, 120, key,
                                   nv::midi_drag::kNewNoteVelocity);
  unrecorded.End();
  if (!note) return false;
  note->SetVoice(voice);
  return writeBack.ResyncScoreFromMidiMeasures(*document.GetOperationManager(),
                                               CollectTieChainMeasures(*note));
}

using TEdit = std::function<bool(CNotevander4Doc&, CMidiNote&, IMidiScoreWriteBack&)>;

// The key typed into the event list's pitch column of the note's row.
bool TypeKeyInTheEventList(CMidiNote& note, const char* key) {
  std::vector<std::unique_ptr<CMidiParam>> params;
  for (int column = 0; column < note.GetColumnCount(); ++column)
    params.push_back(note.CreateParam(column));
  for (auto& param : params)
    if (param) param->Reload();
  constexpr size_t kPitchColumn = 4;
  return params.size() > kPitchColumn && params[kPitchColumn] &&
         params[kPitchColumn]->SetText(key) && ApplyMidiEventEdits(note, params, {});
}

TEdit Drag(int32_t kind, int32_t tick) {
  return [=](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
    return ApplyNoteDrag(*d.GetOperationManager(), n, kind, tick, 1, &w);
  };
}

constexpr const char* kLyricsFixture = "scoreconv/ties_grace_lyrics.vaz";
constexpr const char* kNotesFixture = "musicxml/notes.vaz";
constexpr const char* kSlurFixture = "scoreconv/slur_hairpin.vaz";

struct TEditCase {
  const char* name;
  const char* fixture;
  int32_t bar, tick;  // the note edited: its bar (from 0) and tick in the bar
  TEdit edit;
  // An edit made first, as a step of its own, on another note.
  int32_t firstBar = -1, firstTick = 0;
  TEdit first = nullptr;
};

TEST_F(MidiScoreWriteBackTest, EditsOfLinkedNotesRewriteTheScoreInOneStep) {
  const TEditCase cases[] = {
      // D one beat later, into the tied chord: the tie into bar 2, which
      // is not written, is made again.
      {"write_back_move", kLyricsFixture, 0, 120, Drag(nv::midi_drag::kMove, 360)},
      // Over the bar line: two tied heads, once the whole note of bar 2
      // starts at its middle.
      {"write_back_over_bar_line", kSlurFixture, 0, 360, Drag(nv::midi_drag::kDuration, 600), 1, 0,
       Drag(nv::midi_drag::kStart, 480 + 240)},
      // The lower voice's half note shortened to a quarter and a rest.
      {"write_back_shorter_end", kNotesFixture, 2, 0, Drag(nv::midi_drag::kDuration, 960 + 120)},
      // The head keeps its articulations, fermata and accidentals.
      {"write_back_velocity", kNotesFixture, 0, 120,
       [](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
         return ChangeOutsideHistory(d, n, n.GetKey(), 30, w);
       }},
      // A half step up is spelled anew.
      {"write_back_pitch", kNotesFixture, 0, 240,
       [](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
         return ChangeOutsideHistory(d, n, n.GetKey() + 1, n.GetVelocity(), w);
       }},
      // The note tied over the bar line as in the case before, then its
      // pitch typed in the event list: both heads of the chain move.
      {"write_back_event_list_tied", kSlurFixture, 0, 360,
       [](CNotevander4Doc&, CMidiNote& n, IMidiScoreWriteBack&) {
         return TypeKeyInTheEventList(n, "70");
       },
       1, 0,
       [](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
         CMidiNote* before = NoteAt(d, 0, 360);
         return Drag(nv::midi_drag::kStart, 480 + 240)(d, n, w) && before &&
                Drag(nv::midi_drag::kDuration, 600)(d, *NoteAt(d, 0, 360), w);
       }},
      {"write_back_new_note", kNotesFixture, 2, 0,
       [](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
         return DrawNote(d, n, 120, 64, 2, w);
       }},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(c.fixture)));
    const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
    const std::string midiBefore = MidiDumpOfUsedInstruments(*document.GetMidi());
    const int steps = document.GetUndoHistory().CountUndoSteps();
    const int edits = c.first ? 2 : 1;
    for (int edit = 0; edit < edits; ++edit) {
      const bool first = edit + 1 < edits;
      CMidiNote* edited =
          first ? NoteAt(document, c.firstBar, c.firstTick) : NoteAt(document, c.bar, c.tick);
      ASSERT_NE(edited, nullptr);
      document.GetOperationManager()->Begin(nv::midi_drag::kMove);
      ASSERT_TRUE((first ? c.first : c.edit)(document, *edited, writeBack_))
          << UnwrittenText(writeBack_);
      document.GetOperationManager()->End();
    }
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + edits);
    ExpectGolden(c.name, Music(document));
    EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document));

    for (int edit = 0; edit < edits; ++edit) {
      ASSERT_TRUE(document.GetUndoHistory().Undo());
    }
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
    EXPECT_EQ(MidiDumpOfUsedInstruments(*document.GetMidi()), midiBefore);
  }
}

TEST_F(MidiScoreWriteBackTest, NotesThatCannotBeNotatedAgainRefuseTheEdit) {
  struct TCase {
    const char* what;
    const char* fixture;
    int32_t bar, tick;
    TEdit edit;
    TUnwrittenMidiNote first;  // the first note told
  };
  const TCase cases[] = {
      {"an end into a bar with a grace note",
       kLyricsFixture,
       0,
       0,
       Drag(nv::midi_drag::kDuration, 540),
       {2, 74}},
      {"a note of a triplet moved",
       kNotesFixture,
       1,
       0,
       Drag(nv::midi_drag::kMove, 480 + 40),
       {2, 65}},
      {"a note drawn without a voice",
       kNotesFixture,
       2,
       0,
       [](CNotevander4Doc& d, CMidiNote& n, IMidiScoreWriteBack& w) {
         return DrawNote(d, n, 120, 64, -1, w);
       },
       {3, 64}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(c.fixture)));
    const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
    const std::string midiBefore = MidiDump(*document.GetMidi());
    CMidiNote* note = NoteAt(document, c.bar, c.tick);
    ASSERT_NE(note, nullptr);
    const int steps = document.GetUndoHistory().CountUndoSteps();
    document.GetOperationManager()->Begin(nv::midi_drag::kMove);
    EXPECT_FALSE(c.edit(document, *note, writeBack_));
    document.GetOperationManager()->Cancel();
    ASSERT_FALSE(writeBack_.GetUnwrittenNotes().empty());
    EXPECT_EQ(writeBack_.GetUnwrittenNotes().front(), c.first) << UnwrittenText(writeBack_);
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
    EXPECT_EQ(MidiDump(*document.GetMidi()), midiBefore);
  }
}

}  // namespace

namespace {

TEST_F(MidiScoreWriteBackTest, AHeadLeftInPlaceKeepsItsStemAndANewOneGetsTheDefault) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(Fixture(kNotesFixture)));
  const auto stemAt = [&](int32_t bar, int32_t tick, int voice) -> CStemChunk* {
    CMidiNote* note = NoteAt(document, bar, tick);
    CMeasure* measure = note ? note->GetMeasure()->GetScoreMeasure() : nullptr;
    std::vector<CVerticalEventChunk*> events;
    if (measure) measure->CollectVerticalEvents(events);
    for (CVerticalEventChunk* ve : events)
      if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(voice));
          stem && note->GetMeasure()->ScoreTimeToTicks(ve->GetTime()) == tick)
        return stem;
    return nullptr;
  };
  // A stem drawn longer than the default, on the head whose velocity changes.
  CStemChunk* longer = stemAt(0, 120, 0);
  ASSERT_NE(longer, nullptr);
  COperationManager direct(&document, nullptr, document.GetMidi()->GetObjectIdCounter());
  longer->SetStemHeightWithUndo(direct, 2500);

  document.GetOperationManager()->Begin(nv::midi_drag::kVelocity);
  CMidiNote* changed = NoteAt(document, 0, 120);
  ASSERT_TRUE(ChangeOutsideHistory(document, *changed, changed->GetKey(), 30, writeBack_));
  ASSERT_TRUE(DrawNote(document, *NoteAt(document, 2, 0), 120, 64, 2, writeBack_));
  document.GetOperationManager()->End();

  ASSERT_NE(stemAt(0, 120, 0), nullptr);
  EXPECT_EQ(stemAt(0, 120, 0)->GetStoredHeight(), 2500);
  ASSERT_NE(stemAt(2, 120, 2), nullptr);
  EXPECT_EQ(stemAt(2, 120, 2)->GetStoredHeight(), 1792);
}

}  // namespace

namespace {

// A glissandus between two heads of a measure written again is drawn again
// between the heads written at their places; a two-note tremolo's stems
// sound half their written length, so its measure refuses the edit.
TEST_F(MidiScoreWriteBackTest, AGlissandoIsDrawnAgainAndATremoloRefusesTheEdit) {
  const auto stemAt = [](CNotevander4Doc& document, int32_t bar, int32_t tick) -> CStemChunk* {
    CMidiNote* note = NoteAt(document, bar, tick);
    CMeasure* measure = note ? note->GetMeasure()->GetScoreMeasure() : nullptr;
    std::vector<CVerticalEventChunk*> events;
    if (measure) measure->CollectVerticalEvents(events);
    for (CVerticalEventChunk* ve : events)
      if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(0));
          stem && note->GetMeasure()->ScoreTimeToTicks(ve->GetTime()) == tick)
        return stem;
    return nullptr;
  };
  {
    SCOPED_TRACE("glissando");
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(kNotesFixture)));
    const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
    COperationManager& manager = *document.GetOperationManager();
    CStemChunk* from = stemAt(document, 0, 120);
    ASSERT_NE(from, nullptr);
    const uint32_t fromPitch = from->GetNotes().front()->GetPitch();
    manager.Begin(0);
    ASSERT_NE(from->GetNotes().front()->CreateGlissWithUndo(manager), nullptr);
    manager.End();
    const uint32_t toPitch = stemAt(document, 0, 240)->GetNotes().front()->GetPitch();

    manager.Begin(nv::midi_drag::kVelocity);
    CMidiNote* changed = NoteAt(document, 0, 0);
    ASSERT_TRUE(ChangeOutsideHistory(document, *changed, changed->GetKey(), 30, writeBack_))
        << UnwrittenText(writeBack_);
    manager.End();
    CStemChunk* first = stemAt(document, 0, 120);
    CStemChunk* second = stemAt(document, 0, 240);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, from) << "the measure was written again";
    const CGlissChunkData* gliss = first->GetNotes().front()->GetGlissOut();
    ASSERT_NE(gliss, nullptr);
    EXPECT_EQ(gliss->GetFirstNote()->GetPitch(), fromPitch);
    EXPECT_EQ(gliss->GetSecondNote(), second->GetNotes().front());
    EXPECT_EQ(gliss->GetSecondNote()->GetPitch(), toPitch);
    EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document));
    for (int step = 0; step < 2; ++step) ASSERT_TRUE(document.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
  }
  {
    SCOPED_TRACE("two-note tremolo");
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(kNotesFixture)));
    COperationManager& manager = *document.GetOperationManager();
    manager.Begin(0);
    ASSERT_NE(CreateTremoloWithUndo(manager, stemAt(document, 0, 0), stemAt(document, 0, 120)),
              nullptr);
    manager.End();
    const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
    const int steps = document.GetUndoHistory().CountUndoSteps();
    CMidiNote* changed = NoteAt(document, 0, 0);
    ASSERT_NE(changed, nullptr);
    const int32_t key = changed->GetKey();
    manager.Begin(nv::midi_drag::kVelocity);
    EXPECT_FALSE(ChangeOutsideHistory(document, *changed, key, 30, writeBack_));
    manager.Cancel();
    const auto told = writeBack_.GetUnwrittenNotes();
    EXPECT_NE(std::find(told.begin(), told.end(), TUnwrittenMidiNote{1, key}), told.end())
        << UnwrittenText(writeBack_);
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
  }
}

// One note tied over three bars, from a MIDI file made a score: a pitch
// change rewrites the three measures of its chain (each head a half step
// up) in one step, the MIDI is what the new score plays, and undo gives
// the bytes back.
TEST_F(MidiScoreWriteBackTest, APitchChangeRewritesEveryMeasureOfAThreeBarTieChain) {
  RegisterMidiFileFormats();
  struct TUnregister {
    ~TUnregister() {
      RegisterImport(ImportKind::kMidi, nullptr);
      RegisterExport(SaveType::kMidiFormat0, nullptr);
      RegisterExport(SaveType::kMidiFormat1, nullptr);
    }
  } unregister;
  using nv::test::SmfTrack;
  // A quarter, a chain from beat 3 of bar 1 to beat 3 of bar 3, a quarter.
  const auto smf = nv::test::Smf(1, 120,
                                 {SmfTrack().EndOfTrack(), SmfTrack()
                                                               .NoteOn(0, 0, 60, 90)
                                                               .NoteOff(240, 0, 60)
                                                               .NoteOn(0, 0, 64, 90)
                                                               .NoteOff(960, 0, 64)
                                                               .NoteOn(0, 0, 67, 90)
                                                               .NoteOff(240, 0, 67)
                                                               .EndOfTrack()});
  const std::string path = PathOf("chain.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, smf.data(), smf.size()));
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument(path));
  CNotevander4Doc* converted = source.ConvertMidiToScore(TMidiConversionChoice{});
  ASSERT_NE(converted, nullptr);
  ASSERT_NE(converted->GetScore(), nullptr);
  // Saved and opened again, as a user would edit it.
  const std::string scorePath = PathOf("chain.vaz");
  const nv::test::Bytes made = nv::test::SaveBytes(*converted->GetScore());
  ASSERT_TRUE(nv::WriteFileAtomically(scorePath, made.data(), made.size()));
  CNotevander4Doc opened;
  ASSERT_TRUE(opened.OnOpenDocument(scorePath));
  CNotevander4Doc* document = &opened;

  CMidiNote* head = NoteAt(*document, 0, 240);
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->GetKey(), 64);
  const std::string midiBefore = MidiDump(*document->GetMidi());
  ASSERT_EQ(CollectTieChainMeasures(*head).size(), 3u);
  const nv::test::Bytes before = nv::test::SaveBytes(*document->GetScore());
  const int steps = document->GetUndoHistory().CountUndoSteps();

  document->GetOperationManager()->Begin(nv::midi_drag::kMove);
  // The middle piece is the one dragged; as in the piano roll, the drag
  // acts on its chain's head.
  CMidiNote* middle = head->GetTieNext();
  ASSERT_NE(middle, nullptr);
  ASSERT_EQ(middle->GetMeasure()->GetSystem()->GetBarIndex(), 1);
  ASSERT_TRUE(
      ChangeOutsideHistory(*document, *middle->GetTieHead(), 65, middle->GetVelocity(), writeBack_))
      << UnwrittenText(writeBack_);
  document->GetOperationManager()->End();
  EXPECT_EQ(document->GetUndoHistory().CountUndoSteps(), steps + 1);

  std::vector<int32_t> bars;
  for (CMidiNote* piece = NoteAt(*document, 0, 240); piece; piece = piece->GetTieNext()) {
    EXPECT_EQ(piece->GetKey(), 65);
    bars.push_back(piece->GetMeasure()->GetSystem()->GetBarIndex());
  }
  EXPECT_EQ(bars, (std::vector<int32_t>{0, 1, 2}));
  ExpectGolden("write_back_three_bar_chain", Music(*document));
  EXPECT_EQ(MidiDump(*document->GetMidi()), FreshMidiOf(*document));

  ASSERT_TRUE(document->GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document->GetScore()), before), "");
  EXPECT_EQ(MidiDump(*document->GetMidi()), midiBefore);
}

// A note put off the beat and then snapped back: the note is on its beat
// again (its bar notated anew), each edit one step, and undo gives the
// bytes back.
TEST_F(MidiScoreWriteBackTest, SnappingTheMarkedNotesRewritesTheScore) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(Fixture(kLyricsFixture)));
  const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
  COperationManager& manager = *document.GetOperationManager();
  const int steps = document.GetUndoHistory().CountUndoSteps();

  CMidiNote* note = NoteAt(document, 0, 120);
  ASSERT_NE(note, nullptr);
  manager.Begin(nv::midi_drag::kMove);
  ASSERT_TRUE(Drag(nv::midi_drag::kMove, 150)(document, *note, writeBack_))
      << UnwrittenText(writeBack_);
  manager.End();
  ASSERT_EQ(NoteAt(document, 0, 120), nullptr);

  CMidiTrack* track = ScoreTrack(document);
  document.GetMidi()->UnmarkAll(true);
  EXPECT_FALSE(SnapMarkedTrackNotes(manager, *track, 120, &writeBack_)) << "nothing marked";
  CMidiNote* moved = NoteAt(document, 0, 150);
  ASSERT_NE(moved, nullptr);
  moved->Mark();
  ASSERT_TRUE(SnapMarkedTrackNotes(manager, *track, 120, &writeBack_)) << UnwrittenText(writeBack_);
  EXPECT_NE(NoteAt(document, 0, 120), nullptr);
  ExpectGolden("write_back_snap", Music(document));
  EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document));
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 2);

  ASSERT_TRUE(document.GetUndoHistory().Undo());
  ASSERT_TRUE(document.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
}

}  // namespace

namespace {

// A part view over its own clipboard, as the overview is.
class CTestPartView : public CMidiPerPartView {
 public:
  explicit CTestPartView(CMidiPart* part) : m_pPart(part) {}
  CMidiPart* GetPart() const override { return m_pPart; }
  void SetPart(CMidiPart* part) override { m_pPart = part; }
  CMidiClipboard clipboard;

 protected:
  CMidiClipboard* GetClipboard() const override {
    return &const_cast<CTestPartView*>(this)->clipboard;
  }

 private:
  CMidiPart* m_pPart;
};

// Delete, cut and paste of marked notes in a part with a score: the score
// follows in the same step, the notes are those it makes, and undo gives
// its bytes back.
TEST_F(MidiScoreWriteBackTest, ClipboardEditsOfAScorePartRewriteTheScore) {
  struct TCase {
    const char* name;
    std::function<bool(CTestPartView&)> edit;
    int steps;
  };
  const TCase cases[] = {
      {"write_back_delete", [](CTestPartView& v) { return v.DeleteMarked(); }, 1},
      {"write_back_cut_paste",
       [](CTestPartView& v) { return v.CutMarked() && v.PasteAt(480 + 240); }, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(kSlurFixture)));
    const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
    const int steps = document.GetUndoHistory().CountUndoSteps();
    CMidiNote* note = NoteAt(document, 0, 120);
    ASSERT_NE(note, nullptr);
    document.GetMidi()->UnmarkAll(true);
    note->Mark();
    CTestPartView view(ScoreTrack(document)->GetPart());
    ASSERT_TRUE(c.edit(view)) << UnwrittenText(writeBack_);
    EXPECT_EQ(NoteAt(document, 0, 120), nullptr) << "the note went from the score";
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + c.steps);
    ExpectGolden(c.name, Music(document));
    EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document));
    for (int i = 0; i < c.steps; ++i) ASSERT_TRUE(document.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
    EXPECT_NE(NoteAt(document, 0, 120), nullptr);
  }
}

}  // namespace

namespace {

// Laying the score out again lets every spanner hand its notes to its
// note group once more: the trills of the notes fixture keep their added
// notes (a glissando shares their notes, and which group acts goes by the
// order a note lists them). After a write-back the model is what a fresh
// generation makes, and the measure keeps its beams; undo brings back the
// notes the slur and the hairpin played.
TEST_F(MidiScoreWriteBackTest, ARelayoutOrAnUndoKeepsWhatTheSpannersPlay) {
  for (const char* fixture : {kNotesFixture, kSlurFixture, kLyricsFixture}) {
    SCOPED_TRACE(fixture);
    CNotevander4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Fixture(fixture)));
    const std::string before = MidiDump(*document.GetMidi());
    const std::string beams = Beams(document);
    if (std::string(fixture) == kNotesFixture) EXPECT_EQ(beams, "beam 1:86016 1:118272\n");
    EXPECT_EQ(before, FreshMidiOf(document));
    for (int layout = 0; layout < 2; ++layout) {
      document.GetMidi()->RelayoutScore();
      EXPECT_EQ(MidiDump(*document.GetMidi()), before) << "layout " << layout;
    }
    CMidiNote* note = NoteAt(document, 0, 0);
    ASSERT_NE(note, nullptr);
    document.GetOperationManager()->Begin(nv::midi_drag::kVelocity);
    ASSERT_TRUE(ChangeOutsideHistory(document, *note, note->GetKey(), 33, writeBack_))
        << UnwrittenText(writeBack_);
    document.GetOperationManager()->End();
    EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document)) << "after the write-back";
    EXPECT_EQ(Beams(document), beams);
    document.GetMidi()->RelayoutScore();
    EXPECT_EQ(MidiDump(*document.GetMidi()), FreshMidiOf(document)) << "after a relayout";
    ASSERT_TRUE(document.GetUndoHistory().Undo());
    EXPECT_EQ(MidiDump(*document.GetMidi()), before) << "after undo";
  }
}

}  // namespace

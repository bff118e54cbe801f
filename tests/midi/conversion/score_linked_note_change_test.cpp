// The key or velocity of a MIDI note made from the score changes the score
// note (its sounding pitch, the velocity of its whole tie chain), so that a
// later generation of the MIDI keeps the change; undo gives the score
// back. A track's transposition reaches every linked note of a measure,
// though each change makes the measure's notes again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../model/midi_test_document.h"
#include "midi/conversion/score_midi_services.h"
#include "midi/model/midi_param.h"
#include "model/measure.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;

class ScoreLinkedNoteChange : public testing::Test {
 protected:
  ScoreLinkedNoteChange() {
    // The document's MIDI follows the score's edits, as the application's.
    doc.SetMidiServices(&services);
    doc.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(*doc.GetScore(), 1, 2);
    // A chord of two heads in the first bar, its lower head tied over the
    // bar line.
    CStemChunk* chord = AddChord(direct, Bar(0), 0x4000, 0, 3, {{2}, {6}});
    CStemChunk* tail = AddChord(direct, Bar(1), 0x4000, 0, 3, {{2}});
    low = chord->GetNoteAt(0);
    high = chord->GetNoteAt(1);
    tied = tail->GetNoteAt(0);
    nv::test::AddTie(direct, low, tied);
    Bar(0).ComputeTiming(false);
    Bar(1).ComputeTiming(false);
    doc.midi().SetScore(doc.GetScore());
  }
  ~ScoreLinkedNoteChange() override {
    doc.SetMidiServices(nullptr);
    doc.midi().RemoveAllParts();
  }

  CMeasure& Bar(int index) {
    return *doc.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(index)->GetMeasure(0);
  }
  static CMidiNote* Twin(const CNoteChunk* head) {
    return dynamic_cast<CMidiNote*>(head->GetMidiPartner());
  }
  // The column set to `value` through the event's parameter, as the event
  // list sets it.
  bool SetColumn(CMidiNote& note, int column, int32_t value) {
    std::unique_ptr<CMidiParam> param = note.CreateParam(column);
    auto* numeric = dynamic_cast<CMidiNumericParam*>(param.get());
    if (!numeric) return false;
    numeric->SetValue(value);
    return note.ApplyParam(doc.manager(), *numeric);
  }
  // Sounding key and velocity of a head and of its MIDI twin.
  struct TState {
    int32_t key, velocity, midiKey, midiVelocity;
    bool operator==(const TState&) const = default;
  };
  static TState StateOf(const CNoteChunk* head) {
    const CMidiNote* twin = Twin(head);
    return {head->GetSoundingKey(), head->GetVelocity(), twin ? twin->GetKey() : -1,
            twin ? twin->GetVelocity() : -1};
  }
  std::vector<TState> States() { return {StateOf(low), StateOf(high), StateOf(tied)}; }

  nv::test::CMidiTestDocument doc;
  CScoreMidiServices services{&doc.midi(), &doc.instruments()};
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CNoteChunk* low = nullptr;
  CNoteChunk* high = nullptr;
  CNoteChunk* tied = nullptr;
};

constexpr int kPitchColumn = 4;
constexpr int kVelocityColumn = 5;

TEST_F(ScoreLinkedNoteChange, TheScoreTakesTheChangeAndTheMidiFollows) {
  const std::vector<TState> before = States();
  const int32_t lowKey = before[0].key;
  const int32_t highKey = before[1].key;
  const int32_t velocity = before[0].velocity;
  ASSERT_TRUE(Twin(low) && Twin(high) && Twin(tied));
  ASSERT_EQ(before[0].midiKey, lowKey);

  struct TCase {
    const char* what;
    std::function<bool()> change;
    std::vector<TState> expected;
  };
  const int32_t loud = velocity == 100 ? 90 : 100;
  const TCase cases[] = {
      {"the pitch column of the chain's head",
       [&] { return SetColumn(*Twin(low), kPitchColumn, lowKey + 1); },
       {{lowKey + 1, velocity, lowKey + 1, velocity},
        {highKey, velocity, highKey, velocity},
        {lowKey + 1, velocity, lowKey + 1, velocity}}},
      {"the velocity column of the chain's last piece",
       [&] { return SetColumn(*Twin(tied), kVelocityColumn, loud); },
       {{lowKey, loud, lowKey, loud},
        {highKey, velocity, highKey, velocity},
        {lowKey, loud, lowKey, loud}}},
      {"the track's transposition",
       [&] {
         Twin(low)->GetTrack()->TransposeNotes(doc.manager(), 3, false);
         return true;
       },
       {{lowKey + 3, velocity, lowKey + 3, velocity},
        {highKey + 3, velocity, highKey + 3, velocity},
        {lowKey + 3, velocity, lowKey + 3, velocity}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    ASSERT_TRUE(c.change());
    EXPECT_EQ(States(), c.expected);
    // The measures made again from the score keep the change.
    Bar(0).MarkMidiChanged();
    Bar(1).MarkMidiChanged();
    EXPECT_EQ(States(), c.expected);
    ASSERT_GT(doc.GetUndoHistory().CountUndoSteps(), steps);
    while (doc.GetUndoHistory().CountUndoSteps() > steps) ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
    Bar(0).MarkMidiChanged();
    Bar(1).MarkMidiChanged();
    EXPECT_EQ(States(), before);
  }

  // Without history (the scratch edits of a drag or of the event dialog,
  // which a write-back brings into the score) the MIDI note alone changes.
  direct.Begin(0);
  Twin(high)->ChangeNote(direct, highKey + 2, velocity);
  direct.End();
  EXPECT_EQ(high->GetSoundingKey(), highKey);
  EXPECT_EQ(Twin(high)->GetKey(), highKey + 2);
}

}  // namespace

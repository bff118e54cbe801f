// The channel column of an event linked to the score changes the voice of
// its score twin: a note's head moves to the stem of that voice at its
// place (made when the slot is empty, replacing a rest), a stem that
// carries only that head changes voice itself, and a stem left without
// heads goes. One undo step gives the score back. The column shows the
// twin's voice.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/midi_test_document.h"
#include "midi/model/midi_param.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;

class ScoreLinkedVoice : public testing::Test {
 protected:
  ScoreLinkedVoice() {
    doc.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(*doc.GetScore(), 1, 1);
  }
  ~ScoreLinkedVoice() override { doc.midi().RemoveAllParts(); }

  CMeasure& Bar() {
    return *doc.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  }
  static CMidiNote* Twin(CNoteChunk* head) {
    return dynamic_cast<CMidiNote*>(head->GetMidiPartner());
  }
  // The voice column set to `voice` through the event's parameter.
  static bool SetVoiceColumn(CMidiTrackEvent& event, COperationManager& manager, int voice) {
    std::unique_ptr<CMidiParam> param = event.CreateParam(1);
    return param && param->SetText(std::to_string(voice)) && event.ApplyParam(manager, *param);
  }
  // Voice slot by slot: the number of heads of the stem there, -1 for
  // none, 0 for a rest.
  static std::vector<int> Slots(const CVerticalEventChunk& ve) {
    std::vector<int> heads;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
      CDurationChunk* chunk = ve.GetVoiceChunk(slot);
      auto* stem = dynamic_cast<CStemChunk*>(chunk);
      heads.push_back(stem ? stem->GetNoteCount() : chunk ? 0 : -1);
    }
    return heads;
  }

  nv::test::CMidiTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(ScoreLinkedVoice, TheHeadGoesToTheStemOfTheVoiceAndTheUndoGivesItBack) {
  CStemChunk* alone = AddChord(direct, Bar(), 0, 0, 3, {{2}});
  CStemChunk* chord = AddChord(direct, Bar(), 0x4000, 0, 3, {{2}, {4}});
  CStemChunk* upper = AddChord(direct, Bar(), 0x4000, 1, 3, {{8}});
  Bar().ComputeTiming(false);
  doc.midi().SetScore(doc.GetScore());
  CVerticalEventChunk* first = alone->GetVe();
  CVerticalEventChunk* second = chord->GetVe();
  CNoteChunk* lone = alone->GetNoteAt(0);
  CNoteChunk* low = chord->GetNoteAt(0);
  CNoteChunk* high = chord->GetNoteAt(1);
  ASSERT_TRUE(Twin(lone) && Twin(low) && Twin(high));
  ASSERT_EQ(Slots(*second), (std::vector<int>{2, 1, -1, -1}));

  struct TCase {
    const char* what;
    CNoteChunk* head;
    int voice;
    CVerticalEventChunk* ve;
    std::vector<int> expected;
  };
  const TCase cases[] = {
      // The only head: its stem changes voice itself.
      {"a lone head", lone, 2, first, {-1, -1, 1, -1}},
      // Into an empty slot: a stem is made for it there.
      {"into an empty slot", high, 3, second, {1, 1, -1, 1}},
      // Onto a stem that is there already.
      {"onto a stem", low, 1, second, {1, 2, -1, -1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const nv::test::Bytes before = nv::test::SaveBytes(*doc.GetScore());
    ASSERT_TRUE(SetVoiceColumn(*Twin(c.head), doc.manager(), c.voice));
    EXPECT_EQ(c.head->GetVoice(), c.voice);
    EXPECT_EQ(Twin(c.head)->GetChannel(), c.voice) << "the column shows the voice";
    EXPECT_EQ(Slots(*c.ve), c.expected);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), before), "");
  }
  EXPECT_EQ(upper->GetNoteCount(), 1);

  // The stem left without heads goes: the chord's both heads into voice 1.
  ASSERT_TRUE(SetVoiceColumn(*Twin(low), doc.manager(), 1));
  ASSERT_TRUE(SetVoiceColumn(*Twin(high), doc.manager(), 1));
  EXPECT_EQ(Slots(*second), (std::vector<int>{-1, 3, -1, -1}));

  // The voice it has already, or a note without twin: nothing changes.
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  EXPECT_FALSE(Twin(lone)->SetScoreChannel(doc.manager(), 0));
  CMidiNote plain(doc.midi().NextObjectId(), 60, 64, 0, 0);
  EXPECT_FALSE(plain.SetScoreChannel(doc.manager(), 1));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
}

}  // namespace

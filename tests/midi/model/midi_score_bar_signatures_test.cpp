// A time signature or key changed on a MIDI bar made from a score changes
// the score's bar or measure, as one undo step, and the MIDI follows it;
// undo gives both back. A later generation of the MIDI keeps the change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "midi/conversion/score_midi_services.h"
#include "midi/model/midi_meta_events.h"
#include "midi_test_document.h"
#include "model/measure.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/key_signature_chunk.h"
#include "notation/time_signature_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"

namespace {

class MidiScoreBarSignatures : public testing::Test {
 protected:
  MidiScoreBarSignatures() {
    doc.SetMidiServices(&services);
    doc.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(*doc.GetScore(), 1, 3);
    for (int i = 0; i < 3; ++i) {
      nv::test::AddChord(direct, Measure(i), 0, 0, 3, {{2}});
      Measure(i).ComputeTiming(false);
    }
    doc.midi().SetScore(doc.GetScore());
  }
  ~MidiScoreBarSignatures() override {
    doc.SetMidiServices(nullptr);
    doc.midi().RemoveAllParts();
  }

  CSystem& Bar(int index) {
    return *doc.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(index);
  }
  CMeasure& Measure(int index) { return *Bar(index).GetMeasure(0); }
  CMidiSystem& MidiBar(int index) {
    return *dynamic_cast<CMidiSystem*>(Bar(index).GetMidiSystem());
  }
  // The score's and the MIDI's numerator and denominator of a bar.
  using Pair = std::pair<int32_t, int32_t>;
  Pair ScoreSignature(int index) {
    const CTimeSignatureChunk* signature = Bar(index).GetTimeSignature();
    return signature ? Pair{signature->GetNumerator(), signature->GetStoredDenominator()}
                     : Pair{0, 0};
  }
  Pair MidiSignature(int index) {
    return {MidiBar(index).GetNumerator(), MidiBar(index).GetDenominator()};
  }

  nv::test::CMidiTestDocument doc;
  CScoreMidiServices services{&doc.midi(), &doc.instruments()};
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(MidiScoreBarSignatures, TheScoreBarTakesTheChangeAsOneStep) {
  const struct {
    const char* what;
    bool signedFirst;  // the score's bar gets a signature of its own first
    std::function<void(COperationManager&)> change;
  } cases[] = {
      {"the bar's undoable change", false,
       [&](COperationManager& m) { MidiBar(1).ChangeTimeSignature(m, 5, 8, 18, 8); }},
      {"the bar settings' change that keeps the clocks", false,
       [&](COperationManager& m) { MidiBar(1).ChangeTimeSignatureAndKeep(m, 5, 8); }},
      // The bar carries the event once the score gives it a signature.
      {"the time-signature event's new values", true,
       [&](COperationManager& m) {
         CMidiTimeSignature* event = MidiBar(1).GetTimeSignatureEvent();
         ASSERT_NE(event, nullptr);
         EXPECT_TRUE(event->ChangeValues(m, 5, 8, 18, 8));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.signedFirst) Bar(1).ChangeTimeSignature(direct, 3, 4);
    ASSERT_NE(Bar(1).GetMidiSystem(), nullptr);
    const Pair before = ScoreSignature(1);
    const Pair midiBefore = MidiSignature(1);
    ASSERT_NE(midiBefore, Pair(5, 8));
    const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    COperationManager& manager = doc.manager();
    manager.Begin(0);
    c.change(manager);
    manager.End();
    EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
    EXPECT_EQ(ScoreSignature(1), Pair(5, 8));
    EXPECT_EQ(MidiSignature(1), Pair(5, 8));
    // The MIDI made again from the score keeps it.
    Measure(1).MarkMidiChanged();
    EXPECT_EQ(MidiSignature(1), Pair(5, 8));
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(ScoreSignature(1), before);
    EXPECT_EQ(MidiSignature(1), midiBefore);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
  }
}

// A key set on a MIDI measure made from a score measure goes to the score
// measure; the mode, which the score does not keep, goes to the event.
TEST_F(MidiScoreBarSignatures, TheScoreMeasureTakesAKeyChange) {
  CMidiMeasure* row = nullptr;
  for (int i = 0; i < MidiBar(1).GetSlotCount() && !row; ++i)
    if (CMidiMeasure* measure = MidiBar(1).GetMeasureAt(i);
        measure && measure->GetScoreMeasure() == &Measure(1))
      row = measure;
  ASSERT_NE(row, nullptr);
  const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  doc.manager().Begin(0);
  row->ChangeKeySignature(doc.manager(), -3, true);
  doc.manager().End();
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
  const CKeySignatureChunk* key = Measure(1).GetKeySignature();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetCount(), 3);
  EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
  const CMidiMetaKeySignature* event = row->GetKeySignatureEvent(false);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetSharpsFlats(), -3);
  EXPECT_EQ(event->GetTonality(), 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
  const CKeySignatureChunk* restored = Measure(1).GetKeySignature();
  EXPECT_TRUE(!restored || restored->GetCount() == 0);
}

// A bar of a MIDI file, with no score behind it, records the MIDI atom.
TEST_F(MidiScoreBarSignatures, AMidiFileBarKeepsItsOwnAtom) {
  CMidiPart* part = doc.AddPart(2);
  CMidiSystem* bar = part->GetSystem(1);
  ASSERT_EQ(bar->GetScoreBar(), nullptr);
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  doc.manager().Begin(0);
  bar->ChangeTimeSignatureAndKeep(doc.manager(), 3, 4);
  doc.manager().End();
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
  EXPECT_EQ(bar->GetNumerator(), 3);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(bar->GetNumerator(), 4);
}

}  // namespace

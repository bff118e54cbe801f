// Edits of the free measure symbols (simple symbols, metronome marks, text,
// MIDI event chunks, guitar chords): each, undone, gives the saved bytes
// from before; redone, the edited bytes.
#include <gtest/gtest.h>

#include "history/operation.h"
#include "history/symbol_operations.h"
#include "notation/guitar_chord_library.h"
#include "notation/simple_measure_chunk.h"
#include "structure_edit_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::PlaceChunk;

// Runs undoable edits on symbols, text, MIDI events and a guitar chord that the fixture places in
// one measure, M(1). A test wraps each edit in Check, which names it and passes it to the base
// fixture for undo and redo, and the edit reaches the history through the operation manager. Later
// edits count on earlier ones having been undone again, and a deletion leaves the fixture's
// pointer stale, so the order inside a test matters. The last test replaces the static library
// dialog with a scripted one and must put the old one back.
class SymbolEdit : public nv::test::StructureEdit {
 public:
  SymbolEdit() {
    CMeasure& m = M(1);
    dynamic = PlaceChunk(m, new CDynaSymbolChunk(NewId(), 7), 0x1000);
    // The custom text and the hidden flag give the chunk state beyond its type and position, which
    // an undone deletion has to bring back as well.
    dynamic->SetUncommonName("mf espr.");
    dynamic->SetHidden(true);
    word = PlaceChunk(m, new CTempoSymbolChunk(NewId(), 4), 0x2000);
    word->SetUncommonName("Andante con moto");
    expression = PlaceChunk(m, new CExpressionChunk(NewId()), 0x2800);
    expression->SetUncommonName("cresc.");
    expression->SetPositionWord(0x8801200);
    pedal = PlaceChunk(m, new CPedalChunk(NewId(), CPedalChunk::kDown), 0x3000);
    mark = PlaceChunk(m, new CTempoMarkChunk(NewId()), 0x4000);
    // The shown-flag edit passes these same numbers again with false, so the flag is all that
    // differs there. Change both places together.
    mark->SetTempo({3, 1, 50}, true);
    text = PlaceChunk(m, new CTextChunk(NewId()), 0x5000);
    text->SetTextBlock({{"Allegro", "ma non troppo"}, 1});
    controller = PlaceChunk(m, new CControlEvChunk(NewId()), 0x6000);
    // Voice 2 and value 40 are relied on later: setting them again must record nothing, and the
    // pasted copy is expected to hold 40.
    controller->SetEventData({tags::kControlEvent, 100, 2, 0, 10, 40, {}});
    meta = PlaceChunk(m, new CMetaEvChunk(NewId(), 1), 0x6800);
    meta->SetText("cue");
    chord = PlaceChunk(m, new CGuitarChordChunk(NewId()), 0x7000);
    chord->SetLabel(0x45, 0, "m", "7", nullptr);
    chord->SetStringMark(1, 2, 0x10);
  }
  CMeasure& M(int bar) { return *A().GetSystem(bar)->GetMeasure(2); }
  ObjectId NewId() { return doc.GetIdCounter().NewId(); }
  // The trace adds the edit's name to a failure raised inside the shared helper. The edit bodies
  // passed here call the manager without a Begin or End of their own, unlike the steps that tests
  // open by hand.
  void Check(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    CheckUndoRedo(edit);
  }

  // These pointers refer to the chunks created in the constructor. Once a deletion has been
  // undone, the measure holds a different object and the pointer must not be used again.
  CDynaSymbolChunk* dynamic = nullptr;
  CTempoSymbolChunk* word = nullptr;
  CExpressionChunk* expression = nullptr;
  CPedalChunk* pedal = nullptr;
  CTempoMarkChunk* mark = nullptr;
  CTextChunk* text = nullptr;
  CControlEvChunk* controller = nullptr;
  CMetaEvChunk* meta = nullptr;
  CGuitarChordChunk* chord = nullptr;
};

TEST_F(SymbolEdit, SimpleSymbolEditsAreUndone) {
  COperationManager& op = manager();
  Check("change a volume", [&] { dynamic->SetVolumeWithUndo(op, 12); });
  Check("change a tempo", [&] { word->SetTempoWithUndo(op, 0); });
  Check("change a tempo through the MIDI side", [&] { word->SetMidiTempoWithUndo(op, 99); });
  Check("change a custom text", [&] { word->SetUncommonNameWithUndo(op, ""); });
  Check("insert an expression", [&] { ASSERT_TRUE(InsertExpressionWithUndo(op, &M(0), 0x100)); });
  Check("insert a rehearsal mark", [&] {
    // The id is drawn before the operation is built, so the operation is handed one fixed id.
    op.Add(new COpSimpleMeasureChunkIns(&M(0), tags::kRehearsal, 3, op.NewObjectId(), 0x300));
  });
  Check("paste symbols into another bar", [&] {
    // The casts give the braced list a single element type, as four different pointer types could
    // not be deduced. All four pastes belong to one edit.
    for (CMeasureChunk* chunk :
         {static_cast<CMeasureChunk*>(dynamic), static_cast<CMeasureChunk*>(word),
          static_cast<CMeasureChunk*>(expression), static_cast<CMeasureChunk*>(pedal)})
      chunk->PasteInto(M(2), op, nullptr, nullptr, 0x100);
  });
  // Last: undo re-creates a deleted chunk as a new object under its id.
  Check("delete a dynamic", [&] { EXPECT_TRUE(dynamic->DeleteWithUndo(op)); });
  Check("delete a tempo word", [&] { EXPECT_TRUE(word->DeleteWithUndo(op)); });
  Check("delete an expression", [&] { EXPECT_TRUE(expression->DeleteWithUndo(op)); });
  Check("delete a pedal", [&] { EXPECT_TRUE(pedal->DeleteWithUndo(op)); });
}

TEST_F(SymbolEdit, MetronomeMarkEditsAreUndone) {
  COperationManager& op = manager();
  Check("change a metronome mark", [&] { mark->SetTempoWithUndo(op, {4, 0, 132}); });
  Check("change the shown flag alone", [&] {
    op.Add(new COpTempoMarkData(mark, {3, 1, 50}, false));
  });
  Check("change a metronome mark through the MIDI side",
        [&] { mark->SetMidiTempoWithUndo(op, 90); });
  // The insertion after this does not touch mark, so it can follow the deletion.
  Check("delete a metronome mark", [&] { EXPECT_TRUE(mark->DeleteWithUndo(op)); });
  Check("insert a metronome mark",
        [&] { ASSERT_TRUE(InsertTempoMarkWithUndo(op, &M(0), 0x10, op.NewObjectId())); });
}

TEST_F(SymbolEdit, TextEditsAreUndone) {
  COperationManager& op = manager();
  Check("change a text", [&] { text->SetTextWithUndo(&op, {{"Presto"}, 1}); });
  Check("change a text's style", [&] { text->SetStyleWithUndo(op, 3); });
  Check("reset the style of a text", [&] { text->ResetStyleWithUndo(op, 1); });
  Check("insert a text", [&] { ASSERT_TRUE(InsertTextWithUndo(op, &M(0), 0x2000)); });
  Check("paste a text", [&] { text->PasteInto(M(0), op, nullptr, nullptr, 0x10); });
  // Without a manager the block changes at once.
  text->SetTextWithUndo(nullptr, {{"x"}, 0});
  // The extra parentheses keep the macro from splitting the braced value at its commas.
  EXPECT_EQ(text->GetTextBlock(), (TTextBlock{{"x"}, 0}));
  Check("delete a text", [&] { EXPECT_TRUE(text->DeleteWithUndo(op)); });
}

TEST_F(SymbolEdit, MidiChunkEditsAreUndone) {
  COperationManager& op = manager();
  Check("change a controller value", [&] { controller->SetValueWithUndo(op, 0, 90); });
  Check("change a channel", [&] { controller->SetVoiceWithUndo(op, 5); });
  Check("change meta text", [&] { meta->SetTextWithUndo(op, "coda"); });
  Check("insert each kind of MIDI chunk", [&] {
    // A failed ASSERT returns from this lambda only, so the remaining insertions are skipped while
    // the test itself goes on.
    ASSERT_TRUE(InsertChanPressureWithUndo(op, &M(0), op.NewObjectId(), 10, 1, 70));
    ASSERT_TRUE(InsertKeyPressureWithUndo(op, &M(0), op.NewObjectId(), 20, 1, 70, 61));
    ASSERT_TRUE(InsertControlEventWithUndo(op, &M(0), op.NewObjectId(), 30, 1, 7, 100));
    ASSERT_TRUE(InsertPitchBendWithUndo(op, &M(0), op.NewObjectId(), 40, 1, 0x3000));
    ASSERT_TRUE(InsertProgramChangeWithUndo(op, &M(0), op.NewObjectId(), 50, 1, 19));
    ASSERT_TRUE(InsertSysExWithUndo(op, &M(0), op.NewObjectId(), 0xF0, 60, {0x7E, 0x7F}));
    // The returned chunk is read here, inside the edit, because undoing the insertion takes it out
    // of the measure.
    CMetaEvChunk* lyric = InsertMetaTextWithUndo(op, &M(0), op.NewObjectId(), 5, 70, "la");
    ASSERT_TRUE(lyric);
    EXPECT_EQ(lyric->GetText(), "la");
    EXPECT_EQ(lyric->GetSubtype(), 5);
  });
  // Setting what the chunk holds already records nothing.
  op.Begin(1);
  // This holds only if the checks above left their edits undone: voice 5 and value 90 are gone,
  // and the constructor's 2 and 40 are back.
  controller->SetVoiceWithUndo(op, 2);
  controller->SetValueWithUndo(op, 0, 40);
  // The step is inspected before End, while it is still the open one.
  ASSERT_NE(op.GetOpenStep(), nullptr);
  EXPECT_EQ(op.GetOpenStep()->GetCount(), 0);
  op.End();
  Check("delete a controller", [&] { EXPECT_TRUE(controller->DeleteWithUndo(op)); });
  Check("delete a meta event", [&] { EXPECT_TRUE(meta->DeleteWithUndo(op)); });
}

TEST_F(SymbolEdit, PastedMidiChunksAreCarriedIntoTheNextMeasure) {
  COperationManager& op = manager();
  // The paste below shifts by 0x2000, so the copy falls at 0x7000 + 0x2000 = 0x9000. The expected
  // time is that of 0x1000 in M(1), which makes a measure 0x8000 long here.
  controller->SetPosition(0x7000);
  op.Begin(1);
  controller->PasteInto(M(0), op, nullptr, nullptr, 0x2000);
  meta->SetEventData({tags::kMetaEvent, 0, -1, CMidiChunk::kStaffNameMetaType, 0, 0, {'V'}});
  meta->PasteInto(M(0), op, nullptr, nullptr, 0);
  op.End();
  // M(1) now has two control events with the copy ahead of the original, so the first one found is
  // the copy.
  const CMeasureChunk* pasted = M(1).GetFirstChunk(tags::kControlEvent);
  ASSERT_NE(pasted, controller);
  EXPECT_EQ(M(1).GetNextChunk(pasted, tags::kControlEvent), controller);
  EXPECT_EQ(pasted->GetPosition(), 0);  // the insertion leaves the position at 0
  // With the position at 0, the event time is what shows where the copy landed.
  EXPECT_EQ(static_cast<const CMidiChunk*>(pasted)->GetEventData().time,
            M(1).TimeAtPosition(0x1000));
  EXPECT_EQ(static_cast<const CControlEvChunk*>(pasted)->GetValue(0), 40);
  // A staff name is not pasted. With no shift its 0x6800 lies inside M(0), so a copy would have
  // been found here.
  EXPECT_FALSE(M(0).HasChunkWithTag(tags::kMetaEvent));
}

TEST_F(SymbolEdit, GuitarChordEditsAreUndone) {
  COperationManager& op = manager();
  Check("change a chord", [&] {
    // Altering a copy of the record keeps the label and string marks, so the edit changes the base
    // fret and the display mode.
    CGuitarChunkData data = chord->GetChord();
    data.baseFret = 0xC3;  // the library's flags travel with the record
    op.Add(new COpGuitarChordChunkChange(chord, data, CGuitarChordChunk::kDiagramOnly));
  });
  Check("paste a chord", [&] { chord->PasteInto(M(0), op, nullptr, nullptr, 0x400); });
  Check("delete a chord", [&] { EXPECT_TRUE(chord->DeleteWithUndo(op)); });
}

// The library lookup: a record equal in label and diagram is the chord
// already; else the first record of the label, or the one chosen in the
// dialog, becomes the chord as one undoable change.
TEST_F(SymbolEdit, GuitarChordsAreLookedUpInTheLibrary) {
  COperationManager& op = manager();
  const CGuitarChunkData own = chord->GetChord();
  CGuitarChunkData variant = own;
  // Only the diagram differs from own, so this record shares the label. The changed root below
  // gives other a different label.
  variant.strings[1] = 0x13;
  CGuitarChunkData other = own;
  other.root = 0x02;
  CGuchLibrary library;
  // The exact match stands last, at index 2, behind variant at 1, which matches by label alone.
  // Getting 2 proves that an exact match beats an earlier label match.
  library.SetRecords({other, variant, own});
  struct Asked {
    int calls = 0;
    int32_t choose = -1;
    bool ok = false;
  } asked;
  // The dialog hook is static and the lambda refers to the local asked, so the previous dialog is
  // kept here and restored at the end.
  const auto previous = CGuitarChordChunk::SetLibraryDialog(
      [&asked](CGuitarChordChunk& preview, CGuchLibrary& lib, int32_t& index) {
        ++asked.calls;
        // A choice of -1 leaves the index and the preview as they came in.
        if (asked.choose >= 0) {
          index = asked.choose;
          lib.GetChord(index, preview);
        }
        return asked.ok;
      });
  const auto lookup = [&](int32_t ask) {
    op.Begin(1);
    const int32_t index = chord->ChooseFromLibraryWithUndo(op, ask, library);
    op.End();
    return index;
  };
  // Known exactly: nothing changes, not even when asked only for unknown labels.
  EXPECT_EQ(lookup(CGuitarChordChunk::kAskWhenUnknown), 2);
  // The lookup opened and closed a step, but an empty one does not enter the history.
  EXPECT_EQ(history().CountUndoSteps(), 0);
  EXPECT_EQ(asked.calls, 0);
  // Known by label only: the first record of the label, undoably.
  library.SetRecords({other, variant});
  Check("take the label's first record", [&] {
    // Index 0 is passed over because other has a different label.
    EXPECT_EQ(chord->ChooseFromLibraryWithUndo(op, CGuitarChordChunk::kNeverAsk, library), 1);
    EXPECT_EQ(chord->GetChord(), variant);
  });
  // Always asked: the user's choice wins; Cancel keeps the label's record.
  asked.choose = 0;
  asked.ok = true;
  EXPECT_EQ(lookup(CGuitarChordChunk::kAlwaysAsk), 0);
  EXPECT_EQ(chord->GetChord(), other);
  ASSERT_TRUE(history().Undo());
  asked.ok = false;
  // The dialog still writes index 0 and loads other into the preview, but returns false, so
  // neither reaches the result: the label's record at 1 is taken.
  EXPECT_EQ(lookup(CGuitarChordChunk::kAlwaysAsk), 1);
  EXPECT_EQ(chord->GetChord(), variant);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(chord->GetChord(), own);
  // An unknown label asks only when told to; unanswered, nothing is taken.
  library.SetRecords({other});
  // The lookups that always ask have raised the counter, so it restarts for the counts below.
  asked.calls = 0;
  EXPECT_EQ(lookup(CGuitarChordChunk::kNeverAsk), -1);
  EXPECT_EQ(asked.calls, 0);
  // The dialog again picks index 0 and returns false. With no record of the label to fall back on,
  // the result is -1 and the chord stays as it was.
  EXPECT_EQ(lookup(CGuitarChordChunk::kAskWhenUnknown), -1);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(chord->GetChord(), own);
  CGuitarChordChunk::SetLibraryDialog(previous);
}

}  // namespace

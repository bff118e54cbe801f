// Dynamics, tempo words and the other one-click symbols, metronome marks,
// free text, guitar chords, jumps, endings, the repeat-last-measure sign,
// multi-measure rests and the arpeggio and trill dialogs: each edit is one
// undo step that undo and redo give back byte for byte, a cancelled dialog
// leaves none, and what each writes.
#include "editor/measure_symbol_editing.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor_command_fixture.h"
#include "history/symbol_operations.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/text_chunk.h"
#include "notation/trill_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

using nv::test::AddChord;

// Answers each dialog from a queue of scripted answers: OK with the values
// the script writes, or Cancel when the script answers false. The dialogs
// see what they were started with.
class ScriptedSymbolDialogs : public IMeasureSymbolDialogs {
 public:
  // A script may write into the form and answers true for OK or false for Cancel, as the dialog
  // itself would.
  template <class Form>
  using Script = std::function<bool(Form&)>;

  bool RunTempoMark(CTempoMarkChunk::TTempo& tempo) override {
    // Copied before the script runs, because the script overwrites the same object with its
    // answer.
    shownTempo = tempo;
    return Next(tempoScripts, tempo);
  }
  bool RunEndings(int32_t& mask) override {
    shownMask = mask;
    return Next(endingScripts, mask);
  }
  bool RunGuitarChord(CGuitarChordChunk& chord, bool newChord) override {
    shownChord = chord.GetChord();
    shownAsNew = newChord;
    // The script works on a copy and the chunk gets it only after OK, so a cancelled dialog leaves
    // the chord as it was.
    CGuitarChunkData chosen = chord.GetChord();
    if (!Next(chordScripts, chosen)) return false;
    chord.SetChord(chosen);
    return true;
  }
  CGuitarChunkData GetLastGuitarChord() const override { return lastChord; }
  void SetLastGuitarChord(const CGuitarChunkData& chord) override { lastChord = chord; }
  bool RunArpeggioProperties(TArpeggioForm& form) override { return Next(arpeggioScripts, form); }
  bool RunTrillProperties(TTrillForm& form) override {
    shownTrill = form.value;
    return Next(trillScripts, form);
  }

  // The questions are kept in the order they were asked, so a test can check both that one was
  // asked and which one.
  bool ConfirmMessage(uint32_t stringId) override {
    asked.push_back(stringId);
    return confirm;
  }

  std::deque<Script<CTempoMarkChunk::TTempo>> tempoScripts;
  std::deque<Script<int32_t>> endingScripts;
  std::deque<Script<CGuitarChunkData>> chordScripts;
  bool shownAsNew = false;
  std::deque<Script<TArpeggioForm>> arpeggioScripts;
  std::deque<Script<TTrillForm>> trillScripts;
  CGuitarChunkData lastChord;
  CTempoMarkChunk::TTempo shownTempo;
  // No set of endings gives -1, so this value means that the dialog has not been shown.
  int32_t shownMask = -1;
  CGuitarChunkData shownChord;
  int32_t shownTrill = -1;
  std::vector<uint32_t> asked;
  bool confirm = true;

 private:
  template <class Form>
  static bool Next(std::deque<Script<Form>>& scripts, Form& form) {
    // An empty queue answers Cancel. A test that forgets its script therefore gets no edit instead
    // of a made-up one.
    if (scripts.empty()) return false;
    // The script is copied out before the pop, since the pop destroys the element that front
    // refers to.
    Script<Form> script = scripts.front();
    scripts.pop_front();
    return script(form);
  }
};

CGuitarChunkData ChordWithRoot(uint8_t root) {
  CGuitarChunkData chord;
  chord.root = root;
  return chord;
}

// One staff, four bars in one line; bar 1 holds a quarter chord with an
// arpeggio, a trill runs over it and a dynamic stands in bar 2.
class MeasureSymbols : public nv::test::EditorCommandTest {
 public:
  // The settings file carries the test's name, so tests running side by side do not share one. The
  // editor is given the addresses of options and dialogs, which is why both are declared before it
  // and are destroyed after it.
  MeasureSymbols()
      : storeFile(std::filesystem::path(NV_TEST_BINARY_DIR) /
                  ("measure_symbols_" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   ".conf")),
        store(storeFile),
        options(store),
        editor(manager(), score(), &options, &dialogs) {
    RegisterProgramOptions(options);
    part = MakePart(1, {15000, 15000, 15000, 15000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    // The chord comes first because the arpeggio is attached to its vertical event. Positions
    // divide a bar into 0x8000, so 0x2000 is a quarter of the way in, and the trill from 0x1000 to
    // 0x6000 runs over it.
    CStemChunk* stem = AddChord(direct, Measure(1), 0x2000, 0, 4, {{2}, {4}});
    InsertArpeggioWithUndo(direct, stem->GetVe(), 0);
    CreateTrillWithUndo(direct, &Measure(1), 0x1000, &Measure(1), 0x6000);
    // Value 5 is the one the piano tool writes. This dynamic is the symbol that the replacement
    // tests click on.
    direct.Apply(
        new COpSimpleMeasureChunkIns(&Measure(2), tags::kDynamic, 5, direct.NewObjectId(), 0x3000));
    RelayoutAll();
  }
  ~MeasureSymbols() override {
    // The overload with an error code is used so that a file that cannot be removed does not throw
    // out of a destructor.
    std::error_code error;
    std::filesystem::remove(storeFile, error);
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  CBarlineChunk& EndBarline(int bar) {
    return *part->GetSystemManager()->GetSystem(bar)->GetBarline(false);
  }
  const CStaffLineLayout& StaffLine() {
    return *Pages(*part)[0]->GetLines()[0]->GetStaffLines()[0];
  }
  // Turns a bar and a position into the x of a click, the reverse of what the editor does with it.
  // For 0x2000 in a content width of 12000 the last term is 3000. The product is formed in 64 bits
  // before the division, which keeps both range and precision. The bars before are summed from the
  // left edge of the first line, so the result holds for bars on that line.
  int32_t XOf(int bar, MeasurePos position) {
    int32_t x = StaffLine().GetLeft();
    for (int i = 0; i < bar; ++i) x += Measure(i).GetBarWidth();
    const CMeasure& m = Measure(bar);
    return x + m.GetContentOffset() +
           static_cast<int32_t>(int64_t{position} * m.GetContentWidth() / 0x8000);
  }
  // Gives the first chunk that casts to the type, derived classes included: asking for
  // CSimpleMeasureChunk also finds a dynamic. Null when the bar has none.
  template <class Chunk>
  Chunk* Find(int bar) {
    for (CMeasureChunk* chunk : Measure(bar).GetChunks())
      if (auto* typed = dynamic_cast<Chunk*>(chunk)) return typed;
    return nullptr;
  }
  // The arpeggio is not in the measure's own list but hangs on a vertical event, so the search
  // goes through the events of bar 1.
  CArpeggioChunk* Arpeggio() {
    for (CMeasureChunk* chunk : Measure(1).GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk); ve && ve->GetArpeggio())
        return ve->GetArpeggio();
    return nullptr;
  }
  // Spanners belong to the staff, not to the bar, so this is the first trill of the whole staff.
  // The settings test adds a second one and keeps its own pointer to it.
  CTrillChunkData* Trill() {
    for (CLongChunkData* spanner : Measure(1).GetStaff()->GetSpanners())
      if (auto* trill = dynamic_cast<CTrillChunkData*>(spanner)) return trill;
    return nullptr;
  }

  std::filesystem::path storeFile;
  nv::CProfileStore store;
  IPropertiesOwner options;
  ScriptedSymbolDialogs dialogs;
  CMeasureSymbolEditor editor;
  CPart* part = nullptr;
};

// Without a fill the dialog is confirmed with the values it was shown, which lets a test see what
// was offered. The form type has to be named by the caller, since it cannot be deduced from a
// lambda.
template <class Form>
ScriptedSymbolDialogs::Script<Form> Ok(std::function<void(Form&)> fill = nullptr) {
  return [fill](Form& form) {
    if (fill) fill(form);
    return true;
  };
}
template <class Form>
ScriptedSymbolDialogs::Script<Form> Cancel() {
  return [](Form&) { return false; };
}

TEST_F(MeasureSymbols, EachEditIsOneNamedStepThatUndoAndRedoGiveBack) {
  using Case = nv::test::TNamedEdit<MeasureSymbols>;
  using T = MeasureSymbols;
  // The edits take the fixture as a parameter and capture nothing. They look up chunks and
  // barlines when they run, not when the table is built, so an undo between the cases leaves no
  // stale pointer here.
  const Case cases[] = {
      {"forte", "Insert 'f' dynamics",
       [](T& t) {
         t.editor.InsertSimpleSymbol(nv::kToolForte, t.StaffLine(), t.XOf(0, 0x2000), 0x87FF800,
                                     false, nullptr);
       }},
      {"piano over the dynamic", "Insert 'p' dynamics",
       [](T& t) {
         // The x and height can be 0, because the symbol passed last already decides the place.
         t.editor.InsertSimpleSymbol(nv::kToolPiano, t.StaffLine(), 0, 0, false,
                                     t.Find<CDynaSymbolChunk>(2));
       }},
      {"hidden a tempo", "Insert 'a tempo' tempo",
       [](T& t) {
         t.editor.InsertSimpleSymbol(nv::kToolATempo, t.StaffLine(), t.XOf(3, 0), 0x8801000, true,
                                     nullptr);
       }},
      {"rehearsal 7", "Insert rehearsal number",
       [](T& t) {
         t.editor.InsertSimpleSymbol(nv::kToolRehearsalMark7, t.StaffLine(), t.XOf(0, 0), 0x8801000,
                                     false, nullptr);
       }},
      {"metronome mark", "Insert tempo mark",
       [](T& t) {
         // The answer has to be queued before the command runs. Redo replays the step without
         // asking, so one script is enough for the whole check.
         t.dialogs.tempoScripts.push_back(Ok<CTempoMarkChunk::TTempo>([](auto& tempo) {
           tempo.noteValue = 3;
           tempo.dots = 1;
           tempo.beatsPerMinute = 72;
         }));
         t.editor.InsertTempoMark(t.StaffLine(), t.XOf(0, 0x1000), true);
       }},
      {"text", "Insert text",
       [](T& t) {
         TTextBlock block;
         block.lines = {"dolce"};
         t.editor.InsertTextAt(t.StaffLine(), t.XOf(2, 0x5000), 0x87FF000, block);
       }},
      {"guitar chord", "Insert guitar chord",
       [](T& t) {
         t.dialogs.chordScripts.push_back(Ok<CGuitarChunkData>([](auto& c) { c.root = 7; }));
         t.editor.InsertGuitarChord(t.StaffLine(), t.XOf(0, 0x4000), false);
       }},
      {"jump on a barline", "Insert jump symbol",
       [](T& t) { t.editor.InsertJump(t.EndBarline(1), nv::kToolSegno, true); }},
      {"ending start", "Insert alt repeat",
       [](T& t) {
         t.dialogs.endingScripts.push_back(Ok<int32_t>([](auto& mask) { mask = 0x3; }));
         t.editor.InsertEndingStart(t.EndBarline(0));
       }},
      {"ending end", "Insert alt repeat", [](T& t) { t.editor.InsertEndingEnd(t.EndBarline(2)); }},
      {"repeat last measure", "Insert 'Repeat last measure' symbol",
       [](T& t) { t.editor.SetRepeatLastMeasure(t.StaffLine(), t.XOf(1, 0x2000)); }},
      {"multi-measure rest", "Insert multi-measure rest symbol",
       [](T& t) { t.editor.InsertMultiRestAt(t.StaffLine(), t.XOf(3, 0x2000), 8); }},
      {"arpeggio style", "Arpeggio properties",
       [](T& t) {
         t.dialogs.arpeggioScripts.push_back(Ok<TArpeggioForm>([](auto& f) { f.playStyle = 3; }));
         t.editor.EditArpeggioProperties(*t.Arpeggio());
       }},
      {"trill value", "Trill properties",
       [](T& t) {
         // Only the low six bits are kept, so 0x4A is stored as 0x0A.
         t.dialogs.trillScripts.push_back(Ok<TTrillForm>([](auto& f) { f.value = 0x4A; }));
         t.editor.EditTrillProperties(*t.Trill());
       }},
  };
  // CheckNamedStep ends with an undo and a new layout, so the cases do not build on each other and
  // their order does not matter.
  for (const Case& c : cases) CheckNamedStep(c.name, c.step, [&] { c.edit(*this); });
}

TEST_F(MeasureSymbols, RemovalsAreStepsOfTheirOwn) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // The marks are set directly on the score before the table runs, so that they are part of the
  // bytes that undo must give back. The ending starts at bar 0 and ends at bar 2; the first case
  // takes away both, the second the end alone, after undo has restored the pair.
  EndBarline(0).SetEndingMask(0x1);
  EndBarline(2).SetEndsEnding(true);
  Measure(3).SetRepeatLast(true);
  part->GetSystemManager()->GetSystem(2)->InsertMultiRest(direct, 4);
  RelayoutAll();
  using Case = nv::test::TNamedEdit<MeasureSymbols>;
  using T = MeasureSymbols;
  const Case cases[] = {
      {"ending start with its end", "Remove alt repeat",
       [](T& t) { t.editor.RemoveEndingStart(t.EndBarline(0)); }},
      {"ending end", "Remove alt repeat", [](T& t) { t.editor.RemoveEndingEnd(t.EndBarline(2)); }},
      {"repeat sign", "Delete 'Repeat last measure' symbol",
       [](T& t) { t.editor.ClearRepeatLastMeasure(t.StaffLine(), t.XOf(3, 0x100)); }},
      {"multi-measure rest", "Delete multi-measure rest symbol",
       [](T& t) { t.editor.RemoveMultiRestAt(t.StaffLine(), t.XOf(2, 0x100)); }},
  };
  for (const Case& c : cases) CheckNamedStep(c.name, c.step, [&] { c.edit(*this); });
}

TEST_F(MeasureSymbols, OneClickToolsWriteTheirTagAndValue) {
  // The step is the string number of the undo text, checked on the row itself; the tag and value
  // are checked on the symbol in the score.
  struct Case {
    int32_t tool;
    ChunkTag tag;
    int32_t value;
    uint32_t step;
  };
  // The values do not follow loudness throughout: 3 to 10 run from ppp to fff, but pppp is 13,
  // ffff 14 and fp 15. The undo texts have a gap too, with the tempo words at 44028 to 44035 but a
  // tempo at 44185. The rehearsal marks share a single text.
  const Case cases[] = {
      {nv::kToolPppp, tags::kDynamic, 13, 44017},
      {nv::kToolPpp, tags::kDynamic, 3, 44018},
      {nv::kToolPianissimo, tags::kDynamic, 4, 44019},
      {nv::kToolPiano, tags::kDynamic, 5, 44020},
      {nv::kToolMezzopiano, tags::kDynamic, 6, 44021},
      {nv::kToolFortepiano, tags::kDynamic, 15, 44022},
      {nv::kToolMezzoforte, tags::kDynamic, 7, 44023},
      {nv::kToolForte, tags::kDynamic, 8, 44024},
      {nv::kToolFortissimo, tags::kDynamic, 9, 44025},
      {nv::kToolFff, tags::kDynamic, 10, 44026},
      {nv::kToolFfff, tags::kDynamic, 14, 44027},
      {nv::kToolLento, tags::kTempoWord, 1, 44028},
      {nv::kToolPrestissimo, tags::kTempoWord, 8, 44035},
      {nv::kToolATempo, tags::kTempoWord, 9, 44185},
      {nv::kToolPedalMark, tags::kPedal, 1, 44036},
      {nv::kToolPedalRelease, tags::kPedal, 0, 44037},
      {nv::kToolBreath, tags::kBreath, 0, 44038},
      {nv::kToolRehearsalMark0, tags::kRehearsal, 0, 44039},
      {nv::kToolRehearsalMark4, tags::kRehearsal, 4, 44039},
      {nv::kToolRehearsalMark9, tags::kRehearsal, 9, 44039},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const CMeasureSymbolEditor::TSimpleSymbol* row = CMeasureSymbolEditor::FindSimpleSymbol(c.tool);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->step, c.step);
    // Bar 3 is empty in this fixture, so the search below can only find the symbol just inserted.
    editor.InsertSimpleSymbol(c.tool, StaffLine(), XOf(3, 0x4000), 0x87FF800, false, nullptr);
    CSimpleMeasureChunk* symbol = Find<CSimpleMeasureChunk>(3);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->GetTag(), c.tag);
    EXPECT_EQ(symbol->GetKind(), c.value);
    // The position passes through a whole x and loses a little on the way. In a content width of
    // 15000, one x unit is 32768 / 15000, about 2.2 position units.
    EXPECT_NEAR(symbol->GetPosition(), 0x4000, 2);
    EXPECT_EQ(symbol->GetPositionWord(), 0x87FF800u);
    // Empties bar 3 again; otherwise the next search would find the symbol of this row.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  const int steps = CountSteps();
  // None of these tools has a row in the table of simple symbols, so the call must return without
  // opening a step.
  for (int32_t other :
       {nv::kToolQuarterNote, nv::kToolPedalPlainLine, nv::kToolOttavaAlto, nv::kToolExpression})
    editor.InsertSimpleSymbol(other, StaffLine(), XOf(3, 0x4000), 0x87FF800, false, nullptr);
  EXPECT_EQ(CountSteps(), steps);
}

TEST_F(MeasureSymbols, ASymbolOnASymbolReplacesItWhereItStood) {
  CDynaSymbolChunk* old = Find<CDynaSymbolChunk>(2);
  // Position and height are read before the insertion, because the old chunk is replaced by it and
  // must not be used afterwards.
  const MeasurePos position = old->GetPosition();
  const uint32_t word = old->GetPositionWord();
  // The click's own x and height are not used.
  editor.InsertSimpleSymbol(nv::kToolFortissimo, StaffLine(), XOf(0, 0x7000), 0x8802000, false,
                            old);
  // The count tells replacing from adding: a second symbol beside the first would carry the right
  // value and still be wrong.
  int count = 0;
  for (CMeasureChunk* chunk : Measure(2).GetChunks())
    if (auto* symbol = dynamic_cast<CSimpleMeasureChunk*>(chunk)) {
      ++count;
      EXPECT_EQ(symbol->GetKind(), 9);
      EXPECT_EQ(symbol->GetPosition(), position);
      EXPECT_EQ(symbol->GetPositionWord(), word);
    }
  EXPECT_EQ(count, 1);
  // The click's x pointed into bar 0, which has to stay without a symbol.
  EXPECT_EQ(Find<CSimpleMeasureChunk>(0), nullptr);
}

TEST_F(MeasureSymbols, ClicksBesideTheLineTakeItsFirstOrLastMeasure) {
  // An x to the left of the line counts as its first bar, and one far to the right as its last,
  // bar 3. The repeat and multi-measure rest commands do not do this.
  editor.InsertSimpleSymbol(nv::kToolBreath, StaffLine(), StaffLine().GetLeft() - 3000, 0x8801000,
                            false, nullptr);
  EXPECT_NE(Find<CBreathChunk>(0), nullptr);
  editor.InsertSimpleSymbol(nv::kToolBreath, StaffLine(), StaffLine().GetLeft() + 1000000,
                            0x8801000, false, nullptr);
  EXPECT_NE(Find<CBreathChunk>(3), nullptr);
}

TEST_F(MeasureSymbols, ACancelledDialogLeavesNoStep) {
  const int steps = CountSteps();
  // The queues are assigned, not appended to, so exactly one Cancel waits for each dialog.
  dialogs.tempoScripts = {Cancel<CTempoMarkChunk::TTempo>()};
  editor.InsertTempoMark(StaffLine(), XOf(0, 0), false);
  dialogs.chordScripts = {Cancel<CGuitarChunkData>()};
  EXPECT_EQ(editor.InsertGuitarChord(StaffLine(), XOf(0, 0), false), nullptr);
  dialogs.endingScripts = {Cancel<int32_t>()};
  EXPECT_FALSE(editor.InsertEndingStart(EndBarline(0)));
  dialogs.arpeggioScripts = {Cancel<TArpeggioForm>()};
  editor.EditArpeggioProperties(*Arpeggio());
  dialogs.trillScripts = {Cancel<TTrillForm>()};
  editor.EditTrillProperties(*Trill());
  // One count at the end covers all five commands, since a step left by one of them would still be
  // there.
  EXPECT_EQ(CountSteps(), steps);
  EXPECT_EQ(Find<CTempoMarkChunk>(0), nullptr);
}

TEST_F(MeasureSymbols, AMetronomeMarkCarriesTheDialogsTempo) {
  dialogs.tempoScripts.push_back(Ok<CTempoMarkChunk::TTempo>([](auto& tempo) {
    tempo.noteValue = 3;
    tempo.beatsPerMinute = 66;
  }));
  editor.InsertTempoMark(StaffLine(), XOf(0, 0x2000), false);
  CTempoMarkChunk* mark = Find<CTempoMarkChunk>(0);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->GetTempo().noteValue, 3);
  EXPECT_EQ(mark->GetTempo().beatsPerMinute, 66);
  // The last argument of the insertion is the hidden flag, so false gives a mark that is shown.
  EXPECT_TRUE(mark->IsShown());

  // Its properties start with its values; only marks made by the tool ask.
  dialogs.tempoScripts.push_back(
      Ok<CTempoMarkChunk::TTempo>([](auto& t) { t.beatsPerMinute = 90; }));
  editor.EditTempoMarkProperties(*mark);
  // The dialog must have started with 66, the stored value, although the script has since changed
  // it to 90.
  EXPECT_EQ(dialogs.shownTempo.beatsPerMinute, 66);
  EXPECT_EQ(mark->GetTempo().beatsPerMinute, 90);
  EXPECT_EQ(LastStepName(), "Tempo mark properties");
  // The false here takes away the sign that the tool made this mark. The next call must then
  // return without running the dialog, which shows in the script still waiting in its queue.
  mark->SetTempo(mark->GetTempo(), false);
  dialogs.tempoScripts.push_back(
      Ok<CTempoMarkChunk::TTempo>([](auto& t) { t.beatsPerMinute = 40; }));
  editor.EditTempoMarkProperties(*mark);
  EXPECT_EQ(dialogs.tempoScripts.size(), 1u);
}

TEST_F(MeasureSymbols, TheChordDialogStartsWithTheClickedOrTheLastChord) {
  dialogs.lastChord = ChordWithRoot(9);
  // Confirms without a change, so the root of the new chord is the root that was offered.
  dialogs.chordScripts.push_back(Ok<CGuitarChunkData>());
  ASSERT_EQ(editor.InsertGuitarChord(StaffLine(), XOf(0, 0x2000), false), &Measure(0));
  EXPECT_EQ(dialogs.shownChord.root, 9);
  EXPECT_TRUE(dialogs.shownAsNew);
  CGuitarChordChunk* chord = Find<CGuitarChordChunk>(0);
  ASSERT_NE(chord, nullptr);
  EXPECT_EQ(chord->GetChord().root, 9);

  // The last chord is made different from the chord in the score, 2 against 9, so that the root
  // shown tells which of them the dialog started with.
  dialogs.lastChord = ChordWithRoot(2);
  dialogs.chordScripts.push_back(Ok<CGuitarChunkData>([](auto& c) { c.root = 4; }));
  ASSERT_TRUE(editor.EditGuitarChord(*chord, false, true));
  EXPECT_EQ(dialogs.shownChord.root, 9);
  EXPECT_FALSE(dialogs.shownAsNew);
  EXPECT_EQ(chord->GetChord().root, 4);
  // A right click offers the last chord instead.
  dialogs.chordScripts.push_back(Ok<CGuitarChunkData>());
  ASSERT_TRUE(editor.EditGuitarChord(*chord, false, false));
  // The script changes nothing, so 2 is what was offered. It also shows that the edit to 4 did not
  // take the place of the stored last chord.
  EXPECT_EQ(chord->GetChord().root, 2);
}

TEST_F(MeasureSymbols, JumpKindsByTool) {
  struct Case {
    int32_t tool;
    int32_t kind;
  };
  // The numbers skip 10. A tool that is no jump, here the quarter note, gives kind 1, the same as
  // da capo al coda.
  const Case cases[] = {
      {nv::kToolDaCapoAlCoda, 1},   {nv::kToolDalSegnoAlCoda, 2}, {nv::kToolDaCapoAlFine, 3},
      {nv::kToolDaCapoAlSegno, 4},  {nv::kToolFine, 5},           {nv::kToolSegno, 6},
      {nv::kToolDalSegnoAlFine, 7}, {nv::kToolCoda, 8},           {nv::kToolToCoda, 9},
      {nv::kToolDaCapo, 11},        {nv::kToolDalSegno, 12},      {nv::kToolQuarterNote, 1}};
  for (const Case& c : cases) {
    editor.InsertJump(EndBarline(0), c.tool, false);
    // An assertion that stops the test, because front on an empty list in the next line would be
    // undefined.
    ASSERT_EQ(EndBarline(0).GetJumps().size(), 1u) << c.tool;
    EXPECT_EQ(EndBarline(0).GetJumps().front()->GetKind(), c.kind) << c.tool;
    EXPECT_FALSE(EndBarline(0).GetJumps().front()->IsHidden());
    // Takes the jump off the barline again; the next round expects to find exactly one.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  editor.InsertJump(EndBarline(0), nv::kToolFine, true);
  EXPECT_TRUE(EndBarline(0).GetJumps().front()->IsHidden());
}

TEST_F(MeasureSymbols, RemovingAnEndingStartFindsItsEnd) {
  struct Case {
    const char* name;
    int endBar;      // the barline that ends the ending (-1 none)
    int otherStart;  // a barline that starts another ending first (-1 none)
    bool endCleared;
  };
  // The search for the end goes forward from the start and stops where another ending begins. In
  // the last case bar 1 starts its own ending, so the end at bar 2 belongs to that one and has to
  // stay.
  const Case cases[] = {
      {"end two bars on", 2, -1, true},
      {"end right after", 1, -1, true},
      {"another ending starts first", 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndBarline(0).SetEndingMask(0x1);
    EndBarline(c.endBar).SetEndsEnding(true);
    if (c.otherStart >= 0) EndBarline(c.otherStart).SetEndingMask(0x2);
    // The dialog starts with the current set.
    dialogs.endingScripts.push_back(Ok<int32_t>());
    // The script confirms without a change, so the mask remains 0x1 and the call serves to show
    // what the dialog started with.
    editor.InsertEndingStart(EndBarline(0));
    EXPECT_EQ(dialogs.shownMask, 0x1);
    editor.RemoveEndingStart(EndBarline(0));
    EXPECT_EQ(EndBarline(0).GetEndingMask(), 0);
    EXPECT_EQ(EndBarline(c.endBar).EndsEnding(), !c.endCleared);
    // The marks were set without undo steps, so they are cleared by hand on all four barlines
    // before the next case.
    for (int bar = 0; bar < 4; ++bar) {
      EndBarline(bar).SetEndingMask(0);
      EndBarline(bar).SetEndsEnding(false);
    }
  }
}

TEST_F(MeasureSymbols, RepeatLastMeasureIsRefusedInTheFirstBar) {
  const int steps = CountSteps();
  // The first bar has no measure before it to repeat, so the call does nothing and leaves no step.
  editor.SetRepeatLastMeasure(StaffLine(), XOf(0, 0x2000));
  EXPECT_EQ(CountSteps(), steps);
  EXPECT_FALSE(Measure(0).IsRepeatLast());
  // Beside the line nothing is clamped.
  editor.SetRepeatLastMeasure(StaffLine(), StaffLine().GetLeft() + 1000000);
  editor.InsertMultiRestAt(StaffLine(), StaffLine().GetLeft() + 1000000, 3);
  // Bar 2 has no repeat sign, and clearing one that is not there must not leave a step either.
  editor.ClearRepeatLastMeasure(StaffLine(), XOf(2, 0));
  EXPECT_EQ(CountSteps(), steps);
  editor.SetRepeatLastMeasure(StaffLine(), XOf(1, 0x2000));
  EXPECT_TRUE(Measure(1).IsRepeatLast());
  // Setting the sign empties the bar: the chord that the fixture put into bar 1 is gone.
  EXPECT_EQ(Find<CVerticalEventChunk>(1), nullptr);
}

TEST_F(MeasureSymbols, TempoWordDefaultsLiveInTheSettings) {
  struct Case {
    int32_t kind;
    int32_t setting;  // 0: none
  };
  // Kinds 1 to 8 map to the setting 1052 plus the kind, so 4 gives 1056. Kind 9 lies apart at
  // 1067. The values on either side, 0 and 10, have no setting.
  const Case cases[] = {{1, 1053}, {4, 1056}, {8, 1060}, {9, 1067}, {0, 0}, {10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The number written differs from the fallback of 120, so a kind without a setting shows that
    // the write was ignored.
    editor.SetTempoWordDefault(c.kind, 77);
    if (c.setting) {
      EXPECT_EQ(options.GetSettingInt(c.setting), 77);
      EXPECT_EQ(editor.GetTempoWordDefault(c.kind), 77);
    } else {
      EXPECT_EQ(editor.GetTempoWordDefault(c.kind), 120);
    }
  }
}

TEST_F(MeasureSymbols, ArpeggioAndTrillSettingsReachOneOrAll) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // A second chord with an arpeggio, and a second trill, both in bar 3, are there to show whether
  // a change stays with the clicked one or reaches the others.
  CStemChunk* stem = AddChord(direct, Measure(3), 0, 0, 4, {{1}});
  CArpeggioChunk* second = InsertArpeggioWithUndo(direct, stem->GetVe(), 0);
  CTrillChunkData* otherTrill = CreateTrillWithUndo(direct, &Measure(3), 0, &Measure(3), 0x2000);
  RelayoutAll();

  dialogs.arpeggioScripts.push_back(Ok<TArpeggioForm>([](auto& f) { f.playStyle = 2; }));
  editor.EditArpeggioProperties(*Arpeggio());
  EXPECT_EQ(Arpeggio()->GetPlayStyle(), 2);
  // Without applyToAll the other arpeggio must not change.
  EXPECT_NE(second->GetPlayStyle(), 2);
  dialogs.arpeggioScripts.push_back(Ok<TArpeggioForm>([](auto& f) {
    f.playStyle = 5;
    f.applyToAll = true;
    f.forFutureFiles = true;
  }));
  editor.EditArpeggioProperties(*Arpeggio());
  EXPECT_EQ(Arpeggio()->GetPlayStyle(), 5);
  EXPECT_EQ(second->GetPlayStyle(), 5);
  // The flag for future files also writes the style into the program options, apart from the
  // change to this score.
  EXPECT_EQ(options.GetSettingInt(nv::opt::kArpeggioPlayStyle), 5);

  // The trill's value is kept to its low six bits.
  dialogs.trillScripts.push_back(Ok<TTrillForm>([](auto& f) { f.value = 0x47; }));
  editor.EditTrillProperties(*Trill());
  // 0x47 loses its high bit and becomes 0x07.
  EXPECT_EQ(Trill()->GetValue(), 0x07);
  EXPECT_NE(otherTrill->GetValue(), 0x07);
  dialogs.trillScripts.push_back(Ok<TTrillForm>([](auto& f) {
    f.value = 0x0B;
    f.applyToAll = true;
  }));
  editor.EditTrillProperties(*Trill());
  // The dialog is started with the stored value 0x07, not with the 0x47 entered before.
  EXPECT_EQ(dialogs.shownTrill, 0x07);
  EXPECT_EQ(Trill()->GetValue(), 0x0B);
  EXPECT_EQ(otherTrill->GetValue(), 0x0B);
  EXPECT_EQ(LastStepName(), "Trill properties");
}

// Six bars in two lines of three; the last bar of the first line holds
// nothing but a key signature for the next line.
class BarlineDeletion : public MeasureSymbols {
 public:
  // This part is added beside the one of the base fixture, so the tests below reach their bars
  // through lines, not through part. Bars 0 and 2 own key signatures of one and three sharps, and
  // bars 0 and 3 hold a chord, which leaves bar 2 with its signature alone.
  BarlineDeletion() {
    lines = MakePart(1, std::vector<int32_t>(6, 21000));
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    Bar(0).GetMeasure(0)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kSharps, false);
    Bar(2).GetMeasure(0)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kSharps, false);
    AddChord(direct, *Bar(0).GetMeasure(0), 0x2000, 0, 4, {{2}});
    AddChord(direct, *Bar(3).GetMeasure(0), 0x2000, 0, 4, {{2}});
    RelayoutAll();
  }
  CSystem& Bar(int index) { return *lines->GetSystemManager()->GetSystem(index); }
  int BarCount() { return lines->GetSystemManager()->GetSystemCount(); }
  const CSystemLineLayout& Line(int index) {
    return *Pages(*lines)[0]->GetLines()[static_cast<size_t>(index)];
  }

  CPart* lines = nullptr;
};

TEST_F(BarlineDeletion, AMiddleBarlineMergesItsBarsWithoutAsking) {
  ASSERT_EQ(LineStarts(*lines), (std::vector<std::vector<int>>{{0, 3}}));
  // The bar count is checked inside the command, because CheckNamedStep undoes the step before it
  // returns. The barline after bar 0 lies within the first line, so no question is expected.
  CheckNamedStep("middle barline", "Delete barline", [&] {
    EXPECT_TRUE(editor.DeleteBarline(*Bar(0).GetBarline(false), Line(0)));
    EXPECT_EQ(BarCount(), 5);
  });
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(BarlineDeletion, TheLastBarlineOfALineAsksFirst) {
  dialogs.confirm = false;
  const int steps = CountSteps();
  EXPECT_FALSE(editor.DeleteBarline(*Bar(2).GetBarline(false), Line(0)));
  // Exactly one question, and this one. The refusal must leave the bars and the undo list
  // untouched.
  EXPECT_EQ(dialogs.asked, std::vector<uint32_t>{54055});
  EXPECT_EQ(CountSteps(), steps);
  EXPECT_EQ(BarCount(), 6);

  dialogs.confirm = true;
  // Read before the deletion, since the bar that is number 3 now is merged into number 2 and the
  // index then names another bar.
  const int32_t nextWidth = Bar(3).GetStoredWidth();
  CheckOneStep("line-end barline", [&] {
    EXPECT_TRUE(editor.DeleteBarline(*Bar(2).GetBarline(false), Line(0)));
    // Stops the lambda before bar 2 is examined if the merge did not take place; the undo checks
    // around it still run.
    ASSERT_EQ(BarCount(), 5);
    // The signature stays, and the merged bar is as wide as the bar after.
    EXPECT_TRUE(Bar(2).GetMeasure(0)->OwnsKeySignature());
    EXPECT_EQ(Bar(2).GetMeasure(0)->GetKeySignature()->GetCount(), 3);
    EXPECT_EQ(Bar(2).GetStoredWidth(), nextWidth);
  });
}

}  // namespace

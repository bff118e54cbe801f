// The score clipboard: what a copy keeps of a selection, and what bar and
// position pastes put into a part, each one undo step.
#include "model/score_clipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/paste_options.h"
#include "model/text_style_mgr.h"
#include "notation/arpeggio_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/slur_chunk.h"
#include "notation/text_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace nv::test {
namespace {

// The duration code given to chords in these tests. Music prints it after the voice number, so
// "ve[0=4 2]" is an event whose voice 0 has code 4 and one head two steps from kBottomLineStep.
constexpr int32_t kQuarter = 4;

// The music of bars first..last of a part, independent of ids: per bar and
// staff the chunks by tag and position, events with their voices' codes and
// heads' pitch words, clefs with their kind, texts with their first line and
// style.
std::string Music(const CSystemManager& bars, int first = 0, int last = -1) {
  if (last < 0) last = bars.GetSystemCount() - 1;
  std::string text;
  for (int i = first; i <= last; ++i) {
    const CSystem* bar = bars.GetSystem(i);
    if (!bar) break;
    text += "|";
    for (int s = 0; s < bar->GetSlotCount(); ++s) {
      const CMeasure* measure = bar->GetMeasure(s);
      text += s ? " /" : "";
      for (const CMeasureChunk* chunk : measure->GetChunks()) {
        const ChunkTag tag = chunk->GetTag();
        text += " " + std::to_string(chunk->GetPosition()) + ":";
        if (tag == tags::kClef) {
          text += "clef" + std::to_string(static_cast<const CClefChunk*>(chunk)->GetKind());
        } else if (tag == tags::kText) {
          const TTextBlock& block = static_cast<const CTextChunk*>(chunk)->GetTextBlock();
          // The style is printed as its index in the score's own style table, so the same text can
          // read differently in two scores.
          text += "text(" + (block.lines.empty() ? std::string() : block.lines[0]) + "," +
                  std::to_string(block.style) + ")";
        } else if (tag == tags::kVerticalEvent) {
          const auto* ve = static_cast<const CVerticalEventChunk*>(chunk);
          text += "ve";
          for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
            const CDurationChunk* voice = ve->GetVoiceChunk(v);
            // Absent voices leave no trace, so an event that holds only voice 1 starts with "[1=".
            if (!voice) continue;
            text += "[" + std::to_string(v) + "=" + std::to_string(voice->GetDurationCode());
            // The tag guards the cast: only a stem has heads. Another duration chunk prints its
            // code alone, as in "[0=2]".
            if (voice->GetTag() == tags::kStem)
              for (const CNoteChunk* note : static_cast<const CStemChunk*>(voice)->GetNotes())
                text += " " + std::to_string(static_cast<int32_t>(note->GetPitch() & 0xFFFF) -
                                             static_cast<int32_t>(kBottomLineStep));
            text += "]";
          }
        } else {
          // A tag packs four characters with the first in the highest byte, so shifting by 24, 16,
          // 8 and 0 spells it out, for example "meta".
          text += std::string{static_cast<char>(tag >> 24), static_cast<char>(tag >> 16),
                              static_cast<char>(tag >> 8), static_cast<char>(tag)};
        }
      }
    }
  }
  return text;
}

// A document with a part of two staves and eight bars; its edits run through
// the document's manager without opening steps when `direct` is used.
class ScoreClipboardTest : public ScoreTest {
 public:
  // Runs anew for each test, so bar indices and undo counts always start from eight bars and an
  // empty history.
  ScoreClipboardTest() {
    part = AddPart(score(), 2, 8);
    bars = part->GetSystemManager();
  }
  // Both indices count from 0 and neither is checked: the bar must exist at the time of the call.
  // Pastes that insert and deletes that remove bars shift what an index means.
  CMeasure& M(int bar, int staff = 0) { return *bars->GetSystem(bar)->GetMeasure(staff); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  // Without undo: what the test builds before the edit under test.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};

  // Adds to the selection and never clears it, so a test that copies twice must deselect in
  // between. A failing assertion leaves only this helper, not the test that called it.
  void SelectBars(int first, int last) {
    for (int i = first; i <= last; ++i)
      for (int s = 0; s < bars->GetStaffCount(); ++s) M(i, s).SelectWhole();
    ASSERT_EQ(score().CountCopyMarkedParts(), 1);
  }

  // Runs the paste as the one step it opens itself: undone it gives the
  // bytes from before, redone those after.
  void ExpectOneStep(const std::function<void()>& paste) {
    const Bytes before = SaveBytes(score());
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    paste();
    EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
    const Bytes after = SaveBytes(score());
    // A step that changed nothing would pass both comparisons below, so the bytes have to differ
    // first.
    EXPECT_NE(after, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), before), "") << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(FirstDifference(SaveBytes(score()), after), "") << "redo";
  }

  CPart* part = nullptr;
  CSystemManager* bars = nullptr;
  CScoreClipboard clipboard;
};

TEST_F(ScoreClipboardTest, ACopyTrimsOuterEmptyBarsKeepsInnerOnesAndCarriesTheClef) {
  AddClef(M(3), 0, CClefChunk::kBass);
  AddChord(direct, M(4), 0x2000, 0, kQuarter, {{2}, {4}});
  AddChord(direct, M(6, 1), 0, 0, kQuarter, {{-1}});
  // Five bars are selected, indices 3 to 7. Index 3 holds only a clef and index 7 nothing, which
  // leaves 4, 5 and 6. The comments below count bars from one, so index 4 is their bar 5.
  SelectBars(3, 7);
  // With true as the first flag the empty bars at the ends are trimmed; the position paste test
  // passes false and keeps its empty leading bar.
  clipboard.CopySelection(*part, true, true);

  ASSERT_TRUE(clipboard.HasContent());
  const CSystemManager& copied = *clipboard.GetPart()->GetSystemManager();
  EXPECT_EQ(copied.GetSystemCount(), 3);
  EXPECT_EQ(copied.GetStaffCount(), 2);
  // Bar 5's content first, the empty bar 6 kept, bar 8 trimmed; the bass
  // clef of the trimmed bar 4 now opens the copy.
  EXPECT_EQ(Music(copied), "| 0:clef2 8192:ve[0=4 2 4] /| /| / 0:ve[0=4 -1]");
  // The copy is independent of the source: fresh ids from its own counter.
  EXPECT_EQ(copied.GetSystem(0)->GetMeasure(0)->GetChunks().size(), 2u);
  EXPECT_NE(&copied, bars);
}

TEST_F(ScoreClipboardTest, ACopyOfNothingButClefsEmptiesTheClipboard) {
  AddChord(direct, M(0), 0, 0, kQuarter, {{2}});
  SelectBars(0, 0);
  clipboard.CopySelection(*part, true, true);
  ASSERT_TRUE(clipboard.HasContent());
  // The whole-bar selection from the first copy would otherwise still be there, and the second
  // copy would find the chord again instead of the clef alone.
  for (int s = 0; s < 2; ++s) M(0, s).DeselectWhole();
  AddClef(M(2), 0x1000, CClefChunk::kBass)->Select();
  ASSERT_EQ(score().CountCopyMarkedParts(), 1);
  clipboard.CopySelection(*part, true, true);
  // The second copy must also throw away what the first one stored, or a later paste would bring
  // back old music.
  EXPECT_FALSE(clipboard.HasContent());
  // Pastes without content do nothing.
  EXPECT_FALSE(clipboard.Paste(*bars, 0, manager(), false));
  EXPECT_EQ(clipboard.PasteAt(M(0), 0, manager(), false), 0);
  // A paste that has nothing to put down must not leave an empty step for the user to undo.
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 0);
}

TEST_F(ScoreClipboardTest, InsertMergeAndReplacePutTheCopiedBarsAtTheIndex) {
  AddChord(direct, M(0), 0, 0, kQuarter, {{2}});
  AddChord(direct, M(1, 1), 0x4000, 0, kQuarter, {{6}, {8}});
  SelectBars(0, 1);
  clipboard.CopySelection(*part, true, true);
  const std::string copied = Music(*bars, 0, 1);
  AddChord(direct, M(5), 0x6000, 0, kQuarter, {{3}});
  // The music standing at the target before any paste; an insert has to push it two bars on,
  // unchanged.
  const std::string existing = Music(*bars, 5, 6);

  struct Case {
    const char* name;
    bool insert, replace;
    int barCount;
    std::string expected;
  };
  // Two bars are copied and pasted at index 5. Insert makes 8 + 2 = 10 bars. Merge keeps 8 and
  // leaves the old chord at 0x6000 (24576) beside the pasted one at 0. Replace also keeps 8, but
  // the old chord is gone.
  const std::vector<Case> cases = {
      {"insert", true, false, 10, copied},
      {"merge", false, false, 8, "| 0:ve[0=4 2] 24576:ve[0=4 3] /| / 16384:ve[0=4 6 8]"},
      {"replace", false, true, 8, copied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This is a reference to the clipboard's own options, which carry over from case to case, so
    // every case sets both flags.
    TPasteOptions& options = clipboard.GetOptions();
    options.insert = c.insert;
    options.replace = c.replace;
    options.beforeBarline = true;
    ExpectOneStep([&] { clipboard.PasteSystems(*bars, 5, manager(), options); });
    EXPECT_EQ(bars->GetSystemCount(), c.barCount);
    EXPECT_EQ(Music(*bars, 5, 6), c.expected);
    if (c.insert) EXPECT_EQ(Music(*bars, 7, 8), existing);
    ExpectConsistent(*bars);
    // ExpectOneStep leaves the paste applied; taking it back gives the next case the same eight
    // bars.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(ScoreClipboardTest, APasteReplaceAfterTheDialogWasTurnedOffKeepsTheBarCount) {
  AddChord(direct, M(2), 0, 0, kQuarter, {{2}});
  SelectBars(2, 2);
  clipboard.CopySelection(*part, true, true);
  clipboard.GetOptions().insert = true;
  // The last argument asks for a replace and wins over the insert option set just above. An insert
  // at index 7 would have made nine bars.
  ASSERT_TRUE(clipboard.Paste(*bars, 7, manager(), true));
  EXPECT_EQ(bars->GetSystemCount(), 8);
  // The paste also writes its choice back into the stored options: insert is now off and replace
  // on.
  EXPECT_FALSE(clipboard.GetOptions().insert);
  EXPECT_TRUE(clipboard.GetOptions().replace);
  EXPECT_EQ(Music(*bars, 7, 7), Music(*bars, 2, 2));
}

TEST_F(ScoreClipboardTest, APositionPastePutsTheContentStartAtTheClick) {
  // Bar 1 is empty and leads; the content starts on the second beat of bar 2
  // and runs into bar 3.
  AddChord(direct, M(2), 0x2000, 0, kQuarter, {{2}});
  AddChord(direct, M(3), 0x1000, 0, kQuarter, {{5}});
  // Bar 1 is selected on both staves here and bars 2 and 3 by the next call, so the selection
  // covers three bars, the first of them empty.
  for (int s = 0; s < 2; ++s) M(1, s).SelectWhole();
  SelectBars(2, 3);
  clipboard.CopySelection(*part, false, true);
  ASSERT_EQ(clipboard.GetPart()->GetSystemManager()->GetSystemCount(), 3);

  struct Case {
    const char* name;
    MeasurePos click;
    std::string expected;  // bars 5 to 7, first staff
  };
  // The whole content moves by the click minus 0x2000, the place of its first chord. A click at
  // 0x3000 takes the second chord from 0x1000 to 0x2000 (8192) in the next bar. A click at 0 moves
  // it back by 0x2000, across the barline, to 0x7000 (28672) of the clicked bar, a bar being
  // 0x8000 long.
  const std::vector<Case> cases = {
      {"on a beat", 0x3000, "| 12288:ve[0=4 2] /| 8192:ve[0=4 5] /| /"},
      {"late in the bar", 0x7000, "| 28672:ve[0=4 2] /| 24576:ve[0=4 5] /| /"},
      {"at the start", 0, "| 0:ve[0=4 2] 28672:ve[0=4 5] /| /| /"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOneStep([&] { EXPECT_EQ(clipboard.PasteAt(M(5), c.click, manager(), false), 1); });
    EXPECT_EQ(Music(*bars, 5, 7), c.expected);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(ScoreClipboardTest, APositionPasteWithReplaceClearsTheCoveredRangeOnly) {
  AddChord(direct, M(0), 0x2000, 0, kQuarter, {{2}});
  AddChord(direct, M(0), 0x4000, 0, kQuarter, {{3}});
  SelectBars(0, 0);
  clipboard.CopySelection(*part, true, true);
  // Events before, inside and after the range the content covers.
  AddChord(direct, M(4), 0x1000, 0, kQuarter, {{7}});
  AddChord(direct, M(4), 0x3000, 0, kQuarter, {{8}});
  AddChord(direct, M(4), 0x6000, 0, kQuarter, {{9}});
  // The click equals the content's start, so nothing shifts and the range runs from 0x2000 to
  // 0x4000. The chord at 0x3000 lies in it and goes; those at 0x1000 and 0x6000 lie outside and
  // stay.
  ExpectOneStep([&] { clipboard.PasteAt(M(4), 0x2000, manager(), true); });
  EXPECT_EQ(Music(*bars, 4, 4),
            "| 4096:ve[0=4 7] 8192:ve[0=4 2] 16384:ve[0=4 3] "
            "24576:ve[0=4 9] /");
}

TEST_F(ScoreClipboardTest, AReplaceWhoseLastCopiedMeasureIsEmptyClearsToItsStart) {
  AddChord(direct, M(0), 0x2000, 0, kQuarter, {{2}});
  AddChord(direct, M(1, 1), 0x1000, 0, kQuarter, {{3}});
  SelectBars(0, 1);
  clipboard.CopySelection(*part, true, true);
  // The first staff's copy ends with an empty measure: its range ends at
  // position 0 of the second target bar.
  for (MeasurePos at : {0x1000, 0x6000}) AddChord(direct, M(4), at, 0, kQuarter, {{7}});
  // One chord stands exactly on the end of the range and one behind it. The end counts as covered:
  // the chord at 0 is cleared and the one at 0x1000 stays.
  for (MeasurePos at : {0, 0x1000}) AddChord(direct, M(5), at, 0, kQuarter, {{8}});
  ExpectOneStep([&] { clipboard.PasteAt(M(4), 0x2000, manager(), true); });
  EXPECT_EQ(Music(*bars, 4, 5),
            "| 4096:ve[0=4 7] 8192:ve[0=4 2] /| 4096:ve[0=4 8] / 4096:ve[0=4 3]");
}

TEST_F(ScoreClipboardTest, PastingTwiceIntoAnotherScoreAddsOneTextStyle) {
  // A changed copy of the first style. Its new name and height make it one the other score doesn't
  // have yet.
  tagETextStyle own = score().GetTextStyles()[0];
  own.SetName("Clipboard own");
  own.font.lfHeight = 77;
  const int style = score().GetTextStyles().Add(own);
  CTextChunk* text = InsertTextWithUndo(direct, &M(0), 0x1000);
  ASSERT_NE(text, nullptr);
  TTextBlock block;
  block.lines = {"dolce"};
  // The text refers to its style by the index Add returned, which means nothing in the other
  // score; the paste has to translate it.
  block.style = style;
  text->SetTextWithUndo(&direct, block);
  AddChord(direct, M(0), 0, 0, kQuarter, {{2}});
  SelectBars(0, 0);
  clipboard.CopySelection(*part, true, true);

  CTestDocument other;
  other.SetScore(std::make_unique<CScore>());
  CScore& otherScore = *other.GetScore();
  CPart* target = AddPart(otherScore, 1, 4);
  COperationManager& otherManager = *other.GetOperationManager();
  const int before = otherScore.GetTextStyles().GetSize();
  const int templates = otherScore.GetInstrumentTable().GetCount();
  // Each call opens its own step. The first paste has to bring the style along, the second has to
  // find it there.
  for (int bar : {0, 2}) clipboard.Paste(*target->GetSystemManager(), bar, otherManager, false);
  EXPECT_EQ(otherScore.GetTextStyles().GetSize(), before + 1);
  EXPECT_EQ(otherScore.GetInstrumentTable().GetCount(), templates);
  // The added style takes the first free index, which is the old table size, and both pasted texts
  // must point to it.
  const std::string pasted = " 0:ve[0=4 2] 4096:text(dolce," + std::to_string(before) + ")";
  EXPECT_EQ(Music(*target->GetSystemManager()), "|" + pasted + "||" + pasted + "|");
  EXPECT_EQ(other.GetUndoHistory().CountUndoSteps(), 2);
}

TEST_F(ScoreClipboardTest, ACopiedStaffPastesIntoAnotherStaffFromTheBar) {
  AddChord(direct, M(1, 1), 0x2000, 0, kQuarter, {{4}});
  SelectBars(0, 1);
  // Copies the lower staff only, index 1, so the clipboard's part has a single staff whatever the
  // source part holds.
  clipboard.CopyStaff(*part, false, 1);
  ASSERT_TRUE(clipboard.HasContent());
  EXPECT_EQ(clipboard.GetPart()->GetSystemManager()->GetStaffCount(), 1);
  TPasteOptions options;
  // Here the test opens and closes the step around the paste.
  manager().Begin(1);
  clipboard.PasteStaff(*bars->GetStaff(0), manager(), options, 6);
  manager().End();
  // Copied bars 0 and 1 land on bars 6 and 7. The empty bar 0 is kept, so the chord of bar 1 shows
  // up in bar 7, now on the upper staff.
  EXPECT_EQ(Music(*bars, 6, 7), "| /| 8192:ve[0=4 4] /");
}

TEST_F(ScoreClipboardTest, ALowerStaffCopiedAloneKeepsItsOwnMeasures) {
  AddChord(direct, M(1, 0), 0, 0, kQuarter, {{2}});
  AddChord(direct, M(1, 1), 0, 0, kQuarter, {{4}});
  // Only the lower staff is selected. The upper one has a chord at the same place with another
  // head, so taking the wrong staff's measures would show as a 2 instead of a 4.
  M(1, 1).SelectWhole();
  ASSERT_EQ(score().CountCopyMarkedParts(), 1);
  clipboard.CopySelection(*part, true, true);
  ASSERT_TRUE(clipboard.HasContent());
  const CSystemManager& copied = *clipboard.GetPart()->GetSystemManager();
  ASSERT_EQ(copied.GetStaffCount(), 1);
  // The copied staff is named by its own event, which no paste carries.
  EXPECT_EQ(Music(copied), "| 0:ve[0=4 4] 0:meta");
}

TEST_F(ScoreClipboardTest, PastedTiesAndSlursJoinThePastedHeadsAndHeadsKeepTheirPitch) {
  AddClef(M(0), 0, CClefChunk::kTreble);
  AddClef(M(4), 0, CClefChunk::kBass);
  CStemChunk* a = AddChord(direct, M(0), 0x6000, 0, kQuarter, {{4}});
  CStemChunk* b = AddChord(direct, M(1), 0, 0, kQuarter, {{4}});
  // The tie and the slur both cross the barline from bar 0 to bar 1, so their ends have to be
  // found again in two different pasted bars.
  AddTie(direct, a->GetNotes()[0], b->GetNotes()[0]);
  CreateSlurWithUndo(direct, &M(0), 0x6000, &M(1), 0);
  SelectBars(0, 1);
  clipboard.CopySelection(*part, true, true);
  // Read under the treble clef of the source; the target bar 4 stands under a bass clef.
  const int32_t key = a->GetNotes()[0]->GetSoundingKey();

  ExpectOneStep([&] { clipboard.PasteSystems(*bars, 4, manager(), clipboard.GetOptions()); });
  const CStaff& staff = *bars->GetStaff(0);
  // The source's tie and slur and their two pasted copies, in that order, which is why index 3
  // below is the pasted slur.
  ASSERT_EQ(staff.GetSpanners().size(), 4u);
  const CVerticalEventChunk* pasted = nullptr;
  for (const CMeasureChunk* chunk : M(4).GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      pasted = static_cast<const CVerticalEventChunk*>(chunk);
  ASSERT_NE(pasted, nullptr);
  const auto* stem = dynamic_cast<const CStemChunk*>(pasted->GetVoiceChunk(0));
  ASSERT_NE(stem, nullptr);
  const CNoteChunk* head = stem->GetNotes()[0];
  // Under the bass clef the head moves to keep sounding the same key.
  EXPECT_EQ(head->GetSoundingKey(), key);
  // The pitch word says where the head stands on the staff, so it has to differ between the clefs
  // for the sounding key to stay the same.
  EXPECT_NE(head->GetPitch(), a->GetNotes()[0]->GetPitch());
  ASSERT_NE(head->GetTieOut(), nullptr);
  // The far end must be the pasted head in bar 5. A tie still leading to the source would end in
  // bar 1.
  EXPECT_EQ(head->GetTieOut()->GetSecondNote()->GetStem()->GetMeasure(), &M(5));
  const CLongChunkData* slur = staff.GetSpanners()[3];
  ASSERT_NE(slur->GetStartMarker(), nullptr);
  EXPECT_EQ(slur->GetStartMarker()->GetMeasure(), &M(4));
  EXPECT_EQ(slur->GetEndMarker()->GetMeasure(), &M(5));
}

TEST_F(ScoreClipboardTest, ACutPastedBackGivesTheMusicAgain) {
  AddChord(direct, M(2), 0, 0, kQuarter, {{2}, {4}});
  AddChord(direct, M(2), 0x4000, 0, kQuarter, {{3}});
  CStemChunk* kept = AddChord(direct, M(2, 1), 0x2000, 0, kQuarter, {{1}});
  const std::string original = Music(*bars);
  // Selects voice 0 of the upper staff's events but not the measure itself, so the delete takes
  // the chords and leaves the bar.
  for (CMeasureChunk* chunk : M(2).GetChunks())
    if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk)) ve->GetVoiceChunk(0)->Select();
  ASSERT_EQ(score().CountCopyMarkedParts(), 1);
  clipboard.CopySelection(*part, true, true);
  ASSERT_TRUE(clipboard.HasContent());

  // The callback opens the step for the delete itself, since ExpectOneStep expects exactly one.
  ExpectOneStep([&] {
    manager().Begin(1);
    score().DeleteSelection(manager());
    manager().End();
  });
  EXPECT_EQ(Music(*bars, 2, 2), "| / 8192:ve[0=4 1]");
  EXPECT_EQ(kept->GetNoteCount(), 1);
  EXPECT_EQ(bars->GetSystemCount(), 8);
  // With both flags off the chords join the bar that is still there. An insert would add a ninth
  // bar and the music could not equal the original.
  clipboard.GetOptions().insert = false;
  clipboard.GetOptions().replace = false;
  clipboard.PasteSystems(*bars, 2, manager(), clipboard.GetOptions());
  EXPECT_EQ(Music(*bars), original);

  // A bar selected whole goes with its content.
  for (int s = 0; s < 2; ++s) M(5, s).SelectWhole();
  for (int s = 0; s < 2; ++s) M(5, s).ShowHide(direct, true);
  manager().Begin(1);
  score().DeleteSelection(manager());
  manager().End();
  EXPECT_EQ(bars->GetSystemCount(), 7);
  ExpectConsistent(*bars);
}

TEST_F(ScoreClipboardTest, MultiMeasureRestsOfTheContentBecomeSingleBars) {
  bars->GetSystem(3)->InsertMultiRest(direct, 3);
  AddChord(direct, M(4), 0, 0, kQuarter, {{2}});
  SelectBars(3, 4);
  clipboard.CopySelection(*part, true, true);
  // A rest over three bars is one system here, so with the chord's bar the copy has two.
  ASSERT_EQ(clipboard.GetPart()->GetSystemManager()->GetSystemCount(), 2);
  // The one rest system becomes three bars, which makes four with the chord's bar. Each of the
  // three gets a rest of its own, printed as "[0=2]" without heads.
  clipboard.ExpandMultiRests();
  const CSystemManager& copied = *clipboard.GetPart()->GetSystemManager();
  // The second staff held nothing and was dropped by the copy.
  EXPECT_EQ(Music(copied), "| 0:meta 0:ve[0=2]| 0:ve[0=2]| 0:ve[0=2]| 0:ve[0=4 2]");
  // No bar may still claim to stand for several.
  for (const CSystem* bar : copied.GetSystems()) EXPECT_EQ(bar->GetMeasureCount(), 0);
}

TEST_F(ScoreClipboardTest, InsertedBarsKeepTheClefsAroundThemRight) {
  AddClef(M(0), 0, CClefChunk::kTreble);
  AddClef(M(0, 1), 0, CClefChunk::kBass);
  // The copied bar opens with a bass clef on both staves.
  AddClef(M(6), 0, CClefChunk::kBass);
  AddChord(direct, M(6), 0, 0, kQuarter, {{2}});
  AddChord(direct, M(6, 1), 0, 0, kQuarter, {{2}});
  SelectBars(6, 6);
  clipboard.CopySelection(*part, true, true);
  TPasteOptions& options = clipboard.GetOptions();
  options.insert = true;
  options.barAttributes = true;
  ExpectOneStep([&] { clipboard.PasteSystems(*bars, 2, manager(), options); });
  // Upper staff: the pasted bass clef changes the treble in effect, so the
  // bar after it returns to treble. Lower staff: the pasted bass clef
  // repeats the one in effect and goes.
  EXPECT_EQ(Music(*bars, 2, 3), "| 0:clef2 0:ve[0=4 2] / 0:ve[0=4 2]| 0:clef1 /");
}

// Pasted over a bar (neither insert nor replace), a pasted event standing
// closer than a note head to a chord already there gives it its voices; one
// a note head or more away, one of the other grace kind, and two pasted
// events standing close to each other (they stood so in the copy) each
// stay an event of their own.
TEST_F(ScoreClipboardTest, APastedEventJoinsTheChordStandingWhereItLands) {
  // The first three cases put voice 0 in the target and voice 1 in the copy, so a joined event can
  // hold both. In the second case the chord at 0x10 takes in the voice pasted at 0, and the event
  // stays at the target's position, 16.
  const struct {
    const char* what;
    std::function<void()> target;  // bar 5 before the paste
    std::function<void()> copy;    // bar 1, copied
    const char* music;             // bar 5 after it
  } cases[] = {
      {"onto a chord, and beside one",
       [&] {
         AddChord(direct, M(5), 0, 0, kQuarter, {{6}});
         AddChord(direct, M(5), 0x6000, 0, kQuarter, {{7}});
       },
       [&] {
         AddChord(direct, M(1), 0, 1, kQuarter, {{2}});
         AddChord(direct, M(1), 0x4000, 1, kQuarter, {{4}});
       },
       "| 0:ve[0=4 6][1=4 2] 16384:ve[1=4 4] 24576:ve[0=4 7] /"},
      {"a little off a chord", [&] { AddChord(direct, M(5), 0x10, 0, kQuarter, {{6}}); },
       [&] { AddChord(direct, M(1), 0, 1, kQuarter, {{2}}); }, "| 16:ve[0=4 6][1=4 2] /"},
      {"onto a grace event",
       [&] {
         AddChord(direct, M(5), 0, 0, kQuarter, {{6}});
         // The bar was emptied before this ran, so its first chunk is the chord just added.
         static_cast<CVerticalEventChunk*>(M(5).GetChunks().front())->SetGrace(true);
       },
       [&] { AddChord(direct, M(1), 0, 1, kQuarter, {{2}}); }, "| 0:ve[0=4 6] 0:ve[1=4 2] /"},
      {"two pasted events close together", [] {},
       [&] {
         AddChord(direct, M(1), 0, 0, kQuarter, {{2}});
         AddChord(direct, M(1), 0x10, 1, kQuarter, {{4}});
       },
       "| 0:ve[0=4 2] 16:ve[1=4 4] /"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one score and aren't undone, so source and target are emptied on both staves
    // first. The selection goes too, as it would otherwise add to the next copy.
    for (int bar : {1, 5})
      for (int staff : {0, 1}) {
        M(bar, staff).DeselectAll();
        M(bar, staff).ClearContent(direct, false);
      }
    c.target();
    c.copy();
    SelectBars(1, 1);
    clipboard.CopySelection(*part, true, true);
    M(1).DeselectAll();
    M(1, 1).DeselectAll();
    TPasteOptions& options = clipboard.GetOptions();
    options.insert = false;
    options.replace = false;
    ExpectOneStep([&] { clipboard.PasteSystems(*bars, 5, manager(), options); });
    EXPECT_EQ(Music(*bars, 5, 5), c.music);
    ExpectConsistent(*bars);
  }
}

TEST_F(ScoreClipboardTest, APastedArpeggioChainStaysOneLineAcrossTheStaves) {
  CStemChunk* upperChord = AddChord(direct, M(1), 0, 0, kQuarter, {{2}, {4}});
  CStemChunk* lowerChord = AddChord(direct, M(1, 1), 0, 0, kQuarter, {{1}});
  CArpeggioChunk* upper = InsertArpeggioWithUndo(direct, upperChord->GetVe(), 1);
  CArpeggioChunk* lower = InsertArpeggioWithUndo(direct, lowerChord->GetVe(), 0);
  ASSERT_TRUE(upper && lower);
  upper->SetPitchRange(0x8806, 0x8802);
  upper->ConnectTo(lower, true);
  // Set on the upper chunk only, after the two are connected. The pasted lower one is expected to
  // have it too, since the style holds for the whole chain.
  upper->SetPlayStyle(12);
  SelectBars(1, 1);
  clipboard.CopySelection(*part, true, true);

  ExpectOneStep([&] { clipboard.PasteSystems(*bars, 5, manager(), clipboard.GetOptions()); });
  // Returns the arpeggio of the measure's first event, or null when there is no event or it has
  // none.
  const auto arpeggioOf = [&](CMeasure& measure) -> CArpeggioChunk* {
    for (CMeasureChunk* chunk : measure.GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk)) return ve->GetArpeggio();
    return nullptr;
  };
  CArpeggioChunk* pastedUpper = arpeggioOf(M(5));
  CArpeggioChunk* pastedLower = arpeggioOf(M(5, 1));
  ASSERT_TRUE(pastedUpper && pastedLower);
  EXPECT_EQ(pastedUpper->GetBelow(), pastedLower);
  EXPECT_EQ(pastedLower->GetAbove(), pastedUpper);
  EXPECT_EQ(pastedUpper->GetArrow(), 1);
  EXPECT_EQ(pastedUpper->GetHighest(), 0x8806);
  EXPECT_EQ(pastedUpper->GetLowest(), 0x8802);
  EXPECT_EQ(pastedLower->GetPlayStyle(), 12);
  // The copied chain keeps its own links.
  EXPECT_EQ(upper->GetBelow(), lower);
  EXPECT_EQ(lower->GetAbove(), upper);
}

TEST(PasteAssociationsMap, KeepsFirstObjectsAndFindsMeasuresAtOrBelowAPosition) {
  CMeasure measureA(1), measureB(2);
  CTextChunk first(10), second(11);
  CPasteAssociationsMap map;
  map.Associate(5, &first);
  map.Associate(5, &second);
  map.Associate(6, &measureA);
  EXPECT_EQ(map.Find(5), &first);
  // A measure handed to Associate is not found by its id alone; measures are looked up with
  // FindAt.
  EXPECT_EQ(map.Find(6), nullptr);

  map.AssociateMeasure(7, 0x1000, &measureA);
  // The same id and position again: the first measure stays, as with the objects above.
  map.AssociateMeasure(7, 0x1000, &measureB);
  map.AssociateMeasure(7, 0x4000, &measureB);
  struct Case {
    ObjectId id;
    MeasurePos position;
    CMeasure* expected;
  };
  // FindAt takes the entry with the highest position not above the one asked for. 0x3FFF still
  // gives the entry at 0x1000, 0x4000 the next one, and 0 lies before both and gives null, as does
  // an unknown id.
  for (const Case& c : std::vector<Case>{{7, 0, nullptr},
                                         {7, 0x1000, &measureA},
                                         {7, 0x3FFF, &measureA},
                                         {7, 0x4000, &measureB},
                                         {7, 0x8000, &measureB},
                                         {8, 0x4000, nullptr}})
    EXPECT_EQ(map.FindAt(c.id, c.position), c.expected) << c.id << " at " << c.position;
  map.Clear();
  EXPECT_EQ(map.Find(5), nullptr);
  EXPECT_EQ(map.FindAt(7, 0x4000), nullptr);
}

}  // namespace
}  // namespace nv::test

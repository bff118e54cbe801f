// The signs that govern measures and bars as chunks: clefs, key and time
// signatures with their tables, tools, rectangles and drawing.
#include <gtest/gtest.h>

#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/palette_tools.h"
#include "notation/time_signature_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using Calls = std::vector<std::string>;
using nv::test::CRecordingPainter;

// Kinds 1 to 10 each have a row of their own, while 11 and 0 fall outside that range and must give
// the treble clef's tool, glyph and steps. The rows also pin how the steps relate: an ottava clef
// moves middle C by seven steps, so treble's 0x7ffe becomes 0x7ff7 for the octave up and 0x8005
// for the octave down.
TEST(Clef, KindsGiveTheirToolGlyphAndSteps) {
  struct Case {
    int32_t kind;
    int32_t tool;
    int32_t glyph;
    // Staff step the sign is set on. 0x8000 is the bottom line and each line or space adds one, so
    // 0x8002 is the second line (G under treble) and 0x8006 the fourth (F under bass).
    uint32_t anchor;
    // Step on which middle C falls under this clef. It equals the anchor for the C clefs of kinds
    // 3 to 5, and is 0 for percussion, which has no pitch to place.
    uint32_t middleC;
  };
  const Case cases[] = {
      {1, nv::kToolTrebleClef, 1, 0x8002, 0x7ffe},
      {2, nv::kToolBassClef, 2, 0x8006, 0x800a},
      {3, nv::kToolMezzosopranoClef, 4, 0x8002, 0x8002},
      {4, nv::kToolAltoClef, 4, 0x8004, 0x8004},
      {5, nv::kToolTenorClef, 4, 0x8006, 0x8006},
      {6, nv::kToolTrebleClefOttavaAlta, 6, 0x8002, 0x7ff7},
      {7, nv::kToolTrebleClefOttavaBassa, 7, 0x8002, 0x8005},
      {8, nv::kToolBassClefOttavaAlta, 8, 0x8006, 0x8003},
      {9, nv::kToolBassClefOttavaBassa, 9, 0x8006, 0x8011},
      {10, nv::kToolPercussionClef, 10, 0x8004, 0},
      {11, nv::kToolTrebleClef, 1, 0x8002, 0x7ffe},
      {0, nv::kToolTrebleClef, 1, 0x8002, 0x7ffe},
  };
  for (const Case& c : cases) {
    CClefChunk clef(1);
    clef.SetKind(c.kind);
    EXPECT_EQ(clef.GetToolId(), c.tool) << c.kind;
    EXPECT_EQ(clef.GetGlyph(), c.glyph) << c.kind;
    EXPECT_EQ(clef.GetAnchorStep(), c.anchor) << c.kind;
    EXPECT_EQ(clef.GetMiddleCStep(), c.middleC) << c.kind;
  }
}

// A diatonic number is the step minus the clef's middle C step plus 35, which is five octaves of
// seven notes. Treble gives 0x8000 - 0x7ffe + 35 = 37, and bass gives 0x8008 - 0x800a + 35 = 33.
// Percussion has 0 as its middle C step, so the whole 0x8000 stays in the result.
TEST(Clef, StaffStepsAndDiatonicNumbers) {
  CClefChunk treble(1);
  CClefChunk bass(2);
  bass.SetKind(CClefChunk::kBass);
  CClefChunk percussion(3);
  percussion.SetKind(CClefChunk::kPercussion);
  EXPECT_EQ(treble.StepToDiatonic(0x8000), 37);  // E above middle C
  EXPECT_EQ(bass.StepToDiatonic(0x8008), 33);    // A below middle C
  EXPECT_EQ(percussion.StepToDiatonic(0x8000), 0x8000 + 35);
  // The way back takes a note from 0 for C and an octave in which 5 holds middle C. Each octave
  // away moves seven steps, hence bass octave 4 lies at 0x800a - 7.
  EXPECT_EQ(treble.DiatonicToStep(0, 5), 0x7ffeu);
  EXPECT_EQ(treble.DiatonicToStep(2, 5), 0x8000u);
  EXPECT_EQ(bass.DiatonicToStep(0, 4), 0x800au - 7);
  // The width is three and a half units for the full-size clef, 3.5 * 40 = 140, and the flag
  // halves it for the small one.
  EXPECT_EQ(CClefChunk::GetWidth(40, true), 70);
  EXPECT_EQ(CClefChunk::GetWidth(40, false), 140);
}

TEST(Clef, SignsAcceptTheirOwnTools) {
  struct Case {
    uint32_t mode;
    int32_t tool;
    // Non-zero for a secondary hit, which both signs accept even with no mode and no tool.
    uint32_t extra;
    bool clef;
    bool key;
  };
  const Case cases[] = {
      {0, 0, 1, true, true},                       // a secondary hit
      {0x10, nv::kToolBassClef, 0, true, false},   // insert with a clef tool
      {0x10, nv::kToolKeyAMajor, 0, false, true},  // insert with a key tool
      {0x10, nv::kToolPercussionClef, 0, false,
       false},                                      // the percussion clef tool is not among them
      {0x40, 0, 0, true, true},                     // delete by group without a tool
      {0x40, nv::kToolBreveNote, 0, false, false},  // delete by group with another tool
      {0x100, nv::kToolBreveNote, 0, true, true},   // select
      {0x100000, 0, 0, false, true},                // properties
      {0x10010, 0, 0, true, true},                  // insert with no active tool
      {0x10, 0, 0, false, false},
  };
  // Both signs are asked with every row, so a row also shows where they differ: each takes only
  // its own tools on insert, and only the key signature answers to properties. Mode 0x10 without a
  // tool is refused, but 0x10010 is accepted, so the added high bit matters.
  CClefChunk clef(1);
  CKeySignatureChunk key(2);
  for (const Case& c : cases) {
    EXPECT_EQ(clef.AcceptsTool(c.mode, c.tool, c.extra), c.clef)
        << std::hex << c.mode << " " << std::dec << c.tool;
    EXPECT_EQ(key.AcceptsTool(c.mode, c.tool, c.extra), c.key)
        << std::hex << c.mode << " " << std::dec << c.tool;
  }
}

class ClefLayoutTest : public nv::test::ScoreTest {
 public:
  ClefLayoutTest() {
    CPart* part = nv::test::AddPart(score(), 1, 1);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    CSystem* bar = measure->GetBar();
    // Taking the offset of 1000 off the width leaves 0x8000 for the positions, so one position
    // unit is one x unit and the expected coordinates can be written as plain sums.
    bar->SetWidth(1000 + 0x8000);
    bar->SetContentOffset(1000);
  }
  // The pools outlive the clefs that hold records in them.
  ~ClefLayoutTest() override { doc.SetScore(nullptr); }
  CMeasure* measure = nullptr;
  TDisplayItemPool items;
  THandlePool handles;
};

TEST_F(ClefLayoutTest, RectanglesHandlesAndDrawing) {
  CClefChunk* start = nv::test::AddClef(*measure, 0, CClefChunk::kBass);
  CClefChunk* inside = nv::test::AddClef(*measure, 0x2000, CClefChunk::kAlto);
  std::vector<int32_t> list;
  start->CreateDisplayItems(items, 50, 40, list, TDisplayListItem::kAtLineStart);
  // The line's start clef shows a clef at position 0.
  start->CreateDisplayItems(items, 50, 40, list, TDisplayListItem::kSkipAtPositionZero);
  inside->CreateDisplayItems(items, 50, 40, list, TDisplayListItem::kSkipAtPositionZero);
  // Three calls give two items: the skip flag suppresses the clef at position 0, which the line
  // start has shown already, but not the one at 0x2000.
  ASSERT_EQ(list.size(), 2u);
  const TDisplayListItem& atStart = *items.Get(list[0]);
  const TDisplayListItem& within = *items.Get(list[1]);
  // The clef at the line start begins at the x passed in and has the full width of 140. The one
  // within the line gets the small width of 70.
  EXPECT_EQ(atStart.GetRect(), CRect(50, 0x87fff00, 50 + 140, 0x8800900));
  // Content offset, then the position at one x unit each, then the line's origin of 50: 1000 +
  // 8192 + 50 = 9242.
  const int32_t x = 1000 + 0x2000 + 50;
  EXPECT_EQ(within.GetRect(), CRect(x, 0x87fff00, x + 70, 0x8800900));
  EXPECT_EQ(within.value, x);

  std::vector<int32_t> handleList;
  start->CreateHandles(handles, handleList, atStart);
  // A clef at position 0 offers nothing to drag. Only the clef inside the bar gets a handle, and
  // that one is horizontal.
  EXPECT_TRUE(handleList.empty());
  inside->CreateHandles(handles, handleList, within);
  ASSERT_EQ(handleList.size(), 1u);
  const TDragHandle& handle = *handles.Get(handleList[0]);
  EXPECT_EQ(handle.x, x);
  EXPECT_EQ(handle.y, 0x800400);
  EXPECT_EQ(handle.value, 2);
  EXPECT_EQ(handle.kind, CMeasureChunk::kHorizontalHandle);

  CRecordingPainter painter;
  atStart.Draw(painter, 0, nullptr);
  within.Draw(painter, 8, nullptr);
  // Each Draw brackets its sign with a push and a pop, and the push records the flags given to
  // Draw, here 0 and then 8. The clef call names glyph, x, anchor step and size.
  EXPECT_EQ(
      painter.calls,
      (Calls{"push 0 -1 0", "clef 2 50 " + std::to_string(0x8006) + " full", "pop 1", "push 8 -1 0",
             "clef 4 " + std::to_string(x) + " " + std::to_string(0x8004) + " small", "pop 1"}));
}

TEST_F(ClefLayoutTest, AClefAwayFromTheStartIsNeverMovedToIt) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CClefChunk* inside = nv::test::AddClef(*measure, 0x2000, CClefChunk::kAlto);
  inside->SetPositionWithUndo(direct, 0);
  // Position 0 is kept for the clef that starts the bar, so a request for 0 from elsewhere stops
  // at 1. The clef that stands at 0 already may be set there again.
  EXPECT_EQ(inside->GetPosition(), 1);
  CClefChunk* start = nv::test::AddClef(*measure, 0, CClefChunk::kBass);
  start->SetPositionWithUndo(direct, 0);
  EXPECT_EQ(start->GetPosition(), 0);
}

TEST_F(ClefLayoutTest, KeyAndTimeSignatureRectangles) {
  CKeySignatureChunk previous(1);
  previous.SetKey(2, CKeySignatureChunk::kSharps, false);
  CKeySignatureChunk key(2);
  key.SetKey(2, CKeySignatureChunk::kSharps, false);
  key.SetPrevious(&previous);
  std::vector<int32_t> list;
  // The same key as before draws nothing within a line, all of it at the start.
  key.CreateDisplayItems(items, 300, 40, list, 0, CClefChunk::kBass);
  EXPECT_TRUE(list.empty());
  key.CreateDisplayItems(items, 300, 40, list, TDisplayListItem::kAtLineStart, CClefChunk::kBass);
  ASSERT_EQ(list.size(), 1u);
  // Two sharps take one unit each plus half a unit of space: 2 * 40 + 20 = 100.
  EXPECT_EQ(items.Get(list[0])->GetRect(), CRect(300, 0x87fff00, 300 + 2 * 40 + 20, 0x8800900));
  // The item carries the clef kind it was laid out under, because drawing later reads the clef
  // from the item to place the accidentals.
  EXPECT_EQ(items.Get(list[0])->extra, CClefChunk::kBass);
  CTimeSignatureChunk time(3);
  time.CreateDisplayItems(items, 500, 40, list, 0);
  ASSERT_EQ(list.size(), 2u);
  // A time signature is two units wide, 2 * 40 = 80, and its item keeps the starting x in value.
  EXPECT_EQ(items.Get(list[1])->GetRect(), CRect(500, 0x87fff00, 580, 0x8800900));
  EXPECT_EQ(items.Get(list[1])->value, 500);
  key.SetPrevious(nullptr);
  // Both records go back to the pool while the signatures they belong to still exist.
  for (int32_t index : list) items.Get(index)->Release();
}

TEST(KeySignature, ToolsFollowCountAndKind) {
  struct Case {
    uint8_t kind;
    int32_t count;
    int32_t tool;
  };
  // 0x80 stands for sharps and 0x20 for flats. Kind 0 with a count of 3 gives A major, so a key
  // without either bit reads as sharps. Eight flats exceed the seven there are tools for and fall
  // back to C major.
  const Case cases[] = {{0x80, 0, nv::kToolKeyCMajor},      {0x80, 1, nv::kToolKeyGMajor},
                        {0x80, 7, nv::kToolKeyCSharpMajor}, {0x20, 1, nv::kToolKeyFMajor},
                        {0x20, 7, nv::kToolKeyCFlatMajor},  {0, 3, nv::kToolKeyAMajor},
                        {0x20, 8, nv::kToolKeyCMajor}};
  for (const Case& c : cases) {
    CKeySignatureChunk key(1);
    key.SetKey(c.count, c.kind, false);
    EXPECT_EQ(key.GetToolId(), c.tool) << int(c.kind) << " " << c.count;
  }
}

TEST(KeySignature, WidthsAndCancels) {
  struct Case {
    uint8_t previousKind;
    int32_t previousCount;
    uint8_t kind;
    int32_t count;
    int32_t cancels;
    int32_t width;      // with cancels, unit 10
    int32_t lineStart;  // without
  };
  const Case cases[] = {
      {0x80, 4, 0x80, 2, 2, 10 * 4 + 5, 10 * 2 + 5},  // two naturals before two sharps
      {0x20, 3, 0x80, 2, 3, 10 * 5 + 5, 10 * 2 + 5},  // three naturals
      {0x80, 2, 0x80, 2, 0, 0, 10 * 2 + 5},           // the same key: nothing drawn
      {0x80, 1, 0x80, 3, 0, 10 * 3 + 5, 10 * 3 + 5},
  };
  // With the same kind, only the surplus is cancelled: four sharps to two leave 4 - 2 = 2
  // naturals. With another kind all the old accidentals go, so three flats give 3. The width is
  // one unit for each natural and accidental plus half a unit, 10 * (2 + 2) + 5 = 45, but 0 if the
  // key stays the same. Without cancels only the new accidentals count.
  for (const Case& c : cases) {
    CKeySignatureChunk previous(1);
    previous.SetKey(c.previousCount, c.previousKind, false);
    CKeySignatureChunk key(2);
    key.SetKey(c.count, c.kind, false);
    key.SetPrevious(&previous);
    EXPECT_EQ(key.GetCancelCount(true), c.cancels);
    EXPECT_EQ(key.GetWidth(10, true), c.width);
    EXPECT_EQ(key.GetWidth(10, false), c.lineStart);
    key.SetPrevious(nullptr);
  }
}

TEST(KeySignature, DrawsCancelsThenAccidentalsUnderTheClefOfTheItem) {
  CKeySignatureChunk previous(1);
  previous.SetKey(4, CKeySignatureChunk::kSharps, false);
  CKeySignatureChunk key(2);
  key.SetKey(2, CKeySignatureChunk::kSharps, false);
  key.SetPrevious(&previous);
  TDisplayItemPool items;
  TDisplayListItem& item = *items.Get(items.Acquire());
  item.left = 100;
  // The signature itself does not know its clef. The kind stored in the item decides the steps.
  item.extra = CClefChunk::kBass;
  CRecordingPainter painter;
  key.Draw(painter, item, 0, nullptr);
  // Bass clef: sharps on 0x8006 0x8003 0x8007 0x8004; the 3rd and 4th cancelled.
  EXPECT_EQ(painter.calls[1], "key 100 128 cancels " + std::to_string(0x8007) + " " +
                                  std::to_string(0x8004) + " steps " + std::to_string(0x8006) +
                                  " " + std::to_string(0x8003));
  painter.calls.clear();
  // At the line start the naturals are left out although the previous key is still linked, so the
  // list after "cancels" is empty. Under treble the sharps fall on 0x8008, the top line F, and
  // 0x8005, the C below it.
  item.layoutFlags = TDisplayListItem::kAtLineStart;
  item.extra = 0;  // no clef kept: treble
  // Hiding does not stop the drawing: the same calls are made, with 16 in the pushed flags.
  key.SetHidden(true);
  key.Draw(painter, item, 0, nullptr);
  EXPECT_EQ(painter.calls, (Calls{"push 16 -1 0",
                                  "key 100 128 cancels steps " + std::to_string(0x8008) + " " +
                                      std::to_string(0x8005),
                                  "pop 1"}));
  key.SetPrevious(nullptr);
}

TEST(KeySignature, AccidentalTablesOfTheKey) {
  CKeySignatureChunk sharps(1);
  sharps.SetKey(2, CKeySignatureChunk::kSharps, false);
  CKeySignatureChunk::AccidentalTable table{};
  sharps.FillAccidentalTable(table);
  // The table has 77 entries, 11 octaves of seven notes from C to B, indexed by step + 7 * octave.
  // A key alters its notes in every octave, so both loops together check the full table.
  for (int octave = 0; octave < 11; ++octave) {
    for (int step = 0; step < 7; ++step) {
      const int expected = (step == 3 || step == 0) ? 1 : 0;  // F and C
      EXPECT_EQ(table[static_cast<size_t>(step + 7 * octave)], expected) << step << " " << octave;
    }
  }
  CKeySignatureChunk flat(2);
  flat.SetKey(1, CKeySignatureChunk::kFlats, false);
  // Clears the sharps of the first key, so that the zeros counted below tell about the flat key
  // alone.
  table.fill(0);
  flat.FillAccidentalTable(table);
  EXPECT_EQ(table[6], -1);
  EXPECT_EQ(table[6 + 70], -1);
  // One flat touches B only, once in each octave, leaving 77 - 11 = 66 entries at zero.
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), 77 - 11);
}

TEST(TimeSignature, FractionsLengthsAndTools) {
  struct Case {
    int32_t numerator;
    int32_t denominator;
    int32_t fractionNumerator;
    int32_t fractionDenominator;
    ScoreTime bar;
    ScoreTime beat;
    int32_t tool;
  };
  // A whole note lasts 0x2a000, so a bar is numerator * 0x2a000 / denominator and a beat 0x2a000 /
  // denominator: 3/4 gives 0x1f800 and 0xa800. A denominator of 0 marks the symbol signs, which
  // count as 4/4 and 2/2 but keep their own tools. 5/4 has no tool of its own and gets the custom
  // one.
  const Case cases[] = {
      {4, 0, 4, 4, 0x2a000, 0xa800, nv::kToolCommonTime},
      {2, 0, 2, 2, 0x2a000, 0x15000, nv::kToolCutTime},
      {2, 2, 2, 2, 0x2a000, 0x15000, nv::kToolTwoTwoTime},
      {3, 4, 3, 4, 0x1f800, 0xa800, nv::kToolThreeFourTime},
      {6, 8, 6, 8, 6 * 0x2a000 / 8, 0x5400, nv::kToolSixEightTime},
      {5, 4, 5, 4, 5 * 0xa800, 0xa800, nv::kToolCustomTimeSignature},
  };
  for (const Case& c : cases) {
    CTimeSignatureChunk signature(1);
    signature.Set(c.numerator, c.denominator, true);
    EXPECT_EQ(signature.GetFraction(), std::make_pair(c.fractionNumerator, c.fractionDenominator));
    EXPECT_EQ(signature.GetBarLength(), c.bar);
    EXPECT_EQ(signature.GetBeatLength(), c.beat);
    EXPECT_EQ(signature.GetToolId(), c.tool);
  }
  CTimeSignatureChunk signature(1);
  signature.Set(6, 8, false);
  signature.Select();
  TDisplayItemPool items;
  TDisplayListItem& item = *items.Get(items.Acquire());
  item.left = 100;
  item.right = 180;
  CRecordingPainter painter;
  signature.Draw(painter, item, 8, nullptr);
  // Selection adds 1 to the flags passed in, 8 becoming 9, and the sign is centred in its item:
  // (100 + 180) / 2 = 140.
  EXPECT_EQ(painter.calls, (Calls{"push 9 -1 0", "time 140 6/8", "pop 1"}));
}

}  // namespace

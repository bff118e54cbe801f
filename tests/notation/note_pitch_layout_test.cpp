// What note heads sound and show: sounding keys under clefs, keys,
// accidentals and ottavas, the accidental state along a measure, heads left
// and right of the stem line, the stem's extent and drawing, and tie chains
// that a damaged file closed into a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "notation/all8_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/item_pools.h"
#include "notation/key_signature_chunk.h"
#include "notation/palette_tools.h"
#include "notation/tie_chunk_data.h"
#include "notation/visiting_ve.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddChord;
using nv::test::Own;
namespace acc = accidentals;

class TestOttava : public CAll8ChunkData {
 public:
  TestOttava(ObjectId id, int32_t kind) : CAll8ChunkData(id) { SetKind(kind); }
  bool DeleteWithUndo(COperationManager&) override { return false; }
};

class TestTie : public CTieChunkData {
 public:
  explicit TestTie(ObjectId id) : CTieChunkData(id) {}
  bool DeleteWithUndo(COperationManager&) override { return false; }
  // Joins the two heads both ways.
  void Join(CNoteChunk* first, CNoteChunk* second) {
    SetFirstNote(first);
    SetSecondNote(second);
    first->SetTieLink(this, false);
    second->SetTieLink(this, true);
  }
};

class NotePitch : public nv::test::ScoreTest {
 public:
  NotePitch() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  }
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* measure = nullptr;
};

TEST_F(NotePitch, SoundingKeys) {
  struct Case {
    const char* what;
    int32_t clef;    // 0: none in the measure
    int32_t sharps;  // key signature
    int32_t steps;   // above the bottom line
    uint8_t accidental;
    int32_t ottavaKind;  // 0 none
    int32_t key;
  };
  const Case cases[] = {
      {"middle C under treble", CClefChunk::kTreble, 0, -2, 0, 0, 60},
      {"no clef reads as treble", 0, 0, -2, 0, 0, 60},
      {"middle C under bass", CClefChunk::kBass, 0, 10, 0, 0, 60},
      {"middle C under alto", CClefChunk::kAlto, 0, 4, 0, 0, 60},
      {"top line F", CClefChunk::kTreble, 0, 8, 0, 0, 77},
      {"C sharp", CClefChunk::kTreble, 0, -2, acc::kSharp, 0, 61},
      {"C double flat", CClefChunk::kTreble, 0, -2, acc::kDoubleFlat, 0, 58},
      {"C double sharp", CClefChunk::kTreble, 0, -2, acc::kDoubleSharp, 0, 62},
      {"flat in parentheses still flat", CClefChunk::kTreble, 0, -2, acc::kFlat | acc::kParentheses,
       0, 59},
      {"key of D: C is sharp", CClefChunk::kTreble, 2, -2, 0, 0, 61},
      {"key of D: natural C", CClefChunk::kTreble, 2, -2, acc::kNatural, 0, 60},
      {"key of D: D stays", CClefChunk::kTreble, 2, -1, 0, 0, 62},
      {"ottava up", CClefChunk::kTreble, 0, -2, 0, CAll8ChunkData::kOctaveUp, 72},
      {"ottava down", CClefChunk::kTreble, 0, -2, 0, 1, 48},
      {"low C under bass", CClefChunk::kBass, 0, -4, 0, 0, 36},
      {"percussion, first entry", CClefChunk::kPercussion, 0, -8, acc::kSharp, 0, 36},
      {"percussion, last entry", CClefChunk::kPercussion, 0, 16, 0, 0, 81},
      {"percussion, off the table", CClefChunk::kPercussion, 0, 17, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nv::test::CTestDocument document;
    document.SetScore(std::make_unique<CScore>());
    CPart* part = nv::test::AddPart(*document.GetScore(), 1, 1);
    CMeasure& m = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    COperationManager manager(&document, nullptr, &document.GetIdCounter());
    if (c.clef) nv::test::AddClef(m, 0, c.clef);
    if (c.sharps) m.ChangeKeySignature(manager, c.sharps, CKeySignatureChunk::kSharps, false);
    CStemChunk* stem = AddChord(manager, m, 0x1000, 0, 4, {{c.steps, c.accidental}});
    ASSERT_NE(stem, nullptr);
    TestOttava ottava(100, c.ottavaKind);
    if (c.ottavaKind) stem->AttachOttava(&ottava);
    EXPECT_EQ(stem->GetNotes()[0]->GetSoundingKey(), c.key);
    stem->DetachOttava(&ottava);
  }
}

// F sharp, then F, F natural, F again, F double flat and F double sharp
// along one measure in the key of C; the next measure starts from the key
// again.
TEST_F(NotePitch, AccidentalsRunThroughTheMeasure) {
  nv::test::AddClef(*measure, 0, CClefChunk::kTreble);
  struct Step {
    uint8_t accidental;
    int32_t before;  // alteration of F in effect before the event
    int32_t after;
    int32_t key;
  };
  const Step steps[] = {
      {acc::kSharp, 0, 1, 66},
      {0, 1, 1, 66},
      {acc::kNatural | acc::kParentheses, 1, 0, 65},
      {0, 0, 0, 65},
      {acc::kDoubleFlat, 0, -2, 63},
      {acc::kDoubleSharp, -2, 2, 67},
  };
  std::vector<CStemChunk*> stems;
  MeasurePos position = 0x800;
  for (const Step& s : steps) {
    stems.push_back(AddChord(direct, *measure, position, 0, 4, {{1, s.accidental}}));
    position += 0x1000;
  }
  // An F an octave higher keeps its own alteration.
  CStemChunk* high = AddChord(direct, *measure, 0x800, 1, 4, {{8}});
  const int32_t f = 35 + 3;  // diatonic F above middle C
  for (size_t i = 0; i < stems.size(); ++i) {
    SCOPED_TRACE(i);
    const CVerticalEventChunk& ve = *stems[i]->GetVe();
    EXPECT_EQ(ve.GetAlterationBefore(f), steps[i].before);
    EXPECT_EQ(ve.GetAlterationAfter(f), steps[i].after);
    EXPECT_EQ(stems[i]->GetNotes()[0]->GetAlteration(), steps[i].after);
    EXPECT_EQ(stems[i]->GetNotes()[0]->GetDiatonicStep(), f);
    EXPECT_EQ(stems[i]->GetNotes()[0]->GetSoundingKey(), steps[i].key);
  }
  EXPECT_EQ(high->GetNotes()[0]->GetSoundingKey(), 77);
  CMeasure* next = measure->GetNextMeasure();
  CStemChunk* later = AddChord(direct, *next, 0x1000, 0, 4, {{1}});
  EXPECT_EQ(later->GetNotes()[0]->GetSoundingKey(), 65);

  // Taking the sharp away changes what the events after it hold.
  stems[0]->GetNotes()[0]->SetAccidental(0);
  EXPECT_EQ(stems[1]->GetNotes()[0]->GetSoundingKey(), 65);

  // Under the percussion clef no accidental enters the table.
  nv::test::AddClef(*next, 0, CClefChunk::kPercussion);
  CStemChunk* drum = AddChord(direct, *next, 0x2000, 0, 4, {{1, acc::kSharp}});
  EXPECT_EQ(drum->GetVe()->GetAlterationAfter(f), 0);
}

TEST(StemLayout, HeadSidesForSeconds) {
  struct Case {
    const char* what;
    int32_t code;
    int32_t height;
    std::vector<int32_t> steps;
    std::string sides;  // per head, lowest first: L left of the stem line
    bool flag;
  };
  const Case cases[] = {
      {"up: 0 1 2", 4, 1792, {0, 1, 2}, "LRL", true},
      {"down: 0 1 2", 4, -1792, {0, 1, 2}, "RLR", true},
      {"up: a cluster of four", 4, 1792, {0, 1, 2, 3}, "LRLR", true},
      {"down: a cluster of four", 4, -1792, {0, 1, 2, 3}, "LRLR", true},
      {"up: thirds", 4, 1792, {0, 2, 4}, "LLL", false},
      {"down: thirds", 4, -1792, {0, 2, 4}, "RRR", false},
      {"whole note: like a down stem", 2, 1792, {3, 4}, "LR", true},
      {"up: a second over a third", 4, 1792, {0, 2, 3}, "LLR", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStemChunk stem(1, c.code);
    stem.SetStemHeight(c.height);
    ObjectId id = 10;
    for (int32_t steps : c.steps) stem.AddNoteHead(id++, Own(steps));
    std::string sides;
    for (const CNoteChunk* note : stem.GetNotes()) sides += note->IsLeftOfStem() ? 'L' : 'R';
    EXPECT_EQ(sides, c.sides);
    EXPECT_EQ(stem.GetArticulations()[TStemArticulations::kLayoutFlag] != 0, c.flag);
    EXPECT_EQ(stem.HasHeadsLeftOfStem(), c.sides.find('L') != std::string::npos);
    EXPECT_EQ(stem.HasHeadsRightOfStem(), c.sides.find('R') != std::string::npos);
  }
}

TEST(StemLayout, ExtentFlagsAndDots) {
  CStemChunk up(1, 5);
  up.AddNoteHead(2, Own(2));
  up.AddNoteHead(3, Own(3));
  const int32_t bottom = static_cast<int32_t>(Own(2)) * 256;
  const int32_t top = static_cast<int32_t>(Own(3)) * 256;
  EXPECT_EQ(up.GetTopPosition(false), top + 1792);
  EXPECT_EQ(up.GetBottomPosition(true), bottom);
  EXPECT_EQ(up.GetStemEnd(), top + 1792);
  EXPECT_EQ(up.GetFlagTop(), top + 1792);
  EXPECT_EQ(up.GetFlagBottom(), top + 1792 - 6 * 256);
  // Heads on steps 2 and 3 both put their dot at step 3.
  EXPECT_EQ(up.GetDotSteps(), (std::vector<uint32_t>{0x8003}));
  // Extra room: heads on both sides and the flag.
  EXPECT_EQ(up.GetExtraWidth(), 8);

  CStemChunk down(4, 4);
  down.SetStemHeight(-1024);
  down.AddNoteHead(5, Own(0));
  down.AddNoteHead(6, Own(2));
  EXPECT_EQ(down.GetBottomPosition(false), static_cast<int32_t>(Own(0)) * 256 - 1024);
  EXPECT_EQ(down.GetStemEnd(), static_cast<int32_t>(Own(0)) * 256 - 1024);
  EXPECT_EQ(down.GetFlagTop(), 0);
  EXPECT_EQ(down.GetDotSteps(), (std::vector<uint32_t>{0x8001, 0x8003}));
  EXPECT_EQ(down.GetExtraWidth(), 4);

  // A whole note reaches from its bottom to its top pitch whatever height
  // it keeps.
  CStemChunk whole(7, 2);
  whole.SetStemHeight(3000);
  whole.AddNoteHead(8, Own(-2));
  whole.AddNoteHead(9, Own(4));
  EXPECT_EQ(whole.GetStemHeight(), 0);
  EXPECT_EQ(whole.GetTopPosition(false), static_cast<int32_t>(Own(4)) * 256);
  EXPECT_EQ(whole.GetBottomPosition(false), static_cast<int32_t>(Own(-2)) * 256);
  EXPECT_TRUE(whole.IsWithinOwnStaff());
}

// The painter is asked for the ledger lines of each head column, the stem,
// the articulations, the heads with their accidentals, then the dots.
TEST(StemLayout, DrawsThroughThePainter) {
  // The pool outlives the chunks that hold its items.
  TDisplayItemPool pool;
  CVerticalEventChunk ve(1);
  auto* stem = new CStemChunk(2, 5, 1);
  ASSERT_TRUE(stem->AttachToVe(&ve));
  stem->AddNoteHead(3, Own(-2))->SetAccidental(acc::kSharp);
  stem->AddNoteHead(4, Own(-1));
  TStemArticulations marks = stem->GetArticulations();
  marks[TStemArticulations::kStaccato] = 1;
  stem->SetArticulations(marks);
  std::vector<int32_t> items;
  ve.CreateDisplayItems(pool, 1000, 100, items, 0);
  // Event, stem, two heads, one accidental, articulations below.
  ASSERT_EQ(items.size(), 6u);
  const TDisplayListItem& event = *pool.Get(items[0]);
  EXPECT_EQ(event.left, 999);
  EXPECT_EQ(event.right, 1000 + 2 * 112 + 1);

  nv::test::CRecordingPainter painter;
  ve.Draw(painter, event, 0, nullptr);
  // The event layout keeps the sharp a quarter head width (28) off its head.
  using Calls = std::vector<std::string>;
  EXPECT_EQ(painter.calls,
            (Calls{"push 0 0 0", "ledger 1000 112 part 0 0x7ffe..0x7ffe kind 0",
                   "ledger 1112 112 part 0 0x7fff..0x7fff kind 0",
                   "stem 1112 flag 5 0x87ffe..0x87fff height 1792 tremolo 0",
                   "articulations 1056 0x88009 0x87ffb record fermata 0", "push 0 0 0",
                   "head 1112 code 5 0x87ffe left style 0", "accidental 972 0x87ffe 0x80", "pop 1",
                   "push 0 0 0", "head 1112 code 5 0x87fff right style 0", "pop 1",
                   "dots 1287 x1 at 0x7fff", "pop 1"}));
  painter.calls.clear();
  ve.DrawLedgerLines(painter, 0);
  EXPECT_EQ(painter.calls, (Calls{"ledger 1000 112 part 0 0x7ffe..0x7ffe kind 0",
                                  "ledger 1112 112 part 0 0x7fff..0x7fff kind 0"}));
}

// A damaged file may tie heads into a circle: walking the chain, changing
// its pitch and asking for its first key all end.
TEST_F(NotePitch, TieChainsThatCloseACircleEnd) {
  CStemChunk* a = AddChord(direct, *measure, 0x1000, 0, 4, {{0}});
  CStemChunk* b = AddChord(direct, *measure, 0x3000, 0, 4, {{0}});
  CStemChunk* c = AddChord(direct, *measure, 0x5000, 0, 4, {{0}, {4}});
  CNoteChunk* na = a->GetNotes()[0];
  CNoteChunk* nb = b->GetNotes()[0];
  CNoteChunk* nc = c->GetNotes()[0];
  TestTie ab(200), bc(201), ca(202);
  ab.Join(na, nb);
  bc.Join(nb, nc);
  EXPECT_EQ(nc->GetTieChain(), (std::vector<CNoteChunk*>{na, nb, nc}));
  EXPECT_TRUE(na->IsInTieChain(nc));
  EXPECT_FALSE(na->IsInTieChain(c->GetNotes()[1]));
  EXPECT_EQ(a->GetTiedStem(1), b);
  EXPECT_EQ(c->GetTiedStem(0), b);

  ca.Join(nc, na);  // the circle
  EXPECT_EQ(nb->GetTieChain().size(), 3u);
  EXPECT_TRUE(nb->IsInTieChain(na));
  nb->SetPitch(Own(1));
  for (const CNoteChunk* note : {na, nb, nc}) EXPECT_EQ(note->GetPitch(), Own(1));
  EXPECT_EQ(nc->GetChainSoundingKey(false), 65);
  // A head is its own chain when nothing ties it.
  EXPECT_EQ(c->GetNotes()[1]->GetTieChain().size(), 1u);
}

}  // namespace

namespace {

TEST(NoteTools, StemsAndRestsAcceptTheirTools) {
  using namespace chunk_tools;
  CVerticalEventChunk ve(1);
  auto* stem = new CStemChunk(2, 4, 6);
  ASSERT_TRUE(stem->AttachToVe(&ve));
  auto* rest = new CRestChunk(3, 3);
  ASSERT_TRUE(rest->AttachToVe(&ve));
  struct Case {
    const CDurationChunk* chunk;
    uint32_t mode;
    int32_t tool;
    bool accepted;
  };
  const Case cases[] = {
      {stem, kInsertMode, nv::kToolQuarterNote, true},       // a note tool
      {stem, kInsertMode, CDurationChunk::kDotTool, false},  // six dots already
      {stem, kDeleteByGroupMode, CDurationChunk::kDotTool, true},
      {stem, kDeleteByGroupMode, nv::kToolStaccato, false},  // no staccato to erase
      {stem, kDeleteByGroupMode, CDurationChunk::kFermataTool, false},
      {stem, kSelectMode, 12345, true},
      {rest, kInsertMode, nv::kToolHalfRest, false},  // the rest's own duration
      {rest, kInsertMode, nv::kToolQuarterRest, true},
      {rest, kInsertMode, CDurationChunk::kDotTool, true},
      {rest, kDeleteByGroupMode, CDurationChunk::kDotTool, false},  // no dots to erase
      {rest, kDeleteByGroupMode, 0, true},
      {rest, 0, nv::kToolQuarterRest, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.chunk->AcceptsTool(c.mode, c.tool, 0), c.accepted)
        << TagToString(c.chunk->GetTag()) << " mode " << c.mode << " tool " << c.tool;
  EXPECT_TRUE(rest->AcceptsTool(0, 0, kSecondaryHit));
  EXPECT_EQ(stem->GetToolId(), nv::kToolQuarterNote);
  EXPECT_EQ(rest->GetToolId(), nv::kToolHalfRest);
  EXPECT_EQ(stem->GetExtraToolId3(0), CDurationChunk::kDotTool);
  rest->SetDots(2);
  EXPECT_EQ(rest->GetExtraToolId1(0), CDurationChunk::kDoubleDotTool);
}

// The event itself takes the tools that add to it: lyrics, tempo changes,
// notes and rests while a voice is free (grace events only short notes).
TEST(NoteTools, EventsAcceptTheToolsThatAddToThem) {
  using namespace chunk_tools;
  CVerticalEventChunk open(1);
  ASSERT_TRUE((new CStemChunk(2, 4, 6))->AttachToVe(&open));
  CVerticalEventChunk full(3);
  for (ObjectId id = 4; id < 8; ++id) ASSERT_TRUE((new CRestChunk(id, 4))->AttachToVe(&full));
  CVerticalEventChunk grace(8);
  grace.SetGrace(true);
  struct Case {
    const CVerticalEventChunk* event;
    uint32_t mode;
    int32_t tool;
    bool accepted;
  };
  const Case cases[] = {
      {&open, kInsertMode, nv::kToolLyric, true},        // "Lyric"
      {&grace, kInsertMode, nv::kToolLyric, false},      // no syllable on a grace note
      {&open, kInsertMode, nv::kToolAccelerando, true},  // "Accelerando"
      {&open, kInsertMode, nv::kToolQuarterNote, true},
      {&full, kInsertMode, nv::kToolQuarterNote, false},  // four voices taken
      {&open, kInsertMode, nv::kToolQuarterRest, true},
      {&full, kInsertMode, nv::kToolQuarterRest, false},
      {&grace, kInsertMode, nv::kToolQuarterRest, false},
      {&grace, kInsertMode, nv::kToolEighthNote, true},    // 1/8 grace
      {&grace, kInsertMode, nv::kToolQuarterNote, false},  // no quarter grace
      {&open, kInsertMode, nv::kToolText, false},          // "Text" goes to the point
      {&open, nv::edit_mode::kPasteReplace, 0, true},
      {&open, kDeleteByGroupMode, 0, false},
      {&open, kSelectMode, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.event->AcceptsTool(c.mode, c.tool, 0), c.accepted)
        << "event " << c.event->GetId() << " mode " << c.mode << " tool " << c.tool;
  EXPECT_FALSE(open.AcceptsTool(kInsertMode, nv::kToolLyric, kSecondaryHit));
}

}  // namespace

namespace {

// A grand staff: treble above, bass below.
class CrossStaffPitch : public nv::test::ScoreTest {
 public:
  CrossStaffPitch() {
    CPart* part = nv::test::AddPart(score(), 2, 1);
    upper = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    lower = part->GetSystemManager()->GetSystem(0)->GetMeasure(1);
    nv::test::AddClef(*upper, 0, CClefChunk::kTreble);
    nv::test::AddClef(*lower, 0, CClefChunk::kBass);
  }
  // A note of the upper staff's event written in the bass staff, steps
  // above the bass staff's bottom line.
  CNoteChunk* WrittenBelow(MeasurePos position, int32_t steps, uint8_t accidental = 0) {
    CStemChunk* stem = AddChord(direct, *upper, position, 0, 4, {});
    CNoteChunk* note = InsertNoteHeadWithUndo(
        direct, stem, kStaffBelow | static_cast<uint32_t>(kBottomLineStep + steps));
    if (accidental) note->SetAccidentalWithUndo(direct, accidental);
    return note;
  }
  CNoteChunk* OwnLower(MeasurePos position, int32_t steps, uint8_t accidental = 0) {
    return AddChord(direct, *lower, position, 0, 4, {{steps, accidental}})->GetNotes()[0];
  }
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMeasure* upper = nullptr;
  CMeasure* lower = nullptr;
};

}  // namespace

// Notes written across the staves belong to the staff they are written in:
// they read its accidentals (F sharp earlier in the bass bar), and their own
// signs count for its later notes (B flat), through the event's stand-in in
// the bass measure, which is made once and never saved.
TEST_F(CrossStaffPitch, NotesWrittenInTheStaffBelowReadAndWriteItsAccidentals) {
  constexpr int32_t kF3 = 6, kB3 = 9;  // steps above the bass staff's bottom line (G2)
  OwnLower(0x0800, kF3, acc::kSharp);
  CNoteChunk* across = WrittenBelow(0x1000, kF3);
  EXPECT_EQ(across->GetSoundingKey(), 54) << "F sharp 3, as the bass staff has it";
  CNoteChunk* flat = WrittenBelow(0x1800, kB3, acc::kFlat);
  CNoteChunk* later = OwnLower(0x2000, kB3);
  EXPECT_EQ(flat->GetSoundingKey(), 58);
  EXPECT_EQ(later->GetSoundingKey(), 58) << "the flat written across holds in the bass bar";
  // A note written in its own staff at the same height reads its own staff.
  CNoteChunk* own = AddChord(direct, *upper, 0x2800, 0, 4, {{-1}})->GetNotes()[0];
  EXPECT_EQ(own->GetSoundingKey(), 62)
      << "D4 under the treble staff, no F sharp or B flat in reach";

  CVerticalEventChunk* event = across->GetVe();
  CVisitingVe* visitor = event->GetOrCreateVisitor(kStaffBelow);
  ASSERT_NE(visitor, nullptr);
  EXPECT_EQ(event->GetOrCreateVisitor(kStaffBelow), visitor);
  EXPECT_EQ(visitor->GetMeasure(), lower);
  EXPECT_EQ(event->GetOrCreateVisitor(kStaffAbove), nullptr) << "no staff above the treble";
  EXPECT_EQ(lower->GetVisitors().size(), 2u);
  const nv::test::Bytes saved = nv::test::SaveBytes(score());
  EXPECT_EQ(std::search(saved.begin(), saved.end(), std::begin("vis~"), std::end("vis~") - 1),
            saved.end());

  // Taking the flat's event away takes its stand-in and its sign with it.
  CNoteChunk* flatAgain = flat;
  COperationManager& manager = *doc.GetOperationManager();
  manager.Begin(1);
  flatAgain->GetVe()->DeleteWithUndo(manager);
  manager.End();
  EXPECT_EQ(lower->GetVisitors().size(), 1u);
  EXPECT_EQ(later->GetSoundingKey(), 59);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(later->GetSoundingKey(), 58);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), saved), "");
}

// A measure going first leaves no stand-in behind in the event, and an
// event going first none in the measure (the sanitizer build sees both).
TEST_F(CrossStaffPitch, StandInsGoWithTheirMeasureOrTheirEvent) {
  CNoteChunk* across = WrittenBelow(0x1000, 3);
  CVerticalEventChunk* event = across->GetVe();
  ASSERT_NE(event->GetVisitor(kStaffBelow), nullptr);
  delete lower->GetVisitors().front();
  EXPECT_EQ(event->GetVisitor(kStaffBelow), nullptr);
  EXPECT_TRUE(lower->GetVisitors().empty());
  // Asked again, it is made again.
  EXPECT_NE(event->GetOrCreateVisitor(kStaffBelow), nullptr);
}

// An unbeamed chord written wholly on the bass staff is joined by a line to
// each neighbour of its voice that stays on the treble staff; the document's
// line style makes the line dashed. Each end stands half a step (512) inside
// its rectangle, on the side that faces the other staff (a rectangle's top is
// its lowest position: the bass chord's upper end, the treble chord's lower).
TEST_F(CrossStaffPitch, ChordsWrittenAcrossJoinTheirVoiceOnTheOwnStaff) {
  struct Case {
    const char* what;
    const char* chords;  // per event: O own staff, B bass staff, R rest
    int32_t lineStyle;
    const char* lines;  // to the previous (P) and next (N) chunk
  };
  const Case cases[] = {
      {"solid lines to both sides", "OBO", 0, "PN"},
      {"dashed by the document's line style", "OBO", 1, "PN"},
      {"a rest on the own staff is joined too", "RBO", 0, "PN"},
      {"no line to a neighbour that is across as well", "OBB", 0, "P"},
      {"the first chord of the measure has only a next one", "BO", 0, "N"},
      {"a chord on its own staff draws none", "OOO", 0, ""},
  };
  TDisplayItemPool pool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc.GetOptions().SetPrefInt(nv::opt::kCrossStaffLineStyle, c.lineStyle);
    std::vector<CDurationChunk*> chunks;
    MeasurePos position = 0x1000;
    for (const char* kind = c.chords; *kind; ++kind, position += 0x1000) {
      if (*kind == 'R')
        chunks.push_back(nv::test::AddRest(direct, *upper, position, 0, 4));
      else if (*kind == 'O')
        chunks.push_back(AddChord(direct, *upper, position, 0, 4, {{2}}));
      else
        chunks.push_back(WrittenBelow(position, 3)->GetStem());
    }
    std::vector<std::vector<int32_t>> lists(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i)
      chunks[i]->GetVe()->CreateDisplayItems(pool, 1000 * static_cast<int32_t>(i + 1), 100,
                                             lists[i], 0);
    // The chord drawn: the one written across, else the middle one.
    const size_t across = std::min(std::string(c.chords).find('B'), size_t{1});
    const TDisplayListItem& own = *chunks[across]->GetFirstDisplayItem();
    nv::test::CRecordingPainter painter;
    chunks[across]->Draw(painter, own, 0, nullptr);

    const auto line = [&](const TDisplayListItem& from, uint32_t fromEnd,
                          const TDisplayListItem& to, uint32_t toEnd) {
      return std::string(c.lineStyle ? "voice line dashed (" : "voice line (") +
             std::to_string(from.left) + "," + nv::test::CRecordingPainter::Hex(fromEnd) + ")-(" +
             std::to_string(to.right) + "," + nv::test::CRecordingPainter::Hex(toEnd) +
             ") voice 0 flags 0";
    };
    std::vector<std::string> expected;
    const uint32_t ownEnd = static_cast<uint32_t>(own.bottom - 512);
    for (char side : std::string(c.lines)) {
      const TDisplayListItem& other =
          *chunks[side == 'P' ? across - 1 : across + 1]->GetFirstDisplayItem();
      const uint32_t otherEnd = static_cast<uint32_t>(other.top + 512);
      expected.push_back(side == 'P' ? line(other, otherEnd, own, ownEnd)
                                     : line(own, ownEnd, other, otherEnd));
    }
    std::vector<std::string> drawn;
    for (const std::string& call : painter.calls)
      if (call.rfind("voice line", 0) == 0) drawn.push_back(call);
    EXPECT_EQ(drawn, expected);
    // The events go before the pool that holds their rectangles.
    while (CMeasureChunk* ve = upper->GetFirstChunk(tags::kVerticalEvent))
      upper->RemoveChunk(ve, true, nullptr);
  }
}

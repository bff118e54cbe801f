// Spanners over notes: the stems slurs and hairpins cover and hand to the
// MIDI side, slurs flipped and pasted over their notes, and ties between
// note heads with their chains, shapes and lifetimes.
#include <gtest/gtest.h>

#include "history/long_chunk_operations.h"
#include "history/undo_history.h"
#include "model/paste_options.h"
#include "notation/gliss_chunk_data.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/slur_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "support/note_builder.h"
#include "support/quiet_midi_services.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"

namespace {

using nv::test::AddChord;
using nv::test::AddPart;
using nv::test::Bytes;

// What the MIDI side is told about spanner groups.
struct GroupWatcher : nv::test::CQuietMidiServices {
  // The latest notes reported for a spanner replace the earlier ones, so the map shows what the
  // MIDI side was last told, not how often it was told. Keys are the addresses of the data
  // objects, and nothing here removes an entry when its spanner goes.
  void SyncSpannerGroup(CLongChunkData& spanner, const std::vector<CNoteChunk*>& notes) override {
    groups[&spanner] = notes;
  }
  // Reading with operator[] adds an empty list for a spanner that was not reported, so a missing
  // report shows as size 0.
  std::map<CLongChunkData*, std::vector<CNoteChunk*>> groups;
};

// One staff, three bars 1200 wide. Bar 0 holds chords at 0x1000 (voices 0
// and 1), 0x3000 (voice 0) and 0x6000 (voice 1); bar 1 a chord at 0x2000.
class NoteSpannerTest : public nv::test::ScoreTest {
 public:
  // The chords are added through direct, so they leave no step in the undo history and an Undo in
  // a test reverts that test's own edit.
  NoteSpannerTest() {
    part = AddPart(score(), 2, 3);
    nv::test::NameStaves(score());
    // Each bar has a system of its own here, which is why M() uses the bar number as the system
    // index. The fixed width lets the tests work out spans that cross a bar line.
    for (int i = 0; i < 3; ++i) {
      Manager().GetSystem(i)->SetWidth(1200);
      Manager().GetSystem(i)->SetContentOffset(100);
    }
    a0 = AddChord(direct, *M(0), 0x1000, 0, 4, {{2}, {4}});
    a1 = AddChord(direct, *M(0), 0x1000, 1, 4, {{-2}});
    b0 = AddChord(direct, *M(0), 0x3000, 0, 4, {{6}});
    c1 = AddChord(direct, *M(0), 0x6000, 1, 4, {{0}});
    d0 = AddChord(direct, *M(1), 0x2000, 0, 4, {{6}});
  }
  CSystemManager& Manager() { return *part->GetSystemManager(); }
  CMeasure* M(int bar, int staff = 0) { return Manager().GetSystem(bar)->GetMeasure(staff); }
  // The document's own manager: what is applied between Begin and End becomes one step of its undo
  // history. It differs only by case from Manager(), which returns the part's systems.
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CSlurChunkData* Slur(CMeasure* from, MeasurePos start, CMeasure* to, MeasurePos end) {
    return CreateSlurWithUndo(direct, from, start, to, end);
  }
  // A tie made as the editor makes it: the data object, then its heads.
  CTieChunkData* Tie(COperationManager& op, CNoteChunk* first, CNoteChunk* second) {
    // The id is drawn first because the create operation takes it and the lookup afterwards needs
    // it to find the object that the operation made on the staff.
    const ObjectId id = op.NewObjectId();
    op.Apply(
        new COpLongChunkCreate(first->GetStem()->GetMeasure()->GetStaff(), MakeTag("tie-"), id, 0));
    auto* tie = static_cast<CTieChunkData*>(
        first->GetStem()->GetMeasure()->GetStaff()->FindLongChunkData(id));
    // The order decides the ends: the first head associated becomes the start of the tie, the next
    // one its end.
    op.Apply(new COpLongChunkAssociate(tie, first));
    op.Apply(new COpLongChunkAssociate(tie, second));
    return tie;
  }

  // Applies edits without recording them for undo. It draws ids from the document's counter, so
  // objects made here and through manager() are numbered from one sequence.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
  CStemChunk* a0 = nullptr;
  CStemChunk* a1 = nullptr;
  CStemChunk* b0 = nullptr;
  CStemChunk* c1 = nullptr;
  CStemChunk* d0 = nullptr;
};

TEST_F(NoteSpannerTest, SpansCoverTheStemsBetweenTheirMarkersInTheirVoice) {
  GroupWatcher midi;
  doc.SetMidiServices(&midi);
  CSlurChunkData* all = Slur(M(0), 0, M(1), 0x3000);
  using Stems = std::vector<CStemChunk*>;
  // Stems come in order of position and, at the same position, of voice: a0 and a1 share 0x1000.
  // d0 at 0x2000 in bar 1 lies before the end marker at 0x3000.
  EXPECT_EQ(all->GetCoveredStems(), (Stems{a0, a1, b0, c1, d0}));
  // Events are counted, not stems: a0 and a1 stand in one event, so five stems make four events.
  EXPECT_EQ(all->CountCoveredEvents(), 4);
  EXPECT_EQ(all->GetLastCoveredStem(), d0);
  EXPECT_TRUE(all->IsFirstCoveredEvent(a0->GetVe()));
  EXPECT_TRUE(all->IsLastCoveredEvent(d0->GetVe()));
  // The MIDI side gets note heads rather than stems: two from a0 and one from each of the other
  // four stems make six.
  EXPECT_EQ(midi.groups[all].size(), 6u);

  // Voice 1 only, up to the end marker.
  CSlurChunkData* voice1 = Slur(M(0), 0, M(0), 0x5000);
  // Changing the voice collects the covered stems anew. In voice 1, a1 at 0x1000 lies inside the
  // span, while c1 at 0x6000 lies past the end marker at 0x5000. Undoing gives back the stems of
  // both voices up to that marker.
  manager().Begin(1);
  voice1->SetVoiceWithUndo(manager(), 1);
  manager().End();
  EXPECT_EQ(voice1->GetCoveredStems(), (Stems{a1}));
  EXPECT_EQ(midi.groups[voice1], a1->GetNotes());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(voice1->GetCoveredStems(), (Stems{a0, a1, b0}));

  // A crescendo covers nothing without its end; a slur to the staff's end.
  auto* hairpin = static_cast<CHairpinChunkData*>(
      CreateSpannerWithUndo(direct, MakeTag("dyn-"), 1, M(0), 0x2000, M(1), 0x7000));
  // The start at 0x2000 leaves out the two chords at 0x1000. The hairpin then runs over the bar
  // line as far as d0.
  EXPECT_EQ(hairpin->GetCoveredStems(), (Stems{b0, c1, d0}));
  for (CDynamicsChunkData* span : {static_cast<CDynamicsChunkData*>(hairpin)}) {
    // With the end marker off its measure the hairpin has no limit to collect up to, so collecting
    // again empties its list. The slur below loses its end in the same way but still finds all
    // five stems, because it then runs on to the end of the staff.
    span->GetEndMarker()->DetachFromMeasure(M(1), true, nullptr);
    span->CollectCovered();
    EXPECT_TRUE(span->GetCoveredStems().empty());
  }
  all->GetEndMarker()->DetachFromMeasure(M(1), true, nullptr);
  all->CollectCovered();
  EXPECT_EQ(all->GetCoveredStems().size(), 5u);

  // A stem going away leaves the spans that cover it.
  a1->DetachFromVe(true);
  // No new collecting is asked for here: detaching the stem itself takes it out of the spans.
  EXPECT_EQ(all->GetCoveredStems(), (Stems{a0, b0, c1, d0}));
  // The slur over both bars and the slur named voice1, which covers both voices again since the
  // undo, still hold b0. The hairpin let go of it when it lost its end.
  ASSERT_EQ(b0->GetCoveringSpans().size(), 2u);
  // The document belongs to the fixture and outlives the local watcher, so it must let go of the
  // pointer before the watcher is destroyed.
  doc.SetMidiServices(nullptr);
}

TEST_F(NoteSpannerTest, AFlippedSlurStandsTwoStepsFromItsOuterNotes) {
  // The span starts after the chords at 0x1000, so b0 is the first covered stem and d0 the last.
  // c1 lies between them and has no say in the height of the ends.
  CSlurChunkData* slur = Slur(M(0), 0x2000, M(1), 0x7000);
  manager().Begin(1);
  ASSERT_TRUE(slur->FlipWithUndo(manager(), true));
  manager().End();
  // Heights count 256 to a step, so 512 is two steps. Below the notes it is taken from the lowest
  // edge of the outer event, above them from the highest.
  EXPECT_EQ(slur->GetEndHeight(true), b0->GetVe()->GetMinBottomPosition() - 512);
  EXPECT_EQ(slur->GetEndHeight(false), d0->GetVe()->GetMinBottomPosition() - 512);
  // The heights of the two inner points are offsets, not places on the staff: negative bends the
  // curve down, positive up. A flip therefore has to turn their sign as well as move the ends.
  EXPECT_LT(slur->GetPoint(1).second, 0);
  EXPECT_LT(slur->GetPoint(2).second, 0);
  manager().Begin(1);
  ASSERT_TRUE(slur->FlipWithUndo(manager(), false));
  manager().End();
  EXPECT_EQ(slur->GetEndHeight(true), b0->GetVe()->GetMaxTopPosition() + 512);
  EXPECT_GT(slur->GetPoint(1).second, 0);

  // Bar 2 has no chords in this fixture, so the slur has no outer notes to measure from. The flip
  // then reports false and leaves the points as they were.
  CSlurChunkData* empty = Slur(M(2), 0, M(2), 0x8000);
  const auto before = empty->GetPoint(0);
  manager().Begin(1);
  EXPECT_FALSE(empty->FlipWithUndo(manager(), true));
  manager().End();
  EXPECT_EQ(empty->GetPoint(0), before);
}

TEST_F(NoteSpannerTest, APastedSlurKeepsItsShapeAtTheHeightOfItsNewNotes) {
  CSlurChunkData* slur = Slur(M(0), 0x2000, M(0), 0x4000);  // over b0 (step 6)
  // Points 0 and 3 are the ends of the curve. They are set 0x200 apart, so the test can tell a
  // slur that was shifted as a whole from one whose ends were laid out afresh.
  slur->SetPoint(0, 0, 0x8800a00);
  slur->SetPoint(3, 0, 0x8800c00);
  // The second staff has the same rhythm two steps higher.
  AddChord(direct, *M(0, 1), 0x3000, 0, 4, {{8}});
  CPasteAssociationsMap map;
  // The map tells the paste which bar of the target staff stands for the bar that held the slur's
  // markers.
  map.AssociateMeasure(M(0)->GetId(), 0, M(0, 1));
  slur->PasteInto(*Manager().GetStaff(1), direct, &map, nullptr, 0);
  ASSERT_EQ(Manager().GetStaff(1)->GetSpanners().size(), 1u);
  auto* copy = static_cast<CSlurChunkData*>(Manager().GetStaff(1)->GetSpanners()[0]);
  EXPECT_EQ(copy->GetCoveredStems().size(), 1u);
  // The note under the copy is at step 8 instead of 6, so both ends rise by 2 * 256: 0x8800a00
  // becomes 0x8800c00 and 0x8800c00 becomes 0x8800e00. The slope between them stays the same.
  EXPECT_EQ(copy->GetEndHeight(true), 0x8800a00 + 2 * 256);
  EXPECT_EQ(copy->GetEndHeight(false), 0x8800c00 + 2 * 256);
}

TEST_F(NoteSpannerTest, TiesJoinHeadsAcrossBarsAndFollowTheirChains) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  CNoteChunk* e = AddChord(direct, *M(2), 0x1000, 0, 4, {{6}})->GetNotes().front();
  CTieChunkData* first = Tie(direct, b, d);
  CTieChunkData* second = Tie(direct, d, e);
  EXPECT_EQ(first->GetFirstNote(), b);
  EXPECT_EQ(first->GetSecondNote(), d);
  EXPECT_EQ(b->GetTieOut(), first);
  EXPECT_EQ(d->GetTieIn(), first);
  EXPECT_EQ(d->GetTieOut(), second);
  // A tie has one segment for each bar it touches, here bars 0 and 1. The first runs from the stem
  // of b0, the last up to the stem of d0.
  ASSERT_EQ(first->GetSegments().size(), 2u);
  EXPECT_EQ(first->GetSegments()[0]->GetMeasure(), M(0));
  EXPECT_EQ(first->GetSegments()[1]->GetMeasure(), M(1));
  EXPECT_EQ(first->GetSegments()[0]->GetStartX(), b0->GetStemX(-1));
  EXPECT_EQ(first->GetSegments()[1]->GetEndX(), d0->GetStemX(-1));
  // The width is what is left of bar 0 after b0, plus the stretch of bar 1 before d0.
  EXPECT_EQ(first->GetTotalWidth(), 1200 - b0->GetStemX(-1) + d0->GetStemX(-1));
  // Below its notes, a step and an eighth under the heads.
  EXPECT_TRUE(first->IsBelow());
  // A pitch shifted left by 8 gives a height with 256 to a step, so 288 is 256 for the step and 32
  // for the eighth.
  EXPECT_EQ(first->GetEndHeight(true), static_cast<int32_t>(b->GetPitch() << 8) - 288);
  EXPECT_EQ(first->GetPoint(1).first, first->GetTotalWidth() / 3);
  EXPECT_LT(first->GetPoint(1).second, 0);

  // The chain from the middle tie both ways, and not beyond.
  CNoteChunk* other = a0->GetNotes().front();
  for (CNoteChunk* note : {b, d, e}) EXPECT_TRUE(second->IsInTieChain(note, 0));
  // The second argument picks the direction: 0 looks both ways, -1 only towards earlier ties and 1
  // only towards later ones. So the first tie reaches e going forwards but not going backwards.
  EXPECT_TRUE(second->IsInTieChain(b, -1));
  EXPECT_FALSE(first->IsInTieChain(e, -1));
  EXPECT_TRUE(first->IsInTieChain(e, 1));
  EXPECT_FALSE(first->IsInTieChain(other, 0));

  // A head that goes leaves the tie hidden and incomplete.
  EXPECT_FALSE(second->IsHidden());
  e->GetStem()->DetachFromVe(true);
  // Only the end that lost its head is cleared. The tie stays alive and still hangs on d, which is
  // why d goes on naming it as its outgoing tie.
  EXPECT_EQ(second->GetSecondNote(), nullptr);
  EXPECT_TRUE(second->IsHidden());
  EXPECT_FALSE(second->IsComplete());
  EXPECT_EQ(d->GetTieOut(), second);
}

TEST(TieHeight, GrowsInStepsWithTheLength) {
  struct Case {
    int64_t length;
    int32_t height;
  };
  // With 600 as the first argument the steps fall at 1, 4, 8 and 16 times that length. The lengths
  // 600 and 2400 already take the greater height, while 4800 and 9600 still take the smaller one,
  // so the comparisons are not alike at all four limits.
  const Case cases[] = {{599, 48},   {600, 128},  {2399, 128}, {2400, 256},
                        {4800, 256}, {4801, 512}, {9600, 512}, {9601, 768}};
  for (const Case& c : cases) {
    EXPECT_EQ(CTieChunkData::TieHeight(600, c.length, false), c.height) << c.length;
    // The flag is for ties below their notes and changes only the sign.
    EXPECT_EQ(CTieChunkData::TieHeight(600, c.length, true), -c.height) << c.length;
  }
}

TEST_F(NoteSpannerTest, TiesRoundTripAndATieMissingAHeadIsDroppedAtLoad) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  CTieChunkData* tie = Tie(direct, b, d);
  // Parameter 1 set to 0 turns the tie above its notes. This differs from what a new tie gets
  // here, so IsBelow() after loading shows that the setting was stored.
  tie->SetParam(1, 0);
  CTieChunkData* loose = Tie(direct, a0->GetNotes().front(), a0->GetNotes().back());
  // The tie keeps its first head and loses its second, so it is saved incomplete and must be
  // missing after the load.
  loose->DetachNote(a0->GetNotes().back());
  // As a damaged file may have it: a head names a tie that does not name it;
  // the tie takes the head back.
  CTieChunkData* stray = Tie(direct, a1->GetNotes().front(), c1->GetNotes().front());
  // This changes the tie's side only: the head goes on naming the tie, and that is the
  // disagreement the file should hold.
  stray->SetFirstNote(nullptr);
  const Bytes saved = nv::test::SaveBytes(score());
  // The damage is in the saved bytes by now, so the live tie gets its head back.
  stray->SetFirstNote(a1->GetNotes().front());
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  CStaff* staff = loaded->GetParts().at(0)->GetSystemManager()->GetStaff(0);
  // Three ties were saved. The loose one is dropped, and the stray one survives because its first
  // head still named it.
  ASSERT_EQ(staff->GetSpanners().size(), 2u);
  // Heads and ties point at each other both ways.
  for (const CMeasureChunk* chunk : staff->GetMeasure(0)->GetChunks())
    if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot)))
          for (const CNoteChunk* note : stem->GetNotes()) {
            // A head without an outgoing tie is fine. This covers the first head of a0, whose tie
            // was dropped and which must not go on pointing at it.
            if (note->GetTieOut()) {
              EXPECT_EQ(note->GetTieOut()->GetFirstNote(), note);
            }
          }
  auto* back = dynamic_cast<CTieChunkData*>(staff->GetSpanners()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->IsBelow());
  ASSERT_NE(back->GetFirstNote(), nullptr);
  EXPECT_EQ(back->GetFirstNote()->GetTieOut(), back);
  EXPECT_EQ(back->GetSecondNote()->GetTieIn(), back);
  EXPECT_EQ(back->GetSegments().size(), 2u);
  // The head that pointed at the dropped tie forgets it; the file, once
  // renumbered by a load, stays as it is.
  const Bytes twice = nv::test::Resave<nv::test::CTestDocument>(nv::test::SaveBytes(*loaded));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(twice), twice), "");
}

TEST_F(NoteSpannerTest, TieEditsAreUndoneByteForByte) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  // Runs the edit as one undo group and compares the saved score after undo, redo and a second
  // undo. That last undo leaves the score as it was found, so checks can follow one another and
  // build on the same setup.
  auto check = [&](const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const Bytes before = nv::test::SaveBytes(score());
    manager().Begin(1);
    edit();
    manager().End();
    const Bytes edited = nv::test::SaveBytes(score());
    // An edit that changed nothing would pass the undo comparison without proving anything.
    EXPECT_NE(edited, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), edited), "");
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  };
  check("insert a tie", [&] { Tie(manager(), b, d); });
  CTieChunkData* tie = Tie(direct, b, d);
  // The id outlasts the object. Undoing a deletion restores the bytes of the tie, but not
  // necessarily the same object, so the tie is looked up again by id for the deletion.
  const ObjectId id = tie->GetId();
  CStaff* staff = Manager().GetStaff(0);
  check("turn a tie over", [&] { tie->SetParamWithUndo(manager(), 1, 0); });
  check("delete a tie", [&] {
    static_cast<CTieChunkData*>(staff->FindLongChunkData(id))->DeleteWithUndo(manager());
  });

  // A second head attached becomes the end; undoing clears only the end.
  CTieChunkData* open = Tie(direct, a0->GetNotes().front(), a0->GetNotes().back());
  // The tie now has a start and no end, so the next head to be associated has just the end to
  // fill.
  open->DetachNote(a0->GetNotes().back());
  manager().Begin(1);
  EXPECT_TRUE(manager().Add(new COpLongChunkAssociate(open, a1->GetNotes().front())));
  manager().End();
  EXPECT_EQ(open->GetSecondNote(), a1->GetNotes().front());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(open->GetSecondNote(), nullptr);
  EXPECT_EQ(open->GetFirstNote(), a0->GetNotes().front());
  // Slurs take no heads.
  CSlurChunkData* slur = Slur(M(0), 0, M(0), 0x8000);
  manager().Begin(1);
  // Add reports false when the operation cannot be carried out, as here, where the target is a
  // spanner without heads.
  EXPECT_FALSE(manager().Add(new COpLongChunkAssociate(slur, b)));
  manager().End();
}

TEST_F(NoteSpannerTest, ATieWhoseHeadsLieInTwoStavesIsDeletedWhenRehomed) {
  CNoteChunk* below = AddChord(direct, *M(1, 1), 0x2000, 0, 4, {{6}})->GetNotes().front();
  // Heads that moved between staves: the tie stays with the first staff.
  CTieChunkData* tie = Tie(direct, b0->GetNotes().front(), d0->GetNotes().front());
  // Slot 1 is the second head. Unlike SetSecondNote as used for the damaged files, SetNote also
  // clears the link of the head it replaces, so d0 no longer names the tie.
  tie->SetNote(1, below);
  EXPECT_EQ(d0->GetNotes().front()->GetTieIn(), nullptr);
  ASSERT_EQ(tie->GetStaff(), Manager().GetStaff(0));
  manager().Begin(1);
  // With one head in each staff there is no single staff the tie could move to, so it is deleted.
  // The deletion goes through the manager and can be undone.
  Manager().GetStaff(0)->RehomeSpanners(manager());
  manager().End();
  EXPECT_TRUE(Manager().GetStaff(0)->GetSpanners().empty());
  EXPECT_EQ(b0->GetNotes().front()->GetTieOut(), nullptr);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_EQ(Manager().GetStaff(0)->GetSpanners().size(), 1u);
  // The link is compared with the spanner now on the staff, not with the old pointer, since the
  // undo may have made a new object.
  EXPECT_EQ(b0->GetNotes().front()->GetTieOut(), Manager().GetStaff(0)->GetSpanners()[0]);
}

}  // namespace

namespace {

TEST_F(NoteSpannerTest, BothPiecesOfATieOnOneLineDrawOneCurve) {
  CTieChunkData* tie = Tie(direct, b0->GetNotes().front(), d0->GetNotes().front());
  ASSERT_EQ(tie->GetSegments().size(), 2u);
  nv::test::CTestStaffLine line;
  TDisplayItemPool pool;
  std::vector<TDisplayListItem*> items;
  int32_t x0 = 0;
  for (CLongChunk* segment : tie->GetSegments()) {
    std::vector<int32_t> list;
    segment->CreateDisplayItems(pool, x0, 600, list, 0);
    items.push_back(pool.Get(list.front()));
    // Both items are put on the same staff line, as the layout would do for bars side by side. A
    // piece can then count its neighbour as part of the same curve.
    items.back()->staffLine = &line;
    // The second bar starts where the first one ends, so the two items lie next to each other in
    // line coordinates.
    x0 += segment->GetMeasure()->GetBarWidth();
  }
  const auto* first = static_cast<const CTieChunk*>(tie->GetSegments()[0]);
  const auto* second = static_cast<const CTieChunk*>(tie->GetSegments()[1]);
  const TCurveShape a = first->ComputeCurve(*items[0], 600);
  const TCurveShape b = second->ComputeCurve(*items[1], 600);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.x[i], b.x[i]) << i;
    EXPECT_EQ(a.y[i], b.y[i]) << i;
  }
  // Inset from the heads by their side of the stem, the height by length.
  const int32_t length = items[1]->right - items[0]->left;
  EXPECT_EQ(a.x[0], items[0]->left + static_cast<int32_t>(600 * tie->GetStartFactor()));
  EXPECT_EQ(a.x[3], items[1]->right - static_cast<int32_t>(600 * tie->GetEndFactor()));
  EXPECT_EQ(a.y[1] - a.y[0], CTieChunkData::TieHeight(600, length, true));
  EXPECT_EQ(first->GetAfterOnLine(), items[1]->right - items[1]->left);
  EXPECT_EQ(second->GetBeforeOnLine(), items[0]->right - items[0]->left);
  // The tie gives its items back before the pool goes.
  tie->DeleteWithUndo(direct);
}

// A glissando made as the editor makes it: the data object, then its heads.
CGlissChunkData* Gliss(COperationManager& op, CNoteChunk* first, CNoteChunk* second) {
  CStaff* staff = first->GetStem()->GetMeasure()->GetStaff();
  const ObjectId id = op.NewObjectId();
  op.Apply(new COpLongChunkCreate(staff, MakeTag("gli-"), id, 0));
  auto* gliss = static_cast<CGlissChunkData*>(staff->FindLongChunkData(id));
  op.Apply(new COpLongChunkAssociate(gliss, first));
  op.Apply(new COpLongChunkAssociate(gliss, second));
  return gliss;
}

TEST_F(NoteSpannerTest, AGlissandoAcrossABarDrawsOneStraightLineInsetFromTheStems) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  CGlissChunkData* gliss = Gliss(direct, b, d);
  EXPECT_EQ(b->GetGlissOut(), gliss);
  EXPECT_EQ(d->GetGlissIn(), gliss);
  EXPECT_TRUE(gliss->IsComplete());
  ASSERT_EQ(gliss->GetSegments().size(), 2u);
  EXPECT_EQ(gliss->GetSegments()[0]->GetStartX(), b0->GetStemX(-1));
  EXPECT_EQ(gliss->GetSegments()[1]->GetEndX(), d0->GetStemX(-1));
  EXPECT_EQ(gliss->GetTotalWidth(), 1200 - b0->GetStemX(-1) + d0->GetStemX(-1));
  // Each head's side of its stem sets the inset at that end.
  EXPECT_EQ(gliss->GetStartFactor(), b->IsLeftOfStem() ? 0.3 : 1.3);
  EXPECT_EQ(gliss->GetEndFactor(), d->IsLeftOfStem() ? 1.3 : 0.3);

  nv::test::CRecordingPainter painter;
  TDisplayItemPool pool;
  int32_t x0 = 0;
  std::vector<TDisplayListItem*> items;
  for (CLongChunk* segment : gliss->GetSegments()) {
    std::vector<int32_t> list;
    segment->CreateDisplayItems(pool, x0, 600, list, 0);
    items.push_back(pool.Get(list.front()));
    segment->Draw(painter, *items.back(), 0, nullptr);
    x0 += segment->GetMeasure()->GetBarWidth();
  }
  // Both pieces draw the same line, each clipped to its own item.
  const int32_t x1 = items[0]->left + static_cast<int32_t>(600 * gliss->GetStartFactor());
  const int32_t x2 = items[1]->right - static_cast<int32_t>(600 * gliss->GetEndFactor());
  // Both pieces are expected to give the ends of the whole line, one step (256) under the shifted
  // pitch. Both heads stand at step 6, so the line is level here.
  const std::string line = "gliss (" + std::to_string(x1) + "," +
                           std::to_string(static_cast<int32_t>(b->GetPitch() << 8) - 256) + ")-(" +
                           std::to_string(x2) + "," +
                           std::to_string(static_cast<int32_t>(d->GetPitch() << 8) - 256) + ")";
  ASSERT_EQ(painter.calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(painter.calls[i], line + " in " + std::to_string(items[i]->left) + ".." +
                                    std::to_string(items[i]->right));
  // Deleting also clears the links on both heads, and it comes before the local pool that holds
  // the display items is destroyed.
  gliss->DeleteWithUndo(direct);
  EXPECT_EQ(b->GetGlissOut(), nullptr);
  EXPECT_EQ(d->GetGlissIn(), nullptr);
}

TEST_F(NoteSpannerTest, GlissandiRoundTripAndHeadsAndGlissandiAgreeAfterADamagedLoad) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  Gliss(direct, b, d);
  // As a damaged file may have it: a glissando names a head that names
  // another glissando.
  CGlissChunkData* stray = Gliss(direct, a1->GetNotes().front(), c1->GetNotes().front());
  CGlissChunkData* other = Gliss(direct, a0->GetNotes().front(), a0->GetNotes().back());
  // Only the glissando's side changes. The last head of a0 still names the other glissando as its
  // incoming one, so two glissandi claim it in the file.
  stray->SetSecondNote(a0->GetNotes().back());
  const Bytes saved = nv::test::SaveBytes(score());
  stray->SetSecondNote(c1->GetNotes().front());
  (void)other;
  nv::test::CTestDocument loadedDoc;
  auto loaded = nv::test::LoadBytes(loadedDoc, saved);
  ASSERT_TRUE(loaded);
  CStaff* staff = loaded->GetParts().at(0)->GetSystemManager()->GetStaff(0);
  // All three stay, unlike ties, where one that lacks a head is dropped. A glissando may therefore
  // come back without a head, and the loop below asks for agreement only where a head is set.
  ASSERT_EQ(staff->GetSpanners().size(), 3u);
  for (CLongChunkData* spanner : staff->GetSpanners()) {
    auto* gliss = dynamic_cast<CGlissChunkData*>(spanner);
    ASSERT_NE(gliss, nullptr);
    if (gliss->GetFirstNote()) {
      EXPECT_EQ(gliss->GetFirstNote()->GetGlissOut(), gliss);
    }
    if (gliss->GetSecondNote()) {
      EXPECT_EQ(gliss->GetSecondNote()->GetGlissIn(), gliss);
    }
  }
  auto* back = static_cast<CGlissChunkData*>(staff->GetSpanners()[0]);
  ASSERT_TRUE(back->IsComplete());
  EXPECT_EQ(back->GetSegments().size(), 2u);
  // Written as read, byte for byte.
  const Bytes once = nv::test::SaveBytes(*loaded);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
}

TEST_F(NoteSpannerTest, GlissandoEditsAreUndoneByteForByte) {
  CNoteChunk* b = b0->GetNotes().front();
  CNoteChunk* d = d0->GetNotes().front();
  // The same round as for ties: one undo group, then undo, redo and undo again, which leaves the
  // score as it was before the edit.
  auto check = [&](const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const Bytes before = nv::test::SaveBytes(score());
    manager().Begin(1);
    edit();
    manager().End();
    const Bytes edited = nv::test::SaveBytes(score());
    EXPECT_NE(edited, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), edited), "");
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  };
  check("insert a glissando", [&] { Gliss(manager(), b, d); });
  // The editor's glissando goes to the head of the same index in the next
  // stem of the voice, across the bar; none follows a voice's last stem.
  EXPECT_EQ(b->FindGlissTarget(), d);
  EXPECT_EQ(a0->GetNotes().back()->FindGlissTarget(), nullptr);  // b0 has one head
  EXPECT_EQ(c1->GetNotes().front()->FindGlissTarget(), nullptr);
  check("insert a glissando to the next stem", [&] {
    CGlissChunkData* made = b->CreateGlissWithUndo(manager());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSecondNote(), d);
  });
  const ObjectId id = Gliss(direct, b, d)->GetId();
  CStaff* staff = Manager().GetStaff(0);
  check("delete a glissando", [&] {
    static_cast<CGlissChunkData*>(staff->FindLongChunkData(id))->DeleteWithUndo(manager());
  });
  // Only a selected first head copies the glissando.
  auto* gliss = static_cast<CGlissChunkData*>(staff->FindLongChunkData(id));
  d->Select();
  EXPECT_FALSE(gliss->UpdateCopyMark());
  // The second head must be deselected again, so that the next answer depends on the first head
  // alone.
  d->Deselect();
  b->Select();
  EXPECT_TRUE(gliss->UpdateCopyMark());
  // Heads in two staves: re-homing deletes it, undo brings it back.
  CNoteChunk* below = AddChord(direct, *M(1, 1), 0x2000, 0, 4, {{6}})->GetNotes().front();
  // The change of head is made directly and leaves no undo step, so the single Undo below takes
  // back just the re-homing.
  gliss->SetNote(1, below);
  manager().Begin(1);
  staff->RehomeSpanners(manager());
  manager().End();
  EXPECT_TRUE(staff->GetSpanners().empty());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_EQ(staff->GetSpanners().size(), 1u);
  EXPECT_EQ(b->GetGlissOut(), staff->GetSpanners()[0]);
}

TEST_F(NoteSpannerTest, ATrillCoversTheStemsOfItsVoiceAndDrawsItsSignOnTheFirstSegment) {
  GroupWatcher midi;
  doc.SetMidiServices(&midi);
  CTrillChunkData* trill = CreateTrillWithUndo(direct, M(0), 0, M(1), 0x3000);
  ASSERT_NE(trill, nullptr);
  using Stems = std::vector<CStemChunk*>;
  // A new trill has voice -1, which stands for all voices; that is why the stems of both voices
  // are covered at first.
  EXPECT_EQ(trill->GetVoice(), -1);
  EXPECT_EQ(trill->GetValue(), 5);
  EXPECT_EQ(trill->GetBasePitch(), 0x8801000u);
  EXPECT_EQ(trill->GetCoveredStems(), (Stems{a0, a1, b0, c1, d0}));
  EXPECT_EQ(midi.groups[trill].size(), 6u);
  manager().Begin(1);
  trill->SetVoiceWithUndo(manager(), 1);
  manager().End();
  EXPECT_EQ(trill->GetCoveredStems(), (Stems{a1, c1}));
  EXPECT_EQ(midi.groups[trill].size(), 2u);
  // Only the low six bits of the value count.
  trill->SetValue(0x45);
  // 0x45 & 0x3f is 5; the bit above the low six is ignored by the getter.
  EXPECT_EQ(trill->GetValue(), 5);

  ASSERT_EQ(trill->GetSegments().size(), 2u);
  trill->SetAccidental(CTrillChunkData::kFlat);
  nv::test::CRecordingPainter painter;
  TDisplayItemPool pool;
  int32_t x0 = 0;
  for (CLongChunk* segment : trill->GetSegments()) {
    std::vector<int32_t> list;
    segment->CreateDisplayItems(pool, x0, 600, list, 0);
    segment->Draw(painter, *pool.Get(list.front()), 0, nullptr);
    x0 += segment->GetMeasure()->GetBarWidth();
  }
  std::vector<std::string> lines;
  // The painter records other calls as well, so only those that begin with the word trill are
  // kept.
  for (const std::string& call : painter.calls)
    if (call.rfind("trill", 0) == 0) lines.push_back(call);
  ASSERT_EQ(lines.size(), 2u);
  // The sign belongs to the first segment. The one in the next bar draws only the continuation, so
  // its call must not mention a sign.
  EXPECT_EQ(lines[0].rfind("trill sign ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].find("sign"), std::string::npos) << lines[1];
  // 142610432 is the default base pitch 0x8801000 in decimal, and 32 is the flat, 0x20. Both
  // segments must pass them on.
  for (const std::string& call : lines)
    EXPECT_NE(call.find("at 142610432 accidental 32"), std::string::npos) << call;

  // The accidental tools set theirs; other tools clear it.
  const std::pair<int32_t, uint8_t> tools[] = {{CTrillChunk::kSharpTool, 0x80},
                                               {CTrillChunk::kFlatTool, 0x20},
                                               {CTrillChunk::kNaturalTool, 0x08},
                                               {CTrillChunk::kTrillTool, 0}};
  for (const auto& [tool, accidental] : tools)
    EXPECT_EQ(CTrillChunk::AccidentalOfTool(tool), accidental) << tool;
  const auto* segment = static_cast<const CTrillChunk*>(trill->GetFirstSegment());
  // While inserting, a trill that is already there takes the accidental tools but not the trill
  // tool itself. The trill tool is accepted for deleting.
  EXPECT_TRUE(segment->AcceptsTool(chunk_tools::kInsertMode, CTrillChunk::kFlatTool, 0));
  EXPECT_FALSE(segment->AcceptsTool(chunk_tools::kInsertMode, CTrillChunk::kTrillTool, 0));
  EXPECT_TRUE(segment->AcceptsTool(chunk_tools::kDeleteByGroupMode, CTrillChunk::kTrillTool, 0));
  trill->DeleteWithUndo(direct);
  EXPECT_TRUE(a1->GetCoveringSpans().empty());

  // Markers snap around the nearest event only when it lies within nine
  // eighths of a staff space.
  AddChord(direct, *M(2), 0x1000, 0, 4, {{0}});
  // Turns nine eighths of the line distance into measure positions, of which a bar has 0x8000
  // whatever its width. A distance of 600 in a bar 1200 wide would give 675 * 0x8000 / 1200 =
  // 0x4800. The division drops the remainder.
  const int64_t range =
      int64_t{M(2)->GetParam(CMeasure::kParamLineDistance)} * 9 / 8 * 0x8000 / M(2)->GetBarWidth();
  ASSERT_GT(range, 1);
  // Keeps the far start at 0x7000 or less, and so before the end marker at 0x7800.
  ASSERT_LT(range, 0x6000);
  const auto far = static_cast<MeasurePos>(0x1000 + range + 1);
  struct Case {
    MeasurePos start;
    MeasurePos snappedStart;
    MeasurePos snappedEnd;
  };
  // At exactly the range the markers close in to one position on either side of the event at
  // 0x1000. One position further out, both stay where they were.
  const Case cases[] = {{static_cast<MeasurePos>(0x1000 + range), 0x0fff, 0x1001},
                        {far, far, 0x7800}};
  for (const Case& c : cases) {
    CTrillChunkData* near = CreateTrillWithUndo(direct, M(2), c.start, M(2), 0x7800);
    near->SnapToNearestEvent();
    EXPECT_EQ(near->GetStartMarker()->GetPosition(), c.snappedStart) << c.start;
    EXPECT_EQ(near->GetEndMarker()->GetPosition(), c.snappedEnd) << c.start;
    near->DeleteWithUndo(direct);
  }
  doc.SetMidiServices(nullptr);
}

TEST(TrillBody, OlderFilesKeepTheDefaultsOfTheFieldsTheyLack) {
  struct Case {
    uint16_t version;
    bool hasAccidental;
    bool hasVoiceAndHeight;
  };
  // The versions lie on both sides of each change: the accidental appears with 520, the voice and
  // the base pitch with 529.
  const Case cases[] = {{519, false, false},
                        {520, true, false},
                        {528, true, false},
                        {529, true, true},
                        {vaz::kCurrent, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CVazWriter writer;
    for (int i = 0; i < 13; ++i) writer.WriteU8(0);  // spanner body: no staff, markers
    // The voice comes before the value and the base pitch after the accidental, so a reader that
    // takes a field its version lacks would misread what follows. The body is 15 bytes long at
    // 519, 16 at 520 and 21 from 529 on.
    if (c.hasVoiceAndHeight) writer.WriteU8(2);
    writer.WriteU16(0x47);
    if (c.hasAccidental) writer.WriteU8(CTrillChunkData::kSharp);
    if (c.hasVoiceAndHeight) writer.WriteU32(0x8801300);
    CVazReader reader(std::vector<uint8_t>(writer.Bytes()), nullptr);
    reader.SetVersion(c.version);
    CTrillChunkData trill(1);
    trill.InitReferenceIds();
    trill.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
    // The reader must use up exactly the fields of its version; a byte left over means that one
    // was skipped.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(trill.GetValue(), 7);
    EXPECT_EQ(trill.GetAccidental(), c.hasAccidental ? CTrillChunkData::kSharp : 0);
    EXPECT_EQ(trill.GetVoice(), c.hasVoiceAndHeight ? 2 : -1);
    EXPECT_EQ(trill.GetBasePitch(), c.hasVoiceAndHeight ? 0x8801300u : 0x8801000u);
    // Every field is written, and read back the same.
    if (c.version == vaz::kCurrent) {
      CVazWriter again;
      trill.WriteBody(again);
      // The value was written as 0x47 although GetValue gives 7, so equal bytes also show that the
      // bits above the low six are kept and written back.
      EXPECT_EQ(again.Bytes(), writer.Bytes());
    }
  }
}

TEST_F(NoteSpannerTest, TrillEditsAreUndoneByteForByte) {
  // Opens no undo group, unlike the checks for ties and glissandi. The edits of an existing trill
  // are called without one and must still undo as one step; the insertion opens its own.
  auto check = [&](const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const Bytes before = nv::test::SaveBytes(score());
    edit();
    const Bytes edited = nv::test::SaveBytes(score());
    EXPECT_NE(edited, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), edited), "");
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  };
  check("insert a trill", [&] {
    manager().Begin(1);
    CreateTrillWithUndo(manager(), M(0), 0x1000, M(1), 0x2000);
    manager().End();
  });
  const ObjectId id = CreateTrillWithUndo(direct, M(0), 0x1000, M(1), 0x2000)->GetId();
  CStaff* staff = Manager().GetStaff(0);
  // Looks the trill up by id at each use, since undo and redo may have replaced the object between
  // two checks.
  auto trill = [&] { return static_cast<CTrillChunkData*>(staff->FindLongChunkData(id)); };
  check("change the value", [&] { trill()->SetValueWithUndo(manager(), 9); });
  check("set a flat", [&] {
    auto* segment = static_cast<CTrillChunk*>(trill()->GetFirstSegment());
    segment->SetAccidentalWithUndo(manager(),
                                   CTrillChunk::AccidentalOfTool(CTrillChunk::kFlatTool));
  });
  const auto redo = doc.GetUndoHistory().GetNameList(nv::kRedoCommandId);
  ASSERT_FALSE(redo.empty());
  // The check ends with an undo, so the accidental change is the step waiting to be redone and
  // heads the list.
  EXPECT_EQ(redo.front(), "Change trill accidental");
  // A deletion brings back every setting on undo.
  trill()->SetValue(0x47);
  trill()->SetAccidental(CTrillChunkData::kNatural);
  trill()->SetVoice(1);
  trill()->SetBasePitch(0x8801400);
  trill()->SetHidden(true);
  check("delete a trill", [&] { trill()->DeleteWithUndo(manager()); });
}

}  // namespace

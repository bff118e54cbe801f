// Measures: their values, their chunk list, the clefs and key signature in
// effect, their records and the edits of the measure itself.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "notation/midi_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddClef;
using nv::test::CTestMeasureChunk;

// Fixture for the measure tests: Part builds a part, M reaches one of its measures by bar and
// staff, and Place puts a chunk of a chosen type into it. Edits that are not themselves under test
// for undo go through direct, which needs no setup of its own.
class MeasureTest : public nv::test::ScoreTest {
 public:
  // Staves come first and bars second, and the bars are then reached as systems: Part(2, 5) gives
  // systems 0 to 4, each with measures 0 and 1.
  CSystemManager& Part(int staves, int bars) {
    return *nv::test::AddPart(score(), staves, bars)->GetSystemManager();
  }
  // Takes the bar before the staff, both counted from 0. The pointers are dereferenced unchecked,
  // so the bar and staff must exist in the part that Part built.
  CMeasure& M(CSystemManager& m, int bar, int staff = 0) {
    return *m.GetSystem(bar)->GetMeasure(staff);
  }
  // Takes its id from the document's counter, so the new chunk cannot share an id with others
  // numbered from there. The tests never delete what this returns.
  template <typename Chunk>
  Chunk* Place(CMeasure& measure, MeasurePos position) {
    // The position is set before the chunk is attached, so the measure receives it already
    // standing where it belongs.
    auto* chunk = new Chunk(doc.GetIdCounter().NewId());
    chunk->SetPosition(position);
    chunk->AttachToMeasure(&measure);
    return chunk;
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  // Built on the document's own id counter, so chunks created through it and chunks created by
  // Place draw their ids from one sequence.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(MeasureTest, NewMeasuresHaveTheDefaultDistancesAndPositionWord) {
  CMeasure measure(5);
  const int32_t defaults[] = {2286, 2286, 609, 0x87ff900};
  for (int p = 0; p < CMeasure::kParamCount; ++p) EXPECT_EQ(measure.GetParam(p), defaults[p]);
  // Index 4 lies just past the four parameters. Reading it gives 0, and the write below leaves no
  // trace, so an index out of range is harmless in both directions.
  EXPECT_EQ(measure.GetParam(4), 0);
  measure.SetParam(4, 9);
  EXPECT_EQ(measure.GetParam(4), 0);
  EXPECT_TRUE(measure.IsShown());
  EXPECT_TRUE(measure.IsInLayout());
  EXPECT_EQ(measure.GetRecogRect().page, CRecogRect::kNoPage);
  EXPECT_TRUE(measure.IsEmpty());
}

// The line distance is stored in 16 bits and read back without sign: a
// value outside that range is kept at its nearest end, so that the file
// keeps what the measure shows.
TEST_F(MeasureTest, TheLineDistanceStaysWithinWhatTheFileKeeps) {
  CSystemManager& m = Part(1, 1);
  struct Case {
    int32_t set;
    int32_t kept;
  };
  // Cut to 16 bits without the limit, 65536 would come back as 0, 200000 as 3392 and -1 as 65535.
  // The expected values are the nearest end of 0 to 65535 instead.
  const Case cases[] = {{700, 700},      {65535, 65535}, {65536, 65535},
                        {200000, 65535}, {-1, 0},        {0, 0}};
  for (const Case& c : cases) {
    M(m, 0).SetParam(CMeasure::kParamLineDistance, c.set);
    EXPECT_EQ(M(m, 0).GetParam(CMeasure::kParamLineDistance), c.kept) << c.set;
    // The whole score is saved and loaded again for each case, so the value must be the same in
    // the running measure and in the file. The cases reuse one measure, each overwriting the value
    // of the one before.
    auto loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
    ASSERT_TRUE(loaded);
    const CMeasure& back = *loaded->GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    EXPECT_EQ(back.GetParam(CMeasure::kParamLineDistance), c.kept) << c.set;
  }
}

TEST_F(MeasureTest, ChunkListQueries) {
  CSystemManager& m = Part(1, 1);
  CMeasure& measure = M(m, 0);
  CClefChunk* clef = AddClef(measure, 0, CClefChunk::kBass);
  // A clef alone does not count as content: the measure still answers that it is empty until
  // events are placed in it.
  EXPECT_TRUE(measure.IsEmpty());
  auto* first = Place<CVerticalEventChunk>(measure, 0x1000);
  // The list now runs clef at 0, first at 0x1000, grace at 0x2000, other at 0x3000, last at
  // 0x4000. The queries below are read against this order.
  auto* grace = Place<CVerticalEventChunk>(measure, 0x2000);
  grace->SetGrace(true);
  auto* other = Place<CTestMeasureChunk>(measure, 0x3000);
  auto* last = Place<CVerticalEventChunk>(measure, 0x4000);
  EXPECT_FALSE(measure.IsEmpty());

  // Tag 0 stands for a chunk of whatever tag, so the clef at the start is found; the non-clef
  // query next to it steps past it to the first event.
  EXPECT_EQ(measure.GetFirstChunk(0), clef);
  EXPECT_EQ(measure.GetFirstNonClefChunk(0), first);
  EXPECT_EQ(measure.GetLastChunk(tags::kVerticalEvent), last);
  // The search by tag does not look at the grace flag, so the grace event is the next one here.
  // Only the vertical event queries further down skip it.
  EXPECT_EQ(measure.GetNextChunk(first, tags::kVerticalEvent), grace);
  EXPECT_EQ(measure.GetPrevChunk(other, 0), grace);
  EXPECT_EQ(measure.GetNextChunk(last, 0), nullptr);
  // This chunk was never attached to the measure. Asking for its neighbours must give null, not
  // the first or last chunk of the list.
  CTestMeasureChunk stranger(999);
  EXPECT_EQ(measure.GetNextChunk(&stranger, 0), nullptr);
  EXPECT_EQ(measure.GetPrevChunk(&stranger, 0), nullptr);
  // Grace events are stepped over.
  EXPECT_EQ(measure.GetNextVerticalEvent(first), last);
  EXPECT_EQ(measure.GetPrevVerticalEvent(last), first);
  // A null starting point means from outside the list: the next event is then the first one, and
  // the previous event is the last one.
  EXPECT_EQ(measure.GetNextVerticalEvent(nullptr), first);
  EXPECT_EQ(measure.GetPrevVerticalEvent(nullptr), last);
  EXPECT_TRUE(measure.HasChunkWithTag(tags::kClef));
  EXPECT_FALSE(measure.HasChunkWithTag(MakeTag("text")));

  EXPECT_FALSE(measure.HasSelection(0));
  other->Select();
  EXPECT_EQ(measure.GetFirstSelectedChunk(0), other);
  EXPECT_TRUE(measure.HasSelection(0));
  // With a tag given, only selected chunks of that tag count. The selected chunk is not a clef, so
  // the answer is no although something is selected.
  EXPECT_FALSE(measure.HasSelection(tags::kClef));
  measure.DeselectAll();
  EXPECT_FALSE(measure.HasSelection(0));

  measure.ChangeKeySignature(direct, 3, CKeySignatureChunk::kSharps, false);
  CKeySignatureChunk* key = measure.GetKeySignature();
  ASSERT_NE(key, nullptr);
  // The key signature written by the change can be found by its id like a placed chunk, and it
  // appears in the tag counts below.
  EXPECT_EQ(measure.FindChunkById(key->GetId()), key);
  EXPECT_EQ(measure.FindChunkById(other->GetId()), other);
  EXPECT_EQ(measure.FindChunkById(12345), nullptr);
  std::map<ChunkTag, int> counts;
  measure.CountChunkTags(counts);
  // Three vertical events are counted because the grace event is included. The map compares as a
  // whole, so an unexpected extra tag would fail too.
  EXPECT_EQ(counts, (std::map<ChunkTag, int>{{tags::kClef, 1},
                                             {tags::kVerticalEvent, 3},
                                             {MakeTag("tst1"), 1},
                                             {tags::kKeySignature, 1}}));
}

// Bar 0 changes from treble to bass at 0x5000, bar 1 has no clef of its own, and bar 2 starts with
// alto. A measure without a clef takes over the end clef of the one before it, for its start as
// well as its end.
TEST_F(MeasureTest, ClefsInEffect) {
  CSystemManager& m = Part(1, 3);
  CClefChunk* treble = AddClef(M(m, 0), 0, CClefChunk::kTreble);
  CClefChunk* bass = AddClef(M(m, 0), 0x5000, CClefChunk::kBass);
  CClefChunk* alto = AddClef(M(m, 2), 0, CClefChunk::kAlto);
  struct Case {
    int bar;
    CClefChunk* start;
    CClefChunk* end;
  };
  const Case cases[] = {{0, treble, bass}, {1, bass, bass}, {2, alto, alto}};
  for (const Case& c : cases) {
    EXPECT_EQ(M(m, c.bar).GetStartClef(), c.start) << c.bar;
    EXPECT_EQ(M(m, c.bar).GetEndClef(), c.end) << c.bar;
  }
  // A clef governs from its own position onward, that position included: 0x4fff is still treble,
  // 0x5000 is already bass.
  EXPECT_EQ(M(m, 0).GetClefAt(0x4fff), treble);
  EXPECT_EQ(M(m, 0).GetClefAt(0x5000), bass);
  EXPECT_EQ(M(m, 1).GetClefAt(0), bass);
  EXPECT_EQ(M(m, 0).GetClefAtStart(), treble);
  // GetClefAtStart answers only with a clef standing in the measure itself. Bar 1 inherits bass as
  // its start clef, yet has none at its start.
  EXPECT_EQ(M(m, 1).GetClefAtStart(), nullptr);
  // Bar 0 ends in bass but does not begin with it, so it is an end holder and not a start holder.
  // Bar 1 holds it in both roles.
  EXPECT_EQ(bass->GetHolders(CClefChunk::kStartHolder), std::vector<CMeasure*>{&M(m, 1)});
  EXPECT_EQ(bass->GetHolders(CClefChunk::kEndHolder), (std::vector<CMeasure*>{&M(m, 0), &M(m, 1)}));

  // A clef that goes leaves no measure pointing to it.
  M(m, 0).RemoveChunk(bass, true, nullptr);
  // With bass gone, bar 1 falls back to the treble of bar 0. Both ends must be worked out again,
  // not just cleared.
  EXPECT_EQ(M(m, 1).GetStartClef(), treble);
  EXPECT_EQ(M(m, 0).GetEndClef(), treble);
  // Clefs of an event's own follow it.
  auto* ve = Place<CVerticalEventChunk>(M(m, 2), 0x6000);
  // The event at 0x6000 is already there when the clef arrives before it, so adding a clef must
  // also link events that were placed earlier.
  CClefChunk* tenor = AddClef(M(m, 2), 0x4000, CClefChunk::kTenor);
  EXPECT_EQ(ve->GetClefLink(), tenor);
  M(m, 2).RemoveChunk(tenor, true, nullptr);
  // The link becomes null although the alto at position 0 is still in the bar: it does not move on
  // to an earlier clef.
  EXPECT_EQ(ve->GetClefLink(), nullptr);
}

// A load settles a staff's measures as it meets their records: each once,
// in staff order, whatever order the records come in.
TEST_F(MeasureTest, ALoadSettlesEveryMeasureOnceInStaffOrder) {
  CSystemManager& m = Part(1, 4);
  CClefChunk* treble = AddClef(M(m, 0), 0, CClefChunk::kTreble);
  CClefChunk* bass = AddClef(M(m, 0), 0x5000, CClefChunk::kBass);
  CClefChunk* alto = AddClef(M(m, 2), 0, CClefChunk::kAlto);
  CStaff& staff = *m.GetStaff(0);
  // Beginning a load drops the clefs worked out while the score was built, so bar 1 answers null
  // until it is settled.
  staff.BeginLoadedMeasures();
  EXPECT_EQ(M(m, 1).GetStartClef(), nullptr);
  // Not the next in staff order: it waits.
  staff.SettleLoadedMeasure(&M(m, 2));
  EXPECT_EQ(M(m, 2).GetStartClef(), nullptr);
  staff.SettleLoadedMeasure(&M(m, 0));
  staff.SettleLoadedMeasure(&M(m, 1));
  // The repeated call must change nothing. If it settled the bar again, bar 1 could appear twice
  // among the holders of bass checked at the end.
  staff.SettleLoadedMeasure(&M(m, 1));
  EXPECT_EQ(M(m, 1).GetStartClef(), bass);
  // Bar 2 was offered too early, and settling bars 0 and 1 does not pick it up afterwards. It
  // stays unsettled until the staff is finished.
  EXPECT_EQ(M(m, 2).GetStartClef(), nullptr);
  // Finishing settles what is left, in staff order: bar 2, which came too early, and bar 3, which
  // was not offered at all.
  staff.FinishLoadedMeasures();
  // A finished staff settles nothing more.
  staff.SettleLoadedMeasure(&M(m, 3));

  struct Case {
    int bar;
    CClefChunk* start;
    CClefChunk* end;
  };
  const Case cases[] = {{0, treble, bass}, {1, bass, bass}, {2, alto, alto}, {3, alto, alto}};
  for (const Case& c : cases) {
    EXPECT_EQ(M(m, c.bar).GetStartClef(), c.start) << c.bar;
    EXPECT_EQ(M(m, c.bar).GetEndClef(), c.end) << c.bar;
  }
  EXPECT_EQ(bass->GetHolders(CClefChunk::kEndHolder), (std::vector<CMeasure*>{&M(m, 0), &M(m, 1)}));
  EXPECT_EQ(alto->GetHolders(CClefChunk::kEndHolder), (std::vector<CMeasure*>{&M(m, 2), &M(m, 3)}));
}

// Staff 0 writes two flats in bar 0 and one sharp in bar 3, so after loading bars 0 to 2 must
// share one key object and bars 3 and 4 the other.
TEST_F(MeasureTest, ALoadGivesEveryMeasureTheKeyWrittenBeforeIt) {
  CSystemManager& m = Part(2, 5);
  M(m, 0).ChangeKeySignature(direct, 2, CKeySignatureChunk::kFlats, false);
  M(m, 3).ChangeKeySignature(direct, 1, CKeySignatureChunk::kSharps, false);
  auto loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
  ASSERT_TRUE(loaded);
  const CSystemManager& back = *loaded->GetParts()[0]->GetSystemManager();
  // Loading builds new objects, so the expected measures and keys are taken from the loaded score.
  // Pointers into the original would never match.
  auto at = [&](int bar, int staff) { return back.GetSystem(bar)->GetMeasure(staff); };
  CKeySignatureChunk* flats = at(0, 0)->GetKeySignature();
  CKeySignatureChunk* sharps = at(3, 0)->GetKeySignature();
  ASSERT_TRUE(flats && sharps && flats != sharps);
  EXPECT_EQ(flats->GetMeasures(), (std::vector<CMeasure*>{at(0, 0), at(1, 0), at(2, 0)}));
  EXPECT_EQ(sharps->GetMeasures(), (std::vector<CMeasure*>{at(3, 0), at(4, 0)}));
  // The keys are chained from one written signature to the next; the bars between that merely
  // inherit add nothing to the chain.
  EXPECT_EQ(flats->GetNext(), sharps);
  EXPECT_EQ(sharps->GetPrevious(), flats);
  // The other staff writes no key and takes none.
  for (int bar = 0; bar < 5; ++bar) EXPECT_EQ(at(bar, 1)->GetKeySignature(), nullptr) << bar;
}

// A load links the clefs measure by measure: each measure's clefs, and each
// clef's holders in bar order, as where the score was built.
TEST_F(MeasureTest, ALoadGivesEveryMeasureTheClefsInEffect) {
  CSystemManager& m = Part(1, 4);
  AddClef(M(m, 0), 0, CClefChunk::kTreble);
  AddClef(M(m, 0), 0x5000, CClefChunk::kBass);
  AddClef(M(m, 2), 0, CClefChunk::kAlto);
  auto loaded = nv::test::LoadBytes(doc, nv::test::SaveBytes(score()));
  ASSERT_TRUE(loaded);
  const CSystemManager& back = *loaded->GetParts()[0]->GetSystemManager();
  auto at = [&](int bar) { return back.GetSystem(bar)->GetMeasure(0); };
  // The clefs are looked up by position and then checked by kind, so that the pointer comparisons
  // below rest on clefs already known to be the right ones.
  CClefChunk* treble = at(0)->GetClefAtStart();
  CClefChunk* bass = at(0)->GetClefAt(0x5000);
  CClefChunk* alto = at(2)->GetClefAtStart();
  ASSERT_TRUE(treble && bass && alto);
  EXPECT_EQ(treble->GetKind(), CClefChunk::kTreble);
  EXPECT_EQ(bass->GetKind(), CClefChunk::kBass);
  EXPECT_EQ(alto->GetKind(), CClefChunk::kAlto);
  const CClefChunk* const expected[][2] = {
      {treble, bass}, {bass, bass}, {alto, alto}, {alto, alto}};
  for (int bar = 0; bar < 4; ++bar) {
    EXPECT_EQ(at(bar)->GetStartClef(), expected[bar][0]) << bar;
    EXPECT_EQ(at(bar)->GetEndClef(), expected[bar][1]) << bar;
  }
  using Holders = std::vector<CMeasure*>;
  EXPECT_EQ(treble->GetHolders(CClefChunk::kStartHolder), Holders{at(0)});
  // The treble is replaced within bar 0, so no measure ends with it and its list of end holders
  // stays empty.
  EXPECT_EQ(treble->GetHolders(CClefChunk::kEndHolder), Holders{});
  EXPECT_EQ(bass->GetHolders(CClefChunk::kStartHolder), Holders{at(1)});
  EXPECT_EQ(bass->GetHolders(CClefChunk::kEndHolder), (Holders{at(0), at(1)}));
  EXPECT_EQ(alto->GetHolders(CClefChunk::kStartHolder), (Holders{at(2), at(3)}));
  EXPECT_EQ(alto->GetHolders(CClefChunk::kEndHolder), (Holders{at(2), at(3)}));
}

TEST_F(MeasureTest, ANewMeasureTakesTheKeyAndClefOfTheOneBefore) {
  CSystemManager& m = Part(1, 2);
  CClefChunk* bass = AddClef(M(m, 0), 0, CClefChunk::kBass);
  M(m, 0).ChangeKeySignature(direct, 2, CKeySignatureChunk::kFlats, false);
  CKeySignatureChunk* key = M(m, 0).GetKeySignature();
  // The existing second measure is taken out first, so that the new one can be attached to the
  // same system and staff.
  M(m, 1).Remove(nullptr);
  auto* measure = new CMeasure(doc.GetIdCounter().NewId());
  // Attaching is what passes on the key and clef in effect. The new measure refers to the same
  // objects as bar 0, so it does not own the key.
  measure->Attach(m.GetSystem(1), m.GetStaff(0));
  // Once attached here the measure is not shown, whereas a freshly constructed one that belongs to
  // no system answers that it is.
  EXPECT_FALSE(measure->IsShown());
  EXPECT_EQ(measure->GetKeySignature(), key);
  EXPECT_FALSE(measure->OwnsKeySignature());
  EXPECT_EQ(measure->GetStartClef(), bass);
  EXPECT_EQ(measure->GetEndClef(), bass);
  EXPECT_EQ(key->GetMeasures(), (std::vector<CMeasure*>{&M(m, 0), measure}));
  EXPECT_EQ(measure->GetPrevMeasure(), &M(m, 0));
  EXPECT_EQ(measure->GetNextMeasure(), nullptr);
  EXPECT_EQ(M(m, 0).GetPrevMeasure(), nullptr);

  // The key signature goes with the last measure it governs.
  ScoreObjectList collector;
  // The later measure goes first, so the key still governs bar 0 after this call. One collector
  // serves both removals, and the size below is their total.
  M(m, 1).Remove(&collector);
  M(m, 0).Remove(&collector);
  EXPECT_EQ(collector.size(), 3u);
}

TEST_F(MeasureTest, ASelectionWritesTheStartClefOfItsMeasureFirst) {
  CSystemManager& m = Part(1, 1);
  CMeasure& measure = M(m, 0);
  // Placed before the clef but at a later position. The clef must still be written ahead of it.
  auto* late = Place<CTestMeasureChunk>(measure, 0x100);
  CClefChunk* clef = AddClef(measure, 0, CClefChunk::kBass);
  auto* skipped = Place<CTestMeasureChunk>(measure, 0x200);
  late->Select();
  measure.UpdateCopyMark();
  // The mark is cleared after the update, so the clef can reach the output only because it is the
  // start clef of a measure with a selection, not because it is marked.
  clef->SetCopyMark(false);
  (void)skipped;

  CVazWriter writer;
  writer.SetSelectionOnly(true);
  measure.Write(writer);
  std::vector<ObjectId> written;
  // Walks the written records: bytes 4 and 5 hold the length and bytes 6 to 9 the id, both with
  // the high byte first. The length covers the whole record, header included, so adding it leads
  // to the next one.
  for (size_t at = 0; at + 10 <= writer.Bytes().size();) {
    const auto& b = writer.Bytes();
    written.push_back((ObjectId{b[at + 6]} << 24) | (ObjectId{b[at + 7]} << 16) |
                      (ObjectId{b[at + 8]} << 8) | b[at + 9]);
    at += (size_t{b[at + 4]} << 8) | b[at + 5];
  }
  // The unselected chunk at 0x200 must be absent. Comparing the full list checks that as well as
  // the order.
  EXPECT_EQ(written, (std::vector<ObjectId>{measure.GetId(), clef->GetId(), late->GetId()}));
}

TEST_F(MeasureTest, CopyingTheLayoutToAnOssiaStaffScalesTheDistances) {
  CSystemManager& m =
      *nv::test::AddPart(score(), {CStaff::kNormal, CStaff::kOssiaBelow}, 1)->GetSystemManager();
  M(m, 0, 0).CopyLayoutTo(M(m, 0, 1), direct, false);
  // The first two distances go down to a quarter and the line distance to three quarters, with the
  // fraction cut off: 2286 / 4 = 571.5 gives 571, and 609 * 3 / 4 = 456.75 gives 456.
  EXPECT_EQ(M(m, 0, 1).GetParam(0), 571);
  EXPECT_EQ(M(m, 0, 1).GetParam(1), 571);
  EXPECT_EQ(M(m, 0, 1).GetParam(2), 456);
  M(m, 0, 1).CopyLayoutTo(M(m, 0, 0), direct, false);
  // Going back multiplies the cut values, so the loss stays: 571 * 4 = 2284 rather than 2286, and
  // 456 * 4 / 3 = 608 rather than 609.
  EXPECT_EQ(M(m, 0, 0).GetParam(0), 2284);
  EXPECT_EQ(M(m, 0, 0).GetParam(2), 608);
}

// Bar 0 writes one sharp, which bars 1 and 2 inherit. Changing bar 1 to four flats with the last
// argument true must leave bar 2 sounding in one sharp.
TEST_F(MeasureTest, AKeyChangeThatKeepsTheFollowingMeasures) {
  CSystemManager& m = Part(1, 3);
  M(m, 0).ChangeKeySignature(direct, 1, CKeySignatureChunk::kSharps, false);
  CKeySignatureChunk* changed =
      M(m, 1).ChangeKeySignature(direct, 4, CKeySignatureChunk::kFlats, true);
  ASSERT_NE(changed, nullptr);
  EXPECT_TRUE(M(m, 1).OwnsKeySignature());
  // The next measure inherited the key: it now writes the old one.
  ASSERT_TRUE(M(m, 2).OwnsKeySignature());
  EXPECT_EQ(M(m, 2).GetKeySignature()->GetCount(), 1);
  EXPECT_EQ(M(m, 2).GetKeySignature()->GetKind(), CKeySignatureChunk::kSharps);
  // The key newly written in bar 2 must also be joined to the chain in both directions, directly
  // after the changed one.
  EXPECT_EQ(M(m, 2).GetKeySignature()->GetPrevious(), changed);
  EXPECT_EQ(changed->GetNext(), M(m, 2).GetKeySignature());
  // Asking for the key in effect changes nothing.
  EXPECT_EQ(M(m, 1).ChangeKeySignature(direct, 4, CKeySignatureChunk::kFlats, true), changed);
}

TEST_F(MeasureTest, TheStartClefKindGoesToTheMeasuresOwnClef) {
  CSystemManager& m = Part(1, 2);
  // The first measure has no clef: it gets one.
  CClefChunk* first = M(m, 0).SetStartClefKindUndoable(direct, CClefChunk::kBass);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetMeasure(), &M(m, 0));
  EXPECT_EQ(first->GetPosition(), 0);
  // A measure that inherits its clef gets a clef of its own; the one before
  // keeps its kind.
  CClefChunk* second = M(m, 1).SetStartClefKindUndoable(direct, CClefChunk::kAlto);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->GetKind(), CClefChunk::kBass);
  // The new clef takes over as the start clef of bar 1 at once, in place of the one inherited from
  // bar 0.
  EXPECT_EQ(M(m, 1).GetStartClef(), second);
  // Its own clef changes kind in place.
  EXPECT_EQ(M(m, 1).SetStartClefKindUndoable(direct, CClefChunk::kTenor), second);
  EXPECT_EQ(second->GetKind(), CClefChunk::kTenor);
  // Two calls on bar 1 leave a single chunk: the first added the clef, the second only changed its
  // kind.
  EXPECT_EQ(M(m, 1).GetChunks().size(), 1u);
}

TEST_F(MeasureTest, RedundantClefsAtTheStartGo) {
  CSystemManager& m = Part(1, 2);
  AddClef(M(m, 0), 0, CClefChunk::kBass);
  AddClef(M(m, 1), 0, CClefChunk::kBass);
  // Repeats the bass already in effect, but not at the start of the measure. It shows that only a
  // repeated clef at the start is removed.
  CClefChunk* later = AddClef(M(m, 1), 0x2000, CClefChunk::kBass);
  CClefChunk* change = AddClef(M(m, 1), 0x3000, CClefChunk::kTreble);
  M(m, 1).RemoveRedundantClefs(direct);
  EXPECT_EQ(M(m, 1).GetChunks(), (std::vector<CMeasureChunk*>{later, change}));
  // The end clef is still the treble, so removing the clef at the start has not disturbed the clef
  // in effect after it.
  EXPECT_EQ(M(m, 1).GetEndClef(), change);
}

TEST_F(MeasureTest, CarryingOverHandsTheOwnKeyAndClefToTheNextMeasure) {
  CSystemManager& m = Part(1, 2);
  // Hidden on purpose: both the kind and the hidden state have to arrive in the next measure.
  AddClef(M(m, 0), 0, CClefChunk::kTenor, /*hidden=*/true);
  M(m, 0).ChangeKeySignature(direct, 5, CKeySignatureChunk::kSharps, false);
  M(m, 0).CarryOverTo(direct, M(m, 1));
  // Nothing may stay behind in the first measure. The checks on the second compare values, not
  // pointers, so they hold whether the chunks are moved or made anew.
  EXPECT_TRUE(M(m, 0).GetChunks().empty());
  ASSERT_TRUE(M(m, 1).OwnsKeySignature());
  EXPECT_EQ(M(m, 1).GetKeySignature()->GetCount(), 5);
  CClefChunk* clef = M(m, 1).GetClefAtStart();
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->GetKind(), CClefChunk::kTenor);
  EXPECT_TRUE(clef->IsHidden());
}

TEST_F(MeasureTest, LinkTakesEachChunkOnceAndIgnoresWhatItDoesNotExpect) {
  CMeasure measure(1);
  CVazWriter writer;
  // The record body is put together by hand in the order ReadBody takes it. The two distances are
  // 32 bits wide, while the line distance after them has only 16, so the widths matter as much as
  // the order.
  for (uint32_t value : {0u, 0u, 0u, 2286u, 2286u}) writer.WriteU32(value);
  writer.WriteU16(609);
  writer.WriteU32(CMeasure::kDefaultPositionWord);
  writer.WriteI16(-1);  // no recognition rectangle
  writer.WriteU8(1);
  writer.WriteU8(0);
  // Id 7 is listed twice and is also linked twice below, yet the chunk may be taken only once.
  writer.WriteIdList({7, 7, 8});
  CVazReader reader(writer, nullptr);
  measure.ReadBody(reader);
  ASSERT_FALSE(reader.Failed());
  CTestMeasureChunk chunk(7, tags::kClef);
  // Its id is listed, but its tag is not one the measure accepts in its list, so linking it has no
  // effect.
  CTestMeasureChunk stranger(8, MakeTag("tst1"));
  measure.Link(&chunk);
  measure.Link(&chunk);
  measure.Link(&stranger);
  EXPECT_EQ(measure.GetChunks(), std::vector<CMeasureChunk*>{&chunk});
  // The chunks are local and are destroyed before the measure, which was declared earlier. It has
  // to let go of them first.
  measure.ForgetLinks();
}

// Whatever order and range the listed ids have, each listed chunk links
// once, in the order the links come, and an unlisted one not at all.
TEST_F(MeasureTest, ListedChunkIdsLinkOnceWhateverTheirOrderAndRange) {
  struct TCase {
    std::vector<ObjectId> listed;
    std::vector<ObjectId> linked;    // in this order, each twice
    std::vector<ObjectId> expected;  // the chunks taken, in order
  };
  // The first case lists 3 twice and mixes 0 with the largest id; 4 is linked but not listed. In
  // the second, 0x7FFFFFFF differs from a listed id only in its top bit, so ids must be compared
  // in full. The third has an empty list.
  const TCase cases[] = {
      {{9, 3, 0xFFFFFFFFu, 3, 0}, {0xFFFFFFFFu, 0, 3, 9, 4}, {0xFFFFFFFFu, 0, 3, 9}},
      {{0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0x7FFFFFFFu}, {0xFFFFFFFFu}},
      {{}, {1}, {}},
  };
  for (const TCase& each : cases) {
    CMeasure measure(1);
    CVazWriter writer;
    for (uint32_t value : {0u, 0u, 0u, 2286u, 2286u}) writer.WriteU32(value);
    writer.WriteU16(609);
    writer.WriteU32(CMeasure::kDefaultPositionWord);
    writer.WriteI16(-1);
    writer.WriteU8(1);
    writer.WriteU8(0);
    writer.WriteIdList(each.listed);
    CVazReader reader(writer, nullptr);
    measure.ReadBody(reader);
    ASSERT_FALSE(reader.Failed());
    std::vector<std::unique_ptr<CTestMeasureChunk>> chunks;
    for (const ObjectId id : each.linked) {
      // The clef tag makes sure that a chunk left out is left out for its id, not for a tag the
      // measure does not accept.
      chunks.push_back(std::make_unique<CTestMeasureChunk>(id, tags::kClef));
      measure.Link(chunks.back().get());
      measure.Link(chunks.back().get());
    }
    std::vector<ObjectId> taken;
    for (const CMeasureChunk* chunk : measure.GetChunks()) taken.push_back(chunk->GetId());
    EXPECT_EQ(taken, each.expected);
    // The chunks go at the end of each round, before the measure does, so the measure must drop
    // its pointers while they are still valid.
    measure.ForgetLinks();
  }
}

// A damaged file that lists one chunk in two measures loads with the chunk
// in the measure its own record names, once.
TEST_F(MeasureTest, AChunkListedTwiceLoadsOnce) {
  CSystemManager& m = Part(2, 1);
  CClefChunk* owned = AddClef(M(m, 0, 0), 0, CClefChunk::kBass);
  CClefChunk* other = AddClef(M(m, 0, 1), 0, CClefChunk::kAlto);
  auto bytes = nv::test::SaveBytes(score());
  // The second measure's list (its last four body bytes) names the first
  // measure's clef instead of its own.
  const ObjectId secondMeasure = M(m, 0, 1).GetId();
  // The records begin after the first 6 bytes of the file. From there each step follows the
  // record's own length, as in a walk over a written selection.
  for (size_t at = 6; at + 10 <= bytes.size();) {
    const size_t length = (size_t{bytes[at + 4]} << 8) | bytes[at + 5];
    const ObjectId id = (ObjectId{bytes[at + 6]} << 24) | (ObjectId{bytes[at + 7]} << 16) |
                        (ObjectId{bytes[at + 8]} << 8) | bytes[at + 9];
    if (id == secondMeasure) {
      // Makes sure that the last byte of the record really is the low byte of the alto's id before
      // it is overwritten; otherwise the damage would land elsewhere.
      ASSERT_EQ(bytes[at + length - 1], other->GetId() & 0xFF);
      // Only the low byte is replaced, which names the other clef as long as both ids agree in
      // their upper three bytes. They do while the test's ids stay below 256.
      bytes[at + length - 1] = static_cast<uint8_t>(owned->GetId());
    }
    at += length;
  }
  auto loaded = nv::test::LoadBytes(doc, bytes);
  ASSERT_TRUE(loaded);
  const CSystem& bar = *loaded->GetParts()[0]->GetSystemManager()->GetSystem(0);
  // Beside the staves' name events, which the file did not hold.
  ASSERT_EQ(bar.GetMeasure(0)->GetChunks().size(), 2u);
  // The bass is refused here because its own record names the first measure. The alto is not taken
  // either, as no list names it any more, so only the name event is left.
  ASSERT_EQ(bar.GetMeasure(1)->GetChunks().size(), 1u);
  EXPECT_EQ(bar.GetMeasure(1)->GetChunks()[0]->GetTag(), tags::kMetaEvent);
  EXPECT_EQ(bar.GetMeasure(1)->GetStartClef(), nullptr);
}

}  // namespace

TEST_F(MeasureTest, SignsKeepTheirMeasuresInBarOrderAsAStableSortWould) {
  // Bars 0..3 of staff 0; bar-less measures sort before every bar.
  CPart* part = nv::test::AddPart(score(), 1, 4);
  // This local hides the fixture's method of the same name for the rest of the test.
  CSystemManager& manager = *part->GetSystemManager();
  auto at = [&](int bar) { return manager.GetSystem(bar)->GetMeasure(0); };
  // These belong to no system and so have no bar. There are two of them to show that one added
  // later goes after one already in the list.
  CMeasure loose1(1), loose2(2);
  CMeasure* m0 = at(0);
  CMeasure* m1 = at(1);
  CMeasure* m2 = at(2);
  CMeasure* m3 = at(3);
  struct Case {
    const char* name;
    std::vector<CMeasure*> list;
    CMeasure* added;
    std::vector<CMeasure*> expected;
  };
  // Equal bars keep their order and duplicates are not dropped: adding m1 to m0, m1, m3 gives m1
  // twice. The last case starts as m3, m1, where a search by halves would be misled unless the
  // list is sorted first.
  const Case cases[] = {
      {"into an empty list", {}, m2, {m2}},
      {"after the last bar", {m0, m1}, m3, {m0, m1, m3}},
      {"after others of its bar", {m0, m1, m3}, m1, {m0, m1, m1, m3}},
      {"between bars", {m0, m3}, m2, {m0, m2, m3}},
      {"before every bar", {m1, m2}, m0, {m0, m1, m2}},
      {"a bar-less measure goes first, after other bar-less ones",
       {&loose1, m1},
       &loose2,
       {&loose1, &loose2, m1}},
      {"a list out of order is put in order before a search", {m3, m1}, m0, {m0, m1, m3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The insertion changes the list it is given, and the cases are const, so it works on a copy.
    std::vector<CMeasure*> list = c.list;
    CMeasure::InsertInBarOrder(list, c.added);
    EXPECT_EQ(list, c.expected);
  }
}

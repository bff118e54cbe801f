// Chunks in measures: their place in the chunk list, their time in the bar,
// the position word, the MIDI partner calls, handle drags and deletion.
#include <gtest/gtest.h>

#include <memory>

#include "history/measure_chunk_operations.h"
#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "notation/vertical_event_chunk.h"
#include "support/quiet_midi_services.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::CTestMeasureChunk;
using nv::test::CTestSimplePosChunk;
using nv::test::CTestStaffLine;

// Bars whose content area spans exactly 0x8000 layout units from x 1000, so
// that x = 1000 + position.
constexpr int32_t kContentOffset = 1000;

// Builds one staff of three bars whose layout scale is 1, so a drag target or GetX can be written
// as kContentOffset plus a position. A test edits either through manager(), which records for
// undo, or through direct, which does not.
class MeasureChunkTest : public nv::test::ScoreTest {
 public:
  MeasureChunkTest() {
    part = nv::test::AddPart(score(), 1, 3);
    for (CSystem* bar : part->GetSystemManager()->GetSystems()) {
      bar->SetWidth(kContentOffset + kMeasureEnd);
      bar->SetContentOffset(kContentOffset);
    }
  }
  CMeasure& M(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  // Edits that happen at once and are recorded nowhere.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  // Sets the position before attaching, since AttachToMeasure sorts the chunk into the measure's
  // list by it. The measure then holds the chunk, and the caller keeps a plain pointer that is
  // dead after a deletion.
  template <typename Chunk, typename... Args>
  Chunk* Place(CMeasure& measure, MeasurePos position, Args... args) {
    auto* chunk = new Chunk(doc.GetIdCounter().NewId(), args...);
    chunk->SetPosition(position);
    chunk->AttachToMeasure(&measure);
    return chunk;
  }
  // The pools outlive the chunks that hold records in them, as the score's
  // own do.
  ~MeasureChunkTest() override { doc.SetScore(nullptr); }
  // These members are destroyed before the base fixture's document, so the destructor drops the
  // score while the pools still exist.
  TDisplayItemPool items;
  THandlePool handles;

  CVerticalEventChunk* Event(CMeasure& measure, MeasurePos position, ScoreTime time) {
    auto* ve = Place<CVerticalEventChunk>(measure, position);
    ve->SetTime(time);
    return ve;
  }

  CPart* part = nullptr;
};

// The repair adds 0x08000000 when none of the placement bits is set and leaves other words as they
// are. Bit 0x40000000 does not count as a placement, so 0x40801000 becomes 0x48801000 and keeps
// it.
TEST(PositionWord, AWordWithoutPlacementIsPlacedOnTheOwnStaff) {
  struct Case {
    uint32_t read;
    uint32_t kept;
  };
  const Case cases[] = {
      {0x00801000, 0x08801000},                            // no placement bits
      {0x20801000, 0x20801000},                            // the staff above
      {0x01801000, 0x01801000},                            // the staff below
      {0x08801000, 0x08801000},                            // own staff
      {0x00000000, 0x08000000}, {0x40801000, 0x48801000},  // a bit outside the placement mask
  };
  for (const Case& c : cases) EXPECT_EQ(RepairPositionWord(c.read), c.kept) << std::hex << c.read;
}

TEST(PositionWord, ABodyReadWithoutPlacementIsRepaired) {
  CTestSimplePosChunk written(5, 0x00801000);
  CVazWriter writer;
  written.WriteBody(writer);
  CVazReader reader(writer, nullptr);
  CTestSimplePosChunk read(6);
  read.ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(read.GetPositionWord(), 0x08801000u);
}

TEST(HandleDrag, WrappingIntoTheNeighbouringMeasure) {
  struct Case {
    MeasurePos position;
    MeasurePos wrapped;
  };
  // Whole measures are dropped until the position fits. To the left the result runs from 0 to
  // 0x7fff, so -0x8000 gives 0; to the right it runs from 1 to 0x8000, so 0x10000 gives 0x8000,
  // the end of a bar and not the start of the one after.
  const Case before[] = {{-1, 0x7fff}, {-0x8000, 0}, {-0x8001, 0x7fff}, {-0x10000, 0}};
  for (const Case& c : before)
    EXPECT_EQ(WrapIntoPreviousMeasure(c.position), c.wrapped) << c.position;
  const Case after[] = {{0x8001, 1}, {0x10000, 0x8000}, {0x10001, 1}, {0x18000, 0x8000}};
  for (const Case& c : after) EXPECT_EQ(WrapIntoNextMeasure(c.position), c.wrapped) << c.position;
}

TEST_F(MeasureChunkTest, TimeInBarIsInterpolatedBetweenVerticalEvents) {
  // Without events the whole bar is interpolated; the product needs 64 bits.
  CTestMeasureChunk* chunk = Place<CTestMeasureChunk>(M(0), 0x6200);
  // 0x6200 of 0x8000 is 49/64 of the bar; a 4/4 bar lasts 0x2a000, and 49/64 of that is 0x20280.
  EXPECT_EQ(chunk->GetTimeInBar(), 0x20280);

  struct Case {
    MeasurePos position;
    ScoreTime time;
  };
  Event(M(1), 0x2000, kQuarterTime);
  Event(M(1), 0x6000, 3 * kQuarterTime);
  // 0x7000 lies halfway between the last event at 0x6000 and the bar end at 0x8000, so its time is
  // halfway between three and four quarters: 3.5 * 0xa800 = 0x24c00.
  const Case cases[] = {
      {0x1000, kQuarterTime / 2},  // from the bar start to the first event
      {0x4000, 2 * kQuarterTime},  // between the two events
      {0x7000, 0x24c00},           // from the last event to the bar end (4/4)
  };
  for (const Case& c : cases)
    EXPECT_EQ(Place<CTestMeasureChunk>(M(1), c.position)->GetTimeInBar(), c.time) << c.position;

  // Between two events at one position there is nothing to interpolate.
  Event(M(2), 0x3000, kQuarterTime);
  // The order of these calls matters: chunks at equal positions stand in the order they came,
  // which puts this one between the two events. Their distance is 0, so a division by it has to be
  // avoided, and the result is 0, not a quarter.
  CTestMeasureChunk* between = Place<CTestMeasureChunk>(M(2), 0x3000);
  Event(M(2), 0x3000, 2 * kQuarterTime);
  EXPECT_EQ(between->GetTimeInBar(), 0);
  CTestMeasureChunk loose(99);
  EXPECT_EQ(loose.GetTimeInBar(), 0);

  // The bar's time signature gives the length of the bar.
  M(0).GetBar()->ChangeTimeSignature(direct, 3, 4);
  EXPECT_EQ(chunk->GetTimeInBar(), 0x6200LL * 3 * kQuarterTime / 0x8000);
}

TEST_F(MeasureChunkTest, ChunksStandInPositionOrderAndAttachOnce) {
  CTestMeasureChunk* late = Place<CTestMeasureChunk>(M(0), 0x6000);
  CTestMeasureChunk* early = Place<CTestMeasureChunk>(M(0), 0x1000);
  CTestMeasureChunk* tie = Place<CTestMeasureChunk>(M(0), 0x1000);
  EXPECT_EQ(M(0).GetChunks(), (std::vector<CMeasureChunk*>{early, tie, late}));
  // A second attachment to the same measure is refused, yet AddChunk still answers true for a
  // chunk that is already in the list, and the list does not grow.
  EXPECT_FALSE(early->AttachToMeasure(&M(0)));
  EXPECT_TRUE(M(0).AddChunk(early));
  EXPECT_EQ(M(0).GetChunks().size(), 3u);
  EXPECT_EQ(early->GetX(), kContentOffset + 0x1000);
  // The order key holds the bar's index from bit 32 up and the position below it, so chunks
  // compare by bar first: position 5 in bar 2 gives 0x200000005.
  EXPECT_EQ(late->GetOrderKey(), 0x6000);
  EXPECT_EQ(Place<CTestMeasureChunk>(M(2), 5)->GetOrderKey(), (int64_t{2} << 32) | 5);

  EXPECT_FALSE(late->DetachFromMeasure(&M(1), true, nullptr));
  ScoreObjectList collector;
  // With deleteIt false the chunk survives its removal without an owner: the collector lists it,
  // and the test deletes it at the end.
  EXPECT_TRUE(M(0).RemoveChunk(tie, /*deleteIt=*/false, &collector));
  EXPECT_EQ(collector, ScoreObjectList{tie});
  EXPECT_EQ(tie->GetMeasure(), nullptr);
  EXPECT_EQ(M(0).GetChunks(), (std::vector<CMeasureChunk*>{early, late}));
  delete tie;
}

// The MIDI side hears of chunks that come to or leave a measure with a MIDI
// twin, and only of those.
struct ChunkMidiSide : nv::test::CQuietMidiServices {
  // Logs ids and not addresses, so the entries can still be compared after a chunk has been
  // deleted.
  void OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) override {
    calls.push_back("attach " + std::to_string(chunk.GetId()) + " " +
                    std::to_string(measure.GetId()));
  }
  void OnChunkDetached(CMeasureChunk& chunk, CMeasure&, bool deleteIt) override {
    calls.push_back("detach " + std::to_string(chunk.GetId()) + (deleteIt ? " delete" : ""));
  }
  std::vector<std::string> calls;
};

TEST_F(MeasureChunkTest, ChunksMoveTheirMidiPartnerWithThem) {
  ChunkMidiSide midi;
  doc.SetMidiServices(&midi);
  CMidiSyncObject twin;
  // Gives M(1) alone a twin. Placing the chunk in M(0) and taking it out again therefore makes no
  // call, and the log begins with the attachment to M(1).
  LinkSyncPartners(&M(1), &twin);
  auto* chunk = Place<CTestMeasureChunk>(M(0), 0x100);
  EXPECT_TRUE(midi.calls.empty());
  chunk->DetachFromMeasure(&M(0), false, nullptr);
  chunk->AttachToMeasure(&M(1));
  const ObjectId id = chunk->GetId();
  chunk->DetachFromMeasure(&M(1), true, nullptr);
  const std::string measure = std::to_string(M(1).GetId());
  EXPECT_EQ(midi.calls, (std::vector<std::string>{"attach " + std::to_string(id) + " " + measure,
                                                  "detach " + std::to_string(id) + " delete"}));
  // The document outlives the local midi object, so the pointer must be cleared before the test
  // returns.
  doc.SetMidiServices(nullptr);
}

TEST_F(MeasureChunkTest, AHorizontalHandleKeepsTheChunkInItsMeasure) {
  struct Case {
    int32_t x;
    MeasurePos refuseBelow;
    MeasurePos position;
  };
  const Case cases[] = {
      {kContentOffset - 500, 0, 0},          // left of the content area
      {kContentOffset + 0x9000, 0, 0x8000},  // right of it
      {kContentOffset + 0x2345, 0, 0x2345},
      {kContentOffset + 0x100, 0x1000, 0x1000},  // refused: the alternative
  };
  for (const Case& c : cases) {
    auto* chunk = Place<CTestMeasureChunk>(M(0), 0x4000);
    // The test chunk turns down positions below refuseBelow and offers that value instead: a drag
    // to 0x100 with 0x1000 set ends at 0x1000.
    chunk->refuseBelow = c.refuseBelow;
    const int32_t index = handles.Acquire();
    handles.Get(index)->Bind(0, 0, 2, chunk, CMeasureChunk::kHorizontalHandle);
    chunk->ApplyHandleDrag(*handles.Get(index), c.x, 0, direct);
    EXPECT_EQ(chunk->GetPosition(), c.position) << c.x;
  }
  // The spacing handle sets the position word of the line's first measure.
  CTestStaffLine line;
  // The chunk sits in M(2), but the dragged word goes to M(1), because the handle's staff line
  // starts there.
  line.first = &M(1);
  const int32_t index = handles.Acquire();
  auto* chunk = Place<CTestMeasureChunk>(M(2), 0);
  handles.Get(index)->Bind(0, 0, 2, chunk, CMeasureChunk::kSpacingHandle);
  handles.Get(index)->staffLine = &line;
  chunk->ApplyHandleDrag(*handles.Get(index), 0, 0x8801234, direct);
  EXPECT_EQ(M(1).GetParam(CMeasure::kParamPositionWord), 0x8801234);
  handles.Get(index)->Release();  // before its staff line goes
}

// A drop beyond the measure ends in one of three ways. Inside a staff line it moves to the
// neighbouring measure with a wrapped position, so 0x10001 in bar 1 becomes 1 in bar 2. At the
// line's own first or last measure the chunk stays and keeps the outlying position, such as -1. At
// the ends of the staff, with no neighbour to go to, the position is held to 0 or 0x8000.
TEST_F(MeasureChunkTest, AFreeSymbolDraggedPastItsMeasureWrapsIntoTheNeighbour) {
  struct Case {
    const char* name;
    int bar;
    MeasurePos target;  // where the drop lies, from the measure's content start
    bool lineStartsHere;
    bool lineEndsHere;
    int endBar;
    MeasurePos endPosition;
  };
  const Case cases[] = {
      {"left into the previous measure", 1, -1, false, false, 0, 0x7fff},
      {"right into the next measure", 1, 0x10001, false, false, 2, 1},
      {"left of the line's first measure", 1, -1, true, false, 1, -1},
      {"right of the line's last measure", 1, 0x9000, false, true, 1, 0x9000},
      {"left of the staff's first measure", 0, -0x100, false, false, 0, 0},
      {"right of the staff's last measure", 2, 0x9000, false, false, 2, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* chunk = Place<CTestSimplePosChunk>(M(c.bar), 0x4000);
    CTestStaffLine line;
    line.first = c.lineStartsHere ? &M(c.bar) : nullptr;
    line.last = c.lineEndsHere ? &M(c.bar) : nullptr;
    const int32_t item = items.Acquire();
    items.Get(item)->Set(chunk, 0, 0, 10, 10, 321);
    std::vector<int32_t> list;
    chunk->CreateHandles(handles, list, *items.Get(item));
    ASSERT_EQ(list.size(), 1u);
    TDragHandle& handle = *handles.Get(list.front());
    EXPECT_EQ(handle.x, 321);
    EXPECT_EQ(handle.y, 0x8801000);
    EXPECT_EQ(handle.value, 3);
    handle.staffLine = &line;

    const auto before = nv::test::SaveBytes(score());
    manager().Begin(1);
    // The x is turned back into a position by way of the content offset, while the y is the
    // position word itself and is taken over unchanged.
    chunk->ApplyHandleDrag(handle, kContentOffset + c.target, 0x8800c00, manager());
    manager().End();
    EXPECT_EQ(chunk->GetMeasure(), &M(c.endBar));
    EXPECT_EQ(chunk->GetPosition(), c.endPosition);
    EXPECT_EQ(chunk->GetPositionWord(), 0x8800c00u);
    // Measure, position and position word were changed between one Begin and End, so one undo puts
    // them back together.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(chunk->GetMeasure(), &M(c.bar));
    EXPECT_EQ(chunk->GetPosition(), 0x4000);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
    chunk->DetachFromMeasure(chunk->GetMeasure(), true, nullptr);
  }
}

TEST_F(MeasureChunkTest, SuccessiveMovesOfOneChunkMergeIntoOneAtom) {
  auto* chunk = Place<CTestMeasureChunk>(M(0), 0x1000);
  auto* other = Place<CTestMeasureChunk>(M(0), 0x3000);
  manager().Begin(1);
  // Each move sorts the chunk anew: it passes other at 0x3000 on the way to 0x5000. One undo must
  // go back to 0x1000, not to the step before, and restore the list order as well.
  for (MeasurePos position : {0x2000, 0x5000, 0x4000})
    chunk->SetPositionWithUndo(manager(), position);
  EXPECT_EQ(M(0).GetChunks(), (std::vector<CMeasureChunk*>{other, chunk}));
  manager().End();
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(chunk->GetPosition(), 0x1000);
  EXPECT_EQ(M(0).GetChunks(), (std::vector<CMeasureChunk*>{chunk, other}));
}

TEST_F(MeasureChunkTest, AlignBringsTwoChunksToOnePosition) {
  struct Case {
    MeasurePos mine, refuseMine, other, refuseOther;
    bool aligned;
    MeasurePos at;
  };
  // In the third case this chunk turns 0x3000 down for 0x5000, which the other turns down for
  // 0x6000; that lies above both limits, so the two can meet there.
  const Case cases[] = {
      {0x1000, 0, 0x3000, 0, true, 0x3000},            // this one takes the other's place
      {0x1000, 0x5000, 0x3000, 0, true, 0x5000},       // both go to this one's alternative
      {0x1000, 0x5000, 0x3000, 0x6000, true, 0x6000},  // both to the other's alternative
  };
  for (const Case& c : cases) {
    auto* mine = Place<CTestMeasureChunk>(M(0), c.mine);
    auto* other = Place<CTestMeasureChunk>(M(0), c.other);
    mine->refuseBelow = c.refuseMine;
    other->refuseBelow = c.refuseOther;
    EXPECT_EQ(mine->AlignPositionWithUndo(direct, *other), c.aligned);
    EXPECT_EQ(mine->GetPosition(), c.at);
    EXPECT_EQ(other->GetPosition(), c.at);
  }
}

TEST_F(MeasureChunkTest, DeletionWithoutHistoryIsAtOnceAndWithHistoryCanBeUndone) {
  Place<CTestMeasureChunk>(M(0), 0x100)->DeleteWithUndo(direct);
  EXPECT_TRUE(M(0).GetChunks().empty());

  // Vertical events are among the kinds a deletion's undo re-creates.
  auto* ve = Place<CVerticalEventChunk>(M(1), 0x1234);
  ve->SetHidden(true);
  // The undo makes a new object under the old id, so ve is not to be used after the deletion; the
  // test finds the chunk again through the measure.
  const ObjectId id = ve->GetId();
  const auto before = nv::test::SaveBytes(score());
  manager().Begin(1);
  EXPECT_TRUE(ve->DeleteWithUndo(manager()));
  manager().End();
  EXPECT_TRUE(M(1).GetChunks().empty());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_EQ(M(1).GetChunks().size(), 1u);
  const CMeasureChunk* back = M(1).GetChunks().front();
  EXPECT_EQ(back->GetId(), id);
  EXPECT_EQ(back->GetPosition(), 0x1234);
  EXPECT_TRUE(back->IsHidden());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_TRUE(M(1).GetChunks().empty());
}

TEST_F(MeasureChunkTest, AKindThatCannotBeRecreatedIsDeletedButNotBroughtBack) {
  auto* chunk = Place<CTestMeasureChunk>(M(0), 0x100);
  manager().Begin(1);
  EXPECT_TRUE(chunk->DeleteWithUndo(manager()));
  manager().End();
  // The undo itself succeeds though it brings nothing back: the chunk's kind is not among those
  // CreateMeasureChunk can make.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_TRUE(M(0).GetChunks().empty());
  EXPECT_FALSE(CreateMeasureChunk(MakeTag("tst1"), 77, &M(0), 0, 0));
  EXPECT_FALSE(CreateMeasureChunk(MakeTag("dyns"), 77, &M(0), 0, 0));
  EXPECT_TRUE(CreateMeasureChunk(MakeTag("vert"), 77, &M(0), 0x200, 0));
  EXPECT_EQ(M(0).FindChunkById(77)->GetId(), 77u);
}

TEST(Chunk, APlainChunkRefusesDeletionAndKnowsItsSegments) {
  struct PlainChunk : CChunk {
    PlainChunk() : CChunk(MakeTag("plai"), 1) {}
    void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
    int32_t GetToolId() const override { return 0; }
  };
  PlainChunk plain;
  COperationManager manager(nullptr, nullptr, nullptr);
  EXPECT_FALSE(plain.DeleteWithUndo(manager));
  EXPECT_EQ(plain.GetVoice(), -1);
  EXPECT_FALSE(plain.IsMeasureChunk());

  for (const char* tag : {"acc~", "cre~", "dyn~", "gli~", "oss~", "ped~", "slu~", "tre~", "tri~"})
    EXPECT_TRUE(CTestMeasureChunk(1, TagFromString(tag)).IsSpanSegment()) << tag;
  // The tilde alone does not make a segment: bea~ and tie~ end in it too and are not counted as
  // span segments.
  for (const char* tag : {"bea~", "tie~", "slu-", "vert"})
    EXPECT_FALSE(CTestMeasureChunk(1, TagFromString(tag)).IsSpanSegment()) << tag;
}

}  // namespace

// Spanners: segments laid out across bars, markers dragged past their
// measures, pasting, rehoming, the bodies of hairpins and slurs, and the
// markers that lost their spanner.
#include <gtest/gtest.h>

#include "history/long_chunk_operations.h"
#include "model/paste_options.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/slur_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddPart;
using nv::test::Bytes;

// A load renumbers every object in record order: once through a load, a
// file comes out of the next load and save unchanged.
void ExpectStableResave(const Bytes& saved) {
  const Bytes once = nv::test::Resave<nv::test::CTestDocument>(saved);
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
  EXPECT_EQ(once.size(), saved.size());
}

// One part of two staves and six bars; bar i is 1000 + 100 i wide, with a
// content offset of 100 and a right margin of 50, and stands at x = 2000 i
// on its line.
class SpannerTest : public nv::test::ScoreTest {
 public:
  SpannerTest() {
    part = AddPart(score(), 2, 6);
    nv::test::NameStaves(score());
    for (int i = 0; i < 6; ++i) {
      CSystem* bar = Manager().GetSystem(i);
      bar->SetWidth(1000 + 100 * i);
      bar->SetContentOffset(100);
      bar->SetRightMargin(50);
      for (int j = 0; j < 2; ++j) bar->GetMeasure(j)->SetX(2000 * i);
    }
  }
  CSystemManager& Manager() { return *part->GetSystemManager(); }
  CMeasure* M(int bar, int staff = 0) { return Manager().GetSystem(bar)->GetMeasure(staff); }
  // Without an undo history, as recognition and the importers build.
  COperationManager& direct() { return m_direct; }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  template <typename T = CHairpinChunkData>
  T* Make(ChunkTag tag, int32_t kind, CMeasure* from, MeasurePos start, CMeasure* to,
          MeasurePos end) {
    return static_cast<T*>(CreateSpannerWithUndo(direct(), tag, kind, from, start, to, end));
  }
  CHairpinChunkData* Hairpin(CMeasure* from, MeasurePos start, CMeasure* to, MeasurePos end) {
    return Make(MakeTag("dyn-"), CDynamicsChunkData::kCrescendo, from, start, to, end);
  }
  CSlurChunkData* Slur(CMeasure* from, MeasurePos start, CMeasure* to, MeasurePos end) {
    return Make<CSlurChunkData>(MakeTag("slu-"), 0, from, start, to, end);
  }

  CPart* part = nullptr;

 private:
  COperationManager m_direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(SpannerTest, SegmentsCoverEveryBarOfTheSpanWithTheWidthsAroundThem) {
  CHairpinChunkData* hairpin = Hairpin(M(2), 0x4000, M(4), 0x2000);
  ASSERT_NE(hairpin, nullptr);
  const auto& segments = hairpin->GetSegments();
  ASSERT_EQ(segments.size(), 3u);
  // Content widths 1200 - 150, 1300 - 150, 1400 - 150.
  const int32_t startX = 100 + 1050 * 0x4000 / 0x8000;
  const int32_t endX = 100 + 1250 * 0x2000 / 0x8000;
  EXPECT_EQ(hairpin->GetStartMarker()->GetX(), startX);
  struct Expected {
    CMeasure* measure;
    int32_t start, end, before, after;
  };
  const Expected expected[] = {
      {M(2), startX, 1200, 0, 1300 + endX},
      {M(3), 0, 1300, 1200 - startX, endX},
      {M(4), 0, endX, 1200 - startX + 1300, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CLongChunk* segment = segments[i];
    EXPECT_EQ(segment->GetMeasure(), expected[i].measure);
    EXPECT_EQ(segment->GetPosition(), CLongChunk::kSegmentPosition);
    EXPECT_EQ(segment->GetStartX(), expected[i].start);
    EXPECT_EQ(segment->GetEndX(), expected[i].end);
    EXPECT_EQ(segment->GetBeforeWidth(), expected[i].before);
    EXPECT_EQ(segment->GetAfterWidth(), expected[i].after);
    EXPECT_EQ(segment->GetPersistentId(), hairpin->GetId());
  }
  EXPECT_EQ(hairpin->GetTotalWidth(), 1200 - startX + 1300 + endX);
  EXPECT_TRUE(segments.front()->IsStartSegment());
  EXPECT_TRUE(segments.back()->IsEndSegment());
  EXPECT_FALSE(segments[1]->IsStartSegment() || segments[1]->IsEndSegment());

  // Moving the end back one bar drops the last segment; reused segments
  // keep their ids.
  const ObjectId firstId = segments.front()->GetId();
  hairpin->GetEndMarker()->DetachFromMeasure(M(4), false, nullptr);
  hairpin->GetEndMarker()->AttachToMeasure(M(3));
  hairpin->RebuildSegments();
  ASSERT_EQ(hairpin->GetSegments().size(), 2u);
  EXPECT_EQ(hairpin->GetSegments().front()->GetId(), firstId);
  EXPECT_FALSE(M(4)->HasChunkWithTag(MakeTag("dyn~")));
}

TEST_F(SpannerTest, AnEndBeforeTheStartRunsToTheEndOfTheStaffAndAMissingEndGivesNone) {
  CSlurChunkData* backwards = Slur(M(3), 0x1000, M(1), 0x1000);
  EXPECT_EQ(backwards->GetSegments().size(), 3u);  // bars 3, 4, 5

  CSlurChunkData* slur = Slur(M(0), 0x1000, M(1), 0x1000);
  ASSERT_EQ(slur->GetSegments().size(), 2u);
  slur->GetEndMarker()->DetachFromMeasure(M(1), true, nullptr);
  EXPECT_EQ(slur->GetEndMarker(), nullptr);
  EXPECT_FALSE(slur->IsComplete());
  slur->RebuildSegments();
  EXPECT_TRUE(slur->GetSegments().empty());
  EXPECT_FALSE(M(0)->HasChunkWithTag(MakeTag("slu~")));
}

TEST_F(SpannerTest, SegmentsAndOrphanMarkersAreNeverWrittenSoTheFileReloads) {
  CHairpinChunkData* hairpin = Hairpin(M(0), 0x1000, M(2), 0x7000);
  CSlurChunkData* slur = Slur(M(1), 0x2000, M(1), 0x6000);
  // A marker whose spanner is gone stays in its measure without data.
  CLongChunkEnd* orphan = slur->GetEndMarker();
  slur->DeleteSelf(nullptr);
  ASSERT_EQ(orphan->GetData(), nullptr);
  ASSERT_EQ(orphan->GetMeasure(), M(1));
  ASSERT_TRUE(M(1)->HasChunkWithTag(MakeTag("dyn~")));

  const Bytes saved = nv::test::SaveBytes(score());
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  CStaff* staff = loaded->GetParts().at(0)->GetSystemManager()->GetStaff(0);
  ASSERT_EQ(staff->GetSpanners().size(), 1u);
  const auto* back = dynamic_cast<const CHairpinChunkData*>(staff->GetSpanners()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetSegments().size(), 3u);
  EXPECT_EQ(back->GetStartMarker()->GetPosition(), 0x1000);
  EXPECT_EQ(back->GetEndMarker()->GetPosition(), 0x7000);
  EXPECT_FALSE(staff->GetMeasure(1)->HasChunkWithTag(MakeTag("slu]")));
  ExpectStableResave(saved);
  (void)hairpin;
}

TEST_F(SpannerTest, BodiesRoundTripByteExactly) {
  CHairpinChunkData* hairpin = Hairpin(M(0), 0x1000, M(2), 0x7000);
  hairpin->SetVoice(2);
  hairpin->SetBasePitch(0x8800c80);
  hairpin->SetExtraValue(0x1a0);
  hairpin->SetBeginVelocity(33);
  hairpin->SetEndVelocity(121);
  hairpin->SetHidden(true);
  auto* diminuendo =
      Make(MakeTag("dyn-"), CDynamicsChunkData::kDiminuendo, M(3, 1), 0x100, M(3, 1), 0x200);
  CSlurChunkData* slur = Slur(M(1, 1), 0x2000, M(4, 1), 0x6000);
  slur->SetVoice(1);
  slur->SetPlaybackExtension(30, false);
  for (int i = 0; i < 4; ++i) slur->SetPoint(i, 100 * i - 7, 0x8800000 + 300 * i - 1000);
  const Bytes saved = nv::test::SaveBytes(score());
  ExpectStableResave(saved);

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  CSystemManager& m = *loaded->GetParts().at(0)->GetSystemManager();
  auto* h = dynamic_cast<CHairpinChunkData*>(m.GetStaff(0)->GetSpanners().at(0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetVoice(), 2);
  EXPECT_EQ(h->GetBasePitch(), 0x8800c80u);
  EXPECT_EQ(h->GetExtraValue(), 0x1a0);
  EXPECT_EQ(h->GetBeginVelocity(), 33);
  EXPECT_EQ(h->GetEndVelocity(), 121);
  EXPECT_TRUE(h->IsHidden());
  EXPECT_TRUE(h->GetFirstSegment()->IsHidden());
  ASSERT_EQ(m.GetStaff(1)->GetSpanners().size(), 2u);
  auto* d = dynamic_cast<CHairpinChunkData*>(m.GetStaff(1)->GetSpanners()[0]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetKind(), CDynamicsChunkData::kDiminuendo);
  EXPECT_EQ(d->GetBeginVelocity(), diminuendo->GetBeginVelocity());
  auto* s = dynamic_cast<CSlurChunkData*>(m.GetStaff(1)->GetSpanners()[1]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetVoice(), 1);
  EXPECT_EQ(s->GetExtension(), 30 | 0x80);
  EXPECT_EQ(s->GetPoint(1), slur->GetPoint(1));
  // The first word of point 3 is the total width, set by the layout.
  EXPECT_EQ(s->GetPoint(3).first, s->GetTotalWidth());
  EXPECT_EQ(s->GetSegments().size(), 4u);
}

// A slur body as an older writer may leave it: heights without placement
// bits, a voice byte out of range; and a dynamics body before the voice byte.
TEST(SpannerBodies, OldAndDamagedFieldsReadSafely) {
  CVazWriter writer;
  for (uint32_t id : {7u, 0u, 0u}) writer.WriteU32(id);
  writer.WriteU8(0);
  const int32_t words[8] = {0, 0xa00, 600, 375, 600, 375, 5000, 0x20800200};
  for (int32_t word : words) writer.WriteI32(word);
  writer.WriteU8(9), writer.WriteU8(25), writer.WriteU8(3);
  CVazReader reader(writer, nullptr);
  CSlurChunkData slur(1);
  slur.ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(slur.GetEndHeight(true), 0x8000a00);
  EXPECT_EQ(slur.GetEndHeight(false), 0x20800200);
  EXPECT_EQ(slur.GetVoice(), -1);
  EXPECT_EQ(slur.GetExtraFlag(), 1);

  CVazWriter old;
  for (uint32_t id : {7u, 0u, 0u}) old.WriteU32(id);
  old.WriteU8(0);
  old.WriteU32(2), old.WriteU32(0x8801300), old.WriteU8(90), old.WriteU8(40);
  old.WriteU32(0x180);
  CVazReader oldReader(old, nullptr);
  oldReader.SetVersion(523);
  CHairpinChunkData hairpin(2, 1);
  hairpin.ReadBody(oldReader);
  EXPECT_FALSE(oldReader.Failed());
  EXPECT_EQ(hairpin.GetVoice(), -1);
  EXPECT_EQ(hairpin.GetKind(), 2);
  EXPECT_EQ(hairpin.GetBeginVelocity(), 90);
  EXPECT_EQ(hairpin.GetEndVelocity(), 40);
  EXPECT_EQ(hairpin.GetExtraValue(), 0x180);
}

// Markers dragged along one laid-out line of bars 1 to 4, each bar's
// content 2048 wide so that positions map to x exactly.
TEST_F(SpannerTest, DraggedMarkersWrapIntoTheNeighbourOneMeasureAtMost) {
  for (int i = 0; i < 6; ++i) Manager().GetSystem(i)->SetWidth(2048 + 150);
  nv::test::CTestStaffLine line;
  line.first = M(1);
  line.last = M(4);
  auto xOf = [&](int bar, int64_t position) {
    return static_cast<int32_t>(2000 * bar + 100 + 2048 * position / 0x8000);
  };
  struct End {
    int bar;
    MeasurePos at;
  };
  struct Case {
    const char* name;
    End start, end;
    bool dragEnd;  // else the start marker
    int32_t x;     // where it is dragged
    End after;     // where the dragged marker lands
  };
  const Case cases[] = {
      {"into the previous bar", {1, 0}, {3, 0x1000}, true, xOf(3, -0x1000), {2, 0x7000}},
      {"far into the previous bar", {1, 0}, {3, 0x1000}, true, xOf(3, -0x9000), {2, 0x7000}},
      {"before the line's first bar", {1, 0}, {1, 0x6000}, true, xOf(1, -0x1000), {1, 0}},
      {"into the next bar", {2, 0x1000}, {4, 0x1000}, false, xOf(2, 0x9000), {3, 0x1000}},
      {"past the line's last bar", {1, 0}, {4, 0x1000}, true, xOf(4, 0x9000), {4, 0x8000}},
      {"start beyond the end in one bar",
       {1, 0x1000},
       {1, 0x6000},
       false,
       xOf(1, 0x7000),
       {1, 0x5fff}},
      {"end before the start in one bar",
       {1, 0x2000},
       {1, 0x6000},
       true,
       xOf(1, 0x100),
       {1, 0x2001}},
      {"inside the bar", {1, 0}, {4, 0x1000}, true, xOf(4, 0x3000), {4, 0x3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSlurChunkData* slur = Slur(M(c.start.bar), c.start.at, M(c.end.bar), c.end.at);
    M(2)->SetShown(false);
    CLongChunkEnd* marker = c.dragEnd ? slur->GetEndMarker() : slur->GetStartMarker();
    manager().Begin(1);
    marker->DragToX(c.x, &line, manager());
    manager().End();
    EXPECT_EQ(marker->GetMeasure(), M(c.after.bar));
    EXPECT_EQ(marker->GetPosition(), c.after.at);
    if (c.after.bar == 2) {
      EXPECT_TRUE(M(2)->IsShown());
    }
    EXPECT_EQ(slur->GetFirstSegment()->GetMeasure(), slur->GetStartMarker()->GetMeasure());
    EXPECT_EQ(slur->GetLastSegment()->GetMeasure(), slur->GetEndMarker()->GetMeasure());
    slur->DeleteWithUndo(direct());
  }

  // A marker whose measure is not on the line stays.
  CSlurChunkData* slur = Slur(M(5), 0x1000, M(5), 0x2000);
  manager().Begin(1);
  slur->GetEndMarker()->DragToX(xOf(5, 0x4000), &line, manager());
  manager().End();
  EXPECT_EQ(slur->GetEndMarker()->GetPosition(), 0x2000);
}

// Undo and redo of a marker drag take the segments along with the marker.
TEST_F(SpannerTest, UndoingAMarkerDragRebuildsTheSegments) {
  for (int i = 0; i < 6; ++i) Manager().GetSystem(i)->SetWidth(2048 + 150);
  nv::test::CTestStaffLine line;
  line.first = M(1);
  line.last = M(4);
  CSlurChunkData* slur = Slur(M(1), 0, M(3), 0x1000);
  CLongChunkEnd* end = slur->GetEndMarker();
  manager().Begin(1);
  end->DragToX(2000 * 3 + 100 - 2048 / 8, &line, manager());
  manager().End();
  ASSERT_EQ(end->GetMeasure(), M(2));
  ASSERT_EQ(slur->GetLastSegment()->GetMeasure(), M(2));
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(end->GetMeasure(), M(3));
  EXPECT_EQ(end->GetPosition(), 0x1000);
  EXPECT_EQ(slur->GetLastSegment()->GetMeasure(), M(3));
  ASSERT_TRUE(doc.GetUndoHistory().Redo());
  EXPECT_EQ(slur->GetLastSegment()->GetMeasure(), M(2));
}

TEST_F(SpannerTest, PastingPlacesTheMarkersThroughThePastedMeasures) {
  CHairpinChunkData* hairpin = Hairpin(M(0), 0x6000, M(1), 0x2000);
  hairpin->SetExtraValue(0x300);
  hairpin->SetBeginVelocity(20);
  CStaff& target = *Manager().GetStaff(1);
  CPasteAssociationsMap map;
  // Both copied measures land in bar 4 of the second staff: the end falls
  // before the start there and goes to the measure's end.
  map.AssociateMeasure(M(0)->GetId(), 0, M(4, 1));
  map.AssociateMeasure(M(1)->GetId(), 0, M(4, 1));
  hairpin->PasteInto(target, direct(), &map, nullptr, 0);
  ASSERT_EQ(target.GetSpanners().size(), 1u);
  auto* copy = static_cast<CHairpinChunkData*>(target.GetSpanners()[0]);
  EXPECT_EQ(copy->GetStartMarker()->GetPosition(), 0x6000);
  EXPECT_EQ(copy->GetEndMarker()->GetPosition(), 0x8000);
  EXPECT_EQ(copy->GetEndMarker()->GetMeasure(), M(4, 1));
  EXPECT_EQ(copy->GetExtraValue(), 0x300);
  EXPECT_EQ(copy->GetBeginVelocity(), 20);

  // An offset past the measure's end carries the marker into the next one.
  CPasteAssociationsMap carry;
  carry.AssociateMeasure(M(0)->GetId(), 0, M(4, 1));
  carry.AssociateMeasure(M(1)->GetId(), 0, M(2, 1));
  hairpin->PasteInto(target, direct(), &carry, nullptr, 0x4000);
  auto* carried = static_cast<CHairpinChunkData*>(target.GetSpanners().at(1));
  EXPECT_EQ(carried->GetStartMarker()->GetMeasure(), M(5, 1));
  EXPECT_EQ(carried->GetStartMarker()->GetPosition(), 0x2000);
  EXPECT_EQ(carried->GetEndMarker()->GetMeasure(), M(2, 1));
  EXPECT_EQ(carried->GetEndMarker()->GetPosition(), 0x6000);

  // A missing target measure leaves the copy without markers.
  CPasteAssociationsMap none;
  hairpin->PasteInto(target, direct(), &none, nullptr, 0);
  ASSERT_EQ(target.GetSpanners().size(), 3u);
  EXPECT_EQ(target.GetSpanners()[2]->GetStartMarker(), nullptr);

  // A slur whose end would land in an earlier bar makes nothing at all.
  CSlurChunkData* slur = Slur(M(0), 0x1000, M(1), 0x1000);
  CPasteAssociationsMap backwards;
  backwards.AssociateMeasure(M(0)->GetId(), 0, M(3, 1));
  backwards.AssociateMeasure(M(1)->GetId(), 0, M(2, 1));
  slur->PasteInto(target, direct(), &backwards, nullptr, 0);
  EXPECT_EQ(target.GetSpanners().size(), 3u);
  CPasteAssociationsMap forwards;
  forwards.AssociateMeasure(M(0)->GetId(), 0, M(3, 1));
  forwards.AssociateMeasure(M(1)->GetId(), 0, M(3, 1));
  slur->PasteInto(target, direct(), &forwards, nullptr, 0);
  ASSERT_EQ(target.GetSpanners().size(), 4u);
  EXPECT_EQ(target.GetSpanners()[3]->GetTag(), MakeTag("slu-"));
  EXPECT_EQ(target.GetSpanners()[3]->GetSegments().size(), 1u);
}

TEST_F(SpannerTest, RehomingMovesASpannerToTheStaffOfItsEndsOrDeletesIt) {
  CStaff* first = Manager().GetStaff(0);
  CStaff* second = Manager().GetStaff(1);
  CSlurChunkData* split = Slur(M(0), 0x1000, M(1), 0x1000);
  CSlurChunkData* moved = Slur(M(2), 0x1000, M(3), 0x1000);
  moved->SetPlaybackExtension(40, true);
  CSlurChunkData* stays = Slur(M(4), 0x1000, M(5), 0x1000);
  // Ends moved to the second staff, as notes moving between staves do.
  auto moveTo = [](CLongChunkEnd* marker, CMeasure* measure) {
    marker->DetachFromMeasure(marker->GetMeasure(), false, nullptr);
    marker->AttachToMeasure(measure);
  };
  moveTo(split->GetEndMarker(), M(1, 1));
  moveTo(moved->GetStartMarker(), M(2, 1));
  moveTo(moved->GetEndMarker(), M(3, 1));
  manager().Begin(1);
  first->RehomeSpanners(manager());
  manager().End();
  ASSERT_EQ(first->GetSpanners().size(), 1u);
  EXPECT_EQ(first->GetSpanners()[0], stays);
  ASSERT_EQ(second->GetSpanners().size(), 1u);
  auto* copy = static_cast<CSlurChunkData*>(second->GetSpanners()[0]);
  EXPECT_EQ(copy->GetStartMarker()->GetMeasure(), M(2, 1));
  EXPECT_EQ(copy->GetExtensionPercent(), 40);
  // Undo brings the three back as they were.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(first->GetSpanners().size(), 3u);
  EXPECT_TRUE(second->GetSpanners().empty());
}

TEST_F(SpannerTest, CopyMarksFollowTheSpannerAndItsMarkers) {
  CHairpinChunkData* hairpin = Hairpin(M(0), 0x1000, M(1), 0x1000);
  CSlurChunkData* slur = Slur(M(2), 0x1000, M(3), 0x1000);
  slur->SetVoice(2);
  M(1)->SelectWhole();
  EXPECT_TRUE(hairpin->UpdateCopyMark());
  EXPECT_TRUE(hairpin->GetStartMarker()->IsCopyMarked());
  EXPECT_FALSE(slur->UpdateCopyMark());
  // A marker marked alone marks its spanner and the other marker.
  slur->GetEndMarker()->SetCopyMark(true);
  EXPECT_TRUE(slur->IsCopyMarked());
  EXPECT_TRUE(slur->GetStartMarker()->IsCopyMarked());
  slur->SetCopyMark(false);
  const int32_t voices[] = {1, 3};
  slur->MarkIfVoiceIn(voices, 2);
  EXPECT_FALSE(slur->IsCopyMarked());
  const int32_t two[] = {2};
  slur->GetStartMarker()->MarkIfVoiceIn(two, 1);
  EXPECT_TRUE(slur->IsCopyMarked());
}

}  // namespace

namespace {

// Display items, drawing and handles of segments laid out at x0 = 0 with a
// size unit of 600.
class SpannerShapeTest : public SpannerTest {
 public:
  static constexpr int32_t kUnit = 600;
  // The segments give their items and handles back while the pools live.
  ~SpannerShapeTest() override {
    for (int i = 0; i < Manager().GetStaffCount(); ++i)
      Manager().GetStaff(i)->DeleteAllSpanners(direct());
  }
  // The first display item of each segment.
  std::vector<const TDisplayListItem*> Lay(CLongChunkData& spanner) {
    std::vector<const TDisplayListItem*> items;
    for (CLongChunk* segment : spanner.GetSegments()) {
      std::vector<int32_t> list;
      segment->CreateDisplayItems(pool, 0, kUnit, list, 0);
      items.push_back(pool.Get(list.front()));
    }
    return items;
  }
  std::vector<TDragHandle*> Handles(CLongChunk& segment, const TDisplayListItem& item) {
    std::vector<int32_t> list;
    segment.CreateHandles(handles, list, item);
    std::vector<TDragHandle*> out;
    for (int32_t index : list) out.push_back(handles.Get(index));
    return out;
  }

  TDisplayItemPool pool;
  THandlePool handles;
  nv::test::CRecordingPainter painter;
};

TEST_F(SpannerShapeTest, ANewSlurCurvesFromJustRightOfItsStartMarker) {
  CSlurChunkData* slur = Slur(M(1), 0x1000, M(1), 0x6000);
  const auto items = Lay(*slur);
  ASSERT_EQ(items.size(), 1u);
  const int32_t startX = slur->GetStartMarker()->GetX();
  const int32_t endX = slur->GetEndMarker()->GetX();
  EXPECT_EQ(items[0]->left, startX + (9 * kUnit) / 16);
  EXPECT_EQ(items[0]->right, endX + (9 * kUnit) / 32);
  auto* segment = static_cast<CSlurChunk*>(slur->GetFirstSegment());
  const TCurveShape curve = segment->ComputeCurve(*items[0], kUnit, false);
  const int32_t x0 = startX + 337;
  const int32_t x3 = endX + 168;
  EXPECT_EQ(std::vector<int32_t>(curve.x, curve.x + 4),
            (std::vector<int32_t>{x0, x0 + 600, x3 - 600, x3}));
  EXPECT_EQ(std::vector<int32_t>(curve.y, curve.y + 4),
            (std::vector<int32_t>{0x8800a00, 0x8800a00 + 375, 0x8800a00 + 375, 0x8800a00}));

  // Inner points never reach past each other nor cross an end.
  slur->SetPoint(1, 5000, 375);
  const TCurveShape crossed = segment->ComputeCurve(*items[0], kUnit, true);
  EXPECT_EQ(crossed.x[1], crossed.x[2]);
  EXPECT_LE(crossed.x[1], crossed.x[3]);

  // The four handles: points 0 and 1 linked, 2 and 3 linked.
  const auto made = Handles(*segment, *items[0]);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0]->kind, 0);
  EXPECT_EQ(made[0]->partner, made[1]->index);
  EXPECT_EQ(made[3]->kind, 3);
  EXPECT_EQ(made[3]->x, x3);

  // Dragging an inner point: no negative distance, a step from its end.
  slur->SetPoint(1, 600, 375);
  manager().Begin(1);
  segment->ApplyHandleDrag(*made[1], made[1]->x - 1000, 0x8800a00 + 100, manager());
  manager().End();
  EXPECT_EQ(slur->GetPoint(1), (CArcChunkData::Point{0, 256}));
  manager().Begin(1);
  segment->ApplyHandleDrag(*made[2], made[2]->x, 0x8800a00 - 20, manager());
  manager().End();
  EXPECT_EQ(slur->GetPoint(2).second, -256);
}

TEST_F(SpannerShapeTest, ACrescendoAcrossALineBreakDrawsPiecesOfOneWedge) {
  CHairpinChunkData* hairpin = Hairpin(M(1), 0x4000, M(2), 0x4000);
  const auto items = Lay(*hairpin);
  ASSERT_EQ(items.size(), 2u);
  const int32_t tail = (9 * kUnit) / 8;
  const int32_t base = static_cast<int32_t>(CHairpinChunkData::kDefaultBasePosition);
  items[0]->Draw(painter, 0, nullptr);
  items[1]->Draw(painter, 0, nullptr);
  const CLongChunk* first = hairpin->GetFirstSegment();
  const CLongChunk* last = hairpin->GetLastSegment();
  // Both pieces name the same whole wedge, measured from their own left.
  const std::string whole = std::to_string(items[0]->left) + ".." +
                            std::to_string(items[0]->right + first->GetAfterWidth() + tail) +
                            " shown " + std::to_string(items[0]->left) + ".." +
                            std::to_string(items[0]->right);
  ASSERT_EQ(painter.calls.size(), 6u);
  EXPECT_EQ(painter.calls[1], "hairpin " + whole + " opens at end " + std::to_string(base - 0x200) +
                                  ".." + std::to_string(base + 0x200));
  EXPECT_EQ(items[1]->right, last->GetEndX() + tail);
  EXPECT_EQ(items[1]->right - tail + last->GetBeforeWidth() - items[1]->left,
            hairpin->GetTotalWidth());

  // Crescendo handles: the point on the first piece, the lips on the last.
  auto starts = Handles(*hairpin->GetFirstSegment(), *items[0]);
  auto ends = Handles(*hairpin->GetLastSegment(), *items[1]);
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(starts[0]->kind, 5);
  EXPECT_EQ(ends[0]->kind, 26);
  EXPECT_EQ(ends[1]->kind, 42);
  EXPECT_EQ(ends[1]->y, base - 0x200);
  EXPECT_EQ(ends[1]->chunkData1, tail);
  // The lower lip dragged onto the base leaves the smallest opening.
  manager().Begin(1);
  hairpin->GetLastSegment()->ApplyHandleDrag(*ends[1], ends[1]->x, base, manager());
  manager().End();
  EXPECT_EQ(hairpin->GetExtraValue(), CHairpinChunkData::kMinOpening);
  EXPECT_EQ(hairpin->GetEndMarker()->GetMeasure(), M(2));
}

TEST_F(SpannerShapeTest, ReshapingBalancesTheInnerPointsAgainstTheSlope) {
  struct Case {
    const char* name;
    int32_t y0, y3, dy1, dy2;
    int32_t point1, point2;
  };
  const Case cases[] = {
      {"falling, arched up", 0x8800a00, 0x8800000, 375, 375, 375, 1920},
      {"falling, arched down", 0x8800a00, 0x8800000, -375, -375, -1920, -375},
      {"rising, arched up", 0x8800000, 0x8800a00, 375, 375, 1920, 375},
      {"rising, arched down", 0x8800000, 0x8800a00, -375, -375, -375, -1920},
      {"nearly flat", 0x8800000 + 767, 0x8800000, -1, 5, -768, 768},
      {"flat curve stays", 0x8800a00, 0x8800000, 0, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSlurChunkData& slur = *Slur(M(0), 0, M(1), 0);
    slur.SetPoint(0, 0, c.y0);
    slur.SetPoint(3, 0, c.y3);
    slur.SetPoint(1, 600, c.dy1);
    slur.SetPoint(2, 700, c.dy2);
    EXPECT_TRUE(slur.ReshapeWithUndo(direct()));
    EXPECT_EQ(slur.GetPoint(1), (CArcChunkData::Point{600, c.point1}));
    EXPECT_EQ(slur.GetPoint(2), (CArcChunkData::Point{700, c.point2}));
  }
}

TEST_F(SpannerShapeTest, TheSlurExtensionKeepsItsOffBitBesideThePercentage) {
  CSlurChunkData* slur = Slur(M(0), 0, M(0), 0x8000);
  slur->SetPlaybackExtension(30, false);
  EXPECT_EQ(slur->GetExtension(), 158);
  EXPECT_EQ(slur->GetExtensionPercent(), 30);
  EXPECT_TRUE(slur->IsExtensionOff());
  CSlurChunkData* other = Slur(M(1), 0, M(1), 0x8000);
  other->SetPlaybackExtension(20, true);
  slur->CopyPropertiesFromWithUndo(direct(), *other);
  EXPECT_EQ(slur->GetExtension(), 20);
}

}  // namespace

namespace {

// A marker record whose data id names an object that is not a spanner (a
// damaged file) does not take that object as its data.
TEST(SpannerLinks, AMarkerTakesOnlyASpannerOfItsFamilyAsItsData) {
  CVazWriter writer;
  writer.WriteU32(40), writer.WriteI32(0x1000), writer.WriteU32(7);
  auto read = [&](CLongChunkEnd& marker) {
    CVazReader reader(writer, nullptr);
    marker.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
  };
  CLongChunkEnd marker(1, MakeTag("slu]"));
  read(marker);
  CMeasure measure(7);
  marker.Link(&measure);
  EXPECT_EQ(marker.GetData(), nullptr);
  CHairpinChunkData hairpin(7, 1);
  marker.Link(&hairpin);  // a spanner of another family
  EXPECT_EQ(marker.GetData(), nullptr);
  CSlurChunkData slur(7);
  marker.Link(&slur);
  EXPECT_EQ(marker.GetData(), &slur);
  EXPECT_EQ(slur.GetEndMarker(), &marker);
  EXPECT_TRUE(marker.IsEndMarker());
  // Either side going away leaves the other without a dangling pointer.
  {
    CLongChunkEnd start(2, MakeTag("slu["));
    slur.AttachEnd(&start);
    EXPECT_EQ(slur.GetStartMarker(), &start);
  }
  EXPECT_EQ(slur.GetStartMarker(), nullptr);
  marker.ForgetLinks();
  EXPECT_EQ(slur.GetEndMarker(), nullptr);
}

}  // namespace

// Recognition and the importers delete spanners without an undo history:
// the deletion still has to report that it happened.
TEST_F(SpannerTest, DeletingWithoutAHistoryReportsSuccessAndLeavesTheStaffEmpty) {
  const struct {
    const char* name;
    ChunkTag tag;
    int32_t kind;
  } cases[] = {
      {"slur", MakeTag("slu-"), 0},
      {"hairpin", MakeTag("dyn-"), CDynamicsChunkData::kCrescendo},
      {"crescendo word", MakeTag("cre-"), 1},
  };
  CStaff* staff = Manager().GetStaff(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLongChunkData* spanner = Make<CLongChunkData>(c.tag, c.kind, M(1), 0x1000, M(2), 0x1000);
    ASSERT_NE(spanner, nullptr);
    ASSERT_EQ(staff->GetSpanners().size(), 1u);
    EXPECT_TRUE(spanner->DeleteWithUndo(direct()));
    EXPECT_TRUE(staff->GetSpanners().empty());
  }
}

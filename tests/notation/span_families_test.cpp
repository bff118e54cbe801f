// Gradual tempo and dynamics words, ottava lines, pedal lines with their
// steps, ossia spans and two-note tremolos: what they cover, play and draw,
// their bodies through a save and a load, and their deletion undone byte
// for byte.
#include <gtest/gtest.h>

#include "history/long_chunk_operations.h"
#include "history/undo_history.h"
#include "notation/all8_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/crescendo_chunk.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/ossia_chunk.h"
#include "notation/palette_tools.h"
#include "notation/pedal_chunk_data.h"
#include "notation/tempo_chunk_data.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"
#include "support/test_support.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

using nv::test::AddChord;
using nv::test::AddPart;
using nv::test::Bytes;

// Two staves, four bars 1200 wide with a content offset of 100. Staff 0,
// bar 0 holds chords at 0x1000 (voices 0 and 1) and 0x5000 (voice 0); bar 1
// one at 0x2000 (voice 1).
class SpanFamilies : public nv::test::ScoreTest {
 public:
  SpanFamilies() {
    part = AddPart(score(), 2, 4);
    for (int i = 0; i < 4; ++i) {
      // All bars share one width, so the x origin of a bar is its index times 1200. The drawing
      // tests below step by this number when they lay out one segment after another.
      Manager().GetSystem(i)->SetWidth(1200);
      Manager().GetSystem(i)->SetContentOffset(100);
    }
    // Both chords at 0x1000 belong to one vertical event, a0 being its stem of voice 0 and a1 that
    // of voice 1. The four stems therefore make three events, which the coverage counts below rely
    // on.
    a0 = AddChord(direct, *M(0), 0x1000, 0, 4, {{2}, {4}});
    a1 = AddChord(direct, *M(0), 0x1000, 1, 4, {{-2}});
    b0 = AddChord(direct, *M(0), 0x5000, 0, 4, {{6}});
    c1 = AddChord(direct, *M(1), 0x2000, 1, 4, {{0}});
  }
  CSystemManager& Manager() { return *part->GetSystemManager(); }
  CMeasure* M(int bar, int staff = 0) { return Manager().GetSystem(bar)->GetMeasure(staff); }
  // The document's own manager, whose edits reach the undo history. The tests that undo and redo
  // must use it instead of direct.
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CStaff& S(int staff) { return *Manager().GetStaff(staff); }
  // Looks a span up by id, since an undone deletion may bring it back as another object and make
  // an earlier pointer stale. Gives null if the id is absent or belongs to a span of another type.
  template <typename T>
  T* Find(ObjectId id, int staff = 0) {
    return dynamic_cast<T*>(S(staff).FindLongChunkData(id));
  }

  // The pools outlive the segments that hold records in them.
  ~SpanFamilies() override { doc.SetScore(nullptr); }

  // Carries out edits in the tests that never undo them, including the fixture's own set-up.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  TDisplayItemPool pool;
  THandlePool handles;
  CPart* part = nullptr;
  CStemChunk* a0 = nullptr;
  CStemChunk* a1 = nullptr;
  CStemChunk* b0 = nullptr;
  CStemChunk* c1 = nullptr;
};

TEST_F(SpanFamilies, TempoAndOttavaSpansCoverTheirEventsAndStems) {
  // A tempo change covers every event between its markers, every voice.
  CAccelerandoChunkData* rit = CreateAccelerandoWithUndo(direct, M(0), 0x800, M(1), 0x3000,
                                                         CAccelerandoChunkData::kRitenuto);
  ASSERT_NE(rit, nullptr);
  // Four stems but three events, as a0 and a1 share the one at 0x1000.
  ASSERT_EQ(rit->GetCoveredEvents().size(), 3u);
  EXPECT_EQ(rit->GetFirstCoveredEvent(), a0->GetVe());
  EXPECT_EQ(rit->GetLastCoveredEvent(), c1->GetVe());
  // The link runs both ways: the event lists the spans that cover it, so both sides must change
  // together when either goes away.
  EXPECT_EQ(a0->GetVe()->GetTempoSpans(), std::vector<CTempoChunkData*>{rit});
  // A voice of -1 means that the span applies to all voices.
  EXPECT_EQ(rit->GetVoice(), -1);
  // Start and end in one measure: only the events between them.
  CAccelerandoChunkData* inner = CreateAccelerandoWithUndo(direct, M(0), 0x2000, M(0), 0x6000,
                                                           CAccelerandoChunkData::kAccelerando);
  // The event at 0x1000 lies in the same bar but before the start at 0x2000, so a span within one
  // measure has to compare positions at both ends.
  EXPECT_EQ(inner->GetCoveredEvents(), std::vector<CVerticalEventChunk*>{b0->GetVe()});
  // An event going away leaves the spans that covered it.
  CVerticalEventChunk* last = c1->GetVe();
  // Takes the event at the end of the span out of its bar. The span must drop it from its list by
  // itself, going from three events to two.
  last->DetachFromMeasure(M(1), true, nullptr);
  EXPECT_EQ(rit->GetCoveredEvents().size(), 2u);

  // An ottava of voice 0 shifts only the stems of voice 0.
  CAll8ChunkData* ottava =
      CreateOttavaWithUndo(direct, M(0), 0x800, M(0), 0x7000, CAll8ChunkData::kOctaveDown);
  // A new ottava has no voice of its own yet, so it covers a0, a1 and b0. Setting voice 0 gathers
  // the stems again and lets a1 go.
  EXPECT_EQ(ottava->GetCoveredStems().size(), 3u);
  ottava->SetVoiceWithUndo(direct, 0);
  EXPECT_EQ(ottava->GetCoveredStems(), (std::vector<CStemChunk*>{a0, b0}));
  EXPECT_EQ(a0->GetOctaveShift(), -1);
  EXPECT_EQ(a1->GetOctaveShift(), 0);
  EXPECT_TRUE(ottava->IsLastCoveredEvent(b0->GetVe()));
  // A covered stem deleted leaves the line's list.
  b0->GetVe()->RemoveDurationChunk(b0);
  delete b0;
  EXPECT_EQ(ottava->GetCoveredStems(), std::vector<CStemChunk*>{a0});
  ottava->DeleteWithUndo(direct);
  // The shift is read through the covering line, so deleting the line puts the stem back at its
  // written octave.
  EXPECT_EQ(a0->GetOctaveShift(), 0);
}

TEST_F(SpanFamilies, KindsGiveTheirDefaultsToolsAndDeletionSteps) {
  struct Case {
    ChunkTag tag;
    int32_t kind;
    // Differs from the requested kind only where that kind is unknown to the family: tempo kind 7
    // turns into 3, the accelerando.
    int32_t expectedKind;
    // Default height of the new span. The ottava of kind 6 starts lower than the one of kind 5,
    // and the ossia has a height of its own.
    uint32_t base;
    int32_t tool;
  };
  const Case cases[] = {
      {MakeTag("acc-"), 3, 3, 0x8801000, nv::kToolAccelerando},
      {MakeTag("acc-"), 4, 4, 0x8801000, nv::kToolDecel},
      {MakeTag("acc-"), 9, 9, 0x8801000, nv::kToolRitenuto},
      {MakeTag("acc-"), 7, 3, 0x8801000, nv::kToolAccelerando},
      {MakeTag("cre-"), 1, 1, 0x8801000, nv::kToolCrescendoWord},
      {MakeTag("cre-"), 2, 2, 0x8801000, nv::kToolDecrescendoWord},
      {MakeTag("al8-"), 5, 5, 0x8801000, nv::kToolOttavaAlto},
      {MakeTag("al8-"), 6, 6, 0x87ffa00, nv::kToolOttavaBasso},
      {MakeTag("oss-"), 0, 0, 0x8800400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " kind " << c.kind);
    // Bars 2 and 3 hold no chords, so this also shows that a span can be created with nothing to
    // cover. Reaching over one barline gives it two segments, one for each bar.
    CLongChunkData* span = CreateSpannerWithUndo(direct, c.tag, c.kind, M(2), 0x100, M(3), 0x7000);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->GetKind(), c.expectedKind);
    EXPECT_EQ(span->GetBasePitch(), c.base);
    ASSERT_EQ(span->GetSegments().size(), 2u);
    EXPECT_EQ(span->GetFirstSegment()->GetToolId(), c.tool);
    span->DeleteWithUndo(direct);
    // Each case must leave bar 2 without the family's '[' chunk, or the next case of the same
    // family would start from a bar that is not empty.
    EXPECT_FALSE(M(2)->HasChunkWithTag(CLongChunkData::FamilyTag(c.tag, '[')));
  }
  // An unknown tempo kind plays from 100 to 150.
  CAccelerandoChunkData unknown(1, 0);
  EXPECT_EQ(unknown.GetBeginTempo(), 100);
  EXPECT_EQ(unknown.GetEndTempo(), 150);
}

// The program's options, as the dialogs leave them.
class SpanOptions : public nv::test::ScratchDirTest {
 protected:
  SpanOptions() : ScratchDirTest("span_options") {
    DefineProgramPreferencesTree(options_);
    RegisterProgramOptions(options_);
    // Makes these options the ones the program reads, which may only happen after the tree is
    // defined and the options are registered in it.
    SetProgramOptions(&options_);
  }
  // The program keeps a plain pointer to the options, so it has to be cleared before the member it
  // points to is destroyed.
  ~SpanOptions() override { SetProgramOptions(nullptr); }

  // Declared ahead of the options because they are built on a reference to it. Members are
  // destroyed in reverse order, so the store also outlives them.
  nv::CProfileStore store_{dir_ / "Notevander.conf"};
  IPropertiesOwner options_{store_};
};

TEST_F(SpanOptions, NewWordsTakeTheirVelocitiesAndTempiFromTheOptions) {
  options_.SetSettingInt(nv::opt::kDynamicsSpannerVelocityA, 40);
  options_.SetSettingInt(nv::opt::kDynamicsSpannerVelocityB, 100);
  options_.SetSettingInt(nv::opt::kTempoChange4Begin, 120);
  options_.SetSettingInt(nv::opt::kTempoChange4End, 80);
  struct Case {
    int32_t kind, expectedKind, begin, end;
  };
  // A crescendo runs from velocity A to B, 40 to 100, and a decrescendo takes the same two the
  // other way round. Kinds 0 and 7 are unknown: they become kind 1 but start from fixed velocities
  // of 50 and 105, not from the options.
  const Case words[] = {{1, 1, 40, 100}, {2, 2, 100, 40}, {0, 1, 50, 105}, {7, 1, 50, 105}};
  for (const Case& c : words) {
    SCOPED_TRACE(c.kind);
    CCrescendoChunkData word(1, c.kind);
    EXPECT_EQ(word.GetKind(), c.expectedKind);
    EXPECT_EQ(word.GetBeginVelocity(), c.begin);
    EXPECT_EQ(word.GetEndVelocity(), c.end);
    EXPECT_EQ(word.GetVoice(), -1);
  }
  CAccelerandoChunkData decel(1, CAccelerandoChunkData::kDeceleration);
  // The tempi come from the pair of settings numbered like the kind, here 4.
  EXPECT_EQ(decel.GetBeginTempo(), 120);
  EXPECT_EQ(decel.GetEndTempo(), 80);
}

TEST_F(SpanFamilies, PedalStepsSendSustainEventsByTheirPlaceInTheLine) {
  CLongPedalChunkData* line =
      CreatePedalLineWithUndo(direct, CLongPedalChunkData::kNotchedLine, M(0), 0x800, M(2), 0x4000);
  ASSERT_NE(line, nullptr);
  // Creating the line also creates a step at each end, which is enough to make it complete. Its
  // three segments are those of bars 0, 1 and 2.
  ASSERT_EQ(line->GetSteps().size(), 2u);
  EXPECT_TRUE(line->IsComplete());
  EXPECT_EQ(line->GetSegments().size(), 3u);
  // A step added between the two becomes the middle one.
  CLongPedalStepChunk* middle = CreatePedalStepWithUndo(direct, M(1), 0x1000, line);
  ASSERT_NE(middle, nullptr);
  ASSERT_EQ(line->GetSteps().size(), 3u);
  // The steps are kept in the order of their place in the score, not of their creation: the newest
  // one comes second.
  EXPECT_EQ(line->GetSteps()[1], middle);
  struct Case {
    const CLongPedalStepChunk* step;
    std::vector<int32_t> voices, values;
  };
  // Each step sends its values to the four voices in turn. The first sends 0 then 127, which
  // presses the pedal, the last only 0, which lifts it, and the middle one 0, 0, 127, which lifts
  // and presses again. That makes 2 * 4 = 8, 3 * 4 = 12 and 4 events.
  const Case cases[] = {
      {line->GetSteps()[0], {0, 0, 1, 1, 2, 2, 3, 3}, {0, 127, 0, 127, 0, 127, 0, 127}},
      {middle, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 0, 127, 0, 0, 127, 0, 0, 127, 0, 0, 127}},
      {line->GetSteps()[2], {0, 1, 2, 3}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step->GetId());
    ASSERT_EQ(c.step->GetEventCount(), static_cast<int32_t>(c.voices.size()));
    for (int32_t n = 0; n < c.step->GetEventCount(); ++n) {
      EXPECT_EQ(c.step->GetEventVoice(n), c.voices[static_cast<size_t>(n)]) << n;
      EXPECT_EQ(c.step->GetValue(n), c.values[static_cast<size_t>(n)]) << n;
      // Controller 64 is the MIDI sustain pedal.
      EXPECT_EQ(c.step->GetController(n), 64);
      // All events of a step share one time, so only their order keeps a release ahead of the
      // press that follows it.
      EXPECT_EQ(c.step->GetTime(n), c.step->GetTimeInBar());
    }
  }
  // A step without a line sends nothing.
  CLongPedalStepChunk loose(99);
  EXPECT_EQ(loose.GetEventCount(), 0);

  // The notched line draws a notch at the middle step only; the segment of
  // the middle bar holds it.
  const CLongPedalChunk* segment = static_cast<CLongPedalChunk*>(line->GetSegments()[1]);
  ASSERT_EQ(segment->GetSteps().size(), 1u);
  nv::test::CRecordingPainter painter;
  std::vector<int32_t> list;
  line->GetSegments()[1]->CreateDisplayItems(pool, 0, 600, list, 0);
  const TDisplayListItem& item = *pool.Get(list.front());
  EXPECT_EQ(item.top, static_cast<int32_t>(CLongPedalChunkData::kDefaultBaseHeight));
  line->GetSegments()[1]->Draw(painter, item, 0, nullptr);
  // The painter gets the notch relative to the start of the segment, not as a position on the
  // page.
  const int32_t notch = middle->GetStepX() - segment->GetStartX();
  // One push, the line itself and one pop, so the call to examine is at index 1.
  ASSERT_EQ(painter.calls.size(), 3u);
  EXPECT_NE(painter.calls[1].find("changes " + std::to_string(notch)), std::string::npos)
      << painter.calls[1];
  // The plain line draws no notches.
  CLongPedalChunkData* plain =
      CreatePedalLineWithUndo(direct, CLongPedalChunkData::kPlainLine, M(0), 0, M(2), 0x100);
  // Gives the plain line a middle step as well, at the same place as the notched one, so that the
  // missing notch is due to the kind and not to a missing step.
  CreatePedalStepWithUndo(direct, M(1), 0x1000, plain);
  painter.calls.clear();
  plain->GetSegments()[1]->Draw(painter, item, 0, nullptr);
  EXPECT_EQ(painter.calls[1].find("changes"), std::string::npos);
  // The notched tool adds steps to a notched line only.
  EXPECT_TRUE(
      line->GetFirstSegment()->AcceptsTool(chunk_tools::kInsertMode, nv::kToolPedalNotchedLine, 0));
  EXPECT_FALSE(plain->GetFirstSegment()->AcceptsTool(chunk_tools::kInsertMode,
                                                     nv::kToolPedalNotchedLine, 0));

  // Deleting the line takes its steps out of their measures.
  const ObjectId middleId = middle->GetId();
  line->DeleteWithUndo(direct);
  EXPECT_EQ(M(1)->FindChunkById(middleId), nullptr);
  // The other line also has a step at 0x1000 in bar 1. Its three steps must survive, as a line
  // removes only those it owns.
  EXPECT_EQ(plain->GetSteps().size(), 3u);
}

TEST_F(SpanFamilies, PedalHandlesSetTheHeightsAndMoveTheirStep) {
  CLongPedalChunkData* line =
      CreatePedalLineWithUndo(direct, CLongPedalChunkData::kNotchedLine, M(0), 0x800, M(0), 0x7000);
  CLongPedalStepChunk* middle = CreatePedalStepWithUndo(direct, M(0), 0x4000, line);
  CLongPedalStepChunk* first = line->GetSteps().front();
  std::vector<int32_t> items;
  line->GetFirstSegment()->CreateDisplayItems(pool, 0, 600, items, 0);
  std::vector<int32_t> list;
  line->GetFirstSegment()->CreateHandles(handles, list, *pool.Get(items.front()));
  // Two at each end, one in the middle.
  ASSERT_EQ(list.size(), 5u);
  const TDragHandle upper = *handles.Get(list[1]);
  // The base height is the lower edge of the line and the extra value its extent above that. The
  // upper handle sits at their sum and the centre one halfway.
  EXPECT_EQ(upper.y, static_cast<int32_t>(line->GetBasePitch()) + line->GetExtraValue());
  const TDragHandle lower = *handles.Get(list[0]);
  const TDragHandle centre = *handles.Get(list[2]);
  EXPECT_EQ(centre.y, static_cast<int32_t>(line->GetBasePitch()) + line->GetExtraValue() / 2);

  const MeasurePos at = first->GetPosition();
  // Keeping x as it was isolates the vertical part of the drag: the upper handle adds 512 to the
  // extra value and leaves the base where it is.
  first->ApplyHandleDrag(upper, upper.x, upper.y + 512, direct);
  EXPECT_EQ(line->GetExtraValue(), CLongPedalChunkData::kDefaultExtraValue + 512);
  EXPECT_EQ(line->GetBasePitch(), CLongPedalChunkData::kDefaultBaseHeight);
  // The lower handle moves the base by -256. The extra value is not adjusted to make up for it, as
  // the check after the last drag shows.
  first->ApplyHandleDrag(lower, lower.x, lower.y - 256, direct);
  EXPECT_EQ(line->GetBasePitch(), CLongPedalChunkData::kDefaultBaseHeight - 256);
  const uint32_t base = line->GetBasePitch();
  // A middle step can only be moved sideways, so a drag of 2000 straight up must change neither
  // height.
  middle->ApplyHandleDrag(centre, centre.x, centre.y + 2000, direct);
  EXPECT_EQ(line->GetBasePitch(), base);
  EXPECT_EQ(line->GetExtraValue(), CLongPedalChunkData::kDefaultExtraValue + 512);
  // Vertical drags leave the step itself in place, though the same call would also handle a change
  // of x.
  EXPECT_EQ(first->GetPosition(), at);
}

TEST_F(SpanFamilies, OssiaEndsSnapToTheBarEdgesAndKeepTheirOrder) {
  struct Case {
    MeasurePos start, end;
    int endBar;
    MeasurePos expectedStart, expectedEnd;
  };
  // Positions near a bar edge snap to it: 1000 becomes 0 and 31500 becomes 0x7fff, while 1638 and
  // 31130 are far enough away to stay. Ends given in reverse within one bar are swapped and moved
  // one unit outward, so 0x3000 and 0x2000 become 0x1fff and 0x3001.
  const Case cases[] = {
      {1000, 31500, 1, 0, 0x7fff},
      {1638, 31130, 1, 1638, 31130},
      {0x3000, 0x2000, 0, 0x1fff, 0x3001},
      {1000, 2000, 0, 0, 2000},
      {0x2000, 31200, 0, 0x2000, 0x7fff},
      // Both ends snapped to one edge stay inside the bar, in order.
      {1000, 1200, 0, 0, 1},
      {31200, 31300, 0, 0x7ffe, 0x7fff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    COssiaChunkData* ossia = CreateOssiaWithUndo(direct, M(0, 1), c.start, M(c.endBar, 1), c.end);
    ASSERT_NE(ossia, nullptr);
    ossia->NormalizeEndsWithUndo(direct);
    EXPECT_EQ(ossia->GetStartMarker()->GetPosition(), c.expectedStart);
    EXPECT_EQ(ossia->GetEndMarker()->GetPosition(), c.expectedEnd);
    // Every case uses the same bars of staff 1, so the span is removed before the next one is
    // made.
    ossia->DeleteWithUndo(direct);
  }
  // Ends at the bar edges cover the whole bars, whatever the markers' x.
  COssiaChunkData* ossia = CreateOssiaWithUndo(direct, M(1, 1), 0, M(1, 1), 0x7fff);
  ASSERT_EQ(ossia->GetSegments().size(), 1u);
  // A marker at position 0 would otherwise lie at the content offset of 100. The segment has to
  // begin at 0 and end at the full bar width instead.
  EXPECT_EQ(ossia->GetFirstSegment()->GetStartX(), 0);
  EXPECT_EQ(ossia->GetFirstSegment()->GetEndX(), M(1, 1)->GetBarWidth());
  ossia->SetBasePitchWithUndo(direct, 0x8801000);
  // An ossia has a fixed height: the request for another one is ignored without an error.
  EXPECT_EQ(ossia->GetBasePitch(), 0x8800400u);
  std::vector<int32_t> list;
  ossia->GetFirstSegment()->CreateDisplayItems(pool, 50, 600, list, 0);
  const TDisplayListItem& item = *pool.Get(list.front());
  EXPECT_EQ(item.left, 50);
  EXPECT_EQ(item.right, 50 + M(1, 1)->GetBarWidth());
  EXPECT_TRUE(ossia->GetFirstSegment()->AcceptsTool(chunk_tools::kSelectMode, 0, 0));
  // The same select mode is refused once the last argument is non-zero, so a secondary hit does
  // not pick the ossia, and group deletion passes it by as well.
  EXPECT_FALSE(ossia->GetFirstSegment()->AcceptsTool(chunk_tools::kSelectMode, 0, 1));
  EXPECT_FALSE(ossia->GetFirstSegment()->AcceptsTool(chunk_tools::kDeleteByGroupMode, 0, 0));
}

TEST_F(SpanFamilies, AnOssiaStaffShowsTheMeasuresItsSpansReach) {
  CPart* withOssia = AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 3);
  CSystemManager& m = *withOssia->GetSystemManager();
  CStaff& ossiaStaff = *m.GetStaff(0);
  // Always staff 0, the ossia staff. The normal staff below it is touched only by the last check.
  auto measure = [&](int bar) { return m.GetSystem(bar)->GetMeasure(0); };
  nv::test::AddClef(*measure(0), 0, CClefChunk::kBass);
  AddChord(direct, *measure(0), 0x2000, 0, 4, {{2}});
  // Hidden beforehand, so that the update itself has to show it. Bars 0 and 1 go the other way,
  // from shown to hidden.
  measure(2)->SetShown(false);
  COssiaChunkData* span = CreateOssiaWithUndo(direct, measure(2), 0, measure(2), 0x7fff);
  ASSERT_NE(span, nullptr);
  // The result is true while a span keeps part of the staff in view and false once the last one is
  // deleted. A normal staff gives true although it has no ossia span.
  EXPECT_TRUE(ossiaStaff.UpdateOssiaMeasures(direct));
  EXPECT_FALSE(measure(0)->IsShown());
  EXPECT_FALSE(measure(1)->IsShown());
  EXPECT_TRUE(measure(2)->IsShown());
  // Only the clef stays in a measure the ossia no longer shows.
  ASSERT_EQ(measure(0)->GetChunks().size(), 1u);
  EXPECT_EQ(measure(0)->GetChunks().front()->GetTag(), tags::kClef);
  span->DeleteWithUndo(direct);
  EXPECT_FALSE(ossiaStaff.UpdateOssiaMeasures(direct));
  EXPECT_FALSE(measure(2)->IsShown());
  EXPECT_TRUE(m.GetStaff(1)->UpdateOssiaMeasures(direct));
}

TEST_F(SpanFamilies, TremoloBarsHangFromTheStemEndsAndHalveTheStems) {
  CStemChunk* d0 = AddChord(direct, *M(1), 0x4000, 0, 4, {{8}});
  // The stems stand in neighbouring bars, so the tremolo crosses a barline and needs two segments.
  // Both are of voice 0, which the tremolo takes over.
  CLongTremoloChunkData* tremolo = CreateTremoloWithUndo(direct, b0, d0);
  ASSERT_NE(tremolo, nullptr);
  EXPECT_EQ(tremolo->GetFirstStem(), b0);
  EXPECT_EQ(tremolo->GetSecondStem(), d0);
  EXPECT_EQ(b0->GetLongTremolo(), tremolo);
  EXPECT_TRUE(b0->IsLongTremoloStart());
  // The links are not symmetrical: b0 is marked as the start, and d0 finds its partner through the
  // tremolo they share.
  EXPECT_EQ(d0->GetLongTremoloPartner(), b0);
  EXPECT_EQ(tremolo->GetVoice(), 0);
  EXPECT_FALSE(tremolo->IsHidden());
  ASSERT_EQ(tremolo->GetSegments().size(), 2u);
  EXPECT_EQ(tremolo->GetSegments()[0]->GetStartX(), b0->GetStemX(-1));
  EXPECT_EQ(tremolo->GetSegments()[1]->GetEndX(), d0->GetStemX(-1));
  tremolo->SetParamWithUndo(direct, CLongTremoloChunkData::kBarCountParam, 3);
  EXPECT_EQ(tremolo->GetParam(CLongTremoloChunkData::kBarCountParam), 3);

  // Stem directions set the ends the bars run between and where they hang.
  struct Case {
    int32_t firstHeight, secondHeight;
    bool below;
  };
  // A positive height is a stem pointing up, whose end is the top position, and a negative one
  // ends at the bottom. Two stems up give bars that are drawn downward, two stems down give bars
  // drawn upward. With mixed stems the third row follows the first stem, so the bars are not
  // below.
  const Case cases[] = {{1792, 1792, false}, {-1792, -1792, true}, {1792, -1792, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstHeight << " " << c.secondHeight);
    b0->SetStemHeight(c.firstHeight);
    d0->SetStemHeight(c.secondHeight);
    // The ends are worked out during layout, so they have to be refreshed after the stem heights
    // change and before anything reads them.
    tremolo->LayoutSegments();
    EXPECT_EQ(tremolo->GetFirstEnd(),
              c.firstHeight > 0 ? b0->GetTopPosition() : b0->GetBottomPosition());
    EXPECT_EQ(tremolo->GetSecondEnd(),
              c.secondHeight < 1 ? d0->GetBottomPosition() : d0->GetTopPosition());
    EXPECT_EQ(tremolo->AreBarsBelow(), c.below);
    nv::test::CRecordingPainter painter;
    std::vector<int32_t> list;
    // The second segment belongs to bar 1 and is laid out at that bar's origin, 1200.
    tremolo->GetSegments()[1]->CreateDisplayItems(pool, 1200, 600, list, 0);
    const TDisplayListItem& item = *pool.Get(list.front());
    tremolo->GetSegments()[1]->Draw(painter, item, 0, nullptr);
    ASSERT_EQ(painter.calls.size(), 3u);
    // Each piece describes the tremolo as a whole and then the stretch it may fill. Taking the
    // width before this segment off the item's left edge leads back to where the bars begin in the
    // previous bar, which keeps the slope continuous across the barline.
    const std::string expected =
        "tremolo 3 length " + std::to_string(tremolo->GetTotalWidth()) + " rise " +
        std::to_string(tremolo->GetSecondEnd() - tremolo->GetFirstEnd()) + " from " +
        std::to_string(item.left - tremolo->GetSegments()[1]->GetBeforeWidth()) + " in " +
        std::to_string(item.left) + ".." + std::to_string(item.right) + " at " +
        std::to_string(static_cast<uint32_t>(tremolo->GetFirstEnd())) +
        (c.below ? " upward" : " downward");
    EXPECT_EQ(painter.calls[1], expected);
  }
  // A stem going away leaves the tremolo incomplete and hidden.
  d0->GetVe()->RemoveDurationChunk(d0);
  delete d0;
  EXPECT_EQ(tremolo->GetSecondStem(), nullptr);
  EXPECT_FALSE(tremolo->IsComplete());
  EXPECT_TRUE(tremolo->IsHidden());
  // Deletion has to work with one stem missing and still clear the link held by the other.
  tremolo->DeleteWithUndo(direct);
  EXPECT_EQ(b0->GetLongTremolo(), nullptr);
}

TEST_F(SpanFamilies, WordsAndLinesDrawTheirPieceOfTheSpan) {
  CCrescendoChunkData* cresc =
      CreateCrescendoWithUndo(direct, M(0), 0x800, M(1), 0x4000, CDynamicsChunkData::kDiminuendo);
  CAll8ChunkData* ottava =
      CreateOttavaWithUndo(direct, M(0), 0x800, M(1), 0x4000, CAll8ChunkData::kOctaveUp);
  CAccelerandoChunkData* accel = CreateAccelerandoWithUndo(direct, M(0), 0x800, M(1), 0x4000, 4);
  // The three families are given the same ends, so one set of expectations serves them all.
  for (CLongChunkData* span :
       {static_cast<CLongChunkData*>(cresc), static_cast<CLongChunkData*>(ottava),
        static_cast<CLongChunkData*>(accel)}) {
    nv::test::CRecordingPainter painter;
    int32_t x0 = 0;
    for (CLongChunk* segment : span->GetSegments()) {
      std::vector<int32_t> list;
      segment->CreateDisplayItems(pool, x0, 600, list, 0);
      segment->Draw(painter, *pool.Get(list.front()), 0x1000, nullptr);
      // Moves on to the next bar's origin, since the segments are laid out side by side in one
      // coordinate system.
      x0 += 1200;
    }
    // Two segments with a push, a drawing call and a pop each, which puts the drawing calls at
    // indices 1 and 4.
    ASSERT_EQ(painter.calls.size(), 6u);
    SCOPED_TRACE(painter.calls[1] + " / " + painter.calls[4]);
    const CLongChunk* first = span->GetSegments()[0];
    const CLongChunk* second = span->GetSegments()[1];
    // Both pieces name the same whole span: its start on the first line
    // and its end (with the handle offset) on the second.
    const int32_t start = first->GetStartX();
    // The second bar begins at 1200, and the handle offset is nine eighths of the size passed to
    // the layout: 9 * 600 / 8 = 675.
    const int32_t end = 1200 + second->GetEndX() + (9 * 600) / 8;
    const std::string whole = std::to_string(start) + ".." + std::to_string(end);
    EXPECT_NE(painter.calls[1].find(whole), std::string::npos);
    EXPECT_NE(painter.calls[4].find(whole), std::string::npos);
  }
  nv::test::CRecordingPainter painter;
  std::vector<int32_t> list;
  ottava->GetSegments()[1]->CreateDisplayItems(pool, 1200, 600, list, 0);
  ottava->GetSegments()[1]->Draw(painter, *pool.Get(list.front()), 0, nullptr);
  // A search with rfind from position 0 can only match at the very beginning, so this tests the
  // prefix of the call.
  EXPECT_EQ(painter.calls[1].rfind("ottava ", 0), 0u) << "only the first piece shows the word";
}

// Every setting of every family set away from its defaults.
class SpanBodies : public SpanFamilies {
 public:
  SpanBodies() {
    nv::test::NameStaves(score());
    // The spans of staff 0 are created in the order in which the round-trip test finds them by
    // index: ritenuto, decrescendo, ottava, pedal, tremolo. Adding or moving one here shifts those
    // indices.
    rit = CreateAccelerandoWithUndo(direct, M(0), 0x800, M(1), 0x3000,
                                    CAccelerandoChunkData::kRitenuto);
    rit->SetBeginTempo(132);
    rit->SetEndTempo(61);
    rit->SetBasePitch(0x8801300);
    rit->SetHidden(true);
    decresc =
        CreateCrescendoWithUndo(direct, M(0), 0x400, M(2), 0x100, CDynamicsChunkData::kDiminuendo);
    // Narrows the word to voice 1, so of the chords in its reach only a1 and c1 remain, the two
    // stems expected after loading.
    decresc->SetVoice(1);
    decresc->SetBeginVelocity(99);
    decresc->SetEndVelocity(12);
    decresc->SetBasePitch(0x87ff800);
    decresc->SetHidden(true);
    ottava = CreateOttavaWithUndo(direct, M(1), 0x100, M(3), 0x200, CAll8ChunkData::kOctaveDown);
    ottava->SetVoice(2);
    ottava->SetBasePitch(0x87ff400);
    ottava->SetHidden(true);
    pedal = CreatePedalLineWithUndo(direct, CLongPedalChunkData::kNotchedLine, M(0), 0x100, M(2),
                                    0x2000);
    // Adds a third step between the two ends, so the saved line holds more than the steps it was
    // created with.
    CreatePedalStepWithUndo(direct, M(1), 0x3400, pedal);
    pedal->SetBasePitch(0x87fe800);
    pedal->SetExtraValue(3000);
    pedal->SetHidden(true);
    ossia = CreateOssiaWithUndo(direct, M(1, 1), 0, M(2, 1), 0x7fff);
    ossia->SetHidden(true);
    // Joins two stems of the same voice in one bar, unlike the tremolo above that crosses a
    // barline.
    tremolo = CreateTremoloWithUndo(direct, a0, b0);
    tremolo->SetParam(CLongTremoloChunkData::kBarCountParam, 3);
  }

  CAccelerandoChunkData* rit = nullptr;
  CCrescendoChunkData* decresc = nullptr;
  CAll8ChunkData* ottava = nullptr;
  CLongPedalChunkData* pedal = nullptr;
  COssiaChunkData* ossia = nullptr;
  CLongTremoloChunkData* tremolo = nullptr;
};

TEST_F(SpanBodies, EveryBodyRoundTripsByteExactly) {
  const Bytes saved = nv::test::SaveBytes(score());
  const Bytes once = nv::test::Resave<nv::test::CTestDocument>(saved);
  ASSERT_FALSE(once.empty());
  // The second and third generation are compared byte by byte, whereas the first save is only held
  // to the same size. The fields checked below cover what two equal files could still both have
  // lost.
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");
  EXPECT_EQ(once.size(), saved.size());

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  CSystemManager& m = *loaded->GetParts().at(0)->GetSystemManager();
  const auto& spanners = m.GetStaff(0)->GetSpanners();
  // Staff 0 has five spans. The ossia is stored with staff 1 and is looked up there.
  ASSERT_EQ(spanners.size(), 5u);
  auto* r = dynamic_cast<CAccelerandoChunkData*>(spanners[0]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetKind(), CAccelerandoChunkData::kRitenuto);
  EXPECT_EQ(r->GetBeginTempo(), 132);
  EXPECT_EQ(r->GetEndTempo(), 61);
  EXPECT_EQ(r->GetBasePitch(), 0x8801300u);
  EXPECT_TRUE(r->IsHidden());
  // The covered events are found again after loading, as is shown by all three being present in
  // the new document.
  EXPECT_EQ(r->GetCoveredEvents().size(), 3u);
  EXPECT_EQ(r->GetFirstSegment()->GetToolId(), CAccelerandoChunk::kRitenutoTool);
  auto* d = dynamic_cast<CCrescendoChunkData*>(spanners[1]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetKind(), CDynamicsChunkData::kDiminuendo);
  EXPECT_EQ(d->GetVoice(), 1);
  EXPECT_EQ(d->GetBeginVelocity(), 99);
  EXPECT_EQ(d->GetEndVelocity(), 12);
  EXPECT_EQ(d->GetCoveredStems().size(), 2u);
  auto* o = dynamic_cast<CAll8ChunkData*>(spanners[2]);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetKind(), CAll8ChunkData::kOctaveDown);
  EXPECT_EQ(o->GetVoice(), 2);
  EXPECT_EQ(o->GetBasePitch(), 0x87ff400u);
  auto* p = dynamic_cast<CLongPedalChunkData*>(spanners[3]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetKind(), CLongPedalChunkData::kNotchedLine);
  EXPECT_EQ(p->GetExtraValue(), 3000);
  ASSERT_EQ(p->GetSteps().size(), 3u);
  EXPECT_EQ(p->GetSteps()[1]->GetPosition(), 0x3400);
  // Twelve events are what a step in the middle of a line sends. A step that had lost its line
  // would send none, so this also proves the link was restored.
  EXPECT_EQ(p->GetSteps()[1]->GetEventCount(), 12);
  EXPECT_EQ(p->GetSegments().size(), 3u);
  auto* t = dynamic_cast<CLongTremoloChunkData*>(spanners[4]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBarCount(), 3);
  ASSERT_NE(t->GetFirstStem(), nullptr);
  ASSERT_NE(t->GetSecondStem(), nullptr);
  // The stems must point back at the loaded tremolo, not merely be named by it.
  EXPECT_EQ(t->GetFirstStem()->GetLongTremolo(), t);
  EXPECT_EQ(t->GetSecondStem()->GetLongTremoloPartner(), t->GetFirstStem());
  ASSERT_EQ(m.GetStaff(1)->GetSpanners().size(), 1u);
  auto* s = dynamic_cast<COssiaChunkData*>(m.GetStaff(1)->GetSpanners()[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsHidden());
  EXPECT_EQ(s->GetSegments().size(), 2u);
}

TEST_F(SpanBodies, DeletingEachSpanIsUndoneByteForByte) {
  // Collected up front, because each undo may replace the objects that the fixture's pointers
  // refer to. From here on the spans are found by id.
  const ObjectId ids[] = {rit->GetId(), decresc->GetId(), ottava->GetId(), pedal->GetId(),
                          tremolo->GetId()};
  for (ObjectId id : ids) {
    SCOPED_TRACE(TagToString(Find<CLongChunkData>(id)->GetTag()));
    CheckUndoRedo("delete", [&] { Find<CLongChunkData>(id)->DeleteWithUndo(manager()); });
    // Undone, the span is there again under its id.
    ASSERT_NE(Find<CLongChunkData>(id), nullptr);
  }
  const ObjectId ossiaId = ossia->GetId();
  // The ossia lives on staff 1, so the lookup needs the staff as well as the id.
  CheckUndoRedo("delete an ossia",
                [&] { Find<COssiaChunkData>(ossiaId, 1)->DeleteWithUndo(manager()); });
  // Removes the middle step alone. The line stays, and undoing has to put the step back between
  // its neighbours.
  CheckUndoRedo("delete a pedal step", [&] {
    Find<CLongPedalChunkData>(ids[3])->GetSteps()[1]->DeleteWithUndo(manager());
  });
  CheckUndoRedo("change tempi",
                [&] { Find<CAccelerandoChunkData>(ids[0])->SetTempiWithUndo(manager(), 90, 45); });
  CheckUndoRedo("insert a pedal line", [&] {
    CreatePedalLineWithUndo(manager(), CLongPedalChunkData::kPlainLine, M(3), 0, M(3), 0x6000);
  });
  CheckUndoRedo("insert a tremolo", [&] { CreateTremoloWithUndo(manager(), a1, c1); });
  CheckUndoRedo("change the tremolo bars",
                [&] { Find<CLongTremoloChunkData>(ids[4])->SetParamWithUndo(manager(), 2, 4); });
  CheckUndoRedo("insert an ottava", [&] {
    CreateOttavaWithUndo(manager(), M(2), 0, M(3), 0x100, CAll8ChunkData::kOctaveUp);
  });

  // A deleted ritenuto comes back as a ritenuto with its tempi and height.
  manager().Begin(1);
  Find<CAccelerandoChunkData>(ids[0])->DeleteWithUndo(manager());
  manager().End();
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  const CAccelerandoChunkData* back = Find<CAccelerandoChunkData>(ids[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetKind(), CAccelerandoChunkData::kRitenuto);
  EXPECT_EQ(back->GetBeginTempo(), 132);
  EXPECT_EQ(back->GetBasePitch(), 0x8801300u);
}

TEST(SpanBodyFields, OldFilesAndFieldsReadAsStored) {
  // A deceleration record with tempi 120/80.
  CVazWriter writer;
  // Three ids and one byte come first in each of the bodies built in this test. What follows
  // depends on the family.
  for (uint32_t id : {7u, 0u, 0u}) writer.WriteU32(id);
  writer.WriteU8(0);
  // Height, kind, begin tempo and end tempo, in that order. The height takes four bytes and the
  // others two each.
  writer.WriteU32(0x8801200);
  writer.WriteU16(4);
  writer.WriteU16(120);
  writer.WriteU16(80);
  // Built with kind 0, so a result of deceleration can only have come from the body.
  CAccelerandoChunkData decel(1, 0);
  {
    CVazReader reader(writer, nullptr);
    decel.ReadBody(reader);
    EXPECT_FALSE(reader.Failed());
  }
  EXPECT_EQ(decel.GetKind(), CAccelerandoChunkData::kDeceleration);
  EXPECT_EQ(decel.GetBeginTempo(), 120);
  EXPECT_EQ(decel.GetEndTempo(), 80);
  // The segment asks its data for the kind, so the tool follows what was read without being stored
  // separately.
  EXPECT_EQ(CAccelerandoChunk(2, &decel).GetToolId(), CAccelerandoChunk::kDecelerationTool);

  // A crescendo word of version 523 has no voice byte.
  CVazWriter old;
  for (uint32_t id : {7u, 0u, 0u}) old.WriteU32(id);
  old.WriteU8(0);
  // Here the kind comes before the height, and the velocities take one byte each.
  old.WriteU32(2);
  old.WriteU32(0x8801000);
  old.WriteU8(90);
  old.WriteU8(30);
  CCrescendoChunkData word(1, 1);
  // Set to something other than -1, so the check shows that reading an old body resets the voice
  // and does not just leave it alone.
  word.SetVoice(2);
  CVazReader reader(old, nullptr);
  // Must come before ReadBody, which decides by the version whether a voice byte is present. With
  // a current version it would expect a byte that this body lacks.
  reader.SetVersion(vaz::kDynamicsSpanVoice - 1);
  word.ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(word.GetVoice(), -1);
  EXPECT_EQ(word.GetKind(), 2);
  EXPECT_EQ(word.GetBeginVelocity(), 90);
  EXPECT_EQ(word.GetEndVelocity(), 30);

  // A pedal body naming more steps than it holds fails without allocating.
  CVazWriter pedal;
  for (uint32_t id : {7u, 0u, 0u}) pedal.WriteU32(id);
  pedal.WriteU8(0);
  pedal.WriteU16(8);
  pedal.WriteU32(0x87ff000);
  pedal.WriteU32(2304);
  // A count of 60000 with no ids after it. The reader has to fail when the data runs out, and the
  // line must end up with no ids rather than a list sized by the count.
  pedal.WriteU16(60000);
  CLongPedalChunkData line(1, 0);
  CVazReader truncated(pedal, nullptr);
  line.ReadBody(truncated);
  EXPECT_TRUE(truncated.Failed());
  EXPECT_EQ(line.GetExtraIdCount(), 0);
}

}  // namespace

// The result managers and the page localiser: ownership of what a page
// found, sorting and emission by stave, index limits, stave slots, region
// lookups, and the chords the note stages write into the page score.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/loc_mgr_rest.h"
#include "recognition/staffsigns/arpeggio_collector.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace nv {
namespace {

using namespace recognition;

// A manager that records what it emits, with the staff the cursor held.
class CRecordingMgr : public CLocMgr {
 public:
  void EmitItem(int i, CScoreBuilder& builder, int slot) override {
    emitted.emplace_back(GetItem(i)->stave, GetItem(i)->rect.left);
    cursorStaves.push_back(builder.GetCursorStaveIndex(slot));
  }
  // Items that count their own destruction.
  struct TCounted : TLocMgrData {
    explicit TCounted(int* count) : destroyed(count) {}
    ~TCounted() override { ++*destroyed; }
    int* destroyed;
  };
  void AddCounted(int* count) { Append(std::make_unique<TCounted>(count)); }

  std::vector<std::pair<int, int>> emitted;
  std::vector<int> cursorStaves;
};

TEST(ResultManagers, ItemsAreEmittedByStaveRightToLeftIntoTheirOwnStaff) {
  test::BuilderFixture fixture;
  fixture.Build({test::Stave(300, 20, true), test::Stave(500, 20, false)});
  CRecordingMgr manager;
  manager.EmitAll(*fixture.builder, 0);
  EXPECT_TRUE(manager.emitted.empty());
  for (const auto& [stave, left] :
       std::vector<std::pair<int, int>>{{1, 400}, {0, 300}, {5, 900}, {0, 800}, {1, 700}})
    manager.AddItem(stave, CRect(left, 0, left + 10, 10), 0);
  // The cursor stands on stave 1 when the items of stave 5, which has no
  // staff, come: they are left out rather than written into stave 1.
  manager.EmitAll(*fixture.builder, 0);
  EXPECT_EQ(manager.emitted,
            (std::vector<std::pair<int, int>>{{0, 800}, {0, 300}, {1, 700}, {1, 400}}));
  EXPECT_EQ(manager.cursorStaves, (std::vector<int>{0, 0, 1, 1}));
}

TEST(ResultManagers, OnlyAKeyMarkedCourtesyIsEmittedAsOne) {
  test::BuilderFixture fixture;
  fixture.Build({test::Stave(300, 20, false), test::Stave(600, 20, false)});
  CLocMgrKeySign keys;
  TShortRect first[2], second[2];
  first[0].Set(250, 300, 258, 330);
  first[1].Set(262, 310, 270, 340);
  second[0].Set(250, 600, 258, 630);
  second[1].Set(262, 610, 270, 640);
  keys.AddKeySignature(0, false, 2, first);
  keys.AddKeySignature(1, true, 2, second);
  // A stave without a key has nothing to mark.
  EXPECT_FALSE(keys.MarkCourtesy(2));
  EXPECT_TRUE(keys.MarkCourtesy(1));
  keys.EmitAll(*fixture.builder, 0);
  std::vector<std::pair<int, bool>> emitted;  // kind, courtesy
  for (const CSystem* bar : fixture.Part().GetSystemManager()->GetSystems())
    for (int k = 0; k < bar->GetSlotCount(); ++k)
      if (const CMeasure* measure = bar->GetMeasure(k); measure && measure->OwnsKeySignature())
        emitted.emplace_back(measure->GetKeySignature()->GetKind(),
                             measure->GetKeySignature()->IsCourtesy());
  EXPECT_EQ(emitted, (std::vector<std::pair<int, bool>>{{0x80, false}, {0x20, true}}));
}

TEST(ResultManagers, AKeyChangeIsDroppedFromItsStaveAlone) {
  CLocMgrKeySign keys;
  const auto key = [&](int stave, int left) {
    TShortRect accidental;
    accidental.Set(left, 300, left + 8, 330);
    keys.AddKeySignature(stave, true, 1, &accidental);
  };
  key(0, 100);  // the key at the stave start
  key(1, 700);
  key(0, 700);  // a change after a barline at 690
  key(0, 900);
  EXPECT_FALSE(keys.RemoveFrom(2, 0));
  EXPECT_TRUE(keys.RemoveFrom(0, 690));
  std::vector<std::pair<int, int>> left;  // stave, left edge
  for (const TLocMgrData& item : keys.Items()) left.emplace_back(item.stave, item.rect.left);
  EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{0, 100}, {1, 700}, {0, 900}}));
  EXPECT_TRUE(keys.RemoveFrom(0, 690));
  EXPECT_FALSE(keys.RemoveFrom(0, 690));
  EXPECT_EQ(keys.GetCount(), 2);
}

TEST(ResultManagers, ManagersOwnTheirItems) {
  int destroyed = 0;
  {
    CRecordingMgr manager;
    for (int i = 0; i < 3; ++i) manager.AddCounted(&destroyed);
    manager.RemoveAt(1);
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 3) << "destroying a manager frees its items";
  // A localiser abandoned in the middle of a page frees its items and its
  // stem stores with it (the leak checker of the sanitised build sees the
  // rest).
  auto engine = std::make_unique<CRecogEngine>();
  engine->PageLocalizer().Clefs().AddItem(0, CRect(1, 2, 3, 4), 1);
  engine->PageLocalizer().GetStave(3).AddNew();
  engine.reset();
}

TEST(ResultManagers, IndexesAndOverlaps) {
  CRecordingMgr manager;
  manager.AddItem(0, CRect(100, 100, 120, 140), 7);
  for (int bad : {-1, 1}) {
    EXPECT_THROW(manager.GetItem(bad), CLocExc_BadNum) << bad;
    EXPECT_THROW(manager.RemoveAt(bad), CLocExc_BadNum) << bad;
  }
  CRect touching(120, 140, 130, 150);
  EXPECT_TRUE(manager.FindOverlap(touching)) << "edges count";
  EXPECT_EQ(touching, CRect(100, 100, 120, 140));
  CRect apart(121, 100, 130, 150);
  EXPECT_FALSE(manager.FindOverlap(apart));
  EXPECT_NE(manager.AddItemIfFree(0, CRect(110, 90, 130, 110), 1), 0);
  EXPECT_EQ(manager.AddItemIfFree(0, CRect(120, 90, 130, 110), 1), 0)
      << "meeting at an edge is free";
  EXPECT_EQ(manager.GetCount(), 2);
}

TEST(PageLocalizer, StaveSlotsAreMadeOnFirstUseAndFreedByReset) {
  CRecogEngine engine;
  CLocPageLocalizer& localizer = engine.PageLocalizer();
  for (int bad : {-1, 64}) {
    try {
      localizer.GetStave(bad);
      ADD_FAILURE() << bad;
    } catch (const CLocExc_BadNumStave& e) {
      EXPECT_EQ(e.Index(), bad);
    }
  }
  EXPECT_THROW(localizer.GetStem(2, 0), CLocExc_BadNumStave) << "no store yet";
  for (int n = 0; n < 5; ++n) localizer.GetStave(n);
  EXPECT_EQ(localizer.CountStemStores(), 5);
  EXPECT_EQ(&localizer.GetStave(2), &localizer.GetStave(2));
  localizer.GetStave(7);
  EXPECT_EQ(localizer.CountStemStores(), 5) << "slots counted up to the first empty one";
  EXPECT_EQ(localizer.StaveCount(), 6);
  for (int n = 0; n < kLocalizerStaves; ++n) localizer.GetStave(n);
  EXPECT_EQ(localizer.CountStemStores(), 64);
  localizer.GetStaveBeamPair(3) = {0, 0};
  localizer.Reset();
  EXPECT_TRUE(localizer.IsEmpty());
  EXPECT_EQ(localizer.CountStemStores(), 0);
  EXPECT_EQ(localizer.GetStaveBeamPair(3), (std::array<int32_t, 2>{1, 1}));
}

TEST(PageLocalizer, RegionLookups) {
  CRecogEngine engine;
  CLocPageLocalizer& localizer = engine.PageLocalizer();
  localizer.AddGuitarFrame(0, CRect(100, 100, 160, 160));
  localizer.AddGuitarFrame(0, CRect(104, 104, 164, 164));  // reported again, 4 pixels off
  EXPECT_EQ(localizer.GuitarFrames().GetCount(), 1);
  struct Case {
    const char* what;
    CRect rect;
    bool hit;
  };
  // The frame is stored 3 pixels larger to the right and below; its top
  // counts a sixth of its height higher.
  const Case cases[] = {{"inside", CRect(120, 120, 130, 130), true},
                        {"above, within a sixth", CRect(120, 85, 130, 91), true},
                        {"above, further", CRect(120, 80, 130, 88), false},
                        {"right, within 3 pixels", CRect(163, 120, 170, 130), true}};
  for (const Case& c : cases) {
    CRect r = c.rect;
    EXPECT_EQ(localizer.IsOnGuitarFrame(r), c.hit) << c.what;
    if (c.hit) EXPECT_EQ(r, CRect(100, 100, 163, 163)) << c.what;
  }
  localizer.Rests().AddItem(0, CRect(300, 300, 320, 340), 0x15);  // low four bits 5: an eighth rest
  localizer.Rests().AddItem(0, CRect(400, 300, 420, 340), 4);
  CRect eighth(310, 310, 315, 315), quarter(410, 310, 415, 315);
  EXPECT_TRUE(localizer.IsOnEighthRest(eighth));
  EXPECT_EQ(eighth, CRect(300, 300, 320, 340));
  EXPECT_FALSE(localizer.IsOnEighthRest(quarter));
  localizer.GuitarChords().AddRegion(0, CRect(600, 200, 660, 240));
  EXPECT_TRUE(localizer.IsNearGuitarChord(CRect(610, 181, 620, 190))) << "just above";
  EXPECT_FALSE(localizer.IsNearGuitarChord(CRect(610, 170, 620, 180))) << "half its height above";
  EXPECT_FALSE(localizer.IsNearGuitarChord(CRect(660, 210, 670, 220))) << "beside it";
  CLocStem& stem = localizer.GetStave(0).AddNew();
  stem.marks = kMarkFermataAbove;
  stem.markRect[2] = CRect(500, 100, 540, 120);
  EXPECT_TRUE(localizer.IsOnRest(CRect(490, 95, 550, 125)));
  EXPECT_FALSE(localizer.IsOnRest(CRect(470, 95, 550, 125)));
  // The fermata of a rest counts as well once the rest was emitted with it.
  localizer.Rests().AddRest(2, CRect(700, 300, 720, 340), 4);
  auto& rest =
      static_cast<TLocRestData&>(*localizer.Rests().GetItem(localizer.Rests().GetCount() - 1));
  EXPECT_FALSE(localizer.IsOnRest(CRect(705, 260, 735, 280))) << "no fermata yet";
  rest.fermata = CRect(700, 260, 740, 280);
  EXPECT_TRUE(localizer.IsOnRest(CRect(685, 250, 755, 285)));
  EXPECT_FALSE(localizer.IsOnRest(CRect(685, 250, 760, 285)))
      << "reaches past the grown right edge";
  // The heads of the chords of every stave; the fermata above is no head.
  EXPECT_FALSE(localizer.IsOnNotehead(CRect(500, 100, 540, 120)));
  CLocStem& chord = localizer.GetStave(1).AddNew();
  chord.noteCount = 2;
  chord.GetNote(0).headRect = CRect(700, 300, 725, 320);
  chord.GetNote(1).headRect = CRect(700, 340, 725, 360);
  EXPECT_TRUE(localizer.IsOnNotehead(CRect(725, 350, 740, 370))) << "touching the second head";
  EXPECT_FALSE(localizer.IsOnNotehead(CRect(726, 300, 740, 360))) << "beside both";
}

TEST(ChordEmission, DurationFromHeadsBeamsAndFlags) {
  struct Case {
    const char* what;
    int lostNote, blackHeads, left, right, flags, duration;
  };
  const Case cases[] = {{"a head without a stem", 1, 1, 0, 0, 0, 2},
                        {"hollow heads", 0, 0, 0, 0, 2, 3},
                        {"a quarter", 0, 1, 0, 0, 0, 4},
                        {"one flag", 0, 1, 0, 0, 1, 5},
                        {"beams two left, one right", 0, 1, 2, 1, 0, 6},
                        {"three beams", 0, 1, 0, 3, 0, 7}};
  for (const Case& c : cases) {
    CLocStem stem;
    stem.fromLostNote = c.lostNote;
    stem.blackHeads = c.blackHeads;
    stem.end[1].leftCount = c.left;
    stem.end[1].rightCount = c.right;
    stem.flagCount = c.flags;
    EXPECT_EQ(stem.DurationCode(1), c.duration) << c.what;
  }
}

// Chords written into the middle staff of three: placement puts heads on
// the neighbouring staves; the stem's direction, dots and height follow.
TEST(ChordEmission, HeadsCarryTheirPlacementAndTheStemItsDirection) {
  test::BuilderFixture fixture;
  fixture.Build(
      {test::Stave(300, 20, true), test::Stave(500, 20, true), test::Stave(700, 20, false)});
  CScoreBuilder& builder = *fixture.builder;
  ASSERT_TRUE(builder.SeekStaffByIndex(0, 1));
  struct Case {
    int direction, dots;
    std::vector<std::pair<int, int>> heads;  // position, placement
    uint32_t firstStaffBits;
  };
  const Case cases[] = {{0, 1, {{131, 0}, {129, -1}}, kOwnStaff}, {1, 0, {{135, 1}}, kStaffBelow}};
  int x = 600;
  for (const Case& c : cases) {
    CLocStem stem;
    stem.direction = c.direction;
    stem.dots = c.dots;
    stem.stemRect = c.direction == 0 ? CRect(x, 420, x + 3, 520) : CRect(x, 500, x + 3, 600);
    for (const auto& [position, placement] : c.heads) {
      CLocNote& note = stem.notes[static_cast<size_t>(stem.noteCount++)];
      note.position = position;
      note.placement = placement;
      note.leftOfStem = 1;
      note.filled = 1;
      const int y = 581 - (position - 128) * 10;
      note.headRect = CRect(x - 22, y - 9, x, y + 9);
    }
    EXPECT_EQ(stem.EmitToBuilder(builder, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(stem.emitted, 1);
    x += 300;
  }
  CSystemManager& bars = *fixture.Part().GetSystemManager();
  std::vector<CStemChunk*> stems;
  for (int bar = 0; bar < bars.GetSystemCount(); ++bar)
    for (CMeasureChunk* chunk : bars.GetSystem(bar)->GetMeasure(1)->GetChunks())
      if (chunk->GetTag() == tags::kVerticalEvent)
        if (CDurationChunk* voice = static_cast<CVerticalEventChunk*>(chunk)->GetVoiceChunk(0))
          stems.push_back(static_cast<CStemChunk*>(voice));
  ASSERT_EQ(stems.size(), 2u);
  EXPECT_EQ(stems[0]->GetDurationCode(), 4);
  EXPECT_EQ(stems[0]->GetDots(), 1);
  EXPECT_GT(stems[0]->GetStemHeight(), 0) << "up";
  EXPECT_LT(stems[1]->GetStemHeight(), 0) << "down";
  ASSERT_EQ(stems[0]->GetNoteCount(), 2);
  std::vector<uint32_t> pitches;
  for (CStemChunk* stem : stems)
    for (CNoteChunk* note : stem->GetNotes()) pitches.push_back(note->GetPitch());
  EXPECT_EQ(pitches, (std::vector<uint32_t>{(131 + 32640) | kOwnStaff, (129 + 32640) | kStaffAbove,
                                            (135 + 32640) | kStaffBelow}));
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// Stems of a stave the page score has no staff for stay out of it instead
// of going into the staff the cursor held.
TEST(ChordEmission, StemsOfAStaveWithoutAStaffAreLeftOut) {
  test::BuilderFixture fixture;
  fixture.Build({test::Stave(300, 20, true), test::Stave(500, 20, false)});
  CRecogEngine engine;
  CLocPageLocalizer& localizer = engine.PageLocalizer();
  for (int n = 0; n < 3; ++n) {
    CLocStem& stem = localizer.GetStave(n).AddNew();
    stem.stemRect = CRect(600, 320 + 200 * n, 603, 400 + 200 * n);
    CLocNote& note = stem.notes[0];
    note.position = 130;
    note.filled = 1;
    note.leftOfStem = 1;
    note.headRect = CRect(578, 390 + 200 * n, 600, 408 + 200 * n);
    stem.noteCount = 1;
  }
  localizer.EmitStaveNotes(*fixture.builder, 0);
  int chords = 0;
  CSystemManager& bars = *fixture.Part().GetSystemManager();
  for (int bar = 0; bar < bars.GetSystemCount(); ++bar)
    for (int staff = 0; CMeasure* measure = bars.GetSystem(bar)->GetMeasure(staff); ++staff)
      for (CMeasureChunk* chunk : measure->GetChunks())
        chords += chunk->GetTag() == tags::kVerticalEvent ? 1 : 0;
  EXPECT_EQ(chords, 2);
  EXPECT_EQ(localizer.GetStem(1, 0).emitted, 1);
  EXPECT_EQ(localizer.GetStem(2, 0).emitted, 0);
}

// An erase target that records the rectangles it is given.
struct TRecordingEraser : ILocEraseTarget {
  std::vector<CRect> rects;
  void AddRect(const CRect& rect) override { rects.push_back(rect); }
  void AddSlopedBand(int xA, int topA, int bottomA, int xB, int topB, int bottomB) override {
    bands.push_back({xA, topA, bottomA, xB, topB, bottomB});
  }
  std::vector<std::array<int, 6>> bands;
};

TEST(ResultManagers, SignManagersEraseWhatTheyFound) {
  {
    // A treble clef at a stave start grows by a sixth of its height each
    // way; a treble clef change and other clefs keep their boxes.
    CLocMgrClef clefs;
    clefs.AddItem(0, CRect(10, 100, 40, 160), 1);
    clefs.AddItem(0, CRect(300, 100, 320, 160), 0x81);
    clefs.AddItem(1, CRect(10, 300, 40, 330), 2);
    TRecordingEraser eraser;
    clefs.EraseRegions(eraser);
    EXPECT_EQ(eraser.rects, (std::vector<CRect>{CRect(10, 90, 40, 170), CRect(300, 100, 320, 160),
                                                CRect(10, 300, 40, 330)}));
  }
  {
    // Each accidental of a key, not the union reaching over the gaps.
    CLocMgrKeySign keys;
    TShortRect accidentals[3];
    accidentals[0].Set(50, 100, 58, 130);
    accidentals[1].Set(62, 110, 70, 140);
    accidentals[2].Set(74, 95, 82, 125);
    keys.AddKeySignature(0, false, 3, accidentals);
    TRecordingEraser eraser;
    keys.EraseRegions(eraser);
    EXPECT_EQ(eraser.rects, (std::vector<CRect>{CRect(50, 100, 58, 130), CRect(62, 110, 70, 140),
                                                CRect(74, 95, 82, 125)}));
  }
  {
    // A system's time signature is erased at every stave it was found or
    // given at.
    CLocMgrTimeSign times;
    times.AddDigit(true, 0, CRect(90, 100, 110, 140), 3, 4);
    times.AddDigit(false, 1, CRect(90, 300, 110, 340), 3, 4);
    TRecordingEraser eraser;
    times.EraseRegions(eraser);
    EXPECT_EQ(eraser.rects,
              (std::vector<CRect>{CRect(90, 100, 110, 140), CRect(90, 300, 110, 340)}));
  }
  {
    // Cancelling naturals are erased, never emitted.
    CLocMgrTrash trash;
    trash.AddRegion(0, CRect(200, 100, 215, 150));
    TRecordingEraser eraser;
    trash.EraseRegions(eraser);
    EXPECT_EQ(eraser.rects, (std::vector<CRect>{CRect(200, 100, 215, 150)}));
  }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// Two chords on each staff of a grand staff; a wavy line left of the first
// chord of each staff.
TEST(ArpeggioEmission, EachSegmentGoesToOneChordRightOfItOnItsStaff) {
  test::BuilderFixture fixture;
  fixture.Build({test::Stave(300, 20, true), test::Stave(500, 20, false)});
  CScoreBuilder& builder = *fixture.builder;
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_TRUE(builder.SeekStaffByIndex(0, staff));
    for (const int x : {600, 640}) {
      CLocStem stem;
      const int y = 300 + 200 * staff + 50;
      stem.stemRect = CRect(x, y - 60, x + 3, y);
      CLocNote& note = stem.notes[static_cast<size_t>(stem.noteCount++)];
      note.position = 131;
      note.leftOfStem = 1;
      note.filled = 1;
      note.headRect = CRect(x - 22, y - 9, x, y + 9);
      ASSERT_EQ(stem.EmitToBuilder(builder, 0, 0, 0, nullptr), 1);
    }
  }
  CArpeggioCollector collector(nullptr);
  collector.AddSegment(570, 320, 576, 370, 0);
  collector.AddSegment(570, 520, 576, 570, 1);
  collector.AddSegment(900, 520, 906, 570, 1);  // right of every chord
  EXPECT_EQ(collector.Emit(builder, 0), 1);
  EXPECT_EQ(collector.GetCount(), 0);
  CSystemManager& bars = *fixture.Part().GetSystemManager();
  for (int staff = 0; staff < 2; ++staff) {
    std::vector<CVerticalEventChunk*> chords;
    for (CMeasureChunk* chunk : bars.GetSystem(0)->GetMeasure(staff)->GetChunks())
      if (auto* chord = dynamic_cast<CVerticalEventChunk*>(chunk)) chords.push_back(chord);
    ASSERT_EQ(chords.size(), 2u) << staff;
    EXPECT_NE(chords[0]->GetArpeggio(), nullptr) << staff;
    EXPECT_EQ(chords[1]->GetArpeggio(), nullptr) << staff;
  }
}

}  // namespace
}  // namespace nv

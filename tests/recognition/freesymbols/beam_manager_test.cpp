// The beam manager: its stem references while stems leave and enter the
// stave stores, the passes that drop weak beams and settle one cut size,
// which end of a stem a beam touches, and what goes into the score.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/freesymbols/loc_test_symbols.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using namespace recognition;

using test::BeamLine;

// A localiser whose staves have records of the given line gaps (stave
// height four gaps), measured into their parameters.
struct TBeamStaves {
  explicit TBeamStaves(const std::vector<int>& gaps) {
    records.reserve(gaps.size());
    for (size_t n = 0; n < gaps.size(); ++n)
      records.push_back(test::Stave(300 + 300 * static_cast<int>(n), gaps[n], false));
    for (size_t n = 0; n < gaps.size(); ++n)
      engine->PageLocalizer()
          .GetStave(static_cast<int>(n))
          .Params()
          .Init(&records[n], nullptr, 22, 24, false);
  }
  CLocPageLocalizer& Localizer() { return engine->PageLocalizer(); }
  CLocMgrBeam& Beams() { return engine->PageLocalizer().Beams(); }

  std::vector<TStaveRecord> records;
  std::unique_ptr<CRecogEngine> engine = std::make_unique<CRecogEngine>();
};

std::vector<TLocStemRef> Refs(const CLocBeamPage& beam) {
  return {beam.stems.begin(), beam.stems.begin() + beam.stemCount};
}

TEST(BeamManager, ReferencesFollowRemovedAndSplitStems) {
  TBeamStaves staves({20});
  CLocMgrBeam& beams = staves.Beams();
  beams.NewBeam(BeamLine(100, 50, 200, 50, 8), 2, 7, 0);
  beams.Beam(0).AddStemRef(2, 4, 1);
  beams.Beam(0).AddStemRef(1, 9, 0);
  beams.NewBeam(BeamLine(300, 50, 400, 50, 8), 2, 5, 1);
  beams.NewBeam(BeamLine(500, 50, 600, 50, 8), 0, 4, 1);
  beams.Beam(2).AddStemRef(0, 4, 0);
  beams.Beam(2).AddStemRef(0, 3, 1);

  beams.OnStemRemoved(2, 5);
  ASSERT_EQ(beams.GetBeamCount(), 2) << "the beam of stem 5 alone goes";
  EXPECT_EQ(Refs(beams.Beam(0)), (std::vector<TLocStemRef>{{2, 6, 0}, {2, 4, 1}, {1, 9, 0}}));

  beams.OnStemInserted(0, 4, true);
  EXPECT_EQ(Refs(beams.Beam(1)), (std::vector<TLocStemRef>{{0, 5, 1}, {0, 4, 0}, {0, 3, 1}}))
      << "the split stem's bottom end goes with the new record";
  beams.OnStemInserted(0, 3, false);
  EXPECT_EQ(Refs(beams.Beam(1)), (std::vector<TLocStemRef>{{0, 6, 1}, {0, 5, 0}, {0, 4, 1}}));
}

TEST(BeamManager, ReferencesAreLimitedAndTheMainStaveCounted) {
  CLocBeamPage beam;
  for (int i = 0; i < kBeamMostStems; ++i)
    EXPECT_TRUE(beam.AddStemRef(i % 3 == 0 ? 1 : 0, i, i % 2));
  EXPECT_FALSE(beam.AddStemRef(0, 99, 0));
  EXPECT_EQ(beam.stemCount, kBeamMostStems);
  EXPECT_THROW(beam.GetStemRef(kBeamMostStems), CLocExc_BadNumStem);
  int end = -1;
  EXPECT_EQ(beam.GetMainStaveAndEnd(end), 0);
  EXPECT_EQ(end, 1) << "as many at the bottom as at the top";
  beam.RemoveStemRef(1);
  EXPECT_EQ(beam.GetMainStaveAndEnd(end), 0);
  EXPECT_EQ(end, 0);
  CLocBeamPage empty;
  EXPECT_THROW(empty.GetMainStaveAndEnd(end), CLocExc_NoStemsInBeam);
}

TEST(BeamManager, WeakBeamsAreDropped) {
  // Stave height 80: beams the search joined to two stems must be longer
  // than (80 + 2) / 3 = 27, those it joined to one stem than (80 + 1) / 2 =
  // 40.
  struct Case {
    const char* what;
    int length, found, stems;
    bool kept;
  };
  const Case cases[] = {
      {"found with two stems, 28 long", 28, 2, 2, true},
      {"found with two stems, 27 long", 27, 2, 2, false},
      {"found with one, widened to three, 40 long", 40, 1, 3, false},
      {"found with one, widened to three, 41 long", 41, 1, 3, true},
      {"one stem", 200, 1, 1, false},
  };
  for (const Case& c : cases) {
    TBeamStaves staves({20});
    CLocMgrBeam& beams = staves.Beams();
    beams.NewBeam(BeamLine(100, 50, 100 + c.length, 50, 8), 0, 0, 0);
    for (int i = 1; i < c.stems; ++i) beams.Beam(0).AddStemRef(0, i, 0);
    beams.Beam(0).foundCount = c.found;
    beams.DropWeakBeams();
    EXPECT_EQ(beams.GetBeamCount(), c.kept ? 1 : 0) << c.what;
  }
}

TEST(BeamManager, OneCutSizeWhenTheStaveHeightsAgree) {
  struct Case {
    const char* what;
    std::vector<int> gaps;
    bool sampled;
    bool unified;
  };
  const Case cases[] = {
      {"heights 80 and 90", {20, 22}, true, true},
      {"heights 80 and 100", {20, 25}, true, false},
      {"no measured sample", {20, 22}, false, false},
  };
  for (const Case& c : cases) {
    TBeamStaves staves(c.gaps);
    CLocPageLocalizer& localizer = staves.Localizer();
    const int before0 = localizer.GetStave(0).Params().GetCut(),
              before1 = localizer.GetStave(1).Params().GetCut();
    if (c.sampled) localizer.GetStave(1).Params().AddWeightedSample(20, 1);
    const int sampled1 = localizer.GetStave(1).Params().GetCut();
    staves.Beams().UnifyBeamThickness();
    if (c.unified) {
      EXPECT_EQ(localizer.GetStave(0).Params().GetCut(), sampled1) << c.what;
      EXPECT_EQ(localizer.GetStave(1).Params().GetCut(), sampled1) << c.what;
    } else {
      EXPECT_EQ(localizer.GetStave(0).Params().GetCut(), before0) << c.what;
      EXPECT_EQ(localizer.GetStave(1).Params().GetCut(), c.sampled ? sampled1 : before1) << c.what;
    }
  }
}

TEST(BeamManager, StemTouchesBeamAtTheEndTheBeamMeets) {
  // A beam 10 thick along y = 200 from x 400 to 600 on a stave of height
  // 80; stems 3 wide.
  using Page = test::TNoteTestPage;
  Page page;
  page.Box(400, 200, 601, 210);
  // Under the beam's right end, what a turned page leaves of a thin stem
  // stepping a column aside: a stub in the beam's last column, worn
  // through before the stem goes on a column further right.
  page.Box(600, 210, 601, 214);
  CLocStemStore& store = page.Encode();
  CLocBeamPage beam;
  beam.line = BeamLine(400, 200, 600, 200, 10);
  beam.AddStemRef(0, 0, 0);
  struct Case {
    const char* what;
    CRect stem;
    bool touches;
    int end;
  };
  const Case cases[] = {
      {"its top at the beam", CRect(500, 200, 503, 290), true, 0},
      {"its bottom at the beam", CRect(450, 120, 453, 210), true, 1},
      {"crossing the beam in its lower half", CRect(550, 100, 553, 220), true, 1},
      {"crossing the beam in its upper half", CRect(550, 190, 553, 320), true, 0},
      {"far below, white between", CRect(500, 260, 503, 350), false, 0},
      {"beyond the beam's reach", CRect(700, 200, 703, 290), false, 0},
      {"stepped aside under the beam's end", CRect(601, 217, 602, 320), true, 0},
      {"stepped aside, worn through for most of the gap", CRect(601, 224, 602, 320), false, 0},
  };
  for (const Case& c : cases) {
    int end = -1;
    EXPECT_EQ(beam.StemTouchesBeam(c.stem, 20, store.Params(), page.engine->RunImage(), end),
              c.touches)
        << c.what;
    if (c.touches) EXPECT_EQ(end, c.end) << c.what;
  }
}

// Stems of three staves whose beams go into the score: a beam on a stave
// without a staff stays out and the later beams still go; a stem two
// staves from its beam's main stave goes unbeamed with its own stave.
TEST(BeamEmission, BeamsGoInWithTheirStemsAndFailuresStayLocal) {
  test::BuilderFixture fixture;
  fixture.Build(
      {test::Stave(300, 20, true), test::Stave(500, 20, true), test::Stave(700, 20, false)});
  CRecogEngine engine;
  CLocPageLocalizer& localizer = engine.PageLocalizer();
  // Stem j of stave n at x = 600 + 100 j (store order is right to left, so
  // they are added from the right).
  const auto addStems = [&](int n, int count) {
    for (int j = count - 1; j >= 0; --j) {
      CLocStem& stem = localizer.GetStave(n).AddNew();
      const int x = 600 + 100 * j, top = 320 + 200 * n;
      stem.stemRect = CRect(x, top, x + 3, top + 80);
      stem.direction = 1;
      CLocNote& note = stem.notes[0];
      note.position = 132;
      note.filled = 1;
      note.headRect = CRect(x + 3, top, x + 25, top + 18);
      stem.noteCount = 1;
      stem.end[1].rightCount = 1;
      stem.end[1].leftCount = 1;
    }
  };
  for (int n = 0; n < 4; ++n) addStems(n, 3);
  CLocMgrBeam& beams = localizer.Beams();
  // Stave 3 has no staff: its beam stays out.
  beams.NewBeam(BeamLine(590, 480, 820, 480, 8), 3, 0, 1);
  beams.Beam(0).AddStemRef(3, 1, 1);
  beams.Beam(0).AddStemRef(3, 2, 1);
  // A beam on stave 0 with a stem of stave 2.
  const int k = beams.NewBeam(BeamLine(600, 400, 820, 400, 8), 0, 0, 1);
  beams.Beam(k).AddStemRef(0, 1, 1);
  beams.Beam(k).AddStemRef(2, 2, 1);
  // A beam on stave 1.
  const int m = beams.NewBeam(BeamLine(605, 480, 825, 480, 8), 1, 2, 1);
  beams.Beam(m).AddStemRef(1, 1, 1);

  localizer.EmitAll(*fixture.builder, 0);

  std::vector<int> beamedPerStaff(3, 0), chordsPerStaff(3, 0);
  CSystemManager& bars = *fixture.Part().GetSystemManager();
  for (int bar = 0; bar < bars.GetSystemCount(); ++bar)
    for (int staff = 0; staff < 3; ++staff)
      for (CMeasureChunk* chunk : bars.GetSystem(bar)->GetMeasure(staff)->GetChunks()) {
        if (chunk->GetTag() != tags::kVerticalEvent) continue;
        const auto* stem =
            static_cast<CStemChunk*>(static_cast<CVerticalEventChunk*>(chunk)->GetVoiceChunk(0));
        if (!stem) continue;
        ++chordsPerStaff[static_cast<size_t>(staff)];
        if (stem->GetBeam()) ++beamedPerStaff[static_cast<size_t>(staff)];
      }
  EXPECT_EQ(chordsPerStaff, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(beamedPerStaff, (std::vector<int>{2, 2, 0}));
  EXPECT_EQ(localizer.GetStem(2, 2).emitted, 1) << "emitted with its own stave";
  EXPECT_EQ(localizer.GetStem(3, 0).emitted, 0);
}

}  // namespace
}  // namespace nv

// Edits made through laid-out lines and staff lines, undone, give back the
// saved bytes; a laid-out score saved and loaded again breaks where it did;
// the score's fan-outs lay its parts out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "history/undo_history.h"
#include "layout_fixture.h"
#include "model/page_format_list.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/test_support.h"

namespace {

using nv::test::Bytes;
using nv::test::LayoutTest;
using nv::test::SaveBytes;

// Nine bars of three staves (an ossia above the second) in three lines;
// the middle line is the one edited.
class LayoutEdit : public LayoutTest {
 public:
  LayoutEdit() {
    part = MakePart(1, std::vector<int32_t>(9, 21000));
    CSystemManager& m = *part->GetSystemManager();
    m.InsertStaff(0, CStaff::kOssiaAbove, 1)->CreateMeasuresForAllBars();
    m.InsertStaff(0, CStaff::kNormal, 2)->CreateMeasuresForAllBars();
    for (int bar = 0; bar < 9; ++bar) {
      m.GetSystem(bar)->GetMeasure(2)->SetShown(bar % 2 == 0);
      m.GetSystem(bar)->SetParam(CSystem::kParamLeftIndent, 100 * bar);
    }
    nv::test::AddClef(*m.GetSystem(4)->GetMeasure(2), 0x2000, CClefChunk::kBass);
    nv::test::AddClef(*m.GetSystem(4)->GetMeasure(1), 0, CClefChunk::kAlto);
    score().RelayoutParts(part);
  }
  CSystemLineLayout& Line() { return *Pages(*part)[0]->GetLines()[1]; }

  CPart* part = nullptr;
};

TEST_F(LayoutEdit, EveryEditUndoneGivesBackTheBytesAndRedoneTheEdit) {
  struct Case {
    const char* name;
    std::function<void(LayoutEdit&)> edit;
  };
  const Case cases[] = {
      {"line margin", [](LayoutEdit& t) { t.Line().SetLineMargin(t.manager(), 300, false); }},
      {"line margin to the end",
       [](LayoutEdit& t) { t.Line().SetLineMargin(t.manager(), -300, true); }},
      {"space above the first bar",
       [](LayoutEdit& t) { t.Line().SetSpaceAboveFirstBar(t.manager(), 900); }},
      {"space above", [](LayoutEdit& t) { t.Line().SetSpaceAbove(t.manager(), 800); }},
      {"label x", [](LayoutEdit& t) { t.Line().SetLabelX(t.manager(), 1200); }},
      {"left indent", [](LayoutEdit& t) { t.Line().SetLeftIndent(t.manager(), 2000); }},
      {"right indent", [](LayoutEdit& t) { t.Line().SetRightIndent(t.manager(), 1500); }},
      {"bar widths fixed", [](LayoutEdit& t) { t.Line().FixBarWidths(t.manager()); }},
      {"bar widths scaled", [](LayoutEdit& t) { t.Line().ScaleBarWidths(t.manager(), -6000); }},
      {"staff shown", [](LayoutEdit& t) { t.Line().SetStaffShown(t.manager(), 2, false); }},
      {"staff shown to the end",
       [](LayoutEdit& t) { t.Line().SetStaffShown(t.manager(), 2, true); }},
      {"staff cleared with its ossia",
       [](LayoutEdit& t) { t.Line().ClearStaffWithOssia(t.manager(), 2, false); }},
      {"staff spacing",
       [](LayoutEdit& t) { t.Line().SetStaffSpacing(t.manager(), 0, 100, 200, 700, true); }},
      {"staff line spaces",
       [](LayoutEdit& t) {
         CStaffLineLayout& staffLine = *t.Line().GetStaffLines()[0];
         staffLine.SetSpaceAboveAll(t.manager(), 10);
         staffLine.SetSpaceBelowAll(t.manager(), 20);
         staffLine.SetStaffSpaceAll(t.manager(), 500);
       }},
      {"staff deleted in the line",
       [](LayoutEdit& t) { t.Line().GetStaffLines().back()->DeleteStaffInLine(t.manager()); }},
      {"page templates keeping the layout",
       [](LayoutEdit& t) {
         TPageFormatList formats = t.part->GetPageFormats();
         TPageFormat narrow = formats.GetPositionFormat(TPageFormatList::kCentered);
         narrow.rightMargin += 10000;
         formats.SetPositionFormat(TPageFormatList::kCentered, narrow);
         t.score().ApplyPageTemplates(t.manager(), formats, true, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score().RelayoutParts(part);
    const Bytes before = SaveBytes(score());
    manager().Begin(1);
    c.edit(*this);
    manager().End();
    const Bytes edited = SaveBytes(score());
    EXPECT_NE(edited, before);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "") << "undo";
    ASSERT_TRUE(doc.GetUndoHistory().Redo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), edited), "") << "redo";
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(LayoutEdit, EditsDoWhatTheySayOnTheLine) {
  CSystemManager& m = *part->GetSystemManager();
  // The line holds bars 3-5: the indents act through its first bar, after
  // the other bars took the parameters of the bar that follows the line.
  manager().Begin(1);
  Line().SetLeftIndent(manager(), 2000);
  manager().End();
  EXPECT_EQ(m.GetSystem(3)->GetParam(CSystem::kParamLeftIndent), 2000);
  EXPECT_EQ(m.GetSystem(4)->GetParam(CSystem::kParamLeftIndent), 600);
  EXPECT_EQ(m.GetSystem(5)->GetParam(CSystem::kParamLeftIndent), 600);
  // The bars take their laid-out widths as their own.
  const int32_t laidOut = m.GetSystem(4)->GetCurrentWidth();
  manager().Begin(1);
  Line().FixBarWidths(manager());
  manager().End();
  EXPECT_EQ(m.GetSystem(4)->GetStoredWidth(), laidOut);
  // Shown to the end of the part.
  manager().Begin(1);
  Line().SetStaffShown(manager(), 2, true);
  manager().End();
  EXPECT_FALSE(m.GetSystem(1)->GetMeasure(2)->IsShown());
  for (int bar = 3; bar < 9; ++bar) EXPECT_TRUE(m.GetSystem(bar)->GetMeasure(2)->IsShown());
}

TEST_F(LayoutEdit, PageTemplatesKeepingTheLayoutGiveBarsTheirShareOfTheNewLines) {
  CSystemManager& m = *part->GetSystemManager();
  score().RelayoutParts(part);
  const int32_t oldLine = Line().GetContentWidth();
  const int32_t oldBar = m.GetSystem(4)->GetCurrentWidth();
  TPageFormatList formats = part->GetPageFormats();
  TPageFormat narrow = formats.GetPositionFormat(TPageFormatList::kCentered);
  narrow.rightMargin += 10000;
  formats.SetPositionFormat(TPageFormatList::kCentered, narrow);
  manager().Begin(1);
  score().ApplyPageTemplates(manager(), formats, true, nullptr);
  manager().End();
  // Bars 3-5 were a line; bar 3 now starts a narrower one.
  const int32_t newLine = GetPartPages(*part)->GetContentWidthOfBar(m.GetSystem(3));
  EXPECT_LT(newLine, oldLine - 9000);
  EXPECT_EQ(m.GetSystem(4)->GetStoredWidth(),
            static_cast<int32_t>(int64_t{oldBar} * newLine / oldLine));
  // Without it the bars keep their natural widths.
  const int32_t stored = m.GetSystem(4)->GetStoredWidth();
  narrow.rightMargin += 5000;
  formats.SetPositionFormat(TPageFormatList::kCentered, narrow);
  manager().Begin(1);
  score().ApplyPageTemplates(manager(), formats, false, nullptr);
  manager().End();
  EXPECT_EQ(m.GetSystem(4)->GetStoredWidth(), stored);
}

TEST_F(LayoutTest, ASavedAndReloadedScoreBreaksWhereItDid) {
  CPart* part = MakePart(2, {30000, 30000, 30000, 8000, 8000, 60000, 10000, 10000, 10000});
  part->GetSystemManager()->GetSystem(2)->GetBarline(true)->SetParam(CBarlineChunk::kParamBreak,
                                                                     CSystem::kBreakNever);
  part->GetSystemManager()->GetSystem(6)->GetBarline(true)->SetParam(CBarlineChunk::kParamBreak,
                                                                     CSystem::kBreakPage);
  MakePart(1, std::vector<int32_t>(30, 40000));
  nv::test::NameStaves(score());
  score().RelayoutParts(nullptr);
  // Saved once through a load, a file keeps its bytes (ids are given in
  // record order on loading).
  const Bytes bytes = nv::test::Resave<nv::test::CTestDocument>(SaveBytes(score()));
  std::vector<std::vector<std::vector<int>>> breaks;
  for (const CPart* each : score().GetParts()) breaks.push_back(LineStarts(*each));
  // Bar 1 cannot end a line: it goes with bar 2 to the second line.
  ASSERT_EQ(breaks[0], (std::vector<std::vector<int>>{{0, 1, 4}, {6}}));

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  loaded->RelayoutParts(nullptr);
  std::vector<std::vector<std::vector<int>>> reloaded;
  for (const CPart* each : loaded->GetParts()) reloaded.push_back(LineStarts(*each));
  EXPECT_EQ(reloaded, breaks);
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(*loaded), bytes), "");
}

TEST_F(LayoutTest, TheScoreLaysOutPartsItInsertsAndCountsTheirPages) {
  CPart* first = MakePart(1, std::vector<int32_t>(40, 60000));
  score().RelayoutParts(nullptr);
  ASSERT_EQ(Pages(*first).size(), 4u);
  const int32_t counter = score().GetChangeCounter();
  manager().Begin(1);
  CPart* inserted = score().InsertPartUndoable(manager(), 0);
  manager().End();
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(GetPartPages(*inserted), nullptr);
  EXPECT_EQ(Pages(*inserted).size(), 1u);
  EXPECT_NE(score().GetChangeCounter(), counter);
  // The inserted part comes first: the other part's pages follow its page.
  EXPECT_EQ(Pages(*first)[0]->GetScorePageIndex(), 1);
  EXPECT_EQ(Pages(*first)[3]->GetScorePageIndex(), 4);
  nv::test::CRecordingLayoutPainter painter;
  layout::ArrangeScore(score(), painter);
  EXPECT_FALSE(painter.rows.empty());
}

}  // namespace

namespace {

TEST_F(LayoutTest, StavesInsertedThroughALineGoBesideTheirNeighboursOssiaStaves) {
  struct Case {
    const char* name;
    int from;  // staff of the staff line
    bool below;
    int32_t kind;
    bool neighbourHidden;  // the normal staff 3 is hidden in the line
    int index;             // of the staff answered
    int staffCount;        // afterwards
  };
  // Staves: 0 normal, 1 its ossia below, 2 the ossia above of 3, 3 normal.
  const Case cases[] = {
      {"normal above, past the ossia staves between", 3, false, CStaff::kNormal, false, 2, 5},
      {"normal above the first staff", 0, false, CStaff::kNormal, false, 0, 5},
      {"normal below, before the next staff's ossia", 0, true, CStaff::kNormal, false, 2, 5},
      {"normal below, the hidden next staff shown", 0, true, CStaff::kNormal, true, 3, 4},
      {"ossia above, the existing one reused", 3, false, CStaff::kOssiaAbove, false, 2, 4},
      {"ossia below, the existing one reused", 0, true, CStaff::kOssiaBelow, false, 1, 4},
      {"ossia above the first staff", 0, false, CStaff::kOssiaAbove, false, 0, 5},
      {"ossia below the last staff", 3, true, CStaff::kOssiaBelow, false, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPart* part = nv::test::AddPart(
        score(), {CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kOssiaAbove, CStaff::kNormal}, 2);
    for (int bar = 0; bar < 2; ++bar)
      for (int staff = 0; staff < 4; ++staff)
        part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff)->SetShown(
            !(staff == 3 && c.neighbourHidden));
    auto line = MakeLine(*part, 0, 1);
    const CStaffLineLayout* from = line->FindStaffLine(part->GetSystemManager()->GetStaff(c.from));
    ASSERT_NE(from, nullptr);
    const Bytes before = SaveBytes(score());
    manager().Begin(1);
    CStaff* staff = line->InsertStaff(manager(), *from, c.below, c.kind, 500);
    manager().End();
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetIndex(), c.index);
    EXPECT_EQ(staff->GetKind(), c.kind);
    EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), c.staffCount);
    if (c.kind == CStaff::kNormal) {
      for (int bar = 0; bar < 2; ++bar) EXPECT_TRUE(staff->GetMeasure(bar)->IsShown());
    }
    // Reusing a shown ossia staff changes nothing to undo.
    if (SaveBytes(score()) == before) continue;
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "");
  }
}

TEST_F(LayoutTest, SplittingALineAtABarlineIndentsTheBarsAfterIt) {
  CPart* part = MakePart(2, {20000, 20000, 20000});
  CSystemManager& m = *part->GetSystemManager();
  m.GetSystem(0)->SetParam(CSystem::kParamLeftIndent, 500);
  m.GetSystem(0)->SetParam(CSystem::kParamTopOffset, 300);
  m.GetSystem(0)->GetMeasure(1)->SetParam(CMeasure::kParamTopDistance, 1234);
  score().RelayoutParts(part);
  CSystemLineLayout& line = *Pages(*part)[0]->GetLines()[0];
  ASSERT_EQ(line.GetBarCount(), 3);
  const int32_t content = line.GetContentWidth();
  const int32_t height = line.GetHeight();
  const Bytes before = SaveBytes(score());
  manager().Begin(1);
  line.SplitAtBarline(manager(), m.GetSystem(1)->GetBarline(false), 40000);
  manager().End();
  EXPECT_EQ(m.GetSystem(2)->GetParam(CSystem::kParamLeftIndent), 500 + 40000 + 1800);
  EXPECT_EQ(m.GetSystem(0)->GetParam(CSystem::kParamSecondOffset), content - 40000 + 1800);
  EXPECT_EQ(m.GetSystem(1)->GetStoredWidth(), 20000 - 1800);
  EXPECT_EQ(m.GetSystem(2)->GetStoredWidth(), 20000 - 1800);
  EXPECT_EQ(m.GetSystem(0)->GetStoredWidth(), 20000);
  EXPECT_EQ(m.GetSystem(2)->GetParam(CSystem::kParamTopOffset), 300 - height);
  EXPECT_EQ(m.GetSystem(2)->GetMeasure(1)->GetParam(CMeasure::kParamTopDistance), 1234);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "");
}

TEST_F(LayoutTest, StaffLinesWalkTheChunksOfTheirMeasures) {
  CPart* part = MakePart(1, {10000, 10000, 10000});
  CSystemManager& m = *part->GetSystemManager();
  CClefChunk* a = nv::test::AddClef(*m.GetSystem(0)->GetMeasure(0), 0x1000, CClefChunk::kBass);
  CClefChunk* b = nv::test::AddClef(*m.GetSystem(2)->GetMeasure(0), 0x2000, CClefChunk::kAlto);
  nv::test::CBoxChunk* box = nv::test::AddBox(*m.GetSystem(1)->GetMeasure(0), {0, 0, 10, 10});
  auto line = MakeLine(*part, 0, 2);
  const CStaffLineLayout& staffLine = *line->GetStaffLines()[0];
  EXPECT_EQ(staffLine.NextChunk(nullptr, tags::kClef), a);
  EXPECT_EQ(staffLine.NextChunk(a, tags::kClef), b);
  EXPECT_EQ(staffLine.NextChunk(a, 0), box);
  EXPECT_EQ(staffLine.NextChunk(b, 0), nullptr);
  EXPECT_EQ(staffLine.FirstVerticalEvent(), nullptr);
}

}  // namespace

namespace {

// Damaged files found by fuzzing: each loads, or is refused, and what loads
// lays out with every beam and its stems naming each other.
TEST_F(LayoutTest, DamagedFilesLoadAndLayOutWithConsistentBeams) {
  const char* const files[] = {
      // A beam lists a stem that the load frees.
      "damaged-beam-names-freed-stem.vaz",
      // A stem joins its beam while its measure's chunks are being settled.
      "damaged-stem-joins-beam-while-repaired.vaz",
      // A bar stands for 721420288 bars: loaded as the most a bar may stand for.
      "damaged-huge-multi-rest.vaz",
      // An event left without voices names an arpeggio.
      "damaged-arpeggio-on-empty-event.vaz",
      // Staff spaces near the int32 limit, whose sum a line and a page take.
      "damaged-huge-staff-spaces.vaz",
      // A note's pitch word beyond every step and placement bit: refused.
      "damaged-huge-note-pitch.vaz",
      // Page widths and margins near the int32 limit, whose differences the
      // page breaking and the page take: kept within a page-sized range.
      "damaged-huge-page-margins.vaz",
      // An old file whose tie names one head at both ends, and that head
      // joins another tie: the first tie lets go of the head at both ends.
      "damaged-legacy-tie-on-one-head-twice.vaz",
      // A line's left indent at the lowest 32-bit value.
      "damaged-huge-line-indent.vaz",
      // A bar width near the lowest 32-bit value, less its margins.
      "damaged-huge-bar-width.vaz",
      // A text style whose height, scaled, is beyond any font.
      "damaged-huge-text-height.vaz",
      // An event at the end of the 32-bit range, its stem a head further.
      "damaged-stem-at-range-end.vaz",
      // A line taller than the page by more than the 32-bit range holds.
      "damaged-line-taller-than-range.vaz",
      // A beam whose ends lie further apart than the 32-bit range holds.
      "damaged-beam-across-range.vaz",
      // A beam whose slope carries a stem's end past the 32-bit range.
      "damaged-beam-end-past-range.vaz",
      // Hidden staves whose spaces add up past the 32-bit range.
      "damaged-staff-spaces-past-range.vaz",
      // A beam line further from its stems' heads than the 32-bit range holds.
      "damaged-beam-line-past-range.vaz",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    nv::test::CTestDocument document;
    auto loaded = nv::test::LoadBytes(
        document, nv::test::ReadFileBytes(std::filesystem::path(NV_TEST_DATA_DIR) / "vaz" / file));
    if (!loaded) continue;
    loaded->RelayoutParts(nullptr);
    nv::test::CRecordingLayoutPainter painter;
    layout::ArrangeScore(*loaded, painter);
    for (const CPart* part : loaded->GetParts()) {
      const CSystemManager& m = *part->GetSystemManager();
      for (int bar = 0; bar < m.GetSystemCount(); ++bar)
        EXPECT_LE(m.GetSystem(bar)->GetMeasureCount(), CSystem::kMaxMultiRestCount);
      for (int s = 0; s < m.GetStaffCount(); ++s) {
        const CStaff& staff = *m.GetStaff(s);
        std::vector<const CBeamChunkData*> beams;
        for (const CLongChunkData* spanner : staff.GetSpanners())
          if (const auto* beam = dynamic_cast<const CBeamChunkData*>(spanner)) {
            beams.push_back(beam);
            for (const CStemChunk* stem : beam->GetStems()) EXPECT_EQ(stem->GetBeam(), beam);
          }
        for (int bar = 0; bar < m.GetSystemCount(); ++bar) {
          const CMeasure* measure = staff.GetMeasure(bar);
          if (!measure) continue;
          for (const CMeasureChunk* chunk : measure->GetChunks()) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            for (int v = 0; event && v < CVerticalEventChunk::kVoiceCount; ++v) {
              const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v));
              const CBeamChunkData* beam = stem ? stem->GetBeam() : nullptr;
              if (!beam) continue;
              const auto& stems = beam->GetStems();
              EXPECT_NE(std::find(stems.begin(), stems.end(), stem), stems.end());
            }
          }
        }
      }
    }
  }
}

}  // namespace

// System lines: justification, height and compression, the columns at the
// start of bars and the courtesy room at the end of a line, group marks,
// labels, the staff map and the merge check.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>

#include "golden_scores.h"
#include "layout_fixture.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/time_signature_chunk.h"
#include "options/option_ids.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "render/layout_options.h"
#include "render/page_renderer.h"
#include "render/score_layout_painter.h"
#include "support/note_builder.h"
#include "support/qt_app.h"

namespace {

using nv::test::LayoutTest;

constexpr int32_t kSpace = CMeasure::kDefaultLineDistance;  // 609
constexpr int32_t kStaffHeight = 4 * kSpace;
constexpr int32_t kAround = CMeasure::kDefaultTopDistance;  // above and below

class SystemLine : public LayoutTest {
 public:
  // Changes made at once, recorded nowhere.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(SystemLine, JustifiesBarsInProportionToTheirNaturalWidths) {
  struct Case {
    int32_t leftIndent, rightIndent, available;
  };
  // Without staff labels the stored indents hold.
  doc.SetPrefInt(nv::opt::kPartNames, 3);
  for (const Case& c : {Case{0, 0, 6000}, Case{1000, 500, 7500}}) {
    CPart* part = MakePart(1, {1000, 3000});
    part->GetSystemManager()->GetSystem(0)->SetParam(CSystem::kParamLeftIndent, c.leftIndent);
    part->GetSystemManager()->GetSystem(0)->SetParam(CSystem::kParamSecondOffset, c.rightIndent);
    auto line = MakeLine(*part, 0, 1);
    line->SetLineWidth(c.available);
    EXPECT_EQ(line->GetContentWidth(), 6000);
    EXPECT_EQ(part->GetSystemManager()->GetSystem(0)->GetCurrentWidth(), 1500);
    EXPECT_EQ(part->GetSystemManager()->GetSystem(1)->GetCurrentWidth(), 4500);
    EXPECT_EQ(part->GetSystemManager()->GetSystem(1)->GetStoredWidth(), 3000);
  }
}

TEST_F(SystemLine, HeightAddsTheStavesTheirSpacesAndTheLineMarginsAndCompressesBySpaces) {
  CPart* part = MakePart(2, {1000});
  part->GetSystemManager()->GetSystem(0)->SetParam(CSystem::kParamSystemSpacing, 100);
  part->GetSystemManager()->GetSystem(0)->SetParam(CSystem::kParamTopOffset, 200);
  auto line = MakeLine(*part, 0, 0);
  const int32_t spaces = 4 * kAround;
  EXPECT_EQ(line->GetHeight(), 2 * kStaffHeight + spaces + 2 * 100 + 200);
  // More than the spaces hold: nothing changes, the line stays too tall.
  line->Compress(spaces + 1);
  EXPECT_EQ(line->GetHeight(), 2 * kStaffHeight + spaces + 400);
  line->Compress(spaces / 2);
  EXPECT_EQ(line->GetStaffLines()[0]->GetSpaceAbove(), kAround / 2);
  EXPECT_EQ(line->GetHeight(), 2 * kStaffHeight + spaces / 2 + 400);
  // Staves without spaces around them have nothing to give (and no share
  // to divide by).
  line->Compress(spaces / 2);
  EXPECT_EQ(line->GetHeight(), 2 * kStaffHeight + 400);
  line->Compress(0);
  EXPECT_EQ(line->GetStaffLines()[0]->GetSpaceAbove(), 0);
  EXPECT_EQ(line->GetHeight(), 2 * kStaffHeight + 400);
}

TEST_F(SystemLine, ALineWithoutShownStavesShowsThePartsFirstNormalStaff) {
  CPart* part =
      nv::test::AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal, CStaff::kNormal}, 2);
  for (int bar = 0; bar < 2; ++bar)
    for (int staff = 0; staff < 3; ++staff)
      part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff)->SetShown(false);
  auto line = MakeLine(*part, 0, 1);
  ASSERT_EQ(line->GetStaffLines().size(), 1u);
  EXPECT_EQ(line->GetStaffLines()[0]->GetStaff()->GetIndex(), 1);
  EXPECT_EQ(line->GetStaffLines()[0]->GetMeasures().size(), 2u);
  EXPECT_FALSE(part->GetSystemManager()->GetSystem(0)->GetMeasure(0)->IsInLayout());
  EXPECT_TRUE(part->GetSystemManager()->GetSystem(1)->GetMeasure(1)->IsInLayout());
}

TEST_F(SystemLine, BarColumnsMakeRoomForClefKeyTimeAndRepeatDots) {
  CPart* part = MakePart(1, {10000, 10000, 10000});
  CSystemManager& m = *part->GetSystemManager();
  nv::test::AddClef(*m.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  m.GetSystem(0)->GetMeasure(0)->ChangeKeySignature(direct, 2, CKeySignatureChunk::kSharps, false);
  m.GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  m.GetSystem(2)->GetMeasure(0)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kFlats, false);
  m.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
  const int32_t key0 = m.GetSystem(0)->GetMeasure(0)->GetKeySignature()->GetWidth(kSpace, false);
  const int32_t key2 = m.GetSystem(2)->GetMeasure(0)->GetKeySignature()->GetWidth(kSpace, true);
  ASSERT_GT(key0, 0);
  ASSERT_GT(key2, 0);
  auto line = MakeLine(*part, 0, 2);
  line->ComputeBarColumns();
  const int32_t gap = kSpace / 2;
  const TBarEntry& first = *line->GetBarEntry(0);
  EXPECT_EQ(first.edgeGap, gap);
  EXPECT_EQ(first.clefEnd, gap + kSpace * 7 / 2);
  EXPECT_EQ(first.keyEnd, first.clefEnd + key0);
  EXPECT_EQ(first.timeEnd, first.keyEnd + 2 * kSpace);
  EXPECT_EQ(first.contentStart, first.timeEnd);
  EXPECT_EQ(m.GetSystem(0)->GetContentOffset(), first.contentStart);
  const TBarEntry& repeat = *line->GetBarEntry(1);
  EXPECT_EQ(repeat.clefEnd, gap + gap + kSpace);
  EXPECT_EQ(repeat.contentStart, repeat.clefEnd);
  const TBarEntry& newKey = *line->GetBarEntry(2);
  EXPECT_EQ(newKey.keyEnd, gap + key2);
  EXPECT_EQ(line->GetBarEntry(3), nullptr);

  // A start repeat in the first bar: the notes start two spaces after the
  // grown time column.
  m.GetSystem(0)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
  line->ComputeBarColumns();
  EXPECT_EQ(line->GetBarEntry(0)->timeEnd, first.keyEnd + 2 * kSpace + kSpace);
  EXPECT_EQ(line->GetBarEntry(0)->contentStart, line->GetBarEntry(0)->timeEnd + 2 * kSpace);
}

// A clef that changes with a later bar stands small in a column of its own
// (after the repeat dots' room), before the key; a hidden one takes none.
// After a double or final barline the signs start a little later.
TEST_F(SystemLine, AClefChangingWithALaterBarGetsItsOwnColumn) {
  CPart* part = MakePart(1, {10000, 10000, 10000});
  CSystemManager& m = *part->GetSystemManager();
  nv::test::AddClef(*m.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*m.GetSystem(1)->GetMeasure(0), 0, CClefChunk::kBass);
  m.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
  m.GetSystem(1)->GetMeasure(0)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kFlats, false);
  nv::test::AddClef(*m.GetSystem(2)->GetMeasure(0), 0, CClefChunk::kTreble, true);
  const int32_t key1 = m.GetSystem(1)->GetMeasure(0)->GetKeySignature()->GetWidth(kSpace, true);
  auto line = MakeLine(*part, 0, 2);
  line->ComputeBarColumns();
  const int32_t gap = kSpace / 2;
  const int32_t column = CClefChunk::GetWidth(kSpace, true) + kSpace / 2;
  const TBarEntry& changed = *line->GetBarEntry(1);
  EXPECT_EQ(changed.clefEnd, gap + gap + kSpace + column);
  EXPECT_EQ(changed.keyEnd, changed.clefEnd + key1);
  EXPECT_EQ(changed.contentStart, changed.keyEnd);
  EXPECT_EQ(line->GetBarEntry(2)->clefEnd, gap);

  // The strokes of a double or final barline reach further right than a
  // single one's: the gap after it counts from there.
  for (int32_t kind : {CBarlineChunk::kDouble, CBarlineChunk::kFinal}) {
    m.GetSystem(2)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, kind);
    line->ComputeBarColumns();
    EXPECT_GT(line->GetBarEntry(2)->clefEnd, gap) << kind;
    EXPECT_LT(line->GetBarEntry(2)->clefEnd, gap + kSpace / 2) << kind;
  }
}

TEST_F(SystemLine, ReservesRoomForCourtesySignaturesAtTheLineEndOnly) {
  CPart* part = MakePart(1, {10000, 10000, 10000});
  CSystemManager& m = *part->GetSystemManager();
  CKeySignatureChunk* key = m.GetSystem(2)->GetMeasure(0)->ChangeKeySignature(
      direct, 3, CKeySignatureChunk::kFlats, false);
  m.GetSystem(2)->ChangeTimeSignature(direct, 6, 8);
  const int32_t keyWidth = key->GetWidth(kSpace, true);
  struct Case {
    const char* name;
    bool keyCourtesy, timeCourtesy;
    int32_t reserve;
  };
  const Case cases[] = {
      {"new key and time", true, true, 2 * kSpace + keyWidth + kSpace / 2},
      {"new time only shown", false, true, 2 * kSpace},
      {"new key only shown", true, false, keyWidth + kSpace / 2},
      {"neither shown", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key->SetKey(3, CKeySignatureChunk::kFlats, c.keyCourtesy);
    m.GetSystem(2)->GetTimeSignature()->Set(6, 8, c.timeCourtesy);
    auto line = MakeLine(*part, 0, 1);
    line->ComputeBarColumns();
    line->ComputeEndColumns();
    EXPECT_EQ(line->GetBarEntry(1)->endReserve, c.reserve);
    EXPECT_EQ(line->GetBarEntry(0)->endReserve, 0);
    EXPECT_EQ(m.GetSystem(1)->GetRightMargin(), c.reserve);
    EXPECT_EQ(m.GetSystem(0)->GetRightMargin(), 0);
    // The courtesy signs stand in that room on the staff line.
    line->LayoutStaffLines(false);
    std::vector<const CChunk*> shown;
    const CStaffLineLayout& staffLine = *line->GetStaffLines()[0];
    for (int32_t index : staffLine.GetChunkItems())
      shown.push_back(staffLine.GetItem(index)->chunk);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), key), c.keyCourtesy ? 1 : 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), m.GetSystem(2)->GetTimeSignature()),
              c.timeCourtesy ? 1 : 0);
  }
  // The line that ends the part keeps nothing at its end.
  auto last = MakeLine(*part, 2, 2);
  last->ComputeBarColumns();
  last->ComputeEndColumns();
  EXPECT_EQ(last->GetBarEntry(0)->endReserve, 0);
}

TEST_F(SystemLine, GroupsOpenAndCloseOnTheirShownStaves) {
  CPart* part = MakePart(4, {10000});
  CSystemManager& m = *part->GetSystemManager();
  // A brace over staves 0-2 whose first staff is hidden, a bracket over 3.
  m.GetStaff(0)->SetBracketing(0x307);
  m.GetStaff(1)->SetBracketing(0x107);
  m.GetStaff(2)->SetBracketing(0x507);
  m.GetStaff(3)->SetBracketing(0x077);
  m.GetSystem(0)->GetMeasure(0)->SetShown(false);
  auto line = MakeLine(*part, 0, 0);
  ASSERT_EQ(line->GetStaffLines().size(), 3u);
  EXPECT_TRUE(line->GetStaffLines()[0]->GetGroupFlags() & 0x200);
  nv::test::CRecordingLayoutPainter painter;
  line->Draw(painter, nullptr, nullptr);
  EXPECT_EQ(painter.Calls("brace"), std::vector<std::string>{"brace 1-2"});
  EXPECT_EQ(painter.Calls("bracket"), std::vector<std::string>{"bracket 3-3"});
  // The line pushes one draw state and pops it.
  const auto& states = painter.symbols.calls;
  EXPECT_EQ(std::count_if(states.begin(), states.end(),
                          [](const std::string& c) { return c.rfind("push", 0) == 0; }),
            std::count(states.begin(), states.end(), "pop 1"));
}

TEST_F(SystemLine, LabelsFollowThePartNamesOption) {
  CPart* part = MakePart(2, std::vector<int32_t>(4, 30000));
  part->GetSystemManager()->GetStaff(0)->SetName("Violin");
  part->GetSystemManager()->GetStaff(0)->SetShortName("Vl.");
  part->GetSystemManager()->GetStaff(1)->SetName("Cello");
  part->GetSystemManager()->GetStaff(1)->SetShortName("Vc.");
  struct Case {
    int32_t option;
    std::vector<std::string> first, other;
  };
  const Case cases[] = {
      {0, {"label Violin", "label Cello"}, {"label Vl.", "label Vc."}},
      {1, {"label Violin", "label Cello"}, {}},
      {2, {"label Violin", "label Cello"}, {"label 1.", "label 2."}},
      {3, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    doc.SetPrefInt(nv::opt::kPartNames, c.option);
    score().RelayoutParts(part);
    const auto& lines = Pages(*part)[0]->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    nv::test::CRecordingLayoutPainter first, other;
    lines[0]->Draw(first, nullptr, nullptr);
    lines[1]->Draw(other, nullptr, nullptr);
    EXPECT_EQ(first.Calls("label"), c.first);
    EXPECT_EQ(other.Calls("label"), c.other);
  }
}

TEST_F(SystemLine, TheStaffMapPlacesHiddenStavesBetweenTheirShownNeighbours) {
  CPart* part = nv::test::AddPart(
      score(), {CStaff::kNormal, CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kNormal}, 1);
  const int32_t row = kStaffHeight + 2 * kAround;
  nv::test::CRecordingLayoutPainter painter;
  struct Case {
    int hidden;
    std::vector<int32_t> ys;  // of the normal staves
  };
  // The ossia staff (shown, between staves 1 and 3) counts for the places
  // but has no entry of its own.
  const Case cases[] = {
      {-1, {0, row, 3 * row}},
      {1, {0, row / 2 * 1, 2 * row}},
      {0, {-kAround - kStaffHeight / 2 + (0 + kAround + kStaffHeight / 2) / 2, 0, 2 * row}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    for (int s = 0; s < 4; ++s)
      part->GetSystemManager()->GetSystem(0)->GetMeasure(s)->SetShown(s != c.hidden);
    auto line = MakeLine(*part, 0, 0);
    line->Arrange(painter);
    std::vector<int32_t> ys;
    for (const auto& [staff, y] : line->GetStaffMap()) ys.push_back(y);
    EXPECT_EQ(ys, c.ys);
  }
}

// Bar numbers stand at the barlines where bars begin, as the document
// chooses: none, at line starts only, or at every barline; never where an
// ending starts, and at the part's first barline only while the first bar
// is numbered. The page shows them over the line's first staff.
TEST_F(SystemLine, BarNumbersFollowTheDocumentsChoice) {
  CPart* part = MakePart(2, {20000, 20000, 20000, 20000});
  part->RenumberBars();
  auto measure = [&](int bar) { return part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); };
  measure(3)->GetBarline(true)->SetEndingMask(1);
  const struct {
    int32_t appearance;
    bool firstNumbered;
    int bar;
    bool lineStart;
    int32_t shown;
  } cases[] = {
      {2, true, 1, false, 2}, {2, true, 2, true, 3}, {1, true, 2, true, 3},  {1, true, 1, false, 0},
      {0, true, 2, true, 0},  {2, true, 0, true, 1}, {2, false, 0, true, 0}, {1, false, 2, true, 3},
      {2, true, 3, false, 0}, {2, true, 3, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "appearance " << c.appearance << ", bar " << c.bar
                                    << (c.lineStart ? " at a line start" : ""));
    doc.SetPrefInt(nv::opt::kMeasureNumberAppearance, c.appearance);
    doc.SetPrefBool(nv::opt::kNumberFirstMeasure, c.firstNumbered);
    EXPECT_EQ(layout::BarNumberShownAt(*measure(c.bar), c.lineStart), c.shown);
  }

  // Drawn: the page with numbers at every barline has more ink than with
  // numbers at the line start only, which has more than with none; all of
  // it lies above the first staff.
  nv::test::QtApp<QGuiApplication>();
  auto render = [&](int32_t appearance) {
    doc.SetPrefInt(nv::opt::kMeasureNumberAppearance, appearance);
    doc.SetPrefBool(nv::opt::kNumberFirstMeasure, true);
    QImage image;
    EXPECT_TRUE(render::RenderPage(score(), {}, image));
    return image;
  };
  const QImage none = render(0), starts = render(1), every = render(2);
  ASSERT_EQ(none.size(), every.size());
  // The first staff's top line: the first row that is ink across most of
  // the page.
  int staffTop = -1;
  for (int y = 0; y < none.height() && staffTop < 0; ++y) {
    int dark = 0;
    for (int x = 0; x < none.width(); ++x) dark += qGray(none.pixel(x, y)) < 128;
    if (dark > none.width() / 2) staffTop = y;
  }
  ASSERT_GT(staffTop, 0);
  auto inkAdded = [&](const QImage& with) {
    int added = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x)
        if (qGray(with.pixel(x, y)) < 128 && qGray(none.pixel(x, y)) >= 128) {
          ++added;
          EXPECT_LT(y, staffTop) << x;
        }
    return added;
  };
  const int atStarts = inkAdded(starts);
  EXPECT_GT(atStarts, 0);
  EXPECT_GT(inkAdded(every), atStarts);
}

TEST_F(SystemLine, MergingNeedsAsManyBarsOnTheNeighbouringLine) {
  CPart* part = MakePart(1, {30000, 30000, 30000, 30000, 20000, 10000, 60000});
  score().RelayoutParts(part);
  const auto& lines = Pages(*part)[0]->GetLines();
  ASSERT_EQ(lines.size(), 4u);  // 2, 2, 2 and 1 bars
  EXPECT_EQ(lines[0]->CheckMergeWithPrevious(), IDS_MERGE_BARLINES_UNEQUAL);
  EXPECT_EQ(lines[0]->CheckMergeWithNext(), 0u);
  EXPECT_EQ(lines[2]->CheckMergeWithPrevious(), 0u);
  EXPECT_EQ(lines[2]->CheckMergeWithNext(), IDS_MERGE_BARLINES_UNEQUAL);
  EXPECT_EQ(lines[3]->CheckMergeWithNext(), IDS_MERGE_BARLINES_UNEQUAL);
  EXPECT_EQ(nv::LoadResString(IDS_MERGE_BARLINES_UNEQUAL),
            "Numbers of barlines in systems aren't equal or there are no barlines. \n"
            "Please check barlines before merging.");
}

// Staff labels of files whose first bar leaves them no room (indent and
// label x at 0) or some: drawn with real fonts, every label ends left of
// its staff and of the bracket or brace before it, and starts inside the
// margin no further left than the stored label x.
class StaffLabels : public SystemLine {
 public:
  StaffLabels() { nv::test::QtApp<QGuiApplication>(); }
};

TEST_F(StaffLabels, EndLeftOfTheStavesAndTheirMarksWhateverTheStoredIndent) {
  enum Group { kNone, kBracket, kBrace, kBraceWithBracket };
  struct Case {
    const char* name;
    int32_t indent, labelX;
    Group group;
    int option;  // names on the first line, short names on the others
  };
  const Case cases[] = {
      {"no room, no group", 0, 0, kNone, 1},
      {"no room, a bracket", 0, 0, kBracket, 1},
      {"no room, a brace", 0, 0, kBrace, 1},
      {"no room, a brace and a bracket", 0, 0, kBraceWithBracket, 1},
      {"label x past the indent", 2000, 6000, kBrace, 1},
      {"a wide indent", 30000, 0, kBrace, 1},
      {"short names on the later lines", 0, 0, kBrace, 0},
  };
  const int32_t margin = 4572;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.SetPrefInt(nv::opt::kPartNames, c.option);
    CPart* part = MakePart(2, std::vector<int32_t>(4, 30000));
    CSystemManager& m = *part->GetSystemManager();
    m.GetStaff(0)->SetName("Flute");
    m.GetStaff(0)->SetShortName("Fl.");
    m.GetStaff(1)->SetName("Contrabassoon");
    m.GetStaff(1)->SetShortName("Cbsn.");
    const auto mark = [&](int32_t group) {
      m.GetStaff(0)->SetBracketing(m.GetStaff(0)->GetBracketing() | group |
                                   group * CSystemLineLayout::kGroupFirst);
      m.GetStaff(1)->SetBracketing(m.GetStaff(1)->GetBracketing() | group |
                                   group * CSystemLineLayout::kGroupLast);
    };
    if (c.group == kBracket || c.group == kBraceWithBracket) mark(CSystemLineLayout::kBracketGroup);
    if (c.group == kBrace || c.group == kBraceWithBracket) mark(CSystemLineLayout::kBraceGroup);
    for (int bar = 0; bar < 4; ++bar)
      m.GetSystem(bar)->SetParam(CSystem::kParamLeftIndent, c.indent);
    m.GetSystem(0)->SetParam(CSystem::kParamVerticalOffset, c.labelX);
    score().RelayoutParts(part);
    const auto& lines = Pages(*part)[0]->GetLines();
    ASSERT_GE(lines.size(), 2u);
    for (size_t l = 0; l < 2; ++l) {
      const CSystemLineLayout& line = *lines[l];
      const bool first = l == 0;
      nv::test::CRecordingLayoutPainter painter;
      lines[l]->Arrange(painter);
      lines[l]->Draw(painter, nullptr, nullptr);
      const std::vector<std::string> labels = painter.Calls("label");
      ASSERT_EQ(labels.size(), first || c.option == 0 ? 2u : 0u);
      EXPECT_GE(line.GetLeftIndent(), c.indent) << "the stored indent stays the least";
      // The marks as the painter draws them: the bracket's hooks reach
      // four units left of the staves, a brace (right of them with both)
      // spans from the upper staff's top line to the lower's bottom line.
      int32_t marks = c.group == kNone ? 0 : layout::kBracketReach;
      if (c.group == kBrace || c.group == kBraceWithBracket) {
        int32_t top = 0, bottom = 0, space = 0;
        ASSERT_TRUE(painter.GetStaffRow(line.GetStaffLines()[0].get(), top, space));
        ASSERT_TRUE(painter.GetStaffRow(line.GetStaffLines()[1].get(), bottom, space));
        marks = (c.group == kBraceWithBracket ? layout::kBracketReach : 0) +
                layout::MeasureBrace(bottom + 4 * space - top);
      }
      const int32_t staves = margin + line.GetLeftIndent();
      for (size_t i = 0; i < labels.size(); ++i) {
        const std::string text = labels[i].substr(std::string("label ").size());
        const int32_t width = layout::MeasureStaffLabel(&score().GetTextStyles(), text, first);
        EXPECT_GT(width, 0) << text;
        EXPECT_LT(painter.labelEnds[i], staves - marks) << text << " meets the marks";
        EXPECT_GE(painter.labelEnds[i] - width, margin + c.labelX) << text << " leaves the page";
      }
    }
    if (c.indent >= 30000) EXPECT_EQ(lines[0]->GetLeftIndent(), c.indent);
  }
}

// A bar's first event stands two head widths after the time signature,
// whether the bar was spaced (the spacing moved the event) or not (the
// event at the bar's first position), with or without an accidental, and
// never twice that far.
TEST_F(SystemLine, TheFirstEventKeepsItsRoomAfterTheTimeSignature) {
  struct Case {
    const char* name;
    bool spaced;
    uint8_t accidental;
  };
  const Case cases[] = {{"unspaced", false, 0},
                        {"unspaced with a sharp", false, 0x80},
                        {"spaced", true, 0},
                        {"spaced with a sharp", true, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPart* part = MakePart(1, {12000, 12000});
    CSystemManager& m = *part->GetSystemManager();
    CMeasure& measure = *m.GetSystem(0)->GetMeasure(0);
    nv::test::AddClef(measure, 0, CClefChunk::kTreble);
    m.GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
    CStemChunk* first = nv::test::AddChord(direct, measure, 0, 0, 4, {{3, c.accidental}});
    nv::test::AddChord(direct, measure, 0x4000, 0, 3, {{4}});
    measure.ComputeTiming(false);
    if (c.spaced) nv::test::SpaceBarsAsLaidOut(*part, direct);
    score().RelayoutParts(part);
    CScorePageLayout& page = *Pages(*part)[0];
    page.LayoutSystemLines();
    const CSystemLineLayout& line = *page.GetLines()[0];
    const CStaffLineLayout& staffLine = *line.GetStaffLines()[0];
    const int32_t index = staffLine.IndexOfVerticalEventItem(first->GetVe());
    ASSERT_GE(index, 0);
    const int32_t head = staffLine.GetStaffSpace() * 9 / 8;
    const int32_t room =
        staffLine.GetItem(index)->value - (measure.GetX() + line.GetBarEntry(0)->timeEnd);
    EXPECT_GE(room, 2 * head - 2);
    EXPECT_LT(room, 4 * head);
  }
}

}  // namespace

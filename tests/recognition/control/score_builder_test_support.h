#pragma once
// A page score with its builder for the tests, and stave records the tests
// fill: three samples from x = 200 to 2300, five lines `gap` apart.
#include <memory>
#include <vector>

#include "model/part.h"
#include "model/score.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "support/test_document.h"

namespace nv::test {

inline TStaveRecord Stave(int32_t top, int32_t gap, bool joinedToNext) {
  TStaveRecord stave;
  stave.systemFlags = joinedToNext ? recognition::kJoinedToNext : 0;
  stave.lineGap = gap;
  stave.left = 200;
  stave.right = 2300;
  stave.lineInk = 6;
  stave.sampleCount = 3;
  for (int s = 0; s < 3; ++s) {
    stave.samples[s].x = 200 + s * 1050;
    for (int line = 0; line < recognition::kStaffLines; ++line)
      stave.samples[s].y[line] = top + line * gap;
  }
  return stave;
}

// A document, a page score of it and a builder with a part begun.
struct BuilderFixture {
  explicit BuilderFixture(int32_t partLinking = 1) {
    score->SetDocument(&document);
    TScoreBuilderOptions options;
    options.partLinking = partLinking;
    builder = std::make_unique<CScoreBuilder>(score.get(), options);
    builder->BeginPart();
  }
  // A Letter page at 300 dpi with these staves, systems built.
  void Build(const std::vector<TStaveRecord>& staves) {
    builder->BeginPage("page.tif", 1, TPageFormat{}, 300);
    table = std::make_unique<TStaveTable>();
    table->count = static_cast<int32_t>(staves.size());
    for (size_t i = 0; i < staves.size(); ++i) table->records[i] = staves[i];
    builder->BuildSystems(*table);
  }
  CPart& Part() const { return *builder->GetPart(); }

  CTestDocument document;
  std::unique_ptr<CScore> score = std::make_unique<CScore>();
  std::unique_ptr<CScoreBuilder> builder;
  std::unique_ptr<TStaveTable> table;
};

}  // namespace nv::test

#include "imaging/image.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recognition_test_support.h"
#include "support/staff_page.h"

namespace nv::test {

// A page at 300 dpi: a grand staff joined at its left end, then two single
// staves, each with a barline at x 1240. Lines 20 pixels apart.
inline constexpr int32_t kDrawnLeft = 200;
inline constexpr int32_t kDrawnRight = 2280;
inline constexpr int32_t kDrawnBarline = 1240;
inline constexpr int32_t kDrawnTops[] = {300, 520, 900, 1200};

inline TImagePtr DrawBuilderPage() {
  TImagePtr page = BlankPage(2480, 1600);
  for (int32_t top : kDrawnTops) {
    DrawStaff(page.get(), kDrawnLeft, top, kDrawnRight, 20);
    DrawBarline(page.get(), kDrawnBarline, top, StaffBottom(top, 20));
    DrawBarline(page.get(), kDrawnRight - 3, top, StaffBottom(top, 20));
  }
  DrawBarline(page.get(), kDrawnLeft, kDrawnTops[0], StaffBottom(kDrawnTops[1], 20));
  DrawBrace(page.get(), kDrawnLeft - 8, kDrawnTops[0], StaffBottom(kDrawnTops[1], 20));
  DrawBarline(page.get(), kDrawnLeft, kDrawnTops[2], StaffBottom(kDrawnTops[2], 20));
  DrawBarline(page.get(), kDrawnLeft, kDrawnTops[3], StaffBottom(kDrawnTops[3], 20));
  return page;
}

// The y of staff line `line` (0 top) of drawn stave s, and a box around a
// notehead centred there at x.
inline int32_t DrawnLineY(int s, int line) {
  return kDrawnTops[s] + 1 + 20 * line;
}
inline TPixelBox HeadBox(int32_t x, int32_t y) {
  return {x - 12, y - 9, x + 12, y + 9};
}

// Builds the drawn page into the builder from the engine's stave table:
// systems, a barline at the drawn x on every system, one creator of each
// kind, and the page's end.
inline void BuildDrawnPage(CScoreBuilder& b, const TStaveTable& table) {
  b.BeginPage("drawn.tif", 1, TPageFormat{}, 300);
  b.BuildSystems(table);
  for (int s = 0; s < b.GetSystemCount(); ++s) {
    b.SeekSystem(0, s);
    b.SeekStaff(0, 0);
    b.InsertBarline(0, kDrawnBarline - b.GetCursorSystem(0)->rect.left);
  }
  // The grand staff: clefs, a key of one flat, 3/4, notes and a rest, a
  // tie and a slur, dynamics and pedal, a text and a tuplet.
  b.SeekStaffByIndex(0, 0);
  b.AddClef(0, {215, kDrawnTops[0] - 15, 265, kDrawnTops[0] + 100}, 0);
  b.AddKeySignature(0, {275, kDrawnTops[0] + 10, 295, kDrawnTops[0] + 60}, true, 1);
  b.AddTimeSignature(0, {305, kDrawnTops[0], 345, kDrawnTops[0] + 83}, 3, 4);
  const int32_t xs[] = {500, 700, 900};
  for (int32_t x : xs) {
    b.AddChord(0, x + 12, 4, 0, false, nullptr);
    b.AddNote(130, 0, 0, HeadBox(x, DrawnLineY(0, 3)));
  }
  b.AddNote(134, 32, 0, HeadBox(xs[2], DrawnLineY(0, 1)));
  b.AddRest(0, 1050, 4, 0, {1050, DrawnLineY(0, 1), 1075, DrawnLineY(0, 3)});
  b.AddArc(0, {515, DrawnLineY(0, 3) + 12}, {685, DrawnLineY(0, 3) + 12}, true,
           {515, DrawnLineY(0, 3) + 12, 685, DrawnLineY(0, 3) + 22},
           {515, DrawnLineY(0, 3) + 12, 685, DrawnLineY(0, 3) + 22}, true, nullptr);
  b.AddSlur(0, {712, DrawnLineY(0, 0) - 20}, {1100, DrawnLineY(0, 0) - 20}, false,
            {712, DrawnLineY(0, 0) - 50, 1100, DrawnLineY(0, 0) - 20},
            {712, DrawnLineY(0, 0) - 50, 1100, DrawnLineY(0, 0) - 20});
  b.AddText(0, {400, kDrawnTops[0] - 90, 600, kDrawnTops[0] - 60}, "Andante $", 30, true);
  b.AddTempoSymbol(0, {700, kDrawnTops[0] - 90, 760, kDrawnTops[0] - 60}, 1);
  b.AddTuplet(0, {1400, kDrawnTops[0] - 50, 1800, kDrawnTops[0] - 30});
  b.AddTrill(0, {1400, kDrawnTops[0] - 80, 1700, kDrawnTops[0] - 70});
  b.SeekStaffByIndex(0, 1);
  b.AddClef(0, {215, kDrawnTops[1], 265, kDrawnTops[1] + 60}, 2);
  b.AddKeySignature(0, {275, kDrawnTops[1] + 20, 295, kDrawnTops[1] + 70}, true, 1);
  b.AddGraceNotes(0, {470, DrawnLineY(1, 2) - 6, 485, DrawnLineY(1, 2) + 6}, 132);
  b.AddChord(0, 512, 2, 1, false, nullptr);
  b.AddNote(128, 0, 0, HeadBox(500, DrawnLineY(1, 4)));
  b.AddDynamic(0, {500, kDrawnTops[1] + 110, 540, kDrawnTops[1] + 140}, 5);
  b.AddHairpin(0, {700, kDrawnTops[1] + 110, 1100, kDrawnTops[1] + 140}, true);
  b.AddPedal(0, {500, kDrawnTops[1] + 150, 560, kDrawnTops[1] + 180}, 1);
  // The single staves: a clef each, a jump, a crescendo and a rallentando.
  b.SeekStaffByIndex(0, 2);
  b.AddClef(0, {215, kDrawnTops[2] - 15, 265, kDrawnTops[2] + 100}, 0);
  b.AddChord(0, 612, 3, 0, false, nullptr);
  b.AddNote(132, 0, 0, HeadBox(600, DrawnLineY(2, 2)));
  b.AddJump(0, {1200, kDrawnTops[2] - 60, 1235, kDrawnTops[2] - 20}, 6);
  b.AddCrescendo(0, {700, kDrawnTops[2] + 110, 1100, kDrawnTops[2] + 140}, 1);
  b.SeekStaffByIndex(0, 3);
  b.AddClef(0, {215, kDrawnTops[3], 265, kDrawnTops[3] + 60}, 2);
  b.AddRest(0, 600, 1, 0, {600, DrawnLineY(3, 1), 640, DrawnLineY(3, 1) + 10});
  b.AddAccelerando(0, {1300, kDrawnTops[3] - 50, 1800, kDrawnTops[3] - 30}, 2);
  b.EndPage();
}

}  // namespace nv::test

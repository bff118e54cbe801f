// Texts and syllables measured before layout: a text's item spans what its
// font measures, a syllable's width is its text's ("-" and "_" none), and
// the measure learns how many verses its events carry.
#include "render/text_style_measure.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "history/operation_manager.h"
#include "layout_fixture.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/note_builder.h"
#include "support/qt_app.h"

namespace {

using nv::test::AddChord;

// Bar 0 gets three texts and no syllables, bar 1 one chord with three verses, so text sizes and
// verse counts can be checked apart.
class TextMeasuring : public nv::test::LayoutTest {
 public:
  TextMeasuring() {
    nv::test::QtApp<QGuiApplication>();
    part = MakePart(1, {4000, 4000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    short_ = AddText(direct, 0, {"Ab"});
    long_ = AddText(direct, 0x4000, {"Ab cd ef gh"});
    twoLines = AddText(direct, 0x6000, {"Ab", "Ab"});
    event = AddChord(direct, Measure(1), 0, 0, 4, {{2}})->GetVe();
    event->SetLyric(TLyric("la", ' ', 0), 0);
    event->SetLyric(TLyric("-", '-', 1), 1);
    event->SetLyric(TLyric("_", '_', 2), 2);
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  CTextChunk* AddText(COperationManager& direct, MeasurePos at, std::vector<std::string> lines) {
    CTextChunk* text = InsertTextWithUndo(direct, &Measure(0), at);
    // Each text takes style 0, so the size comparisons in the test depend on the words and the
    // number of lines alone.
    text->SetTextBlock(TTextBlock{std::move(lines), 0});
    return text;
  }

  CPart* part = nullptr;
  CTextChunk* short_ = nullptr;
  CTextChunk* long_ = nullptr;
  CTextChunk* twoLines = nullptr;
  CVerticalEventChunk* event = nullptr;
};

TEST_F(TextMeasuring, TextsAndSyllablesHaveTheirFontsSizesAfterPreparing) {
  // -1 marks a text that has not been measured; PrepareScoreLayout below replaces it.
  EXPECT_EQ(short_->GetTextWidth(), -1);
  PrepareScoreLayout(score());
  EXPECT_GT(short_->GetTextWidth(), 0);
  EXPECT_GT(short_->GetTextHeight(), 0);
  // Eleven characters against two give more than twice the width, while the height stays that of
  // one line.
  EXPECT_GT(long_->GetTextWidth(), 2 * short_->GetTextWidth());
  EXPECT_EQ(long_->GetTextHeight(), short_->GetTextHeight());
  // Two equal lines leave the width alone and double the height.
  EXPECT_EQ(twoLines->GetTextWidth(), short_->GetTextWidth());
  EXPECT_EQ(twoLines->GetTextHeight(), 2 * short_->GetTextHeight());
  EXPECT_GT(event->GetLyricWidth(0), 0);
  EXPECT_EQ(event->GetLyricWidth(1), 0);
  EXPECT_EQ(event->GetLyricWidth(2), 0);
  // Verses 0 to 2 make three: the zero-width "-" and "_" still count, while bar 0 without
  // syllables stays at 0.
  EXPECT_EQ(Measure(1).GetVerseCount(), 3);
  EXPECT_EQ(Measure(0).GetVerseCount(), 0);

  // The laid-out text's item is as wide as measured.
  auto line = MakeLine(*part, 0, 1);
  CStaffLineLayout& staff = *line->GetStaffLines()[0];
  staff.BuildDisplayList(line->GetBarEntries(), false);
  const TDisplayListItem* item = long_->GetFirstDisplayItem();
  // The text is asked for its item after the staff's list is built, and a null result ends the
  // test here, before the item is read.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->right - item->left, long_->GetTextWidth());
}

}  // namespace

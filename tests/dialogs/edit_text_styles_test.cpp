// The text styles edited as one undo step: deleted styles keep their
// records while their texts move to the default style, the chosen style
// reaches the selected texts, and undo gives back the saved bytes.
#include "dialogs/edit_text_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/text_chunk.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::PlaceChunk;

class EditTextStylesTest : public nv::test::ScoreTest {
 protected:
  EditTextStylesTest() {
    for (int i = 5; i < 8; ++i) {
      tagETextStyle style;
      style.SetName("S" + std::to_string(i));
      style.font.lfHeight = -10 - i;
      score().GetTextStyles().Add(style);
    }
    CPart* part = nv::test::AddPart(score(), 1, 1);
    CMeasure& measure = *part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    for (int style : {5, 6, 7, 2}) {
      auto* text =
          PlaceChunk(measure, new CTextChunk(doc.GetIdCounter().NewId()), 0x1000 * (style + 1));
      text->SetTextBlock({{"T" + std::to_string(style)}, style});
      texts.push_back(text);
    }
  }

  std::vector<int32_t> TextStyles() const {
    std::vector<int32_t> styles;
    for (const CTextChunk* text : texts) styles.push_back(text->GetTextBlock().style);
    return styles;
  }

  int Edit(int style, bool fixed, const TTextStylesDialogRunner& run) {
    return EditTextStyles(score(), *doc.GetOperationManager(), style, fixed, run);
  }

  std::vector<CTextChunk*> texts;
};

TEST_F(EditTextStylesTest, DeletingKeepsRecordsMovesTheirTextsAndUndoesInOneStep) {
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  std::string sample;
  const int chosen = Edit(0, false, [&sample](CTextStylesForm& form, const std::string& text) {
    sample = text;
    EXPECT_TRUE(form.DeleteStyle(5));
    EXPECT_TRUE(form.DeleteStyle(5));  // the style that was 6
    // The style that was 7 now stands at working index 5.
    form.SetCurrent(5);
    return true;
  });
  EXPECT_EQ(sample, "Let's make music!");
  // The index is that of the score's table, where the deleted records stay.
  EXPECT_EQ(chosen, 7);
  EXPECT_EQ(score().GetTextStyles().GetSize(), 8);
  EXPECT_EQ(score().GetTextStyles().GetAt(6).Name(), "S6");
  EXPECT_EQ(TextStyles(), (std::vector<int32_t>{0, 0, 7, 2}));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 1);
  EXPECT_EQ(doc.GetUndoHistory().GetNameList(nv::kUndoCommandId),
            std::vector<std::string>{"Change text styles"});
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

TEST_F(EditTextStylesTest, ChosenStyleReachesOnlyTheSelectedTexts) {
  texts[0]->Select();
  texts[3]->Select();
  tagETextStyle added;
  const int chosen = Edit(0, false, [&added](CTextStylesForm& form, const std::string&) {
    LOGFONTA font = form.GetWorking().GetAt(0).font;
    font.lfHeight = -40;
    form.AddStyle("Big", font, 0x0000FF);
    added = form.GetWorking().GetAt(form.GetCurrent());
    return true;
  });
  EXPECT_EQ(chosen, 8);  // appended after the eight styles
  EXPECT_EQ(score().GetTextStyles().GetAt(8), added);
  EXPECT_EQ(TextStyles(), (std::vector<int32_t>{8, 6, 7, 8}));
}

TEST_F(EditTextStylesTest, CancelAndFixedStyleLeaveTheTexts) {
  texts[1]->Select();
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  EXPECT_EQ(Edit(3, false,
                 [](CTextStylesForm& form, const std::string&) {
                   form.DeleteStyle(5);
                   return false;
                 }),
            -1);
  EXPECT_EQ(Edit(3, false, nullptr), -1);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 0);
  // A fixed style: the caller's index comes back and the selected text,
  // which has that style, keeps it.
  EXPECT_EQ(Edit(6, true,
                 [](CTextStylesForm& form, const std::string&) {
                   form.AddStyle("Other", form.GetWorking().GetAt(0).font, 0);
                   return true;
                 }),
            6);
  EXPECT_EQ(TextStyles(), (std::vector<int32_t>{5, 6, 7, 2}));
}

}  // namespace

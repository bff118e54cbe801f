// The Score Structure dialog's rules without its window: clicks with Shift
// and Ctrl, dragging to reorder and to reconnect, the buttons, the item
// commands, the properties texts and Apply's checks.
#include "dialogs/score_structure_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/structure_nodes.h"

namespace {

using Model = CScrStrucLevelModel;

// The parent is the id of an item one level up, and -1 marks a document, which has none.
void Add(Model& model, int level, int parent, const std::string& name, uint32_t colour = 0) {
  nv::test::AddStructureNode(model, level, parent, {name}, 0, colour);
}

// Join pairs the voices of namesake parts by these colours, so the first voices must share one
// value and the second voice must differ from it.
constexpr uint32_t kFirstVoice = 0x000000, kSecondVoice = 0x0000CC;

// One document; "Strings" with a violin of two voices and a cello, "Winds"
// with a violin and a flute.
Model Source() {
  // Ids count from 0 within each level in the order of adding, and the tests below address items
  // by them: {2, 2} is the violin of "Winds" and {2, 3} the flute. Changing this order changes
  // what every pair of numbers in the tests means.
  Model model;
  Add(model, 0, -1, "Suite");
  Add(model, 1, 0, "Strings");
  Add(model, 1, 0, "Winds");
  Add(model, 2, 0, "Violin");
  Add(model, 2, 0, "Cello");
  Add(model, 2, 1, "Violin");
  Add(model, 2, 1, "Flute");
  Add(model, 3, 0, "V1", kFirstVoice);
  Add(model, 3, 0, "V2", kSecondVoice);
  Add(model, 3, 1, "C1", kFirstVoice);
  Add(model, 3, 2, "W1", kFirstVoice);
  Add(model, 3, 3, "F1", kFirstVoice);
  return model;
}

// Each test gets its own fixture, so edits to the structure never reach another test.
class ScoreStructureEditor : public ::testing::Test {
 protected:
  // Runs after both members are built, so the editor already has its structure when it starts.
  ScoreStructureEditor() { editor.Start(); }

  // The cell of the item with the id (its first row).
  TScrStrucCell Cell(int level, int id) const {
    // The id must exist in the level, as the index found is used directly. The row comes from the
    // node itself, so it follows earlier drags.
    const Model& model = editor.GetModel();
    const int index = Model::FindNodeIndex(model.GetLevel(level).nodes, id);
    return {level, model.GetLevel(level).nodes[static_cast<size_t>(index)].row};
  }
  // Press and release on the same cell with no drag between them, which is what makes it a click.
  void Click(int level, int id, TScrStrucKeys keys = {}) {
    editor.Press(Cell(level, id), keys);
    editor.Release(Cell(level, id), keys);
  }
  // Sets the selection on the model directly and replaces the old one, so a test can start from
  // any selection without depending on the click rules.
  void Select(const std::vector<std::pair<int, int>>& items) {
    editor.GetModel().ClearSelection();
    for (auto [level, id] : items)
      editor.GetModel().SetSelected(
          {level, Model::FindNodeIndex(editor.GetModel().GetLevel(level).nodes, id)}, true);
  }
  // (level, id) of every selected item.
  std::vector<std::pair<int, int>> Selected() const {
    // The result is ordered by level and then by the nodes' order in the level, not by the order
    // of clicking, so expected lists must be written that way.
    std::vector<std::pair<int, int>> selected;
    for (int level = 0; level < Model::kLevelCount; ++level)
      for (const TScrStrucNode& node : editor.GetModel().GetLevel(level).nodes)
        if (node.IsSelected()) selected.push_back({level, node.id});
    return selected;
  }
  // Refers into the live model. Look the node up again after an edit rather than keeping the
  // reference, because an edit may move or remove nodes.
  const TScrStrucNode& Node(int level, int id) const {
    const Model& model = editor.GetModel();
    return model.GetLevel(level)
        .nodes[static_cast<size_t>(Model::FindNodeIndex(model.GetLevel(level).nodes, id))];
  }

  // Must stay declared before the editor: members are built in order of declaration, and the
  // editor is constructed from this model. A successful Apply also writes back into it.
  Model initial = Source();
  CScrStrucEditor editor{initial};
};

TEST_F(ScoreStructureEditor, ClicksSelectByTheKeysHeld) {
  using Items = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    Items before;
    std::pair<int, int> clicked;
    TScrStrucKeys keys;
    Items after;
  };
  // The first flag is Shift and the second is Ctrl, also in the unnamed key values further down.
  const TScrStrucKeys none, shift{true, false}, ctrl{false, true}, both{true, true};
  const Case cases[] = {
      {"a plain click selects only the item", {{2, 0}}, {2, 1}, none, {{2, 1}}},
      {"shift selects the range in the level", {{2, 1}}, {2, 3}, shift, {{2, 1}, {2, 2}, {2, 3}}},
      {"shift in another level selects only the item", {{2, 0}}, {1, 1}, shift, {{1, 1}}},
      {"ctrl adds within the level, clearing others",
       {{1, 0}, {2, 0}},
       {2, 2},
       ctrl,
       {{2, 0}, {2, 2}}},
      {"ctrl on a selected item deselects it", {{2, 0}, {2, 2}}, {2, 0}, ctrl, {{2, 2}}},
      {"a plain click on one of several keeps it alone", {{2, 0}, {2, 2}}, {2, 0}, none, {{2, 0}}},
      {"a plain click on the only selected deselects it", {{2, 0}}, {2, 0}, none, {}},
      {"both keys act as none", {{2, 0}}, {2, 3}, both, {{2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.before);
    Click(c.clicked.first, c.clicked.second, c.keys);
    EXPECT_EQ(Selected(), c.after);
  }
  // Beside every item: cleared, unless Ctrl is held.
  Select({{2, 0}});
  // Row 40 lies far below the four parts, so the press meets no item. The selection is checked
  // without a release, so the press alone decides it.
  editor.Press({2, 40}, {false, true});
  EXPECT_EQ(Selected(), (Items{{2, 0}}));
  editor.Press({2, 40}, {});
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ScoreStructureEditor, DraggingReordersAndReconnectsButNeverMixesVoices) {
  // The cello dragged onto the violin's row: they trade places.
  const int violinRow = Node(2, 0).row, celloRow = Node(2, 1).row;
  // Both rows were read beforehand because the drag rewrites them. The press also selects the
  // cello, which is why it is the selected item at the end.
  editor.Press(Cell(2, 1), {});
  TScrStrucCell target{2, violinRow};
  const CScrStrucEditor::TDragStep step = editor.Drag(target);
  EXPECT_TRUE(step.changed);
  EXPECT_EQ(step.rowToShow, violinRow);
  EXPECT_FALSE(editor.Release(target, {}));
  EXPECT_EQ(Node(2, 1).row, violinRow);
  EXPECT_EQ(Node(2, 0).row, celloRow);
  EXPECT_EQ(Selected(), (std::vector<std::pair<int, int>>{{2, 1}}));

  // The cello's voice onto the violin: two source staves in one part.
  editor.ShowVoices(true);
  editor.Arrange();
  // A copy, so it keeps the voice count from before the drag while the editor's own model may
  // change.
  const Model before = editor.GetModel();
  editor.Press(Cell(3, 2), {});
  const CScrStrucEditor::TDragStep refused = editor.Drag(Cell(2, 0));
  EXPECT_TRUE(refused.refused);
  // A refusal ends the drag at once, while the button is still down. The voice keeps the cello as
  // its parent and no voice is lost or added.
  EXPECT_FALSE(editor.IsDragging());
  EXPECT_EQ(Node(3, 2).parent, 1);
  EXPECT_EQ(editor.GetModel().GetLevel(3).nodes.size(), before.GetLevel(3).nodes.size());
  EXPECT_TRUE(editor.Release(Cell(2, 0), {}));  // the notice is due

  // The flute onto the strings is fine.
  editor.Press(Cell(2, 3), {});
  EXPECT_FALSE(editor.Drag(Cell(1, 0)).refused);
  EXPECT_FALSE(editor.Release(Cell(1, 0), {}));
  // Dropping on a cell one level up changes the parent, here from "Winds" (1) to "Strings" (0),
  // whereas the cello's drop within its own level changed rows.
  EXPECT_EQ(Node(2, 3).parent, 0);
}

TEST_F(ScoreStructureEditor, ButtonsFollowTheSelection) {
  editor.ShowVoices(true);
  struct Case {
    std::vector<std::pair<int, int>> selected;
    bool add, remove, duplicate, merge, join;
  };
  // Remove needs any selection at all. Add works with nothing or one part selected, but not with a
  // voice, and a voice cannot be duplicated either. Merge and Join come with two score parts, not
  // with two parts.
  const Case cases[] = {
      {{}, true, false, false, false, false},
      {{{2, 0}}, true, true, true, false, false},
      {{{3, 0}}, false, true, false, false, false},
      {{{1, 0}, {1, 1}}, false, true, false, true, true},
      {{{2, 0}, {2, 1}}, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    Select(c.selected);
    const CScrStrucEditor::TButtons b = editor.GetButtons();
    // Comparing the five flags as one vector makes a failure print the whole button state
    // together.
    EXPECT_EQ((std::vector<bool>{b.add, b.remove, b.duplicate, b.merge, b.join}),
              (std::vector<bool>{c.add, c.remove, c.duplicate, c.merge, c.join}))
        << c.selected.size();
  }
}

TEST_F(ScoreStructureEditor, ANewDocumentComesWithAScorePartThatNeedsAPart) {
  editor.GetModel().ClearSelection();
  // With nothing selected, Add inserts nothing and asks for the menu; the insertion happens in
  // InsertFromMenu. This choice fills two levels at once: documents go from 1 to 2 and score parts
  // from 2 to 3.
  EXPECT_EQ(editor.Add(), CScrStrucEditor::kShowInsertMenu);
  ASSERT_TRUE(editor.InsertFromMenu(256));
  const Model& model = editor.GetModel();
  ASSERT_EQ(model.GetLevel(0).nodes.size(), 2u);
  ASSERT_EQ(model.GetLevel(1).nodes.size(), 3u);
  // The new document stands first (row 0); its score part hangs from it.
  EXPECT_EQ(model.GetLevel(0).nodes.front().id, 1);
  // Ids continue the count of their level whatever the position: the document is 1 although it
  // stands first, and its score part is 2 after "Strings" (0) and "Winds" (1).
  EXPECT_EQ(Node(1, 2).parent, 1);
  // The new score part has no part below it, so Apply fails and leaves exactly that item selected.
  EXPECT_EQ(editor.Apply(), Model::kNoChild);
  EXPECT_EQ(Selected(), (std::vector<std::pair<int, int>>{{1, 2}}));
  // The initial structure is only written by a successful Apply.
  EXPECT_EQ(initial.GetLevel(0).nodes.size(), 1u);

  // A part inserted and dragged under it: valid, and the edited structure
  // goes back.
  editor.GetModel().ClearSelection();
  ASSERT_TRUE(editor.InsertFromMenu(258));
  TScrStrucNode& part = editor.GetModel().GetLevel(2).nodes.back();
  EXPECT_EQ(part.parent, 1);  // the parent of the item before it
  // Writes the parent directly in place of a drag; 2 is the id of the new score part, which now
  // has the child it lacked.
  part.parent = 2;
  EXPECT_EQ(editor.Apply(), Model::kValid);
  EXPECT_EQ(initial.GetLevel(0).nodes.size(), 2u);
  EXPECT_NE(CScrStrucEditor::ProblemText(Model::kTooManyScoreParts).find("exceed 32 children"),
            std::string::npos);
}

TEST_F(ScoreStructureEditor, ResetBringsTheStructureBackAndKeepsTheVoiceColumn) {
  editor.ShowVoices(true);
  Select({{2, 0}});
  ASSERT_TRUE(editor.Remove());
  // Removing the violin takes its two voices with it, so five voices become three.
  EXPECT_EQ(editor.GetModel().GetLevel(3).nodes.size(), 3u);
  editor.Reset();
  // Four visible levels mean that the voice column is still shown: Reset restores the items but
  // not this view setting.
  EXPECT_EQ(editor.GetModel().GetVisibleLevelCount(), 4);
  EXPECT_EQ(editor.GetModel().GetLevel(2).nodes.size(), 4u);
  EXPECT_EQ(editor.GetModel().GetLevel(3).nodes.size(), 5u);
}

TEST_F(ScoreStructureEditor, JoinedScorePartsContinueTheirNamesakesRowByRow) {
  Select({{1, 0}, {1, 1}});
  editor.Join();
  const Model& model = editor.GetModel();
  ASSERT_EQ(model.GetLevel(1).nodes.size(), 1u);
  // The first score part survives and gets one name per joined row. Every item below it must then
  // have two rows as well, with "---" where a row has no counterpart.
  EXPECT_EQ(Node(1, 0).names, (std::vector<std::string>{"Strings", "Winds"}));
  EXPECT_EQ(Node(2, 0).names, (std::vector<std::string>{"Violin", "Violin"}));
  // Sources run parallel to the names and hold the ids of the original parts: 0 is the violin of
  // "Strings", 2 that of "Winds". A padded row has -1.
  EXPECT_EQ(Node(2, 0).sources, (std::vector<int16_t>{0, 2}));
  EXPECT_EQ(Node(2, 1).names, (std::vector<std::string>{"Cello", "---"}));
  // The flute has no namesake: its own row is the second.
  const TScrStrucNode& flute = model.GetLevel(2).nodes.back();
  EXPECT_EQ(flute.parent, 0);
  EXPECT_EQ(flute.names, (std::vector<std::string>{"---", "Flute"}));
  EXPECT_EQ(flute.sources, (std::vector<int16_t>{-1, 3}));
  // The violin's first voice continues by colour; the second is padded.
  EXPECT_EQ(Node(3, 0).names, (std::vector<std::string>{"V1", "W1"}));
  EXPECT_EQ(Node(3, 1).names, (std::vector<std::string>{"V2", "---"}));
  EXPECT_EQ(editor.GetModel().Validate(), Model::kValid);
}

TEST_F(ScoreStructureEditor, MergedScorePartsStandSideBySide) {
  Select({{1, 0}, {1, 1}});
  editor.Merge();
  const Model& model = editor.GetModel();
  ASSERT_EQ(model.GetLevel(1).nodes.size(), 1u);
  ASSERT_EQ(model.GetLevel(2).nodes.size(), 4u);
  // Unlike Join, Merge keeps the two violins as separate items: all four parts remain with one row
  // of their own and only change their parent.
  for (const TScrStrucNode& part : model.GetLevel(2).nodes) EXPECT_EQ(part.parent, 0);
  EXPECT_EQ(model.GetLevel(3).nodes.size(), 5u);
  EXPECT_EQ(editor.GetModel().Validate(), Model::kValid);
  // Needs the structure as it was before editing, which the fixture still holds because nothing
  // was applied.
  EXPECT_EQ(editor.GetModel().CheckVoiceMixing(initial), Model::kValid);
}

TEST_F(ScoreStructureEditor, PropertiesSayWhereAnItemComesFrom) {
  struct Case {
    const char* what;
    // Returns void because the ASSERT macros used inside can only leave a function without a
    // result.
    std::function<void()> select;
    std::string description;
    bool nameEnabled;
  };
  const Case cases[] = {
      {"an original part",
       [&] {
         Select({{2, 1}});
       },
       "Item is original.\r\nItem is child of 'Strings'.", true},
      {"a duplicate",
       [&] {
         Select({{2, 1}});
         // Duplicate leaves the copy selected, so the properties read next are those of the copy,
         // which has no parent yet.
         ASSERT_TRUE(editor.Duplicate());
       },
       "Item is derived from 'Cello'.\r\nItem has no parent.", true},
      {"an inserted part",
       [&] {
         Select({{2, 0}});
         // With a part selected, Add inserts at once instead of asking for the menu, and the new
         // item becomes the selected one.
         ASSERT_EQ(editor.Add(), CScrStrucEditor::kAdded);
       },
       "Item is new (inserted by user).\r\n", true},
      {"a voice",
       [&] {
         editor.ShowVoices(true);
         Select({{3, 0}});
       },
       "Item is original.\r\nItem is child of 'Violin'.", false},
  };
  // The cases run in order on one editor, so the copied and the inserted part are still present
  // when the later ones run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.select();
    CScrStrucEditor::TProperties properties;
    ASSERT_TRUE(editor.GetProperties(properties));
    EXPECT_EQ(properties.description, c.description);
    EXPECT_EQ(properties.nameEnabled, c.nameEnabled);
  }
}

TEST(ScoreStructureGrid, CellsLieInsideTheBoxes) {
  struct Case {
    int x, y, scroll;
    // A default cell stands for a miss, such as a point in the gap between boxes or right of the
    // last column.
    TScrStrucCell expected;
  };
  // Columns of 100 pixels, boxes 60 wide; three columns shown.
  const Case cases[] = {
      {10, 5, 0, {0, 0}},    {59, 20, 0, {0, 1}}, {60, 20, 0, {}}, {0, 5, 0, {}},
      {150, 40, 19, {1, 3}}, {250, 0, 0, {2, 0}}, {350, 0, 0, {}}, {10, -20, 19, {}},
  };
  // The scroll is in pixels and is added to y: 40 + 19 = 59 falls in row 3. In the last case -20 +
  // 19 = -1 lies above the first row; integer division alone would truncate it to row 0, so it has
  // to be refused separately.
  for (const Case& c : cases)
    EXPECT_EQ(CScrStrucEditor::HitTest(c.x, c.y, 100, c.scroll, 3), c.expected)
        << c.x << "," << c.y;
}

}  // namespace

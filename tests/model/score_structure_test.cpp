// Score Structure's model: validation, selection and moves within their
// limits, merging and joining, the row layout; and the two conversions, from
// the open documents and back to the records of new documents.
#include <gtest/gtest.h>

#include "model/score_structure_model.h"
#include "model/score_structure_source.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"
#include "support/structure_nodes.h"

namespace {

using Model = CScrStrucLevelModel;

// A node of the level standing for itself, under the parent id.
int Add(Model& model, int level, int parent, int row, std::vector<std::string> names = {"x"}) {
  return nv::test::AddStructureNode(model, level, parent, std::move(names), row);
}

// One document, one score part, one part with one voice: valid.
Model Minimal() {
  Model model;
  Add(model, 0, -1, 0);
  Add(model, 1, 0, 0);
  Add(model, 2, 0, 0);
  Add(model, 3, 0, 0);
  return model;
}

std::vector<TScrStrucPos> Selected(const Model& model) {
  std::vector<TScrStrucPos> selected;
  for (int level = 0; level < Model::kLevelCount; ++level)
    for (size_t i = 0; i < model.GetLevel(level).nodes.size(); ++i)
      if (model.GetLevel(level).nodes[i].IsSelected())
        selected.push_back({level, static_cast<int>(i)});
  return selected;
}

TEST(ScoreStructureModel, ValidationFindsTheFirstProblemAndSelectsIt) {
  struct Case {
    const char* what;
    std::function<void(Model&)> change;
    int expected;
    TScrStrucPos offender;
  };
  const Case cases[] = {
      {"valid as it is", [](Model&) {}, Model::kValid, {}},
      {"a part without voices is fine", [](Model& m) { Add(m, 2, 0, 1); }, Model::kValid, {}},
      {"a score part without parts", [](Model& m) { Add(m, 1, 0, 1); }, Model::kNoChild, {1, 1}},
      {"a document without score parts",
       [](Model& m) { Add(m, 0, -1, 1); },
       Model::kNoChild,
       {0, 1}},
      {"33 score parts",
       [](Model& m) {
         for (int i = 1; i < 33; ++i) Add(m, 2, Add(m, 1, 0, i), i);
       },
       Model::kTooManyScoreParts,
       {0, 0}},
      {"32 score parts",
       [](Model& m) {
         for (int i = 1; i < 32; ++i) Add(m, 2, Add(m, 1, 0, i), i);
       },
       Model::kValid,
       {}},
      {"101 parts",
       [](Model& m) {
         for (int i = 1; i < 101; ++i) Add(m, 2, 0, i);
       },
       Model::kTooManyParts,
       {1, 0}},
      {"five voices",
       [](Model& m) {
         for (int i = 1; i < 5; ++i) Add(m, 3, 0, i);
       },
       Model::kTooManyVoices,
       {2, 0}},
      {"four voices",
       [](Model& m) {
         for (int i = 1; i < 4; ++i) Add(m, 3, 0, i);
       },
       Model::kValid,
       {}},
      // Before any count: the score part without parts is not reported.
      {"a voice without parent",
       [](Model& m) {
         Add(m, 1, 0, 1);
         Add(m, 3, -1, 1);
       },
       Model::kNoParent,
       {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = Minimal();
    c.change(model);
    model.SetSelected({0, 0}, true);
    EXPECT_EQ(model.Validate(), c.expected);
    const std::vector<TScrStrucPos> expected =
        c.offender.IsNone() ? std::vector<TScrStrucPos>{} : std::vector<TScrStrucPos>{c.offender};
    EXPECT_EQ(Selected(model), expected);
  }
}

TEST(ScoreStructureModel, VoicesOfOnePartMustComeFromOneSourcePart) {
  Model source;
  Add(source, 0, -1, 0);
  Add(source, 1, 0, 0);
  Add(source, 2, 0, 0);  // staff 0
  Add(source, 2, 0, 4);  // staff 1
  Add(source, 3, 0, 0);  // voice 0 of staff 0
  Add(source, 3, 0, 1);  // voice 1 of staff 0
  Add(source, 3, 1, 4);  // voice 2 of staff 1
  Model edited = source;
  EXPECT_EQ(edited.CheckVoiceMixing(source), Model::kValid);
  // Voice 2 moved under staff 0: two source staves in one part.
  edited.GetLevel(3).nodes[2].parent = 0;
  EXPECT_EQ(edited.CheckVoiceMixing(source), Model::kMixedVoiceSources);
  EXPECT_EQ(Selected(edited), (std::vector<TScrStrucPos>{{2, 0}}));
  // An inserted voice has no source part to mix.
  edited = source;
  edited.GetLevel(3).nodes[2].parent = 0;
  edited.GetLevel(3).nodes[2].sources = {TScrStrucNode::kInsertedSource};
  EXPECT_EQ(edited.CheckVoiceMixing(source), Model::kValid);
}

TEST(ScoreStructureModel, MergingOntoANamesakeAddsItsRowsAndCopyingPadsInFront) {
  Model model;
  Add(model, 0, -1, 0);
  Add(model, 1, 0, 0, {"Winds"});
  Add(model, 1, 0, 4, {"Winds II"});
  Add(model, 2, 0, 0, {"Flute"});
  Add(model, 2, 1, 4, {"Flute"});
  Add(model, 2, 1, 5, {"Oboe"});
  model.GetLevel(3).nodes.clear();
  TScrStrucNode voice;
  voice.parent = 2;  // a voice of the oboe
  voice.colour = 0x0000CC;
  voice.sources = {0};
  voice.names = {"Oboe 1"};
  model.GetLevel(3).nodes.push_back(voice);
  model.GetLevel(3).nextId = 1;

  // The second score part's parts join the first: the flute continues the
  // flute, the oboe is new under it with a padding row in front.
  model.MergeOrCopy({2, 1}, {1, 0}, 2, Model::kMatchByName);
  model.MergeOrCopy({2, 2}, {1, 0}, 2, Model::kMatchByName);
  const TScrStrucNode& flute = model.GetLevel(2).nodes[0];
  EXPECT_EQ(flute.names, (std::vector<std::string>{"Flute", "Flute"}));
  EXPECT_EQ(flute.sources, (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(flute.RowSpan(), 2);
  const TScrStrucNode& oboe = model.GetLevel(2).nodes.back();
  EXPECT_EQ(oboe.parent, 0);
  EXPECT_EQ(oboe.names, (std::vector<std::string>{"---", "Oboe"}));
  EXPECT_EQ(oboe.sources, (std::vector<int16_t>{-1, 2}));
  // The copy took the oboe's voice along, hanging from the copy and padded
  // as it is.
  ASSERT_EQ(model.GetLevel(3).nodes.size(), 2u);
  EXPECT_EQ(model.GetLevel(3).nodes.back().parent, oboe.id);
  EXPECT_EQ(model.GetLevel(3).nodes.back().names, (std::vector<std::string>{"---", "Oboe 1"}));

  // Padding goes after; a node standing at a stale place pads nothing.
  EXPECT_EQ(model.PadNames({2, 0}, 3), 0);
  EXPECT_EQ(model.GetLevel(2).nodes[0].names.back(), "---");
  EXPECT_EQ(model.GetLevel(2).nodes[0].sources.back(), -1);
  EXPECT_EQ(model.PadNames({2, 99}, 3), -1);
}

TEST(ScoreStructureModel, RowsStackChildrenAndCentreParents) {
  Model model;
  Add(model, 0, -1, 7);
  Add(model, 1, 0, 3);
  Add(model, 1, 0, 1);
  Add(model, 2, 1, 9, {"a", "b"});  // of the score part at row 1
  Add(model, 2, 0, 0);
  Add(model, 2, 0, 2);
  Add(model, 0, -1, 0);  // a document without score parts
  model.LayoutRows();
  // Score part 1 (row 1) comes first: its part spans rows 0 and 1, then
  // score part 0's parts take rows 2 and 3.
  std::vector<std::pair<int, int>> parts;  // id, row
  for (const TScrStrucNode& node : model.GetLevel(2).nodes) parts.push_back({node.id, node.row});
  EXPECT_EQ(parts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {2, 3}}));
  // Score parts centre on their parts (the mean of their first rows).
  std::vector<std::pair<int, int>> scoreParts;
  for (const TScrStrucNode& node : model.GetLevel(1).nodes)
    scoreParts.push_back({node.id, node.row});
  EXPECT_EQ(scoreParts, (std::vector<std::pair<int, int>>{{1, 0}, {0, 2}}));
  // The document centres on its score parts; the childless one comes
  // after the lowest centred one.
  std::vector<std::pair<int, int>> documents;
  for (const TScrStrucNode& node : model.GetLevel(0).nodes)
    documents.push_back({node.id, node.row});
  EXPECT_EQ(documents, (std::vector<std::pair<int, int>>{{1, 2}, {0, 1}}));
  EXPECT_EQ(model.GetRowCount(), 4);
}

TEST(ScoreStructureModel, MovesStayWithinTheirLimits) {
  Model model;
  for (int row = 0; row < 4; ++row)
    Add(model, 2, 0, row, {std::string(1, static_cast<char>('a' + row))});
  const auto order = [&model] {
    std::string names(4, '?');
    for (const TScrStrucNode& node : model.GetLevel(2).nodes)
      names[static_cast<size_t>(node.row)] = node.names[0][0];
    return names;
  };
  model.SetSelected({2, 1}, true);
  model.SetSelected({2, 2}, true);
  EXPECT_TRUE(model.MoveSelection(2, 1));
  EXPECT_EQ(order(), "adbc");
  // Up by five is limited to the topmost selected row.
  EXPECT_TRUE(model.MoveSelection(2, -5));
  EXPECT_EQ(order(), "bcad");
  EXPECT_FALSE(model.MoveSelection(2, -1));
  EXPECT_FALSE(model.MoveSelection(2, 0x4000));
  EXPECT_FALSE(model.MoveSelection(4, 1));
  EXPECT_EQ(order(), "bcad");
  EXPECT_FALSE(model.ShiftRows(2, 0x4000));
  EXPECT_EQ(model.InsertNode(2, 0x4000), -1);
  EXPECT_EQ(model.InsertNode(2, -1), -1);

  // An insertion moves the run of occupied rows below it.
  const int index = model.InsertNode(2, 1);
  ASSERT_EQ(index, 4);
  EXPECT_EQ(model.GetLevel(2).nodes[4].id, 4);
  std::vector<int> rows;
  for (const TScrStrucNode& node : model.GetLevel(2).nodes) rows.push_back(node.row);
  EXPECT_EQ(rows, (std::vector<int>{3, 0, 2, 4, 1}));
}

TEST(ScoreStructureModel, SelectionAndStalePositions) {
  Model model;
  Add(model, 0, -1, 0);
  for (int row = 0; row < 5; ++row) Add(model, 1, 0, row);
  model.SetSelected({0, 0}, true);
  EXPECT_TRUE(model.SelectRange({1, 3}, {1, 1}));
  model.ClearSelection(1);
  EXPECT_EQ(Selected(model), (std::vector<TScrStrucPos>{{1, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(model.CountSelected(), 3);
  EXPECT_EQ(model.FindFirstSelected(), (TScrStrucPos{1, 1}));
  EXPECT_EQ(model.FindNextSelected({1, 2}), (TScrStrucPos{1, 2}));
  EXPECT_EQ(model.FindNextSelected({1, 4}), TScrStrucPos{});
  // Places left over from before an edit answer none instead of failing.
  EXPECT_FALSE(model.SelectRange({1, 1}, {1, 9}));
  EXPECT_FALSE(model.SelectRange({1, 1}, {0, 0}));
  EXPECT_EQ(model.GetNode({1, 5}), nullptr);
  EXPECT_EQ(model.GetNode({7, 0}), nullptr);
  EXPECT_EQ(model.FindParent({1, 8}), TScrStrucPos{});
  EXPECT_EQ(model.DeleteNode({3, 0}), 0);
  EXPECT_EQ(model.GetNodeRow(1, 5), TScrStrucPos{});
  EXPECT_EQ(model.FindNodeAtRow(1, -1, true), TScrStrucPos{});

  // Removing the document takes its score parts along.
  EXPECT_EQ(model.DeleteNode({0, 0}), 6);
  EXPECT_TRUE(model.GetLevel(1).nodes.empty());
}

TEST(ScoreStructureModel, ADuplicateHasNoParentUntilConnected) {
  Model model = Minimal();
  const int copy = model.CopySubtree({2, 0}, 2, 1);
  ASSERT_EQ(copy, 1);
  EXPECT_EQ(model.GetLevel(2).nodes[1].parent, -1);
  EXPECT_EQ(model.GetLevel(3).nodes.back().parent, model.GetLevel(2).nodes[1].id);
  EXPECT_EQ(model.Validate(), Model::kNoParent);
  EXPECT_EQ(Selected(model), (std::vector<TScrStrucPos>{{2, 1}}));
}

// Two parts of three normal staves (an ossia staff among them), voices 0
// and 2 used on every staff.
class ScoreStructureSource : public nv::test::ScoreTest {
 protected:
  ScoreStructureSource() {
    for (int p = 0; p < 2; ++p) {
      CPart* part = nv::test::AddPart(
          score(), {CStaff::kNormal, CStaff::kOssiaBelow, CStaff::kNormal, CStaff::kNormal}, 2);
      part->SetName(p == 0 ? "Strings" : "Winds");
      CSystemManager& manager = *part->GetSystemManager();
      for (int s = 0; s < manager.GetStaffCount(); ++s)
        for (int voice : {0, 2})
          if (manager.GetStaff(s)->IsNormal())
            nv::test::AddRest(direct, *manager.GetStaff(s)->GetMeasure(1), 0, voice, 4);
    }
  }
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(ScoreStructureSource, OneNodePerDocumentPartStaffAndUsedVoice) {
  CScrStrucSource source({{&doc, "Suite.vaz"}}, nullptr);
  const Model& model = source.GetModel();
  EXPECT_EQ(model.GetLevel(0).nodes.size(), 1u);
  EXPECT_EQ(model.GetLevel(1).nodes.size(), 2u);
  EXPECT_EQ(model.GetLevel(2).nodes.size(), 6u);
  EXPECT_EQ(model.GetLevel(3).nodes.size(), 12u);
  EXPECT_EQ(model.GetLevel(0).nodes[0].names, (std::vector<std::string>{"Suite.vaz"}));
  EXPECT_EQ(model.GetLevel(1).nodes[1].names, (std::vector<std::string>{"Winds"}));
  // The second part's first staff: staff index 0 of part 1, rows by four.
  EXPECT_EQ(source.GetStaffIndex(3), 0);
  EXPECT_EQ(source.GetPartIndex(model.GetLevel(2).nodes[3].parent), 1);
  EXPECT_EQ(model.GetLevel(2).nodes[3].row, 12);
  EXPECT_EQ(source.GetVoiceIndex(7), 2);
  EXPECT_EQ(model.GetLevel(3).nodes[7].row, 7);
  EXPECT_EQ(source.GetDocument(0), &doc);
  EXPECT_EQ(source.GetDocument(1), nullptr);
}

TEST_F(ScoreStructureSource, TheEditedModelBecomesRecordsOfItsSources) {
  CScrStrucSource source({{&doc, "Suite.vaz"}}, nullptr);
  Model edited = source.GetModel();
  // The winds' first staff joins the strings' first staff; a part is
  // inserted under the strings.
  TScrStrucNode& first = edited.GetLevel(2).nodes[0];
  const TScrStrucNode& winds = edited.GetLevel(2).nodes[3];
  first.sources.push_back(winds.sources[0]);
  first.names.push_back("Flute");
  const std::string firstName = first.names[0];
  const int inserted = edited.InsertNode(2, 30);
  edited.GetLevel(2).nodes[static_cast<size_t>(inserted)].parent = 0;
  edited.GetLevel(2).nodes[static_cast<size_t>(inserted)].names = {"New"};

  std::vector<CScrStrucDoc> out;
  BuildStructure(source, edited, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].document, &doc);
  EXPECT_EQ(out[0].name, "Suite.vaz");
  ASSERT_EQ(out[0].scoreParts.size(), 2u);
  const CScrStrucScorePart& strings = out[0].scoreParts[0];
  EXPECT_EQ(strings.sourceParts, (std::vector<int32_t>{0}));
  ASSERT_EQ(strings.parts.size(), 4u);
  const CScrStrucPart& merged = strings.parts[0];
  EXPECT_EQ(merged.sourceStaves, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(merged.sourceParts, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(merged.sourceDocuments, (std::vector<IScoreDocument*>{&doc, &doc}));
  EXPECT_EQ(merged.name, firstName + " / Flute");
  const CScrStrucPart& added = strings.parts[3];
  EXPECT_EQ(added.index, 3);
  EXPECT_EQ(added.sourceStaves, (std::vector<int32_t>{-1}));
  EXPECT_EQ(added.sourceParts, (std::vector<int32_t>{-1}));
  EXPECT_EQ(added.sourceDocuments, (std::vector<IScoreDocument*>{nullptr}));
  ASSERT_EQ(strings.parts[2].voices.size(), 2u);
  const CScrStrucVoice& voice = strings.parts[2].voices[1];
  EXPECT_EQ(voice.index, 1);
  EXPECT_EQ(voice.voice, 2);
  EXPECT_EQ(voice.staff, 2);
  EXPECT_EQ(voice.part, 0);
  EXPECT_EQ(voice.document, &doc);
}

}  // namespace

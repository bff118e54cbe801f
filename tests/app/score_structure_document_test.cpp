// Score Structure from open documents to new ones: the structure of two
// opened files, edited as the dialog would, becomes new score documents
// whose model dumps are golden; the copies run on a worker while the
// sources are busy, and the sources come out with their bytes, modified
// flags and undo lists as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/progress_context.h"
#include "history/undo_history.h"
#include "model/score_structure_source.h"
#include "model_dump.h"
#include "support/document_app.h"
#include "support/score_fixture.h"
#include "support/structure_sources.h"

namespace {

namespace fs = std::filesystem;
using nv::test::Bytes;

const fs::path kGoldenFolder = fs::path(NV_TEST_DATA_DIR) / "app" / "score_structure";

class ScoreStructureDocuments : public nv::test::DocumentAppTest {
 protected:
  ScoreStructureDocuments() : DocumentAppTest("score_structure") {}
  ~ScoreStructureDocuments() override { CProgressContext::SetWaiter(nullptr); }

  // A score file of one part (AddStructureSourcePart).
  std::string WriteSource(const std::string& file, const char* name,
                          const std::vector<int32_t>& kinds, int bars, int firstStep) {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager direct(&document, nullptr, &document.GetIdCounter());
    nv::test::AddStructureSourcePart(*document.GetScore(), direct, name, kinds, bars, firstStep);
    const std::string path = PathOf(file);
    EXPECT_TRUE(document.OnSaveDocument(path));
    return path;
  }

  CNotevander4Doc* Open(const std::string& path) {
    return dynamic_cast<CNotevander4Doc*>(app_.OpenDocumentFile(path));
  }

  std::vector<CNotevander4Doc*> ScoreDocuments() const {
    std::vector<CNotevander4Doc*> documents;
    for (const auto& document : ScoreTemplate().GetDocuments())
      if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get())) documents.push_back(score);
    return documents;
  }
};

struct TSourceState {
  Bytes bytes;
  bool modified;
  int undoSteps;
  bool operator==(const TSourceState&) const = default;
};

TSourceState StateOf(CNotevander4Doc& document) {
  return {nv::test::SaveBytes(*document.GetScore()), document.IsModified(),
          document.GetUndoHistory().CountUndoSteps()};
}

void ExpectGolden(CNotevander4Doc& document, const std::string& name) {
  std::ostringstream dump;
  DumpScoreModel(document, dump);
  const fs::path golden = kGoldenFolder / name;
  if (std::getenv("NV_WRITE_STRUCTURE_FIXTURES")) {
    fs::create_directories(kGoldenFolder);
    std::ofstream(golden, std::ios::binary) << dump.str();
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(dump.str(), expected) << golden;
}

TEST_F(ScoreStructureDocuments, TwoOpenedFilesBecomeTheEditedStructuresNewDocuments) {
  CNotevander4Doc* quartet = Open(WriteSource(
      "Quartet.vaz", "Strings", {CStaff::kOssiaAbove, CStaff::kNormal, CStaff::kNormal}, 12, 0));
  CNotevander4Doc* winds = Open(WriteSource("Winds.vaz", "Flute", {CStaff::kNormal}, 8, 20));
  ASSERT_TRUE(quartet && winds);
  // One edit of each source first: its undo list and modified flag must
  // come out as they are now.
  quartet->GetOperationManager()->Begin(1);
  quartet->GetScore()->GetParts()[0]->SetNameUndoable(*quartet->GetOperationManager(),
                                                      "Quartet strings");
  quartet->GetOperationManager()->End();
  const TSourceState quartetBefore = StateOf(*quartet), windsBefore = StateOf(*winds);
  ASSERT_TRUE(quartetBefore.modified);

  CScrStrucSource source({{quartet, "Quartet.vaz"}, {winds, "Winds.vaz"}}, nullptr);
  CScrStrucLevelModel edited = source.GetModel();
  // The flute follows the first violins; a score part "Extra" with an
  // inserted part joins the quartet.
  TScrStrucNode& violins = edited.GetLevel(2).nodes[0];
  violins.sources.push_back(edited.GetLevel(2).nodes[2].sources[0]);
  violins.names.push_back("Flute");
  const int extra = edited.InsertNode(1, 40);
  edited.GetLevel(1).nodes[static_cast<size_t>(extra)].parent = 0;
  edited.GetLevel(1).nodes[static_cast<size_t>(extra)].names = {"Extra"};
  const int inserted = edited.InsertNode(2, 40);
  edited.GetLevel(2).nodes[static_cast<size_t>(inserted)].parent =
      edited.GetLevel(1).nodes[static_cast<size_t>(extra)].id;
  edited.GetLevel(2).nodes[static_cast<size_t>(inserted)].names = {"New"};
  ASSERT_EQ(edited.Validate(), CScrStrucLevelModel::kValid);
  std::vector<CScrStrucDoc> targets;
  BuildStructure(source, edited, targets);
  ASSERT_EQ(targets.size(), 2u);

  // While the copies run on the worker, every source is busy: its views
  // show the wait text and it cannot be closed.
  std::vector<bool> busyWhileCopying;
  bool closable = true;
  CProgressContext::SetWaiter([&](CProgressContext&) {
    busyWhileCopying.push_back(quartet->IsBusy() && winds->IsBusy());
    closable = closable && (quartet->SaveModified() || winds->SaveModified());
  });
  EXPECT_EQ(app_.ApplyScoreStructure(targets), 2);
  EXPECT_EQ(busyWhileCopying, (std::vector<bool>{true, true}));
  EXPECT_FALSE(closable);
  EXPECT_FALSE(quartet->IsBusy());

  const std::vector<CNotevander4Doc*> documents = ScoreDocuments();
  ASSERT_EQ(documents.size(), 4u);
  EXPECT_EQ(StateOf(*quartet), quartetBefore);
  EXPECT_EQ(StateOf(*winds), windsBefore);
  ExpectGolden(*documents[2], "quartet_with_flute.dump");
  ExpectGolden(*documents[3], "winds.dump");
  EXPECT_EQ(app_.GetFlags() & CNotevander4App::StructureOnNextNew, 0u);
}

}  // namespace

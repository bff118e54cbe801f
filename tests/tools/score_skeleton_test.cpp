// A whole score skeleton (parts, staves, bars, measures and the signs they
// hold) saved, loaded and saved again: the real vazdump shows the same
// tree for both files, and the second save comes back byte for byte.
#include "support/score_skeleton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "support/document_resave.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

class ScoreSkeletonFile : public nv::test::ScratchDirTest {
 protected:
  ScoreSkeletonFile() : ScratchDirTest("score_skeleton") {}

  std::string ModelDump(const fs::path& file) {
    const nv::test::CommandResult r =
        nv::test::RunCommand(std::string(NV_VAZDUMP) + " --model '" + file.string() + "'", 20);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  }

  fs::path Resave(const fs::path& in, const std::string& name) {
    const fs::path out = dir_ / name;
    nv::test::ResaveDocument(in, out);
    return out;
  }
};

TEST_F(ScoreSkeletonFile, ComesBackAsTheSameTreeAndTheSameBytes) {
  const fs::path built = dir_ / "built.vaz";
  {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager direct(&document, nullptr, &document.GetIdCounter());
    nv::test::BuildScoreSkeleton(*document.GetScore(), direct);
    nv::test::NameStaves(*document.GetScore());
    ASSERT_TRUE(document.OnSaveDocument(built.string()));
  }
  const fs::path once = Resave(built, "once.vaz");
  const fs::path twice = Resave(once, "twice.vaz");

  const std::string dump = ModelDump(built);
  EXPECT_EQ(ModelDump(once), dump);
  // What the skeleton holds shows in the tree.
  for (const char* line : {"chunk clef", "written here", "time-signature", "hidden 1 kind 2"})
    EXPECT_NE(dump.find(line), std::string::npos) << line;
  EXPECT_EQ(dump.find("unread-record"), std::string::npos);
  if (HasFailure()) std::printf("%s", dump.c_str());
  EXPECT_EQ(nv::test::ReadFileBytes(twice), nv::test::ReadFileBytes(once));
}

}  // namespace

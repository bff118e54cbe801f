#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interchange/musicxml/musicxml_check.h"
#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace nv::test {
namespace {

class MusicXmlExportTest : public ::testing::Test {
 protected:
  MusicXmlExportTest() {
    doc.SetScore(std::make_unique<CScore>());
    folder = std::filesystem::path(::testing::TempDir()) /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  CScore& score() { return *doc.GetScore(); }

  // Writes part `index` (as "name.xml", numbered when the score has several
  // parts), checks it against the DTD and answers the file written.
  std::filesystem::path Export(int index, const TMusicXmlOptions& options = {},
                               const std::string& name = "score.xml") {
    CMusicXmlWriter writer(score(), (folder / name).string());
    writer.SetOptions(options);
    writer.SetEncodingDate("2026-01-02");
    std::string error;
    EXPECT_TRUE(writer.Write(nullptr, index, &error)) << error;
    const std::filesystem::path path =
        score().GetPartCount() > 1 ? std::filesystem::path(CMusicXmlWriter::MakePartFileName((folder / name).string(), index))
                                   : folder / name;
    EXPECT_EQ(MusicXmlValidationErrors(path), "") << path;
    return path;
  }

  CTestDocument doc;
  std::filesystem::path folder;
};

TEST_F(MusicXmlExportTest, SkeletonPartsAreValid) {
  NV_REQUIRE_MUSICXML_DTD();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  BuildScoreSkeleton(score(), direct);
  const auto first = Export(0);
  const auto second = Export(1);
  EXPECT_EQ(first.filename(), "score_part1.xml");
  EXPECT_EQ(second.filename(), "score_part2.xml");
  EXPECT_FALSE(std::filesystem::exists(folder / "score.xml"));
}

}  // namespace
}  // namespace nv::test

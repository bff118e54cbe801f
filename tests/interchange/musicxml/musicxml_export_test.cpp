#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interchange/musicxml/musicxml_check.h"
#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "history/option_ids.h"
#include "notation/jump_chunk.h"
#include "support/note_builder.h"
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

  // The value of an XPath expression over the file (string() or count()).
  std::string Q(const std::filesystem::path& file, const std::string& expression) {
    return XPath(file, expression);
  }

  CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  std::filesystem::path folder;
};

TEST_F(MusicXmlExportTest, SkeletonPartsAreValid) {
  NV_REQUIRE_MUSICXML_DTD();
  BuildScoreSkeleton(score(), direct);
  const auto first = Export(0);
  const auto second = Export(1);
  EXPECT_EQ(first.filename(), "score_part1.xml");
  EXPECT_EQ(second.filename(), "score_part2.xml");
  EXPECT_FALSE(std::filesystem::exists(folder / "score.xml"));
}

// Clefs 1 to 10, key changes with cancels, common, cut and 6/8 time, a
// rest standing for four bars numbered 9 to 12, barline kinds 1 to 8 and
// endings "1, 3".
TEST_F(MusicXmlExportTest, MeasuresCarryAttributesBarlinesAndNumbers) {
  NV_REQUIRE_MUSICXML_DTD();
  doc.SetPrefInt(opt::kFirstMeasureNumber, 9);
  CPart* part = AddPart(score(), 1, 10);
  CSystemManager& m = *part->GetSystemManager();
  auto measure = [&](int bar) { return m.GetSystem(bar)->GetMeasure(0); };
  AddClef(*measure(0), 0, 1);
  for (int kind = 2; kind <= 10; ++kind) AddClef(*measure(kind - 1), 0x4000, kind);
  measure(0)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kSharps, false);
  measure(1)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kFlats, false);
  measure(2)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kFlats, false);
  measure(3)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kFlats, false);
  m.GetSystem(0)->ChangeTimeSignature(direct, 4, 0);
  m.GetSystem(1)->ChangeTimeSignature(direct, 2, 0);
  m.GetSystem(2)->ChangeTimeSignature(direct, 6, 8);
  AddRest(direct, *measure(2), 0x4000, 0, 2);  // a whole rest alone writes no note
  m.GetSystem(0)->SetMeasureCount(4);
  for (int kind = 1; kind <= 8; ++kind)
    m.GetSystem(kind)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, kind);
  m.GetSystem(4)->GetBarline(true)->SetEndingMask(0x5);
  m.GetSystem(5)->GetBarline(true)->SetEndsEnding(true);
  (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kSegno))
      ->AttachToBarline(m.GetSystem(6)->GetBarline(true));
  (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kFine))
      ->AttachToBarline(m.GetSystem(6)->GetBarline(true));
  (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kDalSegnoAlCoda))
      ->AttachToBarline(m.GetSystem(6)->GetBarline(true));

  const auto file = Export(0);
  const std::string p = "/score-partwise/part/";
  struct {
    std::string query;
    std::string expected;
  } const checks[] = {
      {"count(" + p + "measure)", "13"},
      {"string(" + p + "measure[1]/@number)", "9"},
      {"string(" + p + "measure[4]/@number)", "12"},
      {"string(" + p + "measure[5]/@number)", "13"},
      {"count(" + p + "measure[@width])", "10"},
      {"string(" + p + "measure[1]/@width)", std::to_string(CSystem::kDefaultWidth / 54)},
      {"count(" + p + "measure[position()<=4]/attributes/measure-style/multiple-rest[.=4])", "2"},
      {"count(" + p + "measure[position()<=3]/barline[@location=\"right\"])", "0"},
      {"string(" + p + "measure[4]/forward/duration)", "4"},
      // Clefs: the first in the first attributes, the others as changes.
      {"string(" + p + "measure[1]/attributes/clef/sign)", "G"},
      {"count(" + p + "measure[1]/attributes/clef/@number)", "0"},
      {"string(" + p + "measure[5]/attributes/clef[sign=\"F\"]/line)", "4"},
      {"string(" + p + "measure[7]/attributes/clef/line)", "3"},
      {"string(" + p + "measure[9]/attributes/clef/clef-octave-change)", "1"},
      {"string(" + p + "measure[10]/attributes/clef/clef-octave-change)", "-1"},
      {"string(" + p + "measure[13]/attributes/clef/sign)", "percussion"},
      // Keys: three sharps, then one flat cancelling three, three flats, one flat cancelling two.
      {"string(" + p + "measure[1]/attributes/key/fifths)", "3"},
      {"string(" + p + "measure[5]/attributes/key/cancel)", "3"},
      {"string(" + p + "measure[5]/attributes/key/fifths)", "-1"},
      {"count(" + p + "measure[6]/attributes/key/cancel)", "0"},
      {"string(" + p + "measure[6]/attributes/key/fifths)", "-3"},
      {"string(" + p + "measure[7]/attributes/key/cancel)", "-2"},
      // Times: common, cut, 6/8; a lone whole rest fills its measure with a forward.
      {"string(" + p + "measure[1]/attributes/time/@symbol)", "common"},
      {"string(" + p + "measure[5]/attributes/time/@symbol)", "cut"},
      {"string(" + p + "measure[5]/attributes/time/beat-type)", "2"},
      {"string(" + p + "measure[6]/attributes/time/beats)", "6"},
      {"count(" + p + "measure[6]/note)", "0"},
      {"string(" + p + "measure[6]/forward/duration)", "3"},
      // Barline kind k starts bar k: the left side of measure k + 4, the
      // right side of measure k + 3.
      {"count(" + p + "measure[5]/barline[@location=\"left\"])", "0"},
      {"string(" + p + "measure[5]/barline[@location=\"right\"]/bar-style)", "light-light"},
      {"string(" + p + "measure[6]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
      {"count(" + p + "measure[6]/barline[@location=\"right\"]/repeat)", "0"},
      {"string(" + p + "measure[8]/barline[@location=\"left\"]/bar-style)", "heavy-light"},
      {"string(" + p + "measure[8]/barline[@location=\"left\"]/repeat/@direction)", "forward"},
      {"string(" + p + "measure[8]/barline[@location=\"left\"]/ending/@number)", "1, 3"},
      {"string(" + p + "measure[8]/barline[@location=\"left\"]/ending/@type)", "start"},
      {"string(" + p + "measure[8]/barline[@location=\"right\"]/repeat/@direction)", "backward"},
      {"string(" + p + "measure[8]/barline[@location=\"right\"]/ending/@type)", "stop"},
      {"string(" + p + "measure[8]/barline[@location=\"right\"]/ending/@number)", "1, 3"},
      {"string(" + p + "measure[9]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
      {"string(" + p + "measure[10]/barline[@location=\"left\"]/bar-style)", "heavy-light"},
      {"string(" + p + "measure[10]/barline[@location=\"right\"]/bar-style)", "light-light"},
      {"count(" + p + "measure[11]/barline[@location=\"left\"]/repeat)", "1"},
      {"string(" + p + "measure[11]/barline[@location=\"right\"]/bar-style)", "light-heavy"},
      {"count(" + p + "measure[11]/barline[@location=\"right\"]/repeat)", "0"},
      {"count(" + p + "measure[12]/barline[@location=\"left\"]/repeat)", "1"},
      // Jumps: segno after the left barline, the jump texts before the right one, in kind order.
      {"count(" + p + "measure[10]/direction/direction-type/segno)", "1"},
      {"string(" + p + "measure[9]/direction[1]/direction-type/words)", "D.S. al Coda"},
      {"string(" + p + "measure[9]/direction[2]/direction-type/words)", "Fine"},
      {"count(" + p + "measure[9]/direction[2]/following-sibling::barline)", "1"},
  };
  for (const auto& check : checks) EXPECT_EQ(Q(file, check.query), check.expected) << check.query;
}

}  // namespace
}  // namespace nv::test

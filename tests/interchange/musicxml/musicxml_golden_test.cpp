// Golden MusicXML files: each fixture score is stored as a VAZ file beside
// the MusicXML file its export must give. The test loads the VAZ file as a
// document opens it, lays it out and exports it as Save As does. After a
// deliberate change of the export, regenerate both with
//   NV_UPDATE_GOLDEN_MUSICXML=1 build/tests/interchange_musicxml_tests \
//     --gtest_filter='MusicXmlGolden*'
// (tests/data/musicxml/regenerate.sh) and read the differences before
// committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_fixtures.h"
#include "platform/file_io.h"
#include "support/score_fixture.h"

namespace nv::test {
namespace {

const std::filesystem::path kGoldenFolder = std::filesystem::path(NV_TEST_DATA_DIR) / "musicxml";

// Binary mode keeps CR LF as written, so a change of line ends counts as a difference. A path that
// cannot be opened gives an empty text, which the comparison with the golden file then reports.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's version in "software" changes with every release.
std::string WithoutSoftwareLine(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  // Splitting at LF and adding LF back gives the last line a line end even if it had none. A CR
  // before the LF stays in the line and is still compared.
  for (std::string line; std::getline(lines, line);)
    if (line.find("<software>") == std::string::npos) kept += line + "\n";
  return kept;
}

class MusicXmlGoldenTest : public MusicXmlFixture,
                           public ::testing::WithParamInterface<const char*> {
 protected:
  // The names are the test parameters. An unknown name builds nothing, so a new value in the
  // instantiation below needs a branch here too.
  void Build(const std::string& name) {
    if (name == "measures")
      BuildMeasures();
    else if (name == "notes")
      BuildNotes();
    else if (name == "directions")
      BuildDirections();
  }
};

TEST_P(MusicXmlGoldenTest, ExportOfTheStoredScoreMatchesTheGoldenFile) {
  NV_REQUIRE_MUSICXML_DTD();
  const std::string name = GetParam();
  const auto vaz = kGoldenFolder / (name + ".vaz");
  const auto golden = kGoldenFolder / (name + ".xml");
  // The variable only has to exist; an empty value or "0" turns the update on as well.
  const bool update = std::getenv("NV_UPDATE_GOLDEN_MUSICXML") != nullptr;
  if (update) {
    // The builders run only in an update. Otherwise the stored VAZ file is the input, and a
    // changed builder has no effect on the result until the files are regenerated.
    Build(name);
    const Bytes bytes = SaveBytes(score());
    ASSERT_TRUE(WriteFileAtomically(vaz, bytes.data(), bytes.size()));
  }
  // In an update too the score is read back from disk, so the golden file comes from a loaded
  // score and not from the one built in memory.
  std::ifstream in(vaz, std::ios::binary);
  ASSERT_TRUE(in) << vaz;
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  CTestDocument loaded;
  std::unique_ptr<CScore> stored = LoadBytes(loaded, bytes);
  ASSERT_TRUE(stored) << vaz;
  loaded.SetScore(std::move(stored));
  // From here on the local name hides the fixture's score(), and the rest works on the loaded
  // score.
  CScore& score = *loaded.GetScore();
  PrepareMusicXmlExport(score);
  const auto written = folder / (name + ".xml");
  CMusicXmlWriter writer(score, written.string());
  // A fixed date keeps the output the same from day to day; the comparison drops just the software
  // line.
  writer.SetEncodingDate("2026-01-02");
  std::string error;
  ASSERT_TRUE(writer.Write(nullptr, 0, &error)) << error;
  // A validation failure does not end the test, so one run can report both an invalid file and a
  // difference from the golden one.
  EXPECT_EQ(MusicXmlValidationErrors(written), "");
  // The golden file is replaced before the comparison, which therefore compares the export with
  // its own copy in an update.
  if (update) {
    const std::string text = ReadText(written);
    ASSERT_TRUE(WriteFileAtomically(golden, text.data(), text.size()));
  }
  EXPECT_EQ(WithoutSoftwareLine(ReadText(written)), WithoutSoftwareLine(ReadText(golden)))
      << "the export of " << vaz << " differs from " << golden;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MusicXmlGoldenTest,
                         ::testing::Values("measures", "notes", "directions"));

// Every score of the drawing fixtures exports valid MusicXML, part by part.
TEST(MusicXmlRenderFixtures, ExportValidFiles) {
  NV_REQUIRE_MUSICXML_DTD();
  const auto folder = std::filesystem::path(::testing::TempDir()) / "musicxml_render_fixtures";
  std::filesystem::create_directories(folder);
  // Counts the loaded scores, so that a folder without VAZ files fails at the end instead of
  // passing with nothing tested.
  int scores = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(NV_TEST_DATA_DIR) / "render")) {
    if (entry.path().extension() != ".vaz") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    CTestDocument document;
    std::unique_ptr<CScore> score = LoadBytes(document, bytes);
    ASSERT_TRUE(score) << entry.path();
    document.SetScore(std::move(score));
    PrepareMusicXmlExport(*document.GetScore());
    const auto path = folder / entry.path().filename().replace_extension(".xml");
    for (int part = 0; part < document.GetScore()->GetPartCount(); ++part) {
      std::string error;
      ASSERT_TRUE(ExportMusicXmlPart(*document.GetScore(), part, path.string(), &error)) << error;
      // With several parts the export goes to a name derived from the path and the part index; a
      // single part is written to the path itself.
      const auto written =
          document.GetScore()->GetPartCount() > 1
              ? std::filesystem::path(CMusicXmlWriter::MakePartFileName(path.string(), part))
              : path;
      EXPECT_EQ(MusicXmlValidationErrors(written), "") << entry.path();
    }
    ++scores;
  }
  EXPECT_GT(scores, 0);
}

// The validation itself catches what the DTD refuses.
TEST(MusicXmlValidation, RefusesAFrameWithoutNotes) {
  NV_REQUIRE_MUSICXML_DTD();
  const auto path = std::filesystem::path(::testing::TempDir()) / "invalid_frame.xml";
  // The frame names its strings and frets but has no frame-note, which the DTD demands. Were the
  // validation to return an empty text for whatever it is given, the other tests here would pass
  // unnoticed; this one would fail.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
      "<score-partwise version=\"1.1\"><part-list><score-part id=\"P1\"><part-name/>"
      "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><harmony><root>"
      "<root-step>C</root-step></root><kind>major</kind><frame><frame-strings>6</frame-strings>"
      "<frame-frets>5</frame-frets></frame></harmony></measure></part></score-partwise>\n";
  ASSERT_TRUE(WriteFileAtomically(path, text.data(), text.size()));
  EXPECT_NE(MusicXmlValidationErrors(path), "");
}

}  // namespace
}  // namespace nv::test

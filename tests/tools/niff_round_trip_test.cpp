// Scores written as NIFF and opened again as the program opens a ".nif"
// file give back their music: the layout-free listing of every score part
// equals the source's, apart from what the two formats cannot carry, which
// kCannotCarry names once.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "app/notevander_subsystems.h"
#include "interchange/niff/niff_export.h"
#include "model/score.h"
#include "music_dump.h"
#include "platform/file_io.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What a NIFF file does not hold, as patterns removed from both listings:
// bowing marks and ornament accidentals without their mordent; expression
// marks; hairpins and other lines that a line break cuts; barline kinds 7
// and 8, written as a start repeat; lyric extenders, read as the end of a
// word. Beyond these, a staff of a NIFF system has every bar of the system
// (ossia staves and bars with hidden measures come back shown), and a clef
// change in the first fifth of a bar becomes the bar's clef: the fixtures
// with them (render/signatures, scoreconv/parts_ossia_percussion) are not
// listed here.
const std::vector<std::pair<std::regex, std::string>> kCannotCarry = {
    {std::regex(" a8=-?[0-9]+"), ""},
    {std::regex(" ornament-accidentals [0-9]+/[0-9]+"), ""},
    {std::regex("    expr [0-9]+\n"), ""},
    {std::regex("  spanner (dyn-|cre-|acc-) [0-9]+ from bar [0-9]+ t-1 to bar [0-9]+ t-1\n"), ""},
    {std::regex(" barline [78]\n"), " barline 4\n"},
    {std::regex("'_'\n"), "' '\n"},
};

std::string Carried(std::string listing) {
  for (const auto& [pattern, replacement] : kCannotCarry) listing = std::regex_replace(listing, pattern, replacement);
  return listing;
}

class NiffRoundTrip : public nv::test::ScratchDirTest, public ::testing::WithParamInterface<const char*> {
 protected:
  NiffRoundTrip() : ScratchDirTest("niff_round_trip") { CNotevanderSubsystems().RegisterDocumentFormats(); }
};

TEST_P(NiffRoundTrip, ImportGivesBackTheMusicOfEveryPart) {
  nv::test::MessageCapture messages;
  const std::string name = GetParam();
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument((fs::path(NV_TEST_DATA_DIR) / (name + ".vaz")).string()));
  CScore& score = *source.GetScore();
  const std::vector<std::string> expected = DescribeMusic(score);
  PrepareNiffExport(score);
  for (int part = 0; part < score.GetPartCount(); ++part) {
    TNiffBytes bytes;
    std::string error;
    ASSERT_TRUE(ComposeNiffFile(score, part, &bytes, &error)) << error;
    const fs::path file = dir_ / ("part" + std::to_string(part) + ".nif");
    ASSERT_TRUE(nv::WriteFileAtomically(file, bytes.data(), bytes.size()));
    CNotevander4Doc imported;
    ASSERT_TRUE(imported.OnOpenDocument(file.string())) << name << " part " << part;
    const std::vector<std::string> listing = DescribeMusic(*imported.GetScore());
    ASSERT_EQ(listing.size(), 1u);
    // The imported score holds the one part of its file.
    const std::string source = std::regex_replace(expected[size_t(part)], std::regex("^part [0-9]+"), "part 1");
    EXPECT_EQ(Carried(listing[0]), Carried(source)) << name << " part " << part;
  }
  EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NiffRoundTrip,
                         ::testing::Values("render/grand-staff", "render/endings", "render/bar-starts",
                                           "render/bar-starts-unspaced", "musicxml/notes", "musicxml/measures",
                                           "musicxml/directions", "scoreconv/ties_grace_lyrics",
                                           "scoreconv/slur_hairpin", "niff/every-symbol", "niff/three-parts"));

}  // namespace

namespace {

// The tools do the same: scoreconv opens a NIFF file and saves it as VAZ,
// and vazdump lists the NIFF file and the saved score alike; a damaged NIFF
// file makes scoreconv exit with 2 and its message.
TEST_F(NiffRoundTrip, ScoreconvSavesANiffFileAsVaz) {
  const std::string nif = (fs::path(NV_TEST_DATA_DIR) / "niff" / "every-symbol.nif").string();
  const std::string vaz = (dir_ / "every-symbol.vaz").string();
  const auto converted = nv::test::RunCommand(std::string(NV_SCORECONV) + " '" + nif + "' '" + vaz + "' 2>&1");
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  const auto fromNiff = nv::test::RunCommand(std::string(NV_VAZDUMP) + " --music '" + nif + "'");
  const auto fromVaz = nv::test::RunCommand(std::string(NV_VAZDUMP) + " --music '" + vaz + "'");
  ASSERT_EQ(fromNiff.exitCode, 0);
  EXPECT_NE(fromNiff.output.find("spanner tup- 0"), std::string::npos) << fromNiff.output;
  EXPECT_EQ(fromVaz.output, fromNiff.output);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(nv::ReadWholeFile(nif, bytes));
  bytes.resize(bytes.size() / 2);
  const fs::path cut = dir_ / "cut.nif";
  ASSERT_TRUE(nv::WriteFileAtomically(cut, bytes.data(), bytes.size()));
  const auto refused = nv::test::RunCommand(std::string(NV_SCORECONV) + " '" + cut.string() + "' '" + vaz + "x.vaz' 2>&1");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("has size mismatch"), std::string::npos) << refused.output;
}

}  // namespace

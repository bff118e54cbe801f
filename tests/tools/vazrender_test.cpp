// Runs the real vazrender program on the golden fixture scores.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

Result RunVazrender(const std::string& args) {
  return nv::test::RunCommand(std::string(NV_VAZRENDER) + " " + args + " 2>&1");
}

std::string Golden(const std::string& name) {
  return std::string(NV_SOURCE_DIR) + "/tests/data/render/" + name;
}

class VazrenderTest : public nv::test::ScratchDirTest {
 protected:
  VazrenderTest() : ScratchDirTest("vazrender") {}
};

TEST_F(VazrenderTest, DrawsThePageAsTheGoldenRenderShowsIt) {
  const fs::path out = dir_ / "page.png";
  const Result r = RunVazrender("'" + Golden("grand-staff.vaz") + "' --part 1 --page 1 --scale 100 -o '" +
                                out.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  QImage drawn, golden;
  ASSERT_TRUE(drawn.load(QString::fromStdString(out.string())));
  ASSERT_TRUE(golden.load(QString::fromStdString(Golden("grand-staff.png"))));
  ASSERT_EQ(drawn.size(), golden.size());
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            golden.convertToFormat(QImage::Format_RGB32));
  // Twice the scale, twice the size (rounded up).
  const Result large = RunVazrender("'" + Golden("grand-staff.vaz") + "' --scale 200 -o '" +
                                    out.string() + "'");
  ASSERT_EQ(large.exitCode, 0) << large.output;
  ASSERT_TRUE(drawn.load(QString::fromStdString(out.string())));
  EXPECT_NEAR(drawn.width(), 2 * golden.width(), 1);
}

TEST_F(VazrenderTest, AllPagesGoIntoAFolder) {
  const fs::path folder = dir_ / "pages";
  const Result r = RunVazrender("'" + Golden("signatures.vaz") + "' --all -o '" + folder.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(folder / "page-001.png"));
}

TEST_F(VazrenderTest, RefusesWrongArgumentsAndMissingPages) {
  const std::string file = "'" + Golden("signatures.vaz") + "'";
  const std::string out = " -o '" + (dir_ / "x.png").string() + "'";
  struct {
    std::string args;
    int exitCode;
    const char* message;
  } const cases[] = {
      {"", 2, "usage:"},
      {file, 2, "usage:"},                     // no output
      {file + " --scale 0" + out, 2, "usage:"},
      {file + " --page x" + out, 2, "usage:"},
      {file + " --page 7" + out, 1, "page 7 is not among the 1 pages of part 1"},
      {file + " --part 3" + out, 1, "part 3 has no pages"},
      {"'" + (dir_ / "missing.vaz").string() + "'" + out, 1, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.args);
    const Result r = RunVazrender(test.args);
    EXPECT_EQ(r.exitCode, test.exitCode) << r.output;
    EXPECT_NE(r.output.find(test.message), std::string::npos) << r.output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace

// A drawn page recognised into a page score: saved as a VAZ file, read back
// by the real vazdump and vazrender programs and compared with the
// checked-in dump and render. After a deliberate change of the builder or
// the drawing, regenerate both with
//   NV_UPDATE_GOLDEN_RENDERS=1 build/tests/tools/tools_tests --gtest_filter='RecognisedPage*'
// and look at the new image before committing it.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_io.h"
#include "recognition/control/score_builder_test_support.h"
#include "support/test_support.h"
#include "vazfile/vaz_writer.h"

namespace {
namespace fs = std::filesystem;

const fs::path kDataDir = fs::path(NV_SOURCE_DIR) / "tests" / "data";

class RecognisedPage : public nv::test::ScratchDirTest {
 protected:
  RecognisedPage() : ScratchDirTest("recognised_page") {}
};

TEST_F(RecognisedPage, SavedPageDumpsAndRendersAsChecked) {
  nv::TImagePtr page = nv::test::DrawBuilderPage();
  CRecogEngine engine;
  ASSERT_TRUE(nv::test::PreparePage(engine, page.get()));
  nv::test::BuilderFixture f;
  nv::test::BuildDrawnPage(*f.builder, *engine.StaveTable());
  f.builder.reset();

  CVazWriter writer;
  f.score->Write(writer);
  const fs::path saved = dir_ / "recognised-page.vaz";
  std::string error;
  ASSERT_TRUE(nv::WriteFileAtomically(saved, writer.Bytes().data(), writer.Bytes().size(), &error))
      << error;

  const nv::test::CommandResult dump =
      nv::test::RunCommand(std::string(NV_VAZDUMP) + " --model '" + saved.string() + "'");
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  const fs::path rendered = dir_ / "recognised-page.png";
  const nv::test::CommandResult render =
      nv::test::RunCommand(std::string(NV_VAZRENDER) + " '" + saved.string() +
                           "' --part 1 --page 1 --scale 50 -o '" + rendered.string() + "'");
  ASSERT_EQ(render.exitCode, 0) << render.output;

  const fs::path goldenDump = kDataDir / "vaz" / "recognised-page.dump";
  const fs::path goldenRender = kDataDir / "render" / "recognised-page.png";
  if (std::getenv("NV_UPDATE_GOLDEN_RENDERS")) {
    ASSERT_TRUE(nv::WriteFileAtomically(goldenDump, dump.output.data(), dump.output.size(), &error))
        << error;
    fs::copy_file(rendered, goldenRender, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "written " << goldenDump << " and " << goldenRender;
  }
  EXPECT_EQ(dump.output, nv::test::ReadFileText(goldenDump));
  QImage drawn, golden;
  ASSERT_TRUE(drawn.load(QString::fromStdString(rendered.string())));
  ASSERT_TRUE(golden.load(QString::fromStdString(goldenRender.string())))
      << "missing " << goldenRender;
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            golden.convertToFormat(QImage::Format_RGB32))
      << "drawn: " << rendered;
}

}  // namespace

// Runs the real recognise program on pages drawn at 300 dpi with known
// staves and bars, written as a two-page Group 4 TIFF, a
// BMP and a PDF, level and turned, with the specks of a scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "support/staff_page.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

using nv::test::DrawKnownBarsPage;

// Draws pages with known staves and bars, saves them as image files in a scratch folder and runs
// the recognise program on them as a child process. The outcome is judged from outside: by exit
// status, by the text the program prints and by the files it leaves, with vazdump reading back the
// score in one test. Inputs must be written under dir_ before a run, because Path only builds a
// quoted name and creates nothing.
class RecogniseTest : public nv::test::ScratchDirTest {
 protected:
  RecogniseTest() : ScratchDirTest("recognise") {}

  // The arguments reach a shell as they stand, so file names have to come quoted from Path.
  // Joining stderr to stdout lets the tests look for refusals and results in one text.
  static Result Run(const std::string& args) {
    return nv::test::RunCommand(std::string(NV_RECOGNISE) + " " + args + " 2>&1", 300);
  }
  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". The page summary counted here cannot overlap itself.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++count;
    return count;
  }
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
};

TEST_F(RecogniseTest, DrawnPagesGiveTheStavesAndBarsOfTheirScore) {
  struct Case {
    const char* name;
    double degrees;
    double specks;
  };
  const Case cases[] = {{"level", 0, 0}, {"left", 2.0, 0.002}, {"right", -2.0, 0.002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nv::TImagePtr page = DrawKnownBarsPage();
    // Specks go on before the turn, so they are turned together with the staves.
    if (c.specks > 0) nv::test::AddSpecks(page.get(), c.specks, 11);
    if (c.degrees != 0) page = nv::test::TurnPage(page.get(), c.degrees);
    ASSERT_NE(page, nullptr);
    // Both entries borrow the same image, which page still owns, so the summary of a page is
    // expected twice.
    TImage* pages[2] = {page.get(), page.get()};
    const std::string tiff = std::string(c.name) + ".tif";
    ASSERT_EQ(nv::SaveImages(dir_ / tiff, pages, 2, nv::kSaveTiffG4), 0);

    const Result r = Run(Path(tiff) + " -o " + Path(std::string(c.name) + ".vaz"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "3 staves, 7 bars"), 2) << r.output;
    for (const std::string& title : {tiff + ", p. 1", tiff + ", p. 2"})
      EXPECT_NE(r.output.find(title + ": "), std::string::npos) << r.output;
    // The two pages are alike, so 4 systems in all means 2 on each, holding its 3 staves between
    // them.
    EXPECT_NE(r.output.find("2 page(s), 4 system(s)"), std::string::npos) << r.output;
    ASSERT_TRUE(fs::exists(dir_ / (std::string(c.name) + ".vaz")));
    const Result dump = nv::test::RunCommand(std::string(NV_VAZDUMP) + " --model " +
                                             Path(std::string(c.name) + ".vaz") + " 2>&1");
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    // The score counts the pages of an image file from 0, the printed titles from 1: what is shown
    // as "level.tif, p. 2" is dumped as the full path of level.tif followed by 1.
    for (const std::string& image : {"/" + tiff + "\" 0", "/" + tiff + "\" 1"})
      EXPECT_NE(dump.output.find("page-image \"" + dir_.string() + image), std::string::npos)
          << image << dump.output;
  }
}

TEST_F(RecogniseTest, BmpPdfAndOnePageOfEach) {
  nv::TImagePtr page = DrawKnownBarsPage();
  TImage* pages[1] = {page.get()};
  ASSERT_EQ(nv::SaveImages(dir_ / "page.bmp", pages, 1, nv::kSaveBmp), 0);
  ASSERT_EQ(nv::SaveImages(dir_ / "scan.tif", pages, 1, nv::kSaveTiffG4), 0);
  // tiff2pdf, a libtiff tool, must be installed. The PDF gets another base name than scan.tif, so
  // a score.tif found later can only come from the conversion that recognise makes.
  ASSERT_EQ(
      nv::test::RunCommand("tiff2pdf -o " + Path("score.pdf") + " " + Path("scan.tif")).exitCode,
      0);

  // The page number applies to each input, so the count of 2 below is one page from the BMP and
  // one from the PDF.
  Result r = Run(Path("page.bmp") + " " + Path("score.pdf") + " --page 1 -o " + Path("two.vaz"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Count(r.output, "3 staves, 7 bars"), 2) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "score.tif")) << "converted beside itself";
  // Once there, the TIFF of the PDF is used as it is, and said so.
  r = Run(Path("score.pdf") + " -o " + Path("again.vaz"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("using the existing"), std::string::npos) << r.output;
}

TEST_F(RecogniseTest, RefusalsAndFailuresHaveTheirStatus) {
  nv::TImagePtr blank(nv::CreateBilevelImage(1200, 900));
  nv::SetImageXDpi(blank.get(), 300);
  nv::SetImageYDpi(blank.get(), 300);
  TImage* pages[1] = {blank.get()};
  ASSERT_EQ(nv::SaveImages(dir_ / "blank.tif", pages, 1, nv::kSaveTiffG4), 0);
  nv::TImagePtr page = DrawKnownBarsPage();
  pages[0] = page.get();
  ASSERT_EQ(nv::SaveImages(dir_ / "page.tif", pages, 1, nv::kSaveTiffG4), 0);
  ASSERT_TRUE(nv::WriteFileAtomically(dir_ / "notes.tif", "hello", 5));
  ASSERT_TRUE(nv::WriteFileAtomically(dir_ / "empty.pdf", "", 0));
  struct Case {
    std::string args;
    // In these cases 2 stands for arguments, inputs or outputs that cannot be used, 1 for a run
    // whose only page had no staves, and 3 for a run where one page of two was recognised.
    int status;
    const char* says;
  };
  const Case cases[] = {
      {Path("page.tif"), 2, "usage"},
      {Path("page.tif") + " -o " + Path("out.pdf"), 2, "no format"},
      {Path("missing.tif") + " -o " + Path("out.vaz"), 2, "cannot be read"},
      // The reason the reader or the conversion gives, each time.
      {Path("notes.tif") + " -o " + Path("out.vaz"), 2,
       "cannot be read: OpenImageFile: The file is neither a TIFF nor a BMP image"},
      {Path("empty.pdf") + " -o " + Path("out.vaz"), 2, "PDF to Tiff conversion failed."},
      {Path("empty.pdf") + " -o " + Path("out.vaz"), 2, "empty.pdf: the file is empty"},
      {Path("page.tif") + " --page 3 -o " + Path("out.vaz"), 2, "not 3"},
      // Only the recognition options, each as ID=VALUE.
      {Path("page.tif") + " --option 530=1 -o " + Path("out.vaz"), 2, "usage"},
      {Path("page.tif") + " --option 514 -o " + Path("out.vaz"), 2, "usage"},
      {Path("page.tif") + " --option 514=on -o " + Path("out.vaz"), 2, "usage"},
      {Path("blank.tif") + " -o " + Path("out.vaz"), 1,
       "Recognition failed for page blank.tif, p. 1: no staves were found on it."},
      // The score of the pages read is written; the status says one was not.
      {Path("page.tif") + " " + Path("blank.tif") + " -o " + Path("out.vaz"), 3,
       "Recognition failed for page blank.tif, p. 1: no staves were found on it."},
      {Path("page.tif") + " -o " + Path("nofolder/out.vaz"), 2, "could not be written"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST_F(RecogniseTest, TheScoreGoesOutInTheFormatOfItsExtension) {
  nv::TImagePtr page = DrawKnownBarsPage();
  TImage* pages[1] = {page.get()};
  ASSERT_EQ(nv::SaveImages(dir_ / "page.tif", pages, 1, nv::kSaveTiffG4), 0);
  struct Case {
    const char* out;
    const char* starts;  // the file's first bytes
  };
  // The upper-case .MID must give a MIDI file just as .mid does, so the extension is matched
  // without regard to case.
  const Case cases[] = {{"out.vaz", "VAZ"},
                        {"out.mid", "MThd"},
                        {"out.MID", "MThd"},
                        {"out.musicxml", "<?xml"},
                        {"out.xml", "<?xml"}};
  for (const Case& c : cases) {
    const Result r = Run(Path("page.tif") + " -o " + Path(c.out));
    ASSERT_EQ(r.exitCode, 0) << c.out << "\n" << r.output;
    std::ifstream in(dir_ / c.out, std::ios::binary);
    // The buffer is as long as the expected start, 3 bytes for "VAZ" and 5 for "<?xml", and begins
    // as zeros. A file that is too short leaves zeros behind and fails the comparison.
    std::string head(std::string(c.starts).size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, c.starts) << c.out;
  }
}

}  // namespace

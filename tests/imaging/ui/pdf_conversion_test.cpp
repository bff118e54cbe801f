// PDF pages to TIFF through the conversion program: a PDF made here becomes
// a Group 4 TIFF of its pages; an existing TIFF can be taken as it is; a
// damaged PDF or a missing program is told and leaves no TIFF behind.
#include "imaging/pdf_conversion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

class PdfConversion : public test::ScratchDirTest {
 protected:
  PdfConversion() : ScratchDirTest("pdf_conversion") {
    // The binary's one application object: its widget tests need QApplication.
    test::QtApp<QApplication>();
    hooks_.program = NV_PDFPAGES;
    hooks_.report = [this](const std::string& message) { reports_.push_back(message); };
    hooks_.askExisting = [this](const std::string& tiff) {
      asked_ = tiff;
      return choice_;
    };
  }

  // An A4 PDF of `pages` pages, each with a black bar as high as its number.
  void WritePdf(const fs::path& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) writer.newPage();
      painter.fillRect(100, 100, 300, 40 * page, Qt::black);
    }
  }

  // Every file of the folder (the conversion's temporary files included).
  int FilesIn(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
    return count;
  }

  TPdfConversionHooks hooks_;
  ExistingTiffChoice choice_ = ExistingTiffChoice::kUseFile;
  std::string asked_;
  std::vector<std::string> reports_;
};

TEST_F(PdfConversion, PagesBecomeAGroup4TiffAt350Dpi) {
  // A folder whose name holds spaces and what Ghostscript would read as a
  // page-number format.
  const fs::path folder = dir_ / "my scans %d 100%";
  fs::create_directories(folder);
  WritePdf(folder / "score.pdf", 2);
  int polls = 0;
  hooks_.poll = [&] { ++polls; };
  ASSERT_TRUE(ConvertPdfToTiff((folder / "score.pdf").string(), (folder / "score.tif").string(), hooks_));
  EXPECT_TRUE(reports_.empty());
  EXPECT_GT(polls, 0);
  int code = 0;
  TShellPtr pages(OpenImageFile(folder / "score.tif", &code));
  ASSERT_TRUE(pages);
  EXPECT_EQ(code, kSaveTiffG4);
  ASSERT_EQ(GetShellCount(pages.get()), 2);
  for (int i = 0; i < 2; ++i) {
    const TImage* page = GetShellImage(pages.get(), i);
    EXPECT_EQ(GetImageBitCount(page), 1);
    EXPECT_NEAR(GetImageWidth(page), 2894, 3);
    EXPECT_NEAR(GetImageHeight(page), 4093, 3);
  }
  EXPECT_EQ(FilesIn(folder), 2);  // the PDF and the TIFF, nothing else
  EXPECT_TRUE(asked_.empty());

  // Converted again on request; kept as it is on request.
  choice_ = ExistingTiffChoice::kConvertAgain;
  ASSERT_TRUE(ConvertPdfToTiff((folder / "score.pdf").string(), (folder / "score.tif").string(), hooks_));
  EXPECT_EQ(asked_, (folder / "score.tif").string());
  EXPECT_EQ(FilesIn(folder), 2);
}

TEST_F(PdfConversion, AnExistingTiffIsUsedWithoutStartingTheProgram) {
  ASSERT_TRUE(WriteFileAtomically(dir_ / "old.tif", "II*\0", 4));
  hooks_.program = dir_ / "no such program";
  EXPECT_TRUE(ConvertPdfToTiff((dir_ / "old.pdf").string(), (dir_ / "old.tif").string(), hooks_));
  EXPECT_TRUE(reports_.empty());
  choice_ = ExistingTiffChoice::kCancel;
  EXPECT_FALSE(ConvertPdfToTiff((dir_ / "old.pdf").string(), (dir_ / "old.tif").string(), hooks_));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PdfConversion, FailuresAreToldAndLeaveNoTiff) {
  // Ghostscript repairs much of a broken PDF; bytes that are no document
  // at all it refuses.
  const std::string damaged = "<< /Type /Catalog ) ] } damaged";
  ASSERT_TRUE(WriteFileAtomically(dir_ / "damaged.pdf", damaged.data(), damaged.size()));
  WritePdf(dir_ / "good.pdf", 1);
  struct Case {
    const char* name;
    const char* pdf;
    fs::path program;
  };
  for (const Case& c : {Case{"damaged PDF", "damaged.pdf", NV_PDFPAGES},
                        Case{"missing program", "good.pdf", dir_ / "missing" / "pdfpages"}}) {
    SCOPED_TRACE(c.name);
    hooks_.program = c.program;
    reports_.clear();
    EXPECT_FALSE(ConvertPdfToTiff((dir_ / c.pdf).string(), (dir_ / "out.tif").string(), hooks_));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0], LoadResString(IDS_PDF_CONVERSION_FAILED));
    EXPECT_FALSE(fs::exists(dir_ / "out.tif"));
    EXPECT_EQ(FilesIn(dir_), 2);
  }
}

}  // namespace
}  // namespace nv

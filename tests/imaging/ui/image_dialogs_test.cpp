// The image dialogs as the user sees them, the page preview control, and
// the pages saved as a PDF.
#include "imaging/ui/image_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <filesystem>

#include "../image_test_support.h"
#include "imaging/gear.h"
#include "imaging/image_doc.h"
#include "imaging/image_file.h"
#include "imaging/pdf_conversion.h"
#include "imaging/ui/image_output.h"
#include "imaging/ui/preview_wnd.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Runs `act` once the dialog is up, then lets it end as `act` decides.
template <class Dialog>
int RunWith(Dialog& dialog, const std::function<void()>& act) {
  QTimer::singleShot(0, &dialog, act);
  return dialog.DoModal();
}

TEST(ImageDialogs, ResolutionTypedHorizontallyIsCopiedToVertical) {
  test::QtApp<QApplication>();
  CDlgImgRes dialog;
  dialog.m_xDpi = 150;
  dialog.m_yDpi = 150;
  const int result = RunWith(dialog, [&] {
    auto* x = dialog.GetDlgItemAs<QLineEdit>(1152);
    x->setText("");
    x->insert("300");  // typed: each edit copies the value
    EXPECT_EQ(dialog.GetDlgItemText(1153), "300");
    auto* y = dialog.GetDlgItemAs<QLineEdit>(1153);
    y->setText("");
    y->insert("296");
    EXPECT_EQ(dialog.GetDlgItemText(1152), "300");
    dialog.GetDlgItemAs<QAbstractButton>(1)->click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_xDpi, 300);
  EXPECT_EQ(dialog.m_yDpi, 296);
}

TEST(ImageDialogs, ThresholdPreviewEndsWithItsCodeAndPlace) {
  test::QtApp<QApplication>();
  CThresholdDlg dialog;
  dialog.m_threshold = 120;
  dialog.m_showText = false;
  const int result = RunWith(dialog, [&] {
    EXPECT_EQ(dialog.GetTrackbar()->value(), 120);
    EXPECT_TRUE(dialog.GetDlgItem(2033)->isHidden());
    dialog.GetTrackbar()->setValue(90);
    dialog.GetDlgItemAs<QAbstractButton>(2012)->click();
  });
  EXPECT_EQ(result, CThresholdDlg::kPreview);
  EXPECT_EQ(dialog.m_threshold, 90);
  EXPECT_TRUE(dialog.m_savedRect.isValid());
}

TEST(ImageDialogs, InfoShowsTheGivenBitsAndTheUnitsValues) {
  test::QtApp<QApplication>();
  TImagePtr page(CreateBilevelImage(3300, 2550));
  GetImageHeader(page.get())->biXPelsPerMeter = 11811;
  GetImageHeader(page.get())->biYPelsPerMeter = 11811;
  CImageInfoDlg dialog;
  dialog.m_source = page.get();
  dialog.m_bitsPerPixel = 8;  // a gray page with a bilevel thumbnail
  dialog.SetFile("page.tif", 2);
  RunWith(dialog, [&] {
    EXPECT_EQ(dialog.GetDlgItemText(1093), "8");
    EXPECT_EQ(dialog.GetDlgItemText(1088), "page");
    EXPECT_EQ(dialog.GetDlgItemText(1090), "TIF");
    EXPECT_EQ(dialog.GetDlgItemText(1091), "");
    EXPECT_EQ(dialog.GetDlgItemText(1089), "2");
    dialog.CheckDlgButton(1058, 1);
    dialog.FillValues();
    EXPECT_EQ(dialog.GetDlgItemText(1094), "216");
    EXPECT_EQ(dialog.GetDlgItemText(1098), "12");
    EXPECT_EQ(dialog.GetDlgItemText(1101), "dpmm");
    EXPECT_FALSE(dialog.GetPreview()->GetPicture().isNull());
    dialog.GetDlgItemAs<QAbstractButton>(1)->click();
  });
}

TEST(PreviewWnd, PicturesOfBilevelAndGrayPages) {
  test::QtApp<QApplication>();
  CPreviewWnd preview;
  preview.resize(100, 50);
  EXPECT_FALSE(preview.ShowImage(nullptr));
  // A blank bilevel page shows white; a page of 101 x 50 needs a reduction of 2.
  TImagePtr blank(CreateBilevelImage(50, 101));
  ASSERT_TRUE(preview.ShowImage(blank.get()));
  EXPECT_EQ(preview.GetReduction(), 2);
  const QImage& white = preview.GetPicture();
  for (int y = 0; y < white.height(); ++y)
    for (int x = 0; x < white.width(); ++x) ASSERT_EQ(qGray(white.pixel(x, y)), 255);
  CRect area;
  EXPECT_FALSE(preview.DetectContentArea(&area));
  // Ink shows dark where it is (rows of 96 pixels fill their stored words).
  TImagePtr inked(CreateBilevelImage(50, 96));
  FillImageRect(inked.get(), 0, 0, 10, 10, 1);
  ASSERT_TRUE(preview.ShowImage(inked.get()));
  EXPECT_EQ(preview.GetReduction(), 1);
  EXPECT_EQ(qGray(preview.GetPicture().pixel(2, 2)), 0);
  EXPECT_EQ(qGray(preview.GetPicture().pixel(50, 30)), 255);
  TImagePtr gray = test::GrayFromValues({{0, 255}, {255, 0}});
  ASSERT_TRUE(preview.ShowImage(gray.get()));
  EXPECT_EQ(preview.GetPicture().size(), QSize(2, 2));
}

// Holders keep the paper as set bits: their clear bits show as ink. Kept,
// the window's own copy outlives the caller's holder and finds the content.
TEST(PreviewWnd, PagesOfImageHolders) {
  test::QtApp<QApplication>();
  CPreviewWnd preview;
  preview.resize(128, 96);
  // Print of dots in rows 20 .. 69, columns 32 .. 92.
  TImagePtr paper(CreateBilevelImage(96, 128));
  FillImageRect(paper.get(), 0, 0, 128, 96, 1);
  for (int32_t y = 20; y < 70; ++y)
    for (int32_t x = 32; x < 93; x += 4) FillImageRect(paper.get(), x, y, 1, 1, 0);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    CPreviewWnd shown;
    shown.resize(128, 96);
    {
      CGear holder;
      TImage* page = paper.get();
      ASSERT_EQ(holder.SetImage(&page), 0);
      ASSERT_TRUE(shown.ShowGear(holder, keep));
    }
    EXPECT_EQ(shown.HasOwnHolder(), keep);
    EXPECT_EQ(shown.GetReduction(), 1);
    EXPECT_EQ(qGray(shown.GetPicture().pixel(40, 30)), 0);
    EXPECT_EQ(qGray(shown.GetPicture().pixel(41, 30)), 255);
    CRect area;
    EXPECT_EQ(shown.DetectContentArea(&area), keep);
    if (keep) EXPECT_TRUE(area.PtInRect(CPoint(60, 45)));
  }
  // A bare image in the holders' polarity shows the same, and stays as it was.
  const std::vector<std::string> before = test::ArtOf(paper.get());
  ASSERT_TRUE(preview.ShowImageInHolder(paper.get(), true));
  EXPECT_EQ(qGray(preview.GetPicture().pixel(40, 30)), 0);
  EXPECT_EQ(test::ArtOf(paper.get()), before);
  // Without a page nothing shows.
  EXPECT_FALSE(preview.ShowGear(CGear(), false));
  EXPECT_TRUE(preview.GetPicture().isNull());
  EXPECT_FALSE(preview.ShowImageInHolder(nullptr, false));
}

class ImagePdf : public test::ScratchDirTest {
 protected:
  ImagePdf() : ScratchDirTest("image_pdf") { test::QtApp<QApplication>(); }
};

TEST_F(ImagePdf, PagesSavedAsPdfComeBackThroughTheConversion) {
  CImageDoc doc;
  for (int i = 0; i < 2; ++i) {
    TImage* page = CreateBilevelImage(300, 200);
    FillImageRect(page, 20, 20, 50 + 50 * i, 30, 1);
    SetImageXDpi(page, 100);
    SetImageYDpi(page, 100);
    ASSERT_TRUE(doc.AddPage(&page));
  }
  const fs::path pdf = dir_ / "pages.pdf";
  ASSERT_TRUE(WriteImagePagesPdf(doc, pdf.string()));
  EXPECT_FALSE(WriteImagePagesPdf(doc, (dir_ / "missing" / "x.pdf").string()));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  TPdfConversionHooks hooks;
  hooks.program = NV_PDFPAGES;
  ASSERT_TRUE(ConvertPdfToTiff(pdf.string(), (dir_ / "pages.tif").string(), hooks));
  int count = 0;
  ASSERT_EQ(CountImageFilePages(dir_ / "pages.tif", &count), 0);
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace nv

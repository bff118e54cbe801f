// The scanning dialogs as the user drives them, over the scanner library's
// test device (configured by the tests' own folder: see scanner_backends.h).
#include "imaging/ui/scan_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "../image_test_support.h"
#include "../scanner_backends.h"
#include "imaging/image_file.h"
#include "imaging/ui/preview_wnd.h"
#include "platform/message_box.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace nv {
namespace {

// The test device's picture for every session: a bed of 80 x 100 mm.
void WriteTestDevice(const std::string& picture) {
  test::WriteScannerBackends("test\n");
  std::ofstream(test::ScannerConfigFolder() / "test.conf")
      << "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"" << picture
      << "\"\n"
      << "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x "
         "80.0\nbr_y 100.0\n";
}

// Every message shown, answered with the box's default.
class MessageLog {
 public:
  MessageLog()
      : previous_(SetMessageBoxHandler([this](const std::string& text, unsigned type) {
          texts_.push_back(text);
          return DefaultMessageBoxAnswer(type);
        })) {}
  ~MessageLog() { SetMessageBoxHandler(previous_); }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  MessageBoxHandler previous_;
  std::vector<std::string> texts_;
};

// Lets the event loop run until `done` holds (at most a minute: the limit
// only ends a failing wait on a loaded machine).
bool RunUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Click(CDialog& dialog, int id) {
  auto* button = dialog.GetDlgItemAs<QAbstractButton>(id);
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// The window grabbed as the user sees it, when NV_SCREENSHOT_DIR names a
// folder for the pictures.
void Screenshot(QWidget& window, const std::string& name) {
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR"))
    window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

void Drag(QWidget& window, QPoint from, QPoint to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, window.mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &press);
  QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, window.mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &release);
}

class ScanDialogs : public ::testing::Test {
 protected:
  ScanDialogs() {
    test::QtApp<QApplication>();
    WriteTestDevice("Solid white");
    test::PinScannerTestBackend();
  }
};

// Preview, a crop frame drawn on it, Scan: one page of the frame at 300 dpi
// whose saved file says 300 dpi.
TEST_F(ScanDialogs, PreviewCropAndScanOnePage) {
  CScanDlg dialog;
  std::vector<TImagePtr> pages;
  CRect crop;
  int32_t reduction = 0;
  QTimer::singleShot(0, &dialog, [&] {
    // Preview is on by default: the prescan comes by itself.
    ASSERT_TRUE(RunUntil([&] { return dialog.HasPreview() && !dialog.IsBusy(); }));
    CPreviewWnd* preview = dialog.GetPreviewWindow();
    ASSERT_FALSE(preview->GetPicture().isNull());
    reduction = preview->GetReduction();
    const QPoint origin = preview->GetOrigin();
    Drag(*preview, origin + QPoint(10, 12), origin + QPoint(60, 52));
    crop = dialog.GetCropRect();
    // A blank prescan proposes no resolution: the user's own is used.
    EXPECT_EQ(dialog.GetProposedResolution(), 0);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CScanDlg::kAutoResolution));
    EXPECT_TRUE(dialog.GetResolutionBar()->isEnabled());
    dialog.GetResolutionBar()->setValue(300);
    if (dialog.IsDlgButtonChecked(CScanDlg::kMultiple)) Click(dialog, CScanDlg::kMultiple);
    dialog.SetDlgItemInt(CScanDlg::kPageCount, 1);
    Click(dialog, CScanDlg::kScan);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(crop, CRect(10, 12, 60, 52));
  pages = dialog.TakePages();
  ASSERT_EQ(pages.size(), 1u);
  const TImage* page = pages.front().get();
  EXPECT_EQ(GetImageBitCount(page), 1);
  // 50 x 40 preview pixels of a 100-dpi prescan reduced by `reduction`.
  EXPECT_NEAR(GetImageWidth(page), 50 * reduction * 3, 12);
  EXPECT_NEAR(GetImageHeight(page), 40 * reduction * 3, 12);
  EXPECT_EQ(GetImageXDpi(page), 300);

  const std::filesystem::path file = test::ScannerConfigFolder() / "page.tif";
  TImage* raw = pages.front().get();
  ASSERT_EQ(SaveImages(file, &raw, 1, kSaveTiffG4Alt), 0);
  int code = 0;
  TShellPtr read(OpenImageFile(file, &code));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(GetImageXDpi(GetShellImage(read.get(), 0)), 300);
  EXPECT_EQ(GetImageYDpi(GetShellImage(read.get(), 0)), 300);
}

// Two flatbed pages with Multiple off: the next-page dialog after the
// first; without Preview, Next Page keeps the crop frame for the second,
// though the preview window was cleared.
TEST_F(ScanDialogs, TwoFlatbedPagesWithTheNextPageDialogBetween) {
  CScanDlg dialog;
  int asked = 0;
  QTimer::singleShot(0, &dialog, [&] {
    ASSERT_TRUE(RunUntil([&] { return dialog.HasPreview() && !dialog.IsBusy(); }));
    dialog.SetCropRect(CRect(0, 0, 40, 30));
    if (dialog.IsDlgButtonChecked(CScanDlg::kAutoPreview)) Click(dialog, CScanDlg::kAutoPreview);
    if (dialog.IsDlgButtonChecked(CScanDlg::kMultiple)) Click(dialog, CScanDlg::kMultiple);
    dialog.SetDlgItemInt(CScanDlg::kPageCount, 2);
    test::WhenModal<CScanNextPage>([&](CScanNextPage& next) {
      ++asked;
      EXPECT_EQ(next.GetDlgItemText(1088), "1");
      Click(next, IDOK);
      QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.GetPreviewWindow()->GetPicture().isNull());
        EXPECT_EQ(dialog.GetCropRect(), CRect(0, 0, 40, 30));
        Click(dialog, CScanDlg::kScan);
      });
    });
    Click(dialog, CScanDlg::kScan);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(asked, 1);
  const std::vector<TImagePtr> pages = dialog.TakePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(GetImageWidth(pages[0].get()), GetImageWidth(pages[1].get()));
  EXPECT_EQ(GetImageHeight(pages[0].get()), GetImageHeight(pages[1].get()));
  EXPECT_LT(GetImageWidth(pages[1].get()), 40 * 4 * dialog.GetResolution() / 100);
}

// The controls' rules: Default, the scroll-bar steps, the page count that
// Multiple locks, and a count of 0 or 33 that scans nothing.
TEST_F(ScanDialogs, ControlsAndPageCounts) {
  WriteTestDevice("Grid");
  MessageLog messages;
  CScanDlg dialog;
  QTimer::singleShot(0, &dialog, [&] {
    ASSERT_TRUE(RunUntil([&] { return dialog.HasPreview() && !dialog.IsBusy(); }));
    Screenshot(dialog, "scan_dialog");
    if (dialog.IsDlgButtonChecked(CScanDlg::kAutoResolution))
      Click(dialog, CScanDlg::kAutoResolution);
    QScrollBar* bar = dialog.GetResolutionBar();
    bar->setValue(310);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(dialog.GetResolution(), 300);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dialog.GetDlgItemText(CScanDlg::kResolutionText), "301 dpi");
    dialog.GetBrightnessBar()->setValue(0);
    EXPECT_EQ(dialog.GetDlgItemText(CScanDlg::kBrightnessText), "0");
    dialog.GetBrightnessBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dialog.GetDlgItemText(CScanDlg::kBrightnessText), "+10 %");
    Click(dialog, CScanDlg::kDefault);
    EXPECT_EQ(dialog.GetDlgItemText(CScanDlg::kBrightnessText), "-15 %");
    EXPECT_EQ(dialog.IsDlgButtonChecked(CScanDlg::kMultiple), 1);
    EXPECT_FALSE(dialog.GetDlgItem(CScanDlg::kPageCount)->isEnabled());
    Click(dialog, CScanDlg::kMultiple);
    EXPECT_TRUE(dialog.GetDlgItem(CScanDlg::kPageCount)->isEnabled());
    for (const int count : {0, 33}) {
      dialog.SetDlgItemInt(CScanDlg::kPageCount, count);
      Click(dialog, CScanDlg::kScan);
      EXPECT_FALSE(dialog.IsBusy());
      EXPECT_TRUE(dialog.TakePages().empty());
    }
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(messages.Texts().empty());
}

// Each dialog between and after the pages ends with the id of its button.
TEST_F(ScanDialogs, PostScanDialogsAnswerWithTheirButtons) {
  struct Case {
    std::function<std::unique_ptr<CDialog>()> make;
    int button;
    const char* shot;
  };
  const Case cases[] = {
      {[] { return std::make_unique<CScanNextPage>(2); }, IDOK, "next_page"},
      {[] { return std::make_unique<CScanNextPage>(2); }, CScanNextPage::kFinish, nullptr},
      {[] { return std::make_unique<CScanNextPage>(2); }, IDCANCEL, nullptr},
      {[] { return std::make_unique<CPostScanDlg>(); }, IDOK, "post_scan"},
      {[] { return std::make_unique<CPostScanDlg>(); }, 1024, nullptr},
      {[] { return std::make_unique<CPostScanDlg>(); }, IDCANCEL, nullptr},
      {[] { return std::make_unique<CPostScanUIDlg>(); }, 1025, "post_scan_ui"},
      {[] { return std::make_unique<CPostScanUIDlg>(); }, 1024, nullptr},
      {[] { return std::make_unique<CPostScanUIDlg>(); }, IDOK, nullptr},
      {[] { return std::make_unique<CPostScanCloseVAZDlg>(); }, IDOK, "close_scores"},
      {[] { return std::make_unique<CPostScanCloseVAZDlg>(); }, IDCANCEL, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CDialog> dialog = c.make();
    QTimer::singleShot(0, dialog.get(), [&] {
      if (c.shot) Screenshot(*dialog, c.shot);
      if (dialog->GetTemplateId() == 204) EXPECT_EQ(dialog->GetDlgItemText(1088), "2");
      Click(*dialog, c.button);
    });
    EXPECT_EQ(dialog->DoModal(), c.button) << dialog->GetTemplateId();
  }
}

// Select Scanner lists what the library finds with the chosen one selected;
// the scanner's own window shows the device's settings and gives them back.
TEST_F(ScanDialogs, ScannerChoiceAndTheScannersOwnWindow) {
  const std::vector<TScanDevice> devices = {
      {"test:0", "Noname", "frontend-tester", "virtual device"},
      {"test:1", "Noname", "frontend-tester", "virtual device"}};
  CSelectScannerDlg select(devices, "test:1");
  QTimer::singleShot(0, &select, [&] {
    auto* list = select.GetDlgItemAs<QTreeWidget>(CSelectScannerDlg::kList);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->currentItem()->text(2), "test:1");
    Screenshot(select, "select_scanner");
    list->setCurrentItem(list->topLevelItem(0));
    Click(select, IDOK);
  });
  ASSERT_EQ(select.DoModal(), IDOK);
  EXPECT_EQ(select.GetChosen(), "test:0");

  // One page through the scanner's own window: its resolution set to 75.
  TImage* page = nullptr;
  test::WhenModal<CScannerSettingsDlg>([&](CScannerSettingsDlg& window) {
    EXPECT_EQ(window.GetDlgItemText(CScannerSettingsDlg::kDeviceName), "test:0");
    Screenshot(window, "scanner_window");
    QWidget* resolution = window.GetOptionControl("resolution");
    if (auto* whole = dynamic_cast<QSpinBox*>(resolution))
      whole->setValue(75);
    else if (auto* real = dynamic_cast<QDoubleSpinBox*>(resolution))
      real->setValue(75);
    else
      ADD_FAILURE() << "no number box for the resolution";
    EXPECT_NE(dynamic_cast<QComboBox*>(window.GetOptionControl("mode")), nullptr);
    Click(window, IDOK);
  });
  ASSERT_EQ(AcquireWithScannerWindow(nullptr, &page), 0);
  TImagePtr owned(page);
  EXPECT_EQ(GetImageXDpi(page), 75);
}

// Without a backend, Acquire's dialog and Select Scanner say that no
// scanner was found and how to look for one, and do nothing else.
TEST_F(ScanDialogs, NoScannerIsSaidPlainly) {
  test::WriteScannerBackends("# no backend\n");
  MessageLog messages;
  std::vector<TImagePtr> pages;
  EXPECT_EQ(RunScanDialog(nullptr, pages), IDCANCEL);
  EXPECT_FALSE(SelectScanSource(nullptr));
  TImage* page = nullptr;
  EXPECT_EQ(AcquireWithScannerWindow(nullptr, &page), -1);
  EXPECT_EQ(page, nullptr);
  ASSERT_EQ(messages.Texts().size(), 3u);
  for (const std::string& text : messages.Texts()) {
    EXPECT_NE(text.find("No scanner was found."), std::string::npos) << text;
    EXPECT_NE(text.find("scanimage -L"), std::string::npos) << text;
  }
  EXPECT_TRUE(pages.empty());
}

}  // namespace
}  // namespace nv

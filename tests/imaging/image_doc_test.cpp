// The image document without a window: opening and saving with the save
// type rules, the page set, one level of undo, the floating area, rotation,
// deskew and conversion to black and white.
#include "imaging/image_doc.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image_test_support.h"
#include "imaging/image_commands.h"
#include "imaging/image_file.h"
#include "imaging/image_handle.h"
#include "imaging/image_ops.h"
#include "imaging/recognition_start.h"
#include "imaging/staff_spacing.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ArtOf;
using test::BilevelFromArt;
using test::GrayFromValues;

// Answers the document's questions from scripts and records them.
class ScriptedUi : public IImageDocUi {
 public:
  std::vector<std::string> messages;
  // One answer serves for each message of a test.
  int messageAnswer = IDOK;
  int ShowMessage(const std::string& text, unsigned) override {
    messages.push_back(text);
    return messageAnswer;
  }

  // Save As: each answer is a save type to choose; an empty script cancels.
  std::deque<int32_t> saveChoices;
  // What the document offered when it opened the dialog. Both lists are filled before the script
  // is looked at, so a cancelled dialog counts too.
  std::vector<int32_t> preselected;
  std::vector<std::string> proposedNames;
  bool RunSaveAsDialog(std::string& name, int32_t& saveType) override {
    preselected.push_back(saveType);
    proposedNames.push_back(name);
    if (saveChoices.empty()) return false;
    // The name comes from `saveTarget` for each accepted answer, so a test sets it before the save
    // it scripts.
    saveType = saveChoices.front();
    saveChoices.pop_front();
    name = saveTarget;
    return true;
  }
  std::string saveTarget;

  double rotateAngle = 0;
  bool rotateExpand = false;
  bool rotateOk = false;
  bool RunRotateDialog(double& angle, bool& expand) override {
    // The values are written even when the dialog is cancelled, so the document has to go by the
    // return value.
    angle = rotateAngle;
    expand = rotateExpand;
    return rotateOk;
  }

  std::deque<int> thresholdAnswers;
  // Whether the current page was black and white each time the dialog came up, which shows if a
  // preview was on the page by then. Recorded when a test sets `doc`.
  std::vector<bool> pageWasBilevelAtDialog;
  CImageDoc* doc = nullptr;
  int RunThresholdDialog(int& threshold, bool showText) override {
    (void)threshold;
    EXPECT_FALSE(showText);
    if (doc) pageWasBilevelAtDialog.push_back(doc->IsCurrentPageBilevel());
    // An empty script cancels, which also ends the document's loop of previews.
    if (thresholdAnswers.empty()) return IDCANCEL;
    const int answer = thresholdAnswers.front();
    thresholdAnswers.pop_front();
    return answer;
  }

  // Pairs of PDF and TIFF path. Nothing is converted and no file is written; the result comes from
  // `convertResult`.
  std::vector<std::pair<std::string, std::string>> conversions;
  bool convertResult = true;
  bool ConvertPdfToTiff(const std::string& pdf, const std::string& tiff) override {
    conversions.emplace_back(pdf, tiff);
    return convertResult;
  }
  std::vector<std::string> opened;
  void OpenDocumentFile(const std::string& path) override { opened.push_back(path); }

  // The start path the application's Recognize found, per run.
  std::vector<std::string> recognitionStarts;
  // The path is read while Recognize runs, because it is empty again once the command has
  // returned.
  void RunRecognize() override { recognitionStarts.push_back(GetRecognitionStartPath()); }
};

// A page with about one pixel in seven as ink, so set bits stay the minority. The seed shifts the
// pattern: in row 0 the first ink is at column 0 for seed 0 and at column 2 for seed 1. Seeds that
// differ by 7 give the same page.
TImagePtr Bilevel(int32_t width, int32_t height, int seed) {
  TImagePtr image(CreateBilevelImage(height, width));
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      if ((r * 5 + c * 3 + seed) % 7 == 0) FillImageRect(image.get(), c, r, 1, 1, 1);
  SetImageXDpi(image.get(), 300);
  SetImageYDpi(image.get(), 300);
  return image;
}

// Each pixel differs from its neighbours, by 11 across and 37 down (modulo 256), so a shifted or
// turned page does not compare equal.
TImagePtr Gray(int32_t width, int32_t height, int seed) {
  TImagePtr image(AllocImage());
  EXPECT_EQ(InitImage(image.get(), height, width, kImageGray), 0);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      GetImageRow(image.get(), r)[c] = static_cast<uint8_t>((r * 37 + c * 11 + seed) % 256);
  SetImageXDpi(image.get(), 200);
  SetImageYDpi(image.get(), 200);
  return image;
}

void Add(CImageDoc& doc, TImagePtr image) {
  // release() gives up the ownership, so the document has to take the page over. A failing ASSERT
  // here leaves this helper but not the test that called it.
  TImage* raw = image.release();
  ASSERT_TRUE(doc.AddPage(&raw));
}

// The bitmap as one block: header, palette of 4 bytes per entry, then the rows with their padding.
// Comparing it also catches a changed resolution or palette, which a comparison of pixels would
// miss.
std::vector<uint8_t> DibBytes(const TImage* image) {
  const BITMAPINFOHEADER* header = GetImageHeader(image);
  const size_t size =
      header->biSize + 4 * GetImagePaletteSize(header) +
      static_cast<size_t>(image->stride) * static_cast<size_t>(GetImageHeight(image));
  return {image->dib, image->dib + size};
}

class ImageDocFiles : public test::ScratchDirTest {
 protected:
  ImageDocFiles() : ScratchDirTest("image_doc") {}

  // A file of `count` pages, written through the imaging library.
  fs::path WritePages(const std::string& name, int count, bool gray, int saveType) {
    std::vector<TImagePtr> pages;
    // SaveImages wants plain pointers; `pages` keeps owning the images until the file is written.
    std::vector<TImage*> raw;
    for (int i = 0; i < count; ++i) {
      pages.push_back(gray ? Gray(24, 10, i) : Bilevel(24, 10, i));
      raw.push_back(pages.back().get());
    }
    const fs::path path = dir_ / name;
    EXPECT_EQ(SaveImages(path, raw.data(), count, saveType), 0);
    return path;
  }

  // An LZW-compressed TIFF of bilevel pages (a compression the program
  // reads but never writes).
  fs::path WriteLzwTiff(const std::string& name, int count) {
    const fs::path path = dir_ / name;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    for (int page = 0; page < count; ++page) {
      // TIFFWriteDirectory closes a page and starts an empty one, so the tags are set again in
      // each pass.
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
      // With this photometric a set bit is black, so 0xF0 is four ink pixels at the left edge.
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
      // The second byte is the page index, which makes the pages differ.
      uint8_t row[2] = {0xF0, static_cast<uint8_t>(page)};
      for (uint32_t r = 0; r < 4; ++r) TIFFWriteScanline(tiff, row, r, 0);
      TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return path;
  }
};

TEST_F(ImageDocFiles, MoreThan32PagesAreToldAndSavedOnlyUnderANewName) {
  const fs::path path = WritePages("forty.tif", 40, false, kSaveTiffG4);
  ScriptedUi ui;
  CImageDoc doc(&ui);
  ASSERT_TRUE(doc.OnOpenDocument(path.string()));
  // The limit is 32 pages, so 40 - 32 = 8 are left out, and the one message names the full count.
  EXPECT_EQ(doc.GetPageCount(), 32);
  EXPECT_EQ(doc.GetPagesLeftOut(), 8);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("40"), std::string::npos) << ui.messages[0];

  // Saving over the original would lose the 8 pages left out, so Save opens the Save As dialog
  // instead. The empty script cancels it, and the file still has its 40 pages.
  EXPECT_FALSE(doc.OnFileSave());  // the dialog was cancelled
  EXPECT_EQ(ui.preselected.size(), 1u);
  int pages = 0;
  ASSERT_EQ(CountImageFilePages(path, &pages), 0);
  EXPECT_EQ(pages, 40);

  // Under a new name the 32 pages are saved, and then Save keeps the name.
  ui.saveTarget = (dir_ / "first32.tif").string();
  ui.saveChoices = {kSaveTiffG4};
  ASSERT_TRUE(doc.OnFileSave());
  // The name was chosen as `.tif`; the document puts its own `.TIF` in place of the extension.
  ASSERT_EQ(CountImageFilePages(dir_ / "first32.TIF", &pages), 0);
  EXPECT_EQ(pages, 32);
  EXPECT_TRUE(doc.OnFileSave());
  // Two dialogs so far, the cancelled one and the one that chose the name; the last Save asked
  // nothing.
  EXPECT_EQ(ui.preselected.size(), 2u);
}

TEST_F(ImageDocFiles, SaveTypeFollowsTheOpenedFile) {
  // The writers run inside the loop, so each file is made just before it is opened.
  auto bmp = [this] { return WritePages("page.bmp", 1, false, kSaveBmp); };
  auto lzwMany = [this] { return WriteLzwTiff("many.tif", 3); };
  auto lzwOne = [this] { return WriteLzwTiff("one.tif", 1); };
  struct Run {
    const char* name;
    std::function<fs::path()> write;
    int32_t loadCode;
    bool dialog;
    int32_t preselected;
  };
  // The BMP can be saved as it was loaded. The LZW files load with code 5, which is not written,
  // so Save asks: several pages are offered G4, a single page PackBits.
  for (const Run& run :
       {Run{"bmp", bmp, kSaveBmp, false, 0}, Run{"lzw pages", lzwMany, 5, true, kSaveTiffG4},
        Run{"lzw page", lzwOne, 5, true, kSaveTiffPackBits}}) {
    SCOPED_TRACE(run.name);
    const fs::path path = run.write();
    ScriptedUi ui;
    CImageDoc doc(&ui);
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    EXPECT_EQ(doc.GetSaveType(), run.loadCode);
    const bool saved = doc.OnFileSave();
    // No save choice is scripted, so a dialog means a cancelled save and a false return.
    EXPECT_EQ(saved, !run.dialog);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.preselected.size(), run.dialog ? 1u : 0u);
    if (run.dialog) EXPECT_EQ(ui.preselected[0], run.preselected);
  }
  // The BMP was written again as a BMP.
  int code = 0;
  TShellPtr again(OpenImageFile(dir_ / "page.bmp", &code));
  ASSERT_TRUE(again);
  EXPECT_EQ(code, kLoadCodeBmp);
}

TEST_F(ImageDocFiles, RefusedSaveTypesAskAgain) {
  struct Run {
    const char* name;
    bool gray;
    int count;
    int32_t refused;
    uint32_t message;
  };
  for (const Run& run :
       {Run{"G4 for gray", true, 1, kSaveTiffG4, IDS_IMAGE_GRAY_NOT_G4},
        Run{"BMP for two pages", false, 2, kSaveBmp, IDS_IMAGE_MULTIPAGE_NOT_BMP}}) {
    SCOPED_TRACE(run.name);
    ScriptedUi ui;
    CImageDoc doc(&ui);
    for (int i = 0; i < run.count; ++i) Add(doc, run.gray ? Gray(8, 4, i) : Bilevel(8, 4, i));
    ui.saveTarget = (dir_ / "out.x").string();
    // The first choice is refused with a message and the dialog comes up a second time, where the
    // uncompressed TIFF is accepted. That makes two dialogs but one message.
    ui.saveChoices = {run.refused, kSaveTiffUncompressed};
    ASSERT_TRUE(doc.OnFileSaveAs());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], LoadResString(run.message));
    EXPECT_EQ(ui.preselected.size(), 2u);
    // The unknown extension `.x` is replaced, not kept in front of the new one.
    EXPECT_EQ(doc.GetPathName(), (dir_ / "out.TIF").string());
    EXPECT_FALSE(doc.IsModified());
  }
}

// A colour image and a compressed BMP get the messages of their kinds; a
// file that is damaged or no image at all is told what is wrong with it.
TEST_F(ImageDocFiles, OpenFailuresNameTheirReason) {
  const fs::path bmp = WritePages("rle.bmp", 1, false, kSaveBmp);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(bmp, bytes));
  // Byte 30 is the low byte of biCompression: 14 bytes of file header plus 16 bytes into the info
  // header.
  bytes[30] = 1;  // RLE compression
  ASSERT_TRUE(WriteFileAtomically(bmp, bytes.data(), bytes.size()));
  const fs::path text = dir_ / "notes.tif";
  ASSERT_TRUE(WriteFileAtomically(text, "hello", 5));
  // Writes 8-bit TIFFs through libtiff itself, because these are images the imaging library
  // refuses to open.
  auto rawTiff = [&](const char* name, uint32_t width, uint32_t height, uint16_t samples) {
    const fs::path path = dir_ / name;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)), 0);
    // At most four rows are written, which covers the heights used below.
    for (uint32_t i = 0; i < std::min(height, 4u); ++i) TIFFWriteScanline(tiff, row.data(), i, 0);
    TIFFClose(tiff);
    return path;
  };
  const fs::path colour = rawTiff("colour.tif", 4, 4, 3);
  // One row of 70000 pixels: the file is small and well formed, and it is InitImage that turns the
  // width down.
  const fs::path huge = rawTiff("huge.tif", 70000, 1, 1);
  const fs::path truncated = WritePages("truncated.tif", 1, true, kSaveTiffUncompressed);
  ASSERT_TRUE(ReadWholeFile(truncated, bytes));
  // Half of the file is cut off, so it still starts like a TIFF but its content is incomplete.
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(WriteFileAtomically(truncated, bytes.data(), bytes.size()));
  auto cannotRead = [](const fs::path& path, const std::string& reason) {
    return FormatPercentArgs(LoadResString(IDS_CANNOT_READ_IMAGE), {path.string(), reason});
  };
  struct Case {
    fs::path path;
    std::string message;  // the whole message, or its start
    // False where the end of the reason is not fixed here. Comparing just the start works as long
    // as the reason is the last part of the message text.
    bool whole;
  };
  for (const Case& c :
       {Case{bmp, LoadResString(IDS_IMAGE_COMPRESSED_BMP), true},
        Case{colour, LoadResString(IDS_IMAGE_OPEN_FAILED), true},
        Case{text, cannotRead(text, "OpenImageFile: The file is neither a TIFF nor a BMP image"),
             true},
        Case{huge, cannotRead(huge, "InitImage: "), false},
        Case{truncated, cannotRead(truncated, ""), false}}) {
    SCOPED_TRACE(c.path.filename().string());
    ScriptedUi ui;
    CImageDoc doc(&ui);
    EXPECT_FALSE(doc.OnOpenDocument(c.path.string()));
    EXPECT_EQ(doc.GetPageCount(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    // For a partial match the message must also go on for more than five characters, so one with
    // an empty reason fails.
    if (c.whole)
      EXPECT_EQ(ui.messages[0], c.message);
    else
      EXPECT_TRUE(ui.messages[0].starts_with(c.message) &&
                  ui.messages[0].size() > c.message.size() + 5)
          << ui.messages[0];
  }
}

TEST_F(ImageDocFiles, APdfIsConvertedAndItsTiffOpened) {
  for (const bool converted : {true, false}) {
    ScriptedUi ui;
    ui.convertResult = converted;
    CImageDoc doc(&ui);
    // The upper-case extension is recognised too, and just the last one is replaced:
    // `score.v2.PDF` becomes `score.v2.tif`.
    const std::string pdf = (dir_ / "score.v2.PDF").string();
    EXPECT_FALSE(doc.OnOpenDocument(pdf));  // the PDF itself never is a document
    ASSERT_EQ(ui.conversions.size(), 1u);
    EXPECT_EQ(ui.conversions[0].second, (dir_ / "score.v2.tif").string());
    // A converted TIFF is opened through the application's OpenDocumentFile, not in this document,
    // which is why OnOpenDocument is false in both runs. After a failed conversion nothing is
    // opened.
    EXPECT_EQ(ui.opened, converted ? std::vector<std::string>{(dir_ / "score.v2.tif").string()}
                                   : std::vector<std::string>{});
  }
}

// Recognize hands a file over as the start path: the document's own when
// the window shows what it holds; otherwise the pages as the window shows
// them go to a copy under a new name first (the original stays), and the
// copy is recognised.
TEST_F(ImageDocFiles, RecognizeReadsThePagesAsTheWindowShowsThem) {
  struct Case {
    const char* name;
    bool modified;
    bool untitled;
    int answer;
    // Without a scripted choice the Save As dialog cancels, and with it the recognition.
    bool saveAsChosen;
    bool recognisedCopy;  // else the original, or nothing when cancelled
    bool recognised;
  };
  const Case cases[] = {
      {"unmodified: the file itself, no question", false, false, IDCANCEL, false, false, true},
      {"changed: a copy under a new name", true, false, IDOK, true, true, true},
      {"changed, the Save As cancelled: nothing", true, false, IDOK, false, false, false},
      {"changed, the question cancelled: nothing", true, false, IDCANCEL, false, false, false},
      {"never saved: saved under a name first", false, true, IDOK, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = WritePages("recognise.tif", 1, false, kSaveTiffPackBits);
    // Kept to show that Recognize leaves the bytes of the original alone, also for a changed page.
    const std::vector<uint8_t> original = test::ReadFileBytes(path);
    ScriptedUi ui;
    ui.messageAnswer = c.answer;
    ui.saveTarget = (dir_ / "copy.TIF").string();
    if (c.saveAsChosen) ui.saveChoices = {kSaveTiffPackBits};
    // The copy of an earlier case must not pass for one made by this case. Removing a file that
    // does not exist is no error.
    fs::remove(ui.saveTarget);
    CImageDoc doc(&ui);
    if (c.untitled) {
      Add(doc, Bilevel(24, 10, 3));
      doc.SetTitle("Scan");
    } else {
      ASSERT_TRUE(doc.OnOpenDocument(path.string()));
      // The document's own path is what Recognize hands over when nothing has changed.
      doc.SetPathName(path.string());
    }
    if (c.modified) ASSERT_TRUE(doc.OnCommand(imagecmd::kInvert));
    // Taken before the command, as the copy must hold the page after the inversion.
    const std::vector<std::string> shown = ArtOf(doc.GetPage(0));

    EXPECT_TRUE(doc.OnCommand(imagecmd::kRecognize));
    // The question comes for a changed or never saved document; an unmodified one goes straight to
    // the recognition.
    EXPECT_EQ(ui.messages.size(), c.modified || c.untitled ? 1u : 0u);
    EXPECT_EQ(test::ReadFileBytes(path), original) << "the original scan stays as it is";
    if (!ui.proposedNames.empty()) {
      // A changed file is proposed under a new name beside it; a scan
      // never saved under its own.
      const std::string expected = c.untitled ? "Scan" : (dir_ / "recognise-2").string();
      EXPECT_EQ(ui.proposedNames.front(), expected);
    }
    const std::string started = c.recognisedCopy ? ui.saveTarget : path.string();
    EXPECT_EQ(ui.recognitionStarts,
              c.recognised ? std::vector<std::string>{started} : std::vector<std::string>{});
    if (c.recognisedCopy) {
      // The copy holds the page as the window showed it.
      CImageDoc copy;
      ASSERT_TRUE(copy.OnOpenDocument(ui.saveTarget));
      EXPECT_EQ(ArtOf(copy.GetPage(0)), shown);
      EXPECT_EQ(doc.GetPathName(), ui.saveTarget);
      EXPECT_FALSE(doc.IsModified());
    }
    // The start path is cleared in each case, so a later Recognize cannot pick up an old one.
    EXPECT_EQ(GetRecognitionStartPath(), "");
  }
}

// Deleting index 2 of three pages leaves 0 and 1. The current page then becomes 0, not its
// neighbour 1.
TEST(ImageDoc, DeletingTheLastPageMakesTheFirstCurrent) {
  CImageDoc doc;
  for (int i = 0; i < 3; ++i) Add(doc, Bilevel(8, 4, i));
  const TImage* first = doc.GetPage(0);
  ASSERT_TRUE(doc.SetCurrentPage(2));
  EXPECT_FALSE(doc.SetCurrentPage(3));
  ASSERT_TRUE(doc.OnCommand(imagecmd::kDeletePage));
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetCurrentPage(), 0);
  // The same address as before: the remaining pages are kept, not copied.
  EXPECT_EQ(doc.GetPage(0), first);
  EXPECT_EQ(doc.GetPage(2), nullptr);
  EXPECT_TRUE(doc.IsModified());
  doc.DeletePage();
  // `enabled` starts as true, so the check below passes only if the update turns it off.
  bool enabled = true, checked = false;
  doc.OnUpdateCommand(imagecmd::kDeletePage, enabled, checked);
  EXPECT_FALSE(enabled);
  // The last page cannot be deleted, neither by the disabled command nor by the direct call.
  EXPECT_FALSE(doc.DeletePage());
}

TEST(ImageDoc, OneUndoLevelDroppedByAPageChange) {
  CImageDoc doc;
  Add(doc, Bilevel(16, 8, 1));
  Add(doc, Bilevel(16, 8, 2));
  const auto original = ArtOf(doc.GetCurrentImage());
  ASSERT_TRUE(doc.InvertPage());
  const auto inverted = ArtOf(doc.GetCurrentImage());
  ASSERT_NE(original, inverted);
  // Starts from false, so a true result has to come from the document.
  auto enabled = [&](uint32_t id) {
    bool on = false, checked = false;
    doc.OnUpdateCommand(id, on, checked);
    return on;
  };
  EXPECT_TRUE(enabled(imagecmd::kUndo));
  EXPECT_FALSE(enabled(imagecmd::kRedo));
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), original);
  EXPECT_FALSE(enabled(imagecmd::kUndo));  // one level only
  ASSERT_TRUE(doc.Redo());
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), inverted);
  EXPECT_TRUE(enabled(imagecmd::kUndo));
  // The undo image belongs to the page it was made from, so moving to another page drops both undo
  // and redo. This is the second of two pages, so Next is disabled as well.
  ASSERT_TRUE(doc.OnCommand(imagecmd::kNextPage));
  EXPECT_FALSE(enabled(imagecmd::kUndo));
  EXPECT_FALSE(enabled(imagecmd::kRedo));
  EXPECT_FALSE(enabled(imagecmd::kNextPage));
  EXPECT_TRUE(enabled(imagecmd::kPreviousPage));
}

TEST(ImageDoc, FloatingAreaLiftCropPasteAndPageChange) {
  CImageDoc doc;
  Add(doc, BilevelFromArt({"#...####", "#...####", "........", "........"}));
  Add(doc, Bilevel(8, 4, 3));
  // A lift copies the area and leaves the page as it is.
  ASSERT_TRUE(doc.LiftArea(4, 0, 8, 2));
  EXPECT_EQ(ArtOf(doc.GetFloatingImage()), (std::vector<std::string>{"####", "####"}));
  EXPECT_EQ(ArtOf(doc.GetCurrentImage())[0], "#...####");
  // The floating area stays over the next page; a crop then makes it the page.
  ASSERT_TRUE(doc.MovePage(1));
  ASSERT_NE(doc.GetFloatingImage(), nullptr);
  bool enabled = true, checked = false;
  // Inverting the page is disabled while an area floats.
  doc.OnUpdateCommand(imagecmd::kInvert, enabled, checked);
  EXPECT_FALSE(enabled);
  // The 1 x 1 rectangle is not used: with a floating area the crop takes that image, 4 x 2, as the
  // new page.
  ASSERT_TRUE(doc.CropPage(0, 0, 1, 1, true));
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), (std::vector<std::string>{"####", "####"}));
  EXPECT_EQ(doc.GetFloatingImage(), nullptr);
  // Left equals right, so the area is empty and is refused.
  EXPECT_FALSE(doc.CropPage(2, 2, 2, 3, true));

  // A pasted gray image floats in the bilevel page's format.
  doc.SetViewMode(CImageDoc::kModeLine);
  // The page is bilevel, so the gray values become ink or paper: 0 and 10 turn into ink, 255 and
  // 200 into paper. Pasting also leaves the line mode for the selection mode.
  ASSERT_TRUE(doc.PasteImage(GrayFromValues({{0, 255}, {200, 10}}).release()));
  EXPECT_EQ(ArtOf(doc.GetFloatingImage()), (std::vector<std::string>{"#.", ".#"}));
  EXPECT_EQ(doc.GetViewMode(), CImageDoc::kModeSelection);
  // Copy takes the floating image itself.
  TImagePtr copy(doc.CopyArea(0, 0, 4, 4));
  ASSERT_TRUE(copy);
  EXPECT_EQ(ArtOf(copy.get()), ArtOf(doc.GetFloatingImage()));
  EXPECT_TRUE(doc.DropFloatingImage());
  EXPECT_FALSE(doc.DropFloatingImage());
  // Nothing floats any more, so the rectangle counts, and an empty one gives null.
  EXPECT_EQ(doc.CopyArea(1, 1, 1, 3), nullptr);
}

TEST(ImageDoc, QuarterTurnsReachTheRotationByPageKind) {
  struct Case {
    uint32_t command;
    bool gray;
    double rotateImageAngle;
  };
  // Left is +90 and right -90 for RotateImage, for bilevel and gray pages alike.
  for (const Case c :
       {Case{imagecmd::kRotateLeft, false, 90}, Case{imagecmd::kRotateLeft, true, 90},
        Case{imagecmd::kRotateRight, false, -90}, Case{imagecmd::kRotateRight, true, -90}}) {
    SCOPED_TRACE(testing::Message() << c.command << (c.gray ? " gray" : " bilevel"));
    TImagePtr page = c.gray ? Gray(12, 5, 1) : Bilevel(12, 5, 1);
    TImagePtr expected(AllocImage());
    // The expected page is turned from a copy, because `page` itself moves into the document
    // below.
    ASSERT_EQ(CopyImage(expected.get(), page.get()), 0);
    ASSERT_EQ(RotateImage(expected.get(), c.rotateImageAngle), 0);
    CImageDoc doc;
    Add(doc, std::move(page));
    // Starts in another mode, so that the change to the brush mode after the turn shows.
    doc.SetViewMode(CImageDoc::kModeZoom);
    ASSERT_TRUE(doc.OnCommand(c.command));
    EXPECT_TRUE(test::SamePixels(doc.GetCurrentImage(), expected.get()));
    EXPECT_EQ(doc.GetViewMode(), CImageDoc::kModeBrush);
    EXPECT_NE(doc.GetUndoImage(), nullptr);
  }
}

// The test above compares with RotateImage and would pass if both turned the wrong way; this one
// fixes the direction by the picture.
TEST(ImageDoc, LeftTurnsThePageToTheLeftAsItIsSeen) {
  CImageDoc doc;
  Add(doc, BilevelFromArt({"##..", "#...", "...."}));
  ASSERT_TRUE(doc.OnCommand(imagecmd::kRotateLeft));
  // The ink of the top left corner comes to the bottom left.
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), (std::vector<std::string>{"...", "...", "#..", "##."}));
  ASSERT_TRUE(doc.OnCommand(imagecmd::kRotateRight));
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), (std::vector<std::string>{"##..", "#...", "...."}));
}

TEST(ImageDoc, RotationByTheDialog) {
  ScriptedUi ui;
  CImageDoc doc(&ui);
  Add(doc, Gray(40, 30, 7));
  const std::vector<uint8_t> before = DibBytes(doc.GetCurrentImage());
  // Less than a whole degree does nothing and keeps no undo image.
  ui.rotateOk = true;
  ui.rotateAngle = 0.6;
  doc.OnCommand(imagecmd::kRotateAny);
  EXPECT_EQ(doc.GetUndoImage(), nullptr);
  EXPECT_FALSE(doc.IsModified());
  // A clip rotation keeps the size; undo gives the page back byte for byte.
  ui.rotateAngle = 17.9;
  ui.rotateExpand = false;
  doc.OnCommand(imagecmd::kRotateAny);
  EXPECT_EQ(GetImageWidth(doc.GetCurrentImage()), 40);
  EXPECT_EQ(GetImageHeight(doc.GetCurrentImage()), 30);
  EXPECT_NE(DibBytes(doc.GetCurrentImage()), before);
  // Undo must restore the kept page. Turning back by the opposite angle would not give the same
  // bytes.
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(DibBytes(doc.GetCurrentImage()), before);
  // Expand grows the page.
  ui.rotateExpand = true;
  doc.OnCommand(imagecmd::kRotateAny);
  // The angle is still 17.9; just the expand flag has changed since the run that kept the 40 x 30
  // size.
  EXPECT_GT(GetImageWidth(doc.GetCurrentImage()), 40);
  // Cancel does nothing.
  ui.rotateOk = false;
  // Takes back the expanded rotation first. The cancelled dialog still hands over 17.9, so its
  // false return is what keeps the page as it was.
  doc.Undo();
  doc.OnCommand(imagecmd::kRotateAny);
  EXPECT_EQ(DibBytes(doc.GetCurrentImage()), before);
}

// The skew as the recognition measures it, of a page with ink as set bits.
double MeasuredSkew(const TImage* page) {
  // Works on a copy, since the normalisation below may invert the image it is given.
  TImage* copy = AllocImage();
  EXPECT_EQ(CopyImage(copy, page), 0);
  // Both calls get the address of `copy`, so if one replaced the image, the delete below would
  // still free the right one.
  TImage** handle = &copy;
  NormalizeBilevelPolarity(handle, nullptr);
  int32_t spacing = 0;
  const double angle = MeasureStaffLineSpacing(handle, true, &spacing, 300);
  DeleteImage(copy);
  return angle;
}

TEST(ImageDoc, DeskewLineAlongAStaff) {
  TImagePtr level = test::DrawMusicPage(20, 1600, 2000);
  TImage turned;
  ASSERT_EQ(RotateAnyAngle(1, &turned, level.get(), -2.0), 0);
  // The assignment copies the struct with its pointer to the pixels, so `page` is the one that
  // frees them and `turned` is not deleted.
  TImagePtr page(AllocImage());
  *page = turned;
  const double before = MeasuredSkew(page.get());
  // Just the size of the skew is checked; its sign is taken from the measurement when the line is
  // laid out below.
  ASSERT_NEAR(std::fabs(before), 2.0, 0.2);
  CImageDoc doc;
  Add(doc, std::move(page));
  // A line along the staves: it rises by tan(skew) per pixel, rows downward.
  const int32_t x1 = 100, x2 = 1500;
  // 57.29577951307855 is 180 / pi and turns degrees into radians. Over 1400 pixels, 2 degrees make
  // 1400 * tan(2) = 49 rows.
  const auto rise =
      static_cast<int32_t>(std::lround((x2 - x1) * std::tan(-before / 57.29577951307855)));
  ASSERT_TRUE(doc.DeskewByLine(x1, 500, x2, 500 + rise));
  EXPECT_LT(std::fabs(MeasuredSkew(doc.GetCurrentImage())), 0.1);
  EXPECT_NE(doc.GetUndoImage(), nullptr);
  // A level or upright line changes nothing.
  const auto art = ArtOf(doc.GetCurrentImage());
  // Equal y or equal x means there is no slope to correct, so both are refused.
  EXPECT_FALSE(doc.DeskewByLine(10, 10, 90, 10));
  EXPECT_FALSE(doc.DeskewByLine(10, 10, 10, 90));
  EXPECT_EQ(ArtOf(doc.GetCurrentImage()), art);
}

TEST(ImageDoc, ThresholdPreviewThenCancelOrOk) {
  for (const int last : {IDCANCEL, IDOK}) {
    ScriptedUi ui;
    CImageDoc doc(&ui);
    // Lets the script look at the page at the moment the dialog opens.
    ui.doc = &doc;
    Add(doc, Gray(16, 8, 3));
    const auto before = DibBytes(doc.GetCurrentImage());
    // Each preview answer brings the dialog up again, so it opens three times and the last answer
    // decides.
    ui.thresholdAnswers = {CImageDoc::kThresholdPreview, CImageDoc::kThresholdPreview, last};
    doc.OnCommand(imagecmd::kConvertToBw);
    // The dialog was shown over the page, then twice over a preview.
    EXPECT_EQ(ui.pageWasBilevelAtDialog, (std::vector<bool>{false, true, true}));
    if (last == IDCANCEL) {
      // Cancel after two previews must bring back the gray page and leave neither an undo image
      // nor the modified mark.
      EXPECT_EQ(DibBytes(doc.GetCurrentImage()), before);
      EXPECT_FALSE(doc.IsModified());
      EXPECT_EQ(doc.GetUndoImage(), nullptr);
    } else {
      EXPECT_TRUE(doc.IsCurrentPageBilevel());
      EXPECT_TRUE(doc.IsModified());
      // One undo leads from the accepted result to the gray page, not to an earlier preview.
      ASSERT_TRUE(doc.Undo());
      EXPECT_EQ(DibBytes(doc.GetCurrentImage()), before);
    }
  }
}

TEST(ImageDoc, NormalizePagesKeepsEachPagesFormat) {
  CImageDoc doc;
  // 7 of 8 bits are set, so the page is inverted and its one clear bit becomes the ink. Here ink
  // ends as set bits, the reverse of what NormalizeBilevelPolarity leaves.
  Add(doc, BilevelFromArt({"###.", "####"}));  // mostly set: the paper is set
  Add(doc, GrayFromValues({{10, 200}, {30, 40}}));
  // 1 of 8 bits is set, so ink is already the set bit and the page stays.
  Add(doc, BilevelFromArt({"#...", "...."}));
  ASSERT_TRUE(doc.NormalizePages());
  EXPECT_EQ(ArtOf(doc.GetPage(0)), (std::vector<std::string>{"...#", "...."}));
  EXPECT_EQ(test::ValuesOf(doc.GetPage(1)),
            (std::vector<std::vector<uint8_t>>{{10, 200}, {30, 40}}));
  EXPECT_EQ(ArtOf(doc.GetPage(2)), (std::vector<std::string>{"#...", "...."}));
}

TEST(ImageDoc, PageSetLimitsAndEnabling) {
  CImageDoc doc;
  // A document without pages counts as bilevel.
  EXPECT_TRUE(doc.AreAllPagesBilevel());
  TImage* none = nullptr;
  EXPECT_FALSE(doc.AddPage(&none));
  // Index 1 would leave a gap at 0. An index equal to the page count appends, as the loop below
  // does.
  EXPECT_FALSE(doc.SetPageImage(1, Bilevel(4, 4, 0).get()));
  for (int i = 0; i < CImageDoc::kMaxPages; ++i) {
    // `page` is freed at the end of each pass, so the document has to keep an image of its own.
    TImagePtr page = Bilevel(4, 4, i);
    ASSERT_TRUE(doc.SetPageImage(i, page.get())) << i;
  }
  TImagePtr extra = Gray(4, 4, 0);
  TImage* raw = extra.get();
  // The set is full, so both ways of adding are refused, and `extra` still belongs to the test.
  EXPECT_FALSE(doc.AddPage(&raw));
  EXPECT_FALSE(doc.SetPageImage(CImageDoc::kMaxPages, extra.get()));
  // A gray page in the set: G4 is refused and opaque is the only mode.
  doc.SetSelectionMode(CImageDoc::kTransparent);
  // An index within the set replaces that page, so this works although the set is full.
  ASSERT_TRUE(doc.SetPageImage(5, extra.get()));
  EXPECT_FALSE(doc.AreAllPagesBilevel());
  // Page 4 is still bilevel; stepping from it to the gray page 5 is what switches the transparent
  // mode to opaque.
  ASSERT_TRUE(doc.SetCurrentPage(4));
  ASSERT_TRUE(doc.MovePage(1));
  EXPECT_EQ(doc.GetSelectionMode(), CImageDoc::kOpaque);
  bool enabled = true, checked = false;
  doc.OnUpdateCommand(imagecmd::kTransparent, enabled, checked);
  EXPECT_FALSE(enabled);
  doc.OnUpdateCommand(imagecmd::kConvertToBw, enabled, checked);
  EXPECT_TRUE(enabled);
  // Pen commands.
  doc.SetViewMode(CImageDoc::kModeDeskew);
  doc.OnCommand(imagecmd::kPenToggle);
  EXPECT_EQ(doc.GetPenColor(), 0xFFFFFFu);
  EXPECT_EQ(doc.GetViewMode(), CImageDoc::kModeSelection);
  // The offset of the command is not the width itself: offset 6 selects width 10.
  doc.OnCommand(imagecmd::kPenWidthFirst + 6);
  EXPECT_EQ(doc.GetPenWidth(), 10);
  doc.OnUpdateCommand(imagecmd::kViewModeFirst + 1, enabled, checked);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace nv

// The image holder and its handles: polarity, fitting, zoom, page errors,
// resolution and rotation.
#include "imaging/gear.h"

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Scratch directory `dir_` for the tests that go through files; tests that work on pages in memory
// use the plain `Gear` and `ImageHandle` suites instead.
class GearTest : public test::ScratchDirTest {
 protected:
  GearTest() : ScratchDirTest("gear") {}

  // A page with `inkPercent` of its pixels as ink, saved as a one-page TIFF.
  fs::path SavePage(const char* name, int32_t width, int32_t height, int inkPercent) {
    // The argument order differs between the two calls: creation takes height before width, the
    // fill takes x, y, width, height.
    TImagePtr page(CreateBilevelImage(height, width));
    // The ink is a band of full rows at the top, and the integer division drops fractions: 3 % of
    // 100 rows is 3 rows, 10 % of 16 rows is 1.
    FillImageRect(page.get(), 0, 0, width, height * inkPercent / 100, 1);
    const fs::path path = dir_ / name;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand in
    // a function that returns a path.
    EXPECT_EQ(SaveImageTiff(path, page.get(), kSaveTiffG4), 0);
    return path;
  }
};

TEST_F(GearTest, LoadedPagesHoldPaperAsSetBitsAndSaveInkAsSetBits) {
  const fs::path path = SavePage("scan.tif", 64, 100, 3);
  CGear gear;
  ASSERT_EQ(gear.LoadPage(path, 1, 0), 0);
  // ComputeBlackRatio counts set bits. The file has 3 ink rows of 100; loading inverts them, so
  // the 97 paper rows are now the set ones.
  EXPECT_DOUBLE_EQ(ComputeBlackRatio(gear.GetImage()), 0.97);
  EXPECT_EQ(GetImagePalette(gear.GetImage())[0].rgbRed, 255);

  const fs::path saved = dir_ / "saved.tif";
  ASSERT_EQ(gear.SaveImage(saved, kSaveTiffG4, 0), 0);
  TShellPtr back(OpenImageFile(saved, nullptr));
  ASSERT_TRUE(back);
  // Reading the file without the holder shows the stored polarity: the 3 ink rows are set bits
  // again.
  EXPECT_DOUBLE_EQ(ComputeBlackRatio(GetShellImage(back.get(), 0)), 0.03);
  EXPECT_DOUBLE_EQ(ComputeBlackRatio(gear.GetImage()), 0.97);  // inverted back after the save

  // Appending adds a page to the file.
  ASSERT_EQ(gear.SaveImage(saved, kSaveTiffG4, 1), 0);
  // The last SaveImage argument tells the two saves apart: 0 left a file of one page, 1 added a
  // second page to it.
  int count = 0;
  EXPECT_EQ(CountImageFilePages(saved, &count), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(GearTest, PageErrorsStayInTheStatus) {
  const fs::path path = SavePage("one.tif", 16, 16, 10);
  const fs::path text = dir_ / "text.tif";
  const char bytes[] = "not an image";
  ASSERT_TRUE(WriteFileAtomically(text, bytes, sizeof bytes));
  struct Case {
    fs::path file;
    int page;
    int expected;
  };
  // Page numbers start at 1, so 0 and 2 both miss in a one-page file. The text file exists but
  // holds no image, which has a code of its own.
  const Case cases[] = {{path, 0, kPageMissing},
                        {path, 2, kPageMissing},
                        {text, 1, kPageFileUnreadable},
                        {path, 1, 0}};
  for (const Case& c : cases) {
    // A new holder for each case, so that a status left by the case before cannot pass for this
    // one's.
    CGear gear;
    EXPECT_EQ(gear.LoadPage(c.file, c.page, 0), c.expected) << c.file << " " << c.page;
    EXPECT_EQ(gear.GetStatus(), c.expected);
  }
  // A file that does not open leaves the holder as it was.
  CGear gear;
  ASSERT_EQ(gear.LoadPage(path, 1, 0), 0);
  // A file that cannot be opened returns 0, the same as success, so the return value alone does
  // not tell a caller that the new page was loaded. The old image is still there afterwards.
  EXPECT_EQ(gear.LoadPage(dir_ / "missing.tif", 1, 0), 0);
  EXPECT_TRUE(gear.GetImage());

  TImageHandle handle = nullptr;
  EXPECT_EQ(LoadPageToHandle(path, 3, &handle), kPageMissing);
  // The handle is used again for the next load, so whatever the failed one left in it is released
  // first.
  DeleteImageHandle(&handle);
  EXPECT_EQ(LoadPageToHandle(path, 1, &handle), 0);
  EXPECT_TRUE(IsImageHandleValid(handle));
  DeleteImageHandle(&handle);
  // Deleting goes through the address of the handle and also clears the caller's variable, so no
  // dangling pointer remains.
  EXPECT_EQ(handle, nullptr);
}

TEST(Gear, FitToWindowCentresAndRoundsTheZoom) {
  struct Case {
    int32_t width, height;
    CSize client;
    CRect rect;
    int32_t zoom;
  };
  // The tighter side sets the scale and the other side is centred. For 2000 x 3000 in 500 x 500
  // the height gives 500/3000; the width becomes 333, the left edge (500 - 333) / 2 = 83 and the
  // right edge 83 + 333 = 416.
  const Case cases[] = {
      {2000, 3000, {500, 500}, {83, 0, 416, 500}, 17},  // 16.67 %: the tenths round up
      {3000, 2000, {500, 500}, {0, 83, 500, 416}, 17},
      {1000, 1000, {500, 400}, {50, 0, 450, 400}, 40},
      {800, 400, {400, 400}, {0, 100, 400, 300}, 50},
  };
  for (const Case& c : cases) {
    CGear gear;
    TImagePtr page(CreateBilevelImage(c.height, c.width));
    // `page` keeps the ownership; `raw` is there because SetImage takes the address of an image
    // pointer.
    TImage* raw = page.get();
    ASSERT_EQ(gear.SetImage(&raw), 0);
    CRect rect;
    int32_t zoom = 0;
    ASSERT_EQ(gear.FitToWindow(c.client, &rect, &zoom), 0);
    EXPECT_EQ(rect, c.rect) << c.width << "x" << c.height;
    EXPECT_EQ(zoom, c.zoom) << c.width << "x" << c.height;
    // The zooms in the table are all below 100 %, where the holder keeps a reduced preview.
    EXPECT_TRUE(gear.GetPreview());
  }
  CGear empty;
  // A holder without an image fails with kImageNoMemory, here even with null result pointers.
  EXPECT_EQ(empty.FitToWindow({500, 500}, nullptr, nullptr), kImageNoMemory);
}

TEST(Gear, SameZoomKeepsThePreview) {
  CGear gear;
  TImagePtr page(CreateBilevelImage(200, 100));
  TImage* raw = page.get();
  ASSERT_EQ(gear.SetImage(&raw), 0);
  gear.UpdateLayout();
  ASSERT_EQ(gear.SetZoom(50), 0);
  // The address is kept to show below that setting the same zoom again does not build a new
  // preview. At 100 % the preview goes away and the display rectangle has the page's own size.
  const TImage* preview = gear.GetPreview();
  ASSERT_TRUE(preview);
  EXPECT_EQ(GetImageWidth(preview), 50);
  EXPECT_EQ(gear.SetZoom(50), 0);
  EXPECT_EQ(gear.GetPreview(), preview);
  EXPECT_EQ(gear.SetZoom(100), 0);
  EXPECT_FALSE(gear.GetPreview());
  EXPECT_EQ(gear.GetDisplayRectangle(), CRect(0, 0, 100, 200));
}

TEST(Gear, SettingItsOwnImageKeepsIt) {
  CGear gear;
  TImagePtr page = test::BilevelFromArt({"#..#"});
  TImage* raw = page.get();
  ASSERT_EQ(gear.SetImage(&raw), 0);
  // The handle passed in is the holder's own, so SetImage must not release the old image before it
  // has dealt with the new one.
  ASSERT_EQ(gear.SetImage(gear.GetHandle()), 0);
  EXPECT_EQ(test::ArtOf(gear.GetImage()), std::vector<std::string>{"#..#"});
  CGear copy;
  ASSERT_EQ(copy.CopyFrom(gear), 0);
  EXPECT_EQ(test::ArtOf(copy.GetImage()), std::vector<std::string>{"#..#"});
}

TEST(ImageHandle, PolarityFollowsTheMajority) {
  struct Case {
    std::vector<std::string> art;
    std::vector<std::string> expected;
  };
  // The first page has 1 of 16 bits set, so set bits are the minority and get inverted; the second
  // has 15 of 16 and stays. Both end with paper as set bits.
  const Case cases[] = {
      {{"#.......", "........"}, {".#######", "########"}},  // little ink: inverted
      {{"#######.", "########"}, {"#######.", "########"}},  // already paper-set
  };
  for (const Case& c : cases) {
    TImagePtr page = test::BilevelFromArt(c.art);
    TImage* raw = page.get();
    ASSERT_EQ(NormalizeBilevelPolarity(&raw, nullptr), 0);
    EXPECT_EQ(test::ArtOf(raw), c.expected);
  }
}

TEST(ImageHandle, ResolutionOfZeroReadsAsTheDefault) {
  TImageHandle handle = nullptr;
  ASSERT_EQ(CreateImageHandle(10, 10, 0, nullptr, 0, &handle), 0);
  struct Case {
    int32_t numerator, denominator, unit;
    int32_t pixelsPerMetre;
  };
  // Values are stored per metre: 300 dpi / 0.0254 = 11811. A zero numerator or denominator gives
  // 7874, which is 200 dpi, even when the unit is already pixels per metre.
  const Case cases[] = {
      {300, 1, kResolutionUnitDpi, 11811},
      {600, 2, kResolutionUnitDpi, 11811},
      {300, 0, kResolutionUnitDpi, 7874},
      {0, 1, kResolutionUnitDpi, 7874},
      {5000, 1, kResolutionUnitPixelsPerMetre, 5000},
      {5000, 0, kResolutionUnitPixelsPerMetre, 7874},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(
        SetHandleResolution(handle, c.numerator, c.denominator, c.numerator, c.denominator, c.unit),
        0);
    int32_t x = 0, unit = 0;
    // Results the caller does not want are passed as null.
    GetHandleResolution(handle, &x, nullptr, nullptr, nullptr, &unit);
    EXPECT_EQ(x, c.pixelsPerMetre) << c.numerator << "/" << c.denominator;
    EXPECT_EQ(unit, kResolutionUnitPixelsPerMetre);
  }
  SetHandleResolution(handle, 11811, 1, 0, 1, kResolutionUnitPixelsPerMetre);
  // Clearing the header field directly makes the read supply the default, whatever the setter
  // stored for its zero: 11811 reads as 300 dpi, 0 as 200. A null handle below reads as 0, not as
  // the default.
  GetImageHeader(*handle)->biYPelsPerMeter = 0;
  EXPECT_EQ(GetHandleResolutionDpi(handle), std::make_pair(300, 200));
  DeleteImageHandle(&handle);
  EXPECT_EQ(GetHandleResolutionDpi(nullptr), std::make_pair(0, 0));
}

TEST(ImageHandle, GeneralRotationTurnsByWholeDegrees) {
  TImagePtr page = test::BilevelFromArt({"##..", "#...", "...."});
  TImage* raw = page.get();
  // The handle turns by 360 minus the whole degrees of the angle, so the fraction of 0.5 is
  // dropped and the page stays.
  ASSERT_EQ(RotateImageHandle(&raw, 0.5, 1), 0);  // 360 - 0: not turned
  EXPECT_EQ(test::ArtOf(raw), (std::vector<std::string>{"##..", "#...", "...."}));
  ASSERT_EQ(RotateImageHandle(&raw, 90, 1), 0);  // 270: a quarter turn clockwise
  EXPECT_EQ(test::ArtOf(raw), (std::vector<std::string>{".##", "..#", "...", "..."}));
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// Records what a holder paints.
class RecordingPainter : public IImagePainter {
 public:
  CRect clip{0, 0, 1000, 1000};
  // False stands for a device without a window. The client rectangle is filled in regardless, so
  // the return value is what counts.
  bool window = true;
  CRect client{0, 0, 300, 300};
  std::vector<std::string> calls;

  CRect GetClipBox() const override { return clip; }
  bool GetWindowClientRect(CRect* rect) const override {
    *rect = client;
    return window;
  }
  CPoint GetViewportOrigin() const override { return {}; }
  void SetDIBitsToDevice(CPoint to, CSize size, CPoint from, const BITMAPINFO* dib,
                         const uint8_t*) override {
    // The bitmap width is recorded to tell which image was painted: in the test below the preview
    // is 100 wide and the page 200.
    calls.push_back("copy " + Text(CRect(to.x, to.y, to.x + size.cx, to.y + size.cy)) + " from " +
                    std::to_string(from.x) + "," + std::to_string(from.y) + " of " +
                    std::to_string(dib->bmiHeader.biWidth));
  }
  void StretchDIBits(const CRect& to, const CRect& from, const BITMAPINFO* dib, const uint8_t*,
                     uint32_t) override {
    // The text puts the source before the destination, the reverse of the parameter order.
    calls.push_back("stretch " + Text(from) + " to " + Text(to) + " of " +
                    std::to_string(dib->bmiHeader.biWidth));
  }
  void FillBlack(const CRect& area) override { calls.push_back("black " + Text(area)); }

  static std::string Text(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  }
};

TEST(Gear, PaintsThePreviewBelowFullSizeAndStretchesOtherwise) {
  CGear gear;
  TImagePtr page(CreateBilevelImage(400, 200));
  TImage* raw = page.get();
  ASSERT_EQ(gear.SetImage(&raw), 0);
  gear.UpdateLayout();
  ASSERT_EQ(gear.SetZoom(50), 0);  // display 100 x 200 at the window's corner
  RecordingPainter dc;
  // With -1 the holder's own zoom of 50 applies. The preview already has the display size, so it
  // is copied without scaling, and the black areas end at the page's left and top edges.
  ASSERT_EQ(gear.Paint(dc, -1, true), 0);
  EXPECT_EQ(dc.calls,
            (std::vector<std::string>{"copy 0,0,100,200 from 0,0 of 100", "black -1000,-1000,0,200",
                                      "black -1000,-1000,100,0"}));
  dc.calls.clear();
  ASSERT_EQ(gear.SetZoom(100), 0);
  dc.window = false;  // printing: the source rectangle scaled
  // The zoom passed in replaces the holder's 100: the 200 x 400 page is stretched to 400 x 800,
  // straight from the page itself.
  ASSERT_EQ(gear.Paint(dc, 200, false), 0);
  EXPECT_EQ(dc.calls, std::vector<std::string>{"stretch 0,0,200,400 to 0,0,400,800 of 200"});
}

}  // namespace
}  // namespace nv

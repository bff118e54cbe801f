// The page images of a part read through the imaging layer: TIFF and BMP
// pages of one and eight bits, the folder of the VAZ file as a second
// place to look, scaling to the page and the placeholder of a missing one.
#include <gtest/gtest.h>

#include <filesystem>

#include "image_test_support.h"
#include "imaging/image_file.h"
#include "imaging/page_image_loader.h"
#include "model/part.h"
#include "platform/file_io.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nv::test::Bytes;

// A document that reads page images.
class CImageDocument : public nv::test::CTestDocument {
 public:
  IPageImageLoader* GetPageImageLoader() const override { return &CImagingPageLoader::Instance(); }
};

// A page of 40 x 20 pixels: ink in the top-left quarter.
nv::TImagePtr InkedPage(int type, int32_t dpi) {
  nv::TImagePtr page(nv::AllocImage());
  EXPECT_EQ(nv::InitImage(page.get(), 20, 40, type), 0);
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      const bool ink = r < 10 && c < 20;
      if (type == nv::kImageBilevel)
        nv::FillImageRect(page.get(), c, r, 1, 1, ink ? 1 : 0);
      else
        nv::GetImageRow(page.get(), r)[c] = ink ? 20 : 230;
    }
  nv::SetImageXDpi(page.get(), dpi);
  nv::SetImageYDpi(page.get(), dpi);
  return page;
}

class PartPageImages : public nv::test::ScratchDirTest {
 public:
  PartPageImages() : ScratchDirTest("part_page_images") {}
  std::string Save(const std::string& name, int type, int32_t dpi = 300) {
    const fs::path path = dir_ / name;
    nv::TImagePtr page = InkedPage(type, dpi);
    std::unique_ptr<TShell, nv::ShellDeleter> shell(nv::CreateShell());
    // The shell takes the page's pixels; the record itself goes.
    EXPECT_EQ(nv::PutInShell(shell.get(), page.get()), 0);
    delete page.release();
    if (path.extension() == ".bmp")
      EXPECT_EQ(nv::SaveBmp(path, shell.get()), 0);
    else
      EXPECT_EQ(nv::SaveImagePages(path, shell.get(), nv::kSaveTiffUncompressed), 0);
    return path.string();
  }
  CImagingPageLoader& loader() { return CImagingPageLoader::Instance(); }
};

TEST_F(PartPageImages, PagesOfOneAndEightBitsBecomeInkedBitmaps) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {{"bilevel.tif", nv::kImageBilevel},
                        {"gray.tif", nv::kImageGray},
                        {"bilevel.bmp", nv::kImageBilevel},
                        {"gray.bmp", nv::kImageGray}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPartPageImage entry(Save(c.name, c.type), 0);
    ASSERT_TRUE(entry.Open("", &loader()));
    EXPECT_EQ(entry.GetPageCount(), 1);
    EXPECT_NEAR(entry.GetResolution(), 300.0, 3.0);
    const TPageBitmap& bitmap = entry.GetBitmap();
    ASSERT_EQ(bitmap.width, 40);
    ASSERT_EQ(bitmap.height, 20);
    EXPECT_TRUE(bitmap.Pixel(0, 0));
    EXPECT_TRUE(bitmap.Pixel(9, 19));
    EXPECT_FALSE(bitmap.Pixel(10, 19));
    EXPECT_FALSE(bitmap.Pixel(0, 20));
    EXPECT_FALSE(bitmap.Pixel(19, 39));
  }
}

TEST_F(PartPageImages, MissingFilesAndPagesLeaveTheEntryUnloadedWithAPlaceholder) {
  CPartPageImage missing((dir_ / "nowhere.tif").string(), 1);
  EXPECT_FALSE(missing.Open(dir_.string() + "/", &loader()));
  EXPECT_EQ(missing.GetPageCount(), -1);
  CPartPageImage beyond(Save("one.tif", nv::kImageBilevel), 3);
  EXPECT_FALSE(beyond.Open("", &loader()));
  EXPECT_EQ(beyond.GetPageCount(), 1);
  EXPECT_FALSE(beyond.IsLoaded());
  const fs::path notAnImage = dir_ / "notes.tif";
  const char text[] = "not an image";
  ASSERT_TRUE(nv::WriteFileAtomically(notAnImage, text, sizeof text, nullptr));
  CPartPageImage garbage(notAnImage.string(), 0);
  EXPECT_FALSE(garbage.Open("", &loader()));
  // A path that names no regular file is never opened (a device or a pipe
  // could block the load).
  CPartPageImage device("/dev/zero", 0);
  EXPECT_FALSE(device.Open("", &loader()));
  EXPECT_EQ(device.GetPageCount(), -1);

  // 1/360 mm at a zoom of 1 percent: a framed page with the message inside
  // a two-pixel margin.
  const TPageBitmap placeholder = missing.MakeScaledBitmap(1, 7560, 10692);
  ASSERT_EQ(placeholder.width, 75);
  ASSERT_EQ(placeholder.height, 106);
  EXPECT_TRUE(placeholder.Pixel(0, 40));
  EXPECT_TRUE(placeholder.Pixel(105, 40));
  EXPECT_TRUE(placeholder.Pixel(50, 74));
  EXPECT_FALSE(placeholder.Pixel(50, 40));
  EXPECT_EQ(placeholder.text,
            "\n Image not found.\n\n File: " + (dir_ / "nowhere.tif").string() + "\n page: 2");
  EXPECT_EQ(placeholder.textRect, (CRect{2, 2, 73, 104}));
  // A page too large for a bitmap gives none rather than a huge allocation.
  EXPECT_TRUE(missing.MakeScaledBitmap(1000, 7560000, 10692000).IsEmpty());
}

TEST_F(PartPageImages, PagesScaleByTheirResolutionOrFitThePaperWhenItIsLow) {
  CPartPageImage fine(Save("fine.tif", nv::kImageBilevel, 300), 0);
  ASSERT_TRUE(fine.Open("", &loader()));
  const double f = 9144.0 / fine.GetResolution();
  TPageBitmap scaled = fine.MakeScaledBitmap(10, 75600, 106920);
  EXPECT_EQ(scaled.width, static_cast<int32_t>(f * 40 * 10 * 0.01));
  EXPECT_EQ(scaled.height, static_cast<int32_t>(f * 20 * 10 * 0.01));
  EXPECT_TRUE(scaled.Pixel(0, 0));
  EXPECT_FALSE(scaled.Pixel(scaled.height - 1, scaled.width - 1));

  // At 72 dpi the page (40 x 20 pixels) is fitted to A4 by its width, the
  // smaller ratio.
  CPartPageImage coarse(Save("coarse.tif", nv::kImageBilevel, 72), 0);
  ASSERT_TRUE(coarse.Open("", &loader()));
  scaled = coarse.MakeScaledBitmap(1, 75600, 106920);
  EXPECT_NEAR(scaled.width, 756, 1);
  EXPECT_NEAR(scaled.height, 378, 1);
}

TEST_F(PartPageImages, TheListKeepsSlotsAndFindsImagesMovedWithTheScoreFile) {
  // A part with page images in slots 0 and 2; slot 1 is empty.
  const fs::path before = dir_ / "before";
  const fs::path after = dir_ / "after";
  fs::create_directories(before);
  fs::create_directories(after);
  const std::string first = Save("before/p1.tif", nv::kImageBilevel);
  const std::string third = Save("before/p3.bmp", nv::kImageGray);
  CImageDocument doc;
  doc.SetScore(std::make_unique<CScore>());
  CPart* part = nv::test::AddPart(*doc.GetScore(), 1, 1);
  EXPECT_TRUE(part->SetPageImage(0, first, 1, ""));
  EXPECT_TRUE(part->SetPageImage(2, third, 1, ""));
  EXPECT_TRUE(part->AreAllPageImagesLoaded());
  std::string name;
  int32_t page = -1;
  EXPECT_FALSE(part->GetPageImageInfo(1, name, page));
  EXPECT_FALSE(part->GetPageImageInfo(3, name, page));
  ASSERT_TRUE(part->GetPageImageInfo(2, name, page));
  EXPECT_EQ(name, third);
  EXPECT_EQ(page, 0);

  CVazWriter body;
  part->GetPageImages().Write(body);
  Bytes expected = {0, 3};
  for (const std::string& path : {first, std::string(), third}) {
    expected.push_back(static_cast<uint8_t>(path.size() >> 8));
    expected.push_back(static_cast<uint8_t>(path.size()));
    expected.insert(expected.end(), path.begin(), path.end());
    expected.insert(expected.end(), {0, 0});
  }
  EXPECT_EQ(body.Bytes(), expected);

  // The score file and its images move to another folder; the old one goes.
  const Bytes file = nv::test::SaveBytes(*doc.GetScore());
  const fs::path vaz = after / "score.vaz";
  ASSERT_TRUE(nv::WriteFileAtomically(vaz, file.data(), file.size(), nullptr));
  fs::rename(first, after / "p1.tif");
  fs::rename(third, after / "p3.bmp");
  fs::remove_all(before);

  CImageDocument moved;
  CVazReader reader(vaz.string(), &moved);
  ASSERT_TRUE(reader.LoadFile());
  auto score = std::make_unique<CScore>();
  CNullProgress progress;
  ASSERT_TRUE(score->OpenFromBuffer(&moved, reader, progress).Loaded());
  const CPart& loaded = *score->GetParts().front();
  const CPartPageImageList& images = loaded.GetPageImages();
  ASSERT_EQ(images.GetSlotCount(), 3u);
  EXPECT_EQ(images.Get(1), nullptr);
  ASSERT_NE(images.Get(0), nullptr);
  EXPECT_EQ(images.Get(0)->GetFileName(), (after / "p1.tif").string());
  EXPECT_EQ(images.Get(2)->GetFileName(), (after / "p3.bmp").string());
  EXPECT_TRUE(loaded.AreAllPageImagesLoaded());

  // Taking the images moves every slot; the giver keeps empty slots.
  CPart other(99);
  const_cast<CPart&>(loaded).TakePageImages(other);
  EXPECT_EQ(other.GetPageImages().GetSlotCount(), 3u);
  EXPECT_TRUE(other.GetPageImages().Get(2)->IsLoaded());
  EXPECT_EQ(loaded.GetPageImages().Get(0), nullptr);
  EXPECT_TRUE(loaded.HasPageImages());
}

}  // namespace

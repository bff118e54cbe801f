// Page-image items: the texts the Associate Image Files dialog shows for
// score pages and image pages, and the pages image files add.
#include "recognition/control/img_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "support/test_support.h"

namespace nv {
namespace {

class ImgList : public test::ScratchDirTest {
 protected:
  ImgList() : ScratchDirTest("img_list") {}
};

TEST_F(ImgList, TextsOfScorePagesAndImages) {
  const struct {
    // Fields run file name, page, page count, part index, page index. The image page counts from
    // 1, the two indexes from 0, so {2, 3, 1, 0} gives "part 2, page 1" and "p. 2".
    CImgItem item;
    // With a single part the score text leaves the part out.
    int parts;
    const char* page;
    // Empty without a file; otherwise the name without its folders, and the page only when the
    // file has several.
    const char* image;
  } cases[] = {
      {{"", 0, 0, 0, 0}, 1, "page 1", ""},
      {{"/scans/solo.bmp", 1, 1, 0, 1}, 1, "page 2", "solo.bmp"},
      {{"C:\\scans\\duo.tif", 2, 3, 1, 0}, 2, "part 2, page 1", "duo.tif, p. 2"},
      {{"duo.tif", 3, 3, 0, 4}, 2, "part 1, page 5", "duo.tif, p. 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScorePageTextOf(c.item, c.parts), c.page);
    EXPECT_EQ(ImageTextOf(c.item), c.image);
  }
}

TEST_F(ImgList, FilesAddTheirPagesAndAssociatingKeepsTheScorePage) {
  std::vector<TImagePtr> owned;
  // Borrowed pointers: owned must keep the images alive until SaveImages returns.
  std::vector<TImage*> raw;
  for (int k = 0; k < 3; ++k) {
    owned.emplace_back(CreateBilevelImage(20, 32));
    raw.push_back(owned.back().get());
  }
  const std::string tiff = (dir_ / "set.tif").string();
  ASSERT_EQ(SaveImages(tiff, raw.data(), 3, kSaveTiffG4), 0);
  CImgList list;
  EXPECT_EQ(AddImageFilePages(list, tiff, nullptr), 3);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetAt(2)->page, 3);
  EXPECT_EQ(list.GetAt(2)->pageCount, 3);
  // A PDF whose conversion fails, and a file that is no image, add nothing.
  std::ofstream(dir_ / "score.Pdf") << "%PDF";
  // Records the target path handed to the converter, which shows that the mixed-case extension
  // still counts as a PDF.
  std::string asked;
  EXPECT_EQ(AddImageFilePages(list, (dir_ / "score.Pdf").string(),
                              [&](const std::string&, const std::string& to) {
                                asked = to;
                                return false;
                              }),
            0);
  EXPECT_EQ(asked, (dir_ / "score.tif").string());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call.
  std::ofstream(dir_ / "notes.txt") << "text";
  EXPECT_EQ(AddImageFilePages(list, (dir_ / "notes.txt").string(), nullptr), 0);
  EXPECT_EQ(list.GetCount(), 3);

  CImgItem scorePage{"", 0, 0, 1, 4};
  // Index 1 holds page 2; taking it hands over ownership and shortens the list to two.
  std::unique_ptr<CImgItem> taken = list.TakeAt(1);
  AssociateImage(scorePage, *taken);
  EXPECT_EQ(scorePage.fileName, tiff);
  EXPECT_EQ(scorePage.page, 2);
  EXPECT_EQ(scorePage.partIndex, 1);
  EXPECT_EQ(scorePage.pageIndex, 4);
  EXPECT_EQ(list.GetCount(), 2);
}

}  // namespace
}  // namespace nv

// The page list of Begin Recognition: what files add, the button rules,
// moving, removing and grouping entries, the job handed over, and the pages
// written into one file.
#include "recognition/control/recognition_page_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imaging/image.h"
#include "imaging/image_file.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Each test gets a new fixture and so starts with an empty list_. The files it adds are written
// under dir_ first, because the list reads real image files.
class RecognitionPageList : public test::ScratchDirTest {
 protected:
  RecognitionPageList() : ScratchDirTest("recognition_page_list") {}

  // A bilevel file of `pages` small pages, page k with k + 1 ink rows.
  std::string WritePages(const std::string& name, int pages, int saveType = kSaveTiffG4) {
    // SaveImages takes plain pointers, so raw mirrors owned, which keeps the images alive until
    // the save is done. When owned grows, only the smart pointers move, not the images, so the
    // pointers in raw stay valid.
    std::vector<TImagePtr> owned;
    std::vector<TImage*> raw;
    for (int k = 0; k < pages; ++k) {
      // The height comes first: 40 rows of 64 columns.
      owned.emplace_back(CreateBilevelImage(40, 64));
      FillImageRect(owned.back().get(), 0, 0, 64, k + 1, 1);
      raw.push_back(owned.back().get());
    }
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(SaveImages(path, raw.data(), pages, saveType), 0);
    return path;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < list_.GetCount(); ++i) texts.push_back(list_.GetText(i));
    return texts;
  }

  // Select changes one entry and leaves the others alone, so the old selection is cleared first.
  void SelectOnly(std::initializer_list<int> indexes) {
    for (int i = 0; i < list_.GetCount(); ++i) list_.Select(i, false);
    for (int i : indexes) list_.Select(i, true);
  }

  CRecognitionPageList list_;
};

// A.bmp is added second but listed first. A file of one page shows its bare name, while the pages
// of a longer file get a padded number counted from 1.
TEST_F(RecognitionPageList, FilesAddTheirPagesInSortedPlaces) {
  std::string message;
  EXPECT_EQ(list_.InsertFile(WritePages("b.tif", 3), nullptr, &message), 3);
  EXPECT_EQ(list_.InsertFile(WritePages("A.bmp", 1, kSaveBmp), nullptr, &message), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A.bmp", "b.tif p  1", "b.tif p  2", "b.tif p  3"}));
  EXPECT_EQ(list_.GetItem(2)->GetPageNumber(), 2);
  EXPECT_TRUE(message.empty());

  // The temporary stream closes at the end of this statement, so the text is on disk before
  // InsertFile opens it.
  std::ofstream(dir_ / "notes.txt") << "not a picture";
  EXPECT_EQ(list_.InsertFile((dir_ / "notes.txt").string(), nullptr, &message), 0);
  EXPECT_EQ(message, LoadResString(IDS_IMAGE_NOT_BILEVEL));
  EXPECT_EQ(list_.GetCount(), 4);
}

// The converter stands in for a real PDF reader and only records what it was asked, so the PDF
// needs no valid contents. The list picks the target path by swapping the extension, and its
// entries then name the TIFF, not the PDF.
TEST_F(RecognitionPageList, PdfPagesAreListedFromTheTiffBesideIt) {
  const std::string pdf = (dir_ / "SCORE.PDF").string();
  std::ofstream(pdf) << "%PDF-1.4";
  std::vector<std::pair<std::string, std::string>> asked;
  auto converter = [&](const std::string& from, const std::string& to) {
    asked.emplace_back(from, to);
    fs::copy_file(WritePages("made.tif", 2), to);
    return true;
  };
  EXPECT_EQ(list_.InsertFile(pdf, converter, nullptr), 2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, (dir_ / "SCORE.tif").string());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"SCORE.tif p  1", "SCORE.tif p  2"}));
  // A conversion that fails adds nothing.
  EXPECT_EQ(list_.InsertFile(
                pdf, [](const std::string&, const std::string&) { return false; }, nullptr),
            0);
  // SCORE.tif from the first conversion is still on disk here, yet the failed conversion does not
  // fall back on it.
  EXPECT_EQ(list_.GetCount(), 2);
}

TEST_F(RecognitionPageList, ButtonsFollowTheSelectionAndTheKinds) {
  list_.InsertFile(WritePages("a.tif", 4), nullptr, nullptr);
  struct Case {
    std::initializer_list<int> selected;
    bool remove, up, down, group;
  };
  // Moving up needs a selection clear of the first entry, moving down one clear of the last: of
  // four pages, index 0 cannot go up and index 3 cannot go down. Saving and beginning do not
  // depend on the selection.
  const Case cases[] = {{{}, false, false, false, false},
                        {{0}, true, false, true, true},
                        {{3}, true, true, false, true},
                        {{1, 2}, true, true, true, true}};
  for (const Case& c : cases) {
    SelectOnly(c.selected);
    const TPageListButtons b = list_.Buttons();
    EXPECT_EQ(b.remove, c.remove);
    EXPECT_EQ(b.moveUp, c.up);
    EXPECT_EQ(b.moveDown, c.down);
    EXPECT_EQ(b.group, c.group);
    EXPECT_TRUE(b.saveAs);
    EXPECT_TRUE(b.begin);
  }
  // A part and loose pages: no Begin, and a part cannot be grouped again.
  SelectOnly({0, 1});
  // Pages 1 and 2 become one entry at index 0, leaving the part and two loose pages: the three
  // entries counted at the end.
  ASSERT_TRUE(list_.GroupSelected("Flute"));
  EXPECT_FALSE(list_.Buttons().begin);
  SelectOnly({0});
  EXPECT_FALSE(list_.Buttons().group);
  CRecogList job;
  // BuildJob applies the same rule as the Begin button, and a refusal changes neither the job nor
  // the list.
  EXPECT_FALSE(list_.BuildJob(job));
  EXPECT_EQ(job.GetCount(), 0);
  EXPECT_EQ(list_.GetCount(), 3);
}

TEST_F(RecognitionPageList, MovesAndRemovalKeepTheSelectionOnTheMovedEntries) {
  list_.InsertFile(WritePages("a.tif", 5), nullptr, nullptr);
  SelectOnly({1, 2});
  list_.MoveSelectedUp();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a.tif p  2", "a.tif p  3", "a.tif p  1",
                                               "a.tif p  4", "a.tif p  5"}));
  EXPECT_EQ(list_.GetSelection(), (std::vector<int>{0, 1}));
  // The selected block moves as a whole and keeps its inner order. From 2 3 1 4 5 the two steps
  // give 1 2 3 4 5 and then 1 4 2 3 5, so pages 2 and 3 are the ones removed next.
  list_.MoveSelectedDown();
  list_.MoveSelectedDown();
  EXPECT_EQ(list_.GetSelection(), (std::vector<int>{2, 3}));
  EXPECT_EQ(list_.RemoveSelected(), 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a.tif p  1", "a.tif p  4", "a.tif p  5"}));
  // The selection lands on the first removed index, 2, which now holds page 5; another removal
  // therefore carries on from the same place.
  EXPECT_EQ(list_.GetSelection(), (std::vector<int>{2}));
  // The first selected index gone: the last entry is selected.
  EXPECT_EQ(list_.RemoveSelected(), 1);
  EXPECT_EQ(list_.GetSelection(), (std::vector<int>{1}));
}

TEST_F(RecognitionPageList, BeginHandsOverHeadersAndPages) {
  list_.InsertFile(WritePages("op.12.tif", 2), nullptr, nullptr);
  {
    CRecogList job;
    CRecognitionPageList pages;
    pages.InsertFile(WritePages("x.tif", 3), nullptr, nullptr);
    ASSERT_TRUE(pages.BuildJob(job));
    // Loose pages get a header of their own, named after the file without its extension: one
    // header and three pages make four items. Only a header has a group, so page 3 stands at index
    // 3.
    ASSERT_EQ(job.GetCount(), 4);
    EXPECT_EQ(job.GetAt(0)->GetFileName(), "x");
    EXPECT_NE(job.GetAt(0)->GetGroup(), nullptr);
    EXPECT_EQ(job.GetAt(3)->GetPageNumber(), 3);
    // A job that was built takes the entries over and leaves the list empty.
    EXPECT_EQ(pages.GetCount(), 0);
  }
  list_.InsertFile(WritePages("violin.tif", 2), nullptr, nullptr);
  SelectOnly({0, 1});
  // Only the last extension is dropped, so the dot inside the name survives.
  EXPECT_EQ(list_.ProposedPartName(), "op.12");
  ASSERT_TRUE(list_.GroupSelected("Piano"));
  // Grouping shrank the list to Piano and the two violin pages, so those pages are now at 1 and 2.
  SelectOnly({1, 2});
  ASSERT_TRUE(list_.GroupSelected(list_.ProposedPartName()));
  EXPECT_EQ(Texts(), (std::vector<std::string>{LoadResString(IDS_PART_ENTRY) + "Piano",
                                               LoadResString(IDS_PART_ENTRY) + "violin"}));
  CRecogList job;
  ASSERT_TRUE(list_.BuildJob(job));
  std::vector<std::string> order;
  for (int i = 0; i < job.GetCount(); ++i)
    order.push_back(job.GetAt(i)->GetFileName() + ":" +
                    std::to_string(job.GetAt(i)->GetPageNumber()));
  const std::string a = (dir_ / "op.12.tif").string(), v = (dir_ / "violin.tif").string();
  // A header carries the part's name and page number 0, while its pages follow with their full
  // path and numbers from 1.
  EXPECT_EQ(order, (std::vector<std::string>{"Piano:0", a + ":1", a + ":2", "violin:0", v + ":1",
                                             v + ":2"}));
  // The pages were moved out of the header's group to stand behind it as items of the job, so the
  // group is left empty.
  EXPECT_EQ(job.GetAt(0)->GetGroup()->GetCount(), 0);
}

// However many pages are selected, grouping takes every one of them.
TEST_F(RecognitionPageList, GroupingTakesEverySelectedPage) {
  list_.InsertFile(WritePages("many.tif", 150), nullptr, nullptr);
  for (int i = 0; i < list_.GetCount(); ++i) list_.Select(i, true);
  EXPECT_TRUE(list_.Buttons().group);
  // The 150 entries collapse into one part, whose group must hold them all.
  ASSERT_TRUE(list_.GroupSelected("All"));
  ASSERT_EQ(list_.GetCount(), 1);
  EXPECT_EQ(list_.GetItem(0)->GetGroup()->GetCount(), 150);
}

TEST_F(RecognitionPageList, SaveAsReplacesAListedSourceOnlyOnceWritten) {
  const std::string source = WritePages("scan.tif", 2);
  // The list becomes extra.tif and the two pages of scan.tif; grouping the first leaves three
  // entries, one of them a part.
  list_.InsertFile(WritePages("extra.tif", 1), nullptr, nullptr);
  list_.InsertFile(source, nullptr, nullptr);
  SelectOnly({0});
  ASSERT_TRUE(list_.GroupSelected("Part"));
  std::string message;
  // A folder that is not there: nothing written, the list kept.
  EXPECT_FALSE(list_.SaveAs((dir_ / "missing" / "out.tif").string(), kSaveTiffG4, &message));
  // The message names out.TIF although out.tif was asked for: SaveAs sets the extension itself,
  // and reports the path it tried to write.
  EXPECT_EQ(message, LoadResString(IDS_FILE_SAVE_FAILED) + (dir_ / "missing" / "out.TIF").string());
  EXPECT_EQ(list_.GetCount(), 3);
  // Onto a listed source: its pages are read before it is replaced.
  ASSERT_TRUE(list_.SaveAs((dir_ / "scan.TIF").string(), kSaveTiffUncompressed, &message));
  int pages = 0;
  ASSERT_EQ(CountImageFilePages(dir_ / "scan.TIF", &pages), 0);
  // One page from inside the part and two from scan.tif.
  EXPECT_EQ(pages, 3);
  // After a successful save the list shows the new file's pages instead of the old entries, so the
  // part is gone as a group.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"scan.TIF p  1", "scan.TIF p  2", "scan.TIF p  3"}));
  // The part's page first, then the pages in list order, ink kept.
  CRecogItem& first = *list_.GetItem(0);
  int32_t width = 0, height = 0;
  // The image is read back through the new entry, which shows that it refers to a readable page;
  // 64 is the width WritePages gave it.
  ASSERT_EQ(first.GetImage().GetInfo(&width, &height, nullptr), 0);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(fs::exists(dir_ / "missing"), false);
}

}  // namespace
}  // namespace nv

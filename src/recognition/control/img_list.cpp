/*
 * Builds and reads lists of page items for the association of images with score pages. A path is
 * turned into a readable image file, counted, and appended as one item per page; the text
 * functions then word the items for display, and AssociateImage copies an item's image fields onto
 * a score page. The list owns its items until TakeAt hands one out.
 */
#include "recognition/control/img_list.h"

#include <cctype>
#include <cstdio>

#include "imaging/image_file.h"
#include "platform/file_names.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/recognition_page_list.h"

// The pointer stays good while the list grows, because the vector moves only the owning pointers;
// TakeAt and RemoveAll end the list's hold on the item.
CImgItem* CImgList::AddItem(std::string fileName, int32_t page, int32_t pageCount,
                            int32_t partIndex, int32_t pageIndex) {
  m_items.push_back(std::make_unique<CImgItem>(
      CImgItem{std::move(fileName), page, pageCount, partIndex, pageIndex}));
  return m_items.back().get();
}

CImgItem* CImgList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

std::unique_ptr<CImgItem> CImgList::TakeAt(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  std::unique_ptr<CImgItem> item = std::move(m_items[static_cast<size_t>(index)]);
  // The slot is already empty after the move; erasing it shifts later items down by one index.
  m_items.erase(m_items.begin() + index);
  return item;
}

std::string ImageTextOf(const CImgItem& item) {
  if (item.pageCount < 1) return {};
  const std::string name = nv::ExtractFileName(item.fileName);
  if (item.pageCount == 1) return name;
  char page[24];
  std::snprintf(page, sizeof page, ", p. %d", static_cast<int>(static_cast<int16_t>(item.page)));
  return name + page;
}

std::string ScorePageTextOf(const CImgItem& item, int partCount) {
  if (partCount < 2)
    return nv::FormatPrintf(nv::LoadResString(IDS_ASSOCIATE_PAGE).c_str(), item.pageIndex + 1);
  return nv::FormatPrintf(nv::LoadResString(IDS_ASSOCIATE_PART_PAGE).c_str(), item.partIndex + 1,
                          item.pageIndex + 1);
}

void AssociateImage(CImgItem& scorePage, const CImgItem& imagePage) {
  scorePage.fileName = imagePage.fileName;
  scorePage.page = imagePage.page;
  scorePage.pageCount = imagePage.pageCount;
}

int AddImageFilePages(CImgList& list, const std::string& path, const ImgPdfConverter& convertPdf) {
  const std::optional<std::string> imageFile = ImageFileToRead(path, convertPdf);
  if (!imageFile) return 0;
  const std::string& imagePath = *imageFile;
  int pages = 0;
  if (nv::CountImageFilePages(imagePath, &pages) != 0 || pages < 1) return 0;
  // A three-page file gives pages 1, 2 and 3, each with pageCount 3.
  for (int page = 1; page <= pages; ++page) list.AddItem(imagePath, page, pages, 0, 0);
  return pages;
}

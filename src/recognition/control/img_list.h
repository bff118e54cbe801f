#pragma once
// Page-image items: a score page (part and page index) with the page of an
// image file it was recognised from, or a page of an image file waiting to
// be associated. The Associate Image Files dialog and the score view pass
// lists of them around; the texts the dialog shows live here too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CImgItem {
  std::string fileName;
  int32_t page = 0;       // in the file, from 1
  int32_t pageCount = 0;  // of the file; 0: no image
  int32_t partIndex = 0;  // from 0
  int32_t pageIndex = 0;  // score page within the part, from 0
};

class CImgList {
 public:
  CImgItem* AddItem(std::string fileName, int32_t page, int32_t pageCount, int32_t partIndex,
                    int32_t pageIndex);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CImgItem* GetAt(int index) const;
  // Out of the list, for an item that moves into another's keeping.
  std::unique_ptr<CImgItem> TakeAt(int index);
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<std::unique_ptr<CImgItem>> m_items;
};

// The image column: nothing without an image, the bare file name for a
// one-page file, else "name, p. N".
std::string ImageTextOf(const CImgItem& item);
// "page N" for a score of fewer than two parts, else "part M, page N".
std::string ScorePageTextOf(const CImgItem& item, int partCount);
// The page's image taken over by a score page, which keeps its place.
void AssociateImage(CImgItem& scorePage, const CImgItem& imagePage);

// Every page of an image file appended as a waiting item (a PDF through the
// TIFF beside it); answers the items added.
using ImgPdfConverter =
    std::function<bool(const std::string& pdfPath, const std::string& tiffPath)>;
int AddImageFilePages(CImgList& list, const std::string& path, const ImgPdfConverter& convertPdf);

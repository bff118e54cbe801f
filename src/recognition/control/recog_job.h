#pragma once
// The job of a recognition run: the page sources in the order the user
// chose them. An entry without a page image (a part header, with a list of
// grouped entries of its own) makes the next page start a new score part.
// What a worker has in hand for one page is its `TRecogPage`.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/gear.h"
#include "platform/dib.h"
#include "recognition/control/score_builder.h"

class CRecogList;

class CRecogItem {
 public:
  CRecogItem(std::string fileName, int32_t pageNumber, std::unique_ptr<CRecogList> group = nullptr);
  ~CRecogItem();
  CRecogItem(const CRecogItem&) = delete;
  CRecogItem& operator=(const CRecogItem&) = delete;

  const std::string& GetFileName() const { return m_fileName; }
  int32_t GetPageNumber() const { return m_pageNumber; }
  CRecogList* GetGroup() const { return m_group.get(); }
  // The holder, with the item's page loaded into it when it holds no image
  // with pixels yet (no question about thresholds).
  nv::CGear& GetImage();
  // The holder as it is.
  nv::CGear& Holder() { return m_holder; }
  bool HasPixels() const { return m_holder.GetBits() != nullptr; }

 private:
  std::string m_fileName;
  nv::CGear m_holder;
  int32_t m_pageNumber;
  std::unique_ptr<CRecogList> m_group;
};

// The job list: owns its items and walks them with a cursor. It also keeps
// the largest page size of its pages, in inches.
class CRecogList {
 public:
  CRecogList() = default;
  ~CRecogList() { RemoveAll(); }
  CRecogList(const CRecogList&) = delete;
  CRecogList& operator=(const CRecogList&) = delete;

  CRecogItem* Add(std::unique_ptr<CRecogItem> item);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CRecogItem* GetAt(int index) const;
  bool Rewind();
  // The first item (the cursor then stands after it); null when empty.
  CRecogItem* GetFirst();
  // The item at the cursor, which moves on; null at the end.
  CRecogItem* GetNext();
  // Whether a page (an item with an image) waits at or after the cursor.
  bool HasPagesLeft() const;
  void RemoveAll();
  // The items, which leave the list (its cursor rewinds).
  std::vector<std::unique_ptr<CRecogItem>> TakeAll();

  double largestWidth = 0;
  double largestHeight = 0;

 private:
  std::vector<std::unique_ptr<CRecogItem>> m_items;
  size_t m_next = 0;
};

// What a worker has in hand for one page; cleared before each page.
struct TRecogPage {
  std::string fileName;
  int32_t pageNumber = 0;
  BITMAPINFO* pageImage = nullptr;  // the bilevel DIB of the page, paper as set bits
  const uint8_t* bits = nullptr;    // its rows
  int32_t firstAttempt = 0;         // 1 on the first attempt, 0 after a rotation
  int32_t skew = 0;                 // set by the page driver on a skewed page
  int32_t enlargeTo = 0;            // set by the page driver: the dpi for staves too small
  int32_t scanWidth = 0;            // once the page is enlarged: its width as scanned
  int32_t enlargedWidth = 0;        // and enlarged
  CRecogItem* item = nullptr;       // null once the page is released
  // The page as its file gave it, before any levelling or enlarging: ink
  // as set bits, for the part's page image (taken by the score builder).
  TPageImageFile asRead;
  bool newPart = false;
};

// The run's figures: systems, pages, the largest and the smallest system
// (staves in it, how many systems of that size, the page of the one found
// first), the same eight values each builder keeps for its own pages.
using TRecogStatistics = TBuilderStatistics;

namespace nv::recognition {

// "opus.tif, p. 3" for page 3 of "C:\scans\opus.tif": the text after the
// last backslash or slash, then the page number.
std::string PageTitle(const std::string& fileName, int32_t pageNumber);

}  // namespace nv::recognition

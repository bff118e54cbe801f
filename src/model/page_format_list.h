#pragma once
// A part's page setup: the four position formats of a book layout, the
// formats of the pages found by recognition, and the layout kind that says
// which format each page of the laid-out part uses.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "model/page_format.h"

class CVazReader;
class CVazWriter;

class TPageFormatList {
 public:
  // Layout kinds.
  static constexpr int32_t kFromRecognition = 0;
  static constexpr int32_t kLooseLeaf = 1;
  static constexpr int32_t kLooseLeafWithHeader = 2;
  static constexpr int32_t kFacing = 3;
  static constexpr int32_t kFacingWithHeader = 4;
  static constexpr int32_t kCenterOnPage = 5;
  static constexpr int kLayoutKindCount = 6;
  // Position format indexes.
  static constexpr int kCentered = 0;
  static constexpr int kHeader = 1;
  static constexpr int kLeft = 2;
  static constexpr int kRight = 3;
  static constexpr int kPositionCount = 4;

  // The resource string naming a layout kind ("Loose Leaf", ...); 0 for an
  // unknown kind.
  static uint32_t LayoutKindNameId(int32_t kind);

  // Layout kind Loose Leaf, paper and orientation from the program options.
  TPageFormatList();

  // Layout kind 1, paper and orientation from program options 50 and 51, and
  // the four position formats from that paper's preset group.
  void SetDefaults();
  void SetDefaults(int32_t defaultPaper, int32_t defaultOrientation);

  // Index 0-3 (kCentered ... kRight).
  TPageFormat& GetPositionFormat(int index) { return m_positionFormats[Clamp(index)]; }
  const TPageFormat& GetPositionFormat(int index) const { return m_positionFormats[Clamp(index)]; }
  // Assigns the format and gives it the role of its position.
  void SetPositionFormat(int index, const TPageFormat& format);

  // The layout pass hands out one format per page in page order.
  void ResetPageCounter() { m_pageCounter = 0; }
  TPageFormat NextPageFormat();
  // The format of a page of the laid-out part, pages counted from 0. The
  // kinds that follow the recognised pages give a new format when there are
  // none.
  TPageFormat GetPageFormat(int pageIndex) const;

  // Appends a copy named "Recognized page <n>".
  void AddRecognizedPage(const TPageFormat& format);
  // Appends copies of the other list's recognised pages, names kept.
  void AppendRecognizedPages(const TPageFormatList& other);
  // A new format when there are no recognised pages.
  TPageFormat GetLastRecognizedPage() const;
  void ResizeRecognizedPages(int count);
  const std::vector<TPageFormat>& GetRecognizedPages() const { return m_recognizedPages; }
  int GetRecognizedPageCount() const { return static_cast<int>(m_recognizedPages.size()); }
  // Add to a page's extra top or bottom, first lengthening the recognised
  // pages up to that page with copies of the last one; nothing without
  // recognised pages.
  void AddExtraTop(int pageIndex, int32_t delta);
  void AddExtraBottom(int pageIndex, int32_t delta);

  int32_t GetLayoutKind() const { return m_layoutKind; }
  void SetLayoutKind(int32_t kind) { m_layoutKind = kind; }
  int32_t GetPaper() const { return m_paper; }
  void SetPaper(int32_t paper) { m_paper = paper; }
  int32_t GetOrientation() const { return m_orientation; }
  void SetOrientation(int32_t orientation) { m_orientation = orientation; }

  // The VAZ form inside a part's body. A recognised-page count that the rest
  // of the stream cannot hold marks the reader failed.
  void Write(CVazWriter& writer) const;
  void Read(CVazReader& reader);

 private:
  static size_t Clamp(int index) {
    return static_cast<size_t>(std::clamp(index, 0, kPositionCount - 1));
  }
  // The recognised page used for a page index: the last one past the end.
  const TPageFormat& RecognizedPageFor(int pageIndex) const;
  TPageFormat* LengthenTo(int pageIndex);

  std::vector<TPageFormat> m_recognizedPages;
  std::array<TPageFormat, kPositionCount> m_positionFormats;
  int32_t m_pageCounter = 0;
  int32_t m_layoutKind = kLooseLeaf;
  int32_t m_paper = TPageFormat::kLetter;
  int32_t m_orientation = TPageFormat::kPortrait;
};

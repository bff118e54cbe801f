#include "model/page_format_list.h"

#include <algorithm>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr std::array<uint32_t, TPageFormatList::kLayoutKindCount> kLayoutKindNames = {
    46000,  // "From Recognition"
    46001,  // "Loose Leaf"
    46002,  // "Loose Leaf with Header Page"
    46003,  // "Facing"
    46004,  // "Facing with Header Page"
    46032,  // "Center on Page"
};

// First preset row of a paper's group of four (header, centred, left, right):
// A4, Letter and Legal in portrait, then in landscape twelve rows on.
constexpr std::array<int, 3> kPresetGroupByPaper = {4, 0, 8};  // Letter, A4, Legal
constexpr int kPresetLandscapeOffset = 12;
// Row of each position format within its group.
constexpr std::array<int, TPageFormatList::kPositionCount> kPresetRowOfPosition = {1, 0, 2, 3};

// The smallest stored page format: the short form (16-bit margins, no extra
// top and bottom) with an empty name.
constexpr int64_t kMinFormatBytes = 2 * 4 + 4 * 2 + 1 + 1 + 2 + 1;

}  // namespace

uint32_t TPageFormatList::LayoutKindNameId(int32_t kind) {
  return kind >= 0 && kind < kLayoutKindCount ? kLayoutKindNames[static_cast<size_t>(kind)] : 0;
}

TPageFormatList::TPageFormatList() {
  SetDefaults();
}

void TPageFormatList::SetDefaults() {
  SetDefaults(nv::ReadPageFormatOption(nv::kOptionDefaultPaper),
              nv::ReadPageFormatOption(nv::kOptionDefaultOrientation));
}

void TPageFormatList::SetDefaults(int32_t defaultPaper, int32_t defaultOrientation) {
  m_layoutKind = kLooseLeaf;
  m_paper = defaultPaper;
  m_orientation = defaultOrientation;
  if (m_paper < TPageFormat::kLetter || m_paper > TPageFormat::kLegal) return;
  if (m_orientation != TPageFormat::kPortrait && m_orientation != TPageFormat::kLandscape) return;
  const int group = kPresetGroupByPaper[static_cast<size_t>(m_paper)] +
                    (m_orientation == TPageFormat::kLandscape ? kPresetLandscapeOffset : 0);
  for (size_t i = 0; i < m_positionFormats.size(); ++i)
    m_positionFormats[i].SetFromPreset(group + kPresetRowOfPosition[i]);
}

void TPageFormatList::SetPositionFormat(int index, const TPageFormat& format) {
  if (index < 0 || index >= kPositionCount) return;
  TPageFormat& target = m_positionFormats[static_cast<size_t>(index)];
  target = format;
  target.role = index;
}

TPageFormat TPageFormatList::NextPageFormat() {
  return GetPageFormat(m_pageCounter++);
}

const TPageFormat& TPageFormatList::RecognizedPageFor(int pageIndex) const {
  const size_t last = m_recognizedPages.size() - 1;
  return m_recognizedPages[std::min(static_cast<size_t>(pageIndex), last)];
}

TPageFormat TPageFormatList::GetPageFormat(int pageIndex) const {
  pageIndex = std::max(pageIndex, 0);
  switch (m_layoutKind) {
    case kFromRecognition:
      if (m_recognizedPages.empty()) return {};
      return RecognizedPageFor(pageIndex);
    case kLooseLeaf: return m_positionFormats[kCentered];
    case kLooseLeafWithHeader: return m_positionFormats[pageIndex == 0 ? kHeader : kCentered];
    case kFacing:  // the first page of a facing layout is a left page
      return m_positionFormats[pageIndex % 2 == 0 ? kLeft : kRight];
    case kFacingWithHeader:
      if (pageIndex == 0) return m_positionFormats[kHeader];
      return m_positionFormats[pageIndex % 2 == 1 ? kLeft : kRight];
    case kCenterOnPage: {
      if (m_recognizedPages.empty()) return {};
      // Fit the recognised page to the part's paper, printed area centred.
      TPageFormat format = RecognizedPageFor(pageIndex);
      const int32_t shortSide = TPageFormat::ShortSide(m_paper);
      const int32_t longSide = TPageFormat::LongSide(m_paper);
      if (m_orientation == TPageFormat::kLandscape) {
        format.SetHeightCentered(shortSide);
        format.SetWidthCentered(longSide);
      } else {
        format.SetWidthCentered(shortSide);
        format.SetHeightCentered(longSide);
      }
      format.SetPaper(m_paper, m_orientation);
      format.ApplyExtraMargins();
      return format;
    }
    default: return {};
  }
}

void TPageFormatList::AddRecognizedPage(const TPageFormat& format) {
  TPageFormat& added = m_recognizedPages.emplace_back(format);
  added.name = "Recognized page " + std::to_string(m_recognizedPages.size());
}

void TPageFormatList::AppendRecognizedPages(const TPageFormatList& other) {
  // Copy first: the other list may be this one.
  const std::vector<TPageFormat> pages = other.m_recognizedPages;
  m_recognizedPages.insert(m_recognizedPages.end(), pages.begin(), pages.end());
}

TPageFormat TPageFormatList::GetLastRecognizedPage() const {
  return m_recognizedPages.empty() ? TPageFormat{} : m_recognizedPages.back();
}

void TPageFormatList::ResizeRecognizedPages(int count) {
  m_recognizedPages.resize(static_cast<size_t>(std::max(count, 0)));
}

TPageFormat* TPageFormatList::LengthenTo(int pageIndex) {
  if (m_recognizedPages.empty() || pageIndex < 0) return nullptr;
  const size_t index = static_cast<size_t>(pageIndex);
  if (m_recognizedPages.size() <= index) {
    const TPageFormat last = m_recognizedPages.back();
    m_recognizedPages.resize(index + 1, last);
  }
  return &m_recognizedPages[index];
}

void TPageFormatList::AddExtraTop(int pageIndex, int32_t delta) {
  if (TPageFormat* page = LengthenTo(pageIndex)) page->extraTop += delta;
}

void TPageFormatList::AddExtraBottom(int pageIndex, int32_t delta) {
  if (TPageFormat* page = LengthenTo(pageIndex)) page->extraBottom += delta;
}

void TPageFormatList::Write(CVazWriter& writer) const {
  writer.WriteU16(static_cast<uint16_t>(m_layoutKind));
  writer.WriteU16(static_cast<uint16_t>(m_paper));
  writer.WriteU16(static_cast<uint16_t>(m_orientation));
  for (const TPageFormat& format : m_positionFormats) format.Write(writer);
  writer.WriteU32(static_cast<uint32_t>(m_recognizedPages.size()));
  for (const TPageFormat& format : m_recognizedPages) format.Write(writer);
}

void TPageFormatList::Read(CVazReader& reader) {
  m_layoutKind = reader.ReadU16();
  m_paper = reader.ReadU16();
  m_orientation = reader.ReadU16();
  for (TPageFormat& format : m_positionFormats) format.Read(reader, true);
  const uint32_t count = reader.ReadU32();
  // A crafted count must not allocate more pages than the stream could hold.
  if (reader.Failed() || !reader.CheckCount(count, kMinFormatBytes)) return;
  m_recognizedPages.resize(count);
  for (TPageFormat& format : m_recognizedPages) format.Read(reader, true);
}

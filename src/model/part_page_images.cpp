/*
 * Loads a part's page images, scales them for drawing and stores their names and page numbers in
 * the score's file. A list holds one optional entry per slot; Set and Read create entries, which
 * get their bitmap either through Open and the loader or through Keep, where both routes end. An
 * entry whose image fails to load stays in its slot without a bitmap, so its name is still written
 * and MakeScaledBitmap draws a framed placeholder for it. Write and Read must agree on field order
 * and widths.
 */
#include "model/part_page_images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/score_document.h"
#include "platform/file_names.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// 25.4 mm x 360: layout units per inch.
constexpr double kLayoutUnitsPerInch = 9144.0;
// The reciprocal of the constant above (1 / 9144); the two must change together.
constexpr double kInchesPerLayoutUnit = 0.00010936132983377078;
// A stored resolution below this is not trusted: the page is fitted to the
// paper instead.
constexpr double kLowestTrustedDpi = 100.0;
constexpr int32_t kPlaceholderMargin = 2;
// The largest page bitmap made: a side of 60000 pixels, 512 MiB of rows.
constexpr int32_t kMaxBitmapSide = 60000;
constexpr int64_t kMaxBitmapBytes = int64_t{512} << 20;

// Only regular files: a path read from a file never opens a device or a
// pipe, which could block the load.
bool CanOpenForReading(const std::string& path) {
  // With an error_code the check returns false for a missing or unreachable path instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream probe(path, std::ios::binary);
  return probe.is_open();
}

int32_t TruncateToPixels(double value) {
  return value >= INT32_MAX ? INT32_MAX : value <= 0 ? 0 : static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- TPageBitmap

bool TPageBitmap::Allocate(int32_t w, int32_t h) {
  *this = TPageBitmap();
  // The bitmap has already been reset here, so a refused size leaves it empty rather than with its
  // old rows.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return false;
  // Rounds up to whole bytes: 9 pixels take 2 bytes. The side limit keeps the sum far from
  // overflow.
  const int32_t rowBytes = (w + 7) / 8;
  if (int64_t{rowBytes} * h > kMaxBitmapBytes) return false;
  width = w;
  height = h;
  stride = rowBytes;
  bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
  return true;
}

// The leftmost pixel is the highest bit of its byte: column 10 is in byte 1, shifted down by 5.
// Positions outside the bitmap read as no ink.
bool TPageBitmap::Pixel(int32_t row, int32_t col) const {
  if (row < 0 || col < 0 || row >= height || col >= width) return false;
  return (bits[static_cast<size_t>(row) * stride + static_cast<size_t>(col >> 3)] >>
          (7 - (col & 7))) &
         1;
}

void TPageBitmap::SetPixel(int32_t row, int32_t col) {
  if (row < 0 || col < 0 || row >= height || col >= width) return;
  bits[static_cast<size_t>(row) * stride + static_cast<size_t>(col >> 3)] |=
      static_cast<uint8_t>(0x80 >> (col & 7));
}

// ---------------------------------------------------------------- CPartPageImage

bool CPartPageImage::Open(const std::string& folder, IPageImageLoader* loader) {
  // Cleared before any check, so every failing return leaves the entry unloaded and without an old
  // bitmap.
  m_loaded = false;
  m_pageCount = -1;
  m_bitmap = TPageBitmap();
  if (m_fileName.empty()) return false;
  if (!CanOpenForReading(m_fileName)) {
    if (folder.empty()) return false;
    // The two are joined without a separator, so the folder must already end in one.
    const std::string moved = folder + nv::ExtractFileName(m_fileName);
    if (!CanOpenForReading(moved)) return false;
    m_fileName = moved;
  }
  // Checked only after the search, so a path found in the folder is kept even when there is no
  // loader.
  if (!loader) return false;
  TPageImageFile file;
  if (!loader->LoadPage(m_fileName, m_pageIndex, file)) {
    // Kept on failure too: it tells a file that is no image (-1) from one that merely lacks the
    // page.
    m_pageCount = file.pageCount;
    return false;
  }
  return Keep(std::move(file));
}

bool CPartPageImage::Keep(TPageImageFile&& read) {
  m_loaded = false;
  m_bitmap = TPageBitmap();
  m_pageCount = read.pageCount;
  // Page indices count from 0, so index 3 of a 3-page file is refused. The page count stays
  // recorded, but resolution keeps its earlier value.
  if (m_pageIndex < 0 || m_pageIndex >= read.pageCount || read.bitmap.IsEmpty()) return false;
  m_resolution = read.resolution;
  m_bitmap = std::move(read.bitmap);
  m_loaded = true;
  return true;
}

TPageBitmap CPartPageImage::MakeScaledBitmap(double zoom, int32_t paperWidth,
                                             int32_t paperHeight) const {
  TPageBitmap scaled;
  if (!m_loaded) {
    // At zoom 100 a layout unit is one pixel: paper 75600 units wide (210 mm) at zoom 10 gives
    // 7560 pixels.
    if (!scaled.Allocate(TruncateToPixels(zoom * static_cast<double>(paperWidth) * 0.01),
                         TruncateToPixels(static_cast<double>(paperHeight) * zoom * 0.01)))
      return scaled;
    for (int32_t c = 0; c < scaled.width; ++c) {
      scaled.SetPixel(0, c);
      scaled.SetPixel(scaled.height - 1, c);
    }
    for (int32_t r = 0; r < scaled.height; ++r) {
      scaled.SetPixel(r, 0);
      scaled.SetPixel(r, scaled.width - 1);
    }
    // The index is shown counted from 1. The resource string must take a string and then an
    // integer, in that order.
    scaled.text = nv::FormatPrintf(nv::LoadResString(IDS_IMAGE_NOT_FOUND).c_str(),
                                   m_fileName.c_str(), m_pageIndex + 1);
    scaled.textRect = CRect(kPlaceholderMargin, kPlaceholderMargin,
                            scaled.width - kPlaceholderMargin, scaled.height - kPlaceholderMargin);
    return scaled;
  }
  // Layout units per source pixel: 30.48 at 300 dpi, so a page 2480 pixels wide at zoom 10 becomes
  // 7559 pixels.
  double factor = kLayoutUnitsPerInch / m_resolution;
  if (m_resolution < kLowestTrustedDpi) {
    const double heightRatio =
        paperHeight * kInchesPerLayoutUnit / (m_bitmap.height / m_resolution);
    const double widthRatio = paperWidth * kInchesPerLayoutUnit / (m_bitmap.width / m_resolution);
    // The smaller ratio keeps the whole page on the paper. A 720-pixel width at 72 dpi counts as
    // 10 inches; on 5-inch paper the ratio is 0.5 and the factor falls from 127 to 63.5.
    factor *= heightRatio <= widthRatio ? heightRatio : widthRatio;
  }
  const int32_t width = TruncateToPixels(factor * m_bitmap.width * zoom * 0.01);
  const int32_t height = TruncateToPixels(factor * m_bitmap.height * zoom * 0.01);
  if (!scaled.Allocate(width, height)) return scaled;
  // Each target pixel takes the source pixel under its top-left corner.
  for (int32_t r = 0; r < height; ++r) {
    // The product needs 64 bits, as 60000 times 60000 exceeds int32_t. With 4 source rows drawn on
    // 10, row 7 reads source row 2.
    const auto sourceRow = static_cast<int32_t>(int64_t{r} * m_bitmap.height / height);
    for (int32_t c = 0; c < width; ++c)
      if (m_bitmap.Pixel(sourceRow, static_cast<int32_t>(int64_t{c} * m_bitmap.width / width)))
        scaled.SetPixel(r, c);
  }
  return scaled;
}

// ---------------------------------------------------------------- CPartPageImageList

const CPartPageImage* CPartPageImageList::Get(size_t slot) const {
  return slot < m_slots.size() ? m_slots[slot].get() : nullptr;
}

bool CPartPageImageList::Set(size_t slot, const std::string& name, int32_t pageIndex,
                             const std::string& folder, IPageImageLoader* loader) {
  if (slot >= m_slots.size()) m_slots.resize(slot + 1);
  m_slots[slot].reset();
  if (name.empty()) return true;
  m_slots[slot] = std::make_unique<CPartPageImage>(name, pageIndex);
  // On failure the entry remains in the slot, unloaded, so its name and page index are not lost at
  // the next Write.
  return m_slots[slot]->Open(folder, loader);
}

bool CPartPageImageList::Set(size_t slot, const std::string& name, int32_t pageIndex,
                             TPageImageFile&& read) {
  if (slot >= m_slots.size()) m_slots.resize(slot + 1);
  m_slots[slot] = std::make_unique<CPartPageImage>(name, pageIndex);
  return m_slots[slot]->Keep(std::move(read));
}

void CPartPageImageList::MoveTo(CPartPageImageList& target) {
  // Fixed before the resize: with 2 slots in the target, this list's slots 0 to 2 become 2 to 4.
  // The target must be a different list, since the resize would otherwise change the loop's bound.
  const size_t first = target.m_slots.size();
  target.m_slots.resize(first + m_slots.size());
  for (size_t i = 0; i < m_slots.size(); ++i) target.m_slots[first + i] = std::move(m_slots[i]);
}

// Empty slots do not count against the result, and a list without slots gives true.
bool CPartPageImageList::AreAllLoaded() const {
  return std::all_of(m_slots.begin(), m_slots.end(),
                     [](const auto& entry) { return !entry || entry->IsLoaded(); });
}

void CPartPageImageList::Write(CVazWriter& writer) const {
  // The count is stored in 16 bits, so slots past the first 65535 are not written.
  const size_t count = std::min<size_t>(m_slots.size(), 0xFFFF);
  writer.WriteU16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const CPartPageImage* entry = m_slots[i].get();
    writer.WriteStdString(entry ? entry->GetFileName() : std::string());
    writer.WriteU16(entry ? static_cast<uint16_t>(entry->GetPageIndex()) : 0);
  }
}

void CPartPageImageList::Read(CVazReader& reader) {
  const std::string folder = nv::ExtractFolder(reader.GetPath());
  IScoreDocument* document = reader.GetDocument();
  // Without a document there is no loader; the entries are still made, but stay unloaded.
  IPageImageLoader* loader = document ? document->GetPageImageLoader() : nullptr;
  m_slots.clear();
  const uint16_t count = reader.ReadU16();
  // Each slot takes at least four bytes: a larger count is corrupt and must
  // not size the list.
  if (!reader.CheckCount(count, 4)) return;
  // Sized at once so that empty slots, including those at the end, keep their positions.
  m_slots.resize(count);
  for (uint16_t i = 0; i < count && !reader.Failed(); ++i) {
    const std::string name = reader.ReadStdString();
    const uint16_t page = reader.ReadU16();
    // The page index is read even for an empty name, to stay in step with Write. The result of Set
    // is ignored: a missing image does not stop the reading.
    if (!name.empty()) Set(i, name, page, folder, loader);
  }
}

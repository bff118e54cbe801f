#include "recognition/control/recog_engine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/long_runs.h"
#include "recognition/control/stave_trace.h"

using namespace nv::recognition;

namespace {

// The resolution that a header without one stands for.
constexpr int kDefaultDpi = 300;
// Recognition addresses pixels with signed 16-bit coordinates; a page side
// longer than this, or a resolution beyond this, is refused.
constexpr int kMaxPageSide = 32000;
constexpr int kMaxDpi = 4800;

}  // namespace

CRecogEngine::CRecogEngine(CRecogThread* owner)
    : m_owner(owner),
      m_localizer(m_runImage, m_staveTableRef, *this),
      m_pageLink(&m_page),
      m_runImage(&m_page, &m_resolution, &m_sixth, &m_unit),
      m_staveTableRef(&m_staveTableAddress) {}

CRecogEngine::~CRecogEngine() = default;

void CRecogEngine::SetPageGeometry(const BITMAPINFOHEADER& header) {
  // The page driver's conversion of pixels per metre, truncated.
  int dpi = static_cast<int>(header.biXPelsPerMeter * 0.0254023);
  if (dpi == 0) dpi = kDefaultDpi;
  m_headerDpi = dpi;
  m_resolution = static_cast<int16_t>(std::clamp(dpi, -kMaxDpi - 1, kMaxDpi + 1));
  m_unit = static_cast<int16_t>((m_resolution & ~63) <= 64 ? 1 : m_resolution >> 6);
  m_sixth = static_cast<int16_t>(m_resolution / 6);
  m_page.width = static_cast<uint16_t>(header.biWidth & 0xFFFF);
  m_page.height = static_cast<uint16_t>(header.biHeight & 0xFFFF);
  m_page.bytesPerRow = static_cast<uint16_t>(((m_page.width + 31) / 8) & ~3);
  m_page.imageBytes = static_cast<uint32_t>(m_page.height) * m_page.bytesPerRow;
  m_page.blackIsZero = 1;
}

void CRecogEngine::Report(uint32_t textId, uint32_t captionId, unsigned type,
                          const std::string& text) {
  m_messages.push_back({textId, text.empty() ? nv::LoadResString(textId) : text, captionId, type});
}

TRecogMessages CRecogEngine::TakeMessages() {
  return std::exchange(m_messages, {});
}

bool CRecogEngine::ClipToPage(TShortRect* out, const TShortRect& in) const {
  if (in.IsEmpty()) return false;
  out->Set(std::max<int>(in.left, 0), std::max<int>(in.top, 0), std::min<int>(in.right, Width()),
           std::min<int>(in.bottom, Height()));
  return !out->IsEmpty();
}

bool CRecogEngine::InflateWithinPage(TShortRect* rect, int dx, int dy) const {
  const int left = rect->left - dx, top = rect->top - dy, right = rect->right + dx,
            bottom = rect->bottom + dy;
  rect->Set(std::max(left, 0), std::max(top, 0), std::min(right, Width()),
            std::min(bottom, Height()));
  return left >= 0 && top >= 0 && right <= Width() && bottom <= Height();
}

TShortRect CRecogEngine::Clipped(int left, int top, int right, int bottom) const {
  TShortRect r;
  r.Set(std::clamp(left, 0, Width()), std::clamp(top, 0, Height()), std::clamp(right, 0, Width()),
        std::clamp(bottom, 0, Height()));
  return r;
}

void CRecogEngine::FreePageBuffers() {
  m_staveTable.reset();
  m_staveTableAddress = nullptr;
  m_traceTable.reset();
  m_barlines.reset();
  m_spaceBarlines.reset();
  m_runImage.FreeTables();
}

bool CRecogEngine::PreparePage(const uint8_t* bits) {
  return EncodePage(bits) && FindStaves();
}

bool CRecogEngine::EncodePage(const uint8_t* bits) {
  if (m_headerDpi < 1 || m_headerDpi > kMaxDpi) {
    m_failureReason = IDS_PAGE_FAILED_RESOLUTION;
    Report(IDS_RECOGNITION_BAD_RESOLUTION, IDS_CAPTION_MESSAGE, MB_ICONERROR,
           nv::FormatPercentArgs(nv::LoadResString(IDS_RECOGNITION_BAD_RESOLUTION),
                                 {std::to_string(m_headerDpi), std::to_string(kMaxDpi)}));
    return false;
  }
  if (m_page.width > kMaxPageSide || m_page.height > kMaxPageSide) {
    m_failureReason = IDS_PAGE_FAILED_TOO_LARGE;
    Report(IDS_RECOGNITION_PAGE_TOO_LARGE, IDS_CAPTION_MESSAGE, MB_ICONERROR,
           nv::FormatPercentArgs(nv::LoadResString(IDS_RECOGNITION_PAGE_TOO_LARGE),
                                 {std::to_string(m_page.width), std::to_string(m_page.height),
                                  std::to_string(kMaxPageSide)}));
    return false;
  }
  try {
    // Each table starts at half the bitmap's size; the encoders grow them.
    for (TRunTable* table : {&m_runImage.RowTable(), &m_runImage.ColumnTable()}) {
      try {
        table->assign(m_page.imageBytes / 4, 0);
      } catch (const std::bad_alloc&) {
        m_failureReason = IDS_PAGE_FAILED_MEMORY;
        Report(IDS_RLE_NO_MEMORY, IDS_CAPTION_MESSAGE, MB_ICONERROR);
        return false;
      }
    }
    if (EncodeRowRuns(m_page, bits, m_runImage.RowTable()) == 0 ||
        EncodeColumnRuns(m_page, bits, m_runImage.ColumnTable()) == 0) {
      m_failureReason = IDS_PAGE_FAILED_MEMORY;
      Report(IDS_RLE_TABLE_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
      return false;
    }
    if (!m_staveTable) m_staveTable = std::make_unique<TStaveTable>();
    *m_staveTable = TStaveTable{};
    m_staveTableAddress = m_staveTable.get();
    for (auto* table : {&m_barlines, &m_spaceBarlines}) {
      if (!*table) *table = std::make_unique<TBarlineTable>();
      **table = TBarlineTable{};
    }
    return true;
  } catch (const std::bad_alloc&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
    Report(IDS_MEMORY, 0, MB_ICONERROR);
    return false;
  }
}

bool CRecogEngine::FindStaves() {
  try {
    if (!m_traceTable) m_traceTable = std::make_unique<TStaveTraceTable>();
  } catch (const std::bad_alloc&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
    Report(IDS_MEMORY, 0, MB_ICONERROR);
    return false;
  }
  std::unique_ptr<TLongRunList> list;
  try {
    list = std::make_unique<TLongRunList>();
  } catch (const std::bad_alloc&) {
    m_failureReason = IDS_PAGE_FAILED_MEMORY;
    Report(IDS_LONG_RUNS_NO_MEMORY, IDS_CAPTION_MESSAGE, MB_OK);
    return false;
  }
  // Stave finding's own buffers go when it ends, whatever the result.
  struct TRelease {
    CRecogEngine* engine;
    ~TRelease() { engine->m_traceTable.reset(); }
  } release{this};

  // A staff line turned by more than about 1.7 degrees crosses a row in
  // pieces shorter than dpi / 3 once its lines are only a hundredth of an
  // inch thick, so no row qualifies in the usual middle window and the page
  // would fail before its skew could be measured and turned level. Such a
  // page is looked at again through a middle window half as wide (as wide
  // as the trace's search for a missing line uses); a page that shows
  // staves in the usual window is never looked at twice.
  bool anyLongRuns = false;
  m_sawLongRuns = false;
  for (const int c : {2 * int{m_sixth}, int{m_sixth}}) {
    *list = TLongRunList{};
    const int collected = CollectLongRuns(*list, c);
    if (collected == kLongRunListFull) {
      if (!anyLongRuns) return false;
      break;
    }
    if (collected == 0) continue;
    anyLongRuns = m_sawLongRuns = true;
    ExtendLongRuns(*list, 3);
    DropShortLongRuns(*list, list->header.meanLength / 8);
    MergeCloseLongRuns(*list);
    ExtendLongRuns(*list, 3);
    ExtendLongRuns(*list, 3);
    const int mean = list->header.meanLength, width = Width();
    DropShortLongRuns(*list, mean < width / 2       ? mean / 5
                             : mean < 2 * width / 3 ? mean / 3
                                                    : mean / 2);
    EstimateLineGap(*list);
    DetectStaves(*list);
    if (m_staveTable->count > 0) {
      // The staves of a short last system stand below the others as a
      // system of their own; lines that add no stave, or only a stave
      // joined to a system above, are a worn system's remains, and the
      // staves are found again without them.
      const int entries = list->header.count, staves = m_staveTable->count;
      if (CollectShortLastSystemRuns(*list, c)) {
        DetectStaves(*list);
        const TStaveTable& table = *m_staveTable;
        if (table.count <= staves || (table.records[staves].systemFlags & kJoinedToPrevious)) {
          list->header.count = static_cast<int16_t>(entries);
          DetectStaves(*list);
        }
      }
      break;
    }
  }
  // A page turned too far for any stave to be found is measured by its rows
  // alone, so that the second attempt can turn it level.
  if (m_staveTable->count == 0) m_staveTable->skew = m_runImage.ProjectedSkew();
  if (!anyLongRuns && m_staveTable->skew == 0) return false;
  list->header.collected = 0;
  m_staveTable->current = 0;
  return true;
}

// One page from its bitmap into the page score: geometry, preparation and
// stave finding, the stop on a skewed page, the page opened in the builder,
// barlines found, consolidated and handed to the localiser, the ossia
// search, the symbol pass, the page closed, every buffer freed.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "options/option_ids.h"
#include "model/page_format.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/page_cleaning.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/shapes/loc_exc.h"

using namespace nv::recognition;

void CRecogEngine::SetStaveNeighbours(TStaveTable& table, int s) const {
  table.current = s;
  table.scratch = s;
  const auto flags = [&table](int i) { return table.records[i].splitFlags; };
  // Ossias are passed over, and so are the pieces of a split stave: from
  // its last piece on the left back over the pieces before it, from its
  // first piece on the right on over the pieces after it.
  int previous = s - 1;
  while (previous >= 0 && table.records[previous].ossia != 0) --previous;
  if (previous >= 0 && (flags(previous) & kSplitLeftLast))
    for (--previous; previous >= 0 && (flags(previous) & kSplitLeftPart);) --previous;
  int next = s + 1;
  while (next < table.count && table.records[next].ossia != 0) ++next;
  if (next < table.count && (flags(next) & kSplitRightFirst))
    for (++next; next < table.count && (flags(next) & kSplitRightPart);) ++next;
  table.previous = previous >= 0 ? previous : -1;
  table.next = next < table.count ? next : -1;
}

void CRecogEngine::HandOverBarlines(const TStaveTable& table) {
  const TBarlineTable& barlines = *BarlineTable();
  const TBarlineTable& spaces = *SpaceBarlineTable();
  CLocMgrBarline& manager = PageLocalizer().Barlines();
  const int near = 2 * Unit();
  for (int s = 0; s < table.count; ++s) {
    const TBarlineRow& row = barlines.rows[s];
    const TBarlineRow& spaceRow = spaces.rows[s];
    for (int i = 1; i < row.Count() && TBarlineRow::Fits(i); ++i) {
      manager.AddBarline(s, {row[i].left, row[i].top, row[i].right, row[i].bottom}, 0);
      // The pieces in the gap above that belong to this barline: each one
      // whose left edge lies within 2 x unit of the barline's.
      for (int j = 1; j < spaceRow.Count() && TBarlineRow::Fits(j); ++j) {
        if (spaceRow[j].left > row[i].left + near) break;
        if (spaceRow[j].left >= row[i].left - near)
          manager.AddBarline(s, {spaceRow[j].left, spaceRow[j].top, spaceRow[j].right, spaceRow[j].bottom}, 1);
      }
    }
  }
}

bool CRecogEngine::RecognizePage(TRecogPage& page, IProgress& progress) {
  // Tables left from an earlier page go first.
  FreePageBuffers();
  m_failureReason = 0;
  if (!page.pageImage || !page.bits || !m_builder) {
    m_failureReason = IDS_PAGE_FAILED_NO_IMAGE;
    return false;
  }
  SetPageGeometry(page.pageImage->bmiHeader);
  TPageFormat format;
  format.SetSizeFromPixels(Width(), Height(), Resolution());
  format.topMargin = 0;
  format.bottomMargin = 0;

  bool result = false;
  m_lastStaveCount = 0;
  m_lastOssiaBytes = 0;
  // Specks, pinholes, strokes broken by a pixel and dark bands are mended
  // where the page has them, before any pass reads it; the holder's bits
  // are the page's own copy.
  CleanPage(PageBitmap(), const_cast<uint8_t*>(page.bits), Resolution());
  if (!PreparePage(page.bits)) {
    // Without a reason of its own, no staff line was long enough.
    if (m_failureReason == 0) m_failureReason = IDS_PAGE_FAILED_NO_STAVES;
  } else {
    TStaveTable& table = *StaveTable();
    m_lastStaveCount = table.count;
    if (table.skew != 0 && page.firstAttempt) {
      page.skew = table.skew;
    } else {
      m_builder->BeginPage(page.fileName, page.pageNumber, format, Resolution());
      try {
        // The systems are built even when the barline search fails, so
        // that the page closes in a known state.
        const bool found = GetBarlines();
        m_builder->BuildSystems(table);
        if (!found) {
          // The search fails only when its buffers cannot be had.
          if (m_failureReason == 0) m_failureReason = IDS_PAGE_FAILED_MEMORY;
        } else if (!ConsolidateBarlines(*m_builder)) {
          m_failureReason = IDS_PAGE_FAILED_BARS;
        } else {
          TBarlineTable& barlines = *BarlineTable();
          // The barlines are handed over by stave index, so after the ossia
          // search has inserted its records: handed over before, every
          // stave below an ossia would take the barlines of the one above.
          if (m_recogOptions.IsSet(nv::opt::kRecogOssias)) RecognizeOssias(table, barlines, page, progress);
          HandOverBarlines(table);
          result = RecognizeSigns(table, barlines, page, progress) != 0;
          if (!result && m_failureReason == 0) m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
        }
      } catch (const std::bad_alloc&) {
        Report(IDS_MEMORY, 0, MB_ICONERROR);
        m_failureReason = IDS_PAGE_FAILED_MEMORY;
      } catch (const std::exception& error) {
        // Whatever else breaks on this page fails this page alone, with
        // what broke as its reason.
        Report(0, IDS_CAPTION_ERROR, MB_ICONERROR, error.what());
        m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
      } catch (const CLocExc&) {
        m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
      } catch (const CLocExc*) {
        m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
      } catch (const CLocExc_BadNum&) {
        m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
      } catch (const CLocExc_BadNum*) {
        m_failureReason = IDS_PAGE_FAILED_SYMBOLS;
      } catch (const CLocLostLocalizerAllocateError&) {
        m_failureReason = IDS_PAGE_FAILED_MEMORY;
      }
      PageLocalizer().Reset();
      m_builder->EndPage();
    }
  }
  FreePageBuffers();
  return result;
}

void CRecogEngine::RecognizeOssias(TStaveTable& table, TBarlineTable& barlines, TRecogPage&, IProgress&) {
  m_builder->ResetCursor(0);
  TSymbolPassBuffers buffers;
  if (!buffers.AllocateChords(Width(), Height())) {
    Report(IDS_MEMORY, 0, MB_ICONERROR);
    return;
  }
  for (const auto& buffer : buffers.chord) m_lastOssiaBytes += buffer.size();
  int stave = 0;
  while (m_builder->SeekSystem(0, CScoreBuilder::kNextIndex)) {
    while (m_builder->SeekStaff(0, CScoreBuilder::kNextIndex) && stave < table.count) {
      SetStaveNeighbours(table, stave);
      const TStaveRecord& record = table.records[stave];
      TBarlineRow row = barlines.rows[stave];
      if (row.Count() <= 1) {
        // A stand-in barline at the stave's end for the zone search.
        row.SetCount(2);
        row[1] = {static_cast<int16_t>(record.right - 2 * Unit()), 0, static_cast<int16_t>(record.right), 0, 0};
      }
      const int first = row.Count() > 1 && row[1].left - record.left <= record.lineGap ? 1 : 0;
      TStaveZone zone;
      for (int k = first; GetStaveZone(k, table, row, zone); ++k) {
        if (table.records[stave].ossia != 0) break;
        const int before = table.count;
        PageLocalizer().FindOssia(zone, buffers, table.records[stave]);
        if (table.count == before) continue;
        // The ossia's record went in before its stave and moved the later
        // records up by one; their barline rows (and the barline pieces in
        // the gaps above) move with them, or every stave below would be cut
        // at another stave's barlines. The ossia stands in its stave's
        // bars, so it takes that stave's barlines. The search goes on in
        // the stave's next bars, where another ossia may stand.
        const int moved = std::clamp(table.count, 1, nv::recognition::kMaxStaves) - 1 - stave;
        if (moved > 0)
          for (TBarlineTable* rows : {&barlines, SpaceBarlineTable()})
            if (rows)
              std::memmove(&rows->rows[stave + 1], &rows->rows[stave],
                           sizeof(TBarlineRow) * static_cast<size_t>(moved));
        SetStaveNeighbours(table, ++stave);
      }
      ++stave;
    }
  }
  m_builder->AddOssias(table);
}

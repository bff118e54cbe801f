// One page from its bitmap into the page score: geometry, preparation and
// stave finding, the stop on a skewed page, the page opened in the builder,
// barlines found, consolidated and handed to the localiser, the ossia
// search, the symbol pass, the page closed, every buffer freed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "model/page_format.h"
#include "options/option_ids.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "recognition/control/page_cleaning.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recog_job.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/shapes/loc_exc.h"

using namespace nv::recognition;

namespace {

// Staff spaces (line to line, in pixels) the passes read: below the
// smallest readable one a page is enlarged until its spaces are about the
// size they have on a page scanned at 300 dpi; below the smallest one
// that enlarging still helps, the symbols are too few pixels to tell
// apart and the page is refused. The spaces of a 200-dpi scan, about 13,
// read better as they are than enlarged; those of a 150-dpi scan, about
// 10, do not.
constexpr int kSmallestReadableSpace = 11;
constexpr int kReadableSpace = 19;
constexpr int kSmallestEnlargedSpace = 6;
// Below this resolution a page without staves is taken as scanned too
// coarsely for its lines to show.
constexpr int kLowestStaveDpi = 150;
// Pixels per metre the imaging library stores for each dpi.
constexpr int kImagingDpiFactor = 39;

// Reasons more precise than the ones the rest of the recognition gives:
// each stands under the reason it refines, and says what to do about it.
struct TPreciseReason {
  uint32_t reason;
  uint32_t text;
};
constexpr TPreciseReason kTooCoarse{IDS_PAGE_FAILED_RESOLUTION, IDS_PAGE_FAILED_TOO_COARSE};
constexpr TPreciseReason kBrokenLines{IDS_PAGE_FAILED_NO_STAVES, IDS_PAGE_FAILED_BROKEN_LINES};

// Levelling costs a page something (a bilevel page turned is redrawn pixel
// by pixel, and thin strokes step a column aside), so a turn the passes
// read through is left as it is. They read through the drift along a
// stave the stave trace follows; they do not read through a barline
// leaning a unit off its column across its system, nor a page turned so
// far that the trace jumps lines and measures the staves level or turned
// another way. Drifts across the page in units: from the first the staves'
// own measure should have found the turn, beyond the second the rows'
// measure is taken over the staves'.
constexpr int kMissedDriftUnits = 8;
constexpr int kMismeasuredDriftUnits = 2;

// The height of the tallest system, top line to bottom line at the left.
int TallestSystem(const TStaveTable& table) {
  int tallest = 0;
  for (int first = 0, s = 0; s < table.count; ++s) {
    if (s + 1 < table.count && (table.records[s].systemFlags & kJoinedToNext)) continue;
    tallest = std::max(tallest, table.records[s].First().y[4] - table.records[first].First().y[0]);
    first = s + 1;
  }
  return tallest;
}

// A stave's height at a sample, top line to bottom line: the same along a
// stave, but growing or shrinking along a trace that crossed from line to
// line on a page turned far.
int StaveHeight(const TStaveSample& sample) {
  return sample.y[kStaffLines - 1] - sample.y[0];
}

// The skew a page is levelled by (0: read as it is), from the staves' own
// measure and the turn of the page's rows.
int LevellingSkew(const TStaveTable& table, int projected, int width, int unit) {
  if (projected == 0) return table.skew;
  const auto drift = [width](int skew) { return skew == 0 ? 0 : width / std::abs(skew); };
  if (table.skew != 0)
    return std::abs(drift(table.skew) - drift(projected)) > kMismeasuredDriftUnits * unit ||
                   (table.skew > 0) != (projected > 0)
               ? projected
               : table.skew;
  const bool missed = drift(projected) >= kMissedDriftUnits * unit;
  const bool leaning = TallestSystem(table) >= unit * std::abs(projected);
  return missed || leaning ? projected : 0;
}

// The staff space most staves of the table have (the middle one of them).
int TypicalSpace(const TStaveTable& table) {
  std::vector<int> spaces;
  for (int s = 0; s < table.count; ++s) spaces.push_back(table.records[s].lineGap);
  if (spaces.empty()) return 0;
  std::nth_element(spaces.begin(), spaces.begin() + static_cast<long>(spaces.size() / 2),
                   spaces.end());
  return spaces[spaces.size() / 2];
}

// How many times as much ink, for their length, printed staff lines carry
// as the rows midway between them. The best stave of a page of music has
// five times as much and more, clean, worn, specked, blurred, photographed
// or under a copier's band; the "staves" a photograph of things made
// bilevel shows in its textured parts have about one and a half times.
constexpr long kLineInkOverSpaceInk = 3;

// Whether a stave's five lines stand out from the spaces between them as
// printed lines do: mostly ink along the lines, mostly paper midway
// between them. A photograph made bilevel shows rows of ink as long as a
// staff's in its dark parts, but there the spaces are nearly as dark as
// the lines. Measured in pieces of a few units along the samples, so that
// a line that drifts a row or two still counts.
bool LinesStandOut(const CRunImage& image, const TStaveRecord& stave, int piece) {
  long onLines = 0, inSpaces = 0, length = 0;
  for (int j = 0; j + 1 < stave.sampleCount; ++j) {
    const TStaveSample& a = stave.samples[j];
    const TStaveSample& b = stave.samples[j + 1];
    if (b.x <= a.x) continue;
    for (int x = a.x; x < b.x; x += piece) {
      const int end = std::min(x + piece, b.x);
      const auto rowAt = [&](int m) {
        return a.y[m] + (b.y[m] - a.y[m]) * (x - a.x) / (b.x - a.x);
      };
      for (int m = 0; m < kStaffLines; ++m) {
        const int y = rowAt(m);
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy)
          most = std::max(most, CountBlackInRun(x, end, image.GetRowRecord(y + dy)));
        onLines += most;
        if (m + 1 < kStaffLines)
          inSpaces += CountBlackInRun(x, end, image.GetRowRecord((y + rowAt(m + 1)) / 2));
      }
      length += end - x;
    }
  }
  const long lines = length * kStaffLines, spaces = length * (kStaffLines - 1);
  return length > 0 && 2 * onLines >= lines && 2 * inSpaces <= spaces &&
         onLines * spaces >= kLineInkOverSpaceInk * inSpaces * lines;
}

}  // namespace

std::string CRecogEngine::LastFailureText() const {
  if (m_failureReason == 0) return {};
  if (m_failureDetail != 0)
    return nv::FormatPercentArgs(nv::LoadResString(m_failureDetail),
                                 {std::to_string(m_failureDpi)});
  return nv::LoadResString(m_failureReason);
}

void CRecogEngine::FailPage(uint32_t reason, uint32_t detail) {
  m_failureReason = reason;
  m_failureDetail = detail;
}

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
          manager.AddBarline(
              s, {spaceRow[j].left, spaceRow[j].top, spaceRow[j].right, spaceRow[j].bottom}, 1);
      }
    }
  }
}

bool CRecogEngine::RecognizePage(TRecogPage& page, IProgress& progress) {
  // Tables left from an earlier page go first.
  FreePageBuffers();
  m_failureReason = 0;
  m_failureDetail = 0;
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
  // where the page has them, before any pass reads it, measured from the
  // runs the passes read; a page mended is encoded again. The holder's bits
  // are the page's own copy.
  bool encoded = EncodePage(page.bits);
  if (encoded && CleanPage(m_runImage, const_cast<uint8_t*>(page.bits)) != 0)
    encoded = EncodePage(page.bits);
  // As the imaging library reads the stored resolution, so that a page
  // scanned at 100 dpi is named so.
  m_failureDpi = page.pageImage->bmiHeader.biXPelsPerMeter / kImagingDpiFactor;
  const bool prepared = encoded && FindStaves();
  if (prepared && page.firstAttempt && StaveTable()->count > 0) {
    TStaveTable& table = *StaveTable();
    // The staves' own drift misleads on a page turned by more than a
    // degree or two, where the trace jumps between neighbouring lines,
    // and stays under its threshold on a page turned by half a degree,
    // which already tilts the barlines of a tall system off their
    // columns. The turn that gathers the page's black into the fewest
    // rows measures both. Measuring it is spared a page whose staves all
    // run level within a unit and keep their height, unless none of them
    // shows lines standing out (the trace of a page turned far crosses
    // from line to line, which may show as either).
    const auto anyStave = [&table](auto test) {
      return std::any_of(table.records, table.records + table.count, test);
    };
    const bool drifting = anyStave([this](const TStaveRecord& stave) {
      return std::abs(stave.drift) >= Unit() ||
             std::abs(StaveHeight(stave.Last()) - StaveHeight(stave.First())) >= Unit();
    });
    if (drifting || table.skew != 0 || !anyStave([this](const TStaveRecord& stave) {
          return LinesStandOut(m_runImage, stave, 4 * Unit());
        }))
      table.skew = LevellingSkew(table, m_runImage.ProjectedSkew(), Width(), Unit());
  }
  const int space = prepared ? TypicalSpace(*StaveTable()) : 0;
  const bool noStaves =
      !prepared || (StaveTable()->count == 0 && (StaveTable()->skew == 0 || !page.firstAttempt));
  if (noStaves) {
    // Without a reason of its own, no staff line was long enough: on a
    // coarse scan because it was too coarse, where lines were seen but
    // never five in a row because they are broken.
    if (m_failureReason == 0) {
      if (Resolution() < kLowestStaveDpi)
        FailPage(kTooCoarse.reason, kTooCoarse.text);
      else if (m_sawLongRuns)
        FailPage(kBrokenLines.reason, kBrokenLines.text);
      else
        m_failureReason = IDS_PAGE_FAILED_NO_STAVES;
    }
  } else if (space > 0 && space < kSmallestEnlargedSpace) {
    FailPage(kTooCoarse.reason, kTooCoarse.text);
  } else if (space > 0 && space < kSmallestReadableSpace && page.firstAttempt &&
             page.scanWidth == 0) {
    // Read again enlarged; should that fail, the resolution is why.
    page.enlargeTo = Resolution() * kReadableSpace / space;
    FailPage(kTooCoarse.reason, kTooCoarse.text);
  } else if ((StaveTable()->skew == 0 || !page.firstAttempt) &&
             std::none_of(StaveTable()->records, StaveTable()->records + StaveTable()->count,
                          [this](const TStaveRecord& stave) {
                            return LinesStandOut(m_runImage, stave, 4 * Unit());
                          })) {
    // What looked like staves is the dark of a picture (a turned page is
    // looked at once levelled).
    m_failureReason = IDS_PAGE_FAILED_NO_STAVES;
  } else {
    TStaveTable& table = *StaveTable();
    m_lastStaveCount = table.count;
    if (table.skew != 0 && page.firstAttempt) {
      page.skew = table.skew;
    } else {
      m_builder->BeginPage(page.fileName, page.pageNumber, format, Resolution(),
                           {page.scanWidth, page.enlargedWidth}, &page.asRead);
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
          if (m_recogOptions.IsSet(nv::opt::kRecogOssias))
            RecognizeOssias(table, barlines, page, progress);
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

void CRecogEngine::RecognizeOssias(TStaveTable& table, TBarlineTable& barlines, TRecogPage&,
                                   IProgress&) {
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
        row[1] = {static_cast<int16_t>(record.right - 2 * Unit()), 0,
                  static_cast<int16_t>(record.right), 0, 0};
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

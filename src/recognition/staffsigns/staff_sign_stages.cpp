// The staff-sign stages of the symbol pass: clefs, key and time signatures,
// their changes inside the staves, and guitar chord frames: each stage
// measures its zone and hands it to its recogniser.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "recognition/control/barline_table.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/staffsigns/clef_search.h"
#include "recognition/staffsigns/key_signature_search.h"
#include "recognition/staffsigns/sign_changes.h"
#include "recognition/staffsigns/stave_zone_scan.h"
#include "recognition/staffsigns/time_signature_search.h"

using namespace nv::recognition;

int CRecogEngine::RecognizeClef(TSignRecord&, TShortRect* box, const TStaveRecord& stave, int) {
  return CClefSearch(*this, stave).RecognizeClef(box);
}

int CRecogEngine::RecognizeKeySignature(int firstLevel, int clef, TShortRect* keyRecord,
                                        TSymbolPassBuffers&) {
  const TStaveTable* table = StaveTable();
  if (!table || table->current < 0 || table->current >= table->count) return 0;
  // The walk stops where a time signature begins.
  const auto timeCheck = [](const CRecogEngine& engine, const TStaveRecord& stave,
                            const TShortRect& box) {
    return CTimeSignatureSearch(engine, stave).CheckTimeSignature(box);
  };
  return CKeySignatureSearch(*this, table->records[table->current], timeCheck)
      .RecognizeKeySignature(firstLevel, clef, keyRecord);
}

namespace {

// Where the measure content starts when a stave has no time signature:
// after the key's last accidental, else after the clef (stored negated).
TShortRect ContentStart(const TSignLevel& level, int s) {
  const TSignRecord& record = level.records[s];
  const int n = level.keys[s] > 0 ? level.keys[s] & 0xff : 0;
  const int x = n > 0 && n <= 7 ? record.key[n - 1].right : -record.clef.right;
  TShortRect start = record.Time();
  start.left = start.right = static_cast<int16_t>(x);
  return start;
}

// The halves a system's staves read of digits not both read: of each, the
// value most staves read (0 where none read it).
TUnreadDigits MostReadHalves(const std::vector<TUnreadDigits>& unread) {
  std::map<int, int> numerators, denominators;
  for (const TUnreadDigits& d : unread) {
    if (!d.seen) continue;
    if (d.numerator != 0) ++numerators[d.numerator];
    if (d.denominator != 0) ++denominators[d.denominator];
  }
  const auto most = [](const std::map<int, int>& counts) {
    int best = 0, n = 0;
    for (const auto& [value, count] : counts)
      if (count > n) best = value, n = count;
    return best;
  };
  return {true, most(numerators), most(denominators)};
}

}  // namespace

int CRecogEngine::RecognizeTimeSignatures(int flag, TSymbolPassBuffers&, TSignLevel& level,
                                          const TStaveTable& table) {
  if (!m_builder) return 1;
  CScoreBuilder& builder = *m_builder;
  const int u = Unit();
  builder.ResetCursor(0);
  while (builder.SeekSystem(0, CScoreBuilder::kNextIndex)) {
    std::vector<int> staves, codes;
    std::vector<TUnreadDigits> unread;
    std::map<int, TShortRect> unreadBoxes;
    while (builder.SeekStaff(0, CScoreBuilder::kNextIndex)) {
      const int s = builder.GetCursorStaveIndex(0);
      if (s < 0 || s >= table.count || s >= kSignSlots) continue;
      staves.push_back(s);
      TSignRecord& record = level.records[s];
      int code = level.times[s];
      TUnreadDigits digitsUnread;
      if (flag == 1) {
        int n = level.keys[s] & 0xff;
        if (n > 7) n = 0;
        const TShortRect start = n > 0 ? record.key[n - 1] : record.clef;
        TShortRect box = start;
        code =
            CTimeSignatureSearch(*this, table.records[s]).ReadTimeSignatureBox(&box, &digitsUnread);
        record.Time() = code != 0 ? box : start;
        if (digitsUnread.seen) unreadBoxes[s] = box;
      }
      codes.push_back(code);
      unread.push_back(digitsUnread);
    }
    if (staves.empty()) continue;
    const TTimeVote vote = VoteTimeSignature(codes);
    int kept = 0;
    if (vote.code != 0) {
      if (vote.symbol) {
        // The symbol must show at every stave within the found boxes.
        TShortRect all;
        bool any = false;
        for (size_t i = 0; i < staves.size(); ++i)
          if (codes[i] == vote.code) {
            const TShortRect& box = level.records[staves[i]].Time();
            if (!any)
              all = box;
            else
              TShortRect::Union(&all, all, box);
            any = true;
          }
        all.left = static_cast<int16_t>(all.left - 2 * u);
        all.right = static_cast<int16_t>(all.right + 2 * u);
        for (size_t i = 0; i < staves.size(); ++i) {
          const CTimeSignatureSearch search(*this, table.records[staves[i]]);
          int32_t values[6] = {all.left, 0, 0, 0, 0, 0};
          TStaveTableRef::GetStaffLinesAt(values, table.records[staves[i]]);
          const int lines[5] = {values[1], values[2], values[3], values[4], values[5]};
          TShortRect at;
          at.Set(all.left, lines[0] - 2 * u, all.right, lines[4] + 2 * u);
          const bool there = vote.code == kAllaBreve ? search.VerifyAllaBreve(at, lines)
                                                     : search.VerifyCommonTime(at, lines);
          if (!there) codes[i] = 0;
        }
      }
      for (int c : codes) kept += c != 0 ? 1 : 0;
    }
    const int count = static_cast<int>(staves.size());
    if (vote.code == 0 || !EnoughStavesKeepTime(kept, count)) {
      // Digits printed but not read: the bars' contents give the metre once
      // the page is built, rather than the metre of the line before.
      const int unreadCount = static_cast<int>(std::count_if(
          unread.begin(), unread.end(), [](const TUnreadDigits& d) { return d.seen; }));
      const bool markUnread = EnoughStavesKeepTime(unreadCount, count);
      const TUnreadDigits halves = MostReadHalves(unread);
      bool first = true;
      for (size_t i = 0; i < staves.size(); ++i) {
        const int s = staves[i];
        level.times[s] = 0;
        level.records[s].Time() = ContentStart(level, s);
        // Its ink stays on the page and the bar's content starts as if
        // there were none: what was taken for digits may be the line's
        // first chord.
        if (markUnread && unread[i].seen) {
          const TShortRect& box = unreadBoxes[s];
          PageLocalizer().TimeSignatures().AddUnreadDigits(
              first, s, CRect(box.left, box.top, box.right, box.bottom), halves.numerator,
              halves.denominator);
          first = false;
        }
      }
      continue;
    }
    const TShortRect reference =
        level.records[staves[static_cast<size_t>(std::max(vote.reference, 0))]].Time();
    const int numerator = vote.symbol ? 0 : vote.code >> 8,
              denominator = vote.symbol ? vote.code : vote.code & 0xff;
    for (size_t i = 0; i < staves.size(); ++i) {
      const int s = staves[i];
      TShortRect& box = level.records[s].Time();
      if (codes[i] == 0) {
        // The reference's columns between this stave's outer lines.
        int32_t values[6] = {reference.left, 0, 0, 0, 0, 0};
        TStaveTableRef::GetStaffLinesAt(values, table.records[s]);
        box.Set(reference.left, values[1], reference.right, values[5]);
      }
      level.times[s] = static_cast<int16_t>(vote.code);
      PageLocalizer().TimeSignatures().AddDigit(
          i == 0, s, CRect(box.left, box.top, box.right, box.bottom), numerator, denominator);
    }
  }
  return 1;
}

namespace {

// The chord buffer whose 2048-byte slots hold the staves' found-sign lists.
constexpr int kFoundSignBuffer = 8;

// The y of the five lines of a stave at x0 and x1: [0] at x0, [1] at x1.
struct TLinesAt {
  int32_t at[2][6];
  TLinesAt(const TStaveRecord& stave, int x0, int x1) {
    at[0][0] = x0;
    at[1][0] = x1;
    TStaveTableRef::GetStaffLinesAt(at[0], stave);
    TStaveTableRef::GetStaffLinesAt(at[1], stave);
  }
  int Top(int i) const { return at[i][1]; }
  int Bottom(int i) const { return at[i][5]; }
};

}  // namespace

int CRecogEngine::FillZone(const TStaveTable& table, int x0, int x1, bool wholeStave,
                           TStaveZone& zone) const {
  const TStaveRecord& stave = table.records[table.current];
  const TLinesAt own(stave, x0, x1);
  const int H = (own.Bottom(0) + own.Bottom(1) - own.Top(0) - own.Top(1)) >> 1;
  const int h = H >> 1, q = H >> 2;
  const int C = (own.Top(0) + own.Top(1) + own.Bottom(0) + own.Bottom(1)) >> 2;
  const int P = Height();
  const bool hasAbove =
      table.previous >= 0 && table.previous < table.count && table.previous != table.current;
  const bool hasBelow = table.next >= 0 && table.next < table.count && table.next != table.current;
  int A5 = 0, B1 = 0;
  if (hasAbove) {
    const TLinesAt above(table.records[table.previous], x0, x1);
    A5 = (above.Bottom(0) + above.Bottom(1)) >> 1;
  }
  if (hasBelow) {
    const TLinesAt below(table.records[table.next], x0, x1);
    B1 = (below.Top(0) + below.Top(1)) >> 1;
  }
  const int topLine = C - h, bottomLine = C + h;
  // The stave band: half a stave height beyond the outer lines, but no
  // further than a quarter of the way towards a neighbour.
  int top = wholeStave ? std::min(own.Top(0), own.Top(1)) - h : C - H;
  int bottom = wholeStave ? h + std::max(own.Bottom(0), own.Bottom(1)) : C + H;
  if (hasAbove) {
    const int d = topLine - A5;
    top = std::max(top, A5 + (d >> 2));
  } else {
    top = std::max(top, 0);
  }
  if (hasBelow) {
    const int d = B1 - bottomLine;
    bottom = std::min(bottom, bottomLine + (d >> 2));
  } else {
    bottom = std::min(bottom, P);
  }
  zone.stave.Set(x0, top, x1, bottom);
  // Two stave heights above and below, short of a quarter stave height
  // from a neighbour's lines.
  int aboveTop = topLine - 2 * H;
  aboveTop = hasAbove ? std::max(aboveTop, A5 + q) : std::max(aboveTop, 0);
  zone.above.Set(x0, aboveTop, x1, topLine);
  int belowTop = bottomLine, belowBottom = bottomLine + 2 * H;
  if (hasBelow) {
    belowBottom = std::min(belowBottom, B1 - q);
    belowTop = std::min(belowTop, belowBottom);
  } else {
    belowBottom = std::min(belowBottom, P);
  }
  zone.below.Set(x0, belowTop, x1, belowBottom);
  return 1;
}

int CRecogEngine::GetStaveZone(int k, const TStaveTable& table, const TBarlineRow& row,
                               TStaveZone& zone) const {
  if (table.current < 0 || table.current >= table.count || k < 0) return 0;
  const TStaveRecord& stave = table.records[table.current];
  // Zone k lies between barlines k and k + 1 of the row (record 0 is its
  // header): the first from the stave's left end, the last to its right.
  const int barlines = std::max(row.Count() - 1, 0);
  if (k > barlines) return 0;
  const int u = Unit();
  int x0 = stave.left + u;
  if (k > 0) {
    const int p = row[k].right;
    // A barline that closes the stave has no bar after it.
    if (std::abs(stave.right - p) <= stave.lineGap) return 0;
    x0 = p + u;
  }
  if (zone.lead.right > 0) x0 = std::max(x0, zone.lead.right + u);
  const int x1 = k == barlines ? stave.right - u : row[k + 1].left - u;
  if (x1 <= x0) return 0;
  return FillZone(table, x0, x1, false, zone);
}

int CRecogEngine::GetInterStaveZone(const TStaveTable& table, TStaveZone& zone) const {
  if (table.current < 0 || table.current >= table.count) return 0;
  const TStaveRecord& stave = table.records[table.current];
  return FillZone(table, stave.left, stave.right, true, zone);
}

int CRecogEngine::ScanStaveZone(const TStaveTable& table, TSymbolPassBuffers& buffers,
                                const TStaveZone& zone) {
  if (table.current < 0 || table.current >= table.count) return 0;
  // The result list and the three band lists are the work lists 0 to 3.
  for (int i = 0; i < 4; ++i)
    if (buffers.chord[static_cast<size_t>(i)].size() < CColumnList::kMostValues * sizeof(int16_t))
      return 0;
  const auto list = [&](int i) {
    return CColumnList(reinterpret_cast<int16_t*>(buffers.chord[static_cast<size_t>(i)].data()));
  };
  CColumnList result = list(0);
  CColumnList bands[3] = {list(1), list(2), list(3)};
  // Nothing is excluded yet: the pieces of the signs are read by their
  // position after the barline.
  const std::vector<TShortRect> none;
  return CStaveZoneScan(RunImage(), table.records[table.current], Unit())
      .ScanStaveZone(zone, none, none, result, bands);
}

int CRecogEngine::CheckClefChange(const TShortRect& measure, TSymbolPassBuffers& buffers,
                                  int stave) {
  const TStaveTable* table = StaveTable();
  if (!table || stave < 0 || stave >= table->count) return 0;
  // The stave's found-sign list is its slot of the stave zone lists.
  std::vector<uint8_t>& lists = buffers.chord[kFoundSignBuffer];
  int16_t* list = nullptr;
  if ((static_cast<size_t>(stave) + 1) * kZoneListBytes <= lists.size())
    list = reinterpret_cast<int16_t*>(lists.data() + static_cast<size_t>(stave) * kZoneListBytes);
  CClefSearch(*this, table->records[stave])
      .CheckClefChange(measure, stave, PageLocalizer().Clefs(), list,
                       static_cast<int>(kZoneListBytes / 2));
  return 0;
}

int CRecogEngine::RecognizeSignChanges(int stave, int barlineX, TSignLevel& level,
                                       TSymbolPassBuffers&) {
  const TStaveTable* table = StaveTable();
  if (!table || stave < 0 || stave >= table->count || stave >= kSignSlots) return 0;
  const TStaveRecord& record = table->records[stave];
  const TLinesAt at(record, barlineX, barlineX);
  const int u = Unit(), clef = level.clefs[stave] & 0x7f, p = level.keys[stave];
  TSignRecord& signs = level.records[stave];
  // Sign-record entries: 0 the barline, 1 .. 8 the key record (8 doubling
  // as the time-signature slot).
  TShortRect* key = signs.key;
  // The search starts after the barline's own strokes: the last column
  // crossing the stave within a few units (a double barline included).
  int start = barlineX;
  const int height = at.Bottom(0) - at.Top(0), middle = (at.Top(0) + at.Bottom(0)) / 2;
  for (int x = barlineX; x < barlineX + 3 * u + height / 8 && x < Width(); ++x) {
    int top = middle, end = 0;
    // One unit on: the flat matcher looks a unit left of where it starts.
    if (!RunImage().GetColumnRunAt(x, &top, &end) && 4 * (end - top) >= 3 * height)
      start = x + 1 + u;
  }
  signs.clef.Set(start, at.Top(0), start, at.Bottom(0));
  key[0] = signs.clef;
  const CSignChangeSearch naturals(*this, record);
  TShortRect naturalsBox = key[0];
  const int g = naturals.FindCancellingNaturals(clef, p, &naturalsBox);
  if (g > 0) {
    signs.clef = naturalsBox;
    key[0] = naturalsBox;
    key[0].right = static_cast<int16_t>(key[0].right + u);
    naturalsBox.top = static_cast<int16_t>(at.Top(0));
    naturalsBox.bottom = static_cast<int16_t>(at.Bottom(0));
  }
  const int k = CKeySignatureSearch(*this, record).RecognizeKeySignature(0, clef, key);
  const int n = k & 0xff;
  int cancelled = g;
  const int accepted = AcceptKeyChange(k, g, p, [&] {
    // Naturals after a shorter key of the same type.
    TShortRect after = key[n > 0 ? n - 1 : 0];
    cancelled = naturals.FindCancellingNaturals(clef, p, &after);
    if (cancelled > 0) naturalsBox = after;
    return cancelled;
  });
  if (accepted != 0) {
    level.keys[stave] = static_cast<int16_t>(accepted);
    signs.Time() = n > 0 ? key[n - 1] : signs.clef;
    PageLocalizer().KeySignatures().AddKeySignature(stave, (accepted & kKeyFlats) != 0,
                                                    accepted > 0 ? n : 0, key);
    if (cancelled > 0)
      PageLocalizer().Trash().AddRegion(
          stave, CRect(naturalsBox.left, naturalsBox.top, naturalsBox.right, naturalsBox.bottom));
  } else {
    level.keys[stave] = 0;
    signs.Time() = signs.clef;
  }
  // The time signature after them is settled per system later; when there
  // is none, the slot tells where the measure content starts.
  TShortRect time = signs.Time();
  const int t = CTimeSignatureSearch(*this, record).ReadTimeSignatureBox(&time);
  if (t != 0) signs.Time() = time;
  level.times[stave] = static_cast<int16_t>(t);
  if (g > 0) key[0].left = signs.clef.left;
  return accepted != 0 || t != 0 ? 1 : 0;
}

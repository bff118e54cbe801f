/*
 * Unfolds the bars of a part into the sequence in which they are played and maps play time onto
 * that sequence. Build first scans the barlines for jumps and repeats, then walks the bars with
 * UnfoldRange, which hands each repeated section to UnfoldRepeat. A jump replays a stretch by
 * calling UnfoldRange again, so the walk is recursive and visits land in the list in playing
 * order. The done flags keep this recursion finite, and the stop flags tell a nested walk where to
 * break off. The time queries work on the finished list alone.
 */
#include "midi/model/play_order.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "model/score_types.h"

namespace jk = nv::jump_kind;

namespace {

// The passes of one repeated section are kept as bits of a 64-bit word: a
// section is played at most this many times.
constexpr int kMaxPasses = 64;

// The range is tested before the shift, because shifting a 64-bit word by a negative count or by
// 64 and more is undefined.
bool HasPass(uint64_t mask, int pass) {
  return pass >= 0 && pass < kMaxPasses && (mask >> pass & 1) != 0;
}

uint64_t ShiftedLeft(uint64_t value, int count) {
  return count >= kMaxPasses ? 0 : value << count;
}

// Bits 1 .. count - 1.
uint64_t InnerBits(int count) {
  const uint64_t low = count >= kMaxPasses ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  // For count 3, low is 0b111 and the result 0b110, that is passes 1 and 2.
  return low & ~uint64_t{1};
}

// Index of the highest set bit plus one; 0 for no bit.
int PassCount(uint64_t mask) {
  return kMaxPasses - std::countl_zero(mask);
}

int32_t BarLength(const CMidiSystem* bar) {
  return bar ? bar->GetLength() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CMidiPartBars

CMidiPartBars::CMidiPartBars(const CMidiPart& part) {
  // The pointers are collected once and not owned, so bars added to the part or removed from it
  // later are not followed.
  m_bars.reserve(static_cast<size_t>(part.GetSystemCount()));
  for (CMidiSystem* bar = part.GetFirstSystem(); bar; bar = bar->GetNextSystem())
    m_bars.push_back(bar);
}

TPlayBarline CMidiPartBars::GetBarline(int32_t bar, bool start) const {
  // Out of range answers a plain single barline without jumps, so callers may ask without checking
  // the index.
  if (bar < 0 || bar >= GetBarCount()) return {};
  return m_bars[static_cast<size_t>(bar)]->GetPlayBarline(start);
}

CMidiSystem* CMidiPartBars::GetMidiSystem(int32_t bar) const {
  return bar >= 0 && bar < GetBarCount() ? m_bars[static_cast<size_t>(bar)] : nullptr;
}

// ---------------------------------------------------------------------------
// TPlayOrder

int32_t TPlayOrder::IndexOfBar(const CMidiSystem* bar) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (entries[static_cast<size_t>(i)].bar == bar) return i;
  return -1;
}

int32_t TPlayOrder::FindEntryNear(const CMidiSystem* bar, bool forward, bool backward) const {
  const int32_t found = IndexOfBar(bar);
  // A null bar has no neighbours to search, so the answer of IndexOfBar stands for it.
  if (found >= 0 || !bar) return found;
  const CMidiSystem* ahead = forward ? bar->GetNextSystem() : nullptr;
  const CMidiSystem* behind = backward ? bar->GetPreviousSystem() : nullptr;
  while (ahead || behind) {
    // At equal distance the bar ahead wins, because it is tried first.
    if (ahead) {
      if (const int32_t index = IndexOfBar(ahead); index >= 0) return index;
      ahead = ahead->GetNextSystem();
    }
    if (behind) {
      if (const int32_t index = IndexOfBar(behind); index >= 0) return index;
      behind = behind->GetPreviousSystem();
    }
  }
  return -1;
}

int32_t TPlayOrder::EntryAtPlayTime(int32_t playTime) const {
  if (entries.empty()) return -1;
  int64_t start = 0;
  for (int32_t j = 0; j < GetCount(); ++j) {
    // With three bars of length 100 and time 150, the visit at j = 2 starts at 200, so the answer
    // is 1. The max covers a negative time, which already stops at j = 0.
    if (start > playTime) return std::max(j - 1, 0);
    start += BarLength(entries[static_cast<size_t>(j)].bar);
  }
  return GetCount() - 1;
}

int32_t TPlayOrder::PlayTimeOfEntry(int32_t n) const {
  int64_t time = 0;
  for (int32_t i = 0; i < std::min(n, GetCount()); ++i)
    time += BarLength(entries[static_cast<size_t>(i)].bar);
  return SaturateToInt32(time);
}

int32_t TPlayOrder::TotalPlayLength() const {
  if (entries.empty()) return 0;
  // The sum is made in 64 bits and saturated again, since the start of the last visit may already
  // be at the int32 limit.
  return SaturateToInt32(int64_t{PlayTimeOfEntry(GetCount() - 1)} + BarLength(entries.back().bar));
}

CMidiSystem* TPlayOrder::MidiSystemOfEntry(int32_t index) const {
  return index >= 0 && index < GetCount() ? entries[static_cast<size_t>(index)].bar : nullptr;
}

// ---------------------------------------------------------------------------
// CPlayOrder

void CPlayOrder::Build(TPlayOrder& list) {
  // Visits are added behind whatever the list already holds. Scan must run before the walk, which
  // reads the repeat flag and the present jumps, and m_passes must be sized before Append indexes
  // it.
  m_pList = &list;
  list.entries.reserve(100);
  m_present.fill(false);
  m_done.fill(false);
  m_stopAtFine = m_stopAtDaCapo = m_stopAtCoda = m_hasRepeats = false;
  Scan();
  m_passes.assign(static_cast<size_t>(std::max(m_bars.GetBarCount(), 0)), 0);
  UnfoldRange(0, m_bars.GetBarCount() - 1);
  m_pList = nullptr;
}

void CPlayOrder::Append(int32_t bar) {
  int32_t& pass = m_passes[static_cast<size_t>(bar)];
  m_pList->entries.push_back({bar, m_bars.GetMidiSystem(bar), pass});
  ++pass;
}

void CPlayOrder::Scan() {
  const int32_t count = m_bars.GetBarCount();
  const auto mark = [this](const TPlayBarline& barline) {
    for (int k = 1; k < jk::kCount; ++k)
      if (barline.HasJump(k)) m_present[static_cast<size_t>(k)] = true;
  };
  for (int32_t b = 0; b < count; ++b) {
    const TPlayBarline start = Start(b);
    mark(start);
    // A bar's end barline is the next bar's start barline, so the start barlines cover all but the
    // very last one, which is marked after the loop.
    if (start.StartsRepeat() || start.EndsRepeat()) m_hasRepeats = true;
  }
  if (count > 0) mark(End(count - 1));
}

// Answers the first match in stored order. A result equal to the bar count is harmless to
// UnfoldRange, which limits its end to the last bar and then plays nothing.
int32_t CPlayOrder::FindBarWithJump(int jumpKind, bool onStart) const {
  const int32_t count = m_bars.GetBarCount();
  for (int32_t b = 0; b < count; ++b)
    if ((onStart ? Start(b) : End(b)).HasJump(jumpKind)) return b;
  // On the start barlines, the end barline of the last bar stands one past
  // the last bar.
  if (onStart && count > 0 && End(count - 1).HasJump(jumpKind)) return count;
  return -1;
}

// Tells whether bar 0 belongs to a repeated section without a written start: the first repeat sign
// or ending decides. A double repeat both closes and opens; it counts as closing because that is
// tested first.
bool CPlayOrder::StartsInsideRepeat() const {
  for (int32_t b = 0; b < m_bars.GetBarCount(); ++b) {
    const TPlayBarline end = End(b);
    if (end.endingMask != 0 || end.EndsRepeat()) return true;
    if (end.StartsRepeat()) return false;
  }
  return false;
}

bool CPlayOrder::CodaJumpsSettled() const {
  for (int k : {jk::kDaCapoAlCoda, jk::kDalSegnoAlCoda})
    if (m_present[static_cast<size_t>(k)] && !m_done[static_cast<size_t>(k)]) return false;
  return true;
}

bool CPlayOrder::Take(int jumpKind) {
  bool& done = m_done[static_cast<size_t>(jumpKind)];
  if (done) return false;
  done = true;
  return true;
}

void CPlayOrder::UnfoldRange(int32_t start, int32_t end) {
  if (start < 0) return;
  end = std::min(end, m_bars.GetBarCount() - 1);
  // The index is 64 bits wide because UnfoldRepeat may answer INT_MAX, which the loop still
  // increments.
  for (int64_t b = start; b <= end; ++b) {
    const auto bar = static_cast<int32_t>(b);
    if ((bar == 0 && StartsInsideRepeat()) || Start(bar).StartsRepeat()) {
      b = UnfoldRepeat(bar, end);
      continue;
    }
    Append(bar);
    const TPlayBarline e = End(bar);
    // The flag is only read here. Setting it already would make Take refuse inside DoDaCapoAlFine,
    // and nothing would be replayed.
    if (e.HasJump(jk::kDaCapoAlFine) && !m_done[jk::kDaCapoAlFine]) {
      DoDaCapoAlFine();
      return;
    }
    if (e.HasJump(jk::kDalSegnoAlFine) && !m_done[jk::kDalSegnoAlFine]) {
      DoDalSegnoAlFine();
      return;
    }
    // In a part with repeats the other jumps are taken from a bar's second
    // visit on.
    if (m_hasRepeats && m_passes[static_cast<size_t>(bar)] == 1) continue;
    // These three replay a stretch and return, after which the walk goes on with the next bar.
    // They come before the To Coda test, which depends on the al Coda jumps being taken.
    if (e.HasJump(jk::kDaCapoAlSegno)) DoDaCapoAlSegno();
    if (e.HasJump(jk::kDaCapoAlCoda)) DoDaCapoAlCoda();
    if (e.HasJump(jk::kDalSegnoAlCoda)) DoDalSegnoAlCoda();
    if (e.HasJump(jk::kDalSegno) && !m_done[jk::kDalSegno]) {
      DoDalSegno();
      return;
    }
    // Example without repeats: bars 0 to 4, To Coda after bar 1, Da Capo al Coda and the coda sign
    // after bar 3. To Coda is passed over at first, then taken in the replay, giving 0 1 2 3 0 1
    // 4.
    if (e.HasJump(jk::kToCoda) && !m_done[jk::kToCoda] && CodaJumpsSettled()) {
      DoToCoda();
      return;
    }
    if (e.HasJump(jk::kDaCapo) && !m_done[jk::kDaCapo]) {
      // The part is played again up to this bar, and the walk ends there.
      m_done[jk::kDaCapo] = true;
      end = bar;
      // The loop's increment turns this into bar 0.
      b = -1;
    }
  }
}

uint64_t CPlayOrder::ExpandPassMask(const TPassMask& entry, uint64_t nestedBits, int passes) {
  uint64_t result = 0;
  // Going from the highest pass down leaves pass 0 in the lowest bits. Take two passes with a
  // nested repeat of count 2 in pass 0: a bar of every pass becomes 0b101, the nested bar 0b11 and
  // a second ending 0b100. So the nested bar plays alone in the new pass 1.
  for (int n = passes - 1; n >= 0; --n) {
    if (HasPass(nestedBits, n)) {
      // A pass holding a nested repeat becomes k passes: the first plays the
      // whole pass, the others only the nested repeat's bars.
      const int k = std::max(entry.nestedCount, 2);
      result = ShiftedLeft(result, k);
      if (HasPass(entry.mask, n)) result |= 1;
      if (HasPass(entry.nestedMask, n)) result |= InnerBits(k);
    } else {
      result = ShiftedLeft(result, 1);
      if (HasPass(entry.mask, n)) result |= 1;
    }
  }
  return result;
}

int64_t CPlayOrder::UnfoldRepeat(int32_t start, int32_t end) {
  // The section ends at the first bar whose end barline closes an ending or
  // a repeat.
  int32_t last = std::min(end, m_bars.GetBarCount() - 1);
  for (int32_t u = start; u <= last; ++u) {
    const TPlayBarline e = End(u);
    // A barline that closes one ending and opens the next has a nonzero mask and does not end the
    // section, so all adjoining endings stay in it.
    if (e.endingMask == 0 && (e.endsEnding || e.EndsRepeat())) {
      last = u;
      break;
    }
  }
  const int32_t sectionEnd = last;

  int passes = Start(start).repeatCount;
  std::vector<TPassMask> masks;
  masks.reserve(static_cast<size_t>(sectionEnd - start + 1));
  TPassMask current;
  for (int32_t i = start; i <= sectionEnd; ++i) {
    const TPlayBarline b = Start(i);
    // The reset comes before the new mask is read, because one barline can end an ending and start
    // another. Bars after an ending without a successor play in every pass again.
    if (b.endsEnding) current = TPassMask();
    if (b.endingMask != 0) {
      current.mask = b.endingMask;
      if (b.StartsRepeat() && i != start) {
        current.nestedMask = b.endingMask;
        current.nestedCount = b.repeatCount;
      }
      // An ending for a later pass raises the count: mask 0b100 demands three passes even with a
      // repeat count of 2.
      passes = std::max(passes, PassCount(b.endingMask));
    }
    masks.push_back(current);
  }
  passes = std::clamp(passes, 0, kMaxPasses);
  uint64_t nestedBits = 0;
  for (const TPassMask& m : masks) nestedBits |= m.nestedMask;
  // The nested passes of all bars must be known before any mask is stretched. This step also cuts
  // the "every pass" mask down to the real passes, on which the last-pass test below relies.
  for (TPassMask& m : masks) m.mask = passes > 0 ? ExpandPassMask(m, nestedBits, passes) : 0;
  for (const TPassMask& m : masks) passes = std::max(passes, PassCount(m.mask));

  const auto maskOf = [&](int32_t u) -> const TPassMask* {
    return u >= start && u <= sectionEnd ? &masks[static_cast<size_t>(u - start)] : nullptr;
  };
  for (int p = 0; p < passes; ++p) {
    for (int32_t u = start; u <= sectionEnd; ++u) {
      const TPassMask* entry = maskOf(u);
      if (!entry || !HasPass(entry->mask, p)) continue;
      Append(u);
      const TPlayBarline e = End(u);
      // Answering `end` makes the calling walk finish, as its next index lies beyond its range.
      if ((m_stopAtFine && e.HasJump(jk::kFine)) || (m_stopAtDaCapo && e.HasJump(jk::kDaCapo)) ||
          (m_stopAtCoda && e.HasJump(jk::kCoda)))
        return end;
      if (e.HasJump(jk::kToCoda) && !m_done[jk::kToCoda] && CodaJumpsSettled()) {
        const int32_t coda = FindBarWithJump(jk::kCoda, true);
        m_done[jk::kToCoda] = true;
        if (coda >= start && coda < sectionEnd) {
          // The coda lies inside the section: this pass goes on there, and
          // the bar before the coda takes the jumps of this barline (none
          // when the coda is the section's first bar).
          u = coda - 1;
        } else {
          // While m_stopAtCoda is set, the method that started the replay lets its own caller
          // continue, so the coda must not be unfolded here as well.
          if (!m_stopAtCoda && coda >= 0) UnfoldRange(coda, m_bars.GetBarCount() - 1);
          return INT_MAX;
        }
      }
      // Looked up again because the coda jump may have moved u, possibly to the bar before the
      // section, where there is no mask.
      const TPassMask* own = maskOf(u);
      if (own && PassCount(own->mask) - 1 == p) {
        // The last pass in which the bar plays takes its jumps.
        if (e.HasJump(jk::kDaCapoAlSegno)) DoDaCapoAlSegno();
        if (e.HasJump(jk::kDaCapoAlCoda))
          if (const int32_t r = DoDaCapoAlCoda(); r >= 0) u = r;
        if (e.HasJump(jk::kDalSegnoAlCoda))
          if (const int32_t r = DoDalSegnoAlCoda(); r >= 0) u = r;
        if (e.HasJump(jk::kDaCapoAlFine) && !m_done[jk::kDaCapoAlFine]) {
          DoDaCapoAlFine();
          return INT_MAX;
        }
        if (e.HasJump(jk::kDalSegnoAlFine) && !m_done[jk::kDalSegnoAlFine]) {
          DoDalSegnoAlFine();
          return INT_MAX;
        }
        if (e.HasJump(jk::kDalSegno) && !m_done[jk::kDalSegno]) {
          const int32_t segno = FindBarWithJump(jk::kSegno, true);
          m_done[jk::kDalSegno] = true;
          // A segno outside the section, or none at all, ends this walk; one inside continues the
          // same pass from there.
          if (segno < start || segno >= sectionEnd) {
            if (segno >= 0) UnfoldRange(segno, m_bars.GetBarCount() - 1);
            return INT_MAX;
          }
          u = segno - 1;
        }
        if (e.HasJump(jk::kDaCapo) && !m_done[jk::kDaCapo]) {
          m_stopAtDaCapo = true;
          m_done[jk::kDaCapo] = true;
          // The done flag is set first so that the replay does not take this jump again, and the
          // stop flag cuts a repeated section at this sign.
          UnfoldRange(0, u);
          m_stopAtDaCapo = false;
        }
      }
      if (u == end) break;
    }
  }
  return sectionEnd;
}

int32_t CPlayOrder::DoDaCapoAlCoda() {
  if (!Take(jk::kDaCapoAlCoda)) return -1;
  const int32_t coda = FindBarWithJump(jk::kCoda, false);
  if (coda < 0) return -1;
  // The flag holds only during the replay; left set, it would keep a later To Coda from going on
  // to the coda.
  m_stopAtCoda = true;
  UnfoldRange(0, coda);
  m_stopAtCoda = false;
  return coda;
}

int32_t CPlayOrder::DoDalSegnoAlCoda() {
  if (!Take(jk::kDalSegnoAlCoda)) return -1;
  const int32_t coda = FindBarWithJump(jk::kCoda, false);
  const int32_t segno = FindBarWithJump(jk::kSegno, true);
  // The jump counts as taken even when a sign is missing, so it no longer holds back To Coda.
  if (coda < 0 || segno < 0) return -1;
  m_stopAtCoda = true;
  UnfoldRange(segno, coda);
  m_stopAtCoda = false;
  return coda;
}

void CPlayOrder::DoDaCapoAlSegno() {
  if (!Take(jk::kDaCapoAlSegno)) return;
  // The sign is sought on end barlines, so the replay stops with the bar just before the segno.
  if (const int32_t segno = FindBarWithJump(jk::kSegno, false); segno >= 0) UnfoldRange(0, segno);
}

void CPlayOrder::DoDaCapoAlFine() {
  if (!Take(jk::kDaCapoAlFine)) return;
  const int32_t fine = FindBarWithJump(jk::kFine, false);
  if (fine < 0) return;
  // From here on every repeated section stops at a Fine.
  m_stopAtFine = true;
  UnfoldRange(0, fine);
}

void CPlayOrder::DoDalSegnoAlFine() {
  if (!Take(jk::kDalSegnoAlFine)) return;
  const int32_t segno = FindBarWithJump(jk::kSegno, true);
  if (segno < 0) return;
  const int32_t fine = FindBarWithJump(jk::kFine, false);
  if (fine < 0) return;
  // The flag stays set until the next Build, since the walk that took this jump ends after it.
  m_stopAtFine = true;
  UnfoldRange(segno, fine);
}

void CPlayOrder::DoDalSegno() {
  if (!Take(jk::kDalSegno)) return;
  if (const int32_t segno = FindBarWithJump(jk::kSegno, true); segno >= 0)
    UnfoldRange(segno, m_bars.GetBarCount() - 1);
}

void CPlayOrder::DoToCoda() {
  if (!CodaJumpsSettled()) return;
  m_done[jk::kToCoda] = true;
  const int32_t coda = FindBarWithJump(jk::kCoda, true);
  if (!m_stopAtCoda && coda >= 0) UnfoldRange(coda, m_bars.GetBarCount() - 1);
}

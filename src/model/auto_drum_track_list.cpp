/*
 * Keeps a plan of drum styles over the measures of a piece. Editing methods change m_entries, sort
 * where the order may have changed, and then call Normalize, which settles overlaps, merges
 * neighbours of one style and fills gaps with silent entries. The current entry is held as an
 * index, which Normalize does not adjust, so edits of the current entry set it again afterwards.
 * Only named entries are written and compared, since silence can be rebuilt from the gaps.
 */
#include "model/auto_drum_track_list.h"

#include <algorithm>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

// Files from this version on store a list of entries; from the single-style
// version up to it one style name; older files no plan.
// Smallest stored entry: two u32 and an empty counted string.
constexpr int32_t kMinStoredEntry = 4 + 4 + 2;

using Entry = TAutoDrumTrackEntry;

Entry MakeEntry(int32_t first, int32_t last, std::string_view style = {}) {
  Entry e;
  e.SetName(style);
  e.firstMeasure = first;
  e.lastMeasure = last;
  return e;
}

// The sort is stable so that, of two entries with the same first measure, the one added later
// stays second. ResolveNeighbours then empties the first, and the newer one wins.
void SortByFirstMeasure(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.firstMeasure < b.firstMeasure; });
}

// One pass over neighbouring pairs: the earlier of two overlapping entries
// yields, and an entry followed right away by the same style hands its range
// to that one. Answers whether anything changed.
bool ResolveNeighbours(std::vector<Entry>& entries) {
  bool changed = false;
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    Entry& a = entries[i];
    Entry& b = entries[i + 1];
    // 0..9 before 5..12 becomes 0..4. An entry reaching past the next one loses its tail as well:
    // 0..20 before 5..8 also becomes 0..4, and 9..20 is not given back to it.
    if (a.lastMeasure >= b.firstMeasure) {
      a.lastMeasure = b.firstMeasure - 1;
      changed = true;
    }
    // Widened to 64 bits so that adding 1 to an open end cannot overflow. With one style on 0..3
    // and 4..7, the second becomes 0..7 and the first 0..-1, an empty range that Normalize
    // removes.
    if (a.styleName == b.styleName && int64_t{a.lastMeasure} + 1 == b.firstMeasure) {
      b.firstMeasure = a.firstMeasure;
      a.lastMeasure = a.firstMeasure - 1;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void TAutoDrumTrackEntry::Clear() {
  styleName.clear();
  pattern.clear();
}

int CAutoDrumTrackList::CountNamedEntries() const {
  return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                        [](const Entry& e) { return !e.IsSilent(); }));
}

// Normalize fills the empty list with a single silent entry from measure 0 to the open end.
void CAutoDrumTrackList::Reset() {
  m_entries.clear();
  Normalize(false);
}

// The last entry is ended first to make room. On an all-silent plan, adding 4..7 yields silence
// 0..3, the style on 4..7 and silence from 8 on.
void CAutoDrumTrackList::AddEntry(std::string_view style, int32_t first, int32_t last) {
  if (!m_entries.empty()) m_entries.back().lastMeasure = first - 1;
  m_entries.push_back(MakeEntry(first, last, style));
  SortByFirstMeasure(m_entries);
  Normalize(!style.empty());
}

void CAutoDrumTrackList::AddOpenEntry(std::string_view style, int32_t first) {
  m_entries.push_back(MakeEntry(first, Entry::kOpenEnd, style));
  SortByFirstMeasure(m_entries);
  // An empty style must survive the first pass, or it would be dropped before it could cut the
  // entry it overlaps.
  Normalize(!style.empty());
}

// With dropSilent false, silent entries take part in the first pass: silence added from 4 cuts a
// style on 0..9 to 0..3. Later passes drop them, and the filling below puts the silence back.
void CAutoDrumTrackList::Normalize(bool dropSilent) {
  // Measures below 0 do not exist; removing such entries first also keeps
  // the arithmetic below inside int32.
  for (bool changed = true; changed; dropSilent = true) {
    std::erase_if(m_entries, [&](const Entry& e) {
      return e.firstMeasure < 0 || (dropSilent && e.IsSilent());
    });
    changed = ResolveNeighbours(m_entries);
    // Removing an empty entry can bring two entries of the same style
    // together, so it counts as a change: they merge on the next pass.
    if (std::erase_if(m_entries, [](const Entry& e) { return e.lastMeasure < e.firstMeasure; }))
      changed = true;
  }

  // Fill the gaps with silence, from measure 0 to the end of the piece.
  std::vector<Entry> filled;
  // Held in 64 bits because it becomes one past the open end after an open-ended entry; the test
  // after the loop then adds no tail.
  int64_t next = 0;  // first measure not yet covered
  for (Entry& e : m_entries) {
    if (e.firstMeasure > next)
      filled.push_back(MakeEntry(static_cast<int32_t>(next), e.firstMeasure - 1));
    next = int64_t{e.lastMeasure} + 1;
    filled.push_back(std::move(e));
  }
  if (next <= Entry::kOpenEnd)
    filled.push_back(MakeEntry(static_cast<int32_t>(next), Entry::kOpenEnd));
  SortByFirstMeasure(filled);
  m_entries = std::move(filled);
}

// An index out of range selects nothing, stored as -1.
void CAutoDrumTrackList::SetCurrent(int index) {
  m_current = index >= 0 && index < Count() ? index : -1;
}

// The pointer goes into m_entries and must not be used after Normalize, which replaces the vector.
TAutoDrumTrackEntry* CAutoDrumTrackList::Current() {
  return m_current >= 0 && m_current < Count() ? &m_entries[static_cast<size_t>(m_current)]
                                               : nullptr;
}

const TAutoDrumTrackEntry* CAutoDrumTrackList::GetCurrentEntry() const {
  return const_cast<CAutoDrumTrackList*>(this)->Current();
}

void CAutoDrumTrackList::ClearCurrent() {
  Entry* current = Current();
  if (!current) return;
  // Clearing the silence at the end lets the entry before it run on: a style on 4..7 followed by
  // silence from 8 becomes open-ended.
  if (current->IsSilent() && current->IsOpenEnded() && m_current > 0)
    m_entries[static_cast<size_t>(m_current - 1)].lastMeasure = Entry::kOpenEnd;
  current->Clear();
  Normalize(true);
  // The same index now selects whatever moved into the place, or the last entry when the list got
  // shorter.
  SetCurrent(std::min(m_current, Count() - 1));
}

bool CAutoDrumTrackList::SwapWithPrevious() {
  if (!Current() || m_current == 0) return false;
  SwapCurrentWith(m_current - 1);
  return true;
}

bool CAutoDrumTrackList::SwapWithNext() {
  if (!Current() || IsCurrentLast()) return false;
  SwapCurrentWith(m_current + 1);
  return true;
}

// Swapping the ranges and then the whole entries leaves each range in its place and exchanges the
// rest. A on 0..3 and B on 4..7 become B on 0..3 and A on 4..7, and movedTo is 4, where A now
// starts.
void CAutoDrumTrackList::SwapCurrentWith(int neighbour) {
  Entry& current = m_entries[static_cast<size_t>(m_current)];
  Entry& other = m_entries[static_cast<size_t>(neighbour)];
  const int32_t movedTo = other.firstMeasure;
  std::swap(current.firstMeasure, other.firstMeasure);
  std::swap(current.lastMeasure, other.lastMeasure);
  std::swap(current, other);  // the list stays sorted by first measure
  Normalize(false);
  // Silent neighbours may have merged: find the moved entry by its range.
  SetCurrentCovering(movedTo);
}

// Falls back to the last entry when none covers the measure.
void CAutoDrumTrackList::SetCurrentCovering(int32_t measure) {
  auto covering = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
    return e.firstMeasure <= measure && measure <= e.lastMeasure;
  });
  SetCurrent(covering == m_entries.end() ? Count() - 1
                                         : static_cast<int>(covering - m_entries.begin()));
}

// Silence may be overrun, but the nearest named entry before keeps at least its first measure: for
// one on 4..7 the limit is 5.
int32_t CAutoDrumTrackList::GetBeginLimit() const {
  for (int i = m_current - 1; i >= 0; --i) {
    const Entry& e = m_entries[static_cast<size_t>(i)];
    if (!e.IsSilent()) return e.firstMeasure + 1;
  }
  return 0;
}

// The mirror of GetBeginLimit: the next named entry keeps at least its last measure, so one on
// 8..11 gives 10. An open-ended entry on the way can shrink without limit, hence kEndLimit.
int32_t CAutoDrumTrackList::GetEndLimit() const {
  const Entry* current = GetCurrentEntry();
  if (!current) return kEndLimit;
  if (current->IsOpenEnded()) return kEndLimit;
  for (int i = m_current + 1; i < Count(); ++i) {
    const Entry& e = m_entries[static_cast<size_t>(i)];
    if (e.IsOpenEnded()) return kEndLimit;
    if (!e.IsSilent()) return e.lastMeasure - 1;
  }
  return current->lastMeasure;
}

void CAutoDrumTrackList::SetCurrentFirstMeasure(int32_t first) {
  Entry* current = Current();
  if (!current || first < 0) return;
  current->firstMeasure = first;
  // A start beyond the old end leaves an entry one measure long.
  if (current->lastMeasure < first) current->lastMeasure = first;
  if (m_current + 1 < Count()) {
    Entry& next = m_entries[static_cast<size_t>(m_current + 1)];
    // Two entries starting together would cost the current one its whole range. With 0..3 and
    // 4..7, a new start of 4 gives 4..4 and 5..7.
    if (next.firstMeasure == first) ++next.firstMeasure;
  }
  SortByFirstMeasure(m_entries);
  Normalize(true);
  SetCurrentCovering(first);
}

void CAutoDrumTrackList::SetCurrentLastMeasure(int32_t last) {
  Entry* current = Current();
  if (!current || last < current->firstMeasure) return;
  // Only growth pushes the next entry on, since the earlier of two overlapping entries would
  // otherwise be cut back: with 0..3 and 4..7, a new end of 5 gives 6..7. After shrinking,
  // Normalize fills the gap with silence.
  const bool grew = last > current->lastMeasure;
  current->lastMeasure = last;
  if (grew && m_current + 1 < Count())
    m_entries[static_cast<size_t>(m_current + 1)].firstMeasure = last + 1;
  Normalize(true);
  SetCurrent(std::min(m_current, Count() - 1));
}

void CAutoDrumTrackList::Write(CVazWriter& writer) const {
  // The count must match the entries the loop writes, because Read takes exactly that many.
  writer.WriteU16(static_cast<uint16_t>(CountNamedEntries()));
  for (const Entry& e : m_entries) {
    if (e.IsSilent()) continue;
    writer.WriteI32(e.firstMeasure);
    writer.WriteI32(e.lastMeasure);
    writer.WriteStdString(e.styleName);
  }
}

void CAutoDrumTrackList::Read(CVazReader& reader) {
  m_entries.clear();
  const uint16_t version = reader.GetVersion();
  if (version >= vaz::kDrumPlanEntryList) {
    const uint16_t count = reader.ReadU16();
    // The count is checked against the smallest size an entry can have before any is read.
    reader.CheckCount(count, kMinStoredEntry);
    for (int i = 0; i < count && !reader.Failed(); ++i) {
      Entry e;
      e.firstMeasure = reader.ReadI32();
      e.lastMeasure = reader.ReadI32();
      e.styleName = reader.ReadStdString();
      // The writer never stores silent entries.
      if (!e.IsSilent()) m_entries.push_back(std::move(e));
    }
    // A list that broke off is dropped whole, not kept in part; Normalize then leaves a plan of
    // silence.
    if (reader.Failed()) m_entries.clear();
    SortByFirstMeasure(m_entries);
    Normalize(true);
  } else if (version >= vaz::kDrumPlanSingleStyle) {
    const std::string style = reader.ReadStdString();
    Reset();
    // The one style runs from kSingleStyleFirstMeasure to the open end, with silence before it if
    // that is above 0.
    if (!style.empty() && !reader.Failed()) AddOpenEntry(style, kSingleStyleFirstMeasure);
  } else {
    Reset();
  }
}

// Two plans are equal when their named entries agree in range and style, in order; the pattern and
// the current index do not count.
bool CAutoDrumTrackList::operator==(const CAutoDrumTrackList& other) const {
  auto named = [](const std::vector<Entry>& entries) {
    std::vector<const Entry*> out;
    for (const Entry& e : entries)
      if (!e.IsSilent()) out.push_back(&e);
    return out;
  };
  const auto mine = named(m_entries);
  const auto theirs = named(other.m_entries);
  return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                    [](const Entry* a, const Entry* b) {
                      return a->firstMeasure == b->firstMeasure &&
                             a->lastMeasure == b->lastMeasure && a->styleName == b->styleName;
                    });
}

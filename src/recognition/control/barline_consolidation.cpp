// The barlines of a system made to agree across its staves, close strokes
// combined into one barline with a kind (double, final, repeats), and each
// barline inserted into the page score through the score builder.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "notation/legacy_barline_kind.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"

using namespace nv::recognition;

namespace {

// A run of consecutive rows in the barline table: the staves first to first + count - 1 form one
// system.
struct TSystemRows {
  int first = 0;
  int count = 0;
};

// Barline codes of the forms on the page.
constexpr uint8_t kCodePlain = 128;
constexpr uint8_t kCodeSingle = 129;
// Also the code that PairCode gives to an undotted thick-thick pair and to a narrow thin-thin pair
// that lacks dots on either stroke.
constexpr uint8_t kCodeThickThin = 131;
constexpr uint8_t kCodeThinThick = 132;
constexpr uint8_t kCodeLeftRepeat = 136;
constexpr uint8_t kCodeThickThickLeftRepeat = 143;
constexpr uint8_t kCodeRightRepeat = 137;
constexpr uint8_t kCodeThickThickRightRepeat = 144;
constexpr uint8_t kCodeThinThinRepeats = 139;
constexpr uint8_t kCodeThinThickThin = 140;
constexpr uint8_t kCodeThickThickRepeats = 145;

// Closes the hole by shifting the later records one slot left. Slot 0 carries no stroke, so a row
// with count 1 is empty and an index below 1 is ignored.
void RemoveRecord(TBarlineRow& row, int i) {
  const int count = std::min(row.Count(), kBarlineRecordsPerRow);
  if (i < 1 || i >= count) return;
  std::copy(row.records + i + 1, row.records + count, row.records + i);
  row.SetCount(count - 1);
}

// Opens slot i by shifting the tail right; i equal to the count appends. A full row is left as it
// was and false is returned. The record must not be a reference into this row, since the shift
// would change it before it is stored.
bool InsertRecord(TBarlineRow& row, int i, const TBarlineRecord& record) {
  const int count = std::max(1, row.Count());
  if (count >= kBarlineRecordsPerRow || i < 1 || i > count) return false;
  std::copy_backward(row.records + i, row.records + count, row.records + count + 1);
  row[i] = record;
  row.SetCount(count + 1);
  return true;
}

bool IsThin(const TBarlineRecord& r) {
  return (r.flags & kBarlineThin) != 0;
}
bool IsThick(const TBarlineRecord& r) {
  return (r.flags & kBarlineThick) != 0;
}
bool HasDots(const TBarlineRecord& r) {
  return (r.flags & kBarlineRepeatDots) != 0;
}

// The code of a close pair; 0 for a pattern the table does not name.
uint8_t PairCode(const TBarlineRecord& a, const TBarlineRecord& b, int unit) {
  // The dots that matter are those of the thin stroke, on the outer side of the pair.
  if (IsThick(a) && IsThin(b)) return HasDots(b) ? kCodeLeftRepeat : kCodeThickThin;
  if (IsThin(a) && IsThick(b)) return HasDots(a) ? kCodeRightRepeat : kCodeThinThick;
  if (IsThick(a) && IsThick(b)) {
    if (HasDots(a) && HasDots(b)) return kCodeThickThickRepeats;
    if (HasDots(b)) return kCodeThickThickLeftRepeat;
    if (HasDots(a)) return kCodeThickThickRightRepeat;
    return kCodeThickThin;
  }
  // The white between two thin strokes must stay under 4.5 units: with unit 4, 17 pixels pass and
  // 18 do not. A wider pair falls through to 0, which the caller turns into a plain barline.
  if (IsThin(a) && IsThin(b) && 2 * (b.left - a.right) < 9 * unit)
    return HasDots(a) && HasDots(b) ? kCodeThinThinRepeats : kCodeThickThin;
  return 0;
}

// Takes the systems from the builder when it has any, and otherwise from the joined flags of the
// stave table. Walking the builder moves its cursor, so a caller has to seek again afterwards.
std::vector<TSystemRows> SystemsOf(const TStaveTable& table, const CScoreBuilder* builder) {
  std::vector<TSystemRows> systems;
  if (builder && builder->GetSystemCount() > 0) {
    CScoreBuilder& walker = const_cast<CScoreBuilder&>(*builder);
    for (int sys = 0; walker.SeekSystem(0, sys); ++sys) {
      const TBuilderSystem* system = walker.GetCursorSystem(0);
      if (system && !system->staves.empty())
        systems.push_back(
            {system->staves.front()->staveIndex, static_cast<int>(system->staves.size())});
    }
    return systems;
  }
  const int staves = std::clamp(table.count, 0, kMaxStaves);
  // Each system runs on while its last stave is joined to the next. With three staves of which
  // only the first is joined, the result is {0, 2} and {2, 1}.
  for (int s = 0; s < staves;) {
    int end = s + 1;
    while (end < staves && (table.records[end - 1].systemFlags & kJoinedToNext)) ++end;
    systems.push_back({s, end - s});
    s = end;
  }
  return systems;
}

// Whether the stave's last barline stands at its right end (within a staff
// space); where it does not, the staff lines run on past the last bar.
bool RowReachesStaveEnd(const TBarlineRow& row, const TBuilderStaff& staff) {
  if (row.Count() < 2) return false;
  return row[row.Count() - 1].right >= staff.rect.right - staff.Height() / 4;
}

}  // namespace

// Goes through each system column by column, where column i is record i of every row. A column is
// dropped, filled in or kept, then the rows are cut to one length and their flags put to a vote.
// ConsolidateBarlines relies on this when it reads the same index on different staves.
bool CRecogEngine::AlignSystemBarlines(const CScoreBuilder* builder) {
  if (!m_staveTable || !m_barlines) return true;
  const int unit = m_unit;
  int tolerance = 5 * unit;
  for (const TSystemRows& system : SystemsOf(*m_staveTable, builder)) {
    const int n = system.count, first = system.first;
    if (n < 1 || first < 0 || first + n > kMaxStaves) continue;
    // Tall systems get more slack: 8 staves give 8 / 2 + 8 / 4 = 6 units instead of 5.
    tolerance = std::max(tolerance, unit * (n / 2 + n / 4));
    // Slightly more than half of the staves in larger systems: 4 staves need 2, 8 need 5. For 2
    // staves this gives 1, but the test below still asks for two aligned staves.
    const int quorum = (n / 4 + n) / 2;
    auto rowOf = [&](int k) -> TBarlineRow& { return m_barlines->rows[first + k]; };
    auto largestCount = [&] {
      int largest = 1;
      for (int k = 0; k < n; ++k)
        largest = std::max(largest, std::min(rowOf(k).Count(), kBarlineRecordsPerRow));
      return largest;
    };
    int largest = largestCount();
    // The index moves on only when a column is kept, because a removal brings the next records
    // into the same slot. The row that supplied minLeft is within tolerance of itself, so each
    // dropped column shortens at least one row and the loop ends.
    for (int i = 1; i < largest;) {
      int minLeft = INT_MAX, dMin = INT_MAX, gapSum = 0, aligned = 0;
      for (int k = 0; k < n; ++k) {
        const TBarlineRow& row = rowOf(k);
        if (i >= row.Count()) continue;
        minLeft = std::min(minLeft, static_cast<int>(row[i].left));
        if (i >= 2) {
          dMin = std::min(dMin, std::abs(row[i - 1].left - minLeft));
          gapSum += row[i].left - row[i - 1].right;
        }
      }
      // About half the mean white gap before this column; the test below doubles it again. Two
      // staves with gaps 20 and 22 give (42 + 3) / 2 = 22, then 22 / 2 = 11.
      const int meanGap = ((gapSum + n + 1) / 2) / n;
      auto within = [&](const TBarlineRow& row) {
        return i < row.Count() && std::abs(row[i].left - minLeft) <= tolerance;
      };
      bool someShort = false;
      for (int k = 0; k < n; ++k) {
        aligned += within(rowOf(k));
        someShort |= rowOf(k).Count() <= i;
      }
      // Besides columns with too few aligned staves, this drops one that stands within tolerance
      // of the previous column on some stave although the mean gap is wide, a sign that the rows
      // are out of step.
      if (aligned < quorum || (n >= 2 && aligned < 2) ||
          (dMin < tolerance && 2 * meanGap > tolerance)) {
        // Only the aligned records go. A stave whose record stands farther right keeps it for the
        // next pass over the same index.
        for (int k = 0; k < n; ++k)
          if (within(rowOf(k))) RemoveRecord(rowOf(k), i);
        largest = largestCount();
        continue;
      }
      if (aligned < n || minLeft <= 0) {
        // Filling in needs a stave that has run out of records. If all rows reach this column, the
        // ones that deviate are kept as they are.
        if (minLeft != 0 && someShort) {
          for (int k = 0; k < n; ++k) {
            TBarlineRow& row = rowOf(k);
            if (within(row)) continue;
            TBarlineRecord record = row[i];
            // The new stroke stands at the leftmost position of the column and is one unit wide.
            record.left = static_cast<int16_t>(minLeft);
            record.right = static_cast<int16_t>(minLeft + unit);
            InsertRecord(row, i, record);
          }
          largest = largestCount();
        } else if (minLeft <= 0) {
          for (int k = 0; k < n; ++k) RemoveRecord(rowOf(k), i);
          largest = largestCount();
        }
      }
      ++i;
    }
    // Cutting to the shortest row gives all staves the same count; the floor of 1 keeps slot 0.
    int smallest = kBarlineRecordsPerRow;
    for (int k = 0; k < n; ++k) smallest = std::min(smallest, std::max(1, rowOf(k).Count()));
    for (int k = 0; k < n; ++k) rowOf(k).SetCount(smallest);
    // Thin, unclassed and dots follow the majority; thick and opening stay
    // per stave.
    for (int i = 1; i < smallest; ++i) {
      std::map<int, int> votes;
      for (int k = 0; k < n; ++k) ++votes[rowOf(k)[i].flags & ~(kBarlineThick | kBarlineOpening)];
      int value = 0, best = -1;
      // The map is walked in ascending order and only a higher count replaces the choice, so a tie
      // goes to the smallest flag value.
      for (const auto& [flags, count] : votes)
        if (count > best) value = flags, best = count;
      for (int k = 0; k < n; ++k)
        rowOf(k)[i].flags = static_cast<uint16_t>((rowOf(k)[i].flags & 0xcc) | value);
    }
  }
  return true;
}

// Aligns the rows, then in each system steps over brace strokes and the opening barline and merges
// the remaining strokes group by group. The merged records are written back into the same rows
// while one barline per group goes to the builder. Missing openings are added last, before line
// ends are judged.
bool CRecogEngine::ConsolidateBarlines(CScoreBuilder& builder) {
  if (!m_staveTable || !m_barlines) return true;
  AlignSystemBarlines(&builder);
  const int unit = m_unit;
  for (int sys = 0; builder.SeekSystem(0, sys); ++sys) {
    const TBuilderSystem* system = builder.GetCursorSystem(0);
    if (!system || system->staves.empty()) continue;
    std::vector<const TBuilderStaff*> staffs;
    for (const auto& staff : system->staves)
      if (staff->staveIndex >= 0 && staff->staveIndex < kMaxStaves) staffs.push_back(staff.get());
    if (staffs.empty()) continue;
    const int n = static_cast<int>(staffs.size());
    auto rowOf = [&](int k) -> TBarlineRow& {
      return m_barlines->rows[staffs[static_cast<size_t>(k)]->staveIndex];
    };
    auto leftOf = [&](int k) { return staffs[static_cast<size_t>(k)]->rect.left; };
    const int end = std::min(rowOf(0).Count(), kBarlineRecordsPerRow);

    // Records ending left of the staff start are brace and bracket strokes.
    int e = 1;
    // A column counts as a brace stroke as soon as one staff has it more than two units left of
    // its start; the first column where no staff does ends the scan.
    for (; e < end; ++e) {
      bool left = false;
      for (int k = 0; k < n; ++k)
        left |= e < rowOf(k).Count() && rowOf(k)[e].right < leftOf(k) - 2 * unit;
      if (!left) break;
    }
    // Slot 0 has no stroke, so its right field stores the index of the first record after the
    // brace strokes. FinishSystemBarlines raises it when it inserts an opening.
    for (int k = 0; k < n; ++k) rowOf(k).records[0].right = static_cast<int16_t>(e);

    int j = e;
    // The first staff alone decides whether column e is the opening barline; the records of all
    // staves are then moved to their own staff start.
    if (e < end && rowOf(0)[e].left < leftOf(0) + 4 * unit) {
      for (int k = 0; k < n; ++k) {
        TBarlineRow& row = rowOf(k);
        if (row.Count() <= e) continue;
        const int w = row[e].right - row[e].left + 1, left = leftOf(k);
        // Narrow strokes are widened. With unit 4 and w = 5, t is (8 - 5 + 1) / 2 = 2, so the
        // record runs from left - 6 to left + 7.
        if (w < 2 * unit) {
          const int t = (2 * unit - w + 1) / 2;
          row[e].left = static_cast<int16_t>(left - unit - t);
          row[e].right = static_cast<int16_t>(left + w + t);
        } else {
          row[e].left = static_cast<int16_t>(left);
          row[e].right = static_cast<int16_t>(left + w);
        }
        row[e].top = row[1].top;
        row[e].bottom = row[1].bottom;
      }
      j = e + 1;
    }
    // Strokes standing close after the opening barline belong to it.
    while (j < end) {
      int g = 0, m = 0;
      for (int k = 0; k < n; ++k) {
        if (j >= rowOf(k).Count()) continue;
        const int gap = std::abs(rowOf(k)[j].left - rowOf(k)[j - 1].right);
        g = std::max(g, gap);
        m += gap >= 3 * unit;
      }
      // A column joins the opening when its gap is under 3 units on every staff, or under 5 with
      // only a few staves at 3 or more: with 4 staves, one may. Joined strokes keep their slots
      // but get no barline in the builder.
      if (g >= 5 * unit || (g >= 3 * unit && m > (n + 2) / 4)) break;
      ++j;
    }

    auto close = [&](const TBarlineRow& row, int a) {
      return row[a + 1].left - row[a].left < 8 * unit;
    };
    // f reads and j writes. The current group starts at f - 1, and f stays at least one ahead of
    // j, so a merged record does not overwrite strokes still to be read.
    int f = j + 1;
    while (f < end) {
      for (int k = 0; k < n; ++k) {
        const TBarlineRow& row = rowOf(k);
        if (f + 1 < row.Count()) {
          // Looks ahead for a triple: if f - 1, f and f + 1 are close in turn, f moves to the
          // third stroke. The first staff with a record f + 1 decides for the system.
          if (f >= 3 && close(row, f - 1) && close(row, f)) ++f;
          break;
        }
      }
      int step = 1;
      bool inserted = false;
      for (int k = 0; k < n; ++k) {
        TBarlineRow& row = rowOf(k);
        if (f >= row.Count()) continue;
        int x1, x2, strokes;
        uint8_t code;
        if (f >= 3 && close(row, f - 2) && close(row, f - 1)) {
          x1 = row[f - 2].left, x2 = row[f].right, strokes = 3;
          code =
              IsThin(row[f - 2]) && IsThick(row[f - 1]) && IsThin(row[f]) ? kCodeThinThickThin : 0;
        } else if (close(row, f - 1)) {
          x1 = row[f - 1].left, x2 = row[f].right, strokes = 2;
          code = PairCode(row[f - 1], row[f], unit);
        } else {
          x1 = row[f - 1].left, x2 = row[f - 1].right, strokes = 1;
          code = IsThin(row[f - 1]) || IsThick(row[f - 1]) ? kCodeSingle : kCodePlain;
        }
        // A close group that the code table does not name is a plain barline.
        if (code == 0) code = kCodePlain;
        // Only the first staff that has record f inserts the barline, at an offset from its own
        // left edge; the others just update their rows.
        if (!inserted) {
          inserted = true;
          // A triple's third stroke was stepped over before.
          step = strokes == 1 ? 1 : 2;
          builder.SeekSystem(0, sys);
          builder.SeekStaffByIndex(0, staffs[static_cast<size_t>(k)]->staveIndex);
          CBarlineChunk* barline = builder.InsertBarline(0, x1 - leftOf(k));
          const int32_t kind = LegacyBarlineKind(code);
          if (barline && kind != CBarlineChunk::kSingle)
            barline->SetParam(CBarlineChunk::kParamKind, kind);
        }
        if (x2 - x1 < 2 * unit) {
          const int t = (2 * unit - (x2 - x1) + 1) / 2;
          x1 -= unit + t;
          x2 += t;
        }
        // Copied before the write because j may equal f - 1. A triple thus passes on the height
        // and flags of its middle stroke, a pair those of its first.
        const TBarlineRecord source = row[f - 1];
        row[j] = {static_cast<int16_t>(x1), source.top, static_cast<int16_t>(x2), source.bottom,
                  source.flags};
      }
      ++j;
      f += step;
    }
    for (int k = 0; k < n; ++k) {
      TBarlineRow& row = rowOf(k);
      // f == end means that a single last stroke was left without a follower. It is kept in the
      // row here but not inserted into the builder.
      if (f == end && end - 1 < row.Count() && end - 1 >= 1 && j < kBarlineRecordsPerRow) {
        row[j] = row[end - 1];
        const TBuilderStaff& staff = *staffs[static_cast<size_t>(k)];
        const int right = staff.rect.right;
        // Within an eighth of the staff height the stroke is centred on the staff end: width 6 at
        // right 1000 becomes 997 to 1003.
        if (std::abs(row[j].right - right) <= (staff.rect.bottom - staff.rect.top) / 8) {
          const int width = row[j].right - row[j].left, half = width / 2;
          row[j].left = static_cast<int16_t>(right - half);
          row[j].right = static_cast<int16_t>(right - half + width);
        }
        row.SetCount(j + 1);
      } else {
        row.SetCount(std::min(j, std::max(1, row.Count())));
      }
    }
  }
  FinishSystemBarlines(builder);
  for (int sys = 0; builder.SeekSystem(0, sys); ++sys) {
    const TBuilderSystem* system = builder.GetCursorSystem(0);
    if (!system || system->staves.empty()) continue;
    bool closed = false;
    for (const auto& staff : system->staves)
      if (staff->staveIndex >= 0 && staff->staveIndex < kMaxStaves)
        closed |= RowReachesStaveEnd(m_barlines->rows[staff->staveIndex], *staff);
    // One staff whose last barline reaches its end is enough to count the system as closed.
    if (!closed) builder.MarkLineEndWithoutBarline(sys);
  }
  return true;
}

// Needs both tables to exist, which ConsolidateBarlines checks first. Gives each row an opening
// barline where its first record starts too far right, then clears a second record that crowds the
// start.
void CRecogEngine::FinishSystemBarlines(CScoreBuilder& builder) {
  const int unit = m_unit;
  for (int sys = 0; builder.SeekSystem(0, sys); ++sys) {
    const TBuilderSystem* system = builder.GetCursorSystem(0);
    if (!system) continue;
    for (const auto& staff : system->staves) {
      if (staff->staveIndex < 0 || staff->staveIndex >= kMaxStaves) continue;
      TBarlineRow& row = m_barlines->rows[staff->staveIndex];
      const TStaveRecord& stave = m_staveTable->records[staff->staveIndex];
      if (row.Count() > 1 && row[1].left > staff->rect.left + m_sixth) {
        // Height and flags come from the first record; only the horizontal position is replaced.
        TBarlineRecord opening = row[1];
        opening.left = static_cast<int16_t>(stave.left);
        opening.right = static_cast<int16_t>(stave.left + unit);
        if (InsertRecord(row, 1, opening)) ++row.records[0].right;
      }
      // After an insertion the former first record is number 2, so it goes too if it starts less
      // than 4 units from the staff start.
      if (row.Count() > 2 && row[2].left < staff->rect.left + 4 * unit) RemoveRecord(row, 2);
    }
  }
}

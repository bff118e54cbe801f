/*
 * Reduces two scores to rows of measures and counts what they have in common. MusicRows flattens
 * each score into sorted key-and-time lists with the signatures in effect; CompareMusic then
 * aligns at two levels, measures within every possible pair of rows (AlignRows) and then the rows
 * themselves, weighted by the notes those measure alignments share. Both levels fill a table of
 * best worths and walk it back from the end, so order is kept and a measure or row is used at most
 * once. SharedNotes relies on the sorting done at the end of MusicRows.
 */
#include "source_scoring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace nv::recogkit {

namespace {

// The kind of a key signature written with flats; KeyValue takes any other kind as sharps.
constexpr int32_t kFlatKind = 0x20;
// Times are compared on a grid of a 48th of a quarter: fine enough for
// thirty-seconds and triplets, coarse enough for rounding.
constexpr int32_t kTimeGrid = kQuarterTime / 48;

// A missing key and one without accidentals both give 0, so they compare as equal. Three sharps
// give 0x103 and three flats 0x203, so the same count of either stays distinct.
int32_t KeyValue(const CKeySignatureChunk* key) {
  if (!key || key->GetCount() == 0) return 0;
  return key->GetCount() | (key->GetKind() == kFlatKind ? 0x200 : 0x100);
}

// Numerator and denominator stay apart as long as the denominator is below 256: 3/4 gives 3 x 256
// + 4 = 772. So 2/4 and 4/8 differ, and 0 stands for no time signature.
int32_t TimeValue(const CTimeSignatureChunk* time) {
  if (!time) return 0;
  const auto [numerator, denominator] = time->GetFraction();
  return numerator * 256 + denominator;
}

// How many notes two sorted lists share.
int SharedNotes(const TMusicMeasure& a, const TMusicMeasure& b) {
  // Walks both lists at once and uses each note only once, so a doubled note needs a double on the
  // other side. With 60@0, 64@0, 67@0 against 60@0, 67@0, 67@48 the 60 matches, the 64 is passed
  // over, the 67 matches: 2. An unsorted list would lose matches.
  int shared = 0;
  for (size_t i = 0, j = 0; i < a.notes.size() && j < b.notes.size();) {
    if (a.notes[i] == b.notes[j])
      ++shared, ++i, ++j;
    else if (a.notes[i] < b.notes[j])
      ++i;
    else
      ++j;
  }
  return shared;
}

// The paired measures of two rows, in order: the alignment that pairs the
// most notes, and of those the most measures.
struct TRowPairing {
  int notes = 0;
  // Measure indices into the first and second row, rising in both.
  std::vector<std::pair<size_t, size_t>> pairs;
};

TRowPairing AlignRows(const TMusicRow& a, const TMusicRow& b) {
  const size_t n = a.size(), m = b.size();
  // Worth: notes first, then paired measures.
  std::vector<std::vector<int64_t>> table(n + 1, std::vector<int64_t>(m + 1, 0));
  std::vector<std::vector<int>> shared(n, std::vector<int>(m, 0));
  // One more shared note outweighs any number of paired measures below 65536. Three shared notes
  // are worth 3 x 65536 + 1 = 196609, two empty measures just 1.
  constexpr int64_t kNoteWorth = 1 << 16;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < m; ++j) shared[i][j] = SharedNotes(a[i], b[j]);
  const auto pairWorth = [&](size_t i, size_t j) {
    const bool bothEmpty = a[i].notes.empty() && b[j].notes.empty();
    // Measures that share no note cannot pair unless both are empty; -1 marks that, and both loops
    // below test for it.
    return shared[i][j] > 0 || bothEmpty ? shared[i][j] * kNoteWorth + 1 : int64_t{-1};
  };
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      int64_t best = std::max(table[i - 1][j], table[i][j - 1]);
      if (const int64_t w = pairWorth(i - 1, j - 1); w > 0)
        best = std::max(best, table[i - 1][j - 1] + w);
      table[i][j] = best;
    }
  TRowPairing pairing;
  // Retraces the choices from the last cell. Pairing is tried first, so it wins over skipping a
  // measure where both are worth the same; if neither it nor the cell above explains the value, it
  // came from the left.
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    const int64_t w = pairWorth(i - 1, j - 1);
    if (w > 0 && table[i][j] == table[i - 1][j - 1] + w) {
      pairing.pairs.push_back({i - 1, j - 1});
      pairing.notes += shared[i - 1][j - 1];
      --i, --j;
    } else if (table[i][j] == table[i - 1][j]) {
      --i;
    } else {
      --j;
    }
  }
  std::reverse(pairing.pairs.begin(), pairing.pairs.end());
  return pairing;
}

}  // namespace

std::vector<TMusicRow> MusicRows(CScore& score) {
  std::vector<TMusicRow> rows;
  for (CPart* part : score.GetParts()) {
    CSystemManager* bars = part ? part->GetSystemManager() : nullptr;
    if (!bars) continue;
    const int staves = bars->GetStaffCount();
    // Maps a staff of this part to its row in the whole result, -1 for a staff that is not normal
    // and gets no row.
    std::vector<int> rowOf(static_cast<size_t>(staves), -1);
    for (int k = 0; k < staves; ++k)
      if (bars->GetStaff(k) && bars->GetStaff(k)->IsNormal()) {
        rowOf[static_cast<size_t>(k)] = static_cast<int>(rows.size());
        rows.emplace_back();
      }
    for (CSystem* bar : bars->GetSystems()) {
      if (bar->GetMeasureCount() > 1) continue;
      // Every row gets its measure for this bar before any note is read, because a head may go to
      // the row of the staff below, not yet visited. A staff without a measure here keeps an empty
      // one, so the rows of a part stay equally long.
      for (int k = 0; k < staves; ++k)
        if (rowOf[static_cast<size_t>(k)] >= 0)
          rows[static_cast<size_t>(rowOf[static_cast<size_t>(k)])].emplace_back();
      for (int k = 0; k < staves; ++k) {
        CMeasure* measure = bar->GetMeasure(k);
        const int row = rowOf[static_cast<size_t>(k)];
        if (!measure || row < 0) continue;
        measure->ComputeTiming(false);
        TMusicMeasure& own = rows[static_cast<size_t>(row)].back();
        own.clef = measure->GetStartClef() ? measure->GetStartClef()->GetKind() : 0;
        own.key = KeyValue(measure->GetKeySignature());
        own.time = TimeValue(bar->GetTimeSignature());
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (const CVerticalEventChunk* event : events) {
          if (event->IsGrace()) continue;
          for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
            if (!stem) continue;
            // Rounds to the nearest grid step: 2.6 steps plus a half is 3.1, cut to 3, while 2.4
            // becomes 2.9 and is cut to 2.
            const int32_t time = (stem->GetNominalVeTime() + kTimeGrid / 2) / kTimeGrid * kTimeGrid;
            for (const CNoteChunk* note : stem->GetNotes()) {
              // A head drawn on the staff above or below counts there.
              int target = row;
              // If the neighbouring staff does not exist or has no row, the note stays in the row
              // of its own staff.
              if (note->GetPlacement() == kStaffBelow && k + 1 < staves &&
                  rowOf[static_cast<size_t>(k + 1)] >= 0)
                target = rowOf[static_cast<size_t>(k + 1)];
              else if (note->GetPlacement() == kStaffAbove && k > 0 &&
                       rowOf[static_cast<size_t>(k - 1)] >= 0)
                target = rowOf[static_cast<size_t>(k - 1)];
              rows[static_cast<size_t>(target)].back().notes.push_back(
                  {note->GetSoundingKey(), time});
            }
          }
        }
      }
    }
  }
  // Sorting waits until all bars are read, since neighbouring staves add notes too. A row's first
  // measure changes only to a value other than 0, so an opening without accidentals counts no key;
  // a later return to 0 does count.
  for (TMusicRow& row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      TMusicMeasure& m = row[i];
      std::sort(m.notes.begin(), m.notes.end());
      m.clefChanges = i == 0 ? m.clef != 0 : m.clef != row[i - 1].clef;
      m.keyChanges = i == 0 ? m.key != 0 : m.key != row[i - 1].key;
      m.timeChanges = i == 0 ? m.time != 0 : m.time != row[i - 1].time;
    }
  return rows;
}

TScoreReport CompareMusic(const std::vector<TMusicRow>& truth,
                          const std::vector<TMusicRow>& result) {
  TScoreReport report;
  // Any value of the variable turns this on, even an empty one. Key and time are printed in hex,
  // so three flats read 203 and 3/4 reads 304; 60@48 is a note one quarter into its measure.
  if (getenv("NV_SOURCE_ROWS"))
    for (const auto* rows : {&truth, &result}) {
      fprintf(stderr, "== %s\n", rows == &truth ? "truth" : "result");
      for (size_t r = 0; r < rows->size(); ++r)
        for (size_t i = 0; i < (*rows)[r].size(); ++i) {
          const TMusicMeasure& m = (*rows)[r][i];
          fprintf(stderr, "row %zu m%zu clef %d key %x time %x%s%s%s:", r, i, m.clef, m.key, m.time,
                  m.clefChanges ? " C" : "", m.keyChanges ? " K" : "", m.timeChanges ? " T" : "");
          for (auto [k, t] : m.notes) fprintf(stderr, " %d@%d", k, t / kTimeGrid);
          fprintf(stderr, "\n");
        }
    }
  const auto count = [&](const std::vector<TMusicRow>& rows, bool isTruth) {
    for (const TMusicRow& row : rows)
      for (const TMusicMeasure& m : row) {
        const auto add = [&](TScoreClass kind, int n) {
          (isTruth ? report[kind].truth : report[kind].found) += n;
        };
        add(TScoreClass::kNote, static_cast<int>(m.notes.size()));
        add(TScoreClass::kBarline, 1);
        add(TScoreClass::kClef, m.clefChanges ? 1 : 0);
        add(TScoreClass::kKey, m.keyChanges ? 1 : 0);
        add(TScoreClass::kTime, m.timeChanges ? 1 : 0);
      }
  };
  count(truth, true);
  count(result, false);
  report[TScoreClass::kStaff] = {static_cast<int>(truth.size()), static_cast<int>(result.size()),
                                 0};
  // The rows pair in order, each pair worth the notes its measures pair.
  const size_t n = truth.size(), m = result.size();
  std::vector<std::vector<TRowPairing>> pairings(n, std::vector<TRowPairing>(m));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < m; ++j) pairings[i][j] = AlignRows(truth[i], result[j]);
  // The extra 1 lets rows pair even without a shared note. If two truth rows share 5 and 40 notes
  // with a single result row, the cells are 6, then max(6, 0 + 41) = 41, so the second row is
  // paired and the first is left over.
  std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      table[i][j] = std::max({table[i - 1][j], table[i][j - 1],
                              table[i - 1][j - 1] + pairings[i - 1][j - 1].notes + 1});
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    if (table[i][j] == table[i - 1][j - 1] + pairings[i - 1][j - 1].notes + 1) {
      ++report[TScoreClass::kStaff].right;
      const TMusicRow &a = truth[i - 1], &b = result[j - 1];
      for (const auto& [x, y] : pairings[i - 1][j - 1].pairs) {
        const TMusicMeasure &p = a[x], &q = b[y];
        report[TScoreClass::kNote].right += SharedNotes(p, q);
        ++report[TScoreClass::kBarline].right;
        // Both sides must change here, not merely have the same clef in effect; as only changes
        // were counted above, right cannot exceed truth or found.
        if (p.clefChanges && q.clefChanges && p.clef == q.clef) ++report[TScoreClass::kClef].right;
        if (p.keyChanges && q.keyChanges && p.key == q.key) ++report[TScoreClass::kKey].right;
        if (p.timeChanges && q.timeChanges && p.time == q.time) ++report[TScoreClass::kTime].right;
      }
      --i, --j;
    } else if (table[i][j] == table[i - 1][j]) {
      --i;
    } else {
      --j;
    }
  }
  return report;
}

}  // namespace nv::recogkit

/*
 * Gathers vertical strokes while a page is read and hands them to the chords beside them at its
 * end. AddSegment lengthens a stored stroke or stores a new one, then has AssignStaves record the
 * first and last stave it reaches, judged by the staff lines at its left edge. Emit, which needs
 * the pieces added beforehand, walks the systems and staves of the score, asks FindForChord for a
 * stroke for each placed chord and then empties the store. The running width that AddSegment keeps
 * is the tolerance both for joining pieces and for finding a chord's stroke.
 */
#include "recognition/staffsigns/arpeggio_collector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "notation/duration_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"

namespace {

constexpr int kArpeggioVoices = 4;

// The chord's rectangle over what recognition placed of it; empty when
// nothing of it was placed.
TShortRect ChordRect(const CVerticalEventChunk& chord) {
  TShortRect box;
  bool any = false;
  const auto add = [&](const CRecogRect& r) {
    if (!r.HasPage()) return;
    TShortRect one;
    one.Set(r.left, r.top, r.right, r.bottom);
    // The first rectangle is taken as it is, since a union with the still blank box could stretch
    // the result to where nothing stands.
    box = any ? CRecogEngine::UnionShortRects(box, one) : one;
    any = true;
  };
  for (int slot = 0; slot < kArpeggioVoices; ++slot) {
    const CDurationChunk* voice = chord.GetVoiceChunk(slot);
    if (!voice) continue;
    add(voice->GetRecogRect());
    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice))
      for (const CNoteChunk* note : stem->GetNotes()) add(note->GetRecogRect());
  }
  return box;
}

}  // namespace

int CArpeggioCollector::AddSegment(int left, int top, int right, int bottom, int stave) {
  const int n = m_count;
  // A running mean of twice the piece width: widths 6 and then 10 give 12, then 0.5 * 12 + 20 / 2
  // = 16. With nothing stored the old value is multiplied by 0, so Reset can leave m_width alone.
  // A piece that ends up joined shifts the mean too, though n does not grow.
  m_width = (static_cast<double>(n) / (n + 1)) * m_width + 2.0 * (right - left) / (n + 1);
  for (int i = 0; i < n; ++i) {
    TShortRect& s = m_segments[static_cast<size_t>(i)];
    if (std::abs(s.left - left) >= m_width) continue;
    TShortRect joined = s;
    // The absolute distance admits a small overlap as well as a gap. Only the top or the bottom
    // moves; the left and right edges stay those of the first piece.
    if (std::abs(s.top - bottom) < m_width) {
      joined.top = static_cast<int16_t>(top);
    } else if (std::abs(s.bottom - top) < m_width) {
      joined.bottom = static_cast<int16_t>(bottom);
    } else {
      continue;
    }
    // Arpeggios of two systems, one under the other, can end closer than
    // the join width; no one line runs from one system into the next.
    if (CrossesSystems(joined)) continue;
    s = joined;
    AssignStaves(stave, i);
    return 1;
  }
  if (n >= kMostSegments) return 0;
  m_segments[static_cast<size_t>(n)].Set(left, top, right, bottom);
  m_used[static_cast<size_t>(n)] = false;
  m_arpeggios[static_cast<size_t>(n)] = nullptr;
  m_count = n + 1;
  AssignStaves(stave, n);
  return 1;
}

bool CArpeggioCollector::StaffLinesAt(int n, int x, int32_t values[6]) const {
  const TStaveTable* table = m_localizer ? m_localizer->Staves().Table() : nullptr;
  values[0] = x;
  if (!table || n < 0 || n >= table->count || table->records[n].sampleCount <= 0) return false;
  TStaveTableRef::GetStaffLinesAt(values, table->records[n]);
  return true;
}

bool CArpeggioCollector::CrossesSystems(const TShortRect& line) const {
  const TStaveTable* table = m_localizer ? m_localizer->Staves().Table() : nullptr;
  if (!table) return false;
  // Whether the line reaches past the stave's top line and past its
  // bottom line at its left edge: it stands beside that stave.
  const auto beside = [&](int n) {
    int32_t values[6] = {};
    return StaffLinesAt(n, line.left, values) && line.top < values[5] && values[1] < line.bottom;
  };
  // Only neighbours without the joined flag count, so a line through the staves of one system
  // passes.
  for (int n = 0; n + 1 < table->count; ++n)
    if ((table->records[n].systemFlags & nv::recognition::kJoinedToNext) == 0 && beside(n) &&
        beside(n + 1))
      return true;
  return false;
}

void CArpeggioCollector::AssignStaves(int stave, int i) {
  const TShortRect& s = m_segments[static_cast<size_t>(i)];
  const TStaveTable* table = m_localizer ? m_localizer->Staves().Table() : nullptr;
  const int staves =
      m_localizer ? std::min(m_localizer->CountStemStores(), table ? table->count : 0) : 0;
  int32_t values[6] = {};
  int first = stave, last = stave;
  // Only the direct neighbours of the given stave are tested, so a segment spans three staves at
  // most.
  if (stave >= 1 && StaffLinesAt(stave - 1, s.left, values) && s.top < values[5]) first = stave - 1;
  if (stave < staves - 1 && StaffLinesAt(stave + 1, s.left, values) && values[1] < s.bottom)
    last = stave + 1;
  m_firstStave[static_cast<size_t>(i)] = static_cast<int16_t>(first);
  m_lastStave[static_cast<size_t>(i)] = static_cast<int16_t>(last);
}

int CArpeggioCollector::FindForChord(int k, const TShortRect& chord, TShortRect* segment,
                                     int* index) const {
  for (int i = 0; i < m_count; ++i) {
    const TShortRect& s = m_segments[static_cast<size_t>(i)];
    if (m_used[static_cast<size_t>(i)] || (FirstStave(i) != k && LastStave(i) != k)) continue;
    // m_width is already twice the mean width, so the reach is three mean widths: 24 columns for
    // strokes 8 wide.
    if (std::abs(chord.left - s.right) < 1.5 * m_width && chord.right > s.right &&
        s.bottom >= chord.top && chord.bottom >= s.top) {
      *segment = s;
      *index = i;
      return 1;
    }
  }
  return 0;
}

int CArpeggioCollector::Emit(CScoreBuilder& builder, int slot) {
  int k = 0;
  int result = 1;
  for (int system = 0; system < builder.GetSystemCount() && result; ++system) {
    if (!builder.SeekSystem(slot, system)) {
      result = 0;
      break;
    }
    const int staves = builder.GetCursorStaffCount(slot);
    // k runs on through the systems, because segments store page-wide stave numbers while `staff`
    // restarts at 0 in each system.
    for (int staff = 0; staff < staves; ++staff, ++k) {
      if (!builder.SeekStaff(slot, staff)) {
        result = 0;
        break;
      }
      std::vector<CVerticalEventChunk*> chords;
      builder.GetStaffVerticalEvents(chords, slot);
      for (CVerticalEventChunk* chord : chords) {
        const TShortRect box = ChordRect(*chord);
        TShortRect segment;
        int i = 0;
        if (box.IsEmpty() || !FindForChord(k, box, &segment, &i)) continue;
        // A segment met again on a later staff passes in the chunk it got on the earlier one;
        // AddSegment set it to null for a new segment.
        m_arpeggios[static_cast<size_t>(i)] = builder.AddArpeggio(
            slot, chord, {segment.left, segment.top, segment.right, segment.bottom},
            m_arpeggios[static_cast<size_t>(i)]);
        m_used[static_cast<size_t>(i)] = true;
      }
      // Within one staff a segment serves one chord; clearing the marks lets the next staff it
      // covers find it again.
      m_used.fill(false);
    }
  }
  m_count = 0;
  return result;
}

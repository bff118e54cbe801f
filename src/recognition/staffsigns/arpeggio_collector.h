#pragma once
// The arpeggio signs of a page: the wavy vertical strokes the inter-staff
// pass recognises, pieces of one line joined, each knowing the staves it
// covers; at the end of the page each is attached to the chord right of it
// on every staff it covers.
#include <array>
#include <cstdint>

#include "recognition/control/run_image.h"

class CArpeggioChunk;
class CLocPageLocalizer;
class CScoreBuilder;

class CArpeggioCollector {
 public:
  static constexpr int kMostSegments = 100;

  explicit CArpeggioCollector(CLocPageLocalizer* localizer) : m_localizer(localizer) {}

  void Reset() { m_count = 0; }
  int GetCount() const { return m_count; }
  const TShortRect& Segment(int i) const { return m_segments[static_cast<size_t>(i)]; }
  int FirstStave(int i) const { return m_firstStave[static_cast<size_t>(i)]; }
  int LastStave(int i) const { return m_lastStave[static_cast<size_t>(i)]; }
  // Joins the piece to a stored segment it continues up or down (same left
  // edge, a gap under twice the mean width, both in one system) or stores
  // it; 0 when it would be the 101st segment.
  int AddSegment(int left, int top, int right, int bottom, int stave);
  // The segment covers the stave above (below) too when it reaches past
  // that stave's bottom (top) line.
  void AssignStaves(int stave, int i);
  // The first unused segment of stave k whose right edge lies just left of
  // the chord (within 1.5 mean widths of its left edge) and that overlaps
  // it vertically: 1 with its rectangle and index.
  int FindForChord(int k, const TShortRect& chord, TShortRect* segment, int* index) const;
  // Every segment to the chords right of it, staff by staff of the page;
  // 0 when a staff cannot be sought.
  int Emit(CScoreBuilder& builder, int slot);

 private:
  // The line stands beside two neighbouring staves of different systems.
  bool CrossesSystems(const TShortRect& line) const;
  // Stave n's five staff lines at column x into values[1..5]; false when
  // the stave has no record or no samples.
  bool StaffLinesAt(int n, int x, int32_t values[6]) const;

  CLocPageLocalizer* m_localizer;
  int m_count = 0;
  double m_width = 0;
  std::array<TShortRect, kMostSegments> m_segments{};
  std::array<bool, kMostSegments> m_used{};
  std::array<CArpeggioChunk*, kMostSegments> m_arpeggios{};
  std::array<int16_t, kMostSegments> m_firstStave{};
  std::array<int16_t, kMostSegments> m_lastStave{};
};

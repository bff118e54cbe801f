#pragma once
// The changed-measure queue of a MIDI part. Whatever changes what a MIDI
// measure holds only marks it here; the flush then does the expensive work
// once per measure and in a fixed order: regenerate the score-linked
// events, re-time the bars, re-render the note groups. The queue does not
// own the measures; a measure leaving its track leaves the queue first.
#include <vector>

class CMidiMeasure;

class CMidiMeasureUpdateQueue {
 public:
  // Nothing when the measure is queued already.
  void Add(CMidiMeasure* measure);
  // Every occurrence leaves both lists.
  void Remove(const CMidiMeasure* measure);
  bool IsEmpty() const { return m_changed.empty(); }
  bool Contains(const CMidiMeasure* measure) const;
  // The changed set in processing order: bar ascending, and within a bar
  // the global track index descending.
  const std::vector<CMidiMeasure*>& GetChanged() const { return m_changed; }
  // Expands the set (each pending measure is told it changed when
  // re-rendering, and its bar's master measure joins), re-times the bars
  // from the first one whose length follows its content, refreshes every
  // measure from the score and, with `reRender`, renders the note groups.
  void Flush(bool reRender);

 private:
  static bool Precedes(const CMidiMeasure* a, const CMidiMeasure* b);

  std::vector<CMidiMeasure*> m_changed;
  // Measures marked and not yet expanded by the running flush, oldest
  // first (the expansion walks it from the back: newest first).
  std::vector<CMidiMeasure*> m_pending;
};

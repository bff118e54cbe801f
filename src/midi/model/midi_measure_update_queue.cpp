/*
 * Gathers changed measures and brings them up to date together. The sorted set m_changed holds the
 * work, while m_pending holds members whose dependants are still to be added. Add feeds both;
 * Flush drains the pending list first, then refreshes the set from the score, renders note groups
 * if asked and empties both.
 */
#include "midi/model/midi_measure_update_queue.h"

#include <algorithm>

#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {
int32_t QueuedBarIndex(const CMidiMeasure* measure) {
  return measure->GetSystem() ? measure->GetSystem()->GetBarIndex() : -1;
}
int32_t GlobalTrackIndexOf(const CMidiMeasure* measure) {
  return measure->GetTrack() ? measure->GetTrack()->GetGlobalIndex() : -1;
}
}  // namespace

// Earlier bars come first, and within a bar the higher track index: bar 2 track 5, bar 2 track 0,
// bar 3 track 7. A measure without a bar counts as bar -1 and leads.
bool CMidiMeasureUpdateQueue::Precedes(const CMidiMeasure* a, const CMidiMeasure* b) {
  const int32_t barA = QueuedBarIndex(a);
  const int32_t barB = QueuedBarIndex(b);
  if (barA != barB) return barA < barB;
  return GlobalTrackIndexOf(a) > GlobalTrackIndexOf(b);
}

bool CMidiMeasureUpdateQueue::Contains(const CMidiMeasure* measure) const {
  return std::find(m_changed.begin(), m_changed.end(), measure) != m_changed.end();
}

void CMidiMeasureUpdateQueue::Add(CMidiMeasure* measure) {
  // Testing the whole set, not just the pending list, keeps an expanded measure from being queued
  // again, so Flush's expansion comes to an end.
  if (!measure || Contains(measure)) return;
  // The set is sorted already: one insertion step places the newcomer.
  const auto at =
      std::upper_bound(m_changed.begin(), m_changed.end(), measure,
                       [](const CMidiMeasure* a, const CMidiMeasure* b) { return Precedes(a, b); });
  m_changed.insert(at, measure);
  m_pending.push_back(measure);
}

void CMidiMeasureUpdateQueue::Remove(const CMidiMeasure* measure) {
  std::erase(m_changed, measure);
  std::erase(m_pending, measure);
}

void CMidiMeasureUpdateQueue::Flush(bool reRender) {
  if (m_changed.empty()) return;
  // Expansion: measures marked while a batch is visited land in a new one.
  while (!m_pending.empty()) {
    std::vector<CMidiMeasure*> batch;
    batch.swap(m_pending);
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
      CMidiMeasure* measure = *it;
      if (reRender) measure->MarkChanged(true);
      if (CMidiSystem* bar = measure->GetSystem()) Add(bar->GetFirstMeasure());
    }
  }
  if (CMidi* midi = m_changed.front()->GetMidi()) midi->EnsureDefaultTempo();

  // Walked by index: a refresh may take a measure out of the set.
  bool retimed = false;
  for (size_t i = 0; i < m_changed.size(); ++i) {
    CMidiMeasure* measure = m_changed[i];
    CMidiSystem* bar = measure->GetSystem();
    // Bar order makes this the earliest queued bar of unusual length; start times are renewed
    // once, before its measures refresh.
    if (!retimed && bar && !bar->IsNominalLength()) {
      bar->UpdateStartTimes();
      retimed = true;
    }
    measure->RefreshFromScore();
  }
  // A separate pass, because a note group can span several measures and needs them all refreshed
  // first.
  if (reRender)
    for (size_t i = 0; i < m_changed.size(); ++i) m_changed[i]->RenderNoteGroups();
  m_changed.clear();
  m_pending.clear();
}

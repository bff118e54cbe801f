#include "app/midi_view.h"

#include <cstdlib>

#include "midi/model/midi.h"
#include "midi/model/midi_track_event.h"

int32_t SnapToGrid(int32_t tick, int32_t reference, int32_t grid) {
  if (grid <= 1) return tick;
  const int64_t rest = ((int64_t{tick} % grid) + grid) % grid;
  int64_t snapped = int64_t{tick} - rest;
  if (rest > grid / 2) snapped += grid;
  const int64_t toReference = std::llabs(int64_t{tick} - reference);
  const int64_t toGrid = std::llabs(int64_t{tick} - snapped);
  return toReference < toGrid ? reference : static_cast<int32_t>(snapped);
}

bool CMidiView::IsEventShown(const CMidiTrackEvent& event) const {
  return event.ShouldWrite(m_valueMode == kNotatedValues);
}

int32_t CMidiView::GetSnapTicks() const {
  const CMidi* midi = GetMidi();
  return midi ? midi->GetSnapTicks() : 1;
}

int32_t CMidiView::SnapTime(int32_t tick, int32_t reference) const {
  if (!GetMidi()) return tick;
  return SnapToGrid(tick, reference, GetSnapTicks());
}

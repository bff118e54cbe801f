#include "notation/control_change.h"

#include <algorithm>

void CControlEventList::Add(IControlChange& source, IControlChangeEvent* event, int32_t index) {
  if (!event) return;
  if (std::find(m_events.begin(), m_events.end(), event) == m_events.end())
    m_events.push_back(event);
  // The event ends its own call here at once when it is linked already.
  event->SetControlChangeSource(&source, index);
}

void CControlEventList::Remove(IControlChangeEvent* event) {
  auto it = std::find(m_events.begin(), m_events.end(), event);
  if (it == m_events.end()) return;
  m_events.erase(it);
  event->SetControlChangeSource(nullptr, -1);
}

void CControlEventList::RefreshAll() const {
  for (IControlChangeEvent* event : m_events) event->RefreshFromSource();
}

void CControlEventList::DetachAll() {
  // The list empties first: each event's call back to its source then finds
  // nothing left to remove.
  std::vector<IControlChangeEvent*> events;
  events.swap(m_events);
  for (IControlChangeEvent* event : events) event->SetControlChangeSource(nullptr, -1);
}

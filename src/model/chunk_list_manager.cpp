/*
 * Filters a selection down to chunks of certain tags, narrows them to one staff or event, and puts
 * them in score order. The shared code reaches a chunk's bar, position and staff through its
 * vertical event, which each subclass finds in its own EventOf. Collect comes first, since the
 * other methods work on the list it fills; KeepStaff and Sort may follow in either order, as both
 * preserve what the other did.
 */
#include "model/chunk_list_manager.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include "model/measure.h"
#include "model/system.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

namespace {

const CMeasure* MeasureOfEvent(const CVerticalEventChunk* event) {
  return event ? event->GetMeasure() : nullptr;
}

// A chunk without an event, measure or bar counts as bar 0 and so sorts among the chunks of the
// bar with index 0.
int32_t BarIndexOf(const CVerticalEventChunk* event) {
  const CMeasure* measure = MeasureOfEvent(event);
  const CSystem* bar = measure ? measure->GetBar() : nullptr;
  return bar ? bar->GetIndex() : 0;
}

// Over the events: the largest top and the smallest bottom position.
template <typename EventOf>
int32_t MaxTop(const std::vector<CChunk*>& list, EventOf eventOf) {
  // Starting from 0 means the result is not below 0, even when every top is negative: tops of -5
  // and -2 give 0.
  int32_t top = 0;
  for (const CChunk* chunk : list)
    if (const CVerticalEventChunk* event = eventOf(chunk))
      top = std::max(top, event->GetMaxTopPosition());
  return top;
}

template <typename EventOf>
int32_t MinBottom(const std::vector<CChunk*>& list, EventOf eventOf) {
  // Stays INT32_MAX when no chunk has an event, so callers must test for it before adding to the
  // result.
  int32_t bottom = INT32_MAX;
  for (const CChunk* chunk : list)
    if (const CVerticalEventChunk* event = eventOf(chunk))
      bottom = std::min(bottom, event->GetMinBottomPosition());
  return bottom;
}

}  // namespace

// Appends to what is already there: a second call extends the list, and a chunk given twice is
// listed twice. The tag test also upholds the casts in the subclasses, which turn a chunk into its
// concrete type without checking it.
size_t CTaggedChunkListManager::Collect(const std::vector<CChunk*>& selection) {
  size_t added = 0;
  for (CChunk* chunk : selection) {
    if (!chunk || std::find(m_tags.begin(), m_tags.end(), chunk->GetTag()) == m_tags.end())
      continue;
    m_list.push_back(chunk);
    ++added;
  }
  return added;
}

size_t CTaggedChunkListManager::KeepStaff(const CStaff* staff) {
  std::vector<CChunk*> kept;
  for (CChunk* chunk : m_list) {
    const CMeasure* measure = MeasureOfEvent(EventOf(chunk));
    // The staff is only compared, not used, and a chunk whose event or measure is missing is
    // dropped here.
    if (measure && measure->GetStaff() == staff) kept.push_back(chunk);
  }
  m_list.swap(kept);
  return m_list.size();
}

void CTaggedChunkListManager::Sort() {
  auto key = [this](const CChunk* chunk) {
    const CVerticalEventChunk* event = EventOf(chunk);
    // Tuples compare from left to right, so bar 1 at position 900 precedes bar 2 at position 0,
    // and the third key decides only within one position of one bar.
    return std::make_tuple(BarIndexOf(event), event ? event->GetPosition() : 0, ThirdKey(chunk));
  };
  std::stable_sort(m_list.begin(), m_list.end(),
                   [&](const CChunk* a, const CChunk* b) { return key(a) < key(b); });
}

// ---------------------------------------------------------------- durations and stems

CDurationChunkListManager::CDurationChunkListManager()
    : CTaggedChunkListManager({tags::kStem, tags::kRest}) {}

const CVerticalEventChunk* CDurationChunkListManager::EventOf(const CChunk* chunk) const {
  return static_cast<const CDurationChunk*>(chunk)->GetVe();
}

CStemListManager::CStemListManager() : CDurationChunkListManager({tags::kStem}) {}

// This is the earliest stem only after Sort; before that it is simply the first one collected.
CStemChunk* CStemListManager::GetFirst() const {
  return static_cast<CStemChunk*>(m_list.front());
}

CStemChunk* CStemListManager::GetLast() const {
  return static_cast<CStemChunk*>(m_list.back());
}

int32_t CStemListManager::GetMaxTopPosition() const {
  return MaxTop(m_list, [this](const CChunk* chunk) { return EventOf(chunk); });
}

int32_t CStemListManager::GetMinBottomPosition() const {
  return MinBottom(m_list, [this](const CChunk* chunk) { return EventOf(chunk); });
}

// ---------------------------------------------------------------- notes

CNoteChunkListManager::CNoteChunkListManager() : CTaggedChunkListManager({tags::kNote}) {}

// A note has no event of its own and reaches it through its stem; a note without a stem gives
// null, so KeepStaff removes it.
const CVerticalEventChunk* CNoteChunkListManager::EventOf(const CChunk* chunk) const {
  const CStemChunk* stem = static_cast<const CNoteChunk*>(chunk)->GetStem();
  return stem ? stem->GetVe() : nullptr;
}

// Puts notes at the same bar and position, such as those of a chord, in ascending order of their
// pitch words.
int32_t CNoteChunkListManager::ThirdKey(const CChunk* chunk) const {
  return static_cast<int32_t>(static_cast<const CNoteChunk*>(chunk)->GetPitch());
}

// Compares pointers only, so a null event keeps exactly the notes that have no event.
size_t CNoteChunkListManager::KeepVerticalEvent(const CVerticalEventChunk* event) {
  std::erase_if(m_list, [&](const CChunk* chunk) { return EventOf(chunk) != event; });
  return m_list.size();
}

void CNoteChunkListManager::GetPitchRange(int32_t& lowest, int32_t& highest) const {
  // Opposite extremes let the first note set both ends. With no notes lowest stays above highest,
  // which is how a caller can recognise an empty list.
  lowest = INT32_MAX;
  highest = 0;
  for (const CChunk* chunk : m_list) {
    const auto pitch = static_cast<int32_t>(static_cast<const CNoteChunk*>(chunk)->GetPitch());
    lowest = std::min(lowest, pitch);
    highest = std::max(highest, pitch);
  }
}

// ---------------------------------------------------------------- vertical events

CVeListManager::CVeListManager() : CTaggedChunkListManager({tags::kVerticalEvent}) {}

// The chunk is itself the event, so the result is not null for a collected chunk.
const CVerticalEventChunk* CVeListManager::EventOf(const CChunk* chunk) const {
  return static_cast<const CVerticalEventChunk*>(chunk);
}

int32_t CVeListManager::GetMaxTopPosition() const {
  return MaxTop(m_list, [this](const CChunk* chunk) { return EventOf(chunk); });
}

int32_t CVeListManager::GetMinBottomPosition() const {
  return MinBottom(m_list, [this](const CChunk* chunk) { return EventOf(chunk); });
}

// Ties, slurs, trills and tuplets of a NIFF file join chunks of several
// notes: the first node carries the number of nodes, the others share its
// ID. The note pass collects the ends; they become spanners once both ends
// exist: tuplets at once, slurs and trills at the end of each staff, ties at
// the end of the import.
#include <algorithm>
#include <string>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "interchange/niff/niff_import.h"
#include "model/measure.h"
#include "model/staff.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"

namespace {

// A note without a stem has no event, and ResolveTies then drops its tie.
CVerticalEventChunk* EventOf(const CNoteChunk* note) {
  const CStemChunk* stem = note ? note->GetStem() : nullptr;
  return stem ? stem->GetVe() : nullptr;
}

// The event after the one given on its staff, the next measures included.
CVerticalEventChunk* NextEvent(CVerticalEventChunk* event) {
  CMeasure* measure = event ? event->GetMeasure() : nullptr;
  if (!measure) return nullptr;
  if (CVerticalEventChunk* next = measure->GetNextVerticalEvent(event)) return next;
  // Measures without events are passed over, so a tie can reach across an empty bar.
  for (measure = measure->GetNextMeasure(); measure; measure = measure->GetNextMeasure()) {
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    if (!events.empty()) return events.front();
  }
  return nullptr;
}

}  // namespace

void CNiffImport::CollectTie(const TNiffChunk& chunk, CNoteChunk* note) {
  // Only the chunk with the node count is kept. The other end needs no record, because ResolveTies
  // looks for it by pitch.
  if (!m_reader.HasTag(chunk, CNiffRead::kTagNodes)) return;
  TTieStart tie;
  tie.note = note;
  if (const TNiffTag direction = m_reader.FindTag(chunk, CNiffRead::kTagTieDirection, 1))
    tie.direction = m_reader.TagU8(direction, 0) == 1 ? -1 : 1;
  tie.hidden = IsInvisible(chunk);
  m_ties.push_back(tie);
}

// Ties each collected note to the note of the same pitch in the next event of its staff. That
// event may lie in a later system, which is why this waits until the notes of the whole import
// exist.
void CNiffImport::ResolveTies() {
  COperationManager& manager = m_builder->Manager();
  for (const TTieStart& start : m_ties) {
    CNoteChunk* first = start.note;
    // A note collected twice still gets a single outgoing tie.
    if (!first || first->GetTieOut()) continue;
    CVerticalEventChunk* next = NextEvent(EventOf(first));
    if (!next) continue;
    CNoteChunk* second = nullptr;
    // The first voice holding a free note of the pitch wins. Notes that already have an incoming
    // tie are passed over, so when two voices tie the same pitch, the second tie goes on to the
    // other voice's note.
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount && !second; ++slot)
      if (auto* stem = dynamic_cast<CStemChunk*>(next->GetVoiceChunk(slot)))
        if (CNoteChunk* found = stem->FindNoteByPitch(first->GetPitch());
            found && !found->GetTieIn())
          second = found;
    // EventOf cannot be null here: NextEvent found something, which takes an event with a measure.
    CStaff* staff = EventOf(first)->GetMeasure()->GetStaff();
    if (!second || !staff) continue;
    // The ID is chosen beforehand so that the tie can be looked up on the staff once the operation
    // has created it.
    const ObjectId id = manager.NewObjectId();
    manager.Apply(new COpLongChunkCreate(staff, MakeTag("tie-"), id, 0));
    auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
    if (!tie) continue;
    manager.Apply(new COpLongChunkAssociate(tie, first));
    manager.Apply(new COpLongChunkAssociate(tie, second));
    tie->SetParam(1, start.direction != -1 ? 1 : 0);
    if (start.hidden) tie->SetHidden(true);
  }
  m_ties.clear();
}

void CNiffImport::CollectSlur(const TNiffChunk& chunk, CStemChunk* stem) {
  const TNiffTag idTag = m_reader.FindTag(chunk, CNiffRead::kTagId, 2);
  if (!idTag || !stem) return;
  // Without a direction tag the stem decides: a height of 0 or less gives -1, a positive one gives
  // 1.
  int direction = stem->GetStemHeight() <= 0 ? -1 : 1;
  if (const TNiffTag tag = m_reader.FindTag(chunk, CNiffRead::kTagTieDirection, 1))
    direction = m_reader.TagU8(tag, 0) == 1 ? -1 : 1;
  // The first chunk with an ID makes the entry, so start and end may come in either order. The
  // direction is taken from the start alone. Each further end replaces the one before, so a slur
  // of three nodes runs from the first to the last.
  TSlur& slur = m_slurs[m_reader.TagI16(idTag, 0)];
  if (m_reader.HasTag(chunk, CNiffRead::kTagNodes)) {
    slur.start = stem;
    slur.direction = direction;
  } else {
    slur.end = stem;
  }
}

void CNiffImport::ResolveSlurs() {
  COperationManager& manager = m_builder->Manager();
  for (const auto& [id, slur] : m_slurs) {
    // A slur with one end missing, or with both ends on the same stem, is dropped.
    if (!slur.start || !slur.end || slur.start == slur.end) continue;
    CVerticalEventChunk* from = slur.start->GetVe();
    CVerticalEventChunk* to = slur.end->GetVe();
    if (!from || !to || !from->GetMeasure() || !to->GetMeasure()) continue;
    // The slur reaches one position beyond its events on both sides but stays inside their
    // measures: a start at 960 becomes 959, and one at 0 remains 0.
    CSlurChunkData* made =
        CreateSlurWithUndo(manager, from->GetMeasure(), std::max(0, from->GetPosition() - 1),
                           to->GetMeasure(), std::min(kMeasureEnd, to->GetPosition() + 1));
    if (made) made->FlipWithUndo(manager, slur.direction == 1);
  }
  // NIFF IDs left without a partner must not join up with chunks of the next staff.
  m_slurs.clear();
}

void CNiffImport::CollectTrill(const TNiffChunk& chunk, int shape, uint8_t accidental,
                               int64_t offset) {
  // The tags tell four forms apart. Without node count or ID the trill is a lone sign that starts
  // and ends at the offset. With an ID alone the chunk ends an earlier trill. With a node count
  // and a width it is complete in itself, and with a node count and an ID it only opens a trill.
  const bool nodes = m_reader.HasTag(chunk, CNiffRead::kTagNodes);
  const TNiffTag idTag = m_reader.FindTag(chunk, CNiffRead::kTagId, 2);
  const TNiffTag width = m_reader.FindTag(chunk, CNiffRead::kTagWidth, 2);
  TTrill trill;
  trill.shape = shape;
  trill.accidental = accidental;
  trill.hidden = IsInvisible(chunk);
  if (!nodes && !idTag) {
    trill.start = trill.end = offset;
  } else if (!nodes) {
    // The end adds an entry of its own with the start, shape and hidden flag copied from the
    // opening one. The opening entry stays in the list without an end. An ID that nothing opened
    // adds no trill.
    const int id = m_reader.TagI16(idTag, 0);
    const auto first =
        std::find_if(m_trills.begin(), m_trills.end(), [&](const TTrill& t) { return t.id == id; });
    if (first == m_trills.end()) return;
    trill.start = first->start;
    trill.shape = first->shape;
    trill.hidden = first->hidden;
    trill.end = offset;
  } else if (width) {
    // A width settles the end at once and the ID is not recorded, so a later end chunk finds no
    // start to join.
    trill.start = offset;
    trill.end = offset + m_ratio.X(m_reader.TagI16(width, 0));
  } else if (idTag) {
    trill.start = offset;
    trill.id = m_reader.TagI16(idTag, 0);
  } else {
    return;
  }
  m_trills.push_back(trill);
}

// FindPlace works on the builder's current system and staff, so this has to run while the builder
// still stands on the staff whose trills were collected.
void CNiffImport::ResolveTrills() {
  COperationManager& manager = m_builder->Manager();
  for (const TTrill& trill : m_trills) {
    // Entries still lacking an end are passed over here, as their end chunk has added a complete
    // one.
    if (trill.start < 0 || trill.end < 0) continue;
    const TNiffPlace from = m_builder->FindPlace(trill.start), to = m_builder->FindPlace(trill.end);
    if (!from || !to) continue;
    auto* made = static_cast<CTrillChunkData*>(CreateSpannerWithUndo(
        manager, MakeTag("tri-"), 0, from.measure, from.position, to.measure, to.position));
    if (!made) continue;
    if (trill.accidental) made->SetAccidental(trill.accidental);
    if (trill.hidden) made->SetHidden(true);
  }
  m_trills.clear();
}

void CNiffImport::CollectTuplet(const TNiffChunk& chunk, std::map<int, TTuplet>& open,
                                std::vector<int>& stack) {
  // Records which tuplets the next note or rest belongs to. The map holds the tuplets begun and
  // the nodes seen since, and the stack holds the IDs that PlaceTuplets will apply to that object.
  const TNiffTag idTag = m_reader.FindTag(chunk, CNiffRead::kTagId, 2);
  const TNiffTag nodes = m_reader.FindTag(chunk, CNiffRead::kTagNodes, 2);
  const TNiffTag description = m_reader.FindTag(chunk, CNiffRead::kTagTuplet, 6);
  if (idTag && !nodes) {
    const int id = m_reader.TagI16(idTag, 0);
    const auto found = open.find(id);
    if (found == open.end()) return;
    // The opening chunk is not counted in seen. With 3 nodes, the two further chunks bring it to 1
    // and 2 and go on the stack; one more would reach 3 and close the entry without touching any
    // object.
    if (++found->second.seen >= found->second.nodes)
      open.erase(found);
    else
      stack.push_back(id);
    return;
  }
  if (!description) return;
  TTuplet tuplet;
  // Without an ID no later chunk can refer to the tuplet, so it counts as a single node and goes
  // under -1.
  tuplet.nodes = idTag ? m_reader.TagU8(nodes, 1) : 1;
  tuplet.count = m_reader.TagU8(description, 1);
  tuplet.normal = m_reader.TagU8(description, 5);
  // A tuplet of no notes, or in the time of none, has no ratio.
  if (tuplet.count == 0 || tuplet.normal == 0) return;
  const int id = idTag ? m_reader.TagI16(idTag, 0) : -1;
  open[id] = tuplet;
  stack.push_back(id);
}

void CNiffImport::PlaceTuplets(CDurationChunk* object, std::map<int, TTuplet>& open,
                               std::vector<int>& stack) {
  // Applies the collected IDs to one object: the first node creates the tuplet around its event,
  // and each later node pulls the end marker along.
  COperationManager& manager = m_builder->Manager();
  CVerticalEventChunk* event = object ? object->GetVe() : nullptr;
  CMeasure* measure = event ? event->GetMeasure() : nullptr;
  for (const int id : stack) {
    if (!measure) break;
    const auto found = open.find(id);
    // The count is still 0 only for the object that follows the opening chunk.
    const bool first = found != open.end() && found->second.seen == 0;
    auto& made = m_builder->Tuplets();
    if (first) {
      CTupletChunkData* tuplet =
          CreateTupletWithUndo(manager, measure, std::max(0, event->GetPosition() - 1), measure,
                               std::min(kMeasureEnd, event->GetPosition() + 1));
      if (!tuplet) continue;
      tuplet->SetRatio(found->second.count, found->second.normal,
                       std::to_string(found->second.count));
      tuplet->SetVoice(object->GetVoice());
      made[id] = tuplet;
      if (found->second.nodes <= 1) open.erase(found);
    } else if (const auto tuplet = made.find(id); tuplet != made.end()) {
      CLongChunkEnd* end = tuplet->second->GetEndMarker();
      // The end moves only within its own measure and never backwards: after a first event at 0 it
      // stands at 1, an event at 320 moves it to 321, and an earlier event leaves it there.
      if (end && end->GetMeasure() == measure)
        end->SetPositionWithUndo(
            manager, std::max(end->GetPosition(), std::min(kMeasureEnd, event->GetPosition() + 1)));
    }
  }
  // Emptied even when the object had no measure, so these IDs do not pass to the next object.
  stack.clear();
}

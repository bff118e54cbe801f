/*
 * Undoable edits of the MIDI model, from the division down to single notes, each able to run
 * itself and to build its own inverse. Apart from the division change, they hold a path of object
 * ids instead of pointers and resolve it anew at each run, so objects may be deleted and made
 * again under the same ids between undo and redo. What an inverse needs is collected by Execute or
 * handed on as a record: the event copy, the former time signatures, the id replays. The inverse
 * of a deletion or a move is therefore to be built after the operation has run, when its index or
 * location is current.
 */
#include "midi/model/midi_operations.h"

#include "midi/model/midi.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_id_replay.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"

namespace {

// An atom built from ids, acting on the given model.
template <class Op, class... Args>
std::unique_ptr<COperation> Make(Args&&... args) {
  return std::unique_ptr<COperation>(new Op(std::forward<Args>(args)...));
}

}  // namespace

// ---------------------------------------------------------------------------
// Division

COpMidiDivisionChg::COpMidiDivisionChg(CMidi* midi, int32_t division)
    : m_old(midi ? midi->GetDivision() : CMidi::kDefaultDivision),
      m_new(division),
      m_replays(TMidiIdReplays::Make()) {
  // A null model is accepted here: the old value is then the default division, and Execute returns
  // false.
  SetDepth(0);
  SetMidi(midi);
}

COpMidiDivisionChg::COpMidiDivisionChg(CMidi* midi, int32_t oldDivision, int32_t newDivision,
                                       TMidiIdReplays replays)
    : m_old(oldDivision), m_new(newDivision), m_replays(std::move(replays)) {
  SetDepth(0);
  SetMidi(midi);
}

// The replays go along with the new value, so that objects made on the way can take the ids of an
// earlier run. The rewind has to come first: a redo must read the ids from the start, not from
// where the last run stopped.
bool COpMidiDivisionChg::Execute() {
  if (!GetMidi()) return false;
  m_replays.forward->Rewind();
  return GetMidi()->SetDivision(m_new, &m_replays);
}

// The two values change places and the replays are passed on swapped, since the inverse too reads
// from its forward one. After a change from 480 to 960 the inverse holds 960 as old and 480 as
// new.
std::unique_ptr<COperation> COpMidiDivisionChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiDivisionChg(GetMidi(), m_new, m_old, m_replays.Swapped()));
}

// ---------------------------------------------------------------------------
// Bars

COpMidiSystemIns::COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index) : m_index(index) {
  // The depth is the last path slot that must already exist when the operation runs; the slots 0
  // to 4 are part, bar, track, measure and event. An insertion keeps its depth below the slot of
  // the new object: here the part is resolved, and slot 1 only carries the id the bar will get.
  SetDepth(0);
  SetPathFromPart(part);
  m_targetIds[1] = static_cast<ObjectId>(id);
}

COpMidiSystemIns::COpMidiSystemIns(CMidi* midi, const IdPath& ids, int32_t index) : m_index(index) {
  SetDepth(0);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiSystemIns::Execute() {
  if (!ResolveOwnPath() || !TargetPart()) return false;
  // The bar is made with the id from the path, not a fresh one, so that operations which name it
  // by id find it again after undo and redo.
  TargetPart()->InsertSystem(static_cast<int32_t>(m_targetIds[1]), m_index, false);
  return true;
}

std::unique_ptr<COperation> COpMidiSystemIns::Invert() {
  return Make<COpMidiSystemDel>(GetMidi(), m_targetIds, m_index);
}

COpMidiSystemDel::COpMidiSystemDel(CMidi* midi, const IdPath& ids, int32_t index) : m_index(index) {
  SetDepth(1);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiSystemDel::Execute() {
  if (!ResolveOwnPath() || !TargetBar()) return false;
  CMidiSystem* bar = TargetBar();
  // Only a bar without measures may go, because the inverse brings back an empty one. A single
  // filled slot makes the operation fail before anything is changed, so the measures have to be
  // removed by operations of their own first.
  for (int32_t i = 0; i < bar->GetSlotCount(); ++i)
    if (bar->GetMeasureAt(i)) return false;
  // Read again at this moment, since bars may have come or gone after the operation was built, and
  // before the removal, while the bar still has a position. The bar is only taken out of the part
  // by the next call and freed by the delete after it.
  m_index = TargetPart()->GetSystemIndex(bar);
  TargetPart()->RemoveSystem(bar, false);
  delete bar;
  return true;
}

std::unique_ptr<COperation> COpMidiSystemDel::Invert() {
  return Make<COpMidiSystemIns>(GetMidi(), m_targetIds, m_index);
}

// ---------------------------------------------------------------------------
// Tracks

COpMidiTrackIns::COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, std::string name)
    : m_index(index), m_name(std::move(name)) {
  SetDepth(0);
  SetPathFromPart(part);
  m_targetIds[2] = static_cast<ObjectId>(id);
}

COpMidiTrackIns::COpMidiTrackIns(CMidi* midi, const IdPath& ids, int32_t index, std::string name,
                                 bool master)
    : m_index(index), m_name(std::move(name)), m_master(master) {
  SetDepth(0);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiTrackIns::Execute() {
  if (!ResolveOwnPath() || !TargetPart()) return false;
  auto* track = new CMidiTrack(static_cast<int32_t>(m_targetIds[2]), TargetPart(), m_master);
  track->SetName(m_name);
  // The part takes over the track here; nothing in this operation frees it afterwards.
  TargetPart()->InsertTrack(m_index, track);
  return true;
}

std::unique_ptr<COperation> COpMidiTrackIns::Invert() {
  return Make<COpMidiTrackDel>(GetMidi(), m_targetIds, m_index, m_name, m_master);
}

// A null track gives index -1, an empty name and no master flag. Name and flag are kept as values
// because the track itself is gone when the inverse has to make it again.
COpMidiTrackDel::COpMidiTrackDel(CMidiTrack* track)
    : m_index(track && track->GetPart() ? track->GetPart()->GetTrackIndex(track) : -1),
      m_name(track ? track->GetName() : std::string()),
      m_master(track && track->IsMaster()) {
  SetDepth(2);
  SetPathFromTrack(track);
}

COpMidiTrackDel::COpMidiTrackDel(CMidi* midi, const IdPath& ids, int32_t index, std::string name,
                                 bool master)
    : m_index(index), m_name(std::move(name)), m_master(master) {
  SetDepth(2);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiTrackDel::Execute() {
  if (!ResolveOwnPath() || !TargetTrack()) return false;
  // The index must be taken before the removal and replaces the one from the constructor, so the
  // inverse inserts the track where it really stood.
  m_index = TargetPart()->GetTrackIndex(TargetTrack());
  TargetPart()->RemoveTrack(TargetTrack(), true);
  return true;
}

std::unique_ptr<COperation> COpMidiTrackDel::Invert() {
  return Make<COpMidiTrackIns>(GetMidi(), m_targetIds, m_index, m_name, m_master);
}

COpMidiTrackNameChg::COpMidiTrackNameChg(CMidiTrack* track, std::string name)
    : m_old(track ? track->GetName() : std::string()), m_new(std::move(name)) {
  SetDepth(2);
  SetPathFromTrack(track);
}

COpMidiTrackNameChg::COpMidiTrackNameChg(CMidi* midi, const IdPath& ids, std::string oldName,
                                         std::string newName)
    : m_old(std::move(oldName)), m_new(std::move(newName)) {
  SetDepth(2);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiTrackNameChg::Execute() {
  if (!ResolveOwnPath() || !TargetTrack()) return false;
  TargetTrack()->SetName(m_new);
  return true;
}

// Only the names change places; renaming does not move the track, so the same path serves both
// directions.
std::unique_ptr<COperation> COpMidiTrackNameChg::Invert() {
  return Make<COpMidiTrackNameChg>(GetMidi(), m_targetIds, m_new, m_old);
}

// ---------------------------------------------------------------------------
// Measures

COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* bar, int32_t id) {
  SetDepth(2);
  SetPathFromTrack(track);
  // A track runs through many bars, so the bar is named separately. Execute needs both: the track
  // to insert into and the bar to find the index.
  m_targetIds[1] = PathId(bar);
  m_targetIds[3] = static_cast<ObjectId>(id);
}

COpMidiMeasureIns::COpMidiMeasureIns(CMidi* midi, const IdPath& ids) {
  SetDepth(2);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiMeasureIns::Execute() {
  if (!ResolveOwnPath() || !TargetBar() || !TargetTrack()) return false;
  auto* measure = new CMidiMeasure(static_cast<int32_t>(m_targetIds[3]));
  // A measure's index in its track is the position of its bar in the part, which keeps tracks and
  // bars in step.
  const int32_t index = TargetPart()->GetSystemIndex(TargetBar());
  // The track owns the measure only if the insertion succeeds; after a refusal it still belongs to
  // this method and has to be freed here.
  if (!TargetTrack()->InsertMeasure(index, measure, TargetBar())) {
    delete measure;
    return false;
  }
  return true;
}

std::unique_ptr<COperation> COpMidiMeasureIns::Invert() {
  return Make<COpMidiMeasureDel>(GetMidi(), m_targetIds);
}

COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure* measure) {
  SetDepth(3);
  SetPathFromMeasure(measure);
}

COpMidiMeasureDel::COpMidiMeasureDel(CMidi* midi, const IdPath& ids) {
  SetDepth(3);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiMeasureDel::Execute() {
  if (!ResolveOwnPath() || !TargetMeasure() || !TargetTrack()) return false;
  return TargetTrack()->RemoveMeasure(TargetMeasure(), false, true);
}

// Only the path is handed on, so the inverse makes a new measure from the id alone. Events that
// are to come back need operations of their own, run after this one.
std::unique_ptr<COperation> COpMidiMeasureDel::Invert() {
  return Make<COpMidiMeasureIns>(GetMidi(), m_targetIds);
}

// ---------------------------------------------------------------------------
// Time signature

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem* bar, int32_t numerator,
                                                 int32_t denominator, int32_t clocks,
                                                 int32_t thirtySeconds)
    : m_new{numerator, denominator, clocks, thirtySeconds}, m_state(std::make_shared<State>()) {
  SetDepth(1);
  SetPathFromBar(bar);
}

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator,
                                                 int32_t denominator, int32_t clocks,
                                                 int32_t thirtySeconds)
    : m_new{numerator, denominator, clocks, thirtySeconds}, m_state(std::make_shared<State>()) {
  // The path is taken from the event, but depth 1 makes its bar the target, since the signature is
  // changed through the bar.
  SetDepth(1);
  SetPathFromEvent(event);
}

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidi* midi, const IdPath& ids, Values values,
                                                 std::shared_ptr<State> state, bool restore)
    : m_new(values), m_state(std::move(state)), m_restore(restore) {
  SetDepth(1);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiTimeSignatureChg::Execute() {
  if (!ResolveOwnPath() || !TargetBar()) return false;
  return m_restore ? Restore() : Change();
}

bool COpMidiTimeSignatureChg::Change() {
  CMidiSystem* bar = TargetBar();
  State& state = *m_state;
  // The values of all bars of the part are stored, not just the target's, because a new signature
  // can carry on into the bars after it. Changing the second of four 4/4 bars to 3/4 stores four
  // rows of 4/4. Clearing first keeps a redo from appending a second set.
  state.before.clear();
  for (CMidiSystem* at = TargetPart()->GetFirstSystem(); at; at = at->GetNextSystem())
    state.before.push_back(
        {PathId(at),
         {at->GetNumerator(), at->GetDenominator(), at->GetClocks(), at->GetThirtySeconds()}});
  // Has to be asked before the change: only an event that the change itself adds may be recorded,
  // otherwise Restore would delete one that stood in the bar already.
  const bool hadEvent = bar->GetTimeSignatureEvent() != nullptr;
  // A redo reads the ids from the start again, so an added event can get the id it had before and
  // later operations still find it.
  state.eventIds->Rewind();
  if (!bar->SetTimeSignature(m_new.numerator, m_new.denominator, m_new.clocks, m_new.thirtySeconds,
                             state.eventIds.get()))
    return false;
  const CMidiTimeSignature* added = hadEvent ? nullptr : bar->GetTimeSignatureEvent();
  state.addedEvent = PathId(added);
  return true;
}

// Undoes Change from the shared rows; a bar whose id is not found is left out. Start times are
// computed once, from the first bar on and after all rows are back, because each start depends on
// the lengths of the bars before it.
bool COpMidiTimeSignatureChg::Restore() {
  CMidiPart* part = TargetPart();
  for (const BarValues& row : m_state->before)
    if (CMidiSystem* bar = part->FindSystemById(static_cast<int32_t>(row.bar)))
      bar->AssignTimeSignature(row.values.numerator, row.values.denominator, row.values.clocks,
                               row.values.thirtySeconds);
  if (CMidiSystem* first = part->GetFirstSystem()) first->UpdateStartTimes();
  // The added event is looked up by id in the first measure of the bar. Without a measure, a
  // recorded id or a match there is nothing to remove, and the restore still counts as done.
  CMidiMeasure* measure = TargetBar()->GetFirstMeasure();
  if (CMidiTrackEvent* added =
          measure && m_state->addedEvent
              ? measure->FindEventById(static_cast<int32_t>(m_state->addedEvent))
              : nullptr)
    added->DetachFromMeasure(measure, true);
  return true;
}

// Both directions share one state object, so the inverse sees the rows and the event id that
// Change writes, even if it was built earlier. The new values go along unused by Restore, so that
// inverting once more gives a working change again.
std::unique_ptr<COperation> COpMidiTimeSignatureChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiTimeSignatureChg(GetMidi(), m_targetIds, m_new, m_state, !m_restore));
}

// ---------------------------------------------------------------------------
// Events

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status,
                                 int32_t subType)
    : m_time(time), m_status(status), m_subType(subType) {
  SetDepth(3);
  SetPathFromMeasure(measure);
  m_targetIds[4] = static_cast<ObjectId>(id);
}

COpMidiEventIns::COpMidiEventIns(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status,
                                 int32_t subType, std::shared_ptr<TMidiEventCopy> copy)
    : m_time(time), m_status(status), m_subType(subType), m_copy(std::move(copy)) {
  SetDepth(3);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiEventIns::Execute() {
  if (!ResolveOwnPath() || !TargetMeasure()) return false;
  const auto id = static_cast<int32_t>(m_targetIds[4]);
  CMidiTrackEvent* event = nullptr;
  // An event deleted before comes back as a clone of the kept copy, which stays behind for further
  // undo and redo. Without a copy the factory makes the event from status and subtype, and only
  // then is the time set here.
  if (m_copy && m_copy->event) {
    event = m_copy->event->Clone();
  } else {
    event = CreateMidiEvent(id, m_status, m_subType);
    if (event) event->SetTimes(m_time, m_time);
  }
  if (!event) return false;
  CMidiMeasure* measure = TargetMeasure();
  measure->AddEvent(event);
  // AddEvent alone may not bring the event back to its old place among its neighbours, so a
  // recorded follower decides the position. An id of 0 means that no follower was recorded.
  if (m_copy && m_copy->followerId != 0)
    measure->PlaceBefore(event, measure->FindEventById(m_copy->followerId));
  return true;
}

// An insertion built from a measure has no copy yet. The deletion gets an empty one to fill, and
// hands it on when it is inverted in turn.
std::unique_ptr<COperation> COpMidiEventIns::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiEventDel(GetMidi(), m_targetIds, m_time, m_status, m_subType,
                          m_copy ? m_copy : std::make_shared<TMidiEventCopy>()));
}

// The event must not be null: its time, status and subtype are read at once.
COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* event)
    : m_time(event->GetTime()),
      m_status(event->GetStatus()),
      m_subType(event->GetSubType()),
      m_copy(std::make_shared<TMidiEventCopy>()) {
  SetDepth(4);
  SetPathFromEvent(event);
}

COpMidiEventDel::COpMidiEventDel(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status,
                                 int32_t subType, std::shared_ptr<TMidiEventCopy> copy)
    : m_time(time), m_status(status), m_subType(subType), m_copy(std::move(copy)) {
  SetDepth(4);
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiEventDel::Execute() {
  if (!ResolveOwnPath() || !TargetEvent()) return false;
  CMidiTrackEvent* event = TargetEvent();
  // Everything the inverse needs is taken while the event is still in its measure, since the
  // detach at the end gives it up.
  m_time = event->GetTime();
  m_copy->event.reset(event->Clone());
  m_copy->followerId = 0;
  if (CMidiMeasure* measure = event->GetMeasure()) {
    // Duration ends are passed over, so the follower is an event of another kind. With event 12, a
    // duration end and event 15 in a row, 15 is the candidate.
    const CMidiTrackEvent* next = measure->GetNextEvent(event);
    while (next && next->AsDurationEnd()) next = measure->GetNextEvent(next);
    // The follower is kept only where SoundsBefore does not already put the event ahead of it;
    // otherwise the id stays 0 and the insertion leaves the place to AddEvent.
    if (next && !SoundsBefore(*event, *next)) m_copy->followerId = next->GetId();
  }
  // The copy can stay in the undo history long after the event, so it must not keep a pointer to
  // an instrument that may be gone by then.
  if (auto* channelEvent = dynamic_cast<CMidiEvent*>(m_copy->event.get()))
    channelEvent->SetInstrument(nullptr);
  return event->DetachFromMeasure(event->GetMeasure(), true);
}

std::unique_ptr<COperation> COpMidiEventDel::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiEventIns(GetMidi(), m_targetIds, m_time, m_status, m_subType, m_copy));
}

CMidiEventMoveAtom::CMidiEventMoveAtom(const CMidiTrackEvent* event)
    : m_replays(TMidiIdReplays::Make()) {
  SetPathFromEvent(event);
}

CMidiEventMoveAtom::CMidiEventMoveAtom(CMidi* midi, const IdPath& ids, ObjectId measureAfter,
                                       ObjectId barAfter, TMidiIdReplays replays)
    : m_measureAfter(measureAfter), m_barAfter(barAfter), m_replays(std::move(replays)) {
  SetMidi(midi);
  m_targetIds = ids;
}

// Notes where the event stands after a move. Bar and measure are stored as ids, like the path, so
// they stay usable when the objects are made again.
void CMidiEventMoveAtom::RecordLocation(const CMidiTrackEvent* event) {
  m_measureAfter = PathId(event->GetMeasure());
  m_barAfter = PathId(event->GetMeasure() ? event->GetMeasure()->GetSystem() : nullptr);
}

// A move changes only the bar and measure of the path; part, track and event id stay. The result
// is right only after RecordLocation has run.
CMidiAtomOperation::IdPath CMidiEventMoveAtom::GetPathAfter() const {
  IdPath there = m_targetIds;
  there[1] = m_barAfter;
  there[3] = m_measureAfter;
  return there;
}

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atBarEnd)
    : CMidiEventMoveAtom(event),
      m_old(event->GetAbsoluteTime()),
      m_new(tick),
      m_atBarEnd(atBarEnd) {}

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidi* midi, const IdPath& ids, int32_t oldTick,
                                         int32_t newTick, bool atBarEnd, ObjectId measureAfter,
                                         ObjectId barAfter, TMidiIdReplays replays)
    : CMidiEventMoveAtom(midi, ids, measureAfter, barAfter, std::move(replays)),
      m_old(oldTick),
      m_new(newTick),
      m_atBarEnd(atBarEnd) {}

bool COpMidiEventTimeChg::Execute() {
  if (!ResolveOwnPath() || !TargetEvent() || !TargetTrack()) return false;
  CMidiTrackEvent* event = TargetEvent();
  GetReplays().forward->Rewind();
  // A tick on a bar line is the end of one bar and the start of the next;
  // an event allowed at a bar's end goes back to the measure it was in.
  CMidiMeasure* before =
      GetMeasureAfter() ? TargetTrack()->FindMeasureById(static_cast<int32_t>(GetMeasureAfter()))
                        : nullptr;
  // The measure known from the earlier run decides on which side of the bar line the event goes.
  // If that measure starts at 1920 and is 1920 long, tick 3840 is its end as well as the next
  // start, and the event goes back to its end instead of time 0 of the next. A first run knows no
  // measure and leaves the choice to MoveEvent.
  if (m_atBarEnd && before && before != event->GetMeasure() &&
      m_new == before->GetStart() + before->GetLength()) {
    // The event is detached without being deleted, as it is used again right away. Its time is set
    // relative to the measure, and before AddEvent, so that it is listed with the new time.
    event->DetachFromMeasure(event->GetMeasure(), false);
    event->SetTimes(before->GetLength(), before->GetLength());
    before->AddEvent(event);
  } else if (!TargetTrack()->MoveEvent(event, m_new, m_atBarEnd, &GetReplays())) {
    return false;
  }
  // Done after either way of moving, because the inverse looks for the event at this place.
  RecordLocation(event);
  return true;
}

// The inverse starts from where the event is now and gets the original measure and bar as its
// place after. For an event moved from measure 7 to measure 9, its path names 9, and its Execute
// tries the end of measure 7 first.
std::unique_ptr<COperation> COpMidiEventTimeChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiEventTimeChg(GetMidi(), GetPathAfter(), m_new, m_old, m_atBarEnd, m_targetIds[3],
                              m_targetIds[1], GetReplays().Swapped()));
}

COpMidiEventDurationChg::COpMidiEventDurationChg(CMidiNote* note, int32_t duration)
    : m_old(note->GetTotalDuration()), m_new(duration), m_replays(TMidiIdReplays::Make()) {
  SetPathFromEvent(note);
}

COpMidiEventDurationChg::COpMidiEventDurationChg(CMidi* midi, const IdPath& ids,
                                                 int32_t oldDuration, int32_t newDuration,
                                                 TMidiIdReplays replays)
    : m_old(oldDuration), m_new(newDuration), m_replays(std::move(replays)) {
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiEventDurationChg::Execute() {
  if (!ResolveOwnPath() || !TargetTrack()) return false;
  // The cast also covers a missing event: a null target stays null and the operation fails, as it
  // does for an event that is not a note.
  auto* note = dynamic_cast<CMidiNote*>(TargetEvent());
  if (!note) return false;
  m_replays.forward->Rewind();
  return TargetTrack()->SetNoteDuration(note, m_new, &m_replays);
}

// The note keeps its place when its duration changes, so unlike a move the inverse uses the
// unchanged path.
std::unique_ptr<COperation> COpMidiEventDurationChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiEventDurationChg(GetMidi(), m_targetIds, m_new, m_old, m_replays.Swapped()));
}

COpMidiNoteChg::COpMidiNoteChg(CMidiNote* note, int32_t key, int32_t velocity)
    : m_oldKey(note->GetKey()),
      m_newKey(key),
      m_oldVelocity(note->GetVelocity()),
      m_newVelocity(velocity) {
  SetPathFromEvent(note);
}

COpMidiNoteChg::COpMidiNoteChg(CMidi* midi, const IdPath& ids, int32_t oldKey, int32_t newKey,
                               int32_t oldVelocity, int32_t newVelocity)
    : m_oldKey(oldKey), m_newKey(newKey), m_oldVelocity(oldVelocity), m_newVelocity(newVelocity) {
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiNoteChg::Execute() {
  if (!ResolveOwnPath()) return false;
  auto* note = dynamic_cast<CMidiNote*>(TargetEvent());
  if (!note) return false;
  note->SetPitch(m_newKey);
  // Both velocity values are set to the same number, and only on this note; the tied pieces below
  // get the key alone.
  note->SetVelocities(m_newVelocity, m_newVelocity, true);
  // Without a score twin the key is carried along the ties in both directions, so that a held note
  // does not change pitch midway. Three tied pieces of key 60 all become 62, and the inverse sets
  // all of them to 60; this relies on the pieces sharing one key beforehand. A note with a score
  // twin changes alone.
  if (!note->HasScoreTwin()) {
    for (CMidiNote* piece = note->GetTiePrev(); piece; piece = piece->GetTiePrev())
      piece->SetPitch(m_newKey);
    for (CMidiNote* piece = note->GetTieNext(); piece; piece = piece->GetTieNext())
      piece->SetPitch(m_newKey);
  }
  return true;
}

std::unique_ptr<COperation> COpMidiNoteChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiNoteChg(GetMidi(), m_targetIds, m_newKey, m_oldKey, m_newVelocity, m_oldVelocity));
}

// The instruments are kept as ids, so the operation stays valid if an instrument is removed and
// made again under its id.
COpMidiEventInstrChg::COpMidiEventInstrChg(CMidiEvent* event, CMidiInstrument* instrument)
    : m_oldId(PathId(event->GetInstrument())), m_newId(PathId(instrument)) {
  SetPathFromEvent(event);
}

COpMidiEventInstrChg::COpMidiEventInstrChg(CMidi* midi, const IdPath& ids, ObjectId oldId,
                                           ObjectId newId)
    : m_oldId(oldId), m_newId(newId) {
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiEventInstrChg::Execute() {
  if (!ResolveOwnPath()) return false;
  auto* event = dynamic_cast<CMidiEvent*>(TargetEvent());
  if (!event) return false;
  CMidiInstrument* instrument = nullptr;
  // An id of 0 stands for no instrument and clears the link. Any other id has to be found in the
  // list, or the operation fails before the event is touched.
  if (m_newId != 0) {
    CMidiInstrumentList* list = GetMidi()->GetInstrumentList();
    instrument = list ? list->FindById(static_cast<int32_t>(m_newId)) : nullptr;
    if (!instrument) return false;
  }
  event->SetInstrument(instrument);
  return true;
}

std::unique_ptr<COperation> COpMidiEventInstrChg::Invert() {
  return std::unique_ptr<COperation>(
      new COpMidiEventInstrChg(GetMidi(), m_targetIds, m_newId, m_oldId));
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int32_t key,
                                               int32_t tonality)
    : m_oldKey(event->GetSharpsFlats()),
      m_newKey(key),
      m_oldTonality(event->GetTonality()),
      m_newTonality(tonality) {
  SetPathFromEvent(event);
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidi* midi, const IdPath& ids, int32_t oldKey,
                                               int32_t newKey, int32_t oldTonality,
                                               int32_t newTonality)
    : m_oldKey(oldKey), m_newKey(newKey), m_oldTonality(oldTonality), m_newTonality(newTonality) {
  SetMidi(midi);
  m_targetIds = ids;
}

bool COpMidiKeySignatureChg::Execute() {
  if (!ResolveOwnPath()) return false;
  auto* event = dynamic_cast<CMidiMetaKeySignature*>(TargetEvent());
  if (!event) return false;
  // Sharps or flats and tonality are set together, as both make up the key; the inverse swaps both
  // pairs as well.
  event->SetSharpsFlats(m_newKey);
  event->SetTonality(m_newTonality);
  return true;
}

std::unique_ptr<COperation> COpMidiKeySignatureChg::Invert() {
  return std::unique_ptr<COperation>(new COpMidiKeySignatureChg(
      GetMidi(), m_targetIds, m_newKey, m_oldKey, m_newTonality, m_oldTonality));
}

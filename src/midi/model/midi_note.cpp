/*
 * Implements a note that keeps sounding and notated values side by side, and the links that join
 * it to other notes: ties to the pieces before and after it, a source and a generated note, and
 * groups. The Store and Take methods touch one side of a link, while the Set methods keep both
 * sides in step. A tie chain has at most one end event, kept on its last piece by UpdateEndEvent,
 * which therefore runs after the links are in place. The Change methods, Delete and
 * SetScoreChannel work through an operation manager, and ChangeNote sends the edit to the score
 * when the note has a score head and history is kept.
 */
#include "midi/model/midi_note.h"

#include <cmath>
#include <ostream>

#include "history/note_head_operations.h"
#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note_group.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_value_operations.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"

// Half the events of a file read are notes (see the event layout).
static_assert(sizeof(void*) != 8 || sizeof(CMidiNote) == 56);

using nv::midi_status::kNoteOff;
using nv::midi_status::kNoteOn;

namespace {
// Callers pass int32_t but the fields are bytes, so the value is clamped before it is narrowed; a
// bare cast would turn 300 into 44.
uint8_t Clamped7Bit(int32_t value) {
  return static_cast<uint8_t>(ClampTo7Bit(value));
}
}  // namespace

// One velocity fills the sounding, notated and both release fields, and one duration fills both
// durations. They drift apart only through later setters.
CMidiNote::CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration)
    : CMidiDurationEvent(id, kNoteOn) {
  m_key = Clamped7Bit(key);
  m_velocity = Clamped7Bit(velocity);
  m_notatedVelocity = m_velocity;
  m_releaseVelocity = m_velocity;
  m_notatedReleaseVelocity = m_velocity;
  StoreTime(time);
  StoreNotatedTime(time);
  StoreDurations(duration, duration);
}

// Copies the values under a new id. The notated duration starts at 0, and ties, source and
// generated links, groups and the instrument are not taken over.
CMidiNote::CMidiNote(int32_t id, const CMidiNote& other)
    : CMidiDurationEvent(id, other.GetStatus()) {
  m_key = other.m_key;
  m_velocity = other.m_velocity;
  m_notatedVelocity = other.m_notatedVelocity;
  m_releaseVelocity = other.m_releaseVelocity;
  m_notatedReleaseVelocity = other.m_notatedReleaseVelocity;
  m_noteVoice = other.m_noteVoice;
  StoreTime(other.GetTime());
  StoreNotatedTime(other.GetNotatedTime());
  StoreDurations(other.GetDuration(), 0);
}

// Clears the pointer that each linked note or group holds back to this one, so none is left
// pointing at freed memory. The linked notes themselves live on, and their end events are not
// updated here.
CMidiNote::~CMidiNote() {
  while (HasGroups()) LeaveGroup(GetGroups().back());
  // Each side's link is taken, not looked up and then erased with the
  // event: a large model's notes cross bar lines by the hundred thousand.
  if (CMidiNote* prev = TakeSingleLink<CMidiNote>(nv::midi_links::kTiePrev))
    prev->StoreTieNext(nullptr);
  if (CMidiNote* next = TakeTieNext()) next->StoreTiePrev(nullptr);
  if (CMidiNote* source = GetSourceNote()) source->StoreGenerated(nullptr);
  if (CMidiNote* generated = GetGeneratedNote()) generated->StoreSource(nullptr);
}

void CMidiNote::SetPitch(int32_t key) {
  m_key = Clamped7Bit(key);
}

// Applies set to this note and, for a whole chain, walks outward in both directions, so each piece
// is visited once. The next link is read after set has run, so set must not change ties.
template <class Set>
void CMidiNote::ForChain(bool wholeChain, Set set) {
  set(*this);
  if (!wholeChain) return;
  for (CMidiNote* note = GetTiePrev(); note; note = note->GetTiePrev()) set(*note);
  for (CMidiNote* note = GetTieNext(); note; note = note->GetTieNext()) set(*note);
}

void CMidiNote::SetVelocity(int32_t velocity, bool wholeChain) {
  ForChain(wholeChain, [&](CMidiNote& note) { note.m_velocity = Clamped7Bit(velocity); });
}

void CMidiNote::SetNotatedVelocity(int32_t velocity, bool wholeChain) {
  ForChain(wholeChain, [&](CMidiNote& note) { note.m_notatedVelocity = Clamped7Bit(velocity); });
}

void CMidiNote::SetVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain) {
  SetVelocity(velocity, wholeChain);
  SetNotatedVelocity(notatedVelocity, wholeChain);
}

void CMidiNote::SetChainReleaseVelocity(int32_t velocity) {
  ForChain(true, [&](CMidiNote& note) { note.m_releaseVelocity = Clamped7Bit(velocity); });
}

void CMidiNote::SetNotatedReleaseVelocity(int32_t velocity, bool wholeChain) {
  ForChain(wholeChain,
           [&](CMidiNote& note) { note.m_notatedReleaseVelocity = Clamped7Bit(velocity); });
}

void CMidiNote::SetReleaseVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain) {
  SetReleaseVelocity(velocity, wholeChain);
  SetNotatedReleaseVelocity(notatedVelocity, wholeChain);
}

// Overwrites the values but keeps this note's own id, ties, groups and notated duration: copying a
// note of duration 480 into one notated as 240 gives 480 sounding and 240 notated. The source and
// generated links are cut on both sides, because they belong to the note's former role.
void CMidiNote::CopyFrom(const CMidiNote& other) {
  m_key = other.m_key;
  m_velocity = Clamped7Bit(other.m_velocity);
  m_notatedVelocity = Clamped7Bit(other.m_notatedVelocity);
  m_releaseVelocity = Clamped7Bit(other.m_releaseVelocity);
  m_notatedReleaseVelocity = Clamped7Bit(other.m_notatedReleaseVelocity);
  StoreTime(other.GetTime());
  StoreNotatedTime(other.GetNotatedTime());
  StoreDurations(other.GetDuration(), GetNotatedDuration());
  m_noteVoice = other.m_noteVoice;
  SetSourceNote(nullptr);
  SetGeneratedNote(nullptr);
  SetOneInstrument(other.GetInstrument());
}

// One selected member makes the whole family answer true. The first loop covers this note and
// those before it, the second those after it. The CMidiObject:: qualifier is essential: without it
// the call would come back to this method and never end.
bool CMidiNote::IsSelected() const {
  for (const CMidiNote* note = this; note; note = note->FamilyBefore())
    if (note->CMidiObject::IsSelected()) return true;
  for (const CMidiNote* note = FamilyAfter(); note; note = note->FamilyAfter())
    if (note->CMidiObject::IsSelected()) return true;
  return false;
}

bool CMidiNote::IsMarked() const {
  for (const CMidiNote* note = this; note; note = note->FamilyBefore())
    if (note->CMidiObject::IsMarked()) return true;
  for (const CMidiNote* note = FamilyAfter(); note; note = note->FamilyAfter())
    if (note->CMidiObject::IsMarked()) return true;
  return false;
}

// The copy keeps the id. CopyFrom leaves the notated duration alone, so it has to be set
// separately. The caller receives a new object that is in no tie and no group.
CMidiTrackEvent* CMidiNote::Clone() const {
  auto* copy = new CMidiNote(GetId());
  copy->CopyFrom(*this);
  copy->SetNotatedDuration(GetNotatedDuration());
  return copy;
}

// A note that is not generated is its own original, even when it is a later piece of a tie; only a
// generated one is followed back to the start of its family.
CMidiTrackEvent* CMidiNote::GetOriginalEvent() {
  if (!IsGenerated()) return this;
  CMidiNote* note = this;
  while (CMidiNote* before = note->FamilyBefore()) note = before;
  return note;
}

// The instrument must agree across the family, so it is set on each member first and the model's
// list is refreshed once at the end. A note outside a model skips the refresh.
void CMidiNote::SetInstrument(CMidiInstrument* instrument) {
  SetOneInstrument(instrument);
  for (CMidiNote* note = FamilyBefore(); note; note = note->FamilyBefore())
    note->SetOneInstrument(instrument);
  for (CMidiNote* note = FamilyAfter(); note; note = note->FamilyAfter())
    note->SetOneInstrument(instrument);
  if (CMidi* midi = GetMidi()) midi->UpdateInstrumentList();
}

// Writes this side of the tie only. A caller must also store the matching link on the other note,
// as SetTieNext does.
void CMidiNote::StoreTiePrev(CMidiNote* note) {
  StoreSingleLink(nv::midi_links::kTiePrev, note);
}

void CMidiNote::StoreTieNext(CMidiNote* note) {
  // A piece that holds its next one goes on holding the new one.
  if (GetHeldTieNext()) {
    // The old piece has to be let go before a new one can be held. With a null note, or when
    // HoldTieNext declines, control falls through to the ordinary link below.
    TakeTieNext();
    if (note && HoldTieNext(note)) {
      MarkLinked(nv::midi_links::kTieNext);
      return;
    }
  }
  StoreSingleLink(nv::midi_links::kTieNext, note);
}

// Returns the next piece and clears this side of the tie, wherever the link was kept. For a held
// piece the bit in m_links is cleared by hand; left set, it would announce a tie that is gone. The
// piece returned still points back here until the caller clears that.
CMidiNote* CMidiNote::TakeTieNext() {
  if (CMidiDurationEvent* held = ReleaseTieNext()) {
    m_links = static_cast<uint8_t>(m_links & ~nv::midi_links::kTieNext);
    return static_cast<CMidiNote*>(held);
  }
  return TakeSingleLink<CMidiNote>(nv::midi_links::kTieNext);
}

// The source link, the generated link and the group list share one TMidiEventLinks record, found
// under kNoteFamily.
CMidiNote* CMidiNote::GetSourceNote() const {
  return GetLink(nv::midi_links::kNoteFamily, &TMidiEventLinks::source);
}

CMidiNote* CMidiNote::GetGeneratedNote() const {
  return GetLink(nv::midi_links::kNoteFamily, &TMidiEventLinks::generated);
}

void CMidiNote::StoreSource(CMidiNote* note) {
  StoreLink(nv::midi_links::kNoteFamily, &TMidiEventLinks::source, note);
}

void CMidiNote::StoreGenerated(CMidiNote* note) {
  StoreLink(nv::midi_links::kNoteFamily, &TMidiEventLinks::generated, note);
}

// Keeps the relation one to one. If A has generated B and C now takes A as its source, B loses its
// source, C's former source forgets C, and then A and C point at each other. Passing the present
// source or the note itself changes nothing.
void CMidiNote::SetSourceNote(CMidiNote* note) {
  CMidiNote* source = GetSourceNote();
  if (note == source || note == this) return;
  if (source) source->StoreGenerated(nullptr);
  if (note) {
    if (CMidiNote* former = note->GetGeneratedNote()) former->StoreSource(nullptr);
  }
  StoreSource(note);
  if (note) note->StoreGenerated(this);
}

// A new note is linked from its own side, since SetSourceNote also releases the one generated
// before. On the null path generated cannot be null, because equal pointers have already returned.
void CMidiNote::SetGeneratedNote(CMidiNote* note) {
  CMidiNote* generated = GetGeneratedNote();
  if (note == generated || note == this) return;
  if (note) {
    note->SetSourceNote(this);
    return;
  }
  generated->StoreSource(nullptr);
  StoreGenerated(nullptr);
}

// ---------------------------------------------------------------------------
// Messages and file bytes

uint32_t CMidiNote::GetStatusWord(int32_t selector) const {
  const uint32_t word = CMidiDurationEvent::GetStatusWord(selector);
  // A positive selector keeps the note-on status. Otherwise bit 0x10 is cleared and the channel
  // bits stay, so 0x93 becomes 0x83.
  return selector > 0 ? word : (word & ~uint32_t{0x10}) | kNoteOff;
}

uint32_t CMidiNote::GetMessage(int32_t selector) const {
  return PackMessage(selector, m_key, selector < 0 ? m_releaseVelocity : m_velocity);
}

std::string CMidiNote::GetText() const {
  return FormatPitchName(m_key);
}

void CMidiNote::Write(CMidiByteWriter& out, bool forNotation) const {
  out.WriteByte(static_cast<uint8_t>(GetStatusWord(1)));
  out.WriteByte(static_cast<uint8_t>(TransposedKey(m_key)));
  out.WriteByte(static_cast<uint8_t>(forNotation ? m_notatedVelocity : m_velocity));
}

void CMidiNote::WriteEnd(CMidiByteWriter& out, bool forNotation) const {
  out.WriteByte(static_cast<uint8_t>(GetStatusWord(-1)));
  // The key must go through the same transposition as in Write, or the note-off would name another
  // key than its note-on and leave the note sounding.
  out.WriteByte(static_cast<uint8_t>(TransposedKey(m_key)));
  out.WriteByte(static_cast<uint8_t>(forNotation ? m_notatedReleaseVelocity : m_releaseVelocity));
}

// Leaves out generated notes when writing for notation, and in both modes a note of no duration
// lying exactly on its measure's end: with a length of 1920, time 1920 and duration 0 it is
// skipped, while the same note at time 0 is written.
bool CMidiNote::ShouldWrite(bool forNotation) const {
  if (forNotation && IsGenerated()) return false;
  const CMidiMeasure* measure = GetMeasure();
  return GetDuration() != 0 || !measure || GetTime() != measure->GetLength();
}

std::string CMidiNote::GetColumnText(int column, bool notated) const {
  switch (column) {
    case nv::midi_column::kDuration: {
      const CMidiMeasure* measure = GetMeasure();
      const CMidiSystem* bar = measure ? measure->GetSystem() : nullptr;
      const CMidi* midi = GetMidi();
      // Shows the duration of the whole chain, not of this piece. The text depends on both the bar
      // and the model, so a note lacking either gives an empty string.
      return bar && midi ? FormatDurationText(*midi, *bar, GetTotalDuration(notated))
                         : std::string();
    }
    case nv::midi_column::kPitch: return FormatPitchName(m_key);
    case nv::midi_column::kFirstValue: {
      const int32_t velocity = notated ? m_notatedVelocity : m_velocity;
      const CMidi* midi = GetMidi();
      return FormatNumericValue(velocity, 0, 127, midi && midi->IsVelocityInPercent());
    }
    default: return CMidiDurationEvent::GetColumnText(column, notated);
  }
}

CMidiNote* CMidiNote::GetTieHead() {
  CMidiNote* note = this;
  while (CMidiNote* prev = note->GetTiePrev()) note = prev;
  return note;
}

CMidiNote* CMidiNote::GetTieTail() {
  CMidiNote* note = this;
  while (CMidiNote* next = note->GetTieNext()) note = next;
  return note;
}

// Goes back to the head before adding up, so each piece of a chain gives the same answer: pieces
// of 480, 240 and 240 yield 960 whichever one is asked.
int32_t CMidiNote::GetTotalDuration(bool notated) const {
  const CMidiNote* note = this;
  while (const CMidiNote* prev = note->GetTiePrev()) note = prev;
  int32_t total = 0;
  for (; note; note = note->GetTieNext())
    total += notated ? note->GetNotatedDuration() : note->GetDuration();
  return total;
}

// ownsEnd says that this piece is the last of its chain, needsEnd that the chain wants a note-off
// at all. When none is wanted both are cleared together. A note of length 0 without a score twin
// still gets its end.
void CMidiNote::GetWriteFlags(bool& ownsEnd, bool& needsEnd) const {
  ownsEnd = GetTieNext() == nullptr;
  needsEnd = true;
  // A score note whose chain lasts nothing sounds nothing and needs no end;
  // nor does a chain of negative length, whose note-off would come before
  // its note-on and leave the note sounding.
  const int32_t total = GetTotalDuration();
  if (!GetMeasure() || total < 0 || (HasScoreTwin() && total <= 0)) ownsEnd = needsEnd = false;
}

// Brings the chain to its rule of one end event on the tail, or none if it needs none. It may be
// called on any piece, but it removes or moves only an end held by the piece it is called on,
// which is why tie changes call it on each note concerned.
void CMidiNote::UpdateEndEvent() {
  if (!GetMeasure()) {
    if (GetEndEvent()) RemoveEndEvent();
    return;
  }
  // While the track is still building a chain the present tail may not be the final one, so the
  // end events are left as they are.
  if (const CMidiTrack* track = GetTrack(); track && track->IsBuildingTieChain()) return;
  CMidiNote* tail = GetTieTail();
  bool ownsEnd = false;
  bool needsEnd = false;
  GetWriteFlags(ownsEnd, needsEnd);
  if (CMidiDurationEndEvent* end = GetEndEvent(); end && !ownsEnd) {
    if (tail->GetEndEvent() || !needsEnd) {
      RemoveEndEvent();
      return;
    }
    // The existing end moves to the new tail instead of being made again. This note gives it up
    // before the tail takes it, and it leaves its old measure only if the tail lies in another
    // one.
    ForgetEndEvent();
    if (CMidiMeasure* measure = end->GetMeasure(); measure && measure != tail->GetMeasure())
      end->DetachFromMeasure(measure, false);
    tail->LinkEndEvent(end);
  } else if (needsEnd && !tail->GetEndEvent()) {
    tail->LinkEndEvent(CreateEndEvent());
  }
}

// Joins two chains and cuts whatever stood in the way. With A tied to B and C to D,
// A.SetTieNext(D) leaves B without a previous piece and C without a next one. Both old neighbours
// are read first, since storing the new link would lose them.
void CMidiNote::SetTieNext(CMidiNote* note) {
  if (note == GetTieNext() || note == this) return;
  CMidiNote* oldNext = GetTieNext();
  CMidiNote* oldPrevOfNote = note ? note->GetTiePrev() : nullptr;
  StoreTieNext(note);
  if (oldNext) oldNext->StoreTiePrev(nullptr);
  if (oldPrevOfNote && oldPrevOfNote != this) oldPrevOfNote->StoreTieNext(nullptr);
  if (note) note->StoreTiePrev(this);
  // End events come last: UpdateEndEvent walks to the tail and would find the wrong one if a link
  // were still half changed. In the example above C has become a tail and now gets an end of its
  // own.
  UpdateEndEvent();
  if (oldNext) oldNext->UpdateEndEvent();
  if (oldPrevOfNote && oldPrevOfNote != this) oldPrevOfNote->UpdateEndEvent();
  if (note) note->UpdateEndEvent();
}

// A real note is handled from the other side by SetTieNext. To untie, oldPrev is known to exist
// because a null link would have returned above; both halves are then updated, as each is now a
// chain by itself.
void CMidiNote::SetTiePrev(CMidiNote* note) {
  if (note == GetTiePrev() || note == this) return;
  if (note) {
    note->SetTieNext(this);
    return;
  }
  CMidiNote* oldPrev = GetTiePrev();
  StoreTiePrev(nullptr);
  oldPrev->StoreTieNext(nullptr);
  oldPrev->UpdateEndEvent();
  UpdateEndEvent();
}

// Inserts a plain event and then shapes it within one Begin and End pair, so the steps form a
// single operation. Returns null if no note could be inserted, and End is still reached then.
CMidiNote* InsertMidiNote(COperationManager& manager, CMidiMeasure* measure,
                          CMidiInstrument* instrument, int32_t tick, int32_t duration, int32_t key,
                          int32_t velocity) {
  manager.Begin(IDS_INSERT_MIDI_EVENT);
  auto* note =
      dynamic_cast<CMidiNote*>(InsertMidiEventInMeasure(manager, measure, tick, kNoteOn, 0));
  if (note) {
    note->ChangeInstrument(manager, instrument);
    note->ChangeDuration(manager, duration);
    note->ChangeNote(manager, key, velocity);
  }
  manager.End();
  return note;
}

CMidiNote* CMidiNote::InsertLike(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                                 int32_t duration) const {
  CMidiNote* note =
      InsertMidiNote(manager, measure, GetInstrument(), tick, duration, m_key, m_velocity);
  if (note) note->SetVoice(GetVoice());
  return note;
}

// Copies with the length of this piece alone, so the first piece of a 480 and 240 chain gives a
// note of 480.
CMidiTrackEvent* CMidiNote::CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                          int32_t tick) const {
  return InsertLike(manager, measure, tick, GetDuration());
}

bool CMidiNote::ChangeTimeAndDuration(COperationManager& manager, int32_t tick, int32_t duration) {
  if (tick == GetAbsoluteTime() && duration == GetTotalDuration()) return false;
  CMidiTrack* track = GetTrack();
  if (!track) return false;
  // The measure returned is not used; the call is made for its effect, with the new end tick,
  // before the change is added. For tick 1800 and duration 480 that is tick 2280.
  track->GetMeasureAt(manager, tick + duration, true);
  return manager.Add(new COpMidiEventTimeDurationChg(this, tick, duration));
}

bool CMidiNote::ChangeNote(COperationManager& manager, int32_t key, int32_t velocity) {
  if (key == m_key && velocity == m_velocity) return false;
  CNoteChunk* head = GetNoteChunk();
  // A manager without history makes scratch edits (a drag, the event
  // dialog) that the score write-back at their end takes up.
  if (!head || !manager.GetHistory()) return ChangeNoteInMidi(manager, key, velocity);
  // A note made from the score changes there: a MIDI-only change would be
  // lost the next time its measure is made again. The score change makes
  // this note again, so nothing of it is read after the first one.
  const bool keyChanged = key != m_key;
  const bool velocityChanged = velocity != m_velocity;
  // The tied heads are gathered before any edit, and velocity is then set on each of them, whereas
  // the pitch is set through the one head.
  const std::vector<CNoteChunk*> chain = head->GetTieChain();
  manager.Begin(0);
  if (keyChanged) head->SetSoundingPitch(key, manager);
  if (velocityChanged)
    for (CNoteChunk* tied : chain) tied->SetVelocityWithUndo(manager, velocity);
  manager.End();
  return true;
}

// Changes the MIDI note alone, whether or not it has a score head. Equal values add no operation.
bool CMidiNote::ChangeNoteInMidi(COperationManager& manager, int32_t key, int32_t velocity) {
  if (key == m_key && velocity == m_velocity) return false;
  return manager.Add(new COpMidiNoteChg(this, key, velocity));
}

bool CMidiNote::ChangeDuration(COperationManager& manager, int32_t duration) {
  // The duration meant here is that of the whole chain: asking 720 of pieces of 480 and 240 is no
  // change.
  if (duration == GetTotalDuration()) return false;
  CMidiTrack* track = GetTrack();
  if (!track) return false;
  const int32_t start = GetAbsoluteTime();
  track->GetMeasureAt(manager, start + duration, true);
  return manager.Add(new COpMidiEventDurationChg(this, duration));
}

bool CMidiNote::Delete(COperationManager& manager) {
  if (!GetMeasure()) return false;
  manager.Begin(IDS_DELETE_MIDI_EVENT);
  if (manager.GetHistory()) {
    // Must run before the removal, because ChangeDuration gives up on a note that has no track.
    ChangeDuration(manager, 0);
    // Only the MIDI note: the score note of a linked one is not to sound
    // key 0 after the delete.
    ChangeNoteInMidi(manager, 0, 0);
  } else if (GetTieNext()) {
    // Nothing is given back later, but the chain's later pieces still go
    // with the note.
    ChangeDuration(manager, 0);
  }
  const bool deleted = CMidiEvent::Delete(manager);
  manager.End();
  return deleted;
}

// Moves the note's score head to another voice at the same place. A missing stem, a voice out of
// range or the voice it already has gives false with nothing changed.
bool CMidiNote::SetScoreChannel(COperationManager& manager, int32_t voice) {
  CNoteChunk* head = GetNoteChunk();
  CStemChunk* stem = head ? head->GetStem() : nullptr;
  CVerticalEventChunk* ve = stem ? stem->GetVe() : nullptr;
  if (!ve || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount || head->GetVoice() == voice)
    return false;
  CDurationChunk* inSlot = ve->GetVoiceChunk(voice);
  // A stem with a single head can change voice as a whole if the slot is free. From a chord of
  // three only this head may leave, so a stem is found or made for it below and the other two
  // stay.
  if (!inSlot && stem->GetNoteCount() < 2) {
    stem->SetVoiceWithUndo(manager, voice);
    stem->SetPermanentVoiceWithUndo(manager, voice);
    InvalidateScoreMeasure(manager);
    return true;
  }
  // A rest in the slot gives way to a stem of the head's value.
  auto* target = dynamic_cast<CStemChunk*>(inSlot);
  if (!target)
    target = InsertStemWithUndo(manager, ve, voice, stem->GetProperty(CDurationChunk::kPropCode));
  if (!target) return false;
  // Pinned like a stem that changes voice itself: the measure's voice
  // order that follows would otherwise number the stem anew.
  target->SetPermanentVoiceWithUndo(manager, voice);
  if (!manager.Apply(new COpNoteHeadChgStem(head, target))) return false;
  // The count is read after the head has moved, so a stem left without heads is removed and a
  // chord that lost one stays.
  if (stem->GetNoteCount() == 0) stem->DeleteWithUndo(manager);
  InvalidateScoreMeasure(manager);
  return true;
}

void CMidiNote::DumpValues(std::ostream& out) const {
  CMidiDurationEvent::DumpValues(out);
  // The getters widen the byte fields, which a stream would print as characters.
  out << " key=" << GetKey() << " velocity=" << GetVelocity() << '/' << GetNotatedVelocity()
      << " release=" << GetReleaseVelocity() << '/' << GetNotatedReleaseVelocity();
  if (GetVoice() >= 0) out << " voice=" << GetVoice();
  if (GetTiePrev()) out << " tie-prev=#" << GetTiePrev()->GetId();
  if (GetTieNext()) out << " tie-next=#" << GetTieNext()->GetId();
  if (const CMidiNote* source = GetSourceNote()) out << " source=#" << source->GetId();
}

CNoteChunk* CMidiNote::GetNoteChunk() const {
  return dynamic_cast<CNoteChunk*>(GetScorePartner());
}

// Takes the voice from the score head. Passing null ends the link but leaves the last voice in
// place.
void CMidiNote::SetScoreTwin(CNoteChunk* head) {
  LinkSyncPartners(head, this);
  if (head) SetVoice(head->GetVoice());
}

// A note without a link record gets a shared empty list, so asking does not create one. Otherwise
// the reference is to the live list, which JoinGroup and LeaveGroup change.
const std::vector<CMidiNoteGroup*>& CMidiNote::GetGroups() const {
  static const std::vector<CMidiNoteGroup*> kNoGroups;
  const TMidiEventLinks* links = FindLinks(nv::midi_links::kNoteFamily);
  return links ? links->groups : kNoGroups;
}

bool CMidiNote::HasGroup(const CMidiNoteGroup* group) const {
  return std::ranges::find(GetGroups(), group) != GetGroups().end();
}

void CMidiNote::JoinGroup(CMidiNoteGroup* group) {
  if (!group || HasGroup(group)) return;
  // The note's own list is updated before the group is told, so if the group calls JoinGroup in
  // turn, HasGroup stops it there. LeaveGroup keeps the same order.
  ObtainLinks(nv::midi_links::kNoteFamily).groups.push_back(group);
  group->AddEvent(this);
}

void CMidiNote::LeaveGroup(CMidiNoteGroup* group) {
  if (!HasGroup(group)) return;
  std::erase(FindLinks(nv::midi_links::kNoteFamily)->groups, group);
  group->RemoveNote(this);
}

bool CMidiNote::AttachToMeasure(CMidiMeasure* measure) {
  if (!CMidiDurationEvent::AttachToMeasure(measure)) return false;
  // Works on a copy, because a group joined or left during the loop would change the list being
  // walked.
  const std::vector<CMidiNoteGroup*> groups = GetGroups();
  for (CMidiNoteGroup* group : groups) group->RegisterWithMeasures();
  return true;
}

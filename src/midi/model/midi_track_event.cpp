/*
 * Gives track events their place in a measure, their instrument counts, their message bytes and,
 * for events with a duration, a matching note-off. Times are kept relative to the measure, once as
 * sounding and once as notated time, and absolute ticks add the measure's start. Time changes and
 * deletions go through the COperationManager, after which the track brings its end-of-track event
 * up to date. A duration event owns its end event: its setters create, move or remove that end,
 * and the end asks its owner for its bytes.
 */
#include "midi/model/midi_track_event.h"

#include <ostream>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_chunk_twins.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_note_group.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_value_operations.h"
#include "model/measure.h"
#include "notation/chunk.h"
#include "notation/duration_chunk.h"
#include "notation/vertical_event_chunk.h"

// A file read makes millions of events and pays their bytes in fresh memory:
// the members are laid out to leave no hole, and a field added in the wrong
// place shows here.
static_assert(sizeof(void*) != 8 || sizeof(CMidiTrackEvent) == 32);
// The first operand lets each check pass where pointers are not 8 bytes, so the sizes bind on
// 64-bit builds only. There CMidiDurationEvent may take 16 bytes beyond the 40 of CMidiEvent.
static_assert(sizeof(void*) != 8 || sizeof(CMidiEvent) == 40);
static_assert(sizeof(void*) != 8 || sizeof(CMidiDataEvent) == 40);
static_assert(sizeof(void*) != 8 || sizeof(CMidiDurationEvent) == 56);
static_assert(sizeof(void*) != 8 || sizeof(CMidiDurationEndEvent) == 40);

// ---------------------------------------------------------------------------
// CMidiTrackEvent

bool CMidiTrackEvent::SetTime(int32_t time) {
  // Only stores the value. The event keeps its place in the measure's list, so a caller that
  // changes the order has to reposition it, as MoveEndEvent does.
  m_time = time;
  return true;
}

bool CMidiTrackEvent::SetNotatedTime(int32_t time) {
  m_notatedTime = time;
  return true;
}

bool CMidiTrackEvent::AttachToMeasure(CMidiMeasure* measure) {
  // The pointer is set before AddEvent, so a call back into this method for the same measure stops
  // here instead of adding the event twice.
  if (m_pMeasure == measure) return false;
  m_pMeasure = measure;
  if (measure) measure->AddEvent(this);
  return true;
}

CMidiTrackEvent::~CMidiTrackEvent() {
  // The link is cleared before the group is told, so the group no longer finds itself linked to an
  // event that is going away.
  if (CMidiNoteGroup* group = GetGeneratingGroup()) {
    SetGeneratingGroup(nullptr);
    group->ForgetEvent(this);
  }
  // A moved note-off's bit has nothing kept beside the event.
  const auto kept = static_cast<uint8_t>(m_links & ~nv::midi_links::kChainHead);
  // Links kept outside the object are filed under its pointer, so they have to go with it.
  if (kept != 0) nv::midi_links::EraseAll(this, kept);
}

CMidiNoteGroup* CMidiTrackEvent::GetGeneratingGroup() const {
  return GetSingleLink<CMidiNoteGroup>(nv::midi_links::kGeneratingGroup);
}

void CMidiTrackEvent::SetGeneratingGroup(CMidiNoteGroup* group) {
  StoreSingleLink(nv::midi_links::kGeneratingGroup, group);
}

// With deleteIt the object is gone on return, so a caller must not touch it after a true answer.
// An event that is not in the given measure is left alone and false comes back.
bool CMidiTrackEvent::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  if (!measure || m_pMeasure != measure) return false;
  // Playback lets go of an event that goes away (a score edit rebuilds
  // measures while they play), while the event still stands in its place.
  if (deleteIt)
    if (CMidi* midi = measure->GetMidi()) midi->OnEventRemoved(this);
  // Cleared before RemoveEvent, so a nested detach from the same measure ends at the check above.
  m_pMeasure = nullptr;
  measure->RemoveEvent(this, false);
  if (deleteIt) delete this;
  return true;
}

bool CMidiTrackEvent::ChangeTime(COperationManager& manager, int32_t tick) {
  if (!m_pMeasure || tick == GetAbsoluteTime()) return false;
  // Fetched before any operation runs, because GetTrack goes through the measure pointer, which
  // the move can change.
  CMidiTrack* track = GetTrack();
  if (auto* chunk = ChunkTwinForEdit<CMidiChunk>(*this, manager)) {
    // The chunk moves and brings its event along: an event moved alone
    // would go back to the chunk's time when its measure is next made from
    // the score.
    CMidiPart* part = track ? track->GetPart() : nullptr;
    // Without a track or a bar at the tick there is no place for the chunk, and the method gives
    // up before moving it.
    CMidiSystem* bar = part ? part->FindSystemAt(tick, false) : nullptr;
    if (!bar) return false;
    // The chunk wants a time inside its bar: tick 2000 in a bar starting at 1920 is passed on as
    // 80 ticks, converted to score time. The subtraction is done in 64 bits so that it cannot
    // overflow.
    chunk->ApplyMidiTimeWithUndo(manager, bar,
                                 bar->TicksToScoreTime(int64_t{tick} - bar->GetStart()));
  } else {
    manager.Add(new COpMidiEventTimeChg(this, tick, false));
  }
  if (track) track->UpdateEndOfTrack(manager, false);
  return true;
}

bool CMidiTrackEvent::Delete(COperationManager& manager) {
  // Taken while the event still has its measure; after the deletion GetTrack may no longer reach
  // the track whose end must be updated.
  CMidiTrack* track = GetTrack();
  if (!m_pMeasure) return false;
  manager.Add(new COpMidiEventDel(this));
  if (track) track->UpdateEndOfTrack(manager, false);
  return true;
}

CMidiTrackEvent* CMidiTrackEvent::CopyToMeasure(COperationManager&, CMidiMeasure*, int32_t) const {
  // The default makes no copy, so callers have to expect null.
  return nullptr;
}

uint32_t CMidiTrackEvent::GetStatusWord(int32_t) const {
  return m_status;
}

uint32_t CMidiTrackEvent::GetMessage(int32_t) const {
  return 0;
}

void CMidiTrackEvent::Write(CMidiByteWriter&, bool) const {}

bool CMidiTrackEvent::ShouldWrite(bool forNotation) const {
  // Generated events are left out only when writing for notation; otherwise they are written like
  // the others.
  return !(forNotation && IsGenerated());
}

bool CMidiTrackEvent::IsInScoreLinkedMeasure() const {
  return m_pMeasure && m_pMeasure->HasScoreTwin();
}

std::string CMidiTrackEvent::GetColumnTitle(int column) const {
  return GetBaseColumnTitle(column, IsInScoreLinkedMeasure());
}

std::string CMidiTrackEvent::FormatTimeColumn(bool notated) const {
  const CMidi* midi = GetMidi();
  return midi ? midi->FormatTime(notated ? GetAbsoluteTick() : GetAbsoluteTime()) : std::string();
}

std::string CMidiTrackEvent::GetColumnText(int column, bool notated) const {
  if (column == nv::midi_column::kStatus) return GetStatusName(m_status);
  if (column == nv::midi_column::kTime) return FormatTimeColumn(notated);
  return {};
}

void CMidiTrackEvent::DumpValues(std::ostream&) const {}

CMidiTrack* CMidiTrackEvent::GetTrack() const {
  return m_pMeasure ? m_pMeasure->GetTrack() : nullptr;
}

CMidi* CMidiTrackEvent::GetMidi() const {
  CMidiTrack* track = GetTrack();
  CMidiPart* part = track ? track->GetPart() : nullptr;
  return part ? part->GetMidi() : nullptr;
}

int32_t CMidiTrackEvent::GetAbsoluteTime() const {
  // Without a measure the stored time is returned as it is, while GetAbsoluteTick answers 0 in
  // that case.
  return m_pMeasure ? m_pMeasure->GetStart() + m_time : m_time;
}

int32_t CMidiTrackEvent::GetAbsoluteTick() const {
  return m_pMeasure ? m_pMeasure->GetStart() + m_notatedTime : 0;
}

bool CMidiTrackEvent::SetTimes(int32_t sounding, int32_t notated) {
  SetTime(sounding);
  SetNotatedTime(notated);
  return true;
}

// ---------------------------------------------------------------------------
// CMidiEvent

CMidiEvent::~CMidiEvent() {
  // Gives back the instrument's own use count, under the kind it was counted as. The track's
  // tables are not touched here.
  if (CMidiInstrument* instrument = GetInstrument()) instrument->ReleaseUse(m_countedAsNote);
}

void CMidiEvent::SetInstrument(CMidiInstrument* instrument) {
  // Counts as a plain use, not a note use. The instrument list is refreshed afterwards, when the
  // counts already reflect the change.
  SetOwnInstrument(instrument, false);
  if (CMidi* midi = GetMidi()) midi->UpdateInstrumentList();
}

void CMidiEvent::SetOwnInstrument(CMidiInstrument* instrument, bool countAsNote) {
  const uint32_t handle = instrument ? instrument->GetHandle() : CMidiInstrumentHandle::kNone;
  // The same handle leaves all counts alone. Otherwise the old use is given back before the new
  // handle is stored, since GetInstrument resolves the old instrument from m_instrument.
  if (handle == m_instrument) return;
  CMidiTrack* track = GetTrack();
  if (CMidiInstrument* old = GetInstrument()) {
    old->ReleaseUse(m_countedAsNote);
    if (track) {
      if (countAsNote)
        track->RemoveNoteUse(old);
      else
        track->RemoveUse(old);
    }
  }
  m_instrument = handle;
  m_countedAsNote = countAsNote;
  if (instrument) {
    instrument->AddUse(countAsNote);
    // An event outside a track counts on the instrument alone.
    if (track) {
      if (countAsNote)
        track->AddNoteUse(instrument);
      else
        track->AddUse(instrument);
    }
  }
}

int32_t CMidiEvent::GetChannel() const {
  // A score-linked event is told apart by its voice in the score.
  if (const auto* twin = dynamic_cast<const CChunk*>(GetScorePartner())) {
    // A voice outside 0 to kVoiceCount - 1 falls through to the instrument's channel; without an
    // instrument the answer is -1.
    const int32_t voice = twin->GetVoice();
    if (voice >= 0 && voice < CVerticalEventChunk::kVoiceCount) return voice;
  }
  const CMidiInstrument* instrument = GetInstrument();
  return instrument ? instrument->GetChannel() : -1;
}

int32_t CMidiEvent::GetPort() const {
  const CMidiInstrument* instrument = GetInstrument();
  return instrument ? instrument->GetPort() : -1;
}

bool CMidiEvent::ChangeInstrument(COperationManager& manager, CMidiInstrument* instrument) {
  if (instrument == GetInstrument()) return false;
  // Without a history there is nothing to undo into, so the instrument is set directly.
  if (!manager.GetHistory()) {
    SetInstrument(instrument);
    return true;
  }
  return manager.Add(new COpMidiEventInstrChg(this, instrument));
}

bool CMidiEvent::ChangeChannel(COperationManager& manager, int32_t channel) {
  if (!GetMeasure()) return false;
  return manager.Add(new COpMidiEventChanChg(this, channel));
}

uint32_t CMidiEvent::GetStatusWord(int32_t) const {
  const CMidiInstrument* instrument = GetInstrument();
  if (!instrument) return GetStatus();
  // Channel goes into the low four bits and port into the top byte: status 0x90 on channel 2 and
  // port 1 gives 0x01000092.
  return GetStatus() | (static_cast<uint32_t>(instrument->GetChannel()) & 0x0F) |
         (static_cast<uint32_t>(instrument->GetPort()) & 0xFF) << 24;
}

uint32_t CMidiEvent::PackMessage(int32_t selector, int32_t data1, int32_t data2) const {
  // Data bytes are cut to 7 bits and placed above the status: with status word 0x01000092, key 60
  // and velocity 100 give 0x01643C92.
  return GetStatusWord(selector) | (static_cast<uint32_t>(data1) & 0x7F) << 8 |
         (static_cast<uint32_t>(data2) & 0x7F) << 16;
}

int32_t CMidiEvent::TransposedKey(int32_t key) const {
  const CMidiInstrument* instrument = GetInstrument();
  const int32_t transposition = instrument ? instrument->GetTransposition() : 0;
  // Key 60 with a transposition of -12 gives 48. The clamp keeps sums beyond the ends of the key
  // range within a data byte.
  return ClampTo7Bit(key + transposition);
}

void CMidiEvent::Write(CMidiByteWriter& out, bool) const {
  // Selectors count from 1, because the end event asks for the same message with the negated
  // selector, and 0 has no negative. Each word is written lowest byte first, so 0x01643C92 becomes
  // 92 3C 64 and the port in the top byte is not written.
  for (int32_t selector = 1; selector <= GetMessageCount(); ++selector) {
    const uint32_t word = GetMessage(selector);
    out.WriteByte(static_cast<uint8_t>(word));
    out.WriteByte(static_cast<uint8_t>(word >> 8));
    out.WriteByte(static_cast<uint8_t>(word >> 16));
  }
}

bool CMidiEvent::ReadData(CMidiByteReader&) {
  return false;
}

std::string CMidiEvent::GetColumnText(int column, bool notated) const {
  if (column == nv::midi_column::kChannel) return std::to_string(GetChannel() + 1);
  return CMidiTrackEvent::GetColumnText(column, notated);
}

void CMidiEvent::OnUnlinkedEdit(COperationManager& manager) {
  CMidiTrack* track = GetTrack();
  CMidiPart* part = track ? track->GetPart() : nullptr;
  CMidiInstrument* instrument = GetInstrument();
  if (!part || !instrument) return;
  // The event takes over the instrument of the program change in effect on its channel and port;
  // when none is found it keeps its own.
  CMidiInstrument* governing =
      part->FindProgramInstrument(this, instrument->GetChannel(), instrument->GetPort());
  if (governing && governing != instrument) ChangeInstrument(manager, governing);
}

bool CMidiEvent::SetChunkVoice(COperationManager& manager, CChunk* chunk, int32_t voice) {
  if (!chunk || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount) return false;
  // Duration chunks have their own undoable call for the voice, so they must be told apart before
  // the general one is used.
  if (auto* duration = dynamic_cast<CDurationChunk*>(chunk))
    duration->SetPermanentVoiceWithUndo(manager, voice);
  else
    chunk->SetVoiceWithUndo(manager, voice);
  return true;
}

bool CMidiEvent::SetScoreChannel(COperationManager& manager, int32_t voice) {
  // A partner that is missing or not a chunk casts to null, which SetChunkVoice answers with
  // false.
  return SetChunkVoice(manager, dynamic_cast<CChunk*>(GetScorePartner()), voice);
}

void CMidiEvent::InvalidateScoreMeasure(COperationManager& manager) {
  CMidiMeasure* measure = GetMeasure();
  if (CMeasure* twin = measure ? measure->GetScoreMeasure() : nullptr)
    twin->Invalidate(manager, false, false);
}

bool CMidiEvent::Delete(COperationManager& manager) {
  // The instrument is dropped while the event is still in its measure, so that the track can be
  // reached and its use count falls too.
  ChangeInstrument(manager, nullptr);
  return CMidiTrackEvent::Delete(manager);
}

void CMidiEvent::DumpValues(std::ostream& out) const {
  out << " data1=" << GetData1() << " instrument=";
  if (const CMidiInstrument* instrument = GetInstrument())
    out << '#' << instrument->GetId();
  else
    out << '-';
}

// ---------------------------------------------------------------------------
// CMidiDurationEvent

CMidiDurationEvent::~CMidiDurationEvent() {
  // The owner is checked because an end that belongs to another event must not be deleted from
  // here.
  if (CMidiDurationEndEvent* end = GetEndEvent(); end && end->GetOwner() == this) RemoveEndEvent();
}

bool CMidiDurationEvent::SetTime(int32_t time) {
  if (time == GetTime()) return true;
  StoreTime(time);
  // UpdateEndEvent comes first: it decides whether an end exists at all, and MoveEndEvent then
  // places the one that does.
  UpdateEndEvent();
  MoveEndEvent();
  return true;
}

bool CMidiDurationEvent::SetNotatedTime(int32_t time) {
  if (time == GetNotatedTime()) return true;
  StoreNotatedTime(time);
  // The notated end follows the start: start 480 with notated duration 240 puts it at 720. The
  // measure's list is not reordered for notated times.
  if (CMidiDurationEndEvent* end = GetEndEvent()) end->SetNotatedTime(time + m_notatedDuration);
  return true;
}

bool CMidiDurationEvent::SetDuration(int32_t duration) {
  if (duration == m_duration) return true;
  m_duration = duration;
  UpdateEndEvent();
  MoveEndEvent();
  return true;
}

bool CMidiDurationEvent::SetNotatedDuration(int32_t duration) {
  if (duration == m_notatedDuration) return true;
  m_notatedDuration = duration;
  if (CMidiDurationEndEvent* end = GetEndEvent()) end->SetNotatedTime(GetNotatedTime() + duration);
  return true;
}

bool CMidiDurationEvent::SetDurations(int32_t sounding, int32_t notated) {
  SetDuration(sounding);
  SetNotatedDuration(notated);
  return true;
}

bool CMidiDurationEvent::SetTimeAndDuration(int32_t time, int32_t duration) {
  // Both values are stored before the end moves. Going from time 0, duration 480 to time 960,
  // duration 240 moves it once to 1200; separate setters would first place it at 1440.
  StoreTime(time);
  m_duration = duration;
  UpdateEndEvent();
  MoveEndEvent();
  return true;
}

void CMidiDurationEvent::WriteEnd(CMidiByteWriter&, bool) const {}

void CMidiDurationEvent::MoveEndEvent() {
  CMidiDurationEndEvent* end = GetEndEvent();
  if (!end) return;
  end->SetTime(GetTime() + m_duration);
  // Only an end in the same measure is repositioned, since the list of this measure does not hold
  // any other.
  if (CMidiMeasure* measure = GetMeasure(); measure && end->GetMeasure() == measure)
    measure->RepositionEvent(end, this);
}

bool CMidiDurationEvent::AttachToMeasure(CMidiMeasure* measure) {
  // The base sets the measure first, because UpdateEndEvent removes the end of an event without
  // one.
  if (!CMidiTrackEvent::AttachToMeasure(measure)) return false;
  UpdateEndEvent();
  return true;
}

bool CMidiDurationEvent::DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) {
  if (!CMidiTrackEvent::DetachFromMeasure(measure, deleteIt)) return false;
  // After a deleting detach this object no longer exists, so its end may be touched only when it
  // was kept.
  if (!deleteIt) UpdateEndEvent();
  return true;
}

void CMidiDurationEvent::UpdateEndEvent() {
  // Rule kept here: an end exists only while the event is in a measure and its duration is not
  // negative. Duration 0 still gets an end, at the same time as the start.
  if (!GetMeasure()) {
    if (GetEndEvent()) RemoveEndEvent();
    return;
  }
  if (m_duration >= 0 && !GetEndEvent())
    LinkEndEvent(CreateEndEvent());
  else if (m_duration < 0 && GetEndEvent())
    RemoveEndEvent();
}

int32_t CMidiDurationEvent::GetData1() const {
  return static_cast<int32_t>(nv::midi_status::kNoteOff);
}

CMidiDurationEndEvent* CMidiDurationEvent::CreateEndEvent() {
  CMidi* midi = GetMidi();
  // The end is only made and timed here; LinkEndEvent gives it to the event and the measure.
  // Without a model its id is 0.
  auto* end =
      new CMidiDurationEndEvent(midi ? midi->NextObjectId() : 0, this, nv::midi_status::kNoteOff);
  end->SetTimes(GetTime() + m_duration, GetNotatedTime() + m_notatedDuration);
  return end;
}

void CMidiDurationEvent::SetEndPointerHoldingTie(CMidiDurationEndEvent* end) {
  // The event has no note-off already.
  if (!end) return;
  // The tie to the next note is released and stored among the side links before m_pEndEvent is
  // written, so the event can hold both the tie and a note-off.
  nv::midi_links::StoreSingle(this, nv::midi_links::kTieNext, ReleaseTieNext());
  MarkLinked(nv::midi_links::kTieNext);
  m_pEndEvent = end;
}

void CMidiDurationEvent::LinkEndEvent(CMidiDurationEndEvent* end) {
  SetEndPointer(end);
  if (!end) return;
  end->SetOwner(this);
  // The times are set before the end joins the measure, so that it is added with its final time
  // and then repositioned relative to this event.
  end->SetTimes(GetTime() + m_duration, GetNotatedTime() + m_notatedDuration);
  if (CMidiMeasure* measure = GetMeasure()) {
    if (!end->GetMeasure()) measure->AddEvent(end);
    if (end->GetMeasure() == measure) measure->RepositionEvent(end, this);
  }
}

void CMidiDurationEvent::PlaceEndEvent(int32_t endId, int32_t duration) {
  CMidiMeasure* measure = GetMeasure();
  if (!measure || GetEndEvent()) return;
  // Stored directly, since SetDuration would run UpdateEndEvent and create an end with a new id
  // instead of the given one. Sounding and notated duration become equal: start 100 with duration
  // 200 ends at 300.
  StoreDurations(duration, duration);
  auto* end = new CMidiDurationEndEvent(endId, this, nv::midi_status::kNoteOff);
  SetEndPointer(end);
  measure->InsertEndEvent(end, GetTime() + duration, GetNotatedTime() + duration);
}

void CMidiDurationEvent::RemoveEndEvent() {
  CMidiDurationEndEvent* end = GetEndEvent();
  if (!end) return;
  // Both pointers are cut before the deletion, so the end's destructor finds no owner to update.
  // An end in a measure is deleted by the detach, which also takes it out of the list.
  m_pEndEvent = nullptr;
  end->SetOwner(nullptr);
  if (CMidiMeasure* measure = end->GetMeasure())
    end->DetachFromMeasure(measure, true);
  else
    delete end;
}

void CMidiDurationEvent::DumpValues(std::ostream& out) const {
  CMidiEvent::DumpValues(out);
  out << " duration=" << m_duration << '/' << m_notatedDuration;
}

// ---------------------------------------------------------------------------
// CMidiDurationEndEvent

CMidiDurationEndEvent::~CMidiDurationEndEvent() {
  // An end deleted on its own clears the owner's pointer, but only if the owner still points to
  // this end.
  if (m_pOwner && m_pOwner->GetEndEvent() == this) m_pOwner->m_pEndEvent = nullptr;
}

int32_t CMidiDurationEndEvent::GetMessageCount() const {
  return m_pOwner ? m_pOwner->GetMessageCount() : 0;
}

uint32_t CMidiDurationEndEvent::GetStatusWord(int32_t selector) const {
  // Negating the selector asks the owner for the end half of a message: selector 1 here is -1
  // there.
  return m_pOwner ? m_pOwner->GetStatusWord(-selector) : GetStatus();
}

uint32_t CMidiDurationEndEvent::GetMessage(int32_t selector) const {
  return m_pOwner ? m_pOwner->GetMessage(-selector) : 0;
}

bool CMidiDurationEndEvent::EndsMovedChain() const {
  // The link bit has to be tested before the cast, which is valid only for an end owned by a note.
  // The owner must also have a tied piece before it, or there is no earlier head.
  return m_pOwner && HasSingleLink(nv::midi_links::kChainHead) &&
         static_cast<const CMidiNote*>(m_pOwner)->HasTiePrev();
}

CMidiNote* CMidiDurationEndEvent::GetChainHead() const {
  return EndsMovedChain() ? static_cast<CMidiNote*>(m_pOwner)->GetTieHead() : nullptr;
}

bool CMidiDurationEndEvent::ShouldWrite(bool forNotation) const {
  if (!m_pOwner) return false;
  // The end of a moved chain is written even when the piece owning it is not; otherwise the
  // sounding chain would lose its note-off.
  return EndsMovedChain() || m_pOwner->ShouldWrite(forNotation);
}

void CMidiDurationEndEvent::Write(CMidiByteWriter& out, bool forNotation) const {
  if (!m_pOwner) return;
  // A chain whose note-off moved to a later piece writes the head's note-off
  // when the owning piece itself is not written.
  if (EndsMovedChain() && !m_pOwner->ShouldWrite(forNotation))
    GetChainHead()->WriteEnd(out, forNotation);
  else
    m_pOwner->WriteEnd(out, forNotation);
}

void CMidiDurationEndEvent::DumpValues(std::ostream& out) const {
  out << " owner=";
  if (m_pOwner)
    out << '#' << m_pOwner->GetId();
  else
    out << '-';
  if (const CMidiNote* head = GetChainHead()) out << " head=#" << head->GetId();
}

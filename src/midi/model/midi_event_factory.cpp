/*
 * Turns a status and subtype into a concrete event object and puts new events into measures.
 * InsertMidiEventInMeasure settles the target measure, clears the repeat flag on its score twin,
 * draws an id from the manager, and then either adds an undoable atom or inserts at once through
 * InsertSysCommonEvent, which builds the event with CreateMidiEvent. The event is then looked up
 * by that id, since neither path hands back a pointer. Callers that want the insertion as a named
 * step wrap it in BeginInsertEventStep and EndInsertEventStep.
 */
#include "midi/model/midi_event_factory.h"

#include "history/operation_manager.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_track.h"
#include "model/measure.h"
#include "platform/string_ids.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

namespace {

// Classes that serve several meta types are given the type as well; a class bound to one type
// takes the id alone. An unlisted type still gets an event, a CMidiMetaData with that type, so the
// result is never null.
CMidiTrackEvent* CreateMetaEvent(int32_t id, int32_t type) {
  switch (type) {
    case mt::kSequenceNumber:
    case mt::kChannelPrefix:
    case mt::kPortPrefix: return new CMidiMetaNumber(id, -1, type);
    case mt::kText:
    case mt::kMarker:
    case mt::kCuePoint:
    case mt::kProgramName:
    case mt::kDeviceName: return new CMidiMetaText(id, type);
    case mt::kCopyright: return new CMidiCopyrightText(id);
    case mt::kTrackName: return new CMidiTrackNameText(id);
    case mt::kInstrumentName: return new CMidiInstrumentNameText(id);
    case mt::kLyric: return new CMidiLyricText(id);
    case mt::kEndOfTrack: return new CMidiMetaEOT(id);
    case mt::kTempo: return new CMidiTempo(id);
    case mt::kSmpteOffset: return new CMidiMetaSMPTE(id);
    case mt::kTimeSignature: return new CMidiTimeSignature(id);
    case mt::kKeySignature: return new CMidiMetaKeySignature(id);
    default: return new CMidiMetaData(id, type);
  }
}

}  // namespace

// The subtype counts only for system-common and meta statuses; the other cases ignore it.
CMidiTrackEvent* CreateMidiEvent(int32_t id, uint32_t status, int32_t subType) {
  switch (status) {
    case st::kNoteOn: return new CMidiNote(id);
    case st::kKeyPressure: return new CMidiKeyPressure(id);
    case st::kControlChange: return new CMidiControlEvent(id);
    case st::kProgramChange: return new CMidiProgramChange(id);
    case st::kChannelPressure: return new CMidiChannelPressure(id);
    case st::kPitchBend: return new CMidiPitchBend(id);
    case st::kSysEx: return new CMidiSysExEvent(id);
    case st::kSysCommon: return new CMidiSysCommon(id, subType);
    case st::kMeta: return CreateMetaEvent(id, subType);
    default: return nullptr;
  }
}

bool InsertSysCommonEvent(CMidiMeasure* measure, int32_t id, int32_t tick, uint32_t status,
                          int32_t subType) {
  if (!measure) return false;
  CMidiTrackEvent* event = CreateMidiEvent(id, status, subType);
  if (!event) return false;
  // Both times are the same tick, and they are set before AddEvent so that the measure receives an
  // event that already has its place.
  event->SetTimes(tick, tick);
  measure->AddEvent(event);
  return true;
}

// Only the event is checked; a null instrument is passed on to it as it is.
bool SetEventInstrument(CMidiEvent* event, CMidiInstrument* instrument) {
  if (!event) return false;
  event->SetInstrument(instrument);
  return true;
}

bool LinkInstrumentNameEvent(CMidiInstrumentNameText* event, CMidiInstrument* instrument) {
  if (!event) return false;
  event->SetInstrument(instrument);
  return true;
}

CMidiTrackEvent* InsertMidiEventInMeasure(COperationManager& manager, CMidiMeasure* measure,
                                          int32_t tick, uint32_t status, int32_t subType) {
  if (!measure) return nullptr;
  // Tempo and time signature live in the first measure of their bar; the
  // atom addresses them there.
  if (status == st::kMeta && (subType == mt::kTempo || subType == mt::kTimeSignature))
    measure = FirstMeasureOfBar(measure);
  // An end of track leaves the score twin's repeat flag alone and skips the UpdateEndOfTrack call
  // further down.
  const bool endOfTrack = status == st::kMeta && subType == mt::kEndOfTrack;
  // A measure of the score that repeats the one before plays its own
  // events once it has any.
  if (CMeasure* twin = endOfTrack ? nullptr : measure->GetScoreMeasure();
      twin && twin->IsRepeatLast())
    twin->SetRepeatLastUndoable(manager, false);
  // Drawn before the branch, so that the atom and the direct insertion create the event under the
  // same id and the final lookup works for both.
  const auto id = static_cast<int32_t>(manager.NewObjectId());
  if (manager.GetHistory())
    manager.Add(new COpMidiEventIns(measure, id, tick, status, subType));
  else
    InsertSysCommonEvent(measure, id, tick, status, subType);
  // Runs after the insertion, so the new event is already in its measure when the track's end is
  // worked out.
  if (!endOfTrack && measure->GetTrack()) measure->GetTrack()->UpdateEndOfTrack(manager, false);
  return measure->FindEventById(id);
}

void BeginInsertEventStep(COperationManager& manager) {
  manager.Begin(IDS_INSERT_MIDI_EVENT);
}

void EndInsertEventStep(COperationManager& manager) {
  manager.End();
}

#include "midi/model/midi_event_factory.h"

#include "history/operation_manager.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_track.h"
#include "platform/string_ids.h"

namespace st = nv::midi_status;
namespace mt = nv::meta_type;

CMidiTrackEvent* CreateMidiEvent(int32_t id, uint32_t status, int32_t subType) {
  switch (status) {
    case st::kNoteOn: return new CMidiNote(id);
    case st::kControlChange: return new CMidiControlEvent(id);
    case st::kProgramChange: return new CMidiProgramChange(id);
    case st::kMeta:
      switch (subType) {
        case mt::kEndOfTrack: return new CMidiMetaEOT(id);
        case mt::kTempo: return new CMidiTempo(id);
        case mt::kTimeSignature: return new CMidiTimeSignature(id);
        case mt::kKeySignature: return new CMidiMetaKeySignature(id);
        default: return nullptr;
      }
    default: return nullptr;
  }
}

CMidiTrackEvent* InsertMidiEventInMeasure(COperationManager& manager, CMidiMeasure* measure,
                                          int32_t tick, uint32_t status, int32_t subType) {
  if (!measure) return nullptr;
  const auto id = static_cast<int32_t>(manager.NewObjectId());
  if (manager.GetHistory()) {
    manager.Add(new COpMidiEventIns(measure, id, tick, status, subType));
  } else if (CMidiTrackEvent* event = CreateMidiEvent(id, status, subType)) {
    event->SetTimes(tick, tick);
    measure->AddEvent(event);
  }
  const bool endOfTrack = status == st::kMeta && subType == mt::kEndOfTrack;
  if (!endOfTrack && measure->GetTrack()) measure->GetTrack()->UpdateEndOfTrack(manager, false);
  return measure->FindEventById(id);
}

CMidiMetaEOT* InsertEndOfTrack(COperationManager& manager, CMidiMeasure* measure, int32_t tick) {
  manager.Begin(IDS_INSERT_MIDI_EVENT);
  auto* event = dynamic_cast<CMidiMetaEOT*>(
      InsertMidiEventInMeasure(manager, measure, tick, st::kMeta, mt::kEndOfTrack));
  manager.End();
  return event;
}

CMidiMetaKeySignature* InsertMidiKeySignature(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, int32_t key, int32_t tonality) {
  manager.Begin(IDS_INSERT_MIDI_EVENT);
  auto* event = dynamic_cast<CMidiMetaKeySignature*>(
      InsertMidiEventInMeasure(manager, measure, tick, st::kMeta, mt::kKeySignature));
  if (event && (event->GetSharpsFlats() != key || event->GetTonality() != tonality))
    manager.Add(new COpMidiKeySignatureChg(event, key, tonality));
  manager.End();
  return event;
}

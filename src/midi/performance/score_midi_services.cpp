/*
 * Passes requests of the score model on to the MIDI objects linked to it. Bars, measures and
 * chunks are resolved to their MIDI partners through the links they carry, and a missing partner
 * makes the call do nothing. Port volumes are read from the MIDI model, and the drum mix is set on
 * the instrument list; both pointers are only borrowed and may be null.
 */
#include "midi/performance/score_midi_services.h"

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track_event.h"
#include "model/measure.h"
#include "notation/measure_chunk.h"
#include "notation/tempo_change.h"
#include "model/system.h"

namespace {
// A dynamic_cast of null is null, so a bar without a partner and one with a partner of another
// type look the same to callers.
CMidiSystem* MidiTwinOf(CSystem& bar) { return dynamic_cast<CMidiSystem*>(bar.GetMidiPartner()); }
CMidiMeasure* MidiTwinOf(CMeasure& measure) {
  return dynamic_cast<CMidiMeasure*>(measure.GetMidiMeasure());
}
CMidiTrackEvent* PartnerEventOf(CMeasureChunk& chunk) {
  return dynamic_cast<CMidiTrackEvent*>(chunk.GetMidiPartner());
}
}  // namespace

std::optional<std::pair<int32_t, int32_t>> CScoreMidiServices::GetPortVolumes(int port) const {
  if (!m_pMidi) return {};
  return std::make_pair(m_pMidi->GetPortVolumeLeft(port), m_pMidi->GetPortVolumeRight(port));
}

void CScoreMidiServices::SetDrumTrackMix(uint32_t pan, uint32_t volume) {
  if (!m_pInstruments) return;
  CMidiInstrument* percussion = m_pInstruments->GetPercussionInstrument();
  percussion->SetPan(static_cast<int32_t>(pan));
  percussion->SetVolume(static_cast<int32_t>(volume));
}

void CScoreMidiServices::SetMidiBarCount(CSystem& bar, int32_t count) {
  if (CMidiSystem* twin = MidiTwinOf(bar)) twin->SetBarCount(count);
}

void CScoreMidiServices::SetMidiBarNominalLength(CSystem& bar, bool nominal) {
  if (CMidiSystem* twin = MidiTwinOf(bar)) twin->SetNominalLength(nominal);
}

void CScoreMidiServices::SetMeasureRepeatLast(CMeasure& measure, bool on) {
  if (CMidiMeasure* twin = MidiTwinOf(measure)) twin->SetRepeatLastFlag(on);
}

void CScoreMidiServices::OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) {
  // Chunks without a partner get their events from the MIDI generation.
  CMidiMeasure* twin = MidiTwinOf(measure);
  if (CMidiTrackEvent* event = PartnerEventOf(chunk); event && twin) {
    // The event leaves its old measure first, without being deleted, so that it is not held by two
    // measures at once. If it is already in the right measure, only the attach call is made.
    if (CMidiMeasure* old = event->GetMeasure(); old && old != twin)
      event->DetachFromMeasure(old, false);
    event->AttachToMeasure(twin);
  }
}

void CScoreMidiServices::OnChunkDetached(CMeasureChunk& chunk, CMeasure& measure, bool deleteIt) {
  // Controller events of dynamics, pedals and controller chunks go with
  // the MIDI generation's control-change lists.
  CMidiMeasure* twin = MidiTwinOf(measure);
  // The caller decides through deleteIt whether the event goes for good or may be attached
  // elsewhere later.
  if (CMidiTrackEvent* event = PartnerEventOf(chunk); event && twin)
    event->DetachFromMeasure(twin, deleteIt);
}

void CScoreMidiServices::RefreshMidiEventFromScore(CMeasureChunk& chunk) {
  auto* tempo = dynamic_cast<CMidiTempo*>(chunk.GetMidiPartner());
  // Both sides must fit: the chunk has to supply a tempo and its partner has to be a tempo event.
  // Other pairs stay untouched.
  if (const auto* source = dynamic_cast<const ITempoChange*>(&chunk); tempo && source)
    tempo->SetBpm(source->GetMidiTempo());
}

CSystem* CScoreMidiServices::FindScoreBar(const CMidiSystem& bar) const {
  return dynamic_cast<CSystem*>(bar.GetScorePartner());
}

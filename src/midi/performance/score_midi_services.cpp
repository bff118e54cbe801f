#include "midi/performance/score_midi_services.h"

#include "midi/model/midi.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_system.h"
#include "model/system.h"

namespace {
CMidiSystem* MidiTwinOf(CSystem& bar) { return dynamic_cast<CMidiSystem*>(bar.GetMidiPartner()); }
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

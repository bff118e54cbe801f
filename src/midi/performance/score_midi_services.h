#pragma once
// The MIDI side of a score document as the score model sees it: the port
// volumes of the MIDI model and the mix of the percussion instrument that
// plays the automatic drum track.
#include "model/midi_services.h"

class CMidi;
class CMidiInstrumentList;

class CScoreMidiServices : public IMidiServices {
 public:
  // Either may be null: a document without a MIDI model yet, or without an
  // instrument list.
  CScoreMidiServices(const CMidi* midi, CMidiInstrumentList* instruments)
      : m_pMidi(midi), m_pInstruments(instruments) {}

  std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int port) const override;
  // The automatic drum track of the MIDI model holds the live mix; until the
  // model has one there is none to give.
  std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const override { return {}; }
  // Sets pan and volume of the percussion instrument (created on demand).
  void SetDrumTrackMix(uint32_t pan, uint32_t volume) override;

 private:
  const CMidi* m_pMidi;
  CMidiInstrumentList* m_pInstruments;
};

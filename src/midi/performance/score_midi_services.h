#pragma once
// The MIDI side of a score document as the score model sees it: the port
// volumes of the MIDI model, the mix of the percussion instrument that
// plays the automatic drum track, and the MIDI twins of staves and bars.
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

  // The twins are made by the generation of the MIDI model from the score;
  // until it runs on edits, staves and bars come and go without twins, and
  // the score objects' sync links clear themselves when either side goes.
  void OnStaffInserted(CStaff& /*staff*/) override {}
  void OnStaffRemoved(CStaff& /*staff*/) override {}
  void OnBarInserted(CSystem& /*bar*/) override {}
  void OnBarRemoved(CSystem& /*bar*/) override {}
  void MergeMidiBars(CSystem& /*from*/, CSystem& /*into*/) override {}
  void OnBarTimeSignatureChanged(CSystem& /*bar*/) override {}
  // A bar that has a MIDI twin passes these on to it.
  void SetMidiBarCount(CSystem& bar, int32_t count) override;
  void SetMidiBarNominalLength(CSystem& bar, bool nominal) override;
  // Measure twins come and go with the generation of the MIDI model too;
  // until then chunks and fermatas have no partners to move or make.
  void OnMeasureAttached(CMeasure& /*measure*/) override {}
  void OnMeasureRemoved(CMeasure& /*measure*/) override {}
  void MarkMeasureChanged(CMeasure& /*measure*/) override {}
  void FlushMeasureChanges(CMeasure& /*measure*/) override {}
  void OnMeasureKeyChanged(CMeasure& /*measure*/) override {}
  void UpdateFermata(CDurationChunk& /*chunk*/) override {}
  void DropFermata(CDurationChunk& /*chunk*/, CMidiSyncObject* /*partner*/) override {}
  // A measure with a MIDI twin passes the repeat sign on to it.
  void SetMeasureRepeatLast(CMeasure& measure, bool on) override;
  // A chunk's partner event follows the chunk between MIDI measures.
  void OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) override;
  void OnChunkDetached(CMeasureChunk& chunk, CMeasure& measure, bool deleteIt) override;
  // A tempo partner takes the chunk's quarter tempo, linked control events
  // the chunk's values; the events of other chunks are rebuilt by the
  // generation of the MIDI model.
  void RefreshMidiEventFromScore(CMeasureChunk& chunk) override;
  CSystem* FindScoreBar(const CMidiSystem& bar) const override;
  // Voice setups join the instrument list with the staff links of the MIDI
  // model; until then the staves' stored records are the setups.
  void RegisterStaffVoices(CStaff& /*staff*/) override {}

 private:
  const CMidi* m_pMidi;
  CMidiInstrumentList* m_pInstruments;
};

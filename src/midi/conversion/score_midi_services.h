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
  CScoreMidiServices(CMidi* midi, CMidiInstrumentList* instruments)
      : m_pMidi(midi), m_pInstruments(instruments) {}

  std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int port) const override;
  // The automatic drum track of the MIDI model holds the live mix (pan and
  // volume of the percussion instrument); without one there is none to
  // give.
  std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const override;
  // Sets pan and volume of the percussion instrument (created on demand).
  void SetDrumTrackMix(uint32_t pan, uint32_t volume) override;

  // Staves and bars get and lose their twins as the score makes them; a
  // score part without MIDI twin gets none.
  void OnStaffInserted(CStaff& staff) override;
  void OnStaffRemoved(CStaff& staff) override;
  void OnBarInserted(CSystem& bar) override;
  void OnBarRemoved(CSystem& bar) override;
  // Joined bars: the measure swaps that move the shown measures already
  // moved their MIDI twins (each plays in the stand-in of its new place),
  // and the emptied bar's removal takes its MIDI bar; nothing is left.
  void MergeMidiBars(CSystem& /*from*/, CSystem& /*into*/) override {}
  // The bar's MIDI twin takes the time signature; its measures are made
  // again, since their times follow it.
  void OnBarTimeSignatureChanged(CSystem& bar) override;
  // A bar that has a MIDI twin passes these on to it.
  void SetMidiBarCount(CSystem& bar, int32_t count) override;
  void SetMidiBarNominalLength(CSystem& bar, bool nominal) override;
  void OnMeasureAttached(CMeasure& measure) override;
  void OnMeasureRemoved(CMeasure& measure) override;
  // The measure's MIDI twin is made again from it at once, so that the MIDI
  // model never lags behind an edit, its undo or its redo.
  void MarkMeasureChanged(CMeasure& measure) override;
  void FlushMeasureChanges(CMeasure& measure) override;
  void OnMeasureKeyChanged(CMeasure& measure) override;
  // A fermata plays through a note group linked to its chunk, which the
  // measure's generation makes, refreshes or drops; the chunk's own
  // partner field stays unused, so there is nothing to let go here.
  void UpdateFermata(CDurationChunk& chunk) override;
  void DropFermata(CDurationChunk& /*chunk*/, CMidiSyncObject* /*partner*/) override {}
  // A measure with a MIDI twin passes the repeat sign on to it.
  void SetMeasureRepeatLast(CMeasure& measure, bool on) override;
  // A chunk's partner event follows the chunk between MIDI measures; a
  // chunk without one gets its events made.
  void OnChunkAttached(CMeasureChunk& chunk, CMeasure& measure) override;
  void OnChunkDetached(CMeasureChunk& chunk, CMeasure& measure, bool deleteIt) override;
  // The chunk's partner event, or its control events, take its values.
  void RefreshMidiEventFromScore(CMeasureChunk& chunk) override;
  CSystem* FindScoreBar(const CMidiSystem& bar) const override;
  std::optional<int32_t> TickOfTimeInBar(const CMeasure& measure, int64_t time) const override;
  // The staff's voice setups join the instrument list: the instrument of
  // each voice takes its record (an instrument made later takes it when it
  // is made).
  void RegisterStaffVoices(CStaff& staff) override;
  // Slurs, crescendos, glissandi, trills, two-note tremolos and tempo spans
  // play through a note group of the MIDI
  // model over the MIDI notes of the heads; the group's measures are marked
  // changed (the caller flushes).
  void SyncSpannerGroup(CLongChunkData& spanner, const std::vector<CNoteChunk*>& notes) override;
  // A plan with named styles plays in the part's MIDI twin.
  void OnDrumTrackPlanChanged(CPart* part) override;
  void OnPartInserted(CPart& part) override;
  void OnPartRemoved(CPart& part) override;

 private:
  CMidi* m_pMidi;
  CMidiInstrumentList* m_pInstruments;
};

/*
 * Answers the score's MIDI calls without keeping any state: notifications end in empty bodies and
 * queries report that nothing is there, so no call depends on an earlier one.
 */
#pragma once
// A MIDI side that hears everything the score tells it and does nothing;
// tests derive from it and record the calls they look at.
#include "model/midi_services.h"

namespace nv::test {

struct CQuietMidiServices : IMidiServices {
  // The empty braces give an optional without a value, not a pair of zeros, so a caller can tell
  // "no volumes" from volumes of 0.
  std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int) const override { return {}; }
  std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const override { return {}; }
  // The mix is dropped, so after SetDrumTrackMix(5, 7) GetDrumTrackMix still answers empty; a test
  // that reads it back must override both.
  void SetDrumTrackMix(uint32_t, uint32_t) override {}
  void OnStaffInserted(CStaff&) override {}
  void OnStaffRemoved(CStaff&) override {}
  void OnBarInserted(CSystem&) override {}
  void OnBarRemoved(CSystem&) override {}
  void MergeMidiBars(CSystem&, CSystem&) override {}
  void SetMidiBarCount(CSystem&, int32_t) override {}
  void SetMidiBarNominalLength(CSystem&, bool) override {}
  void OnBarTimeSignatureChanged(CSystem&) override {}
  void OnMeasureAttached(CMeasure&) override {}
  void OnMeasureRemoved(CMeasure&) override {}
  void SetMeasureRepeatLast(CMeasure&, bool) override {}
  void MarkMeasureChanged(CMeasure&) override {}
  void FlushMeasureChanges(CMeasure&) override {}
  void OnMeasureKeyChanged(CMeasure&) override {}
  void OnChunkAttached(CMeasureChunk&, CMeasure&) override {}
  void OnChunkDetached(CMeasureChunk&, CMeasure&, bool) override {}
  void RefreshMidiEventFromScore(CMeasureChunk&) override {}
  // Null even for a bar announced through OnBarInserted, since no link between the two sides is
  // recorded.
  CSystem* FindScoreBar(const CMidiSystem&) const override { return nullptr; }
  void UpdateFermata(CDurationChunk&) override {}
  void DropFermata(CDurationChunk&, CMidiSyncObject*) override {}
  void RegisterStaffVoices(CStaff&) override {}
};

}  // namespace nv::test

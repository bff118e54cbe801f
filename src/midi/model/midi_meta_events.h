#pragma once
// Meta events (status 0xFF) that the containers themselves create and look
// for: end of track, key signature, tempo and time signature.
#include <cstdint>

#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"

class CMidiSystem;

class CMidiMetaEvent : public CMidiTrackEvent {
 public:
  CMidiMetaEvent(int32_t id, int32_t metaType)
      : CMidiTrackEvent(id, nv::midi_status::kMeta), m_metaType(metaType) {}

  int32_t GetMetaType() const { return m_metaType; }
  int32_t GetSubType() const override { return m_metaType; }

 private:
  int32_t m_metaType;
};

// Marks the length of its track. The track keeps one: an end of track that
// joins a track without one becomes the track's own.
class CMidiMetaEOT : public CMidiMetaEvent {
 public:
  explicit CMidiMetaEOT(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kEndOfTrack) {}
  ~CMidiMetaEOT() override;

  CMidiTrackEvent* Clone() const override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  bool DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) override;
  // May stand exactly at the end of its bar; no end-of-track upkeep.
  bool ChangeTime(COperationManager& manager, int32_t tick) override;
  bool Delete(COperationManager& manager) override;

 private:
  friend class CMidiTrack;
  CMidiTrack* m_pOwnerTrack = nullptr;
};

class CMidiMetaKeySignature : public CMidiMetaEvent {
 public:
  explicit CMidiMetaKeySignature(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kKeySignature) {}

  // Sharps positive, flats negative, limited to -7..7.
  int32_t GetSharpsFlats() const { return m_sharpsFlats; }
  void SetSharpsFlats(int32_t value) { m_sharpsFlats = value < -7 ? -7 : (value > 7 ? 7 : value); }
  // 0 major, 1 minor; any other value reads as major.
  int32_t GetTonality() const { return m_tonality; }
  void SetTonality(int32_t value) { m_tonality = value == 1 ? 1 : 0; }

  CMidiTrackEvent* Clone() const override;
  void DumpValues(std::ostream& out) const override;

 private:
  int32_t m_sharpsFlats = 0;
  int32_t m_tonality = 0;
};

// Tempo and time signature always live in the first measure of their bar
// (the master track's), whatever measure they are added to.
class CMidiTempo : public CMidiMetaEvent {
 public:
  static constexpr int32_t kDefaultMicroseconds = 500000;
  explicit CMidiTempo(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kTempo) {}

  int32_t GetMicroseconds() const { return m_microseconds; }
  void SetMicroseconds(int32_t value) { m_microseconds = value; }
  // Quarter beats per minute; 0 for a value not above 0.
  int32_t GetBpm() const { return m_microseconds > 0 ? 60000000 / m_microseconds : 0; }
  void SetBpm(int32_t bpm) {
    if (bpm > 0) m_microseconds = 60000000 / bpm;
  }

  CMidiTrackEvent* Clone() const override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  void DumpValues(std::ostream& out) const override;

 private:
  int32_t m_microseconds = kDefaultMicroseconds;
};

// Shows the time signature of its bar; it always stands at offset 0.
class CMidiTimeSignature : public CMidiMetaEvent {
 public:
  explicit CMidiTimeSignature(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kTimeSignature) {}

  // The bar's four values; 4, 4, 120, 8 without a bar.
  void GetValues(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                 int32_t& thirtySeconds) const;

  CMidiTrackEvent* Clone() const override;
  bool SetTime(int32_t time) override;
  bool SetNotatedTime(int32_t time) override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  void DumpValues(std::ostream& out) const override;
};

// The first measure of the measure's bar, or the measure itself when the bar
// has none.
CMidiMeasure* FirstMeasureOfBar(CMidiMeasure* measure);

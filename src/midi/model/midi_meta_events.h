#pragma once
// Meta events (status 0xFF): the non-sounding content of a standard MIDI
// file, each a meta type and a body of data bytes. This file holds the body
// event base they share with system-exclusive events, the meta base, and the
// meta classes that are not texts: free data, numbers, end of track, key
// signature, tempo, time signature and SMPTE offset.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"

class CMidiSystem;

// An event whose bytes in a file are a type and a counted body: meta events
// and system-exclusive events. Every such event can be seen as its type plus
// data bytes, which is how the score twin, the undo atoms and the event
// dialog treat it.
class CMidiBodyEvent : public CMidiTrackEvent {
 public:
  CMidiBodyEvent(int32_t id, uint32_t status, int32_t type)
      : CMidiTrackEvent(id, status), m_type(type) {}

  int32_t GetType() const { return m_type; }
  int32_t GetSubType() const override { return m_type; }
  // Nothing of these is sent while playing.
  int32_t GetMessageCount() const override { return 0; }

  // Reads a body whose length field said `length` bytes; false when it
  // cannot (the file reader then treats the event as damaged). Bytes the
  // event leaves unread are skipped by the file reader.
  virtual bool ReadData(int32_t length, CMidiByteReader& in) = 0;
  // The body's data bytes: those of the written form after type and length.
  virtual std::vector<uint8_t> GetData() const;
  // Reads the bytes as a body of their length.
  virtual void SetData(const std::vector<uint8_t>& bytes);

 protected:
  void SetType(int32_t type) { m_type = type; }

 private:
  int32_t m_type;
};

class CMidiMetaEvent : public CMidiBodyEvent {
 public:
  CMidiMetaEvent(int32_t id, int32_t metaType)
      : CMidiBodyEvent(id, nv::midi_status::kMeta, metaType) {}

  int32_t GetMetaType() const { return GetType(); }
  uint32_t GetStatusWord(int32_t selector) const override;
  // Columns 5 and more: "Value".
  std::string GetColumnTitle(int column) const override;
  // Column 0: the meta type's name.
  std::string GetColumnText(int column, bool notated) const override;
  // "Delete midi event" around the deletion.
  bool Delete(COperationManager& manager) override;

 protected:
  // FF, type, the length as a variable-length quantity, then the body.
  void WriteHeader(CMidiByteWriter& out, uint32_t length) const;
};

// Any meta type without a class of its own: raw data bytes (may be empty).
class CMidiMetaData : public CMidiMetaEvent {
 public:
  using CMidiMetaEvent::CMidiMetaEvent;

  const std::vector<uint8_t>& GetBytes() const { return m_data; }
  // Undoable; nothing when the bytes are the event's.
  bool ChangeData(COperationManager& manager, const std::vector<uint8_t>& bytes);

  CMidiTrackEvent* Clone() const override;
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  std::vector<uint8_t> GetData() const override { return m_data; }
  void SetData(const std::vector<uint8_t>& bytes) override { m_data = bytes; }
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;

 private:
  std::vector<uint8_t> m_data;
};

// Sequence number (2 bytes), channel prefix and port prefix (1 byte each):
// a value of a fixed number of bytes, most significant first.
class CMidiMetaNumber : public CMidiMetaEvent {
 public:
  // A byte count of 0 or less takes the count of the type (4 for a type
  // without one).
  CMidiMetaNumber(int32_t id, int32_t byteCount, int32_t type);

  int32_t GetByteCount() const { return m_byteCount; }
  uint32_t GetValue() const { return m_value; }
  void SetValue(uint32_t value) { m_value = value; }
  bool ChangeValue(COperationManager& manager, uint32_t value);

  CMidiTrackEvent* Clone() const override;
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False when the body or the bytes left are shorter than the byte count.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;

 private:
  int32_t m_byteCount;
  uint32_t m_value = 0;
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
  // Without an undo step of its own.
  bool Delete(COperationManager& manager) override;
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  bool ReadData(int32_t length, CMidiByteReader& in) override;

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
  // Undoable changes of an event in a measure (nothing when equal).
  bool ChangeSharpsFlats(COperationManager& manager, int32_t sharpsFlats);
  bool ChangeTonality(COperationManager& manager, int32_t tonality);
  bool ChangeKeySignature(COperationManager& manager, int32_t sharpsFlats, int32_t tonality);

  CMidiTrackEvent* Clone() const override;
  // FF 59 02, the count as a signed byte, the tonality.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False for a body below 2 bytes.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  int GetColumnCount() const override { return 7; }
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;

 private:
  int32_t m_sharpsFlats = 0;
  int32_t m_tonality = 0;
};

// Tempo and time signature always live in the first measure of their bar
// (the master track's), whatever measure they are added to. Each sends one
// control word to the timer library; played backwards (a negative
// selector) it sends the word of the last one of its kind before it.
class CMidiTempo : public CMidiMetaEvent {
 public:
  static constexpr int32_t kDefaultMicroseconds = 500000;
  // The largest value the three bytes of a file hold (about 3.58 quarter
  // beats per minute).
  static constexpr int32_t kMaxMicroseconds = 0xFFFFFF;
  explicit CMidiTempo(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kTempo) {}

  int32_t GetMicroseconds() const { return m_microseconds; }
  // A value of 0 or less is refused (false); one above three bytes is kept
  // to kMaxMicroseconds, so that it is written as it is held.
  bool SetMicroseconds(int32_t value);
  // Quarter beats per minute; 0 for a value not above 0.
  int32_t GetBpm() const { return ConvertTempoBpm(m_microseconds); }
  // A tempo of 0 beats per minute or less is refused (false).
  bool SetBpm(int32_t bpm);
  // Beats per minute <-> microseconds per quarter; 0 for a value not above
  // 0.
  static int32_t ConvertTempoBpm(int32_t value) { return value > 0 ? 60000000 / value : 0; }
  // Undoable; nothing when equal or refused. A tempo played from a score
  // tempo mark changes the mark, the model's default tempo the score's
  // default tempo (in its own beat unit).
  bool ChangeTempo(COperationManager& manager, int32_t microseconds);

  // A tempo played from a score tempo mark moves the mark to the bar and
  // time of the tick (nothing when no bar holds it); others move as events.
  bool ChangeTime(COperationManager& manager, int32_t tick) override;
  CMidiTrackEvent* Clone() const override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  // Deleting the model's default tempo clears the model's link to it.
  bool DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) override;
  int32_t GetMessageCount() const override { return 1; }
  uint32_t GetMessage(int32_t selector) const override;
  // FF 51 03 and the microseconds in three bytes, high byte first.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False for a body below 3 bytes.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  // Records its value first, so that the undo gives it back; a tempo
  // played from a score tempo mark deletes the mark.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

  // The model whose default tempo this is: in a score document that event
  // stands in no measure, so the model cannot be found through one.
  void SetDefaultOf(CMidi* midi) { m_pDefaultOf = midi; }

 private:
  CMidi* ModelOf() const;

  int32_t m_microseconds = kDefaultMicroseconds;
  CMidi* m_pDefaultOf = nullptr;
};

// Shows and writes the time signature of its bar; it always stands at offset
// 0.
class CMidiTimeSignature : public CMidiMetaEvent {
 public:
  explicit CMidiTimeSignature(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kTimeSignature) {}

  // The bar's four values; 4, 4, 120, 8 without a bar.
  void GetValues(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                 int32_t& thirtySeconds) const;
  // Undoable change of the bar's time signature (and of the following bars
  // up to the next one with an event of its own).
  bool ChangeValues(COperationManager& manager, int32_t numerator, int32_t denominator,
                    int32_t clocks, int32_t thirtySeconds);

  CMidiTrackEvent* Clone() const override;
  bool SetTime(int32_t time) override;
  bool SetNotatedTime(int32_t time) override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  int32_t GetMessageCount() const override { return 1; }
  uint32_t GetMessage(int32_t selector) const override;
  // FF 58 04, numerator, the denominator as a power of two, clocks, 32nds.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False for a body below 4 bytes; the bar takes the time signature.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  int GetColumnCount() const override { return 9; }
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;
};

// The SMPTE start offset: hours, minutes, seconds, frames and fractional
// frames.
class CMidiMetaSMPTE : public CMidiMetaEvent {
 public:
  static constexpr int kByteCount = 5;
  explicit CMidiMetaSMPTE(int32_t id) : CMidiMetaEvent(id, nv::meta_type::kSmpteOffset) {}

  uint8_t GetByte(int index) const { return index >= 0 && index < kByteCount ? m_bytes[index] : 0; }
  // Hours, minutes, seconds and frames as one word, the first byte lowest.
  uint32_t GetTimeWord() const;
  uint8_t GetFraction() const { return m_bytes[4]; }
  void SetOffset(uint32_t timeWord, uint8_t fraction);
  // Undoable; the five bytes in file order.
  bool ChangeOffset(COperationManager& manager, const uint8_t (&bytes)[kByteCount]);

  CMidiTrackEvent* Clone() const override;
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // False for a body below 5 bytes.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  int GetColumnCount() const override { return 10; }
  std::string GetColumnTitle(int column) const override;
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;

 private:
  uint8_t m_bytes[kByteCount] = {0, 0, 0, 0, 0};
};

// The first measure of the measure's bar, or the measure itself when the bar
// has none.
CMidiMeasure* FirstMeasureOfBar(CMidiMeasure* measure);
// The number of halvings of a denominator down to 1.
int32_t DenominatorPower(int32_t denominator);

// Undoable "Insert midi event" of each kind at a tick of the measure.
CMidiMetaData* InsertMidiMetaData(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                                  int32_t tick, const std::vector<uint8_t>& bytes);
CMidiMetaNumber* InsertMidiMetaNumber(COperationManager& manager, int32_t type,
                                      CMidiMeasure* measure, int32_t tick, uint32_t value);
CMidiMetaEOT* InsertEndOfTrack(COperationManager& manager, CMidiMeasure* measure, int32_t tick);
CMidiMetaKeySignature* InsertMidiKeySignature(COperationManager& manager, CMidiMeasure* measure,
                                              int32_t tick, int32_t key, int32_t tonality);
// In a bar of a score, a tempo is inserted as a hidden quarter-note tempo
// mark in the bar's first score measure; the answer is the MIDI tempo the
// mark plays.
CMidiTempo* InsertTempo(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                        int32_t microseconds);
CMidiTimeSignature* InsertTimeSignature(COperationManager& manager, CMidiMeasure* measure,
                                        int32_t tick, int32_t numerator, int32_t denominator,
                                        int32_t clocks, int32_t thirtySeconds);
CMidiMetaSMPTE* InsertSMPTEOffset(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                                  const uint8_t (&bytes)[CMidiMetaSMPTE::kByteCount]);

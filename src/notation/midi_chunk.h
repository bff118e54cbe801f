#pragma once
// MIDI events without notation of their own (controller changes, pressure,
// pitch bend, program changes, meta and system-exclusive events) kept as
// invisible measure chunks, so that they are saved, copied and pasted with
// the music. Each pairs with one MIDI event of the MIDI model.
#include <cstdint>
#include <string>
#include <vector>

#include "notation/control_change.h"
#include "notation/measure_chunk.h"

namespace tags {
inline constexpr ChunkTag kChannelPressure = MakeTag("chpr");
inline constexpr ChunkTag kKeyPressure = MakeTag("kepr");
inline constexpr ChunkTag kControlEvent = MakeTag("ctrl");
inline constexpr ChunkTag kPitchBend = MakeTag("bend");
inline constexpr ChunkTag kProgramChange = MakeTag("pchg");
inline constexpr ChunkTag kMetaEvent = MakeTag("meta");
inline constexpr ChunkTag kSysExEvent = MakeTag("sysx");
}  // namespace tags

// The event a MIDI chunk holds and exchanges.
struct TMidiChunkData {
  uint32_t kind = 0;     // the chunk's tag
  int32_t time = 0;      // score time in the bar
  int32_t channel = -1;  // -1: the track's
  int32_t subtype = 0;   // meta or system-exclusive type
  int32_t value1 = 0;    // controller, key, bend or program
  int32_t value2 = 0;    // controller value or pressure
  std::vector<uint8_t> data;
  bool operator==(const TMidiChunkData&) const = default;
};

class CMidiChunk : public CMeasureChunk {
 public:
  // Meta type of the staff-name event, which is never pasted.
  static constexpr int32_t kStaffNameMetaType = 3;

  const TMidiChunkData& GetEventData() const { return m_data; }
  // Replaces the record; the MIDI partner follows.
  virtual void SetEventData(const TMidiChunkData& data);
  void SetEventDataWithUndo(COperationManager& manager, const TMidiChunkData& data);
  // Stores the time and the position it gives in the measure (0 without one).
  void SetTime(ScoreTime time);
  // Follows the MIDI bar into the measure of its staff in that bar's score
  // twin, then takes the time.
  void ApplyMidiTimeWithUndo(COperationManager& manager, CMidiSystem* bar, ScoreTime time);

  int GetSubtype() const override { return m_data.subtype; }
  int32_t GetVoice() const override { return m_data.channel; }
  void SetVoiceWithUndo(COperationManager& manager, int32_t channel) override;
  int32_t GetToolId() const override { return 0; }
  // Not drawn and without rectangles.
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
  // The event data is recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;
  // At the shifted position, carried into the following measures; the
  // staff-name event stays behind.
  void PasteInto(CMeasure& measure, COperationManager& manager, CPasteAssociationsMap* associations,
                 const TPasteFilter* filter, MeasurePos offset) const override;

  // Measure chunk body, subtype u32, time u32, channel u8 (sign-extended
  // back) and the class's values; no hidden flag, as the events are never
  // drawn (a trailing flag of earlier saves is read past).
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  CMidiChunk(ChunkTag tag, ObjectId id, int32_t subtype = 0);
  TMidiChunkData& Data() { return m_data; }
  virtual void WriteValues(CVazWriter& writer) const = 0;
  virtual void ReadValues(CVazReader& reader) = 0;
  // The copy's insertion at the time in the measure under the id.
  virtual CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                                 ScoreTime time) const = 0;
  // Through COpMidiChunkChg when the record changes.
  void ChangeDataWithUndo(COperationManager& manager, const TMidiChunkData& data);

 private:
  TMidiChunkData m_data;
};

class CChanPressureChunk : public CMidiChunk {
 public:
  explicit CChanPressureChunk(ObjectId id) : CChanPressureChunk(tags::kChannelPressure, id) {}
  int32_t GetPressure() const { return GetEventData().value2; }
  void SetPressureWithUndo(COperationManager& manager, int32_t pressure);

 protected:
  CChanPressureChunk(ChunkTag tag, ObjectId id) : CMidiChunk(tag, id) {}
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

class CKeyPressureChunk : public CChanPressureChunk {
 public:
  explicit CKeyPressureChunk(ObjectId id) : CChanPressureChunk(tags::kKeyPressure, id) {}
  int32_t GetKey() const { return GetEventData().value1; }
  void SetKeyWithUndo(COperationManager& manager, int32_t key);

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

// A controller event; its MIDI event is the first of its control list.
class CControlEvChunk : public CMidiChunk, public IControlChange {
 public:
  explicit CControlEvChunk(ObjectId id) : CMidiChunk(tags::kControlEvent, id) {}
  ~CControlEvChunk() override;

  void SetEventData(const TMidiChunkData& data) override;
  IControlChangeEvent* GetFirstControlEvent() const { return m_events.Get(0); }
  const CControlEventList* GetControlEventList() const override { return &m_events; }

  int32_t GetEventCount() const override { return 1; }
  int32_t GetEventVoice(int32_t) const override { return GetEventData().channel; }
  int32_t GetController(int32_t) const override { return GetEventData().value1; }
  int32_t GetValue(int32_t) const override { return GetEventData().value2; }
  void SetValueWithUndo(COperationManager& manager, int32_t index, int32_t value) override;
  ScoreTime GetTime(int32_t) const override { return GetEventData().time; }
  void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                     int64_t scoreTime) override;
  void AddMidiEvent(IControlChangeEvent* event, int32_t index) override;
  void RemoveMidiEvent(IControlChangeEvent* event) override;

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;

 private:
  CControlEventList m_events;
};

class CPitchBendChunk : public CMidiChunk {
 public:
  explicit CPitchBendChunk(ObjectId id) : CMidiChunk(tags::kPitchBend, id) {}
  int32_t GetBend() const { return GetEventData().value1; }
  void SetBendWithUndo(COperationManager& manager, int32_t bend);

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

class CProgramChangeChunk : public CMidiChunk {
 public:
  explicit CProgramChangeChunk(ObjectId id) : CMidiChunk(tags::kProgramChange, id) {}
  int32_t GetProgram() const { return GetEventData().value1; }
  // Compared as a byte.
  void SetProgramWithUndo(COperationManager& manager, int32_t program);

 protected:
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

// Meta and system-exclusive events: a type and data bytes.
class CDataEvChunk : public CMidiChunk {
 public:
  const std::vector<uint8_t>& GetData() const { return GetEventData().data; }
  void SetDataWithUndo(COperationManager& manager, const std::vector<uint8_t>& data);

 protected:
  using CMidiChunk::CMidiChunk;
  // A u16 byte count and the bytes.
  void WriteValues(CVazWriter& writer) const override;
  void ReadValues(CVazReader& reader) override;
};

class CMetaEvChunk : public CDataEvChunk {
 public:
  CMetaEvChunk(ObjectId id, int32_t metaType) : CDataEvChunk(tags::kMetaEvent, id, metaType) {}
  // The data bytes as text and back (Windows-1252 in the event).
  std::string GetText() const;
  void SetText(const std::string& text);
  void SetTextWithUndo(COperationManager& manager, const std::string& text);

 protected:
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

class CSysExEvChunk : public CDataEvChunk {
 public:
  CSysExEvChunk(ObjectId id, int32_t type) : CDataEvChunk(tags::kSysExEvent, id, type) {}

 protected:
  CMidiChunk* InsertCopy(COperationManager& manager, CMeasure& measure, ObjectId id,
                         ScoreTime time) const override;
};

// Each adds the insertion of the chunk at position 0 of the measure under
// the id and then sets its data; answers the chunk (null when the insertion
// failed).
CChanPressureChunk* InsertChanPressureWithUndo(COperationManager& manager, CMeasure* measure,
                                               ObjectId id, ScoreTime time, int32_t channel,
                                               int32_t pressure);
CKeyPressureChunk* InsertKeyPressureWithUndo(COperationManager& manager, CMeasure* measure,
                                             ObjectId id, ScoreTime time, int32_t channel,
                                             int32_t pressure, int32_t key);
CControlEvChunk* InsertControlEventWithUndo(COperationManager& manager, CMeasure* measure,
                                            ObjectId id, ScoreTime time, int32_t channel,
                                            int32_t controller, int32_t value);
CPitchBendChunk* InsertPitchBendWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                         ScoreTime time, int32_t channel, int32_t bend);
CProgramChangeChunk* InsertProgramChangeWithUndo(COperationManager& manager, CMeasure* measure,
                                                 ObjectId id, ScoreTime time, int32_t channel,
                                                 int32_t program);
CMetaEvChunk* InsertMetaEventWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                      int32_t metaType, ScoreTime time,
                                      const std::vector<uint8_t>& data);
CSysExEvChunk* InsertSysExWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                   int32_t type, ScoreTime time, const std::vector<uint8_t>& data);
CMetaEvChunk* InsertMetaTextWithUndo(COperationManager& manager, CMeasure* measure, ObjectId id,
                                     int32_t metaType, ScoreTime time, const std::string& text);

#pragma once
// Events with a body of raw bytes that the model keeps, shows and writes but
// does not play: system exclusive (file status 0xF0) and the escape event
// (file status 0xF7), whose first body byte is kept apart as its type (a
// system-common or real-time status).
#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/midi_meta_events.h"

class CMidiSysExEvent : public CMidiBodyEvent {
 public:
  explicit CMidiSysExEvent(int32_t id)
      : CMidiBodyEvent(id, nv::midi_status::kSysEx, nv::midi_status::kSysEx) {}

  // The data without the type byte.
  const std::vector<uint8_t>& GetBytes() const { return m_data; }
  void SetBytes(std::vector<uint8_t> bytes) { m_data = std::move(bytes); }
  // Undoable; nothing when the bytes are the event's own data.
  bool ChangeData(COperationManager& manager, const std::vector<uint8_t>& bytes);

  // The type byte.
  uint32_t GetStatusWord(int32_t selector) const override;
  CMidiTrackEvent* Clone() const override;
  // F0, the length, the data.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // The next `length` bytes, kept byte for byte (a closing F7 too); false
  // for a negative length or when fewer bytes remain.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  std::vector<uint8_t> GetData() const override { return m_data; }
  void SetData(const std::vector<uint8_t>& bytes) override { m_data = bytes; }
  std::string GetColumnTitle(int column) const override;
  // Column 0 names the type byte; column 5 shows the data in hexadecimal.
  std::string GetColumnText(int column, bool notated) const override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  // Records the data first, so that the undo gives it back.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

 protected:
  CMidiSysExEvent(int32_t id, uint32_t status, int32_t type) : CMidiBodyEvent(id, status, type) {}

 private:
  std::vector<uint8_t> m_data;
};

class CMidiSysCommon : public CMidiSysExEvent {
 public:
  CMidiSysCommon(int32_t id, int32_t type)
      : CMidiSysExEvent(id, nv::midi_status::kSysCommon, type) {}

  CMidiTrackEvent* Clone() const override;
  // F7, the length with the type byte, the type, the data.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  // As system exclusive; then the first byte (when any) becomes the type.
  bool ReadData(int32_t length, CMidiByteReader& in) override;
  // The type byte followed by the data.
  std::vector<uint8_t> GetData() const override;
  void SetData(const std::vector<uint8_t>& bytes) override;

 private:
  // The first byte of a body becomes the type and leaves the data.
  void TakeTypeFromData();
};

// Undoable "Insert midi event" of a system-exclusive event with the bytes,
// and of an escape event of the type.
CMidiSysExEvent* InsertSysEx(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                             const std::vector<uint8_t>& bytes);
CMidiSysCommon* InsertSysCommon(COperationManager& manager, int32_t type, CMidiMeasure* measure,
                                int32_t tick, const std::vector<uint8_t>& bytes);

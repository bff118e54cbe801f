// System-exclusive and escape events: bodies kept byte for byte, the type
// byte of an escape event, and their names.
#include <gtest/gtest.h>

#include "history/operation.h"
#include "history/operation_manager.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_sysex_events.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;
using nv::test::WrittenBytes;

namespace {

struct SysExCase {
  const char* name;
  std::vector<uint8_t> file;  // status, length, body
  int32_t type;
  std::vector<uint8_t> data;
  std::string column0;
  std::string column5;
};

// Reads the file bytes into the event of their status, as the file reader
// does.
std::unique_ptr<CMidiSysExEvent> ReadSysExBack(const std::vector<uint8_t>& file) {
  CMidiByteReader in(file);
  const uint32_t status = in.ReadByte();
  const auto length = static_cast<int32_t>(in.ReadVarLen());
  std::unique_ptr<CMidiSysExEvent> event(
      dynamic_cast<CMidiSysExEvent*>(CreateMidiEvent(1, status, 0)));
  if (!event || !event->ReadData(length, in)) return nullptr;
  return event;
}

TEST(SysExEvents, BodiesAreKeptByteForByte) {
  const SysExCase cases[] = {
      {"SystemExclusive",
       {0xF0, 0x03, 0x41, 0x10, 0xF7},
       0xF0,
       {0x41, 0x10, 0xF7},
       "System Exclusive",
       "41 10 F7 "},
      {"Escape", {0xF7, 0x02, 0xF2, 0x05}, 0xF2, {0x05}, "Song Position", "05 "},
      {"EmptyBody", {0xF0, 0x00}, 0xF0, {}, "System Exclusive", ""},
      {"EscapeOfTypeOnly", {0xF7, 0x01, 0xF6}, 0xF6, {}, "Tune Request", ""},
  };
  for (const SysExCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CMidiSysExEvent> event = ReadSysExBack(c.file);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetType(), c.type);
    EXPECT_EQ(event->GetBytes(), c.data);
    EXPECT_EQ(event->GetColumnText(0, false), c.column0);
    EXPECT_EQ(event->GetColumnText(5, false), c.column5);
    EXPECT_EQ(event->GetColumnTitle(5), "SysEx data");
    EXPECT_EQ(event->GetStatusWord(1), static_cast<uint32_t>(c.type));
    EXPECT_EQ(event->GetMessageCount(), 0);
    EXPECT_EQ(WrittenBytes(*event), c.file);
    // The data form of an escape event leads with its type.
    std::unique_ptr<CMidiTrackEvent> copy(
        CreateMidiEvent(2, event->GetStatus(), event->GetSubType()));
    auto* fromData = static_cast<CMidiSysExEvent*>(copy.get());
    fromData->SetData(event->GetData());
    EXPECT_EQ(WrittenBytes(*fromData), c.file);
  }
}

TEST(SysExEvents, BodiesThatCannotBeRead) {
  const std::vector<uint8_t> body{0x41, 0x10};
  CMidiSysExEvent event(1);
  CMidiByteReader negative(body);
  EXPECT_FALSE(event.ReadData(-1, negative));
  CMidiByteReader tooShort(body);
  EXPECT_FALSE(event.ReadData(3, tooShort));
}

TEST(SysExEvents, TheSameDataRecordsNothing) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  COperationManager& manager = doc.manager();
  manager.Begin(0);
  CMidiSysExEvent* event =
      InsertSysEx(manager, part->GetFirstTrack()->GetMeasure(0), 0, {0x41, 0x10, 0xF7});
  ASSERT_NE(event, nullptr);
  const int atoms = manager.GetOpenStep()->GetCount();
  EXPECT_FALSE(event->ChangeData(manager, {0x41, 0x10, 0xF7}));
  EXPECT_EQ(manager.GetOpenStep()->GetCount(), atoms);
  // A copy into another measure is a new event with the same data.
  auto* copy = dynamic_cast<CMidiSysExEvent*>(
      event->CopyToMeasure(manager, part->GetFirstTrack()->GetMeasure(0), 10));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetId(), event->GetId());
  EXPECT_EQ(copy->GetBytes(), event->GetBytes());

  // New data of an escape event leaves its type alone.
  CMidiSysCommon* common =
      InsertSysCommon(manager, 0xF3, part->GetFirstTrack()->GetMeasure(0), 20, {0x01});
  ASSERT_NE(common, nullptr);
  EXPECT_TRUE(common->ChangeData(manager, {0x11, 0x22}));
  EXPECT_EQ(common->GetType(), 0xF3);
  EXPECT_EQ(common->GetBytes(), (std::vector<uint8_t>{0x11, 0x22}));
  manager.End();
}

}  // namespace

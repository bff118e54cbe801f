// The byte form of events: variable-length quantities and big-endian numbers
// both ways, and a reader that fails for good at the end of its bytes.
#include "midi/model/midi_byte_stream.h"

#include <gtest/gtest.h>

namespace {

struct VarLenCase {
  uint32_t value;
  std::vector<uint8_t> bytes;
};

TEST(MidiByteStream, VariableLengthQuantitiesRoundTrip) {
  const VarLenCase cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const VarLenCase& c : cases) {
    CMidiByteWriter out;
    out.WriteVarLen(c.value);
    EXPECT_EQ(out.GetBytes(), c.bytes) << c.value;
    CMidiByteReader in(c.bytes);
    EXPECT_EQ(in.ReadVarLen(), c.value);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.GetRemaining(), 0u);
  }
  // A 32-bit value takes five bytes to write.
  CMidiByteWriter out;
  out.WriteVarLen(0xFFFFFFFF);
  EXPECT_EQ(out.GetBytes(), (std::vector<uint8_t>{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(MidiByteStream, BigEndianNumbers) {
  CMidiByteWriter out;
  out.WriteBE16(0x1234);
  out.WriteBE24(0xAB07A120);  // only the low 24 bits
  out.WriteBE32(0xDEADBEEF);
  EXPECT_EQ(out.GetBytes(),
            (std::vector<uint8_t>{0x12, 0x34, 0x07, 0xA1, 0x20, 0xDE, 0xAD, 0xBE, 0xEF}));
  CMidiByteReader in(out.GetBytes());
  EXPECT_EQ(in.ReadBE16(), 0x1234u);
  EXPECT_EQ(in.ReadBE24(), 0x07A120u);
  EXPECT_EQ(in.ReadBE32(), 0xDEADBEEFu);
  EXPECT_FALSE(in.Failed());
}

TEST(MidiByteStream, ReadsPastTheEndFailForGood) {
  const std::vector<uint8_t> bytes{0x81, 0x82, 0x05};
  {
    // A quantity that never ends within four bytes.
    const std::vector<uint8_t> endless{0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    CMidiByteReader in(endless);
    EXPECT_EQ(in.ReadVarLen(), 0u);
    EXPECT_TRUE(in.Failed());
    EXPECT_TRUE(in.FailedOnOverlongNumber());
  }
  {
    CMidiByteReader in(bytes);
    EXPECT_TRUE(in.ReadBytes(4).empty());
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(in.ReadByte(), 0);
  }
  {
    CMidiByteReader in(bytes.data(), 2);  // a quantity cut short
    EXPECT_EQ(in.ReadVarLen(), 0u);
    EXPECT_TRUE(in.Failed());
    EXPECT_FALSE(in.FailedOnOverlongNumber());
  }
  {
    CMidiByteReader in(bytes);
    EXPECT_EQ(in.ReadLE32(), 0u);
    EXPECT_TRUE(in.Failed());
  }
  {
    CMidiByteReader in(bytes);
    in.Seek(3);
    EXPECT_FALSE(in.Failed()) << "the end itself is a place";
    in.Seek(4);
    EXPECT_TRUE(in.Failed());
    in.Seek(2);
    EXPECT_EQ(in.ReadVarLen(), 0u) << "even a one-byte quantity, once failed";
  }
  {
    CMidiByteReader in(bytes);
    in.Skip(2);
    EXPECT_EQ(in.ReadBE16(), 0u);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.ReadByte(), 0) << "the failure sticks";
  }
  {
    // A message's two data bytes with one left: read as two single bytes.
    CMidiByteReader in(bytes);
    in.Skip(2);
    uint8_t first = 1;
    uint8_t second = 1;
    in.ReadPair(first, second);
    EXPECT_EQ(first, 0x05);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.GetRemaining(), 0u);
  }
}

TEST(MidiByteStream, LittleEndianNumbersAndLaterPatches) {
  CMidiByteWriter out;
  out.WriteLE32(0x11223344);
  out.WriteBE32(0);
  out.PatchBE32(4, 0xA1B2C3D4);
  out.PatchBE16(0, 0xBEEF);
  out.PatchLE32(6, 0x01020304);  // would pass the end: nothing changes
  EXPECT_EQ(out.GetBytes(), (std::vector<uint8_t>{0xBE, 0xEF, 0x22, 0x11, 0xA1, 0xB2, 0xC3, 0xD4}));
  CMidiByteReader in(out.GetBytes());
  in.Seek(2);
  EXPECT_EQ(in.PeekByte(1), 0x11);
  EXPECT_EQ(in.ReadLE32(), 0xB2A11122u);
  EXPECT_EQ(in.PeekByte(5), 0) << "past the end, without failing";
  EXPECT_FALSE(in.Failed());
}

}  // namespace

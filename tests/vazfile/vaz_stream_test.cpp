/*
 * Pins the byte layout that CVazWriter produces and CVazReader accepts, mostly by comparing
 * against literal byte arrays. The writer tests build an image in memory, where length and
 * capacity are checked separately, and two of them go on to save it under NV_TEST_BINARY_DIR. The
 * reader tests check the cursor as well as the values, because position and the failed state carry
 * over from one read to the next. The length given to vaz::NoteImageLength outlives a single
 * writer, so the test that changes it also sets it back to 0.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "vazfile/vaz_image_length.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(VazWriter, HeaderAndEmptyRecordBytes) {
  CVazWriter w;
  w.WriteFileHeader();
  EXPECT_EQ(w.Bytes(), (Bytes{0x56, 0x41, 0x5A, 0x20, 0x02, 0x12}));
  // A record header takes 10 bytes: four for the tag, two for the length and four for the id. The
  // length counts the header itself, so an empty record stores 0x000A, not 0.
  w.BeginChunk(MakeTag("part"), 0x01020304);
  w.EndChunk();
  EXPECT_EQ(w.Bytes(), (Bytes{0x56, 0x41, 0x5A, 0x20, 0x02, 0x12, 'p', 'a', 'r', 't', 0x00, 0x0A,
                              0x01, 0x02, 0x03, 0x04}));
}

TEST(VazWriter, PrimitivesAreBigEndianAndCounted) {
  CVazWriter w;
  w.WriteU8(0xAB);
  w.WriteU16(0x0102);
  w.WriteU32(0x01020304);
  w.WriteI16(-2);
  w.WriteI32(-1);
  // The accented letter is two bytes in memory (C3 BB) but is written as the single byte FB, so
  // the count in front is 5, not 6.
  w.WriteStdString("Fl\xc3\xbbte");  // UTF-8 in memory, one byte per character on disk
  const uint8_t block[] = {9, 8, 7};
  w.WriteBytes(block, 3);
  // The prefix counts ids, not bytes: two ids give 0, 2 and then eight bytes.
  w.WriteIdList({7, 0x10000});
  EXPECT_EQ(w.Bytes(), (Bytes{0xAB, 1, 2, 1,   2,   3,    4,   0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                              0xFF, 0, 5, 'F', 'l', 0xFB, 't', 'e',  0,    3,    9,    8,
                              7,    0, 2, 0,   0,   0,    7,   0,    1,    0,    0}));
}

TEST(VazWriter, GrowsByDoublingWhenTheCapacityIsReached) {
  CVazWriter w;
  const Bytes chunk(1000, 0x5A);
  // With a capacity of 102400 the loop stops at 102000 bytes, and the next write adds 399 to reach
  // 102399.
  while (w.GetLength() + 1000 < CVazWriter::kInitialCapacity)
    w.WriteRaw(chunk.data(), chunk.size());
  const int32_t before = w.GetLength();
  w.WriteRaw(chunk.data(), static_cast<size_t>(CVazWriter::kInitialCapacity - 1 - before));
  EXPECT_EQ(w.GetCapacity(), CVazWriter::kInitialCapacity);  // one spare byte left
  w.WriteU8(0x11);                                           // the 102400th byte
  // The buffer doubles as soon as the length would equal the capacity, so a full buffer of exactly
  // 102400 bytes already has 204800 reserved.
  EXPECT_EQ(w.GetCapacity(), 2 * CVazWriter::kInitialCapacity);
  EXPECT_EQ(w.GetLength(), CVazWriter::kInitialCapacity);
  EXPECT_EQ(w.Bytes().front(), 0x5A);
  EXPECT_EQ(w.Bytes().back(), 0x11);
}

TEST(VazWriter, AWholeImageTakesRoomForALargeLastImageAtOnce) {
  struct Case {
    size_t lastImage;
    bool roomAtOnce;
  };
  const size_t large = size_t{20} << 20;
  // The 1 MiB case is well above the initial capacity and still must not reserve early; only the
  // 20 MiB case does.
  for (const Case& c : {Case{0, false}, Case{size_t{1} << 20, false}, Case{large, true}}) {
    vaz::NoteImageLength(c.lastImage);
    CVazWriter image;
    image.WriteFileHeader();
    EXPECT_EQ(image.GetLength(), 6) << c.lastImage;
    if (c.roomAtOnce)
      EXPECT_GT(static_cast<size_t>(image.GetCapacity()), c.lastImage);
    else
      EXPECT_EQ(image.GetCapacity(), CVazWriter::kInitialCapacity) << c.lastImage;
  }
  // Records written without a file header (undo, clipboard) start small.
  CVazWriter records;
  // The 20 MiB length from the last loop pass is still noted here, which is what makes the small
  // capacity meaningful.
  records.WriteU32(1);
  EXPECT_EQ(records.GetCapacity(), CVazWriter::kInitialCapacity);
  // Put the shared length back, or later tests in the same process would inherit it.
  vaz::NoteImageLength(0);
}

TEST(VazWriter, OverlongBlocksAreCutAndOverlongRecordsRefuseToSave) {
  const Bytes big(70000, 1);
  CVazWriter cut;
  // WriteBytes limits the block to 65535 bytes, the largest count its two-byte prefix can hold.
  cut.WriteBytes(big.data(), big.size());
  EXPECT_EQ(cut.GetLength(), 2 + 65535);
  CVazWriter wrapped;
  // Here the count is reduced to 16 bits instead of limited: 65539 becomes 3, and just three bytes
  // follow the prefix.
  wrapped.WriteBytesU16(big.data(), 65536 + 3);
  EXPECT_EQ(wrapped.GetLength(), 2 + 3);

  const auto path = std::filesystem::path(NV_TEST_BINARY_DIR) / "overflow.vaz";
  // A file left by an earlier run would make the final existence check fail.
  std::filesystem::remove(path);
  CVazWriter w(path.string());
  w.BeginChunk(MakeTag("text"), 1);
  // With its header the record comes to 70010 bytes, more than the 16-bit length field can
  // express.
  w.WriteRaw(big.data(), big.size());
  w.EndChunk();
  EXPECT_TRUE(w.HasOverflow());
  EXPECT_FALSE(w.SaveToFile());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(VazWriter, SaveToFileWritesTheImageAndReportsFailure) {
  const auto path = std::filesystem::path(NV_TEST_BINARY_DIR) / "saved.vaz";
  CVazWriter w(path.string());
  w.WriteFileHeader();
  ASSERT_TRUE(w.SaveToFile());
  CVazReader r(path.string(), nullptr);
  ASSERT_TRUE(r.LoadFile());
  EXPECT_EQ(r.GetSize(), 6);
  // Loading does not consume the file header; the cursor is still in front of it.
  EXPECT_EQ(r.GetPosition(), 0);
  std::filesystem::remove(path);

  CVazWriter bad("/nonexistent-folder/x.vaz");
  bad.WriteFileHeader();
  EXPECT_FALSE(bad.SaveToFile());
  CVazReader missing("/nonexistent-folder/x.vaz", nullptr);
  EXPECT_FALSE(missing.LoadFile());
}

TEST(VazReader, ReaderFromWriterStartsAtZeroWithVersion530) {
  CVazWriter w;
  w.WriteU16(0x0212);
  // Version and magic are set without ReadHeader. The two bytes 0x0212 are plain data that happen
  // to equal 530, and the last check shows they are still unread.
  CVazReader r(w, nullptr);
  EXPECT_EQ(r.GetVersion(), 530);
  EXPECT_EQ(r.GetMagic(), CVazReader::kMagicVaz);
  EXPECT_EQ(r.GetPosition(), 0);
  EXPECT_EQ(r.ReadU16(), 530);
}

TEST(VazReader, ReadValueReversesIntoTheLowBytes) {
  CVazReader r(Bytes{0x01, 0x02, 0x00, 0x00, 0x02, 0x12, 0x7F}, nullptr);
  // The filler pattern reveals any byte that a two-byte read touches beyond the low half.
  uint32_t v = 0xAAAAAAAA;
  r.ReadValue(&v, 2);
  EXPECT_EQ(v, 0xAAAA0102u);  // higher bytes left as they were
  v = 0;
  r.ReadValue(&v, 4);
  EXPECT_EQ(v, 530u);
  EXPECT_EQ(r.ReadU8(), 0x7F);
  EXPECT_FALSE(r.Failed());
}

TEST(VazReader, SignedFieldsUseTwosComplement) {
  CVazReader r(Bytes{0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00}, nullptr);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadI32(), INT32_MIN);
}

TEST(VazReader, CountedStrings) {
  // A 10-byte string into a 4-byte buffer: 4 copied, position past all 12.
  CVazReader r(Bytes{0, 10, 'A', 'b', 'c', 'd', 'e', 'f', 'g', 'h',  'i', 'j',
                     0, 5,  'a', 'b', 0,   'c', 'd', 0,   2,   0x93, 0x94},
               nullptr);
  // Zeroed and longer than the limit of 4, so the conversion to std::string finds a terminator
  // right after the copied bytes.
  char buf[8] = {};
  r.ReadStringN(buf, 4);
  EXPECT_EQ(std::string(buf), "Abcd");
  EXPECT_EQ(r.GetPosition(), 12);
  EXPECT_EQ(r.ReadStdString(), "ab");  // an embedded NUL cuts the text
  // The cursor moves by the stored count, not by the text kept: 12 + 2 + 5 = 19, although only
  // "ab" came back.
  EXPECT_EQ(r.GetPosition(), 19);
  // Bytes 93 and 94 are the curly quotes of Windows-1252, and each becomes three bytes of UTF-8.
  EXPECT_EQ(r.ReadStdString(), "\xe2\x80\x9c\xe2\x80\x9d");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.Failed());
}

TEST(VazReader, BlocksAndIdLists) {
  CVazReader r(Bytes{0, 0, 0, 3, 1, 2, 3, 0, 2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr);
  // Starts with an element so that reading a block of count 0 proves that old contents are
  // cleared.
  std::vector<uint8_t> block{9};
  r.ReadByteVector(block);
  EXPECT_TRUE(block.empty());
  r.ReadByteVector(block);
  EXPECT_EQ(block, (Bytes{1, 2, 3}));
  std::vector<ObjectId> ids;
  r.ReadIdList(ids);
  EXPECT_EQ(ids, (std::vector<ObjectId>{7, 0xFFFFFFFF}));
  EXPECT_FALSE(r.Failed());
}

// Every primitive stops at the end of a truncated buffer: zeros, position at
// the end, reader marked failed, and nothing allocated from the bad count.
TEST(VazReader, ReadsPastTheEndFailWithoutLeavingTheBuffer) {
  struct Case {
    const char* name;
    Bytes bytes;
    void (*read)(CVazReader&);
  };
  const Case cases[] = {
      {"u8 of nothing", {}, [](CVazReader& r) { EXPECT_EQ(r.ReadU8(), 0); }},
      {"u16 of one byte", {1}, [](CVazReader& r) { EXPECT_EQ(r.ReadU16(), 0); }},
      {"u32 of three bytes", {1, 2, 3}, [](CVazReader& r) { EXPECT_EQ(r.ReadU32(), 0u); }},
      {"string longer than the rest",
       {0, 9, 'a'},
       [](CVazReader& r) { EXPECT_EQ(r.ReadStdString(), ""); }},
      {"bounded string longer than the rest",
       {0, 9, 'a'},
       [](CVazReader& r) {
         char b[4] = {'x', 0, 0, 0};
         r.ReadStringN(b, 4);
         // A failed bounded string leaves the caller's buffer untouched, unlike the failed raw
         // read below, which zeroes it.
         EXPECT_EQ(b[0], 'x');
       }},
      {"block longer than the rest",
       {0xFF, 0xFF, 1},
       [](CVazReader& r) {
         std::vector<uint8_t> v;
         r.ReadByteVector(v);
         EXPECT_TRUE(v.empty());
       }},
      {"id list of 65535 ids",
       {0xFF, 0xFF, 0, 0, 0, 1},
       [](CVazReader& r) {
         std::vector<ObjectId> v;
         r.ReadIdList(v);
         EXPECT_TRUE(v.empty());
         // 65535 ids would need 262140 bytes and four remain. A capacity of 0 shows that the count
         // was checked before any memory was reserved.
         EXPECT_EQ(v.capacity(), 0u);
       }},
      {"raw block",
       {1, 2},
       [](CVazReader& r) {
         uint8_t b[3] = {7, 7, 7};
         r.ReadRaw(b, 3);
         EXPECT_EQ(b[0], 0);
       }},
      {"header of five bytes",
       {'V', 'A', 'Z', ' ', 2},
       [](CVazReader& r) { EXPECT_FALSE(r.ReadHeader()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVazReader r(c.bytes, nullptr);
    c.read(r);
    EXPECT_TRUE(r.Failed());
    // A failed read moves the cursor to the end even when some bytes were left, so the reads after
    // it fail too.
    EXPECT_EQ(r.GetPosition(), r.GetSize());
    EXPECT_EQ(r.ReadU32(), 0u);  // and stays there
  }
}

TEST(VazReader, HeaderAcceptsBothMagics) {
  struct Case {
    Bytes bytes;
    bool valid;
    uint16_t version;
  };
  const Case cases[] = {
      {{'V', 'A', 'Z', ' ', 0x02, 0x12}, true, 530},
      {{'V', 'A', 'Z', 'N', 0x02, 0x12}, true, 530},
      {{'V', 'A', 'Z', ' ', 0x02, 0x13}, true, 531},
      {{'M', 'T', 'h', 'd', 0x00, 0x00}, false, 0},
  };
  for (const auto& c : cases) {
    CVazReader r(c.bytes, nullptr);
    // ReadHeader succeeds whenever six bytes are present. Whether the magic is known is a separate
    // question for HasValidMagic, and with an unknown one the version is 0.
    ASSERT_TRUE(r.ReadHeader());
    EXPECT_EQ(r.HasValidMagic(), c.valid);
    EXPECT_EQ(r.GetVersion(), c.version);
  }
}

TEST(VazReader, RecordFrames) {
  struct Case {
    const char* name;
    Bytes bytes;
    VazFrameError error;
  };
  const Case cases[] = {
      {"sound", {'m', 'e', 'a', 's', 0, 12, 0, 0, 0, 5, 1, 2}, VazFrameError::kNone},
      {"truncated header", {'m', 'e', 'a', 's', 0, 12, 0}, VazFrameError::kTruncatedHeader},
      {"length zero", {'m', 'e', 'a', 's', 0, 0, 0, 0, 0, 5}, VazFrameError::kLengthBelowHeader},
      {"length nine", {'m', 'e', 'a', 's', 0, 9, 0, 0, 0, 5}, VazFrameError::kLengthBelowHeader},
      {"past the end", {'m', 'e', 'a', 's', 0, 110, 0, 0, 0, 5}, VazFrameError::kPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVazReader r(c.bytes, nullptr);
    TVazRecordHeader h;
    // The length must be at least 10, since it includes the header, and must fit the buffer: 12
    // covers the header and two payload bytes, 9 is too short, and 110 runs past the 10 bytes
    // given.
    EXPECT_EQ(r.ReadRecordHeader(h), c.error);
    EXPECT_EQ(r.Failed(), c.error != VazFrameError::kNone);
    if (c.error == VazFrameError::kNone) {
      EXPECT_EQ(h.tag, MakeTag("meas"));
      EXPECT_EQ(h.id, 5u);
      EXPECT_EQ(h.End(), 12);
    } else {
      // Any frame error sends the cursor to the end, so the caller cannot continue inside a
      // damaged record.
      EXPECT_EQ(r.GetPosition(), r.GetSize());
    }
  }
}

}  // namespace

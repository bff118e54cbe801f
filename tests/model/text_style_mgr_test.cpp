/*
 * Checks a table of text styles both as a growable array with five standard styles at its front
 * and in its stored byte form. A hand-written byte string and SampleTextStyle describe the same
 * record, so reading and writing are each held against fixed data and not merely against each
 * other. A new table already holds the standard styles, which is why an appended record gets index
 * 5 and why tests that need another size call SetSize or RemoveAll first. IsSameStyle and
 * FindEqual leave several font fields out of the comparison, while the byte form carries them.
 */
#include "model/text_style_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/file_io.h"
#include "support/sample_text_style.h"
#include "support/test_support.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using nv::test::SampleTextStyle;

// The VAZ form of a table holding only SampleStyle, written out by hand.
// clang-format off
const Bytes kSampleVaz = {
    0, 0, 0, 1,                                      // count
    0, 3, 'A', 'b', 0xE9,                            // name, no terminator
    0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0,  // height, width, escapement
    0, 0, 0, 0, 0, 0, 0x02, 0xBC,                    // orientation, weight
    1, 0, 0, 1, 2, 3, 4, 5,                          // eight bytes
    0, 5, 'A', 'r', 'i', 'a', 'l',                   // face, no terminator
    0x00, 0xFF, 0x00, 0x00,                          // colour
    0xFF, 0xFF, 0xFF, 0xFE};                         // extra value
// clang-format on                        // extra value

CETextStyleMgr SampleTable() {
  CETextStyleMgr table;
  // A new table starts with five records, so this drops the last four, and the sample then
  // overwrites the one that is left.
  table.SetSize(1);
  table[0] = SampleTextStyle();
  return table;
}

TEST(TextStyleDefaults, NewTableHoldsTheFiveStandardStylesInOrder) {
  struct Row {
    const char* name;
    int32_t height, weight;
    uint8_t italic;
    COLORREF color;
  };
  // The leading spaces in the last three names belong to the names. COLORREF keeps blue in bits 16
  // to 23, so 0xFF0000 is blue, not red.
  const Row rows[] = {{"Default", -16, 0, 0, 0},
                      {"Lyric", -13, 0, 0, 0xFF0000},
                      {" Title", -32, 700, 1, 0},
                      {" Composer", -18, 700, 1, 0},
                      {" Part names", -12, 700, 1, 0}};
  const CETextStyleMgr table;
  ASSERT_EQ(table.GetSize(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const tagETextStyle& s = table[i];
    EXPECT_EQ(s.Name(), rows[i].name);
    EXPECT_EQ(s.font.lfHeight, rows[i].height);
    EXPECT_EQ(s.font.lfWeight, rows[i].weight);
    EXPECT_EQ(s.font.lfItalic, rows[i].italic);
    EXPECT_EQ(s.color, rows[i].color);
    EXPECT_EQ(s.font.lfCharSet, 1);
    EXPECT_EQ(s.font.FaceName(), "Times New Roman");
    EXPECT_EQ(s.extra, 0);
  }
}

// SetDefaults lays chosen fields over records 0 to 4 without clearing them first or resizing the
// table. Values in fields it leaves alone therefore survive, such as the weight and colour of
// style 0 and the underline of style 2, and so does a sixth record.
TEST(TextStyleDefaults, SetDefaultsWritesOnlyTheListedFields) {
  CETextStyleMgr table;
  table.Add(SampleTextStyle());
  table[0].font.lfWeight = 400;  // not set by the defaults of style 0
  table[0].color = 0x123456;
  table[2].font.lfUnderline = 1;
  table.SetDefaults();
  EXPECT_EQ(table.GetSize(), 6);
  EXPECT_EQ(table[0].font.lfWeight, 400);
  EXPECT_EQ(table[0].color, 0x123456u);
  EXPECT_EQ(table[2].font.lfUnderline, 1);
  EXPECT_EQ(table[5], SampleTextStyle());

  CETextStyleMgr small;
  // One record short of the five that are written, the call throws instead of growing the table.
  small.SetSize(4);
  EXPECT_THROW(small.SetDefaults(), std::invalid_argument);
}

TEST(TextStyleArray, ResizeKeepsRecordsAndAccessIsChecked) {
  CETextStyleMgr table;
  table.SetSize(7);
  EXPECT_EQ(table[1].Name(), "Lyric");
  EXPECT_EQ(table[6], tagETextStyle());
  table.SetSize(2);
  EXPECT_EQ(table.GetSize(), 2);
  EXPECT_THROW(table.GetAt(2), std::invalid_argument);
  EXPECT_THROW(table.GetAt(-1), std::invalid_argument);
  EXPECT_THROW(table.RemoveAt(5), std::invalid_argument);
  // Writing index 4 of a table of two records grows it to five; records 2 and 3 come into being
  // only as filler.
  table.SetAtGrow(4, SampleTextStyle());
  EXPECT_EQ(table.GetSize(), 5);
  EXPECT_EQ(table[4], SampleTextStyle());
  table.RemoveAt(0);
  EXPECT_EQ(table[0].Name(), "Lyric");
}

TEST(TextStyleVaz, WritesTheHandMadeBytes) {
  CVazWriter writer;
  SampleTable().Write(writer);
  EXPECT_EQ(writer.Bytes(), kSampleVaz);
}

TEST(TextStyleVaz, ReadsTheHandMadeBytesIntoAFreshTable) {
  CVazReader reader(kSampleVaz, nullptr);
  CETextStyleMgr table;  // five defaults; the read shrinks it to one
  table.Read(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(reader.AtEnd());
  ASSERT_EQ(table.GetSize(), 1);
  EXPECT_EQ(table[0], SampleTextStyle());
}

TEST(TextStyleVaz, DefaultTableRoundTripsByteExact) {
  CVazWriter first;
  CETextStyleMgr().Write(first);
  CVazReader reader(first, nullptr);
  CETextStyleMgr copy;
  // Nine records make the read drop four surplus ones besides overwriting the first five.
  copy.SetSize(9);
  copy.Read(reader);
  EXPECT_EQ(copy, CETextStyleMgr());
  CVazWriter second;
  copy.Write(second);
  // The bytes cover every field that is written, whichever fields the == above looks at.
  EXPECT_EQ(second.Bytes(), first.Bytes());
}

TEST(TextStyleVaz, ShorterFaceReplacesTheOldOneWhole) {
  CETextStyleMgr written;
  written[0].font.SetFaceName("Arial");
  CVazWriter writer;
  written.Write(writer);
  CVazReader reader(writer, nullptr);
  // Style 0 of the fresh table already has the face "Times New Roman". Copying five stored letters
  // over it without ending the string would leave "Arial New Roman".
  CETextStyleMgr fresh;
  fresh.Read(reader);
  EXPECT_EQ(fresh[0].font.FaceName(), "Arial");
  EXPECT_EQ(fresh[0], written[0]);
}

TEST(TextStyleVaz, FaceStoredWithItsTerminatorReadsTheSame) {
  Bytes bytes = kSampleVaz;
  // The offset adds the name's length word (2), the count (4), the name (3), five 32-bit font
  // values (20) and the eight single bytes (8), which gives 37. Lengths are big-endian, so face +
  // 1 is the low byte.
  const auto face = bytes.begin() + 2 + 4 + 3 + 20 + 8;  // the face's length word
  ASSERT_EQ(*(face + 1), 5);
  *(face + 1) = 6;
  // The zero goes behind the two length bytes and the five letters, matching the length of 6 just
  // set. The insertion may move the vector's storage, so face must not be used after it.
  bytes.insert(face + 2 + 5, 0);
  CVazReader reader(bytes, nullptr);
  CETextStyleMgr table;
  table.Read(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(table[0], SampleTextStyle());
}

// The name field holds 64 bytes and the face field 32, but the reader still has to step over all
// 70 and 40 stored bytes. If it stopped at what fits, the colour and the extra value behind the
// face would be read from the wrong place.
TEST(TextStyleVaz, OverlongStoredStringsKeepWhatTheFieldsHold) {
  const std::string name70(70, 'n');
  const std::string face40 = std::string(31, 'f') + "FGHIJKLMN";
  Bytes bytes = {0, 0, 0, 1, 0, 70};
  bytes.insert(bytes.end(), name70.begin(), name70.end());
  // Stands for the five 32-bit font values and the eight single bytes, 20 + 8, all zero.
  bytes.insert(bytes.end(), 28, 0);
  bytes.insert(bytes.end(), {0, 40});
  bytes.insert(bytes.end(), face40.begin(), face40.end());
  bytes.insert(bytes.end(), {0, 0, 0, 7, 0, 0, 0, 9});
  CVazReader reader(bytes, nullptr);
  CETextStyleMgr table;
  table.Read(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(table[0].Name(), std::string(64, 'n'));
  EXPECT_EQ(table[0].font.FaceName(), face40.substr(0, 32));  // no terminator in memory
  EXPECT_EQ(table[0].color, 7u);
  EXPECT_EQ(table[0].extra, 9);
}

TEST(TextStyleVaz, TruncatedOrCraftedTablesFailCleanly) {
  // Each proper prefix is tried, from no bytes up to one short of the whole, so the cut falls
  // inside every field once.
  for (size_t n = 0; n < kSampleVaz.size(); ++n) {
    SCOPED_TRACE(n);
    CVazReader reader(Bytes(kSampleVaz.begin(), kSampleVaz.begin() + n), nullptr);
    CETextStyleMgr table;
    table.Read(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_TRUE(reader.AtEnd());
  }
  // A count the data cannot hold allocates nothing and changes nothing.
  for (Bytes count : {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0, 0, 0, 2}}) {
    // The 48 bytes of one record follow the false count. A record takes at least 40 bytes even
    // with both strings empty, so a count of 2 would need 80.
    count.insert(count.end(), kSampleVaz.begin() + 4, kSampleVaz.end());
    CVazReader reader(count, nullptr);
    CETextStyleMgr table;
    table.Read(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(table, CETextStyleMgr());
  }
}

TEST(TextStyleCompare, OnlyNameFaceColourExtraHeightWidthItalicAndUnderlineCount) {
  struct Case {
    const char* what;
    void (*change)(tagETextStyle&);
    bool same;
  };
  // Each change sets a value the sample does not have, for example weight 400 against its 700. A
  // change to an equal value would make a "true" row pass without proving anything.
  const Case cases[] = {
      {"weight", [](tagETextStyle& s) { s.font.lfWeight = 400; }, true},
      {"escapement", [](tagETextStyle& s) { s.font.lfEscapement = 900; }, true},
      {"orientation", [](tagETextStyle& s) { s.font.lfOrientation = 900; }, true},
      {"strike-out", [](tagETextStyle& s) { s.font.lfStrikeOut = 1; }, true},
      {"character set", [](tagETextStyle& s) { s.font.lfCharSet = 0; }, true},
      {"precisions", [](tagETextStyle& s) { s.font.lfOutPrecision = s.font.lfClipPrecision = 9; },
       true},
      {"quality and pitch",
       [](tagETextStyle& s) { s.font.lfQuality = s.font.lfPitchAndFamily = 9; }, true},
      {"name case", [](tagETextStyle& s) { s.SetName("ab\xc3\xa9"); }, false},
      {"face", [](tagETextStyle& s) { s.font.SetFaceName("arial"); }, false},
      {"colour", [](tagETextStyle& s) { s.color = 1; }, false},
      {"extra", [](tagETextStyle& s) { s.extra = 0; }, false},
      {"height", [](tagETextStyle& s) { s.font.lfHeight = -17; }, false},
      {"width", [](tagETextStyle& s) { s.font.lfWidth = 3; }, false},
      {"italic", [](tagETextStyle& s) { s.font.lfItalic = 0; }, false},
      {"underline", [](tagETextStyle& s) { s.font.lfUnderline = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagETextStyle other = SampleTextStyle();
    c.change(other);
    EXPECT_EQ(IsSameStyle(SampleTextStyle(), other), c.same);
    CETextStyleMgr table;
    table.Add(SampleTextStyle());
    // The sample sits at index 5 behind the standard styles; -1 means that no record matches, the
    // standard ones included.
    EXPECT_EQ(table.FindEqual(other), c.same ? 5 : -1);
  }
}

TEST(TextStyleMerge, EqualStylesAreSharedAndNewOnesAppendedInSourceOrder) {
  CETextStyleMgr source;
  source.SetSize(0);
  tagETextStyle x = SampleTextStyle();
  tagETextStyle y = SampleTextStyle();
  y.SetName("Y");
  source.Add(CETextStyleMgr()[1]);
  source.Add(x);
  source.Add(x);
  source.Add(y);
  CETextStyleMgr target;
  std::vector<int> map;
  target.MergeStyles(source, map);
  // The map gives, for each source index, the index in the target. The first source style equals
  // the target's style 1, both copies of x share the new record 5, and y becomes record 6.
  EXPECT_EQ(map, (std::vector<int>{1, 5, 5, 6}));
  ASSERT_EQ(target.GetSize(), 7);
  EXPECT_EQ(target[5], x);
  EXPECT_EQ(target[6], y);
  // The style is already in the target after the merge, so its index comes back and nothing is
  // appended.
  EXPECT_EQ(target.AddStyleFrom(source, 3), 6);
  EXPECT_EQ(target.GetSize(), 7);
  EXPECT_EQ(target.FindByName("Y"), 6);
  EXPECT_EQ(target.FindByName("y"), -1);
}

TEST(TextStyleRecognition, StylesPerSizeAndSlantComeAfterTheStandardOnes) {
  CETextStyleMgr table;
  EXPECT_EQ(table.FindRecognitionStyle(16, false), -1);  // style 0 has height -16
  EXPECT_EQ(table.AddRecognitionStyle(12, true), 5);
  // This reference is read only until the next style is added, because growing the table may move
  // its records.
  const tagETextStyle& s = table[5];
  EXPECT_EQ(s.Name(), "Recognition 12");
  EXPECT_EQ(s.font.lfHeight, -12);
  EXPECT_EQ(s.font.lfItalic, 1);
  EXPECT_EQ(s.font.FaceName(), "Times New Roman");
  EXPECT_EQ(table.FindRecognitionStyle(12, true), 5);
  EXPECT_EQ(table.FindRecognitionStyle(12, false), -1);
  EXPECT_EQ(table.AddRecognitionStyle(12, false), 6);
  EXPECT_EQ(table[6].font.lfItalic, 0);

  CETextStyleMgr empty;
  empty.RemoveAll();
  // Without the standard styles in front there is no place for a recognition style, so the call
  // throws instead of making it record 0.
  EXPECT_THROW(empty.AddRecognitionStyle(12, true), std::invalid_argument);
}

}  // namespace

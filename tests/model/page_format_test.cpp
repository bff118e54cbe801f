/*
 * Checks TPageFormat against numbers worked out by hand: defaults, equality, presets, size
 * setters, stored forms and labels. Lengths are whole units of 1/9144 inch, which makes 360 to the
 * millimetre. The storage tests write bytes with CVazWriter, reopen them at a chosen version and
 * check the position and state of the reader as well as the fields, so a field of the wrong width
 * shows up even when the values look right. The option reader behind the labels is shared by the
 * whole program, so the test that needs one installs it for its own scope.
 */
#include "model/page_format.h"

#include <gtest/gtest.h>

#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

// The four margins differ from one another, so two swapped fields cannot cancel out, and the
// negative values would expose a lost sign.
TPageFormat Sample() {
  TPageFormat f;
  f.width = 80000;
  f.height = 110000;
  f.topMargin = 7000;
  f.bottomMargin = 7100;
  f.leftMargin = -7200;  // negative margins come from centring and must survive
  f.rightMargin = 7300;
  f.extraTop = 360;
  f.extraBottom = -720;
  f.paper = TPageFormat::kCustom;
  f.orientation = TPageFormat::kLandscape;
  f.name = "Café layout";  // stored in Windows-1252
  f.role = TPageFormat::kRoleRight;
  return f;
}

// Copies the bytes, so one writer can feed several readers, each starting at the first byte under
// its own version.
CVazReader ReaderAt(const CVazWriter& writer, uint16_t version) {
  CVazReader reader(std::vector<uint8_t>(writer.Bytes()), nullptr);
  reader.SetVersion(version);
  return reader;
}

// Installs a reader of the page options for one test.
class ScopedPageOptions {
 public:
  // The lambda captures by value because it is called long after the constructor's arguments are
  // gone. Ids other than the three options get -1.
  ScopedPageOptions(int units, int paper, int orientation) {
    nv::SetPageFormatOptionReader([=](int id) {
      return id == nv::kOptionPageUnits            ? units
             : id == nv::kOptionDefaultPaper       ? paper
             : id == nv::kOptionDefaultOrientation ? orientation
                                                   : -1;
    });
  }
  // Removes the reader rather than putting back an earlier one, so two of these must not be
  // nested. Without this the units of one test would reach the labels of the next.
  ~ScopedPageOptions() { nv::SetPageFormatOptionReader(nullptr); }
};

TEST(PageFormat, NewFormatIsLetterWithHalfInchMarginsAndNothingSet) {
  const TPageFormat f;
  // 8.5 x 9144 = 77724, 11 x 9144 = 100584 and 0.5 x 9144 = 4572.
  EXPECT_EQ(f.width, 77724);
  EXPECT_EQ(f.height, 100584);
  for (int32_t m : {f.topMargin, f.bottomMargin, f.leftMargin, f.rightMargin}) EXPECT_EQ(m, 4572);
  EXPECT_EQ(f.extraTop, 0);
  EXPECT_EQ(f.extraBottom, 0);
  // Plain numbers instead of the constants, because these codes are stored in files: renumbering
  // the constants must fail here. Paper 4 and orientation 2 mean that none is set.
  EXPECT_EQ(f.paper, 4);
  EXPECT_EQ(f.orientation, 2);
  EXPECT_EQ(f.role, 5);
  EXPECT_EQ(f.name, "");
}

TEST(PageFormat, EqualityIgnoresOnlyTheRole) {
  TPageFormat a = Sample(), b = Sample();
  // Since equality passes over the role, tests that compare whole formats have to check the role
  // on its own.
  b.role = TPageFormat::kRoleHeader;
  EXPECT_EQ(a, b);
  // Differs in the case of the last letter alone, so the names are compared exactly.
  b.name = "Café layouT";
  EXPECT_NE(a, b);
  b = a;
  b.extraBottom += 1;
  EXPECT_NE(a, b);
}

TEST(PageFormat, SetDefaultValuesKeepsNameAndExtras) {
  TPageFormat f = Sample();
  f.SetDefaultValues();
  // Starts from a new format and takes over just the three fields that must survive the reset.
  TPageFormat expected;
  expected.name = f.name;
  expected.extraTop = 360;
  expected.extraBottom = -720;
  EXPECT_EQ(f, expected);
  EXPECT_EQ(f.role, 5);
}

TEST(PageFormat, PresetsGiveSizeMarginsCodesAndName) {
  struct Case {
    // The rows tested fit 12 x orientation + 4 x paper group (A4, Letter, Legal) + page kind
    // (header, centered, left, right). Row 22 is 12 + 8 + 2: landscape, Legal, left.
    int row;
    int32_t width, height, top, bottom, left, right, paper, orientation;
    const char* name;
  };
  // 6858 is 0.75 inch, 13716 is 1.5 and 22860 is 2.5. Landscape rows exchange width and height but
  // do not turn the margins with them.
  const Case cases[] = {
      {0, 75600, 106920, 22860, 6858, 6858, 6858, 1, 0, "Default Header Page"},
      {2, 75600, 106920, 6858, 6858, 6858, 13716, 1, 0, "Default Left"},
      {5, 77724, 100584, 6858, 6858, 6858, 6858, 0, 0, "Default Centered"},
      {7, 77724, 100584, 6858, 6858, 13716, 6858, 0, 0, "Default Right"},
      // Legal puts the binding margin on the other side.
      {10, 77724, 128016, 6858, 6858, 13716, 6858, 2, 0, "Default Left"},
      {11, 77724, 128016, 6858, 6858, 6858, 13716, 2, 0, "Default Right"},
      {13, 106920, 75600, 6858, 6858, 6858, 6858, 1, 1, "Default Centered"},
      {16, 100584, 77724, 22860, 6858, 6858, 6858, 0, 1, "Default Header Page"},
      {22, 128016, 77724, 6858, 6858, 13716, 6858, 2, 1, "Default Left"},
      {23, 128016, 77724, 6858, 6858, 6858, 13716, 2, 1, "Default Right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TPageFormat f = Sample();
    f.SetFromPreset(c.row);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.topMargin, c.top);
    EXPECT_EQ(f.bottomMargin, c.bottom);
    EXPECT_EQ(f.leftMargin, c.left);
    EXPECT_EQ(f.rightMargin, c.right);
    EXPECT_EQ(f.paper, c.paper);
    EXPECT_EQ(f.orientation, c.orientation);
    EXPECT_EQ(f.name, c.name);
    // Extra top, extra bottom and role are not part of a preset.
    EXPECT_EQ(f.extraTop, 360);
    EXPECT_EQ(f.extraBottom, -720);
    EXPECT_EQ(f.role, TPageFormat::kRoleRight);
  }
  TPageFormat f = Sample();
  // One past the last row tested: an index outside the table leaves the format as it was.
  f.SetFromPreset(24);
  EXPECT_EQ(f, Sample());
}

TEST(PageFormat, SizeFromPixelsTruncatesTowardZero) {
  TPageFormat f;
  // One pixel at 300 per inch is 9144 / 300 = 30.48 units, so 2550 pixels give exactly 77724.
  f.SetSizeFromPixels(2550, 3300, 300);
  EXPECT_EQ(f.width, 77724);
  EXPECT_EQ(f.height, 100584);
  f.SetSizeFromPixels(1001, -1, 300);  // 30510.48 and -30.48
  EXPECT_EQ(f.width, 30510);
  // Rounding down would give -31 here; the fraction is cut off instead.
  EXPECT_EQ(f.height, -30);
  f.SetSizeFromPixels(100, 100, 0);  // no size without a resolution
  EXPECT_EQ(f.width, 30510);
}

TEST(PageFormat, CenteringKeepsThePrintedArea) {
  TPageFormat f;  // Letter, margins 4572
  // The printed area is the width less both side margins: 77724 - 9144 = 68580. What the new width
  // leaves over, 75600 - 68580 = 7020, is split evenly.
  f.SetWidthCentered(75600);
  EXPECT_EQ(f.width, 75600);
  EXPECT_EQ(f.leftMargin, 3510);  // (75600 + 9144 - 77724) / 2
  EXPECT_EQ(f.rightMargin, 3510);
  // Uneven margins count by their sum and come out equal. The half unit is dropped on both sides,
  // so the printed area grows by one unit here, from 75500 to 75501.
  f.leftMargin = 100;
  f.rightMargin = 0;
  f.SetWidthCentered(75601);  // (75601 + 100 - 75600) / 2 = 50.5
  EXPECT_EQ(f.leftMargin, 50);
  EXPECT_EQ(f.rightMargin, 50);
  f.SetHeightCentered(75600);  // (75600 + 9144 - 100584) / 2 = -7920, not clamped
  EXPECT_EQ(f.height, 75600);
  EXPECT_EQ(f.topMargin, -7920);
  EXPECT_EQ(f.bottomMargin, -7920);
  // The height setter works on top and bottom alone.
  EXPECT_EQ(f.leftMargin, 50);
}

TEST(PageFormat, SetPaperSizesPortraitAndLandscape) {
  struct Case {
    int32_t paper, orientation, width, height;
  };
  // Codes 3 and 4 have no dimensions of their own and get the Letter size.
  const Case cases[] = {
      {1, 0, 75600, 106920}, {1, 1, 106920, 75600}, {0, 0, 77724, 100584},
      {2, 0, 77724, 128016}, {2, 1, 128016, 77724}, {3, 0, 77724, 100584},
      {4, 1, 100584, 77724}, {1, 2, 11, 22},  // no orientation: the size stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << "/" << c.orientation);
    TPageFormat f;
    // A size that no paper has, so a case in which SetPaper leaves the size alone can be told from
    // one that sets it.
    f.width = 11;
    f.height = 22;
    f.SetPaper(c.paper, c.orientation);
    EXPECT_EQ(f.paper, c.paper);
    EXPECT_EQ(f.orientation, c.orientation);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.topMargin, 4572);
  }
}

TEST(PageFormat, ExtraMarginsAddToTopAndBottom) {
  TPageFormat f = Sample();
  f.ApplyExtraMargins();
  // 7000 + 360, then 7100 - 720: a negative extra makes the margin smaller.
  EXPECT_EQ(f.topMargin, 7360);
  EXPECT_EQ(f.bottomMargin, 6380);
  EXPECT_EQ(f.leftMargin, -7200);
}

TEST(PageFormat, VazFormHasTheFieldsInOrder) {
  TPageFormat f;
  // Four different bytes show the order, highest byte first, and -2 shows two's complement. The
  // default margin 4572 is 0x11DC.
  f.width = 0x01020304;
  f.height = -2;
  f.paper = 1;
  f.orientation = 0;
  f.name = "Ab";
  f.role = 3;
  f.extraTop = 5;
  f.extraBottom = 6;
  CVazWriter writer;
  f.Write(writer);
  // clang-format off
  const std::vector<uint8_t> expected = {
      1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE,  // width, height
      0, 0, 0x11, 0xDC, 0, 0, 0x11, 0xDC,  // top, bottom 4572
      0, 0, 0x11, 0xDC, 0, 0, 0x11, 0xDC,  // left, right
      1, 0,                                // paper, orientation
      0, 2, 'A', 'b',                      // name
      3,                                   // role
      0, 0, 0, 5, 0, 0, 0, 6};             // extra top, extra bottom
  // clang-format on
  EXPECT_EQ(writer.Bytes(), expected);
}

TEST(PageFormat, VazFormRoundTrips) {
  CVazWriter writer;
  Sample().Write(writer);
  CVazReader reader(writer, nullptr);
  TPageFormat read;
  read.Read(reader, true);
  EXPECT_FALSE(reader.Failed());
  // Being at the end proves that Read takes exactly as many bytes as Write produced.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read, Sample());
  EXPECT_EQ(read.role, TPageFormat::kRoleRight);
}

TEST(PageFormat, CodesReadUnsigned) {
  TPageFormat f;
  // Values above 127 would come back negative if the stored byte were read as signed, 200 as -56.
  f.paper = 200;
  f.orientation = 255;
  f.role = 128;
  CVazWriter writer;
  f.Write(writer);
  CVazReader reader(writer, nullptr);
  TPageFormat read;
  read.Read(reader, true);
  EXPECT_EQ(read.paper, 200);
  EXPECT_EQ(read.orientation, 255);
  EXPECT_EQ(read.role, 128);
}

// Before version 518 margins were 16-bit and there were no extra top and bottom.
TEST(PageFormat, Version517FormHasShortMarginsAndNoExtras) {
  CVazWriter writer;
  writer.WriteI32(75600);
  writer.WriteI32(106920);
  for (uint16_t margin : {6858, 40000, 13716, 1}) writer.WriteU16(margin);
  writer.WriteU8(1);
  writer.WriteU8(0);
  writer.WriteStdString("Old");
  writer.WriteU8(2);
  // Marks the place where reading must stop. A reader that went on to the extras would consume it,
  // and the last check of the loop would fail.
  writer.WriteU32(0xDEADBEEF);  // the next field of the stream, not ours

  for (uint16_t version : {512, 517}) {
    SCOPED_TRACE(version);
    CVazReader reader = ReaderAt(writer, version);
    TPageFormat f;
    // Set beforehand to show that Read leaves the extras alone when the form lacks them, rather
    // than setting them to zero.
    f.extraTop = 11;
    f.extraBottom = 12;
    f.Read(reader, true);
    EXPECT_EQ(f.width, 75600);
    EXPECT_EQ(f.height, 106920);
    EXPECT_EQ(f.topMargin, 6858);
    EXPECT_EQ(f.bottomMargin, 40000);  // unsigned
    EXPECT_EQ(f.leftMargin, 13716);
    EXPECT_EQ(f.rightMargin, 1);
    EXPECT_EQ(f.name, "Old");
    EXPECT_EQ(f.role, 2);
    EXPECT_EQ(f.extraTop, 11);
    EXPECT_EQ(f.extraBottom, 12);
    EXPECT_EQ(reader.ReadU32(), 0xDEADBEEF);
  }
}

TEST(PageFormat, Version518AndUncheckedReadsHaveTheFullForm) {
  CVazWriter writer;
  Sample().Write(writer);
  // With the check off, the version of the reader is not consulted, so even streams marked 517 or
  // 300 are read in the full form.
  const std::pair<uint16_t, bool> cases[] = {{518, true}, {517, false}, {300, false}};
  for (const auto& [version, check] : cases) {
    SCOPED_TRACE(version);
    CVazReader reader = ReaderAt(writer, version);
    TPageFormat f;
    f.Read(reader, check);
    EXPECT_EQ(f, Sample());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
  }
}

TEST(PageFormat, TruncatedFormFailsTheReader) {
  CVazWriter writer;
  Sample().Write(writer);
  std::vector<uint8_t> bytes = writer.Bytes();
  // Leaves one of the four bytes of the last field, the extra bottom. The failure is reported
  // through the reader, as Read itself gives no result here.
  bytes.resize(bytes.size() - 3);
  CVazReader reader(bytes, nullptr);
  TPageFormat f;
  f.Read(reader, true);
  EXPECT_TRUE(reader.Failed());
}

TEST(PageFormat, LegacyRecordConvertsPixelsAtItsResolution) {
  CVazWriter writer;
  // skipped, orientation, skipped, resolution, skipped, width, height, margins
  for (uint16_t word : {9, 1, 9, 300, 9, 2550, 3300, 150, 75, 65535, 1}) writer.WriteU16(word);
  CVazReader reader = ReaderAt(writer, 511);
  TPageFormat f = Sample();
  // Receives the resolution found in the record.
  int32_t resolution = 0;
  f.ReadLegacy(reader, resolution);
  EXPECT_EQ(resolution, 300);
  EXPECT_EQ(f.orientation, 1);
  EXPECT_EQ(f.width, 77724);
  EXPECT_EQ(f.height, 100584);
  EXPECT_EQ(f.topMargin, 4572);
  EXPECT_EQ(f.bottomMargin, 2286);
  EXPECT_EQ(f.leftMargin, 1997506);  // 65535 x 9144 / 300, unsigned
  EXPECT_EQ(f.rightMargin, 30);
  EXPECT_EQ(f.paper, TPageFormat::kCustom);
  EXPECT_EQ(f.name, "Café layout");
  EXPECT_EQ(f.extraTop, 360);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_FALSE(reader.Failed());
}

TEST(PageFormat, LegacyRecordWithoutResolutionKeepsTheLengths) {
  CVazWriter writer;
  for (uint16_t word : {0, 1, 0, 0, 0, 2550, 3300, 150, 75, 75, 75}) writer.WriteU16(word);
  CVazReader reader = ReaderAt(writer, 511);
  TPageFormat f = Sample();
  // Starts at -1 so that the 0 from the record is seen to be stored. The orientation is still
  // taken and the length words are still consumed, which keeps the stream in step.
  int32_t resolution = -1;
  f.ReadLegacy(reader, resolution);
  EXPECT_EQ(resolution, 0);
  EXPECT_EQ(f.orientation, 1);
  EXPECT_EQ(f.width, Sample().width);
  EXPECT_EQ(f.leftMargin, Sample().leftMargin);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(PageFormat, ListLabels) {
  struct Case {
    int32_t paper, orientation, width, height, units;
    const char* label;
  };
  // Units 0 are inches and 1 millimetres. Paper 3 is labelled by its measures, cut to whole
  // millimetres: 77724 / 360 = 215.9 gives 215.
  const Case cases[] = {
      {0, 0, 77724, 100584, 0, "Default Centered (Letter, Portrait)"},
      {1, 1, 106920, 75600, 1, "Default Centered (A4, Landscape)"},
      {2, 2, 77724, 128016, 0, "Default Centered (Legal)"},
      {3, 0, 77724, 100584, 0, "Default Centered (8.5 x 11.0 in., Portrait)"},
      {3, 1, 77724, 100584, 1, "Default Centered (215 x 279 mm, Landscape)"},
      {4, 0, 77724, 100584, 0, "Default Centered, Portrait)"},
      {4, 2, 77724, 100584, 0, "Default Centered)"},
  };
  for (const Case& c : cases) {
    TPageFormat f;
    f.name = "Default Centered";
    f.paper = c.paper;
    f.orientation = c.orientation;
    f.width = c.width;
    f.height = c.height;
    EXPECT_EQ(f.GetListLabel(c.units), c.label);
  }
}

TEST(PageFormat, SizeLabels) {
  struct Case {
    int32_t paper, orientation, units;
    const char* label;
  };
  // The measures come from width and height, not from the paper code, so A4 set by code alone
  // still shows the Letter size. Units 5 falls back to inches.
  const Case cases[] = {
      {4, 2, 0, "8.5 x 11.0 in."},  // a new format has no paper and no orientation
      {4, 2, 1, "215.9 x 279.4 mm"},
      {0, 0, 0, "8.5 x 11.0 in. (Letter, Portrait)"},
      {1, 1, 1, "215.9 x 279.4 mm (A4, Landscape)"},
      {2, 2, 0, "8.5 x 11.0 in. (Legal, )"},
      {3, 0, 0, "8.5 x 11.0 in. (Portrait)"},
      {7, 1, 5, "8.5 x 11.0 in. (Landscape)"},
  };
  for (const Case& c : cases) {
    TPageFormat f;
    f.paper = c.paper;
    f.orientation = c.orientation;
    EXPECT_EQ(f.GetSizeLabel(c.units), c.label);
  }
  TPageFormat a4;
  a4.SetPaper(TPageFormat::kA4, TPageFormat::kPortrait);
  EXPECT_EQ(a4.GetSizeLabel(0), "8.3 x 11.7 in. (A4, Portrait)");
}

TEST(PageFormat, LabelsFollowThePageUnitsOption) {
  TPageFormat f;
  f.paper = TPageFormat::kCustom;
  f.orientation = TPageFormat::kPortrait;
  // Without an installed reader the labels use inches.
  EXPECT_EQ(f.GetSizeLabel(), "8.5 x 11.0 in. (Portrait)");
  ScopedPageOptions options(1, 0, 0);
  EXPECT_EQ(f.GetSizeLabel(), "215.9 x 279.4 mm (Portrait)");
  // The name is empty, which leaves the label starting with the space before the parenthesis.
  EXPECT_EQ(f.GetListLabel(), " (215 x 279 mm, Portrait)");
}

}  // namespace

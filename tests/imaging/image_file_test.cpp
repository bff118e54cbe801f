// TIFF and BMP files: round trips, the tags written, the resolution rules,
// and files that must be refused without harm.
#include "imaging/image_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "image_test_support.h"
#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "platform/byte_order.h"
#include "support/test_support.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ArtOf;
using test::BilevelFromArt;

// Pages of assorted sizes (partial bytes, more than one word) and content.
TImagePtr Pattern(int type, int32_t width, int32_t height, int seed) {
  // The page starts from AllocImage and gets its size and type from InitImage. That call takes the
  // height before the width, the reverse of this helper's own parameters.
  TImagePtr image(AllocImage());
  // EXPECT rather than ASSERT, because a fatal gtest assertion can stand only in a function that
  // returns void.
  EXPECT_EQ(InitImage(image.get(), height, width, type), 0);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      // The r * c term changes the step between columns from row to row, so rows are not mere
      // shifts of one another. The modulus keeps v in 0..250, which fits a gray byte. With seed 0,
      // row 1, column 2 gives 7 + 26 + 2 = 35, a gray of 35, or paper in a bilevel page since 35 %
      // 3 is 2.
      const int v = (r * 7 + c * 13 + seed * 31 + r * c) % 251;
      // Bilevel pixels are single bits and go through FillImageRect. The other branch stores one
      // byte per pixel, so it suits 8-bit gray only.
      if (type == kImageBilevel)
        FillImageRect(image.get(), c, r, 1, 1, v % 3 == 0);
      else
        GetImageRow(image.get(), r)[c] = static_cast<uint8_t>(v);
    }
  // The two resolutions differ from each other and from seed to seed, so swapped axes or mixed-up
  // pages show in the checks: seed 1 gives 301 by 151.
  SetImageXDpi(image.get(), 300 + seed);
  SetImageYDpi(image.get(), 150 + seed);
  return image;
}

// Builds the shell most tests here save. The page index is also the seed, so page i carries 300 +
// i by 150 + i dpi, which the round trips rely on.
TShellPtr ThreePages(int type) {
  TShellPtr shell(CreateShell());
  // Width, then height. 37 pixels end in a partial byte, 64 fill two 32-bit words exactly, and 5
  // do not even fill one byte.
  const int32_t sizes[3][2] = {{37, 23}, {64, 10}, {5, 5}};
  for (int i = 0; i < 3; ++i) {
    TImagePtr page = Pattern(type, sizes[i][0], sizes[i][1], i);
    EXPECT_EQ(PutInShell(shell.get(), page.get()), 0);
    delete page.release();  // the shell's copy owns the pixels
  }
  return shell;
}

// Writes a TIFF through libtiff itself, with the tags a test sets.
void WriteRawTiff(const fs::path& path, uint32_t width, uint32_t height, uint16_t bits,
                  uint16_t samples, const std::function<void(TIFF*)>& tags, uint8_t fill = 0) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // A fatal assertion leaves only this helper, not the test that called it. The caller runs on and
  // meets a file that was not written.
  ASSERT_TRUE(tiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  // With white as the minimum a set bit is ink, so the bit marked in the first scanline below
  // reads as a black pixel unless a test changes this tag.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  // Runs after the defaults, so a test can override them, as the photometric test does. It must
  // also come before the scanline size is asked and the first row is written, since both depend on
  // the tags.
  if (tags) tags(tiff);
  // One scanline in the layout the tags describe: 8 pixels of 1 bit take 1 byte, 4 pixels of three
  // 8-bit samples take 12.
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)), fill);
  for (uint32_t i = 0; i < height; ++i) {
    // The first byte is set anew for each scanline, so fill reaches only the bytes after it. In a
    // bilevel file 0x80 is the leftmost pixel alone.
    if (!row.empty()) row[0] = static_cast<uint8_t>(i == 0 ? 0x80 : 0);  // marks the first scanline
    TIFFWriteScanline(tiff, row.data(), i, 0);
  }
  TIFFClose(tiff);
}

// Fixture for the tests that need files. dir_ comes from the scratch directory base, and every
// path the tests write is built on it.
class ImageFileTest : public test::ScratchDirTest {
 protected:
  ImageFileTest() : ScratchDirTest("image_files") {}

  void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  }
};

// Saves three pages in each scheme, reads them back and compares type, pixels and both resolutions
// page by page, so each page must keep its own values.
TEST_F(ImageFileTest, TiffPagesRoundTripInEveryCompression) {
  struct Case {
    int type;
    int saveType;
  };
  const Case cases[] = {{kImageBilevel, kSaveTiffUncompressed},
                        {kImageBilevel, kSaveTiffG4Alt},
                        {kImageBilevel, kSaveTiffPackBits},
                        {kImageGray, kSaveTiffUncompressedAlt},
                        {kImageGray, kSaveTiffPackBitsAlt}};
  // Runs parallel to cases, so a new case needs an entry here too. These are TIFF compression
  // numbers: 1 is none, 4 is Group 4, 32773 is PackBits. An Alt save type must end in the same
  // scheme as its plain counterpart.
  const int compressionOf[] = {1, 4, 32773, 1, 32773};
  int index = 0;
  for (const Case& c : cases) {
    const fs::path path = dir_ / ("pages" + std::to_string(index) + ".tif");
    TShellPtr pages = ThreePages(c.type);
    // The streamed messages are fetched only when the assertion fails, so they cost nothing and
    // take nothing away in a passing run.
    ASSERT_EQ(SaveImagePages(path, pages.get(), c.saveType), 0) << TakeImagingMessages();
    int code = 0;
    TShellPtr back(OpenImageFile(path, &code));
    ASSERT_TRUE(back) << TakeImagingMessages();
    EXPECT_EQ(code, compressionOf[index]);
    ASSERT_EQ(GetShellCount(back.get()), 3);
    for (int32_t i = 0; i < 3; ++i) {
      const TImage* page = GetShellImage(back.get(), i);
      EXPECT_EQ(GetImageType(page), c.type);
      EXPECT_TRUE(test::SamePixels(page, GetShellImage(pages.get(), i))) << index << " page " << i;
      EXPECT_EQ(GetImageXDpi(page), 300 + i);
      EXPECT_EQ(GetImageYDpi(page), 150 + i);
    }
    ++index;
  }
}

// One page is decoded alone, the others only counted: every page of a
// TIFF in every kind, a BMP's one page, and what lies beyond the last page.
TEST_F(ImageFileTest, APageIsReadAloneWithThePageCount) {
  const fs::path tiff = dir_ / "pages.tif";
  // Both kinds go to the same path, so the second round also replaces an existing file.
  for (const int type : {kImageBilevel, kImageGray}) {
    TShellPtr pages = ThreePages(type);
    ASSERT_EQ(SaveImagePages(tiff, pages.get(), kSaveTiffPackBits), 0);
    for (int32_t i = 0; i < 3; ++i) {
      int code = 0;
      int32_t count = 0;
      TImagePtr page(OpenImageFilePage(tiff, i, false, 0, &code, &count));
      ASSERT_TRUE(page) << TakeImagingMessages();
      EXPECT_EQ(count, 3);
      // The code is compared with the save type itself, while the round trip above expects 32773
      // for the same save. Both hold only while the constant equals the TIFF compression number.
      EXPECT_EQ(code, kSaveTiffPackBits);
      EXPECT_TRUE(test::SamePixels(page.get(), GetShellImage(pages.get(), i)))
          << type << " page " << i;
      EXPECT_EQ(GetImageXDpi(page.get()), 300 + i);
      // Also run on the gray pages, where the result must come out bilevel all the same.
      TImagePtr bilevel(OpenTiffPageBilevel(tiff, i, &count));
      ASSERT_TRUE(bilevel);
      EXPECT_EQ(GetImageType(bilevel.get()), kImageBilevel);
    }
    int count = 0;
    EXPECT_EQ(CountImageFilePages(tiff, &count), 0);
    EXPECT_EQ(count, 3);
    // Pages count from 0, so 0 to 2 exist and -1 and 3 lie just outside on either side. The result
    // is null, but the count is still filled in and no message is left, which lets a caller tell a
    // wrong page number from an unreadable file.
    for (const int32_t beyond : {-1, 3}) {
      int32_t pagesThere = 0;
      EXPECT_FALSE(TImagePtr(OpenImageFilePage(tiff, beyond, false, 0, nullptr, &pagesThere)));
      EXPECT_EQ(pagesThere, 3);
      EXPECT_EQ(TakeImagingMessages(), "");
    }
  }
  const fs::path bmp = dir_ / "page.bmp";
  // The temporary shell lives until the end of the whole statement, so the pointer from get()
  // holds during the save.
  ASSERT_EQ(SaveImagePages(bmp, ThreePages(kImageBilevel).get(), kSaveBmp), 0);
  int code = 0;
  int32_t count = 0;
  TImagePtr page(OpenImageFilePage(bmp, 0, false, 0, &code, &count));
  ASSERT_TRUE(page);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(code, kLoadCodeBmp);
  // 37 is the width of the first page of ThreePages, the one a BMP keeps.
  EXPECT_EQ(GetImageWidth(page.get()), 37);
  EXPECT_FALSE(TImagePtr(OpenTiffPageBilevel(bmp, 0, &count))) << "a BMP is no TIFF";
  // A colour page is told by its code.
  WriteRawTiff(tiff, 4, 4, 8, 3, nullptr);
  // The result is null as for a damaged file, so the code is what tells the caller that the page
  // is of another kind.
  EXPECT_FALSE(TImagePtr(OpenImageFilePage(tiff, 0, false, 0, &code, &count)));
  EXPECT_EQ(code, kLoadCodeOtherKind);
}

// The resident memory of this process now, or the most it had since the
// last reset, in kilobytes.
int64_t StatusKilobytes(const char* field) {
  // The status file has one field per line, such as a name, blanks, a number and "kB". The text
  // after the name goes to atoll, which skips the blanks and stops at the unit.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::atoll(line.c_str() + std::strlen(field));
  // Reached when the field or the whole file is absent, as on a system without /proc. The test
  // below then stops at its check that the first reading is above 0.
  return -1;
}

// A small file of a hundred huge blank pages: the first page costs the
// memory of one page (50 MB), not of a hundred.
TEST_F(ImageFileTest, TheFirstOfAHundredHugePagesCostsTheMemoryOfOne) {
  // One blank page encoded once, its strip written as it is under a hundred
  // directories.
  const fs::path one = dir_ / "one.tif";
  {
    // 20000 x 20000 bits are 2500 bytes a row and 50 MB in all. The enclosing braces release the
    // image before anything is measured.
    TImagePtr blank(CreateBilevelImage(20000, 20000));
    ASSERT_TRUE(blank);
    ASSERT_EQ(SaveTiffG4(one, blank.get()), 0);
  }
  std::vector<uint8_t> strip;
  {
    // Strip 0 must hold the whole page, because each copy below declares 20000 rows per strip. The
    // raw call fetches the encoded bytes without decoding them.
    TIFF* in = TIFFOpen(one.c_str(), "r");
    ASSERT_TRUE(in);
    strip.resize(static_cast<size_t>(TIFFRawStripSize(in, 0)));
    ASSERT_GT(TIFFReadRawStrip(in, 0, strip.data(), static_cast<tmsize_t>(strip.size())), 0);
    TIFFClose(in);
  }
  const fs::path path = dir_ / "huge.tif";
  TIFF* out = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(out);
  for (int page = 0; page < 100; ++page) {
    // The tags are set again for every page, because TIFFWriteDirectory closes the current
    // directory and starts a fresh one.
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 20000);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 20000);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 20000);
    // The strip is already Group 4 data, so it is stored raw. Sending it through the encoder would
    // code it a second time.
    ASSERT_GT(TIFFWriteRawStrip(out, 0, strip.data(), static_cast<tmsize_t>(strip.size())), 0);
    ASSERT_TRUE(TIFFWriteDirectory(out));
  }
  TIFFClose(out);
  // Under 1 MB for a hundred pages, so reading the file itself into memory hardly counts in the
  // measurement.
  ASSERT_LT(fs::file_size(path), size_t{1} << 20);
  int count = 0;
  // Counting comes before the peak is reset, so the limit below applies to opening the page alone.
  ASSERT_EQ(CountImageFilePages(path, &count), 0);
  EXPECT_EQ(count, 100);
  // The peak from here on.
  std::ofstream("/proc/self/clear_refs") << "5";
  // Writing 5 to clear_refs makes Linux drop the peak to the present resident size, so the blank
  // page built earlier does not count. The temporary stream is closed at the end of its statement,
  // so the reset is done before this reading.
  const int64_t before = StatusKilobytes("VmRSS:");
  int32_t pages = 0;
  TImagePtr first(OpenImageFilePage(path, 0, false, 0, nullptr, &pages));
  ASSERT_TRUE(first);
  EXPECT_EQ(pages, 100);
  EXPECT_EQ(GetImageWidth(first.get()), 20000);
  const int64_t peak = StatusKilobytes("VmHWM:");
  ASSERT_GT(before, 0);
  // One page is about 48,800 kB and the limit is 204,800 kB. That leaves room for working buffers,
  // but five decoded pages held at once would exceed it.
  EXPECT_LT(peak - before, 200 * 1024) << "kilobytes";
}

// The save must fail with the type error, explain itself in a message and leave no file at the
// path.
TEST_F(ImageFileTest, GroupFourIsRefusedForGrayPagesAndNothingIsWritten) {
  const fs::path path = dir_ / "gray.tif";
  TShellPtr pages = ThreePages(kImageGray);
  EXPECT_EQ(SaveImagePages(path, pages.get(), kSaveTiffG4), kImageBadType);
  EXPECT_NE(TakeImagingMessages().find("black-and-white pages only"), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ImageFileTest, APageThatCannotBeWrittenFailsTheWholeSave) {
  const fs::path path = dir_ / "mixed.tif";
  ASSERT_EQ(SaveImagePages(path, ThreePages(kImageBilevel).get(), kSaveTiffG4), 0);
  // The earlier file is kept byte for byte, to prove later that a failed save did not touch it.
  const std::vector<uint8_t> before = test::ReadFileBytes(path);
  TShellPtr pages = ThreePages(kImageBilevel);
  // A local holder only: once it is put in the shell, the shell owns the pixels, so nothing is
  // freed here.
  TImage color;
  ASSERT_EQ(InitImage(&color, 4, 4, kImageTrueColor), 0);
  ASSERT_EQ(PutInShell(pages.get(), &color), 0);
  // The colour page is the fourth, after three that can be written. The failure may therefore come
  // late, and the old file must still survive whole.
  EXPECT_EQ(SaveImagePages(path, pages.get(), kSaveTiffG4), kImageBadType);
  EXPECT_EQ(TakeImagingMessages(), "CompressTIFF: Ne gere pas ce type d'image");
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST_F(ImageFileTest, TagsWrittenAreThoseOfTheFormat) {
  // The tags are read by a separate program, so that a writing mistake cannot be hidden by a
  // matching one in the reader. Without it the test is skipped, not failed.
  if (!fs::exists("/usr/bin/tiffdump")) GTEST_SKIP() << "tiffdump is not installed";
  const fs::path path = dir_ / "tags.tif";
  TImagePtr page = Pattern(kImageBilevel, 70, 9, 0);
  ASSERT_EQ(SaveImageTiff(path, page.get(), kSaveTiffG4), 0);
  const std::string dump = test::RunCommand("/usr/bin/tiffdump '" + path.string() + "'").output;
  // Each string is a tag as tiffdump prints it: name, number, type, count and value. Software has
  // a count of 6 for five letters and the closing nul. DateTime stops at the bracket because its
  // value changes with each run.
  for (const char* tag :
       {"ImageWidth (256) SHORT (3) 1<70>", "ImageLength (257) SHORT (3) 1<9>",
        "Compression (259) SHORT (3) 1<4>", "PlanarConfig (284) SHORT (3) 1<1>",
        "SamplesPerPixel (277) SHORT (3) 1<1>", "BitsPerSample (258) SHORT (3) 1<1>",
        "Photometric (262) SHORT (3) 1<0>", "RowsPerStrip (278) SHORT (3) 1<9>",
        "Software (305) ASCII (2) 6<KELUM\\0>", "XResolution (282) RATIONAL (5) 1<300>",
        "YResolution (283) RATIONAL (5) 1<150>", "DateTime (306) ASCII (2) 20<"})
    EXPECT_NE(dump.find(tag), std::string::npos) << tag << "\n" << dump;
  // The unit tag is left out on purpose of the check above: TIFF then takes inches, which suits
  // values kept in dpi.
  EXPECT_EQ(dump.find("ResolutionUnit"), std::string::npos) << dump;

  TShellPtr gray = ThreePages(kImageGray);
  ASSERT_EQ(SaveImagePages(path, gray.get(), kSaveTiffUncompressed), 0);
  const std::string grayDump = test::RunCommand("/usr/bin/tiffdump '" + path.string() + "'").output;
  // Gray pages are written with black as zero, photometric 1, unlike the bilevel pages with 0.
  EXPECT_NE(grayDump.find("Photometric (262) SHORT (3) 1<1>"), std::string::npos);
  EXPECT_NE(grayDump.find("BitsPerSample (258) SHORT (3) 1<8>"), std::string::npos);
  // Directories count from 0 in the dump, so this is the third page.
  EXPECT_NE(grayDump.find("Directory 2:"), std::string::npos);
}

TEST(TiffDateTime, MonthsCountFromOne) {
  // std::tm counts years from 1900 and months from 0, so 126 and 0 stand for 2026 and January.
  // Single digits are padded to two, which gives 19 characters, or the 20 of the DateTime tag with
  // its nul.
  std::tm january{};
  january.tm_year = 126;
  january.tm_mon = 0;
  january.tm_mday = 5;
  january.tm_hour = 7;
  january.tm_min = 8;
  january.tm_sec = 9;
  EXPECT_EQ(FormatTiffDateTime(january), "2026:01:05 07:08:09");
}

TEST_F(ImageFileTest, ResolutionFollowsTheUnitRules) {
  struct Case {
    const char* name;
    uint32_t width;
    float x, y;  // 0: tag absent
    int unit;    // 0: tag absent
    int32_t xDpi, yDpi;
  };
  // 80 per centimetre is 203.2 per inch and becomes 203. Without a unit the two values give only a
  // ratio, and 850 to 425 keeps their 2 to 1. Missing, zero, NaN and absurdly large values all end
  // at 200.
  const Case cases[] = {
      {"no unit", 1700, 2, 1, RESUNIT_NONE, 850, 425},
      {"centimetres", 16, 80, 80, RESUNIT_CENTIMETER, 203, 203},
      {"inches", 16, 300, 600, RESUNIT_INCH, 300, 600},
      {"missing", 16, 0, 0, 0, 200, 200},
      {"zero", 16, 0.0f, 0.0f, RESUNIT_INCH, 200, 200},
      {"not a number", 16, NAN, 1e30f, RESUNIT_INCH, 200, 200},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "resolution.tif";
    WriteRawTiff(path, c.width, 2, 1, 1, [&](TIFF* tiff) {
      if (c.x != 0 || std::isnan(c.x)) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, c.x);
      if (c.y != 0) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, c.y);
      // A 0 in the table means that the tag is absent, so the case that really stores zeros is
      // picked out by its name.
      if (c.name == std::string("zero")) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 0.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 0.0f);
      }
      if (c.unit) TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(c.unit));
    });
    int code = 0;
    TShellPtr pages(OpenImageFile(path, &code));
    ASSERT_TRUE(pages) << c.name << ": " << TakeImagingMessages();
    EXPECT_EQ(GetImageXDpi(GetShellImage(pages.get(), 0)), c.xDpi) << c.name;
    EXPECT_EQ(GetImageYDpi(GetShellImage(pages.get(), 0)), c.yDpi) << c.name;
  }
}

TEST_F(ImageFileTest, PhotometricAndOrientationAreHonoured) {
  const fs::path path = dir_ / "blackiszero.tif";
  // Black is zero, all bytes 0xFF (white) but the first pixel of the first
  // scanline set (white too): the ink is everything else of row 0.
  WriteRawTiff(path, 8, 2, 1, 1,
               [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); });
  TShellPtr pages(OpenImageFile(path, nullptr));
  ASSERT_TRUE(pages);
  // The scanlines hold 0x80 and 0x00. With black as zero a clear bit is ink, so row 0 has one
  // white pixel and seven black ones, and row 1 is all black.
  EXPECT_EQ(ArtOf(GetShellImage(pages.get(), 0)),
            (std::vector<std::string>{".#######", "########"}));

  // Saved again it is white-is-zero with ink as set bits.
  ASSERT_EQ(SaveImagePages(path, pages.get(), kSaveTiffUncompressed), 0);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  // 9 is neither of the two values compared, so a tag that was not read cannot pass.
  uint16_t photometric = 9;
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  // Eight pixels of one bit are a single byte, so this variable holds the whole scanline.
  uint8_t first = 0;
  TIFFReadScanline(tiff, &first, 0, 0);
  TIFFClose(tiff);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
  // The complement of the 0x80 first stored: the meaning of the bits was reversed, so the bits had
  // to be reversed with it.
  EXPECT_EQ(first, 0x7F);

  WriteRawTiff(path, 8, 3, 1, 1,
               [](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT); });
  pages.reset(OpenImageFile(path, nullptr));
  ASSERT_TRUE(pages);
  // The first scanline stored is the bottom row here, so the marked pixel must appear in the last
  // of the three rows.
  EXPECT_EQ(ArtOf(GetShellImage(pages.get(), 0)),
            (std::vector<std::string>{"........", "........", "#......."}));
}

TEST_F(ImageFileTest, GrayPagesBecomeBilevelByTheirThreshold) {
  const fs::path path = dir_ / "gray.tif";
  TShellPtr pages(CreateShell());
  TImagePtr gray = test::GrayFromValues({{0, 250, 10, 240}});
  ASSERT_EQ(PutInShell(pages.get(), gray.get()), 0);
  delete gray.release();
  ASSERT_EQ(SaveImagePages(path, pages.get(), kSaveTiffUncompressed), 0);
  // Stays -1 if the question is never put, which the comparison with 30 would show.
  int asked = -1;
  SetThresholdQuestion([&](int proposed) {
    asked = proposed;
    return proposed;
  });
  TShellPtr bilevel(OpenImageFileBilevel(path, 1, nullptr));
  // The question is held globally and its lambda refers to a local variable. It is removed before
  // the assertions, as a failing one would return and leave it installed.
  SetThresholdQuestion(nullptr);
  ASSERT_TRUE(bilevel);
  // The dark values are 0 and 10, and the proposal lies 20 above the darker class: 10 + 20 = 30.
  // Hence 0 and 10 become ink, 240 and 250 paper.
  EXPECT_EQ(asked, 30);
  EXPECT_EQ(ArtOf(GetShellImage(bilevel.get(), 0)), std::vector<std::string>{"#.#."});
}

TEST_F(ImageFileTest, UnsupportedAndDamagedTiffsAreRefusedWithAMessage) {
  const fs::path path = dir_ / "bad.tif";
  struct Case {
    const char* name;
    uint32_t width, height;
    uint16_t bits, samples;
    const char* message;
  };
  // The oversized cases pass the limit on one side and are 1 pixel on the other. Each side is thus
  // checked by itself, and the files stay tiny.
  const Case cases[] = {
      {"16 bits", 4, 4, 16, 1, "LoadTIFF: Image N&B et 256 niveaux de gris seulement"},
      {"colour", 4, 4, 8, 3, "LoadTIFF: Image N&B et 256 niveaux de gris seulement"},
      {"too wide", 70000, 1, 1, 1, "limit is 60000 pixels"},
      {"too tall", 1, 70000, 1, 1, "limit is 60000 pixels"},
  };
  for (const Case& c : cases) {
    WriteRawTiff(path, c.width, c.height, c.bits, c.samples, nullptr);
    EXPECT_FALSE(TShellPtr(OpenImageFile(path, nullptr))) << c.name;
    EXPECT_NE(TakeImagingMessages().find(c.message), std::string::npos) << c.name;
  }
  // Every truncation of a sound file fails cleanly or reads what is there.
  ASSERT_EQ(SaveImagePages(path, ThreePages(kImageBilevel).get(), kSaveTiffG4), 0);
  const std::vector<uint8_t> whole = test::ReadFileBytes(path);
  // Steps of 7 bytes keep the number of tries low while the cuts still fall at varied places.
  // Length 0 comes first, where data() may be null.
  for (size_t length = 0; length < whole.size(); length += 7) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    int code = 0;
    TShellPtr pages(ReadImagePages(part.data(), part.size(), false, 0, &code));
    // Either outcome is accepted, since a cut file may still hold something readable, but a
    // refusal must come with a message.
    if (!pages) {
      EXPECT_FALSE(TakeImagingMessages().empty()) << length;
    }
  }
  EXPECT_FALSE(TShellPtr(OpenImageFile(dir_ / "missing.tif", nullptr)));
  EXPECT_NE(TakeImagingMessages().find("missing.tif"), std::string::npos);
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(TShellPtr(ReadImagePages(text.data(), text.size(), false, 0, nullptr)));
  EXPECT_EQ(TakeImagingMessages(), "OpenImageFile: The file is neither a TIFF nor a BMP image");
}

// ---------------------------------------------------------------------------
// BMP

TShellPtr OnePage(TImagePtr image) {
  TShellPtr shell(CreateShell());
  EXPECT_EQ(PutInShell(shell.get(), image.get()), 0);
  // The pixels passed to the shell, as in ThreePages, so only the holder is deleted.
  delete image.release();
  return shell;
}

TEST_F(ImageFileTest, BilevelBmpMatchesTheGoldenFile) {
  TImagePtr page = BilevelFromArt({
      "#..........#",
      ".##......##.",
      "...######...",
      ".##......##.",
      "#..........#",
  });
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 300);
  const fs::path path = dir_ / "page.bmp";
  ASSERT_EQ(SaveBmp(path, OnePage(std::move(page)).get()), 0);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  EXPECT_EQ(bytes,
            test::ReadFileBytes(fs::path(NV_TEST_DATA_DIR) / "imaging" / "bilevel_12x5.bmp"));
  // The layout, field by field.
  ASSERT_EQ(bytes.size(), 14u + 40 + 8 + 5 * 4);
  EXPECT_EQ(GetLe32(&bytes[2]), bytes.size());
  EXPECT_EQ(GetLe32(&bytes[10]), 62u);
  EXPECT_EQ(GetLe32(&bytes[14 + 24]), 11700u);  // 300 x 39 pixels per metre
  EXPECT_EQ(GetLe32(&bytes[14 + 32]), 2u);      // colours used
  EXPECT_EQ(bytes[62], 0x80);                   // bottom row first: "#..........#"
  // Pixel 11 is the fourth of the second byte, hence 0x10. The four low bits are padding and stay
  // clear.
  EXPECT_EQ(bytes[63], 0x10);

  int code = 0;
  TShellPtr back(OpenImageFile(path, &code));
  ASSERT_TRUE(back);
  EXPECT_EQ(code, kLoadCodeBmp);
  EXPECT_EQ(ArtOf(GetShellImage(back.get(), 0))[2], "...######...");
  EXPECT_EQ(GetImageXDpi(GetShellImage(back.get(), 0)), 300);
}

TEST_F(ImageFileTest, GrayAndTopDownBmpsReadUpright) {
  const fs::path path = dir_ / "gray.bmp";
  ASSERT_EQ(SaveBmp(path, OnePage(test::GrayFromValues({{0, 100}, {200, 255}})).get()), 0);
  TShellPtr back(LoadBmp(path, nullptr));
  ASSERT_TRUE(back);
  // The two rows differ, so a page read upside down would show.
  EXPECT_EQ(test::ValuesOf(GetShellImage(back.get(), 0)),
            (std::vector<std::vector<uint8_t>>{{0, 100}, {200, 255}}));

  // The same rows stored top row first, with a negative height.
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  // The start of the pixels is taken from the header, because a gray file has a longer palette
  // than the 8 bytes of a bilevel one.
  const size_t bits = GetLe32(&bytes[10]);
  // Offset 22 is the height, and a negative height means that the top row is stored first. The
  // rows must then be exchanged as well, or the picture would be upside down.
  PutLe32(&bytes[22], static_cast<uint32_t>(-2));
  // Two 8-bit pixels are padded to a row of 4 bytes, so this exchanges the only two rows.
  std::swap_ranges(bytes.begin() + static_cast<ptrdiff_t>(bits),
                   bytes.begin() + static_cast<ptrdiff_t>(bits + 4),
                   bytes.begin() + static_cast<ptrdiff_t>(bits + 4));
  back.reset(ReadImagePages(bytes.data(), bytes.size(), false, 0, nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(test::ValuesOf(GetShellImage(back.get(), 0)),
            (std::vector<std::vector<uint8_t>>{{0, 100}, {200, 255}}));
}

TEST_F(ImageFileTest, DamagedBmpHeadersAreRefused) {
  const fs::path path = dir_ / "sound.bmp";
  ASSERT_EQ(SaveBmp(path, OnePage(BilevelFromArt({"#.#.", ".#.#", "####"})).get()), 0);
  const std::vector<uint8_t> sound = test::ReadFileBytes(path);  // 74 bytes, bits at 62
  struct Case {
    const char* name;
    // Offsets used by the cases: 2 file size, 10 start of the pixels, 14 information header size,
    // 18 width, 22 height, 28 bits per pixel, 30 compression, 46 colours used.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  // Each case breaks one thing. The sound page is 4 x 3 in 74 bytes. Offset 75 is one past its
  // end, offset 58 leaves 4 bytes for a palette of 8, and a height of 4 needs 16 bytes of pixels
  // where 12 are present.
  const Case cases[] = {
      {"truncated", [](auto& b) { b.resize(60); }, "truncated"},
      {"size field", [](auto& b) { PutLe32(&b[2], 1000); }, "truncated"},
      {"header size 12", [](auto& b) { PutLe32(&b[14], 12); }, "information header of 12 bytes"},
      {"header past the end", [](auto& b) { PutLe32(&b[14], 0x7FFFFFF0); }, "information header"},
      {"bits inside the header", [](auto& b) { PutLe32(&b[10], 30); }, "offset 30"},
      {"bits past the end", [](auto& b) { PutLe32(&b[10], 75); }, "offset 75"},
      {"height 0", [](auto& b) { PutLe32(&b[22], 0); }, "4 x 0"},
      {"negative width", [](auto& b) { PutLe32(&b[18], static_cast<uint32_t>(-4)); }, "-4 x 3"},
      {"16 bits", [](auto& b) { PutLe16(&b[28], 16); }, "16 bits per pixel"},
      {"palette too long", [](auto& b) { PutLe32(&b[46], 3); }, "palette"},
      {"palette past the bits", [](auto& b) { PutLe32(&b[10], 58); }, "palette"},
      {"rows missing", [](auto& b) { PutLe32(&b[22], 4); }, "fewer pixel rows"},
      {"huge", [](auto& b) { PutLe32(&b[18], 100000); }, "limit is 60000"},
      {"run-length coded", [](auto& b) { PutLe32(&b[30], 1); }, "Compressed BMP"},
  };
  for (const Case& c : cases) {
    // A fresh copy, so that damage does not add up from case to case.
    std::vector<uint8_t> bytes = sound;
    c.damage(bytes);
    int code = 0;
    EXPECT_FALSE(TShellPtr(ReadImagePages(bytes.data(), bytes.size(), false, 0, &code))) << c.name;
    EXPECT_NE(TakeImagingMessages().find(c.message), std::string::npos) << c.name;
    // The code names the format even when loading fails, and compressed files have a code of their
    // own.
    EXPECT_EQ(code,
              c.name == std::string("run-length coded") ? kLoadCodeCompressedBmp : kLoadCodeBmp)
        << c.name;
  }
}

TEST_F(ImageFileTest, CompressedBmpIsToldApartWhenCountingPages) {
  const fs::path path = dir_ / "rle.bmp";
  ASSERT_EQ(SaveBmp(path, OnePage(BilevelFromArt({"#.#."})).get()), 0);
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  PutLe32(&bytes[30], 2);  // run-length coded, 4 bits
  WriteBytes(path, bytes);
  // Starts at -1 so that the 0 written on failure can be seen.
  int count = -1;
  EXPECT_EQ(CountImageFilePages(path, &count), kCountPagesCompressedBmp);
  EXPECT_EQ(count, 0);
  const fs::path tiff = dir_ / "three.tif";
  ASSERT_EQ(SaveImagePages(tiff, ThreePages(kImageBilevel).get(), kSaveTiffG4), 0);
  EXPECT_EQ(CountImageFilePages(tiff, &count), 0);
  EXPECT_EQ(count, 3);
  // A file that cannot be opened gives this code, and the count goes back from 3 to 0.
  EXPECT_EQ(CountImageFilePages(dir_ / "none.tif", &count), kImageNoMemory);
  EXPECT_EQ(count, 0);
}

TEST_F(ImageFileTest, BmpSaveTypeWritesTheFirstPageOnly) {
  const fs::path path = dir_ / "first.bmp";
  TShellPtr pages = ThreePages(kImageBilevel);
  ASSERT_EQ(SaveImagePages(path, pages.get(), kSaveBmp), 0);
  TShellPtr back(OpenImageFile(path, nullptr));
  ASSERT_TRUE(back);
  ASSERT_EQ(GetShellCount(back.get()), 1);
  EXPECT_TRUE(test::SamePixels(GetShellImage(back.get(), 0), GetShellImage(pages.get(), 0)));
  // 7 is a save type SaveImagePages does not accept.
  EXPECT_EQ(SaveImagePages(path, pages.get(), 7), kImageBadType);
  // The array only borrows the page, which the shell still owns. The second page is 64 x 10, so
  // the file read back cannot be mistaken for the first page saved before.
  TImage* images[1] = {GetShellImage(pages.get(), 1)};
  ASSERT_EQ(SaveImages(path, images, 1, kSaveBmp), 0);
  back.reset(OpenImageFile(path, nullptr));
  EXPECT_TRUE(test::SamePixels(GetShellImage(back.get(), 0), images[0]));
  // A null array is refused even though the count says 1.
  EXPECT_EQ(SaveImages(path, nullptr, 1, kSaveBmp), kImageBadType);
}

}  // namespace
}  // namespace nv

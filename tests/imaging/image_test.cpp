// Image records and lists: types, copies, crops, inversion, shells, DIB
// conversion and the size limit.
#include "imaging/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "image_test_support.h"
#include "imaging/image_messages.h"

namespace nv {
namespace {

using test::ArtOf;
using test::BilevelFromArt;

// The type is read back from what the image holds, not from what InitImage was asked for, so the
// palette's contents matter as much as the bit count.
TEST(ImageRecord, TypeFollowsBitCountAndPalette) {
  struct Case {
    int made;
    int changeEntry;  // palette entry of an 8-bit image to spoil, or -1
    int expected;
  };
  // An image made as kImagePalette8 reads back as kImageGray while its palette is untouched. One
  // flipped bit in one green value, at entry 0 as well as at 200, turns a gray image into
  // kImagePalette8.
  const Case cases[] = {
      {kImageBilevel, -1, kImageBilevel},     {kImageGray, -1, kImageGray},
      {kImageTrueColor, -1, kImageTrueColor}, {kImagePalette8, -1, kImageGray},
      {kImageGray4, -1, kImageGray4},         {kImageGray, 200, kImagePalette8},
      {kImageGray, 0, kImagePalette8},
  };
  for (const Case& c : cases) {
    TImagePtr image(AllocImage());
    ASSERT_EQ(InitImage(image.get(), 3, 5, c.made), 0);
    if (c.changeEntry >= 0) GetImagePalette(image.get())[c.changeEntry].rgbGreen ^= 1;
    EXPECT_EQ(GetImageType(image.get()), c.expected) << c.made << " " << c.changeEntry;
  }
  // A record that was never laid out has no type. InitImage answers an unknown type, here 5, with
  // the same kImageBadType.
  TImagePtr empty(AllocImage());
  EXPECT_EQ(GetImageType(empty.get()), kImageBadType);
  EXPECT_EQ(InitImage(empty.get(), 3, 5, 5), kImageBadType);
}

TEST(ImageRecord, InitLaysOutHeaderPaletteAndRows) {
  TImagePtr image(AllocImage());
  // Height comes before width: 7 rows of 33 pixels. Swapping the two would still compile.
  ASSERT_EQ(InitImage(image.get(), 7, 33, kImageBilevel), 0);
  const BITMAPINFOHEADER* h = GetImageHeader(image.get());
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biHeight, 7);
  EXPECT_EQ(GetImageStride(image.get()), 8);  // 33 bits round up to two words
  // 7 rows of 8 bytes, padding included.
  EXPECT_EQ(h->biSizeImage, 56u);
  EXPECT_EQ(GetImageXDpi(image.get()), 200);
  // The pixels follow the 40-byte header and the two palette entries of 4 bytes each, in the same
  // block.
  EXPECT_EQ(image->bits, image->dib + 40 + 8);
  EXPECT_EQ(GetImageRow(image.get(), 0), image->bits + 6 * 8);  // top row stored last
  // Rows are stored bottom up, so going one row down the picture means going back one stride in
  // memory.
  EXPECT_EQ(GetImageRowStep(image.get()), -8);
  // Entry 0 is white and entry 1 black, which is why a set bit means ink in these tests.
  EXPECT_EQ(GetImagePalette(image.get())[0].rgbRed, 255);
  EXPECT_EQ(GetImagePalette(image.get())[1].rgbRed, 0);
}

TEST(ImageRecord, CopyKeepsWholeDpiPaletteTransformAndPixels) {
  TImagePtr source = BilevelFromArt({"#..#.", ".##.."});
  SetImageXResolution(source.get(), 11811);  // 300 dpi as pixels per metre
  SetImageYResolution(source.get(), 11811);
  source->x = 4.5;
  source->angle = 0.25;
  source->flags = 9;
  TImagePtr copy(AllocImage());
  ASSERT_EQ(CopyImage(copy.get(), source.get()), 0);
  // The copy passes through whole dpi at 39 pixels per metre: 11811 / 39 is 302.8, cut to 302, and
  // that times 39 gives 11778. The resolution is therefore not expected to match the source's
  // exactly.
  EXPECT_EQ(GetImageHeader(copy.get())->biXPelsPerMeter, 11778);  // 302 x 39
  EXPECT_EQ(ArtOf(copy.get()), ArtOf(source.get()));
  EXPECT_EQ(copy->x, 4.5);
  EXPECT_EQ(copy->angle, 0.25);
  EXPECT_EQ(copy->flags, 9);
}

TEST(ImageRecord, CopyRectClipsAtTheEdgesAndMovesTheTransform) {
  TImagePtr source = BilevelFromArt({
      "#.........#",
      ".#.......#.",
      "..#.....#..",
  });
  struct Case {
    int32_t left, top, width, height;
    std::vector<std::string> expected;
  };
  // The first case lies wholly inside and takes columns 1 to 3 of rows 1 and 2. In the second,
  // only columns 9 and 10 of the 11 exist, so a width of 10 shrinks to 2 and a height of 10 to 3.
  const Case cases[] = {
      {1, 1, 3, 2, {"#..", ".#."}},
      {9, 0, 10, 10, {".#", "#.", ".."}},  // past the right and bottom edges
      {11, 0, 4, 2, {"", ""}},             // at the right edge: width 0
      {3, 3, 2, 2, {}},                    // at the bottom edge: height 0
  };
  for (const Case& c : cases) {
    TImagePtr part(CopyImageRect(source.get(), c.left, c.top, c.width, c.height));
    ASSERT_TRUE(part) << c.left;
    EXPECT_EQ(ArtOf(part.get()), c.expected) << c.left;
    // The part's offset is minus its corner, so a cut at left 9 gives x = -9.
    EXPECT_EQ(part->x, -c.left);
    EXPECT_EQ(part->y, -c.top);
  }
  // Left 11 equals the width and still gives an empty image; 12 lies beyond it and gives null. A
  // true-color source gives null even for a rectangle inside it.
  EXPECT_FALSE(CopyImageRect(source.get(), 12, 0, 1, 1));
  TImagePtr color(AllocImage());
  ASSERT_EQ(InitImage(color.get(), 2, 2, kImageTrueColor), 0);
  EXPECT_FALSE(CopyImageRect(color.get(), 0, 0, 1, 1));
}

TEST(ImageRecord, InvertFollowsThePalette) {
  TImagePtr bilevel = BilevelFromArt({"#.#", "..."});
  ASSERT_EQ(Invert(bilevel.get()), 0);
  EXPECT_EQ(ArtOf(bilevel.get()), (std::vector<std::string>{".#.", "###"}));

  TImagePtr gray = test::GrayFromValues({{0, 10, 255}});
  // With a gray ramp each value v becomes 255 - v, so 10 turns into 245.
  ASSERT_EQ(Invert(gray.get()), 0);
  EXPECT_EQ(test::ValuesOf(gray.get()), (std::vector<std::vector<uint8_t>>{{255, 245, 0}}));

  GetImagePalette(gray.get())[17].rgbBlue = 0;  // no longer a ramp
  // The messages are compared as a whole below, so text left by earlier calls has to go first.
  ClearImagingMessages();
  EXPECT_EQ(Invert(gray.get()), kImageBadType);
  EXPECT_EQ(TakeImagingMessages(), "Invert: Image type not handled");
  // InvertImage accepts the same spoiled palette that Invert has just refused; the two are not
  // interchangeable.
  EXPECT_EQ(InvertImage(gray.get()), 0);
}

TEST(ImageRecord, BlackRatioCountsWholeBytesOnly) {
  TImagePtr image = BilevelFromArt({"########..", "##########"});
  // Two rows of one whole byte each: the last two pixels are not counted.
  EXPECT_DOUBLE_EQ(ComputeBlackRatio(image.get()), 1.0);
  // Four set bits among 16 counted pixels give 0.25.
  TImagePtr half = BilevelFromArt({"####....", "........"});
  EXPECT_DOUBLE_EQ(ComputeBlackRatio(half.get()), 0.25);
}

TEST(ImageList, GrowsBy128AndOwnsItsImages) {
  TShellPtr shell(CreateShell());
  for (int i = 0; i < 129; ++i) {
    // The record is a local that ends with each pass, and the test does not free its DIB: once put
    // in the shell, the image belongs to the shell.
    TImage page;
    ASSERT_EQ(InitImage(&page, 1, 1, kImageBilevel), 0);
    ASSERT_EQ(PutInShell(shell.get(), &page), 0);
    // The first 128 images fit the first allocation. The one at index 128 finds it full, and the
    // capacity goes to 256.
    EXPECT_EQ(shell->capacity, i < 128 ? 128 : 256);
  }
  EXPECT_EQ(GetShellCount(shell.get()), 129);
  EXPECT_TRUE(GetShellImage(shell.get(), 128));
  // An index equal to the count, or a negative one, gives null.
  EXPECT_FALSE(GetShellImage(shell.get(), 129));
  EXPECT_FALSE(GetShellImage(shell.get(), -1));
}

// A shell that cannot grow reports the failure and the caller's load fails;
// the process goes on.
TEST(ImageList, GrowthFailureIsReportedNotFatal) {
  TShell shell;
  // Count equals capacity, so the next image forces the shell to grow, and 128 more places would
  // pass INT32_MAX. No images stand behind this count, so nothing may walk the list.
  shell.count = shell.capacity = INT32_MAX - 5;
  TImage page;
  ClearImagingMessages();
  EXPECT_EQ(PutInShell(&shell, &page), kImageNoMemory);
  EXPECT_EQ(TakeImagingMessages(), "AddImage: Out of memory");
  // A failed addition leaves the count as it was.
  EXPECT_EQ(shell.count, INT32_MAX - 5);
}

TEST(ImageRecord, AbsurdSizesAreRefusedBeforeAllocating) {
  TImagePtr image(AllocImage());
  ClearImagingMessages();
  EXPECT_EQ(InitImage(image.get(), 60001, 10, kImageBilevel), kImageBadType);
  EXPECT_NE(TakeImagingMessages().find("limit is 60000 pixels"), std::string::npos);
  // Both sides are within 60000 here, so it is the separate limit on total size that refuses the
  // image.
  EXPECT_EQ(InitImage(image.get(), 50000, 50000, kImageGray), kImageBadType);  // 2.3 GB of rows
  EXPECT_NE(TakeImagingMessages().find("512 MB"), std::string::npos);
  EXPECT_EQ(image->dib, nullptr);
  // The record refused twice above can still be laid out. At one bit per pixel a row of 60000
  // takes only 7500 bytes, far from the size limit.
  EXPECT_EQ(InitImage(image.get(), 8, 60000, kImageBilevel), 0);  // the limit itself is allowed
}

TEST(ImageRecord, DibPaletteDecidesTheInversion) {
  BITMAPINFOHEADER header;
  header.biSize = 40;
  header.biWidth = 8;
  header.biHeight = 1;
  header.biBitCount = 1;
  header.biXPelsPerMeter = 0;  // no resolution given
  header.biYPelsPerMeter = 11811;
  // 0xF0 sets the first four pixels of the row; the other three bytes pad it to the four bytes a
  // DIB row needs.
  const uint8_t bits[4] = {0xF0, 0, 0, 0};
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const RGBQUAD whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  TImagePtr darkFirst(CreateImageFromDib(&header, blackWhite, bits));
  TImagePtr lightFirst(CreateImageFromDib(&header, whiteBlack, bits));
  ASSERT_TRUE(darkFirst && lightFirst);
  // Set bits are black either way: the dark-first image had black as 0.
  EXPECT_EQ(ArtOf(darkFirst.get()), std::vector<std::string>{"....####"});
  EXPECT_EQ(ArtOf(lightFirst.get()), std::vector<std::string>{"####...."});
  // A missing resolution is replaced for its own axis only; the vertical value given is kept.
  EXPECT_EQ(GetImageHeader(lightFirst.get())->biXPelsPerMeter, kDefaultPixelsPerMetre);
  EXPECT_EQ(GetImageHeader(lightFirst.get())->biYPelsPerMeter, 11811);
  // 16 bits per pixel is not converted, and the result is null.
  header.biBitCount = 16;
  EXPECT_FALSE(CreateImageFromDib(&header, nullptr, bits));
}

TEST(ImageRecord, PackedDibIsBoundsChecked) {
  // Header, two palette entries and one row: 3 pixels need a single byte, padded to 4, for 52
  // bytes in all.
  std::vector<uint8_t> packed(40 + 8 + 4);
  BITMAPINFOHEADER header;
  header.biSize = 40;
  header.biWidth = 3;
  header.biHeight = 1;
  header.biBitCount = 1;
  header.biXPelsPerMeter = 11811;
  std::memcpy(packed.data(), &header, 40);
  const RGBQUAD whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  std::memcpy(packed.data() + 40, whiteBlack, 8);
  // Offset 48 is the first pixel byte, after header and palette. 0xA0 is 1010 0000, so pixels 0
  // and 2 are set.
  packed[48] = 0xA0;
  TImagePtr image(CreateImageFromPackedDib(packed.data(), packed.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(ArtOf(image.get()), std::vector<std::string>{"#.#"});
  EXPECT_EQ(GetImageXDpi(image.get()), 300);
  EXPECT_EQ(GetImageYDpi(image.get()), 200);  // 0 reads as the default
  // One byte short of the 52 the header calls for is enough to be refused.
  EXPECT_FALSE(CreateImageFromPackedDib(packed.data(), packed.size() - 1));
  // The header now claims 1000 rows of 4 bytes, 4048 bytes with header and palette, while the
  // buffer still holds 52.
  header.biHeight = 1000;
  std::memcpy(packed.data(), &header, 40);
  EXPECT_FALSE(CreateImageFromPackedDib(packed.data(), packed.size()));
}

TEST(ImageRecord, LeastCommonMultiple) {
  EXPECT_EQ(LeastCommonMultiple(4, 6), 12);
  EXPECT_EQ(LeastCommonMultiple(7, 3), 21);
  EXPECT_EQ(LeastCommonMultiple(0, 5), 0);
}

}  // namespace
}  // namespace nv

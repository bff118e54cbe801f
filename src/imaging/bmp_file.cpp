// BMP files: one page, read and written by the module itself. Every header
// field is checked against the file before it is used.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// The signature stands at offset 0, the file size at 2 and the offset of the pixel rows at 10; the
// info header follows at 14.
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr uint16_t kSignature = 0x4D42;  // "BM"

// Gives null back so that a failed check can report and leave ReadBmpPages in one statement. The
// finished text goes in as the argument of "%s", so a percent sign in it is not read as a format.
TShell* Refuse(uint32_t textId, const std::vector<std::string>& args = {}) {
  PrintMessage("LoadBmp", 1, "%s", FormatPercentArgs(LoadResString(textId), args).c_str());
  return nullptr;
}

// Goes field by field because the header starts at offset 14, which is not a multiple of four, and
// its numbers are little-endian. The caller must have made sure that 40 bytes can be read at p.
BITMAPINFOHEADER ReadInfoHeader(const uint8_t* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetLe32(p);
  h.biWidth = static_cast<int32_t>(GetLe32(p + 4));
  h.biHeight = static_cast<int32_t>(GetLe32(p + 8));
  h.biPlanes = GetLe16(p + 12);
  h.biBitCount = GetLe16(p + 14);
  h.biCompression = GetLe32(p + 16);
  h.biSizeImage = GetLe32(p + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(GetLe32(p + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(GetLe32(p + 28));
  h.biClrUsed = GetLe32(p + 32);
  h.biClrImportant = GetLe32(p + 36);
  return h;
}

// Uses the same offsets as ReadInfoHeader, so a change to one must be made in the other. The
// buffer needs 40 bytes at p.
void PutInfoHeader(uint8_t* p, const BITMAPINFOHEADER& h) {
  PutLe32(p, h.biSize);
  PutLe32(p + 4, static_cast<uint32_t>(h.biWidth));
  PutLe32(p + 8, static_cast<uint32_t>(h.biHeight));
  PutLe16(p + 12, h.biPlanes);
  PutLe16(p + 14, h.biBitCount);
  PutLe32(p + 16, h.biCompression);
  PutLe32(p + 20, h.biSizeImage);
  PutLe32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  PutLe32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  PutLe32(p + 32, h.biClrUsed);
  PutLe32(p + 36, h.biClrImportant);
}

}  // namespace

// Checks the headers, brings the rows into bottom-up order and builds a shell with one page, which
// the caller then owns. The code is set before the first check, so it is also valid when null is
// returned.
TShell* ReadBmpPages(const uint8_t* data, size_t size, bool bilevel, int* code) {
  if (code) *code = kLoadCodeBmp;
  // The order matters: the size test keeps the reads of the signature and the size field inside
  // the data. The stored size must match exactly, so a file with extra bytes at its end is refused
  // too.
  if (size <= 17 || GetLe16(data) != kSignature || GetLe32(data + 2) != size ||
      size < kFileHeaderBytes + kInfoHeaderBytes)
    return Refuse(IDS_BMP_TRUNCATED);
  BITMAPINFOHEADER header = ReadInfoHeader(data + kFileHeaderBytes);
  const uint64_t bitsOffset = GetLe32(data + 10);
  if (header.biSize < kInfoHeaderBytes || kFileHeaderBytes + header.biSize > size)
    return Refuse(IDS_BMP_BAD_HEADER_SIZE, {std::to_string(header.biSize)});
  // This also keeps the subtraction for the palette bytes below from wrapping, as the rows cannot
  // start before the end of the info header.
  if (bitsOffset < kFileHeaderBytes + header.biSize || bitsOffset > size)
    return Refuse(IDS_BMP_BAD_BITS_OFFSET, {std::to_string(bitsOffset)});
  if (header.biCompression != kBiRgb) {
    if (code) *code = kLoadCodeCompressedBmp;
    return Refuse(IDS_BMP_COMPRESSED);
  }
  const int bitCount = header.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    return Refuse(IDS_BMP_BAD_BIT_COUNT, {std::to_string(bitCount)});
  // A negative height marks rows stored top row first; INT32_MIN has no
  // positive form.
  const bool topDown = header.biHeight < 0;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN)
    return Refuse(IDS_BMP_BAD_SIZE,
                  {std::to_string(header.biWidth), std::to_string(header.biHeight)});
  const int32_t height = topDown ? -header.biHeight : header.biHeight;
  const uint64_t paletteAt = kFileHeaderBytes + header.biSize;
  const uint64_t paletteBytes = bitsOffset - paletteAt;
  uint64_t paletteEntries = 0;
  // A count of 0 stands for the full palette: a 4-bit page then has 16 entries and needs 64 bytes
  // between header and rows. A 24-bit page keeps 0 entries, and its palette is not looked at.
  if (bitCount <= 8) {
    paletteEntries = header.biClrUsed != 0 ? header.biClrUsed : uint64_t{1} << bitCount;
    if (paletteEntries > (uint64_t{1} << bitCount) || 4 * paletteEntries > paletteBytes)
      return Refuse(IDS_BMP_BAD_PALETTE);
  }
  if (!IsImageSizeAllowed(header.biWidth, height, bitCount)) return nullptr;
  const uint64_t stride = static_cast<uint64_t>(DibStride(header.biWidth, bitCount));
  const uint64_t bitsLength = size - bitsOffset;
  if (bitsLength == 0 || bitsLength < stride * static_cast<uint64_t>(height))
    return Refuse(IDS_BMP_SHORT_BITS);

  const uint8_t* bits = data + bitsOffset;
  std::vector<uint8_t> bottomUp;
  // The page is built from rows stored bottom row first, so a top-down file is turned over: with a
  // height of 3, row 0 goes to row 2 and row 2 to row 0.
  if (topDown) {
    bottomUp.resize(stride * static_cast<uint64_t>(height));
    for (int32_t r = 0; r < height; ++r)
      std::memcpy(bottomUp.data() + static_cast<size_t>(height - 1 - r) * stride, bits + r * stride,
                  stride);
    bits = bottomUp.data();
  }
  // From here on the header must describe the turned rows, so the height becomes positive before
  // the image is built.
  header.biHeight = height;
  std::vector<RGBQUAD> palette(static_cast<size_t>(paletteEntries));
  if (!palette.empty()) std::memcpy(palette.data(), data + paletteAt, 4 * palette.size());
  TImagePtr image(
      CreateImageFromDib(&header, palette.size() >= 2 ? palette.data() : nullptr, bits));
  if (!image) return nullptr;
  // Net effect with the inversion of CreateImageFromDib: an 8-bit page ends
  // as gray values with 0 black, whatever order its palette had.
  if (bitCount == 8) Invert(image.get());
  if (bilevel) {
    if (const int result = MakePageBilevel(image.get(), 0); result == kImageBadType)
      return Refuse(IDS_BMP_NOT_BILEVEL);
    else if (result != 0)
      return nullptr;
  }
  TShellPtr shell(CreateShell());
  // Until PutInShell succeeds the image still belongs to its own pointer, so a return here must
  // come before the release below.
  if (!shell || PutInShell(shell.get(), image.get()) != 0) return nullptr;
  delete image.release();  // the shell's copy of the record owns the pixels now
  return shell.release();
}

// Writes page 0 of the shell only. The layout is file header, info header, palette, rows: a 1-bit
// page has 8 palette bytes and its rows start at 14 + 40 + 8 = 62, an 8-bit page has 1024 and
// starts at 1078.
bool EncodeBmp(const TShell* shell, std::vector<uint8_t>& out) {
  const TImage* image = GetShellImage(shell, 0);
  if (!image || !image->dib) return false;
  const BITMAPINFOHEADER& header = *GetImageHeader(image);
  const size_t paletteBytes = header.biBitCount <= 8 ? 4 * (size_t{1} << header.biBitCount) : 0;
  const size_t bitsBytes =
      static_cast<size_t>(image->stride) * static_cast<size_t>(std::max(header.biHeight, 0));
  const size_t bitsOffset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
  // Filling with zeros also sets the four bytes at offset 6, which nothing below writes.
  out.assign(bitsOffset + bitsBytes, 0);
  PutLe16(out.data(), kSignature);
  PutLe32(out.data() + 2, static_cast<uint32_t>(out.size()));
  PutLe32(out.data() + 10, static_cast<uint32_t>(bitsOffset));
  PutInfoHeader(out.data() + kFileHeaderBytes, header);
  // The palette of the image holds at least the entries its bit count allows.
  std::memcpy(out.data() + kFileHeaderBytes + kInfoHeaderBytes, GetImagePalette(image),
              paletteBytes);
  std::memcpy(out.data() + bitsOffset, image->bits, bitsBytes);
  return true;
}

// The whole file is built in memory first, so a page that cannot be encoded leaves the file on
// disk untouched. Only a failed write prints a message; both failures give the same code.
int SaveBmp(const std::filesystem::path& path, const TShell* shell) {
  std::vector<uint8_t> bytes;
  if (!EncodeBmp(shell, bytes)) return kBmpNotWritten;
  std::string error;
  if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error)) {
    PrintMessage("SaveBmp", 1, "%s", error.c_str());
    return kBmpNotWritten;
  }
  return 0;
}

}  // namespace nv

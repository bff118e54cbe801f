// TIFF pages through libtiff, over bytes in memory: files are read whole and
// written whole, so that the size limit, the safe save and the fuzzing of the
// reader all go through one path.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/image_file.h"
#include "imaging/image_messages.h"
#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "platform/file_io.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

// A file's bytes as libtiff reads or writes them (named outside the
// anonymous namespace: the open-file record holds one).
struct MemoryStream {
  const uint8_t* data = nullptr;  // reading: the bytes, not owned
  size_t size = 0;
  std::vector<uint8_t> written;  // writing
  // The one offset shared by reads, writes and seeks, as in a real file. While reading it never
  // passes Size(); while writing a seek may leave it beyond the end of `written`.
  uint64_t position = 0;
  bool writing = false;

  size_t Size() const { return writing ? written.size() : size; }
};

namespace {

// The handle is the MemoryStream pointer that OpenStream gave libtiff as its client data; every
// callback gets its stream back this way.
MemoryStream* StreamOf(thandle_t handle) {
  return static_cast<MemoryStream*>(handle);
}

// Works in both modes, since libtiff also reads back what it has written, for instance to link a
// new directory to the one before. With 10 bytes left, a request for 16 copies 10 and returns 10;
// at the end it returns 0.
tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t n) {
  MemoryStream* s = StreamOf(handle);
  const uint8_t* bytes = s->writing ? s->written.data() : s->data;
  // Must come before the subtraction below: after a seek past the end of a file being written,
  // Size() - position would wrap to a huge unsigned count.
  if (n <= 0 || s->position >= s->Size()) return 0;
  const size_t count = std::min<uint64_t>(static_cast<uint64_t>(n), s->Size() - s->position);
  std::memcpy(buffer, bytes + s->position, count);
  s->position += count;
  return static_cast<tmsize_t>(count);
}

// Writes at the current position, overwriting or growing the buffer. A refusal returns -1 and
// leaves the position where it was, so libtiff sees a failed write as it would on a full disk.
tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t n) {
  MemoryStream* s = StreamOf(handle);
  if (!s->writing || n < 0) return -1;
  const uint64_t end = s->position + static_cast<uint64_t>(n);
  if (end > nv::kMaxImageFileBytes) return -1;
  // The caller is C code inside libtiff, which an exception must not cross; running out of memory
  // becomes an ordinary write error.
  try {
    // Grows only, so rewriting an earlier offset keeps what follows it. The new bytes are zero:
    // with 8 bytes written, a seek to 16 and a write of 4 give a size of 20, with bytes 8 to 15
    // zero.
    if (end > s->written.size()) s->written.resize(end);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(s->written.data() + s->position, buffer, static_cast<size_t>(n));
  s->position = end;
  return n;
}

// SEEK_SET leaves the base at 0. A refused seek returns -1 and does not move the position.
toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
  MemoryStream* s = StreamOf(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->position;
  if (whence == SEEK_END) base = s->Size();
  // The offset type is unsigned, so a backward seek arrives as a huge number and relies on the sum
  // wrapping round: base 100 with an offset of -20 gives 80. A target before the start wraps to a
  // huge value, which the limit below turns down.
  const uint64_t target = base + offset;
  // Reading never goes past the end; writing may, the gap filled later.
  if (target > (s->writing ? nv::kMaxImageFileBytes : s->Size())) return static_cast<toff_t>(-1);
  s->position = target;
  return s->position;
}

// Nothing to release here: the stream belongs to whoever opened it, and CloseTiff still needs
// `written` after libtiff has closed.
int StreamClose(thandle_t) {
  return 0;
}
toff_t StreamSize(thandle_t handle) {
  return StreamOf(handle)->Size();
}

// When reading, libtiff gets the bytes in place instead of copying them through StreamRead. When
// writing, 0 sends it to the read and write callbacks, because a growing vector may move its bytes
// and leave a mapped pointer dangling.
int StreamMap(thandle_t handle, void** base, toff_t* size) {
  MemoryStream* s = StreamOf(handle);
  if (s->writing) return 0;
  *base = const_cast<uint8_t*>(s->data);
  *size = s->size;
  return 1;
}
// The mapping was only a borrowed pointer, so there is nothing to undo.
void StreamUnmap(thandle_t, void*, toff_t) {}

// libtiff's errors and warnings go to the imaging messages (levels 1 and 2)
// under the library's module name; never to a stream.
void TiffErrorHandler(const char* module, const char* format, va_list args) {
  nv::PrintMessageV(module, 1, format, args);
}
void TiffWarningHandler(const char* module, const char* format, va_list args) {
  nv::PrintMessageV(module, 2, format, args);
}
// The 1 tells libtiff that the message is dealt with. With 0 it would go on to the process-wide
// handler, and the same message would be printed twice.
int TiffErrorHandlerR(TIFF*, void*, const char* module, const char* format, va_list args) {
  TiffErrorHandler(module, format, args);
  return 1;
}
int TiffWarningHandlerR(TIFF*, void*, const char* module, const char* format, va_list args) {
  TiffWarningHandler(module, format, args);
  return 1;
}

// A single allocation of libtiff larger than an image may hold is refused.
constexpr tmsize_t kMaxTiffAllocation = static_cast<tmsize_t>(nv::kMaxImagePixelBytes);

// Opens a stream in libtiff's mode "r" or "w"; null on failure. libtiff keeps the stream's
// address, so the stream must neither move nor die before TIFFClose.
TIFF* OpenStream(MemoryStream* stream, const char* mode) {
  // The plain handlers are global to the process and catch messages that belong to no open file,
  // so they are installed once, even when several threads open files together.
  static std::once_flag installed;
  std::call_once(installed, [] {
    TIFFSetErrorHandler(TiffErrorHandler);
    TIFFSetWarningHandler(TiffWarningHandler);
  });
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorHandlerR, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningHandlerR, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  TIFF* tiff = TIFFClientOpenExt("TIFF", mode, stream, StreamRead, StreamWrite, StreamSeek,
                                 StreamClose, StreamSize, StreamMap, StreamUnmap, options);
  // The options are needed only during the open; the handle keeps its own settings.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Shared by every writer in the process and guarded by gSoftwareMutex. Holds up to 256 characters
// and the terminator.
char gSoftwareName[257] = "";
std::mutex gSoftwareMutex;

constexpr double kCentimetresPerInch = 2.54;
// Resolutions beyond this many dpi (and those that are not numbers) are
// treated as missing.
constexpr double kMaxDpi = 100000;

// Zero stands for "missing" from here on, so callers need only test for > 0.
double UsableDpi(double dpi) {
  return std::isfinite(dpi) && dpi > 0 && dpi <= kMaxDpi ? dpi : 0;
}

// The resolution of one directory in dpi, by the ResolutionUnit rules; 0
// where it is missing.
void ReadResolution(TIFF* tiff, uint32_t width, double* xDpi, double* yDpi) {
  float xr = 0, yr = 0;
  if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xr)) xr = 0;
  if (!TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yr)) yr = 0;
  // Filtered before the unit is applied, so that the division in the aspect case below never meets
  // a NaN, an infinity or a negative value.
  double x = UsableDpi(xr), y = UsableDpi(yr);
  uint16_t unit = 0;
  // Without a unit tag the values stay as they are, that is, per inch, the default of the TIFF
  // format.
  if (TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
    if (unit == RESUNIT_NONE) {
      // Only the aspect is known: the page is taken to be 4 inches high
      // relative to its width.
      const double down = width / 4;
      // A width of 1600 with an aspect of 2 to 1 gives y = 400 and x = 400 * 2 / 1 = 800. Without
      // a usable y there is no aspect to apply, and x takes the default.
      x = y > 0 ? down * x / y : nv::kDefaultDpi;
      y = down;
    } else if (unit == RESUNIT_CENTIMETER) {
      // 118 pixels per centimetre become 299.72 dpi. The product can pass the limit, as 50000 per
      // centimetre gives 127000, which is why both values are filtered once more at the end.
      x *= kCentimetresPerInch;
      y *= kCentimetresPerInch;
    }
  }
  *xDpi = UsableDpi(x);
  *yDpi = UsableDpi(y);
}

// Whether the current directory holds one sample of 1 or 8 bits.
bool IsPageBilevelOrGray(TIFF* tiff) {
  // A missing tag means 1 bit, the format's default. The readers also call this after a failure,
  // to tell a page of another kind from one refused for its size.
  uint16_t bits = 1, samples = 1;
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits)) bits = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  return (bits == 1 || bits == 8) && samples == 1;
}

// The size and depth of the current directory; kImageBadType, with the
// reason in the messages, when it is not a page this reader decodes (one
// sample of 1 or 8 bits, within the size limits). Its pixels are not read.
int ReadPageKind(TIFF* tiff, uint32_t* width, uint32_t* height, uint16_t* bits) {
  *width = *height = 0;
  // The results are ignored on purpose: a missing tag leaves the 0 set above, and the size check
  // at the end judges that.
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  if (!TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, bits)) *bits = 1;
  if (!IsPageBilevelOrGray(tiff)) {
    nv::PrintMessage("LoadTIFF", 1, "Image N&B et 256 niveaux de gris seulement\n");
    return nv::kImageBadType;
  }
  return nv::IsImageSizeAllowed(*width, *height, *bits) ? 0 : nv::kImageBadType;
}

// Reads the current directory into a fresh image.
int LoadTIFF(TIFF* tiff, TImage* image) {
  // Works on whichever directory the handle is at and does not move it. On failure the image may
  // already hold pixels, so the caller has to free it whatever the code.
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0, bits = 1, orientation = ORIENTATION_TOPLEFT;
  // Kind and size are settled before InitImage is called, so a page outside the limits is turned
  // away on its header alone.
  if (const int code = ReadPageKind(tiff, &width, &height, &bits); code != 0) return code;
  // If the tag is missing the value stays 0, which is PHOTOMETRIC_MINISWHITE, and the page is not
  // inverted.
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  double xDpi, yDpi;
  ReadResolution(tiff, width, &xDpi, &yDpi);
  // Keeps a large unsigned side from turning negative in the signed type: 3000000000 becomes
  // 2147483647.
  const auto side = [](uint32_t v) {
    return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
  };
  const int type = bits == 1 ? nv::kImageBilevel : nv::kImageGray;
  if (const int code = nv::InitImage(image, side(height), side(width), type); code != 0)
    return code;
  // Whole dpi only, the fraction is dropped; a resolution that ReadResolution gave as 0 becomes
  // the default.
  nv::SetImageXDpi(image, xDpi > 0 ? static_cast<int32_t>(xDpi) : nv::kDefaultDpi);
  nv::SetImageYDpi(image, yDpi > 0 ? static_cast<int32_t>(yDpi) : nv::kDefaultDpi);

  // Other orientations are reported but do not fail the load; their rows are stored in file order.
  if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
    nv::PrintMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
  // Bits are rounded up to whole bytes: 1700 bilevel pixels take (1700 + 7) / 8 = 213 bytes.
  const size_t rowBytes = bits == 1 ? (width + 7) / 8 : width;
  // libtiff fills a whole scanline by its own reckoning, so the buffer has that size. The check
  // below makes sure it also covers the rowBytes copied out of it for each row.
  const tmsize_t scanline = TIFFScanlineSize(tiff);
  if (scanline <= 0 || static_cast<size_t>(scanline) < rowBytes) return nv::kImageNoMemory;
  std::vector<uint8_t> buffer(static_cast<size_t>(scanline));
  for (uint32_t i = 0; i < height; ++i) {
    if (TIFFReadScanline(tiff, buffer.data(), i, 0) < 0) return nv::kImageNoMemory;
    // A bottom-left page has its last row first in the file: with a height of 100, scanline 0 goes
    // to row 99.
    const int32_t row = orientation == ORIENTATION_BOTLEFT ? static_cast<int32_t>(height - 1 - i)
                                                           : static_cast<int32_t>(i);
    std::memcpy(nv::GetImageRow(image, row), buffer.data(), rowBytes);
  }
  // Bilevel pages are held in the MINISWHITE sense, the one CompressTIFF writes, so pages in the
  // opposite sense are flipped after loading.
  if (bits == 1 && photometric == PHOTOMETRIC_MINISBLACK) nv::Invert(image);
  return 0;
}

// All pages or none: the first page that fails makes the result null, and the smart pointer frees
// the shell with the pages gathered so far.
TShell* ReadAllDirectories(TIFF* tiff, bool bilevel, int ask) {
  nv::TShellPtr shell(nv::CreateShell());
  if (!shell) return nullptr;
  do {
    TImage page;
    int code = LoadTIFF(tiff, &page);
    if (code == 0 && bilevel) code = nv::MakePageBilevel(&page, ask);
    // After success the page is not freed here, since its pixels now belong to the shell; only the
    // failure branch below releases them.
    if (code == 0) code = nv::PutInShell(shell.get(), &page);
    if (code != 0) {
      nv::FreeImageDib(&page);
      return nullptr;
    }
  } while (TIFFReadDirectory(tiff));
  return shell.release();
}

// The number of pages from the current directory on, each checked to be of
// a kind the reader decodes; -1 when one is not. As when every page is read,
// the pages end where a directory cannot be read.
int32_t CountDirectories(TIFF* tiff) {
  // Moves the handle as it counts. It ends on the last page, or on the page that was refused;
  // ReadTiffPage relies on both.
  int32_t count = 0;
  do {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1;
    if (ReadPageKind(tiff, &width, &height, &bits) != 0) return -1;
    ++count;
  } while (count < INT32_MAX && TIFFReadDirectory(tiff));
  return count;
}

// Points into the shared buffer, so the caller must hold gSoftwareMutex for as long as it uses the
// text.
const char* SoftwareName() {
  return gSoftwareName;
}

}  // namespace

// One open file, from OpenTiffRead or OpenTiffWrite to CloseTiff. It lives on the heap and must
// not be copied or moved: libtiff holds the address of `stream`, and when reading `stream` points
// into `bytes`.
struct TTiffFile {
  // Not closed by destroying the record; TIFFClose has to be called before the delete.
  TIFF* tiff = nullptr;
  int mode = 0;  // 0 reading, 1 writing
  int reserved = 0;
  std::vector<uint8_t> bytes;  // the file read whole
  MemoryStream stream;
  std::filesystem::path path;
};

namespace nv {

// The byte order mark and the version in that order: "II" 42 0 or "MM" 0 42, with 43 in place of
// 42 for BigTIFF. Fewer than 4 bytes are never a TIFF.
bool HasTiffMagic(const uint8_t* data, size_t size) {
  if (size < 4) return false;
  const bool little =
      data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool big =
      data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return little || big;
}

namespace {

// Tags and rows of one page. Only bilevel and gray-ramp pages are written;
// Group 4 coding exists for bilevel pages only.
int CompressTIFF(const TImage* image, TIFF* tiff, int compression) {
  // The type and coding checks come before the first tag is set, so a refused page leaves the
  // directory untouched.
  const int type = GetImageType(image);
  if (type != kImageBilevel && type != kImageGray) {
    PrintMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
    return kImageBadType;
  }
  if (compression == COMPRESSION_CCITTFAX4 && type != kImageBilevel) {
    PrintMessage("CompressTIFF", 1, "%s", LoadResString(IDS_TIFF_G4_BILEVEL_ONLY).c_str());
    return kImageBadType;
  }
  const int32_t width = GetImageWidth(image);
  const int32_t height = GetImageHeight(image);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string dateTime = FormatTiffDateTime(local);
  // The chain stops at the first tag libtiff refuses. TIFFSetField takes variable arguments and
  // cannot convert them, hence the casts to the type of each tag. Rows per strip equal to the
  // height puts the whole page in one strip.
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression)) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1)) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE,
                         static_cast<uint16_t>(type == kImageBilevel ? 1 : 8)) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                         static_cast<uint16_t>(type == kImageBilevel ? PHOTOMETRIC_MINISWHITE
                                                                     : PHOTOMETRIC_MINISBLACK)) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height)) &&
            TIFFSetField(tiff, TIFFTAG_DATETIME, dateTime.c_str());
  {
    // Held across the call because SoftwareName() gives out the shared buffer; libtiff copies the
    // text, so the lock can end here.
    std::lock_guard lock(gSoftwareMutex);
    ok = ok && TIFFSetField(tiff, TIFFTAG_SOFTWARE, SoftwareName());
  }
  const int32_t xDpi = GetImageXDpi(image);
  const int32_t yDpi = GetImageYDpi(image);
  // Written only when both are known. No unit tag goes with them: the format's default is the
  // inch, as ReadResolution also assumes.
  if (ok && xDpi != 0 && yDpi != 0)
    ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
         TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi));
  // libtiff's encoders may work in the row they are given: each row goes
  // through a copy.
  std::vector<uint8_t> row(static_cast<size_t>(image->stride));
  // Rows go in order from 0, which compressed strips require, and the loop ends at the first
  // failed row.
  for (int32_t i = 0; ok && i < height; ++i) {
    std::memcpy(row.data(), GetImageRow(image, i), row.size());
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(i), 0) >= 0;
  }
  return ok ? 0 : kTiffNotCreated;
}

// Refuses a null image or a file opened for reading, then writes tags and rows.
int WritePage(TTiffFile* file, const TImage* image, int compression) {
  if (!file || file->mode != 1 || !image || !image->dib) return kImageNoMemory;
  const int code = CompressTIFF(image, file->tiff, compression);
  if (code != 0) return code;
  // Closes this page's directory and starts an empty one, which is why CompressTIFF sets every tag
  // again for each page.
  return TIFFWriteDirectory(file->tiff) ? 0 : kTiffNotCreated;
}

// A new file with every page of the list. Pages that cannot be written make
// the whole save fail, so that a save never reports success with pages
// missing; the file on disk is then untouched.
int SavePages(const std::filesystem::path& path, const TImage* const* pages, int32_t count,
              int compression, int notCreatedCode) {
  TTiffFile* file = OpenTiffWrite(path);
  if (!file) return notCreatedCode;
  int code = 0;
  for (int32_t i = 0; code == 0 && i < count; ++i) code = WritePage(file, pages[i], compression);
  // CloseTiff would put the incomplete file on disk, so the handle is closed directly. TIFFClose
  // comes first, as it may still write to the stream inside the record.
  if (code != 0) {
    TIFFClose(file->tiff);
    delete file;
    return code;
  }
  return CloseTiff(file) == 0 ? 0 : notCreatedCode;
}

// Clears old messages first, so that those left afterwards belong to this save.
int SaveShellPages(const std::filesystem::path& path, const TShell* shell, int compression) {
  ClearImagingMessages();
  if (!shell) return kImageNoMemory;
  return SavePages(path, shell->images, shell->count, compression, kImageNoMemory);
}

// The address of the pointer serves as a list of one page; a null image is refused by WritePage.
int SaveOnePage(const std::filesystem::path& path, const TImage* image, int compression) {
  return SavePages(path, &image, 1, compression, kTiffNotCreated);
}

}  // namespace

// Reads every page into a new shell that the caller owns. `code` receives the first page's
// compression and is left alone when the file has no such tag.
TShell* ReadTiffPages(const uint8_t* data, size_t size, bool bilevel, int ask, int* code) {
  if (!HasTiffMagic(data, size)) {
    PrintMessage("OpenImageFile", 1, "%s", LoadResString(IDS_NOT_IMAGE_FILE).c_str());
    return nullptr;
  }
  MemoryStream stream;
  stream.data = data;
  stream.size = size;
  TIFF* tiff = OpenStream(&stream, "r");
  if (!tiff) return nullptr;
  uint16_t compression = 0;
  if (code && TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression)) *code = compression;
  TShell* shell = ReadAllDirectories(tiff, bilevel, ask);
  // Must run before `stream` goes out of scope; the pages hold their own copies of the pixels and
  // do not depend on `data`.
  TIFFClose(tiff);
  return shell;
}

// Reads one page, but first checks the kind of all of them: a page that cannot be decoded fails
// the call even when another one was asked for.
TImage* ReadTiffPage(const uint8_t* data, size_t size, int32_t index, bool bilevel, int ask,
                     int* code, int32_t* count) {
  if (count) *count = 0;
  if (!HasTiffMagic(data, size)) {
    PrintMessage("OpenImageFile", 1, "%s", LoadResString(IDS_NOT_IMAGE_FILE).c_str());
    return nullptr;
  }
  MemoryStream stream;
  stream.data = data;
  stream.size = size;
  // Declared after `stream` and so destroyed before it: on every return the handle is closed while
  // its stream still exists.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(OpenStream(&stream, "r"), TIFFClose);
  if (!tiff) return nullptr;
  uint16_t compression = 0;
  if (code && TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression)) *code = compression;
  const int32_t pages = CountDirectories(tiff.get());
  if (pages < 0) {
    // The first page that is not of a readable kind is the current one.
    if (code && !IsPageBilevelOrGray(tiff.get())) *code = kLoadCodeOtherKind;
    return nullptr;
  }
  if (count) *count = pages;
  // The index counts from 0, so 3 pages allow 0 to 2. Counting has left the handle on the last
  // page, hence the move back.
  if (index < 0 || index >= pages || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index)))
    return nullptr;
  TImagePtr page(AllocImage());
  if (!page) return nullptr;
  int status = LoadTIFF(tiff.get(), page.get());
  if (status == kImageBadType && code && !IsPageBilevelOrGray(tiff.get()))
    *code = kLoadCodeOtherKind;
  if (status == 0 && bilevel) status = MakePageBilevel(page.get(), ask);
  return status == 0 ? page.release() : nullptr;
}

// Returns -1 for bytes that are not a TIFF, for a file libtiff cannot open and for one with a page
// of another kind.
int32_t CountTiffPages(const uint8_t* data, size_t size) {
  if (!HasTiffMagic(data, size)) {
    PrintMessage("OpenImageFile", 1, "%s", LoadResString(IDS_NOT_IMAGE_FILE).c_str());
    return -1;
  }
  MemoryStream stream;
  stream.data = data;
  stream.size = size;
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(OpenStream(&stream, "r"), TIFFClose);
  return tiff ? CountDirectories(tiff.get()) : -1;
}

// The record starts at the first page: ReadTiffImage loads the current one and NextTIFFImage moves
// on.
TTiffFile* OpenTiffRead(const std::filesystem::path& path) {
  auto file = std::make_unique<TTiffFile>();
  if (!ReadPageImageFile(path, file->bytes, "OpenTiffRead")) return nullptr;
  // Borrowed from `bytes`, which must not be changed or resized while the file is open.
  file->stream.data = file->bytes.data();
  file->stream.size = file->bytes.size();
  file->tiff = OpenStream(&file->stream, "r");
  if (!file->tiff) return nullptr;
  file->path = path;
  return file.release();
}

// Builds the file in memory only; the path is not touched until CloseTiff.
TTiffFile* OpenTiffWrite(const std::filesystem::path& path) {
  auto file = std::make_unique<TTiffFile>();
  file->mode = 1;
  file->stream.writing = true;
  file->tiff = OpenStream(&file->stream, "w");
  if (!file->tiff) return nullptr;
  file->path = path;
  return file.release();
}

int CloseTiff(TTiffFile* file) {
  if (!file) return kImageNoMemory;
  // Before the save, because closing may still flush data and directories into the stream.
  TIFFClose(file->tiff);
  int code = 0;
  if (file->mode == 1) {
    std::string error;
    if (!WriteFileAtomically(file->path, file->stream.written.data(), file->stream.written.size(),
                             &error)) {
      PrintMessage("CloseTiff", 1, "%s", error.c_str());
      code = kTiffNotCreated;
    }
  }
  // The record is gone even when the save failed, so the caller must not use or close it again.
  delete file;
  return code;
}

int ReadTiffImage(TTiffFile* file, TImage* image) {
  if (!file || file->mode != 0) return kImageBadType;
  return LoadTIFF(file->tiff, image);
}

// 1 when the next page is now the current one, 0 when there is none or its directory cannot be
// read.
int NextTIFFImage(TTiffFile* file) {
  if (!file) return kImageBadType;
  if (file->mode != 0) {
    PrintMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
    return kImageBadType;
  }
  return TIFFReadDirectory(file->tiff) ? 1 : 0;
}

int WriteTiffImageG4(TTiffFile* file, const TImage* image) {
  return WritePage(file, image, COMPRESSION_CCITTFAX4);
}
int WriteTiffImageUncompressed(TTiffFile* file, const TImage* image) {
  return WritePage(file, image, COMPRESSION_NONE);
}
int WriteTiffImagePackBits(TTiffFile* file, const TImage* image) {
  return WritePage(file, image, COMPRESSION_PACKBITS);
}

// Without a compression tag `value` keeps what the caller put there and the result is still 0.
int GetTiffCompression(TTiffFile* file, int* value) {
  uint16_t compression = 0;
  if (!file || !value) return kImageNoMemory;
  if (TIFFGetField(file->tiff, TIFFTAG_COMPRESSION, &compression)) *value = compression;
  return 0;
}

int SaveTiffG4(const std::filesystem::path& path, const TImage* image) {
  return SaveOnePage(path, image, COMPRESSION_CCITTFAX4);
}
int SaveTiffUncompressed(const std::filesystem::path& path, const TImage* image) {
  return SaveOnePage(path, image, COMPRESSION_NONE);
}
int SaveTiffPagesG4(const std::filesystem::path& path, const TShell* shell) {
  return SaveShellPages(path, shell, COMPRESSION_CCITTFAX4);
}
int SaveTiffPagesUncompressed(const std::filesystem::path& path, const TShell* shell) {
  return SaveShellPages(path, shell, COMPRESSION_NONE);
}
int SaveTiffPagesPackBits(const std::filesystem::path& path, const TShell* shell) {
  return SaveShellPages(path, shell, COMPRESSION_PACKBITS);
}

// The name is set before saving because CompressTIFF reads it for each page; it then stays for
// later saves in the process. Every save type but the uncompressed one means Group 4, which gray
// pages fail.
int SaveImageTiff(const std::filesystem::path& path, const TImage* image, int saveType) {
  ClearImagingMessages();
  SetTiffSoftwareName(kTiffSoftwareName);
  return saveType == kSaveTiffUncompressedAlt ? SaveTiffUncompressed(path, image)
                                              : SaveTiffG4(path, image);
}

// Longer names are cut at 256 characters; null gives an empty name.
void SetTiffSoftwareName(const char* name) {
  std::lock_guard lock(gSoftwareMutex);
  std::snprintf(gSoftwareName, sizeof gSoftwareName, "%s", name ? name : "");
}

// Takes the fields as std::tm counts them, years from 1900 and months from 0, so month 0 prints as
// 01.
std::string FormatTiffDateTime(const std::tm& local) {
  // Large enough for any field values: six numbers of at most 11 characters, five separators and
  // the terminator make 72.
  char text[80];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace nv

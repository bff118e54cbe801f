#pragma once
// Page images on disk: multi-page TIFF (uncompressed, CCITT Group 4 or
// PackBits, through libtiff) and single-page BMP, read into a `TShell` and
// written back from one. Files are read whole within a size limit and saved
// through a temporary file renamed over the target, so a failed save never
// destroys the previous file.
//
// The entries that take a path start with an empty imaging message log
// (TakeImagingMessages tells why a load or save failed).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.h"

struct TTiffFile;

namespace nv {

// Load codes (the code out value): besides these, the Compression tag of a
// TIFF's first page (1, 4, 32773, ...).
inline constexpr int kLoadCodeBmp = 1024;
inline constexpr int kLoadCodeCompressedBmp = 1025;
// Set by the one-page readers for a TIFF page that is neither black and
// white nor gray (colour, more than one sample, other depths).
inline constexpr int kLoadCodeOtherKind = 1026;
inline constexpr int kCountPagesCompressedBmp = -2040;

// Save types.
inline constexpr int kSaveTiffUncompressed = 1;
inline constexpr int kSaveTiffUncompressedAlt = 40;
inline constexpr int kSaveTiffG4 = 4;
inline constexpr int kSaveTiffG4Alt = 262184;
inline constexpr int kSaveTiffPackBits = 32773;
inline constexpr int kSaveTiffPackBitsAlt = 65576;
inline constexpr int kSaveBmp = 1024;

// Image files larger than this are refused before they are read: a page
// image, even a multi-page scan in colour at 600 dpi, stays well below it.
inline constexpr size_t kMaxImageFileBytes = size_t{512} << 20;

// Reads a page image file whole once its first bytes showed a BMP or TIFF
// header: any other file is refused without reading the rest of it, and one
// larger than kMaxImageFileBytes without reading it at all. False, with the
// reason in the imaging message log under `caller`, when it is refused.
bool ReadPageImageFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                       const char* caller);
// Whether the bytes start with a TIFF (or BigTIFF) header.
bool HasTiffMagic(const uint8_t* data, size_t size);

// Public entries.
TShell* OpenImageFile(const std::filesystem::path& path, int* code);
// Page `index` (from 0) of a file, decoded alone, made bilevel on request:
// the other pages are counted (`count`, 0 when the file cannot be read), not
// decoded. Null when the file or that page cannot be read, the reason in the
// imaging messages unless the page is beyond `count`.
TImage* OpenImageFilePage(const std::filesystem::path& path, int32_t index, bool bilevel, int ask,
                          int* code, int32_t* count);
// The same for TIFF files alone.
TImage* OpenTiffPageBilevel(const std::filesystem::path& path, int32_t index, int32_t* count);
TShell* OpenImageFileBilevel(const std::filesystem::path& path, int ask, int* code);
TShell* OpenTiffBilevel(const std::filesystem::path& path, int ask);
int CountImageFilePages(const std::filesystem::path& path, int* count);
void FreeImagePages(TShell* shell);
int SaveImagePages(const std::filesystem::path& path, const TShell* shell, int saveType);
int SaveImages(const std::filesystem::path& path, TImage* const* images, int count, int saveType);
int SaveImageTiff(const std::filesystem::path& path, const TImage* image, int saveType);
TShell* LoadBmp(const std::filesystem::path& path, int* code);
TShell* LoadBmpBilevel(const std::filesystem::path& path, int* code);
int SaveBmp(const std::filesystem::path& path, const TShell* shell);

// The readers over bytes already in memory: BMP when the bytes start with
// "BM", else TIFF. `bilevel` converts every page to bilevel.
TShell* ReadImagePages(const uint8_t* data, size_t size, bool bilevel, int ask, int* code);
TShell* ReadBmpPages(const uint8_t* data, size_t size, bool bilevel, int* code);
TShell* ReadTiffPages(const uint8_t* data, size_t size, bool bilevel, int ask, int* code);
// One page, as OpenImageFilePage reads it.
TImage* ReadImagePage(const uint8_t* data, size_t size, int32_t index, bool bilevel, int ask,
                      int* code, int32_t* count);
TImage* ReadTiffPage(const uint8_t* data, size_t size, int32_t index, bool bilevel, int ask,
                     int* code, int32_t* count);
// The pages of a TIFF, their kinds checked but none decoded; -1, with the
// reason in the imaging messages, when one cannot be read.
int32_t CountTiffPages(const uint8_t* data, size_t size);
// The BMP form of a shell's first page; false when there is none.
bool EncodeBmp(const TShell* shell, std::vector<uint8_t>& out);

// TIFF files, one directory (page) at a time.
TTiffFile* OpenTiffRead(const std::filesystem::path& path);
TTiffFile* OpenTiffWrite(const std::filesystem::path& path);
// Closes the file and frees the record; a file opened for writing is saved
// then: 0, or -5 when it could not be.
int CloseTiff(TTiffFile* file);
int ReadTiffImage(TTiffFile* file, TImage* image);
int NextTIFFImage(TTiffFile* file);
int WriteTiffImageG4(TTiffFile* file, const TImage* image);
int WriteTiffImageUncompressed(TTiffFile* file, const TImage* image);
int WriteTiffImagePackBits(TTiffFile* file, const TImage* image);
int GetTiffCompression(TTiffFile* file, int* value);
int SaveTiffG4(const std::filesystem::path& path, const TImage* image);
int SaveTiffUncompressed(const std::filesystem::path& path, const TImage* image);
int SaveTiffPagesG4(const std::filesystem::path& path, const TShell* shell);
int SaveTiffPagesUncompressed(const std::filesystem::path& path, const TShell* shell);
int SaveTiffPagesPackBits(const std::filesystem::path& path, const TShell* shell);

// The Software tag written into every page (at most 256 characters kept);
// every save sets it to kTiffSoftwareName.
inline constexpr const char* kTiffSoftwareName = "KELUM";
void SetTiffSoftwareName(const char* name);
// The DateTime tag of a save at that local time.
std::string FormatTiffDateTime(const std::tm& local);

}  // namespace nv

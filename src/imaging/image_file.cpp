// The public entries of the image files: open by content (BMP, else TIFF),
// count pages, save by save type.
#include "imaging/image_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image_messages.h"
#include "platform/file_io.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// The size test comes first, so an empty or one-byte buffer is answered without touching the data.
bool IsBmp(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

// Every entry here that opens a path reads through this helper, so a failed read is reported under
// the one name "OpenImageFile", whichever entry was called.
bool ReadImageFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  return ReadPageImageFile(path, bytes, "OpenImageFile");
}

// The code is set before the read, so a file that can't be read also leaves kLoadCodeBmp there.
// Callers must test the returned pointer, not the code alone.
TShell* OpenFile(const std::filesystem::path& path, bool bilevel, int ask, int* code) {
  ClearImagingMessages();
  if (code) *code = kLoadCodeBmp;
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, bytes)) return nullptr;
  return ReadImagePages(bytes.data(), bytes.size(), bilevel, ask, code);
}

// The one page of a BMP, out of its shell.
TImage* ReadBmpPage(const uint8_t* data, size_t size, int32_t index, bool bilevel, int* code,
                    int32_t* count) {
  // The shell is freed on return, so the wanted page has to be taken out of it below. The count is
  // stored before the index is looked up: a BMP asked for a page it lacks gives null but still
  // reports its count.
  TShellPtr pages(ReadBmpPages(data, size, bilevel, code));
  if (count) *count = GetShellCount(pages.get());
  TImage* stored = GetShellImage(pages.get(), index);
  if (!stored) return nullptr;
  TImage* page = AllocImage();
  if (!page) return nullptr;
  *page = *stored;
  // The block now belongs to the page alone.
  stored->dib = stored->bits = stored->topRow = nullptr;
  return page;
}

TImage* OpenPage(const std::filesystem::path& path, int32_t index, bool bilevel, int ask, int* code,
                 int32_t* count, bool tiffOnly) {
  ClearImagingMessages();
  if (code) *code = kLoadCodeBmp;
  if (count) *count = 0;
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, bytes)) return nullptr;
  // ReadPageImageFile lets a BMP through as well; with tiffOnly its bytes go to the TIFF reader,
  // not to ReadBmpPage.
  if (tiffOnly) return ReadTiffPage(bytes.data(), bytes.size(), index, bilevel, ask, code, count);
  return ReadImagePage(bytes.data(), bytes.size(), index, bilevel, ask, code, count);
}

TShell* OpenBmp(const std::filesystem::path& path, bool bilevel, int* code) {
  ClearImagingMessages();
  if (code) *code = kLoadCodeBmp;
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, bytes)) return nullptr;
  return ReadBmpPages(bytes.data(), bytes.size(), bilevel, code);
}

}  // namespace

// Four bytes are checked before the rest is loaded, so a large file of another kind is refused
// cheaply. The buffer is cleared first and stays empty when the prefix can't be read or isn't an
// image.
bool ReadPageImageFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                       const char* caller) {
  bytes.clear();
  std::vector<uint8_t> head;
  std::string error;
  if (!ReadFilePrefix(path, 4, head, &error)) {
    // The text goes in as an argument because a percent sign in it would be taken as a format
    // directive.
    PrintMessage(caller, 1, "%s", error.c_str());
    return false;
  }
  if (!IsBmp(head.data(), head.size()) && !HasTiffMagic(head.data(), head.size())) {
    PrintMessage(caller, 1, "%s", LoadResString(IDS_NOT_IMAGE_FILE).c_str());
    return false;
  }
  if (ReadWholeFile(path, bytes, kMaxImageFileBytes, &error)) return true;
  PrintMessage(caller, 1, "%s", error.c_str());
  return false;
}

// A file that starts with "BM" is a BMP or nothing: no TIFF starts so.
TShell* ReadImagePages(const uint8_t* data, size_t size, bool bilevel, int ask, int* code) {
  if (code) *code = kLoadCodeBmp;
  if (IsBmp(data, size)) return ReadBmpPages(data, size, bilevel, code);
  return ReadTiffPages(data, size, bilevel, ask, code);
}

// For a BMP the whole shell is read and one page taken out; the TIFF reader is given the index
// itself.
TImage* ReadImagePage(const uint8_t* data, size_t size, int32_t index, bool bilevel, int ask,
                      int* code, int32_t* count) {
  if (code) *code = kLoadCodeBmp;
  if (IsBmp(data, size)) return ReadBmpPage(data, size, index, bilevel, code, count);
  return ReadTiffPage(data, size, index, bilevel, ask, code, count);
}

TShell* OpenImageFile(const std::filesystem::path& path, int* code) {
  return OpenFile(path, false, 0, code);
}

TImage* OpenImageFilePage(const std::filesystem::path& path, int32_t index, bool bilevel, int ask,
                          int* code, int32_t* count) {
  return OpenPage(path, index, bilevel, ask, code, count, false);
}

TImage* OpenTiffPageBilevel(const std::filesystem::path& path, int32_t index, int32_t* count) {
  return OpenPage(path, index, true, 0, nullptr, count, true);
}

TShell* OpenImageFileBilevel(const std::filesystem::path& path, int ask, int* code) {
  return OpenFile(path, true, ask, code);
}

TShell* OpenTiffBilevel(const std::filesystem::path& path, int ask) {
  ClearImagingMessages();
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, bytes)) return nullptr;
  return ReadTiffPages(bytes.data(), bytes.size(), true, ask, nullptr);
}

// A TIFF's pages are counted without decoding any (their kinds are
// checked); a BMP, one page, is read.
int CountImageFilePages(const std::filesystem::path& path, int* count) {
  ClearImagingMessages();
  if (count) *count = 0;
  std::vector<uint8_t> bytes;
  // A file that is neither BMP nor TIFF ends here too, with the same code and a count of 0.
  if (!ReadImageFile(path, bytes)) return kImageNoMemory;
  if (!IsBmp(bytes.data(), bytes.size())) {
    const int32_t pages = CountTiffPages(bytes.data(), bytes.size());
    // A negative result means failure: -1 gives a count of 0 and kImageNoMemory, while 0 pages
    // gives a count of 0 and success.
    if (count) *count = std::max(pages, 0);
    return pages >= 0 ? 0 : kImageNoMemory;
  }
  int code = kLoadCodeBmp;
  TShellPtr shell(ReadBmpPages(bytes.data(), bytes.size(), true, &code));
  if (count) *count = GetShellCount(shell.get());
  // Tested before the shell, so that a compressed BMP gets its own answer and not the general
  // failure.
  if (code == kLoadCodeCompressedBmp) return kCountPagesCompressedBmp;
  return shell ? 0 : kImageNoMemory;
}

void FreeImagePages(TShell* shell) {
  DeleteShell(shell);
}

// Each TIFF format has two save type values that lead to the same writer. An unknown type returns
// before any writer runs.
int SaveImagePages(const std::filesystem::path& path, const TShell* shell, int saveType) {
  ClearImagingMessages();
  SetTiffSoftwareName(kTiffSoftwareName);
  switch (saveType) {
    case kSaveTiffUncompressed:
    case kSaveTiffUncompressedAlt: return SaveTiffPagesUncompressed(path, shell);
    case kSaveTiffG4:
    case kSaveTiffG4Alt: return SaveTiffPagesG4(path, shell);
    case kSaveTiffPackBits:
    case kSaveTiffPackBitsAlt: return SaveTiffPagesPackBits(path, shell);
    case kSaveBmp: return SaveBmp(path, shell);
    default: return kImageBadType;
  }
}

// The shell is filled with copies, so the caller keeps its images. A count of 0 is accepted and
// passes an empty shell on.
int SaveImages(const std::filesystem::path& path, TImage* const* images, int count, int saveType) {
  if (path.empty() || !images || count < 0) return kImageBadType;
  TShellPtr shell(CreateShell());
  if (!shell) return kImageNoMemory;
  for (int i = 0; i < count; ++i) {
    TImage copy;
    int code = CopyImage(&copy, images[i]);
    // Once this succeeds the pixels belong to the shell and must not be freed here. On failure the
    // copy is still ours: if the third image fails, it is freed below and the first two go with
    // the shell.
    if (code == 0) code = PutInShell(shell.get(), &copy);
    if (code != 0) {
      FreeImageDib(&copy);
      return code;
    }
  }
  return SaveImagePages(path, shell.get(), saveType);
}

TShell* LoadBmp(const std::filesystem::path& path, int* code) {
  return OpenBmp(path, false, code);
}
TShell* LoadBmpBilevel(const std::filesystem::path& path, int* code) {
  return OpenBmp(path, true, code);
}

}  // namespace nv

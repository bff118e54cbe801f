#pragma once
// The saved page layouts of the page setup dialog: the user's library of
// page formats in "pages.nvp" (big-endian: u16 7, "VER 007", u8 count,
// that many page formats in their full VAZ form).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/page_format.h"

namespace nv {

inline constexpr char kPageTemplatesVersion[] = "VER 007";
// The count is one byte: a library never holds more.
inline constexpr size_t kMaxPageTemplates = 255;

struct TPageTemplates {
  enum Status {
    kLoaded,   // the file's layouts
    kMissing,  // no file: the presets
    kForeign,  // another version, or a damaged file: the presets; the file is
               // kept unless the user agrees to replace it
  };
  Status status = kMissing;
  std::vector<TPageFormat> layouts;
};

// "Pages/pages.nvp" in the user's data folder (the program's folder is
// read-only); `create` makes the folder.
std::filesystem::path PageTemplatesPath(bool create);
// The 24 presets in table order.
std::vector<TPageFormat> DefaultPageTemplates();
TPageTemplates ReadPageTemplates(const std::vector<uint8_t>& bytes);
TPageTemplates LoadPageTemplates(const std::filesystem::path& path);
// Empty when there are more layouts than the count can hold.
std::vector<uint8_t> EncodePageTemplates(const std::vector<TPageFormat>& layouts);

enum class PageTemplatesSave { kSaved, kTooMany, kWriteFailed };
// Replaces the file at once (never half written).
PageTemplatesSave SavePageTemplates(const std::filesystem::path& path,
                                    const std::vector<TPageFormat>& layouts);

// The first four layouts of a standard paper are the defaults: they cannot
// be edited or removed. Custom layouts always can.
bool CanEditOrRemoveLayout(int listIndex, int32_t paper);

}  // namespace nv

/*
 * Turns the library of page formats into bytes and back: a version text with its length in front,
 * a one-byte count, then the formats. Loading runs from path to bytes to layouts, and a result
 * that is not kLoaded carries the presets, so the caller gets a list to show either way. Saving
 * encodes the complete list in memory before the file layer is called.
 */
#include "dialogs/page_templates.h"

#include <cstring>
#include <system_error>

#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace nv {
namespace {

constexpr size_t kVersionLength = sizeof kPageTemplatesVersion - 1;
// Far beyond 255 full records with long names.
constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

}  // namespace

std::filesystem::path PageTemplatesPath(bool create) {
  const std::filesystem::path folder = UserDataFolder() / "Pages";
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  return folder / "pages.nvp";
}

std::vector<TPageFormat> DefaultPageTemplates() {
  std::vector<TPageFormat> layouts(TPageFormat::kPresetCount);
  for (int row = 0; row < TPageFormat::kPresetCount; ++row)
    layouts[static_cast<size_t>(row)].SetFromPreset(row);
  return layouts;
}

TPageTemplates ReadPageTemplates(const std::vector<uint8_t>& bytes) {
  TPageTemplates result;
  result.status = TPageTemplates::kForeign;
  result.layouts = DefaultPageTemplates();
  CVazReader reader(bytes, nullptr);
  // The length stands before the text, so a first word other than 7 settles the matter without
  // reading further.
  if (reader.ReadU16() != kVersionLength) return result;
  char version[kVersionLength];
  reader.ReadRaw(version, kVersionLength);
  if (reader.Failed() || std::memcmp(version, kPageTemplatesVersion, kVersionLength) != 0)
    return result;
  // One byte limits the allocation to 255 formats; a read that fails in the loop is caught by the
  // single check after it.
  const size_t count = reader.ReadU8();
  std::vector<TPageFormat> layouts(count);
  for (TPageFormat& layout : layouts) layout.Read(reader, false);
  // A short or overlong file is not ours to trust (nor to overwrite unasked).
  if (reader.Failed() || !reader.AtEnd()) return result;
  // Earlier returns leave kForeign and the presets in place. A count of 0 is valid and loads as an
  // empty library.
  result.status = TPageTemplates::kLoaded;
  result.layouts = std::move(layouts);
  return result;
}

TPageTemplates LoadPageTemplates(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {TPageTemplates::kMissing, DefaultPageTemplates()};
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxFileBytes))
    return {TPageTemplates::kForeign, DefaultPageTemplates()};
  return ReadPageTemplates(bytes);
}

std::vector<uint8_t> EncodePageTemplates(const std::vector<TPageFormat>& layouts) {
  // An empty result can only mean refusal: even a list without layouts encodes to 2 + 7 + 1 = 10
  // bytes.
  if (layouts.size() > kMaxPageTemplates) return {};
  CVazWriter writer;
  writer.WriteU16(static_cast<uint16_t>(kVersionLength));
  writer.WriteRaw(kPageTemplatesVersion, kVersionLength);
  writer.WriteU8(static_cast<uint8_t>(layouts.size()));
  for (const TPageFormat& layout : layouts) layout.Write(writer);
  return writer.Bytes();
}

PageTemplatesSave SavePageTemplates(const std::filesystem::path& path,
                                    const std::vector<TPageFormat>& layouts) {
  const std::vector<uint8_t> bytes = EncodePageTemplates(layouts);
  if (bytes.empty()) return PageTemplatesSave::kTooMany;
  return WriteFileAtomically(path, bytes.data(), bytes.size()) ? PageTemplatesSave::kSaved
                                                               : PageTemplatesSave::kWriteFailed;
}

bool CanEditOrRemoveLayout(int listIndex, int32_t paper) {
  // A negative index means no selection. An A4 layout is locked at index 3 and free at index 4.
  if (listIndex < 0) return false;
  return paper == TPageFormat::kCustom || listIndex >= 4;
}

}  // namespace nv

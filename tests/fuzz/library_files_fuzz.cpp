// Arbitrary bytes through the readers of the user's library files: the
// first byte picks the form (0 chord library file, 1 built-in chord table,
// 2 profile file, 3 expression glossary, 4 text-style library, 5 instrument
// template text). What reads is written again and must read back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/expression_list.h"
#include "dialogs/text_style_lib.h"
#include "model/instrument_templates.h"
#include "notation/guitar_chord_library.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace {

// Two decodings are compared, never the bytes: the encoder may lay a file out differently as long
// as the records come back equal. The library walk after that sees only records that passed this
// trip.
void ChordLibraryFile(const std::vector<uint8_t>& bytes) {
  std::vector<CGuitarChunkData> records;
  // Input that is refused is a normal end; from here on any status but kLoaded counts as a
  // failure.
  if (guitar_chord_files::DecodeGcl(bytes, records) != guitar_chord_files::TGclStatus::kLoaded)
    return;
  std::vector<CGuitarChunkData> again;
  if (guitar_chord_files::DecodeGcl(guitar_chord_files::EncodeGcl(records), again) !=
          guitar_chord_files::TGclStatus::kLoaded ||
      again != records)
    std::abort();
  CGuchLibrary library;
  library.SetRecords(records);
  library.Sort();
  for (int32_t i = 0; i < library.GetSize(); ++i) {
    int32_t index = i;
    if (library.CountVariants(index) <= index) std::abort();
  }
}

// The same trip as for the library file, with a plain bool in place of the status.
void BuiltInTable(const std::vector<uint8_t>& bytes) {
  std::vector<CGuitarChunkData> records;
  if (!guitar_chord_files::DecodeBuiltIn(bytes, records)) return;
  std::vector<CGuitarChunkData> again;
  if (!guitar_chord_files::DecodeBuiltIn(guitar_chord_files::EncodeBuiltIn(records), again) ||
      again != records)
    std::abort();
}

void ProfileFile(const std::vector<uint8_t>& bytes) {
  nv::CIniFile file = nv::CIniFile::Parse(bytes);
  const auto before = file.GetValue("InstrumentNames", "0");
  // Setting a known key gives even an empty input one entry that must survive the writing; the
  // InstrumentNames value checks an entry that came from the input.
  file.SetString("DrumNames", "35", "Acou Bass Drum");
  const nv::CIniFile again = nv::CIniFile::Parse(file.Serialize());
  if (again.GetString("DrumNames", "35") != "Acou Bass Drum") std::abort();
  if (again.GetValue("InstrumentNames", "0") != file.GetValue("InstrumentNames", "0")) std::abort();
  (void)before;
}

void ExpressionGlossary(const std::vector<uint8_t>& bytes) {
  CExpressionList list;
  // A byte above 0x7F can grow to three in UTF-8 (0x80, the euro sign, becomes E2 82 AC), hence
  // the factor 3 in the size check below.
  list.Parse(nv::Cp1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  for (const TExpressionEntry& entry : list.GetEntries())
    if (entry.term.size() + entry.definition.size() >= 3 * CExpressionList::kMaxLineChars)
      std::abort();
  // When a term occurs more than once, the lookup must give the definition of its first entry.
  if (!list.GetEntries().empty() &&
      list.DefinitionOf(list.GetEntries()[0].term) != list.GetEntries()[0].definition)
    std::abort();
}

// The text-style library and the template files are read from files: the
// bytes go to a scratch file of this process first.
std::filesystem::path ScratchFile(const std::vector<uint8_t>& bytes) {
  // The process id keeps fuzzers running side by side apart. Within one process each input reuses
  // the same path, so only one scratch file can be in use at a time.
  const auto path =
      std::filesystem::temp_directory_path() / ("fuzz_library_files_" + std::to_string(::getpid()));
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // reader opens the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

void TextStyleLibrary(const std::vector<uint8_t>& bytes) {
  const auto path = ScratchFile(bytes);
  // Held outside the block, because the library must be destroyed, and so saved, before the second
  // one opens the file. Only the number of styles is compared.
  std::vector<tagETextStyle> styles;
  {
    CETextStyleLib library(path);
    for (int i = 0; i < library.GetSize(); ++i) styles.push_back(library.GetAt(i));
  }  // saves what was read when it differs
  CETextStyleLib again(path);
  if (again.GetSize() != static_cast<int>(styles.size())) std::abort();
  std::filesystem::remove(path);
}

void TemplateText(const std::vector<uint8_t>& bytes) {
  const auto path = ScratchFile(bytes);
  CInstrumentTemplates templates = CInstrumentTemplates::MakeEmpty();
  if (templates.ReadText(path)) {
    for (int i = 0; i < templates.GetCount(); ++i)
      (void)GetInstrumentRecordProgramName(templates, i);
    // Overwrites the scratch file the templates came from. A write that reports failure is
    // accepted; after a successful one the count must match.
    if (templates.WriteText(path)) {
      CInstrumentTemplates again = CInstrumentTemplates::MakeEmpty();
      if (!again.ReadText(path) || again.GetCount() != templates.GetCount()) std::abort();
    }
  }
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // With a size of 1 this is an empty vector, so each form is also tried on empty input.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  // Byte 8 gives 2, the profile file. A seventh form needs the modulus raised too, which changes
  // the form that existing inputs with a first byte of 6 or more select.
  switch (data[0] % 6) {
    case 0: ChordLibraryFile(bytes); break;
    case 1: BuiltInTable(bytes); break;
    case 2: ProfileFile(bytes); break;
    case 3: ExpressionGlossary(bytes); break;
    case 4: TextStyleLibrary(bytes); break;
    case 5: TemplateText(bytes); break;
  }
  return 0;
}

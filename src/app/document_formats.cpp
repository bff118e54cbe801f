/*
 * Keeps the process-wide table of format readers and writers and derives the Save As choices from
 * it. Registering a writer makes its save type available, and SaveAsChoices then lets the matching
 * filter through. One mutex guards both halves of the table, while the filter lists and format
 * names are constants.
 */
#include "app/document_formats.h"

#include <array>
#include <mutex>

namespace {

constexpr uint32_t kScoreSaveFilters = 66;
constexpr uint32_t kMidiSaveFilters = 69;

// The type of each filter of the two Save As lists, by position.
constexpr std::array<SaveType, 6> kScoreFilterTypes = {
    SaveType::kVaz,      SaveType::kMidiFormat0, SaveType::kMidiFormat1,
    SaveType::kMusicXml, SaveType::kNiff,        SaveType::kFfin,
};
constexpr std::array<SaveType, 2> kMidiFilterTypes = {SaveType::kMidiFormat0,
                                                      SaveType::kMidiFormat1};

constexpr std::array<const char*, kSaveTypeCount> kFormatNames = {
    "VAZ", "MIDI", "MIDI", "MusicXML", "NIFF", "FFIN",
};

struct TFormatRegistry {
  std::mutex mutex;
  std::array<std::shared_ptr<IDocumentExport>, kSaveTypeCount> writers;
  // One slot for each ImportKind; another kind needs a larger array.
  std::array<std::shared_ptr<IDocumentImport>, 2> readers;
};

TFormatRegistry& Registry() {
  // Created on first use, so it is ready even for registrations made during static initialisation.
  static TFormatRegistry registry;
  return registry;
}

size_t IndexOf(SaveType type) {
  return static_cast<size_t>(type);
}
size_t IndexOf(ImportKind kind) {
  return static_cast<size_t>(kind);
}

}  // namespace

void RegisterExport(SaveType type, std::shared_ptr<IDocumentExport> writer) {
  // The conversion to size_t turns a negative value into a huge one, so this single comparison
  // rejects both ends.
  if (IndexOf(type) >= kSaveTypeCount) return;
  std::lock_guard lock(Registry().mutex);
  Registry().writers[IndexOf(type)] = std::move(writer);
}

IDocumentExport* FindExport(SaveType type) {
  if (IndexOf(type) >= kSaveTypeCount) return nullptr;
  std::lock_guard lock(Registry().mutex);
  // The lock covers the lookup, not the use: the registry keeps its ownership, and the pointer is
  // good while the registration stands.
  return Registry().writers[IndexOf(type)].get();
}

void RegisterImport(ImportKind kind, std::shared_ptr<IDocumentImport> reader) {
  std::lock_guard lock(Registry().mutex);
  Registry().readers[IndexOf(kind)] = std::move(reader);
}

IDocumentImport* FindImport(ImportKind kind) {
  std::lock_guard lock(Registry().mutex);
  return Registry().readers[IndexOf(kind)].get();
}

bool IsSaveTypeAvailable(SaveType type) {
  return type == SaveType::kVaz || FindExport(type) != nullptr;
}

const char* SaveTypeFormatName(SaveType type) {
  return IndexOf(type) < kSaveTypeCount ? kFormatNames[IndexOf(type)] : "";
}

int SaveTypeOfFilter(bool ownsScore, int filterIndex) {
  if (filterIndex < 1) return -1;
  const size_t at = static_cast<size_t>(filterIndex - 1);
  if (ownsScore)
    return at < kScoreFilterTypes.size() ? static_cast<int>(kScoreFilterTypes[at]) : -1;
  return at < kMidiFilterTypes.size() ? static_cast<int>(kMidiFilterTypes[at]) : -1;
}

std::vector<TSaveAsChoice> SaveAsChoices(bool ownsScore) {
  const std::vector<TFileDialogFilter> filters =
      LoadFileDialogFilters(ownsScore ? kScoreSaveFilters : kMidiSaveFilters);
  std::vector<TSaveAsChoice> choices;
  for (size_t i = 0; i < filters.size(); ++i) {
    // The type comes from the position in the full list. Without a MusicXML writer, NIFF moves
    // from index 4 to 3 among the choices, which is why each choice carries its type.
    const int type = SaveTypeOfFilter(ownsScore, static_cast<int>(i) + 1);
    if (type >= 0 && IsSaveTypeAvailable(static_cast<SaveType>(type)))
      choices.push_back({filters[i], static_cast<SaveType>(type)});
  }
  return choices;
}

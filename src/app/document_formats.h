#pragma once
// The file formats a score document writes besides VAZ (MIDI, MusicXML,
// NIFF, FFIN) and reads besides VAZ (MIDI, NIFF). Each format's reader or
// writer registers here once it is built; a format without one is not
// offered for saving, and opening or writing it tells the user that it is
// not available.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/file_filters.h"

class CMidi;
class CScore;
class IProgress;
class IScoreDocument;

// The save types of a score document, as the Save As filters pick them.
enum class SaveType : int {
  kVaz = 0,
  kMidiFormat0 = 1,
  kMidiFormat1 = 2,
  kMusicXml = 3,
  kNiff = 4,
  kFfin = 5,
};
inline constexpr int kSaveTypeCount = 6;

// What a writer is asked to write.
struct TExportJob {
  CScore* score = nullptr;  // MusicXML, NIFF, FFIN
  CMidi* midi = nullptr;    // MIDI: written in its own file format
  std::string path;
  // MIDI: leave out the note groups and write the notated values.
  bool forNotation = false;
  // MusicXML: the part to write (the writer names each part's file).
  int partIndex = 0;
  IProgress* progress = nullptr;
};

class IDocumentExport {
 public:
  virtual ~IDocumentExport() = default;
  // False when the file was not written, with a sentence for the user. A
  // writer replaces a file as a whole (nv::WriteFileAtomically), so that a
  // failed write never destroys the previous file.
  virtual bool Write(const TExportJob& job, std::string* error) = 0;
};

enum class ImportKind { kMidi, kNiff };

// What a reader is asked to read, and what it answers.
struct TImportJob {
  std::string path;
  IScoreDocument* document = nullptr;
  CScore* score = nullptr;  // NIFF: the document's new score
  CMidi* midi = nullptr;    // MIDI: the document's empty MIDI model
  // Set on failure: the reader's error text (may stay empty) and how many
  // bytes of the file it had read.
  std::string errorText;
  uint64_t position = 0;
  // Set on success when the reader left something out: what the user is
  // told.
  std::string warningText;
};

class IDocumentImport {
 public:
  virtual ~IDocumentImport() = default;
  // False on a format error (filling errorText and position).
  virtual bool Read(TImportJob& job) = 0;
};

// The process-wide registry; a null entry removes a registration.
void RegisterExport(SaveType type, std::shared_ptr<IDocumentExport> writer);
IDocumentExport* FindExport(SaveType type);
void RegisterImport(ImportKind kind, std::shared_ptr<IDocumentImport> reader);
IDocumentImport* FindImport(ImportKind kind);
// VAZ always; the others when registered.
bool IsSaveTypeAvailable(SaveType type);
// The name of a save type's format for messages: "VAZ", "MIDI", "MusicXML",
// "NIFF", "FFIN".
const char* SaveTypeFormatName(SaveType type);

// One entry of the Save As dialog.
struct TSaveAsChoice {
  TFileDialogFilter filter;
  SaveType type;
};
// The filters of the Save As dialog that can be written: from RCDATA 66 for
// a document that owns its score (filter n gives type n - 1), else from
// RCDATA 69 (filter n gives type n), each kept when its type is available.
std::vector<TSaveAsChoice> SaveAsChoices(bool ownsScore);
// The save type of a filter position (1-based) of a full filter list; -1
// when the position has none.
int SaveTypeOfFilter(bool ownsScore, int filterIndex);

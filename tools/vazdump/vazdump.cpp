// vazdump FILE: walks a VAZ file's header and records and prints one line per
// record (offset, tag, id, length). Exits 0 when the frame is sound, and
// non-zero with a message at the first fault.
// vazdump --model FILE: loads the file through the program's own load
// sequence and prints the model as a canonical tree, records it could not
// read included.
// vazdump --music FILE: opens the file (.vaz or .nif) as the program does
// and lists its music without its layout (part, staff, bar, events,
// symbols, spanners), the listing that NIFF round trips compare.
// vazdump --resave [--force] IN OUT: loads IN and saves it to OUT through
// the program's own save. When IN holds records this build cannot read, the
// save would lose them: it is refused with exit status 3 and nothing written,
// unless --force is given (then it saves without asking).
// Exit status: 0 done, 1 the file cannot be read or written, 2 wrong
// arguments, 3 the resave would lose records, 4 the file is of a newer
// version than this build reads, 5 it uses the legacy layout (below 512)
// and does not fit it; the walker and the loader give the same status for
// the same file. Old files have no record frames: the walker checks them by
// reading them whole.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "model/score.h"
#include "model_dump.h"
#include "music_dump.h"
#include "platform/message_box.h"
#include "platform/progress.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadRecords = 3;
constexpr int kExitTooNew = 4;
constexpr int kExitLegacy = 5;

int Usage() {
  std::fprintf(stderr,
               "usage: vazdump FILE | --model FILE | --music FILE | --resave [--force] IN OUT\n");
  return kExitUsage;
}

// The status for a file of this version, or 0 when it is one this build
// reads.
int VersionRefusal(uint16_t version) {
  if (version > CVazWriter::kVersion) return kExitTooNew;
  if (version < vaz::kFirstChunkFormat) return kExitLegacy;
  return 0;
}

// An old file read whole: 0 when it fits its layout, else kExitLegacy.
int CheckLegacy(const std::string& path) {
  CVazReader reader(path, nullptr);
  CScore score;
  CNullProgress progress;
  if (reader.LoadFile() && score.OpenFromBuffer(nullptr, reader, progress).Loaded()) {
    std::printf("legacy layout, %d parts\n", score.GetPartCount());
    return 0;
  }
  std::fprintf(stderr, "vazdump: %s: version %u does not fit the legacy layout\n", path.c_str(),
               reader.GetVersion());
  return kExitLegacy;
}

// Why the document did not open the file, as an exit status; the document
// has told why in words (through the message handler).
int OpenFailure(const std::string& path) {
  CVazReader reader(path, nullptr);
  if (reader.LoadFile() && reader.ReadHeader() && reader.HasValidMagic())
    if (const int refusal = VersionRefusal(reader.GetVersion())) return refusal;
  return kExitFailure;
}

int DumpModel(const std::string& path) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(path)) return OpenFailure(path);
  DumpScoreModel(document, std::cout);
  return 0;
}

int DumpMusic(const std::string& path) {
  RegisterProgramDocumentFormats();
  CNotevander4Doc document;
  if (!document.OnOpenDocument(path)) return OpenFailure(path);
  if (!document.GetScore()) return kExitFailure;
  for (const std::string& part : DescribeMusic(*document.GetScore())) std::cout << part;
  return 0;
}

int Resave(const std::string& in, const std::string& out, bool force) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(in)) return OpenFailure(in);
  const auto& unread = document.GetScore()->GetUnreadRecords();
  if (!unread.empty() && !force) {
    std::fprintf(stderr,
                 "vazdump: %s: not saved: records %s could not be read and would be lost "
                 "(--force saves without them)\n",
                 out.c_str(), DescribeUnreadRecords(unread).c_str());
    return kExitUnreadRecords;
  }
  // The save asks before it drops unread records; --force has answered yes,
  // so the question is not shown. Other messages still are.
  const MessageBoxHandler previous =
      SetMessageBoxHandler([](const std::string& text, unsigned type) {
        if ((type & 0xF) == MB_YESNO) return IDYES;
        std::fprintf(stderr, "vazdump: %s\n", text.c_str());
        return IDOK;
      });
  const bool saved = document.OnSaveDocument(out);
  SetMessageBoxHandler(previous);
  return saved ? 0 : kExitFailure;
}

int WalkFrame(const std::string& path) {
  CVazReader reader(path, nullptr);
  if (!reader.LoadFile()) {
    std::fprintf(stderr, "vazdump: %s\n", reader.GetError().c_str());
    return kExitFailure;
  }
  if (!reader.ReadHeader()) {
    std::fprintf(stderr, "vazdump: %s: truncated file header (%d bytes)\n", path.c_str(),
                 reader.GetSize());
    return kExitFailure;
  }
  if (!reader.HasValidMagic()) {
    std::fprintf(stderr, "vazdump: %s: not a VAZ score file (magic %s)\n", path.c_str(),
                 TagToString(reader.GetMagic()).c_str());
    return kExitFailure;
  }
  std::printf("header magic \"%s\" version %u\n", TagToString(reader.GetMagic()).c_str(),
              reader.GetVersion());
  switch (VersionRefusal(reader.GetVersion())) {
    case kExitTooNew:
      std::fprintf(stderr, "vazdump: %s: version %u is newer than %u\n", path.c_str(),
                   reader.GetVersion(), CVazWriter::kVersion);
      return kExitTooNew;
    case kExitLegacy: return CheckLegacy(path);
  }
  int records = 0;
  while (!reader.AtEnd()) {
    TVazRecordHeader header;
    const VazFrameError error = reader.ReadRecordHeader(header);
    if (error != VazFrameError::kNone) {
      std::fprintf(stderr, "vazdump: %s: offset %d: %s\n", path.c_str(), header.start,
                   DescribeFrameError(error));
      return kExitFailure;
    }
    std::printf("%8d %s %10u %5u\n", header.start, TagToString(header.tag).c_str(), header.id,
                header.length);
    reader.SetPosition(header.End());
    ++records;
  }
  std::printf("%d records\n", records);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages the document shows go to stderr, prefixed by the program name;
  // questions are answered with their default button.
  SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "vazdump: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--model" && argc == 3) return DumpModel(argv[2]);
  if (mode == "--music" && argc == 3) return DumpMusic(argv[2]);
  if (mode == "--resave" && argc == 4 && !std::string(argv[2]).starts_with("--"))
    return Resave(argv[2], argv[3], false);
  if (mode == "--resave" && argc == 5 && std::string(argv[2]) == "--force")
    return Resave(argv[3], argv[4], true);
  if (argc != 2 || mode.starts_with("--")) return Usage();
  return WalkFrame(argv[1]);
}

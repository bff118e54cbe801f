// vazdump FILE: walks a VAZ file's header and records and prints one line per
// record (offset, tag, id, length). Exits 0 when the frame is sound, and
// non-zero with a message at the first fault.
// vazdump --model FILE: loads the file through the program's own load
// sequence and prints the model as a canonical tree, records it could not
// read included.
// vazdump --resave [--force] IN OUT: loads IN and saves it to OUT through
// the program's own save. When IN holds records this build cannot read, the
// save would lose them: it is refused with exit status 3 and nothing written,
// unless --force is given (then it warns and saves).
#include <cstdio>
#include <iostream>
#include <string>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "model_dump.h"
#include "model/vaz_reader.h"
#include "model/vaz_writer.h"
#include "platform/message_box.h"

namespace {

constexpr int kExitUnreadRecords = 3;

int Usage() {
  std::fprintf(stderr, "usage: vazdump FILE | --model FILE | --resave [--force] IN OUT\n");
  return 2;
}

// The document tells why a file does not open (through the message handler).
int DumpModel(const std::string& path) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(path)) return 1;
  DumpScoreModel(document, std::cout);
  return 0;
}

int Resave(const std::string& in, const std::string& out, bool force) {
  CNotevander4Doc document;
  if (!document.OnOpenDocument(in)) return 1;
  const auto& unread = document.GetScore()->GetUnreadRecords();
  if (!unread.empty() && !force) {
    std::fprintf(stderr,
                 "vazdump: %s: not saved: records %s could not be read and would be lost "
                 "(--force saves without them)\n",
                 out.c_str(), DescribeUnreadRecords(unread).c_str());
    return kExitUnreadRecords;
  }
  // The save asks before it drops unread records; --force has answered yes.
  const MessageBoxHandler previous = SetMessageBoxHandler([](const std::string& text, unsigned type) {
    std::fprintf(stderr, "vazdump: %s\n", text.c_str());
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  });
  const bool saved = document.OnSaveDocument(out);
  SetMessageBoxHandler(previous);
  return saved ? 0 : 1;
}

int WalkFrame(const std::string& path) {
  CVazReader reader(path, nullptr);
  if (!reader.LoadFile()) {
    std::fprintf(stderr, "vazdump: %s\n", reader.GetError().c_str());
    return 1;
  }
  if (!reader.ReadHeader()) {
    std::fprintf(stderr, "vazdump: %s: truncated file header (%d bytes)\n", path.c_str(),
                 reader.GetSize());
    return 1;
  }
  if (!reader.HasValidMagic()) {
    std::fprintf(stderr, "vazdump: %s: not a VAZ score file (magic %s)\n", path.c_str(),
                 TagToString(reader.GetMagic()).c_str());
    return 1;
  }
  std::printf("header magic \"%s\" version %u\n", TagToString(reader.GetMagic()).c_str(),
              reader.GetVersion());
  if (reader.GetVersion() > CVazWriter::kVersion) {
    std::fprintf(stderr, "vazdump: %s: version %u is newer than %u\n", path.c_str(),
                 reader.GetVersion(), CVazWriter::kVersion);
    return 1;
  }
  if (reader.GetVersion() < 512) {
    std::fprintf(stderr, "vazdump: %s: version %u uses the legacy layout, not walked\n",
                 path.c_str(), reader.GetVersion());
    return 3;
  }
  int records = 0;
  while (!reader.AtEnd()) {
    TVazRecordHeader header;
    const VazFrameError error = reader.ReadRecordHeader(header);
    if (error != VazFrameError::kNone) {
      std::fprintf(stderr, "vazdump: %s: offset %d: %s\n", path.c_str(), header.start,
                   DescribeFrameError(error));
      return 1;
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
  if (mode == "--resave" && argc == 4) return Resave(argv[2], argv[3], false);
  if (mode == "--resave" && argc == 5 && std::string(argv[2]) == "--force")
    return Resave(argv[3], argv[4], true);
  if (argc != 2 || mode.starts_with("--")) return Usage();
  return WalkFrame(argv[1]);
}

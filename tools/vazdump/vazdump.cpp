// vazdump FILE: walks a VAZ file's header and records and prints one line per
// record (offset, tag, id, length). Exits 0 when the frame is sound, and
// non-zero with a message at the first fault.
#include <cstdio>
#include <string>

#include "model/vaz_reader.h"
#include "model/vaz_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vazdump FILE\n");
  return 2;
}

int WalkFrame(const std::string& path) {
  CVazReader reader(path, nullptr);
  if (!reader.LoadFile()) {
    std::fprintf(stderr, "vazdump: cannot read %s\n", path.c_str());
    return 1;
  }
  if (!reader.ReadHeader()) {
    std::fprintf(stderr, "vazdump: %s: truncated file header (%d bytes)\n", path.c_str(),
                 reader.GetSize());
    return 1;
  }
  if (!reader.HasValidMagic()) {
    std::fprintf(stderr, "vazdump: %s: not a VAZ file (magic %s)\n", path.c_str(),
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
  if (argc != 2) return Usage();
  return WalkFrame(argv[1]);
}

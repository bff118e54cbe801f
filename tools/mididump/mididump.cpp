// mididump FILE: reads a standard MIDI file through the program's own reader
// and prints the loaded model (parts, bars, tracks, measures, events,
// instruments) as a canonical text tree.
// mididump --notes FILE: prints "# format F tracks N division D", then one
// line per note: track (the file's chunk, from 1), channel, key, on and off
// tick, velocity, tab-separated, in time order.
// mididump --resave IN OUT [--format 0|1]: reads IN and writes OUT through
// the program's own reader and writer (a RIFF file when OUT ends in .rmi),
// in the file's format unless --format says otherwise.
// A file that cannot be read: exit status 2, the reader's error text with
// its position on stderr and nothing on stdout. A warning of the reader
// goes to stderr. Wrong arguments: exit status 2 and the usage line; a file
// that cannot be written: 3.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"
#include "midi/model/midi_model_dump.h"
#include "midi/model/standalone_midi_document.h"
#include "note_list.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 2;
constexpr int kExitNotWritten = 3;

int Usage() {
  std::fprintf(stderr, "usage: mididump FILE | --notes FILE | --resave IN OUT [--format 0|1]\n");
  return kExitUsage;
}

bool ReadInto(CMidiFileReader& reader, CMidi& midi) {
  if (!reader.Read(midi)) {
    std::fprintf(stderr, "mididump: %s\n", reader.DescribeError().c_str());
    return false;
  }
  if (const std::string warning = reader.DescribeWarning(); !warning.empty())
    std::fprintf(stderr, "mididump: %s\n", warning.c_str());
  return true;
}

int DumpModel(const std::string& path) {
  CStandaloneMidiDocument document;
  CMidiFileReader reader(path);
  if (!ReadInto(reader, document.Midi())) return kExitUnreadable;
  DumpMidiModel(document.Midi(), std::cout);
  return 0;
}

int DumpNotes(const std::string& path) {
  // The model of a large file takes as long to free as to read: the
  // process ends without freeing it.
  auto* document = new CStandaloneMidiDocument();
  CMidiFileReader reader(path);
  if (!ReadInto(reader, document->Midi())) {
    delete document;
    return kExitUnreadable;
  }
  const CMidiFileReader::TResult& header = reader.GetResult();
  std::cout << "# format " << header.format << " tracks " << header.trackCount << " division "
            << header.division << '\n';
  PrintModelNotes(document->Midi(), std::cout);
  std::cout.flush();
  std::fflush(stdout);
  std::_Exit(0);
}

bool EndsWithRmi(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".rmi") == 0;
}

int Resave(const std::string& in, const std::string& out, int format) {
  CStandaloneMidiDocument document;
  CMidiFileReader reader(in);
  if (!ReadInto(reader, document.Midi())) return kExitUnreadable;
  if (format >= 0) document.Midi().SetFileFormat(format);
  CMidiFileWriter writer(document.Midi());
  std::string error;
  if (!writer.Save(false, out, EndsWithRmi(out), &error)) {
    std::fprintf(stderr, "mididump: %s: %s\n", out.c_str(), error.c_str());
    return kExitNotWritten;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--notes" && argc == 3) return DumpNotes(argv[2]);
  if (mode == "--resave" && argc == 4) return Resave(argv[2], argv[3], -1);
  if (mode == "--resave" && argc == 6 && std::string(argv[4]) == "--format") {
    const std::string format = argv[5];
    if (format != "0" && format != "1") return Usage();
    return Resave(argv[2], argv[3], format == "0" ? 0 : 1);
  }
  if (argc != 2 || mode.starts_with("--")) return Usage();
  return DumpModel(argv[1]);
}

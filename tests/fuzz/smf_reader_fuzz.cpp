// Arbitrary bytes through the standard MIDI file reader; a file that reads
// is written again in both formats, so the writer meets every model the
// reader can make. Each input gets a fresh document.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"
#include "midi/model/standalone_midi_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  CStandaloneMidiDocument document;
  CMidiFileReader reader("fuzz.mid");
  if (!reader.ReadBytes(document.Midi(), bytes)) {
    reader.DescribeError();
    return 0;
  }
  for (int format : {0, 1}) {
    document.Midi().SetFileFormat(format);
    CMidiFileWriter writer(document.Midi());
    writer.Build(false, format == 0);
  }
  return 0;
}

// Scores that load, however odd, through the layout and the MusicXML, NIFF
// and FFIN writers, composed in memory: a writer must never crash on a
// model the reader accepted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/notevander4_doc.h"
#include "interchange/musicxml/musicxml_export.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "interchange/niff/niff_export.h"
#include "model/score.h"
#include "model/vaz_reader.h"
#include "platform/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CNotevander4Doc document;
  CVazReader reader(bytes, &document);
  auto score = std::make_unique<CScore>();
  CNullProgress progress;
  if (!score->OpenFromBuffer(&document, reader, progress).Loaded()) return 0;
  PrepareNiffExport(*score);
  std::string error;
  TNiffBytes file;
  ComposeNiffFile(*score, -1, &file, &error);
  for (int part = 0; part < score->GetPartCount(); ++part) {
    ComposeNiffFile(*score, part, &file, &error);
    // The document is composed before the write, which fails here: no
    // file is ever written.
    CMusicXmlWriter writer(*score, "/dev/null/score.xml");
    writer.Write(nullptr, part, &error);
  }
  return 0;
}
